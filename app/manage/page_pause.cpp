/*
 * Races a timer against the page's destroyed signal; whichever fires first opens the gate that the
 * coroutine awaits.
 */
#include "manage/page_pause.h"

#include "platform/qt_waits.h"

#include <QTimer>

namespace vantro {

QCoro::Task<> pauseForPage(QObject *page, int ms) {
    AwaitGate pause;
    QObject::connect(page, &QObject::destroyed, pause.context(), [&pause] { pause.open(); });
    QTimer::singleShot(ms, pause.context(), [&pause] { pause.open(); });
    co_await pause.wait();
}

} // namespace vantro
