// Finds the hosts that accept TCP connections on one port: the network-printer discovery asks it
// for the 255 hosts of the till's subnet. The addresses always come from the caller, so a test can
// give it loopback addresses only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class QObject;

namespace vantro {

struct ScanReport {
    QString address;
    bool answered = false;
    bool operator==(const ScanReport &) const = default;
};

class SubnetScanner {
public:
    virtual ~SubnetScanner() = default;
    // Tries every address at once and reports each one once, in the order in which the tries
    // ended (so the hosts that answered appear in the order in which they answered). Each try
    // waits at most timeoutMs; the task ends when all tries have ended. When `stopWith` is given
    // and goes before that (the screen that asked has closed), the tries still open end at once,
    // unanswered.
    virtual QCoro::Task<QList<ScanReport>> scan(QStringList addresses, quint16 port, int timeoutMs,
                                                const QObject *stopWith) = 0;
};

// prefix.1 through prefix.255, for a prefix of three dotted parts ("192.168.1").
QStringList subnetAddresses(const QString &prefix);

// Opens a TCP connection to every address at once and closes each one that opens.
class TcpSubnetScanner final : public SubnetScanner {
public:
    QCoro::Task<QList<ScanReport>> scan(QStringList addresses, quint16 port, int timeoutMs,
                                        const QObject *stopWith) override;
};

} // namespace vantro
