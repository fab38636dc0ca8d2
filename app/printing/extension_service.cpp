/*
 * Chooses the service for a printer's type when printing, and runs the discoveries one after
 * another, joining their results into one list. The subnet to probe comes from an environment
 * variable or, failing that, from the host's own interfaces. Printing reads the shared environment
 * when called, while discovery copies what it needs first, because the screen and the environment
 * may go while it waits.
 */
#include "printing/extension_service.h"

#include "models/receipt_printer.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/sunmi_printer.h"
#include "printing/bluetooth_service.h"
#include "printing/printer_subnet.h"
#include "printing/subnet_scanner.h"
#include "printing/sunmi_service.h"
#include "printing/test_print.h"
#include "printing/usb_service.h"

#include <QNetworkInterface>
#include <QPointer>

namespace vantro {

QList<QList<QHostAddress>> systemNetworkInterfaces() {
    QList<QList<QHostAddress>> interfaces;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        QList<QHostAddress> addresses;
        for (const QNetworkAddressEntry &entry : interface.addressEntries())
            addresses.append(entry.ip());
        interfaces.append(addresses);
    }
    return interfaces;
}

std::optional<QString> getLocalSubnet(const NetworkInterfaceLister &interfaces) {
    // Calling an empty std::function would throw, so a missing lister counts as no subnet.
    if (!interfaces)
        return std::nullopt;
    for (const QList<QHostAddress> &addresses : interfaces()) {
        for (const QHostAddress &address : addresses) {
            if (address.isNull() || address.isLoopback() || address.isLinkLocal())
                continue;
            const QStringList parts = address.toString().split(u'.');
            if (parts.size() == 4)
                return parts.mid(0, 3).join(u'.');
        }
    }
    return std::nullopt;
}

std::optional<QString> printerSubnetFromEnvironment() {
    const QString text = qEnvironmentVariable("VANTRO_PRINTER_SUBNET").trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // "10.0.5" passes. "10.0.5." splits into four parts and fails on the count, "10.0.256" fails
    // on the range, and "10.0.0005" on the length of its last part.
    const QStringList parts = text.split(u'.');
    bool valid = parts.size() == 3;
    for (const QString &part : parts) {
        bool number = false;
        const int value = part.toInt(&number);
        valid = valid && number && !part.isEmpty() && part.size() <= 3 && value >= 0 && value <= 255;
    }
    if (!valid) {
        // A malformed value is logged and then treated like an unset one, so discovery falls back
        // to the host's interfaces.
        debugLog(QStringLiteral("VANTRO_PRINTER_SUBNET is not a range of three numbers: ") + text);
        return std::nullopt;
    }
    return text;
}

PrinterEnvironment::PrinterEnvironment(BinaryMessenger &messenger)
    : messenger(messenger)
    , sunmi(std::make_shared<AbsentSunmiPrinter>())
    , scanner(std::make_shared<TcpSubnetScanner>()) {}

PrinterEnvironment::~PrinterEnvironment() = default;

// Each branch awaits its service instead of returning the task, because the service is a local
// object that must live until the send ends. The printer is held by reference and must live as
// long.
QCoro::Task<> ExtensionService::printReceipt(const ReceiptPrinter &printer, QByteArray commands) {
    const QString type = printer.type.value_or(QString());
    if (printer.type && type == QLatin1String("sunmi")) {
        const SunmiService sunmi(*m_environment.sunmi);
        co_await sunmi.printReceipt(commands);
    } else if (printer.type && (type == QLatin1String("ip") || type == QLatin1String("ethernet"))) {
        // A printer that does not answer is reported, not passed over: the caller logs it and
        // goes on with the next printer, and the lost slip leaves a trace.
        const EthernetService ethernet(m_environment.network, *m_environment.scanner);
        co_await ethernet.printReceipt(commands, printer);
    } else if (printer.type && type == QLatin1String("usb")) {
        const UsbService usb(m_environment.messenger);
        co_await usb.printReceipt(commands, printer);
    } else if (printer.type && type == QLatin1String("bluetooth")) {
        const BluetoothService bluetooth;
        co_await bluetooth.printReceipt();
    } else {
        // A missing type is reported as "null", which tells it apart from an empty one.
        throw ArgumentError(QStringLiteral("Unsupported printer type: ") +
                            (printer.type ? type : QStringLiteral("null")));
    }
}

QCoro::Task<> ExtensionService::printTest(const ReceiptPrinter &printer) {
    auto receipt = buildPrintTest();
    co_await printReceipt(printer, std::move(receipt));
}

QCoro::Task<QList<std::shared_ptr<ReceiptPrinter>>> ExtensionService::getPrinters(const QObject *stopWith) {
    // QPointer turns null when the object is destroyed. The raw pointer is kept only to tell "no
    // object was given" from "the object has gone", and is not dereferenced here.
    const QPointer<const QObject> asker(stopWith);
    const auto stopped = [&asker, stopWith] { return stopWith && !asker; };
    // Everything the steps need is taken now; after each step only `asker` is looked at before
    // anything else.
    const std::shared_ptr<SunmiPrinterLayer> sunmiLayer = m_environment.sunmi;
    // The shared pointers keep the layer and the scanner alive even if the environment goes during
    // a wait. The messenger is only a reference, so it may be used only after a stop check.
    const std::shared_ptr<SubnetScanner> scanner = m_environment.scanner;
    const NetworkPrinterSettings network = m_environment.network;
    BinaryMessenger &messenger = m_environment.messenger;
    QList<std::shared_ptr<ReceiptPrinter>> printers;
    if (m_environment.deviceBrand == QLatin1String("SUNMI")) {
        try {
            const SunmiService sunmi(*sunmiLayer);
            const QList<std::shared_ptr<ReceiptPrinter>> found = co_await sunmi.getPrinters();
            printers += found;
        } catch (...) {
            // The built-in printer is a bonus; the others are still worth finding.
        }
        // Placed after the catch, so it runs whether the built-in printer's discovery succeeded or
        // failed.
        if (stopped())
            co_return {};
    }
    // The demo's and the tests' range takes the real interface's place when it is set.
    std::optional<QString> prefix = printerSubnetFromEnvironment();
    // The interfaces are listed only when the variable gave no range; this reads the environment,
    // so it must stay behind the stop check above.
    if (!prefix)
        prefix = getLocalSubnet(m_environment.interfaces);
    if (prefix) {
        const EthernetService ethernet(network, *scanner);
        const QList<std::shared_ptr<ReceiptPrinter>> found = co_await ethernet.getPrinters(*prefix, stopWith);
        if (stopped())
            co_return {};
        printers += found;
    }
    const UsbService usb(messenger);
    const QList<std::shared_ptr<ReceiptPrinter>> usbPrinters = co_await usb.getPrinters();
    // A stop drops what was found so far, network printers included, and returns an empty list.
    if (stopped())
        co_return {};
    printers += usbPrinters;
    // No stop check follows this step, since only local values are used from here on.
    const BluetoothService bluetooth;
    const QList<std::shared_ptr<ReceiptPrinter>> bluetoothPrinters = co_await bluetooth.getPrinters();
    printers += bluetoothPrinters;
    co_return printers;
}

} // namespace vantro
