/*
 * Refuses a print and finds no printers, without any hardware access.
 */
#include "printing/bluetooth_service.h"

#include "models/receipt_printer.h"
#include "platform/errors.h"

namespace vantro {

QCoro::Task<> BluetoothService::printReceipt() const {
    throw UnsupportedError(QStringLiteral("Bluetooth printing is not supported on this platform."));
    // Never reached, but it makes this function a coroutine, so the exception arrives through the
    // task.
    co_return;
}

QCoro::Task<QList<std::shared_ptr<ReceiptPrinter>>> BluetoothService::getPrinters() const {
    co_return QList<std::shared_ptr<ReceiptPrinter>>{};
}

} // namespace vantro
