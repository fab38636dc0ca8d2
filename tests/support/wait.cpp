#include "support/wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace vantro::test {

bool waitFor(const std::function<bool()> &condition, int timeoutMs) {
    // As QTest::qWaitFor: the loop is not turned when the condition holds already, since new
    // events might undo it.
    if (condition())
        return true;
    QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    // Wakes the loop when nothing else does, for a condition that changes without an event of
    // this thread (a worker thread's result).
    QTimer tick;
    tick.start(std::clamp(timeoutMs, 1, 10));
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (condition())
            return true;
    } while (!deadline.hasExpired());
    return condition();
}

} // namespace vantro::test
