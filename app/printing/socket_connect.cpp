/*
 * Turns the socket's signals and a timer into one awaited outcome: whichever of connected, error
 * or time-out comes first settles it and opens the gate the coroutine waits on.
 */
#include "printing/socket_connect.h"

#include <QTcpSocket>
#include <QTimer>
#include <optional>

namespace vantro {

QCoro::Task<ConnectOutcome> connectSocket(QTcpSocket &socket, QString host, quint16 port, int timeoutMs) {
    AwaitGate gate;
    std::optional<ConnectOutcome> outcome;
    QTimer timer;
    timer.setSingleShot(true);
    // Later calls are ignored, so the first outcome stands.
    const auto settle = [&](ConnectOutcome value) {
        if (outcome)
            return;
        outcome = value;
        timer.stop();
        gate.open();
    };
    // Connected before the attempt starts: a failure on an address literal may be told at once.
    const QMetaObject::Connection onConnected =
        QObject::connect(&socket, &QTcpSocket::connected, &timer, [&] { settle(ConnectOutcome::connected); });
    const QMetaObject::Connection onError =
        QObject::connect(&socket, &QTcpSocket::errorOccurred, &timer,
                         [&](QAbstractSocket::SocketError) { settle(ConnectOutcome::failed); });
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] { settle(ConnectOutcome::timedOut); });
    timer.start(timeoutMs);
    socket.connectToHost(host, port);
    co_await gate.wait();
    // The handlers refer to locals of this coroutine, and must be gone before abort() can raise
    // further signals and before the frame ends.
    QObject::disconnect(onConnected);
    QObject::disconnect(onError);
    if (*outcome == ConnectOutcome::timedOut)
        socket.abort();
    co_return *outcome;
}

} // namespace vantro
