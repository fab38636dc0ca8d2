/*
 * Both calls are coroutines that await one layer step at a time, so a step starts after the one
 * before it has finished. The description, type and status of the record are constants; the serial
 * number alone comes from the device.
 */
#include "printing/sunmi_service.h"

#include "models/receipt_printer.h"
#include "platform/sunmi_printer.h"

namespace vantro {

// The commands come by value, so the coroutine holds its own copy while it is suspended.
QCoro::Task<> SunmiService::printReceipt(QByteArray commands) const {
    co_await m_layer.initPrinter();
    co_await m_layer.enterTransactionMode(true);
    co_await m_layer.sendRawData(commands);
    co_await m_layer.exitTransactionMode(true);
}

QCoro::Task<QList<std::shared_ptr<ReceiptPrinter>>> SunmiService::getPrinters() const {
    co_await m_layer.bind();
    const std::optional<QString> serial = co_await m_layer.serialNumber();
    auto printer = std::make_shared<ReceiptPrinter>();
    printer->description = QStringLiteral("Sunmi Printer");
    printer->type = QStringLiteral("sunmi");
    printer->status = QStringLiteral("online");
    printer->serialNumber = serial.value_or(QString());
    co_return QList<std::shared_ptr<ReceiptPrinter>>{printer};
}

} // namespace vantro
