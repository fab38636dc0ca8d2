#include "printing/ethernet_service.h"

#include "models/receipt_printer.h"
#include "platform/errors.h"
#include "printing/socket_connect.h"
#include "printing/subnet_scanner.h"

#include <QTcpSocket>
#include <QTimer>
#include <optional>

namespace vantro {

namespace ethernet_service_detail {

// What the printer gets ahead of every stream: initialise at connection, then leave Kanji mode.
const QByteArray kConnectPreamble("\x1b\x40", 2);
const QByteArray kSendPreamble("\x1c\x2e", 2);

QString hostText(const ReceiptPrinter &printer) {
    return printer.address.value_or(QString());
}

} // namespace ethernet_service_detail

const QStringList &printerCapabilityProfiles() {
    static const QStringList profiles{QStringLiteral("default"), QStringLiteral("simple")};
    return profiles;
}

QCoro::Task<> EthernetService::printReceipt(QByteArray commands, const ReceiptPrinter &printer) const {
    if (!printer.address || printer.address->isEmpty())
        throw ArgumentError(QStringLiteral("Printer must have a valid IP address."));
    const QString profile = printer.compatibilityMode.value_or(QStringLiteral("default"));
    if (!printerCapabilityProfiles().contains(profile))
        throw ArgumentError(QStringLiteral("Unknown printer capability profile: ") + profile);

    const QString address = ethernet_service_detail::hostText(printer);
    const QString failure =
        QStringLiteral("Could not print to the printer at ") + address + QStringLiteral(": ");
    QTcpSocket socket;
    const ConnectOutcome outcome =
        co_await connectSocket(socket, address, m_settings.port, m_settings.connectTimeoutMs);
    if (outcome == ConnectOutcome::timedOut)
        throw NetworkError(failure + QStringLiteral("it did not answer in time"));
    if (outcome == ConnectOutcome::failed)
        throw NetworkError(failure + socket.errorString());

    // The library this follows sent the initialise bytes on connecting and the Kanji reset with
    // each send; the printer sees the same bytes in the same order.
    const QByteArray stream =
        ethernet_service_detail::kConnectPreamble + ethernet_service_detail::kSendPreamble + commands;
    // Qt drops what is still buffered when the peer resets or closes, so only the bytes that the
    // socket reports written count: the print succeeded when all of them were.
    qint64 written = 0;
    std::optional<QAbstractSocket::SocketError> earlyError;
    QString earlyReason;
    AwaitGate closed;
    QObject::connect(&socket, &QTcpSocket::bytesWritten, &socket, [&](qint64 count) { written += count; });
    QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [&] { closed.open(); });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [&](QAbstractSocket::SocketError error) {
        // The printer may close its end once it has read everything; a close or any other error
        // before the last byte went out is a failed print.
        if (!earlyError && (written < stream.size() || error != QAbstractSocket::RemoteHostClosedError)) {
            earlyError = error;
            earlyReason = socket.errorString();
        }
        closed.open();
    });
    socket.write(stream);
    // A graceful close sends what is still buffered first; the printer is given as long to take
    // the bytes as it had to accept the connection.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &guard, [&] { closed.open(); });
    guard.start(m_settings.connectTimeoutMs);
    socket.disconnectFromHost();
    co_await closed.wait();
    guard.stop();
    QObject::disconnect(&socket, nullptr, nullptr, nullptr);
    const bool stillOpen = socket.state() != QAbstractSocket::UnconnectedState;
    socket.abort();
    if (earlyError)
        throw NetworkError(failure + earlyReason);
    if (stillOpen)
        throw NetworkError(failure + QStringLiteral("the bytes could not be sent in time"));
    if (written < stream.size())
        throw NetworkError(failure +
                           QStringLiteral("the printer took %1 of %2 bytes").arg(written).arg(stream.size()));
}

QCoro::Task<QList<std::shared_ptr<ReceiptPrinter>>> EthernetService::getPrinters(QString prefix,
                                                                                const QObject *stopWith) const {
    auto addresses = subnetAddresses(prefix);
    const QList<ScanReport> reports =
        co_await m_scanner.scan(std::move(addresses), m_settings.port, m_settings.scanTimeoutMs, stopWith);
    QList<std::shared_ptr<ReceiptPrinter>> printers;
    int counter = 1;
    for (const ScanReport &report : reports) {
        if (!report.answered)
            continue;
        auto printer = std::make_shared<ReceiptPrinter>();
        printer->description = QStringLiteral("Ethernet Printer ") + QString::number(counter++);
        printer->type = QStringLiteral("ip");
        printer->address = report.address;
        printer->status = QStringLiteral("online");
        printers.append(std::move(printer));
    }
    co_return printers;
}

} // namespace vantro
