#include "manage/page_pause.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace vantro {

QCoro::Task<> pauseForPage(QObject *page, int ms) {
    auto *pause = new QTimer;
    pause->setSingleShot(true);
    QObject::connect(page, &QObject::destroyed, pause, [pause] { pause->start(0); });
    pause->start(ms);
    co_await qCoro(pause).waitForTimeout();
    pause->deleteLater();
}

} // namespace vantro
