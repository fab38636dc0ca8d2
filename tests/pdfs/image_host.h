// A local stand-in for the host of a site's logo: answers every GET with a fixed status and body,
// or accepts the connection and never answers (a stalled host).
#pragma once

#include "net/image_fetch.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace vantro::test {

// Works through signal handlers, so a test must let the event loop run for a reply to come. Status
// and body are read when the answer is written, so serve() also changes the reply to a connection
// that is already open.
class ImageHost {
public:
    ImageHost() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One newConnection signal can stand for several waiting sockets, so the queue is
            // emptied each time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                m_sockets << socket;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(*socket); });
            }
        });
    }

    QString url(const QString &path = QStringLiteral("/logo.png")) const {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()) + path;
    }
    void serve(int status, QByteArray body) {
        m_status = status;
        m_body = std::move(body);
        // Ends an earlier stall, so serve() after stall() makes the host answer again.
        m_stall = false;
    }
    void stall() { m_stall = true; }
    int requests() const { return m_requests; }

private:
    void answer(QTcpSocket &socket) {
        QByteArray &pending = m_pending[&socket];
        pending += socket.readAll();
        // A request may arrive in pieces and is complete only with the blank line that ends its
        // headers.
        if (!pending.contains("\r\n\r\n"))
            return;
        pending.clear();
        // Counted before the stall check, so requests() includes those left unanswered.
        ++m_requests;
        if (m_stall)
            return;
        socket.write("HTTP/1.1 " + QByteArray::number(m_status) + " Answer\r\nContent-Type: image/png\r\n" +
                     "Content-Length: " + QByteArray::number(m_body.size()) +
                     "\r\nConnection: close\r\n\r\n" + m_body);
        socket.disconnectFromHost();
    }

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<QTcpSocket *, QByteArray> m_pending;
    int m_status = 200;
    QByteArray m_body;
    bool m_stall = false;
    int m_requests = 0;
};

// Shortens the logo fetch's transfer time-out while it lives.
class ScopedImageTimeout {
public:
    explicit ScopedImageTimeout(int ms)
        : m_previous(imageFetchTimings().transferTimeoutMs) {
        // The setting is shared, so nested instances must end in reverse order to bring back the
        // first value.
        imageFetchTimings().transferTimeoutMs = ms;
    }
    ~ScopedImageTimeout() { imageFetchTimings().transferTimeoutMs = m_previous; }
    ScopedImageTimeout(const ScopedImageTimeout &) = delete;
    ScopedImageTimeout &operator=(const ScopedImageTimeout &) = delete;

private:
    int m_previous;
};

} // namespace vantro::test
