/*
 * Builds requests as XmlElement trees and turns them into text. The three request builders each
 * hand their own element to soapEnvelope, which adds the namespaces, the empty Header and the
 * Body; text appears only when serializeXml walks the finished tree. Escaping happens during that
 * walk, so builders pass plain values and must not escape them first. Error documents go through
 * the same serialiser but without an envelope, and SoapDocument can read them like a reply. No
 * state is kept here: the time comes in as `now`, so equal arguments give equal requests.
 */
#include "cardterminal/soap_messages.h"

#include "cardterminal/soap_reply.h"
#include "platform/errors.h"

namespace vantro {

namespace {

// The test for ">" looks at the output rather than the input. "]]" can stand at its end only when
// the last two characters were copied unchanged, so "a]]>" becomes "a]]&gt;" while "a>b" stays as
// it is.
QString escapeSoapText(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>') && out.endsWith(QLatin1String("]]")))
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

// The quote is replaced after escapeSoapText has run. The other way round, the "&" of "&quot;"
// would itself be escaped and the reader would get the entity's letters instead of a quote.
QString escapeSoapAttribute(const QString &value) {
    QString out = escapeSoapText(value);
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return out;
}

// Recurses depth first and writes an element's own text before its children. Element and attribute
// names are not escaped, so they must already be valid XML names.
void writeSoapElement(const XmlElement &element, QString &out) {
    out += QLatin1Char('<') + element.name;
    for (const auto &[name, value] : element.attributes)
        out += QLatin1Char(' ') + name + QLatin1String("=\"") + escapeSoapAttribute(value) + QLatin1Char('"');
    // The flag alone is not enough: an element that has text or children is written in full even
    // when selfClosing is set, so content is never dropped.
    if (element.selfClosing && element.text.isEmpty() && element.children.empty()) {
        out += QLatin1String("/>");
        return;
    }
    out += QLatin1Char('>');
    out += escapeSoapText(element.text);
    for (const XmlElement &child : element.children)
        writeSoapElement(child, out);
    out += QLatin1String("</") + element.name + QLatin1Char('>');
}

// Two is a minimum width: 5 gives "05", 12 stays "12", and a longer number is not cut.
QString soapTwoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Takes the request by value so that its tree can be moved into the Body.
SoapEnvelopeResult soapEnvelope(XmlElement request) {
    XmlElement root;
    root.name = QStringLiteral("soapenv:Envelope");
    root.attributes = {{QStringLiteral("xmlns:soapenv"), QLatin1String(kSoapEnvelopeNamespace)},
                       {QStringLiteral("xmlns:eft"), QLatin1String(kEftNamespace)}};
    XmlElement header;
    header.name = QStringLiteral("soapenv:Header");
    // Without this flag the empty header would be written as a start tag and an end tag.
    header.selfClosing = true;
    root.children.push_back(std::move(header));
    std::vector<XmlElement> body;
    // Moved in with push_back because a braced list would copy the whole request tree.
    body.push_back(std::move(request));
    root.children.push_back(XmlElement::group(QStringLiteral("soapenv:Body"), std::move(body)));
    return {std::move(root)};
}

// Writes both ids exactly as given; padding the merchant id is the caller's job.
XmlElement merchantGroup(QString merchantId, QString terminalId) {
    return XmlElement::group(QStringLiteral("Merchant"),
                             {XmlElement::leaf(QStringLiteral("MerchantID"), std::move(merchantId)),
                              XmlElement::leaf(QStringLiteral("TerminalID"), std::move(terminalId))});
}

XmlElement transIdGroup(QString rrn) {
    return XmlElement::group(QStringLiteral("TransID"),
                             {XmlElement::leaf(QStringLiteral("RRN"), std::move(rrn)),
                              XmlElement::leaf(QStringLiteral("EchoData"), QLatin1String(kEchoData))});
}

} // namespace

XmlElement XmlElement::leaf(QString name, QString text) {
    XmlElement element;
    element.name = std::move(name);
    element.text = std::move(text);
    return element;
}

XmlElement XmlElement::group(QString name, std::vector<XmlElement> children) {
    XmlElement element;
    element.name = std::move(name);
    element.children = std::move(children);
    return element;
}

QString serializeXml(const XmlElement &element) {
    QString out;
    writeSoapElement(element, out);
    return out;
}

QString advTypeValue(AdvType type) {
    return type == AdvType::finalise ? QStringLiteral("Final") : QStringLiteral("Reverse");
}

QString advTypeName(AdvType type) {
    return type == AdvType::finalise ? QStringLiteral("finalise") : QStringLiteral("reverse");
}

// The last argument forbids truncation, which is what keeps an id over 15 characters whole.
QString padMerchantId(const QString &merchantId) {
    return merchantId.leftJustified(15, QLatin1Char(' '), false);
}

// Converts to local time first, so a `now` given in UTC still yields the till's wall clock.
// dateText and generateRRN do the same, which keeps the three in step for one `now`.
QString timeText(const QDateTime &now) {
    const QTime time = now.toLocalTime().time();
    return soapTwoDigits(time.hour()) + QLatin1Char(':') + soapTwoDigits(time.minute()) + QLatin1Char(':') +
           soapTwoDigits(time.second());
}

QString dateText(const QDateTime &now) {
    const QDate date = now.toLocalTime().date();
    return QString::number(date.year()) + QLatin1Char('-') + soapTwoDigits(date.month()) + QLatin1Char('-') +
           soapTwoDigits(date.day());
}

// 2025-03-14 09:30:05 gives "250314093005". The finest part is the second, so two calls within the
// same second return the same text.
QString generateRRN(const QDateTime &now) {
    const QDateTime local = now.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    return QString::number(date.year()).mid(2) + soapTwoDigits(date.month()) + soapTwoDigits(date.day()) +
           soapTwoDigits(time.hour()) + soapTwoDigits(time.minute()) + soapTwoDigits(time.second());
}

// "1250" gives a purchase of "1250", "-0500" a refund of "500", and "-0" a refund of "0". An empty
// text and a lone "-" leave no digits and throw.
AuthAmount authAmount(const QString &amountText) {
    const bool negative = amountText.startsWith(QLatin1Char('-'));
    const QStringView digits = QStringView(amountText).mid(negative ? 1 : 0);
    bool ok = !digits.isEmpty();
    // Checked by hand because toLongLong is more lenient, for instance about surrounding blanks,
    // and a purchase text is passed on unchanged.
    for (const QChar c : digits)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    // Converts the full text including its sign. A number beyond 64 bits clears ok here and ends
    // in the same FormatError as a stray letter.
    qlonglong value = ok ? amountText.toLongLong(&ok) : 0;
    if (!ok)
        throw FormatError(QStringLiteral("Invalid amount: ") + amountText);
    if (value >= 1)
        return {QLatin1String(kPurchaseType), amountText};
    // The absolute value: -0 and 0 give "0"; the text is never longer than the digits given.
    QString magnitude = digits.toString();
    // Stops at one character so that "000" ends as "0" and not as an empty amount.
    while (magnitude.size() > 1 && magnitude.startsWith(QLatin1Char('0')))
        magnitude.remove(0, 1);
    return {QLatin1String(kRefundType), magnitude};
}

SoapEnvelopeResult buildNetworkReq(const QDateTime &now) {
    return soapEnvelope(
        XmlElement::group(QStringLiteral("eft:eftNetworkReq"),
                          {XmlElement::leaf(QStringLiteral("Time"), timeText(now)),
                           XmlElement::leaf(QStringLiteral("Date"), dateText(now)),
                           XmlElement::leaf(QStringLiteral("STAN"), QStringLiteral("123456")),
                           XmlElement::leaf(QStringLiteral("EchoData"), QLatin1String(kEchoData)),
                           XmlElement::leaf(QStringLiteral("NWReqType"), QStringLiteral("301"))}));
}

// Time, Date and RRN all come from the one `now`, so they cannot disagree across a second or
// midnight. The amount and type are not checked here; they must already be a matching pair from
// authAmount.
SoapEnvelopeResult buildAuthReq(const AuthRequestValues &values, const QDateTime &now) {
    return soapEnvelope(XmlElement::group(
        QStringLiteral("eft:eftAuthReq"),
        {XmlElement::leaf(QStringLiteral("Time"), timeText(now)),
         XmlElement::leaf(QStringLiteral("Date"), dateText(now)),
         merchantGroup(values.merchantId, values.terminalId), transIdGroup(generateRRN(now)),
         XmlElement::group(QStringLiteral("TransDetail"),
                           {XmlElement::leaf(QStringLiteral("Condition"), QStringLiteral("00")),
                            XmlElement::leaf(QStringLiteral("Type"), values.transactionType),
                            XmlElement::leaf(QStringLiteral("Currency"), values.currencyCode),
                            XmlElement::leaf(QStringLiteral("AmountTotal"), values.amountText)}),
         XmlElement::group(QStringLiteral("CardDetail"),
                           {XmlElement::leaf(QStringLiteral("POSEntry"), QStringLiteral("000")),
                            XmlElement::leaf(QStringLiteral("AccountType"), QStringLiteral("00"))})}));
}

// The RRN and merchant values are copied from the source, which ties the advice to the transaction
// it answers; only Time and Date are new. Lookups use names without a prefix, as buildAuthReq
// writes them, so an authorisation request can serve as the source. It has no AuthID, so that
// element is then sent empty.
SoapEnvelopeResult buildAdviseReq(AdvType type, const SoapDocument &source,
                                  const std::optional<QString> &responseCode, const QDateTime &now) {
    // Any code handed in wins, even an empty one; only nullopt falls back to the source.
    const QString code = responseCode ? *responseCode : source.text(u"ResponseCode");
    return soapEnvelope(XmlElement::group(
        QStringLiteral("eft:eftAdvReq"),
        {XmlElement::leaf(QStringLiteral("Time"), timeText(now)),
         XmlElement::leaf(QStringLiteral("Date"), dateText(now)),
         merchantGroup(source.text(u"MerchantID"), source.text(u"TerminalID")),
         transIdGroup(source.text(u"RRN")),
         XmlElement::group(QStringLiteral("TransDetail"),
                           {XmlElement::leaf(QStringLiteral("Type"), advTypeValue(type)),
                            XmlElement::leaf(QStringLiteral("RepeatCount"), QStringLiteral("0")),
                            XmlElement::leaf(QStringLiteral("AuthID"), source.text(u"AuthID")),
                            XmlElement::leaf(QStringLiteral("ResponseCode"), code),
                            XmlElement::leaf(QStringLiteral("AmountTotal"), source.text(u"AmountTotal"))})}));
}

// The declaration is added here because serializeXml never writes one. Both values are escaped, so
// a description may contain "&" or "<".
QString buildErrorXmlResponse(const QString &code, const QString &description) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") +
           serializeXml(XmlElement::group(QStringLiteral("Response"),
                                          {XmlElement::leaf(QStringLiteral("ResponseCode"), code),
                                           XmlElement::leaf(QStringLiteral("ResponseDesc"), description)}));
}

QString soapErrorDocument(SoapFailure failure, int httpStatus) {
    switch (failure) {
    case SoapFailure::urlNotConfigured:
        return buildErrorXmlResponse(QStringLiteral("91"), QStringLiteral("EFT URL not configured"));
    case SoapFailure::httpStatus:
        return buildErrorXmlResponse(QStringLiteral("91"),
                                     QStringLiteral("HTTP Error: ") + QString::number(httpStatus));
    case SoapFailure::connection:
        return buildErrorXmlResponse(QStringLiteral("91"), QStringLiteral("Connection Error"));
    case SoapFailure::tooLate:
        return buildErrorXmlResponse(QStringLiteral("68"), QStringLiteral("Response received too late"));
    // Leaves the switch for the shared return below, which also gives a document for a value
    // outside the enum. The function therefore returns a document for every input.
    case SoapFailure::unexpected:
        break;
    }
    return buildErrorXmlResponse(QStringLiteral("91"), QStringLiteral("An Unexpected Error Occurred"));
}

} // namespace vantro
