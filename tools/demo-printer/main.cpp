// The demo receipt printer: takes ESC/POS jobs on a loopback address, port 9100 as a network
// printer does, and keeps each job (the bytes of one connection) as a file in a folder.
//
//   vantro-demo-printer [--address 127.0.0.91] [--port 9100] [--jobs FOLDER]
//
// Only loopback addresses are accepted. Once listening it prints "<address>:<port>" on one line
// and the jobs folder on the next; each job is logged to standard error.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>
#include <memory>

// The options are checked first, then the listener starts, and from there all work happens in the
// socket callbacks run by app.exec(). Exit code 2 stands for an unusable option or folder, 1 for
// an address and port that could not be bound.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantro-demo-printer"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Stand-in network receipt printer for the demo, on loopback."));
    parser.addHelpOption();
    const QCommandLineOption addressOption(QStringLiteral("address"),
                                           QStringLiteral("Loopback address to listen on."),
                                           QStringLiteral("address"), QStringLiteral("127.0.0.91"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on."),
                                        QStringLiteral("port"), QStringLiteral("9100"));
    const QCommandLineOption jobsOption(
        QStringLiteral("jobs"), QStringLiteral("Folder the jobs are kept in."), QStringLiteral("folder"),
        QDir::temp().filePath(QStringLiteral("vantro-demo-printer")));
    parser.addOption(addressOption);
    parser.addOption(portOption);
    parser.addOption(jobsOption);
    parser.process(app);

    const QHostAddress address(parser.value(addressOption));
    // QHostAddress parses literal addresses only, so a host name ends up null and is refused here
    // together with an address such as 192.168.1.5.
    if (address.isNull() || !address.isLoopback()) {
        std::fprintf(stderr, "demo printer: %s is not a loopback address\n",
                     qPrintable(parser.value(addressOption)));
        return 2;
    }
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The range is checked before the cast to quint16 below, which would silently turn 65537 into
    // 1. Port 0 passes and lets the system pick a free port.
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "demo printer: %s is not a port\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    const QString folder = parser.value(jobsOption);
    // mkpath() also succeeds when the folder already exists, so a restart can reuse it.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "demo printer: cannot make %s\n", qPrintable(folder));
        return 2;
    }

    QTcpServer server;
    if (!server.listen(address, quint16(port))) {
        std::fprintf(stderr, "demo printer: cannot listen on %s:%u: %s\n", qPrintable(address.toString()),
                     port, qPrintable(server.errorString()));
        return 1;
    }
    // Counts the jobs of this run only. The callbacks hold it by reference, which works because
    // main's frame outlives the event loop.
    int jobs = 0;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, &jobs, folder] {
        // One signal may stand for several waiting connections, so the queue is drained until it
        // returns null.
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            // Each connection gets its own buffer, shared by its two callbacks, because a job can
            // arrive in many pieces and connections can overlap.
            auto bytes = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [socket, bytes] { bytes->append(socket->readAll()); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, bytes, &jobs, folder] {
                // Takes what is still unread before the job is judged empty or written.
                bytes->append(socket->readAll());
                // Deletion is deferred because this code runs inside the socket's own signal.
                socket->deleteLater();
                if (bytes->isEmpty())
                    return; // a discovery probe
                // The third job of a run, ending on 5 March 2024 at 14:05:09, becomes
                // job-20240305-140509-003.bin. The counter keeps jobs of the same second apart;
                // empty connections do not use a number, but a failed write does.
                const QString name =
                    QStringLiteral("job-%1-%2.bin")
                        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))
                        .arg(++jobs, 3, 10, QLatin1Char('0'));
                QFile file(QDir(folder).filePath(name));
                // A short write counts as a failure too, not only a file that cannot be opened.
                if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size()) {
                    std::fprintf(stderr, "demo printer: cannot write %s\n", qPrintable(file.fileName()));
                    return;
                }
                std::fprintf(stderr, "demo printer: job %d, %lld bytes, kept as %s\n", jobs,
                             static_cast<long long>(bytes->size()), qPrintable(file.fileName()));
            });
        }
    });
    // The port comes from the server, not from the option, so that a request for port 0 shows the
    // real one.
    std::printf("%s:%u\n%s\n", qPrintable(address.toString()), unsigned(server.serverPort()),
                qPrintable(folder));
    // Output to a pipe is buffered and exec() does not return, so without the flush a program
    // waiting for these lines would not get them.
    std::fflush(stdout);
    return app.exec();
}
