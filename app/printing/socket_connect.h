// Waiting for TCP connections of the printer services from coroutines. Unlike waiting for the
// socket's connected() signal alone, an attempt that is refused or fails ends at once instead of
// running to the time-out.
#pragma once

#include "platform/qt_waits.h"

#include <QString>
#include <qcoro/qcorotask.h>

class QTcpSocket;

namespace vantro {

enum class ConnectOutcome { connected, failed, timedOut };

// Starts connecting the socket (which must be unconnected) to host:port and completes once it is
// connected, has failed (the socket's error tells why) or the time-out has passed (the attempt is
// then aborted). The socket must outlive the task.
QCoro::Task<ConnectOutcome> connectSocket(QTcpSocket &socket, QString host, quint16 port, int timeoutMs);

} // namespace vantro
