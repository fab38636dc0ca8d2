#pragma once
// Running the event loop until a condition holds. QTest::qWaitFor sleeps 10 ms after every turn of
// the loop, so a wait through a chain of events (a request, its answer, the next request) costs ten
// milliseconds a link; this one handles events as they come and looks at the condition at least
// every 10 ms meanwhile. The tests' TRY_ forms (wait.h) and the screenshot gallery use it.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace vantro::test {

// Tells whether the condition holds within timeoutMs; like QTest::qWaitFor, a condition that holds
// already returns at once, without turning the loop, since new events might undo it.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000) {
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
