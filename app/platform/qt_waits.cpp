#include "platform/qt_waits.h"

#include <QThread>
#include <QTimer>

namespace vantro {

void AwaitGate::open() {
    if (m_open)
        return;
    m_open = true;
    if (m_waiter)
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                if (m_waiter && !m_dropped)
                    std::exchange(m_waiter, {}).resume();
            },
            Qt::QueuedConnection);
}

QCoro::Task<> pauseFor(int ms) {
    AwaitGate gate;
    // A timer of its own rather than a posted call: a pause of 0 lets the timers that are due
    // already run first. The gate, not the timer's signal, resumes the wait.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, gate.context(), [&gate] { gate.open(); });
    timer.start(std::max(ms, 0));
    co_await gate.wait();
}

QCoro::Task<> threadFinished(QThread &thread) {
    AwaitGate gate;
    // Connected before the look at the thread, so that an end in between is not missed. The thread
    // emits from itself; the gate's context lives here, so the handler runs on this thread.
    QObject::connect(&thread, &QThread::finished, gate.context(), [&gate] { gate.open(); });
    if (thread.isFinished())
        co_return;
    co_await gate.wait();
}

} // namespace vantro
