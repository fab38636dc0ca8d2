/*
 * Sends HTTP requests through Qt's network classes and hands back the status, content type and raw
 * bytes as a coroutine result. HttpClient builds form, text or multipart bodies, and both of its
 * send methods begin with makeRequest() and end in finish(), which owns the reply and waits for
 * it. An HTTP error status comes back as an ordinary response, while a reply without any status
 * raises NetworkError. The bytes stay undecoded until body() applies the charset rules of
 * decodeBodyText(). MobilePerformanceHttpClient forwards post, patch and delete to one kept client
 * and gives each multipart request a client of its own.
 */
#include "sync/http_client.h"

#include "platform/errors.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <qcoro/qcoronetworkreply.h>

namespace vantro {

namespace {
const QString kContentType = QStringLiteral("Content-Type");
const QString kFormType = QStringLiteral("application/x-www-form-urlencoded");

// The awaiting coroutine can resume from inside the reply's own finished signal, where Qt forbids
// deleting the sender directly, so deletion is left to the event loop.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Skips the media type and takes the first charset parameter: text/html; charset="UTF-8" gives
// UTF-8, without the quotes. No such parameter gives an empty string.
QString charsetOf(const QString &contentType) {
    for (const QString &parameter : contentType.split(QLatin1Char(';')).mid(1)) {
        const QString trimmed = parameter.trimmed();
        if (trimmed.startsWith(QLatin1String("charset="), Qt::CaseInsensitive)) {
            QString name = trimmed.mid(8).trimmed();
            // A lone quote both starts and ends with itself, so the length check keeps it from
            // passing as a pair.
            if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
                name = name.mid(1, name.size() - 2);
            return name;
        }
    }
    return {};
}

bool hasCharset(const QString &contentType) {
    return !charsetOf(contentType).isEmpty();
}

QString mediaTypeOf(const QString &contentType) {
    return contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
}

// Names in a Content-Disposition header: line breaks and quotes escaped, the rest kept.
QByteArray dispositionName(const QString &name) {
    QByteArray utf8 = name.toUtf8();
    // A raw quote would end the quoted value early and a line break would end the header, so
    // a"b.txt is sent as a%22b.txt.
    utf8.replace("\r\n", "%0D%0A").replace('\r', "%0D").replace('\n', "%0A").replace('"', "%22");
    return utf8;
}

QNetworkRequest makeRequest(const QString &url) {
    QNetworkRequest request{QUrl(url)};
    // A redirect would carry the form to an address the caller did not choose; the status comes
    // back to the caller instead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

QCoro::Task<HttpResponse> finish(QNetworkReply *rawReply) {
    // Ownership is taken before the wait, so the reply is also released when the throw below
    // leaves the coroutine.
    std::unique_ptr<QNetworkReply, DeleteLater> reply(rawReply);
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer arrived, as with a refused connection. A 404 or 500 does have
    // one and is returned for the caller to judge.
    if (!status.isValid())
        throw NetworkError(reply->errorString());
    HttpResponse response;
    response.statusCode = status.toInt();
    response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    response.bytes = reply->readAll();
    co_return response;
}
} // namespace

// A named charset wins. Without one, JSON types such as application/problem+json and a missing
// media type are read as UTF-8, and others such as text/html as Latin-1. A charset Qt can't decode
// also falls back to Latin-1, which maps every byte to a character and so can't fail.
QString decodeBodyText(const QByteArray &bytes, const QString &contentType) {
    const QString charset = charsetOf(contentType).toLower();
    if (charset.isEmpty()) {
        const QString media = mediaTypeOf(contentType);
        if (media.isEmpty() || media == QLatin1String("application/json") ||
            media.endsWith(QLatin1String("+json")))
            return QString::fromUtf8(bytes);
        return QString::fromLatin1(bytes);
    }
    if (charset == QLatin1String("utf-8") || charset == QLatin1String("utf8"))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(charset.toLatin1().constData());
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

// Decodes anew on each call, so keep the result when the text is needed more than once.
QString HttpResponse::body() const {
    return decodeBodyText(bytes, contentType);
}

// Takes over the reply: finish() schedules its deletion, so the caller must not delete it.
QCoro::Task<HttpResponse> awaitResponse(QNetworkReply *reply) {
    return finish(reply);
}

HttpClient::HttpClient()
    : m_manager(std::make_unique<QNetworkAccessManager>()) {}

// The manager is the parent of its replies, so destroying a client also destroys requests still
// under way.
HttpClient::~HttpClient() = default;

QCoro::Task<HttpResponse> HttpClient::send(QByteArray method, QString url, HttpBody body,
                                           HttpHeaders headers) {
    QNetworkRequest request = makeRequest(url);
    QByteArray data;
    QString contentType;
    for (const auto &[name, value] : headers) {
        // Content-Type is held back from the raw headers because a default or a charset may still
        // have to be added below. If it is given twice, the last value wins.
        if (name.compare(kContentType, Qt::CaseInsensitive) == 0)
            contentType = value;
        else
            request.setRawHeader(name.toUtf8(), value.toUtf8());
    }
    if (const auto *fields = std::get_if<FormFields>(&body)) {
        data = formEncode(*fields);
        if (contentType.isEmpty())
            contentType = kFormType;
    } else {
        data = std::get<QString>(body).toUtf8();
        if (contentType.isEmpty())
            contentType = QStringLiteral("text/plain");
    }
    // Text bodies are encoded as UTF-8 above, and the label says so unless the caller named a
    // charset: application/json becomes application/json; charset=utf-8.
    if (!hasCharset(contentType))
        contentType += QStringLiteral("; charset=utf-8");
    request.setRawHeader("Content-Type", contentType.toUtf8());
    co_return co_await finish(m_manager->sendCustomRequest(request, method, data));
}

QCoro::Task<HttpResponse> HttpClient::sendMultipart(MultipartRequest prepared) {
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &[name, value] : prepared.fields) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=\"" + dispositionName(name) + '"');
        part.setBody(value.toUtf8());
        multipart->append(part);
    }
    for (const MultipartFile &file : prepared.files) {
        QHttpPart part;
        part.setRawHeader("Content-Type", file.mediaType.toUtf8());
        part.setRawHeader("Content-Disposition", "form-data; name=\"" + dispositionName(file.fieldName) +
                                                     "\"; filename=\"" + dispositionName(file.fileName) +
                                                     '"');
        part.setBody(file.bytes);
        multipart->append(part);
    }
    // No Content-Type is set on this request, because Qt writes it from the multipart object
    // together with the boundary.
    QNetworkRequest request = makeRequest(prepared.url);
    QNetworkReply *reply = m_manager->sendCustomRequest(request, prepared.method, multipart);
    // The request reads from the multipart object while sending and does not own it. As a child of
    // the reply it lives just as long and is freed with it.
    multipart->setParent(reply);
    co_return co_await finish(reply);
}

