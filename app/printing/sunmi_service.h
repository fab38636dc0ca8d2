// The built-in printer of a Sunmi device, through the device's printer service layer.
#pragma once

#include <QByteArray>
#include <QList>
#include <memory>
#include <qcoro/qcorotask.h>

namespace vantro {

struct ReceiptPrinter;
class SunmiPrinterLayer;

class SunmiService {
public:
    // The layer must outlive the service.
    explicit SunmiService(SunmiPrinterLayer &layer)
        : m_layer(layer) {}

    // Initialises the printer and sends the commands as one buffered transaction, which prints
    // when it is left. Whatever the layer throws reaches the caller.
    QCoro::Task<> printReceipt(QByteArray commands) const;

    // Binds the service and reads the serial number: the one record "Sunmi Printer", "sunmi",
    // "online", with that serial number (an empty text when the service tells none).
    QCoro::Task<QList<std::shared_ptr<ReceiptPrinter>>> getPrinters() const;

private:
    SunmiPrinterLayer &m_layer;
};

} // namespace vantro
