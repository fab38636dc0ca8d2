// Network receipt printers: raw ESC/POS over TCP to port 9100 of the printer's address, and their
// discovery on the till's subnet.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <qcoro/qcorotask.h>

class QObject;

namespace vantro {

struct ReceiptPrinter;
class SubnetScanner;

// The port and waits of network printing; tests shorten the waits.
struct NetworkPrinterSettings {
    quint16 port = 9100;
    int connectTimeoutMs = 5000; // a print connection
    int scanTimeoutMs = 3000;    // each probe of a discovery
};

// The capability profiles a network printer record may name in compatibilityMode ("default" when
// it names none). They do not change the bytes that are sent.
const QStringList &printerCapabilityProfiles();

class EthernetService {
public:
    // The scanner must outlive the service.
    EthernetService(const NetworkPrinterSettings &settings, SubnetScanner &scanner)
        : m_settings(settings)
        , m_scanner(scanner) {}

    // Connects to the printer's address and sends 27 64 (initialise), 28 46 (cancel Kanji mode)
    // and the commands, then closes the connection. Throws ArgumentError for a record without an
    // address ("Printer must have a valid IP address.") or with an unknown profile, before any
    // connection is tried, and NetworkError naming the address when the printer does not accept
    // the connection within the time-out, refuses it, or drops it before the bytes are out.
    QCoro::Task<> printReceipt(QByteArray commands, const ReceiptPrinter &printer) const;

    // Probes prefix.1 to prefix.255: one unsaved "ip" record, "online", for each host that
    // answered, named "Ethernet Printer 1", "Ethernet Printer 2", ... in the order of the answers.
    // The probes end early when `stopWith` goes (SubnetScanner::scan).
    QCoro::Task<QList<std::shared_ptr<ReceiptPrinter>>> getPrinters(QString prefix,
                                                                    const QObject *stopWith = nullptr) const;

private:
    NetworkPrinterSettings m_settings;
    SubnetScanner &m_scanner;
};

} // namespace vantro
