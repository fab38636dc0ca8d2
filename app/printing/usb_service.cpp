#include "printing/usb_service.h"

#include "models/receipt_printer.h"
#include "platform/channels/channel_names.h"
#include "platform/channels/method_channel.h"
#include "platform/errors.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "printing/unconfirmed_print.h"

#include <QVariantList>
#include <QVariantMap>

namespace vantro {

namespace usb_service_detail {

QString answerText(const QString &method, const MethodResponse &response) {
    const QString what = QStringLiteral("USB printer channel, ") + method + QStringLiteral(": ");
    if (response.isNotImplemented())
        return what + QStringLiteral("not implemented");
    return what + response.code +
           (response.message.isEmpty() ? QString() : QStringLiteral(", ") + response.message);
}

// A printer map of the host as JSON, so that the record reader checks it like any other. Values
// that JSON cannot hold (bytes, maps with other keys) make the answer unreadable.
Json jsonOf(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return nullptr;
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return toStd(value.toString());
    case QMetaType::QVariantList: {
        Json list = Json::array();
        for (const QVariant &item : value.toList())
            list.push_back(jsonOf(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        Json map = Json::object();
        const QVariantMap entries = value.toMap();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            map[toStd(it.key())] = jsonOf(it.value());
        return map;
    }
    default:
        throw TypeError(QStringLiteral("The USB printer list holds a value of type ") +
                        QString::fromLatin1(value.typeName()));
    }
}

// What a failed print tells the shop; the channel's own words go to the log.
QString shopText(const MethodResponse &response) {
    if (response.isNotImplemented())
        return QStringLiteral("This computer cannot print to USB printers.");
    if (response.code == QLatin1String("PRINT_UNCONFIRMED"))
        return QStringLiteral("The computer's print system has not taken the job yet, so it may not print. "
                              "Check the printer before printing again.");
    if (response.code == QLatin1String("INVALID_ARGUMENTS"))
        return QStringLiteral("The computer does not know this USB printer. Connect it again under "
                              "Connect Hardware.");
    return QStringLiteral("The USB printer did not take the job. Check that it is switched on and "
                          "connected, and try again.");
}

// What the shop is told when a job that was not confirmed is stopped at the bridge's limit.
QString stoppedText() {
    return QStringLiteral("The computer's print system did not take the job in time, so it was stopped "
                          "and will not print. Check the printer and print again.");
}

// The job an answer "PRINT_UNCONFIRMED" names in its details; none from a host that names none.
std::optional<QString> unconfirmedJob(const MethodResponse &response) {
    if (response.code != QLatin1String("PRINT_UNCONFIRMED") ||
        response.details.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant job = response.details.toMap().value(QStringLiteral("job"));
    if (job.typeId() != QMetaType::QString || job.toString().isEmpty())
        return std::nullopt;
    return job.toString();
}

// Asks the host how the job ended, once it has; a stop tells the print. The messenger is used only
// before the first suspension (the call is then under way), so it may go while the job runs on:
// the call then ends without an answer.
QCoro::Task<> followUnconfirmed(BinaryMessenger &messenger, QString job,
                                std::shared_ptr<UnconfirmedPrint> print) {
    const QString method = QStringLiteral("printOutcome");
    const MethodChannel channel(QString::fromLatin1(channels::usb), messenger);
    const QVariantMap arguments{{QStringLiteral("job"), std::move(job)}};
    const MethodResponse response = co_await channel.invoke(method, arguments);
    if (response.isSuccess()) {
        debugLog(QStringLiteral("USB printer channel, printOutcome: printed after all"));
        co_return;
    }
    debugLog(answerText(method, response));
    if (response.isError() && response.code == QLatin1String("PRINT_STOPPED"))
        print->stop(stoppedText());
}

} // namespace usb_service_detail

QCoro::Task<> UsbService::printReceipt(QByteArray commands, const ReceiptPrinter &printer) const {
    const QString method = QStringLiteral("printReceipt");
    const MethodChannel channel(QString::fromLatin1(channels::usb), m_messenger);
    QVariantMap arguments;
    // The print queue is the printer's description; its guid only happens to be the same.
    arguments.insert(QStringLiteral("printerId"),
                     printer.description ? QVariant(*printer.description) : QVariant());
    arguments.insert(QStringLiteral("commands"), commands);
    const MethodResponse response = co_await channel.invoke(method, arguments);
    if (!response.isSuccess()) {
        debugLog(usb_service_detail::answerText(method, response));
        // A job the print system has not taken yet goes on; the host is asked how it ends.
        if (const std::optional<QString> job = usb_service_detail::unconfirmedJob(response)) {
            auto print = std::make_shared<UnconfirmedPrint>();
            fireAndForget(usb_service_detail::followUnconfirmed(m_messenger, *job, print));
            throw PrintUnconfirmedError(usb_service_detail::shopText(response), std::move(print));
        }
        throw Error(usb_service_detail::shopText(response));
    }
}

QCoro::Task<QList<std::shared_ptr<ReceiptPrinter>>> UsbService::getPrinters() const {
    const QString method = QStringLiteral("getPrinters");
    const MethodChannel channel(QString::fromLatin1(channels::usb), m_messenger);
    const MethodResponse response = co_await channel.invoke(method);
    if (!response.isSuccess() && response.code == QLatin1String("LISTING_TIMED_OUT")) {
        debugLog(usb_service_detail::answerText(method, response));
        throw Error(QStringLiteral("The computer's print system did not list its USB printers in time. "
                                   "Check that it is running, and search again."));
    }
    if (!response.isSuccess())
        throw Error(usb_service_detail::answerText(method, response));
    if (response.value.typeId() != QMetaType::QVariantList)
        throw TypeError(QStringLiteral("The USB printer list is not a list"));
    QList<std::shared_ptr<ReceiptPrinter>> printers;
    for (const QVariant &entry : response.value.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            throw TypeError(QStringLiteral("The USB printer list holds an entry that is not a map"));
        printers.append(ReceiptPrinter::fromJson(usb_service_detail::jsonOf(entry)));
    }
    co_return printers;
}

} // namespace vantro
