// The built-in printer service of Sunmi devices. Only those devices have it; on every other device
// (a desktop always) the absent layer stands in and refuses each call, so a "sunmi" printer record
// fails to print instead of printing nowhere. Tests put a recording layer in its place.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantro {

class SunmiPrinterLayer {
public:
    virtual ~SunmiPrinterLayer() = default;

    // Connects to the device's printer service; the other calls need it once per run.
    virtual QCoro::Task<> bind() = 0;
    // None when the service does not tell one.
    virtual QCoro::Task<std::optional<QString>> serialNumber() = 0;
    virtual QCoro::Task<> initPrinter() = 0;
    // Transaction mode buffers what is sent until it is left; `clear` drops what was buffered before.
    virtual QCoro::Task<> enterTransactionMode(bool clear) = 0;
    virtual QCoro::Task<> sendRawData(QByteArray bytes) = 0;
    // Prints what was buffered.
    virtual QCoro::Task<> exitTransactionMode(bool clear) = 0;
};

// The layer of a device without the service: every call throws UnsupportedError.
class AbsentSunmiPrinter final : public SunmiPrinterLayer {
public:
    static const QString message; // "The built-in printer service is not available on this device."

    QCoro::Task<> bind() override;
    QCoro::Task<std::optional<QString>> serialNumber() override;
    QCoro::Task<> initPrinter() override;
    QCoro::Task<> enterTransactionMode(bool clear) override;
    QCoro::Task<> sendRawData(QByteArray bytes) override;
    QCoro::Task<> exitTransactionMode(bool clear) override;
};

} // namespace vantro
