// A network receipt printer stood in for by a QTcpServer on a loopback address (127.0.0.x). It
// accepts every connection and records the bytes of each one once the till has closed it.
//
// A silent printer listens but lets no connection through: its accept queue is kept full, so the
// kernel drops further connection attempts and they run into the till's time-out, as with a printer
// that is switched off behind a switch.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace vantro::test {

class FakePrinter : public QObject {
    Q_OBJECT
public:
    enum class Mode { answering, silent };

    // Listens on address:port (port 0: a free one). Check listening() before use.
    explicit FakePrinter(const QString &address, quint16 port = 0, Mode mode = Mode::answering);
    ~FakePrinter() override;

    bool listening() const;
    QString address() const { return m_address; }
    quint16 port() const;

    // The connections accepted so far, and the bytes of each connection that has ended.
    int connectionCount() const { return m_connections; }
    const QList<QByteArray> &jobs() const { return m_jobs; }

    // From now on each connection is dropped (reset) once it has taken this many bytes, as by a
    // printer that runs out of paper or power mid-job; its job is what it took.
    void hangUpAfter(qint64 bytes) { m_hangUpAfter = bytes; }

private:
    void accept();

    QString m_address;
    std::unique_ptr<QTcpServer> m_server;
    std::vector<std::unique_ptr<QTcpSocket>> m_fillers; // a silent printer's full accept queue
    int m_connections = 0;
    qint64 m_hangUpAfter = -1;
    QList<QByteArray> m_jobs;
};

} // namespace vantro::test
