/*
 * Stands in for the printer service where there is none: each call gives a task that fails with
 * UnsupportedError.
 */
#include "platform/sunmi_printer.h"

#include "platform/errors.h"

namespace vantro {

const QString AbsentSunmiPrinter::message =
    QStringLiteral("The built-in printer service is not available on this device.");

QCoro::Task<> AbsentSunmiPrinter::bind() {
    throw UnsupportedError(message);
    // Never reached, but it makes the function a coroutine: the exception is kept in the task and
    // thrown where the caller awaits it, not at the call.
    co_return;
}

QCoro::Task<std::optional<QString>> AbsentSunmiPrinter::serialNumber() {
    throw UnsupportedError(message);
    co_return std::nullopt;
}

QCoro::Task<> AbsentSunmiPrinter::initPrinter() {
    throw UnsupportedError(message);
    co_return;
}

QCoro::Task<> AbsentSunmiPrinter::enterTransactionMode(bool) {
    throw UnsupportedError(message);
    co_return;
}

QCoro::Task<> AbsentSunmiPrinter::sendRawData(QByteArray) {
    throw UnsupportedError(message);
    co_return;
}

QCoro::Task<> AbsentSunmiPrinter::exitTransactionMode(bool) {
    throw UnsupportedError(message);
    co_return;
}

} // namespace vantro
