// The printer facade: sends a finished command stream to one printer by its kind and discovers the
// printers the till can reach. Each kind has a service of its own (network, USB, built-in,
// Bluetooth); the facade only chooses. Facades and services keep no state, so callers may make a
// new one for every call.
#pragma once

#include "printing/ethernet_service.h"
#include "printing/print_service.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vantro {

class BinaryMessenger;
class SubnetScanner;
class SunmiPrinterLayer;

// The addresses of each network interface of the host, interface by interface, in listing order.
using NetworkInterfaceLister = std::function<QList<QList<QHostAddress>>()>;

// The host's interfaces through QNetworkInterface.
QList<QList<QHostAddress>> systemNetworkInterfaces();

// The /24 prefix of the first IPv4 address of the listed interfaces ("192.168.1" for
// 192.168.1.20), loopback and link-local addresses left out; none when there is no such address.
std::optional<QString> getLocalSubnet(const NetworkInterfaceLister &interfaces);

// What the printer services reach the world through. Everything it refers to must outlive every
// facade made from it.
struct PrinterEnvironment {
    explicit PrinterEnvironment(BinaryMessenger &messenger);
    ~PrinterEnvironment();

    BinaryMessenger &messenger;               // the host's "vantro.usb" channel
    std::shared_ptr<SunmiPrinterLayer> sunmi; // the absent layer unless told otherwise
    std::shared_ptr<SubnetScanner> scanner;   // TCP probes unless told otherwise
    NetworkInterfaceLister interfaces = systemNetworkInterfaces;
    NetworkPrinterSettings network;
    QString deviceBrand; // empty until the loading screen has read it; "SUNMI" on Sunmi devices
};

class ExtensionService final : public PrintService {
public:
    // The environment must outlive the facade and every task it starts.
    explicit ExtensionService(const PrinterEnvironment &environment)
        : m_environment(environment) {}

    // By the printer's type: "sunmi", "ip" or "ethernet", "usb", "bluetooth" (refused); any other
    // type, or none, throws ArgumentError "Unsupported printer type: <type>" ("null" for none).
    // Each service's errors reach the caller.
    QCoro::Task<> printReceipt(const ReceiptPrinter &printer, QByteArray commands) override;

    // The test page, sent like any other stream.
    QCoro::Task<> printTest(const ReceiptPrinter &printer);

    // Discovery, one kind after the other: the built-in printer (only on a Sunmi device; its
    // failures are ignored), the network printers of the local subnet (when there is one), the USB
    // print queues, then Bluetooth (none). A network or USB failure fails the whole discovery.
    //
    // A discovery runs for seconds. When `stopWith` (the screen that shows the result) goes before
    // it ends, the subnet probes end at once and the discovery ends at its next step with nothing
    // found, without touching the environment again: the till may be closing, and the environment
    // with it.
    QCoro::Task<QList<std::shared_ptr<ReceiptPrinter>>> getPrinters(const QObject *stopWith = nullptr);

private:
    const PrinterEnvironment &m_environment;
};

} // namespace vantro
