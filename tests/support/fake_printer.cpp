#include "support/fake_printer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace vantro::test {

FakePrinter::FakePrinter(const QString &address, quint16 port, Mode mode)
    : m_address(address)
    , m_server(std::make_unique<QTcpServer>()) {
    if (mode == Mode::silent) {
        // A backlog of 0 holds one connection that is never accepted; the kernel drops the SYN of
        // every further attempt. Fillers are opened until one no longer gets through.
        m_server->setListenBacklogSize(0);
        if (!m_server->listen(QHostAddress(address), port))
            return;
        m_server->pauseAccepting();
        for (int i = 0; i < 8; ++i) {
            auto filler = std::make_unique<QTcpSocket>();
            filler->connectToHost(QHostAddress(address), m_server->serverPort());
            const bool through = filler->waitForConnected(500);
            m_fillers.push_back(std::move(filler));
            if (!through)
                break;
        }
        return;
    }
    connect(m_server.get(), &QTcpServer::newConnection, this, &FakePrinter::accept);
    m_server->listen(QHostAddress(address), port);
}

FakePrinter::~FakePrinter() = default;

bool FakePrinter::listening() const {
    return m_server->isListening();
}

quint16 FakePrinter::port() const {
    return m_server->serverPort();
}

void FakePrinter::accept() {
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_connections;
        auto bytes = std::make_shared<QByteArray>();
        const qint64 limit = m_hangUpAfter;
        if (limit > 0) {
            // Qt reads no further than this, so the rest stays unread in the kernel and the close
            // below resets the connection.
            socket->setReadBufferSize(limit);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, bytes, limit] {
                if (bytes->size() >= limit)
                    return;
                bytes->append(socket->read(limit - bytes->size()));
                if (bytes->size() < limit)
                    return;
                m_jobs.append(*bytes);
                socket->disconnect(this);
                socket->abort();
                socket->deleteLater();
            });
        } else {
            connect(socket, &QTcpSocket::readyRead, socket,
                    [socket, bytes] { bytes->append(socket->readAll()); });
        }
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, bytes] {
            bytes->append(socket->readAll());
            m_jobs.append(*bytes);
            socket->deleteLater();
        });
    }
}

} // namespace vantro::test
