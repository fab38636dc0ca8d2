#include "components/v_busy_indicator.h"

#include <QProgressBar>

namespace vantro {

QWidget *newBusyIndicator(QWidget *parent) {
    auto *progress = new QProgressBar(parent);
    progress->setObjectName(QStringLiteral("processingIndicator"));
    progress->setRange(0, 0);
    progress->setFixedSize(40, 40);
    progress->setTextVisible(false);
    progress->hide();
    return progress;
}

} // namespace vantro
