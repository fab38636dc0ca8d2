// Bluetooth receipt printers have no transport on this platform: discovery finds none and a
// print is refused, so a stored Bluetooth printer is reported instead of silently skipped.
#pragma once

#include <QList>
#include <memory>
#include <qcoro/qcorotask.h>

namespace vantro {

struct ReceiptPrinter;

class BluetoothService {
public:
    // Throws UnsupportedError "Bluetooth printing is not supported on this platform."
    QCoro::Task<> printReceipt() const;
    // Always empty.
    QCoro::Task<QList<std::shared_ptr<ReceiptPrinter>>> getPrinters() const;
};

} // namespace vantro
