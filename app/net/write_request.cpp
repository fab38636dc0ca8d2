#include "net/write_request.h"

#include "net/http_client.h"
#include "platform/errors.h"
#include "platform/qt_waits.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <cstring>

namespace vantro {

namespace {

// A body that can be read once and never rewound. Sequential, so Qt does not buffer it for a
// re-send, and reset() refuses, so a re-send Qt would attempt fails instead.
class OneShotBody final : public QIODevice {
public:
    OneShotBody(QByteArray bytes, QObject *parent)
        : QIODevice(parent)
        , m_bytes(std::move(bytes)) {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return (m_bytes.size() - m_read) + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_read >= m_bytes.size() && QIODevice::bytesAvailable() == 0; }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        const qint64 count = qMin(maxSize, qint64(m_bytes.size()) - m_read);
        if (count <= 0)
            return m_read >= m_bytes.size() ? -1 : 0;
        std::memcpy(data, m_bytes.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// The errors Qt derives from an answer's status: the answer itself arrived whole.
bool isStatusError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::NoError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
    case QNetworkReply::UnknownContentError:
        return true;
    default:
        return false;
    }
}

// Names in a Content-Disposition header: line breaks and quotes escaped, the rest kept.
QByteArray dispositionName(const QString &name) {
    QByteArray utf8 = name.toUtf8();
    utf8.replace("\r\n", "%0D%0A").replace('\r', "%0D").replace('\n', "%0A").replace('"', "%22");
    return utf8;
}

QByteArray headerValue(const QString &value) {
    QByteArray utf8 = value.toUtf8();
    utf8.replace('\r', "").replace('\n', "");
    return utf8;
}

QByteArray randomBoundary() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return "vantro-" + QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

} // namespace

QNetworkReply *sendWriteOnce(QNetworkAccessManager &manager, QNetworkRequest request,
                             const QByteArray &method, QByteArray body) {
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, qint64(body.size()));
    auto *device = new OneShotBody(std::move(body), nullptr);
    QNetworkReply *reply = manager.sendCustomRequest(request, method, device);
    device->setParent(reply);
    return reply;
}

QCoro::Task<> replyFinished(QNetworkReply &reply) {
    AwaitGate gate;
    QObject::connect(&reply, &QNetworkReply::finished, gate.context(), [&gate] { gate.open(); });
    // A reply destroyed before its wait goes on (its manager went with the client or the store that
    // owned it) leaves the wait for ever, as one destroyed unfinished does: what the waiting frames
    // refer to went with it.
    QObject::connect(&reply, &QObject::destroyed, gate.context(), [&gate] { gate.drop(); });
    if (reply.isFinished())
        co_return;
    co_await gate.wait();
}

HttpResponse completeResponse(QNetworkReply &reply, QByteArray taken) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply.error() == QNetworkReply::OperationCanceledError && reply.request().transferTimeout() > 0)
        throw NetworkTimeout(QStringLiteral("No answer from the back end within %1 ms")
                               .arg(reply.request().transferTimeout()));
    // Qt readies a 307 or 308 for a re-send of the body to the new address even when redirects
    // are not followed; the one-shot body refuses, and Qt reports that after reading the whole
    // answer. The redirect itself is the answer.
    const bool redirectAnswer = status.isValid() && reply.error() == QNetworkReply::ContentReSendError &&
                                status.toInt() >= 300 && status.toInt() <= 399;
    if (!status.isValid()) {
        // Qt's text for a refused re-send is "Unknown error": what happened is that the write
        // went out and its connection closed before any answer.
        const QString why = reply.error() == QNetworkReply::ContentReSendError
                                ? QStringLiteral("the connection closed before the answer came")
                                : reply.errorString();
        throw NetworkError(QStringLiteral("No answer from ") + reply.url().toString(QUrl::RemoveQuery) +
                           QStringLiteral(": ") + why);
    }
    if (!redirectAnswer && !isStatusError(reply.error()))
        throw NetworkError(QStringLiteral("The answer from ") + reply.url().toString(QUrl::RemoveQuery) +
                           QStringLiteral(" was cut short: ") + reply.errorString());
    HttpResponse response;
    response.statusCode = status.toInt();
    response.contentType = reply.header(QNetworkRequest::ContentTypeHeader).toString();
    response.bytes = std::move(taken);
    response.bytes += reply.readAll();
    return response;
}

void keepNoCookies(QNetworkAccessManager &manager) {
    manager.setCookieJar(new NoCookieJar(&manager));
}

MultipartBody encodeMultipart(const MultipartRequest &request) {
    QList<std::pair<QByteArray, QByteArray>> parts; // headers, content
    for (const auto &[name, value] : request.fields)
        parts.append(
            {"Content-Disposition: form-data; name=\"" + dispositionName(name) + '"', value.toUtf8()});
    for (const MultipartFile &file : request.files)
        parts.append({"Content-Type: " + headerValue(file.mediaType) +
                          "\r\nContent-Disposition: form-data; name=\"" + dispositionName(file.fieldName) +
                          "\"; filename=\"" + dispositionName(file.fileName) + '"',
                      file.bytes});

    QByteArray boundary;
    for (bool clash = true; clash;) {
        boundary = randomBoundary();
        clash = false;
        for (const auto &part : parts)
            clash = clash || part.second.contains(boundary) || part.first.contains(boundary);
    }
    MultipartBody body;
    body.contentType = "multipart/form-data; boundary=" + boundary;
    for (const auto &[headers, content] : parts)
        body.bytes += "--" + boundary + "\r\n" + headers + "\r\n\r\n" + content + "\r\n";
    body.bytes += "--" + boundary + "--\r\n";
    return body;
}

} // namespace vantro
