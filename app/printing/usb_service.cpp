#include "printing/usb_service.h"

#include "models/receipt_printer.h"
#include "platform/channels/channel_names.h"
#include "platform/channels/method_channel.h"
#include "platform/errors.h"
#include "platform/json.h"
#include "platform/log.h"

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