MobilePerformanceHttpClient::MobilePerformanceHttpClient(std::unique_ptr<HttpClient> inner)
    : m_inner(std::move(inner)) {}

QCoro::Task<HttpResponse> MobilePerformanceHttpClient::post(QString url, HttpBody body, HttpHeaders headers) {
    return m_inner->send("POST", std::move(url), std::move(body), std::move(headers));
}

QCoro::Task<HttpResponse> MobilePerformanceHttpClient::patch(QString url, HttpBody body,
                                                             HttpHeaders headers) {
    return m_inner->send("PATCH", std::move(url), std::move(body), std::move(headers));
}

QCoro::Task<HttpResponse> MobilePerformanceHttpClient::deleteRequest(QString url, HttpBody body,
                                                                     HttpHeaders headers) {
    return m_inner->send("DELETE", std::move(url), std::move(body), std::move(headers));
}

QCoro::Task<HttpResponse> MobilePerformanceHttpClient::multipartRequest(MultipartRequest request) {
    // A client of its own, closed once the whole answer has been read.
    auto oneShot = std::make_unique<HttpClient>();
    // Awaiting here keeps oneShot alive in the coroutine frame. Returning the inner task directly
    // would destroy the client with its request still running.
    co_return co_await oneShot->sendMultipart(std::move(request));
}

std::unique_ptr<PerformanceHttpClient> createPerformanceHttpClient() {
    return std::make_unique<MobilePerformanceHttpClient>(std::make_unique<HttpClient>());
}

// HttpClient::send() recognises this header and appends the charset, since the value names none.
HttpHeaders formHeaders() {
    return {{kContentType, kFormType}};
}

} // namespace vantro
