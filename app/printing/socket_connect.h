// Waiting for TCP connections of the printer services from coroutines. Unlike waiting for the
// socket's connected() signal alone, an attempt that is refused or fails ends at once instead of
// running to the time-out.
#pragma once

#include <QObject>
#include <QString>
#include <coroutine>
#include <qcoro/qcorotask.h>

class QTcpSocket;

namespace vantro {

// A one-shot gate a coroutine can await. The awaiting coroutine goes on on a later turn of the
// event loop, never inside the call that opens the gate (often a socket's signal). The gate must
// outlive the wait; a resumption still pending when it goes is dropped.
class AwaitGate {
public:
    AwaitGate() = default;
    AwaitGate(const AwaitGate &) = delete;
    AwaitGate &operator=(const AwaitGate &) = delete;

    void open();
    bool isOpen() const { return m_open; }

    struct Awaiter {
        AwaitGate &gate;
        bool await_ready() const noexcept { return gate.m_open; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { gate.m_waiter = waiter; }
        void await_resume() const noexcept {}
    };
    // co_await gate.wait()
    Awaiter wait() { return Awaiter{*this}; }

private:
    QObject m_context; // drops a pending resumption with the gate
    std::coroutine_handle<> m_waiter;
    bool m_open = false;
};

enum class ConnectOutcome { connected, failed, timedOut };

// Starts connecting the socket (which must be unconnected) to host:port and completes once it is
// connected, has failed (the socket's error tells why) or the time-out has passed (the attempt is
// then aborted). The socket must outlive the task.
QCoro::Task<ConnectOutcome> connectSocket(QTcpSocket &socket, QString host, quint16 port, int timeoutMs);

} // namespace vantro
