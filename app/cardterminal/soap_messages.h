// The SOAP requests the till sends to the card-terminal service, and the error documents that
// stand in for a reply when none could be had.
//
// Every byte of a request matters: the service reads the amount from it and the advice queue keeps
// the serialised text and sends exactly that text again until the service accepts it. So requests
// are written by our own small serialiser, never by a general-purpose writer whose escaping or
// empty-element form could change:
//   - no XML declaration, no whitespace between elements;
//   - the root declares xmlns:soapenv, then xmlns:eft, as name="value" separated by one blank;
//   - the empty Header as <soapenv:Header/>, every other element as start tag, content, end tag
//     (an empty value is <Name></Name>);
//   - in content "&" and "<" become entity references (and ">" where it would close "]]>").
// All times are the till's local clock.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace vantro {

class SoapDocument;

inline constexpr const char *kSoapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
// The service provider's namespace of the request elements; fixed by the service, not a setting.
inline constexpr const char *kEftNamespace = "http://nueft.example/EFT";
inline constexpr const char *kEchoData = "VantroPOS";

inline constexpr const char *kPurchaseType = "00";
inline constexpr const char *kRefundType = "20";

// One element of a request: either a text value or child elements.
struct XmlElement {
    QString name;
    QList<std::pair<QString, QString>> attributes;
    QString text;
    std::vector<XmlElement> children;
    bool selfClosing = false; // written as <name/>; only for an element without content

    static XmlElement leaf(QString name, QString text);
    static XmlElement group(QString name, std::vector<XmlElement> children);
};

QString serializeXml(const XmlElement &element);

// One built request; it is serialised when sent, logged or queued.
struct SoapEnvelopeResult {
    XmlElement document;

    QString toXmlString() const { return serializeXml(document); }
};

// The advice kinds: a finalising advice after the sale was stored, a reversal otherwise.
enum class AdvType { reverse, finalise };

QString advTypeValue(AdvType type); // "Reverse" or "Final"
QString advTypeName(AdvType type);  // "reverse" or "finalise", for log lines

// The merchant id as the service expects it: padded on the right with blanks to 15 characters;
// a longer id is kept whole.
QString padMerchantId(const QString &merchantId);

// Year from its third digit on, then month, day, hour, minute and second as two digits each.
QString generateRRN(const QDateTime &now);

// The transaction type and the AmountTotal text for an amount in cents given as a decimal integer
// text (negative for a refund). Below 1 it is a refund of the absolute value; otherwise a purchase
// of the text exactly as given. Throws FormatError for a text that is not an optional "-" followed
// by decimal digits.
struct AuthAmount {
    QString transactionType;
    QString amountText;
};
AuthAmount authAmount(const QString &amountText);

QString timeText(const QDateTime &now); // 09:30:05
QString dateText(const QDateTime &now); // 2025-03-14

SoapEnvelopeResult buildNetworkReq(const QDateTime &now);

struct AuthRequestValues {
    QString amountText; // as authAmount gives it
    QString merchantId; // already padded
    QString terminalId;
    QString transactionType; // kPurchaseType or kRefundType
    QString currencyCode;    // as currency::codeFromName gives it
};
// The RRN is made from `now` with generateRRN.
SoapEnvelopeResult buildAuthReq(const AuthRequestValues &values, const QDateTime &now);

// An advice for an approved authorisation reply, or for the authorisation request itself when a
// reversal follows a reply code on the reverse list. Values are the first element of each name in
// the source (empty when missing); the response code handed in wins over the source's.
SoapEnvelopeResult buildAdviseReq(AdvType type, const SoapDocument &source,
                                  const std::optional<QString> &responseCode, const QDateTime &now);

// The document built in place of a reply: an XML declaration, then Response with ResponseCode and
// ResponseDesc.
QString buildErrorXmlResponse(const QString &code, const QString &description);

enum class SoapFailure {
    urlNotConfigured, // 91 "EFT URL not configured"
    httpStatus,       // 91 "HTTP Error: " + status
    connection,       // 91 "Connection Error"
    tooLate,          // 68 "Response received too late"
    unexpected,       // 91 "An Unexpected Error Occurred"
};
QString soapErrorDocument(SoapFailure failure, int httpStatus = 0);

} // namespace vantro
