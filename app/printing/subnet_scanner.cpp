/*
 * Probes a list of addresses in parallel, with one socket each and one shared timer. A connection,
 * an error, the time-out or the end of the stopWith object ends a probe through the same function,
 * which writes its report and counts down. The last one opens the gate, and the coroutine then
 * aborts the sockets and returns the reports.
 */
#include "printing/subnet_scanner.h"

#include "printing/socket_connect.h"

#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <vector>

namespace vantro {

QStringList subnetAddresses(const QString &prefix) {
    QStringList addresses;
    addresses.reserve(255);
    for (int host = 1; host <= 255; ++host)
        addresses.append(prefix + u'.' + QString::number(host));
    return addresses;
}

QCoro::Task<QList<ScanReport>> TcpSubnetScanner::scan(QStringList addresses, quint16 port, int timeoutMs,
                                                      const QObject *stopWith) {
    struct Probe {
        QString address;
        QTcpSocket socket;
        bool ended = false;
    };
    QList<ScanReport> reports;
    // With nothing to try, no probe would ever bring the count to 0 and open the gate.
    if (addresses.isEmpty())
        co_return reports;

    AwaitGate allEnded;
    QTimer timer;
    timer.setSingleShot(true);
    std::vector<std::unique_ptr<Probe>> probes;
    probes.reserve(size_t(addresses.size()));
    qsizetype pending = addresses.size();
    const auto end = [&](Probe &probe, bool answered) {
        if (probe.ended)
            return;
        probe.ended = true;
        // Cuts the probe's signals off, so that closing its socket afterwards cannot report it
        // again.
        QObject::disconnect(&probe.socket, nullptr, &timer, nullptr);
        reports.append({probe.address, answered});
        if (--pending == 0) {
            timer.stop();
            allEnded.open();
        }
    };

    for (const QString &address : addresses) {
        // On the heap so that p stays valid while the vector fills.
        auto probe = std::make_unique<Probe>();
        probe->address = address;
        Probe *p = probe.get();
        QObject::connect(&p->socket, &QTcpSocket::connected, &timer, [&, p] {
            end(*p, true);
            p->socket.disconnectFromHost();
        });
        QObject::connect(&p->socket, &QTcpSocket::errorOccurred, &timer,
                         [&, p](QAbstractSocket::SocketError) { end(*p, false); });
        probes.push_back(std::move(probe));
    }
    const auto endTheRest = [&] {
        for (const auto &probe : probes)
            if (!probe->ended) {
                end(*probe, false);
                probe->socket.abort();
            }
    };
    // One clock for all of them: they start together.
    QObject::connect(&timer, &QTimer::timeout, &timer, endTheRest);
    // Nobody is left to read the answers: no socket stays open for them.
    if (stopWith)
        QObject::connect(stopWith, &QObject::destroyed, &timer, endTheRest);
    timer.start(timeoutMs);
    // Started only when all handlers are in place; pending already holds the full count, so an
    // early failure cannot open the gate too soon.
    for (const auto &probe : probes)
        probe->socket.connectToHost(probe->address, port);
    co_await allEnded.wait();
    for (const auto &probe : probes)
        probe->socket.abort();
    co_return reports;
}

} // namespace vantro
