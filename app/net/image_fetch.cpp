#include "net/image_fetch.h"

#include "net/http_client.h"
#include "net/log_redaction.h"
#include "net/write_request.h"
#include "platform/log.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>

namespace vantro {

namespace image_fetch_detail {

struct DeleteReplyLater {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

void logFetchError(const QString &reason) {
    debugLog(QStringLiteral("Error fetching image: ") + redactedForLog(reason));
}

} // namespace image_fetch_detail

ImageFetchTimings &imageFetchTimings() {
    static ImageFetchTimings timings;
    return timings;
}

QCoro::Task<std::optional<QByteArray>> fetchImageAsUint8List(QString address, qint64 maxBytes) {
    using namespace image_fetch_detail;
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        // The stored text itself stays out of the log: it may carry credentials.
        logFetchError(QStringLiteral("only http and https addresses are fetched"));
        co_return std::nullopt;
    }
    const int timeoutMs = imageFetchTimings().transferTimeoutMs;
    QNetworkAccessManager manager;
    keepNoCookies(manager);
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    std::unique_ptr<QNetworkReply, DeleteReplyLater> reply(manager.get(request));
    // Without a cap of the caller's own, the cap of any file the back end hands over.
    if (maxBytes <= 0)
        maxBytes = answerCapBytes(AnswerKind::file);
    bool tooLarge = false;
    QNetworkReply *raw = reply.get();
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                     [raw, maxBytes, &tooLarge](qint64 received, qint64 total) {
                         if (tooLarge || (received <= maxBytes && total <= maxBytes))
                             return;
                         tooLarge = true;
                         raw->abort();
                     });
    // A peer that drips its bytes, each within the transfer time-out, ends at the whole ceiling.
    bool tooSlow = false;
    const int wholeMs = std::max(wholeAnswerMs(TimeLimit::request, AnswerKind::file), timeoutMs);
    QTimer whole;
    whole.setSingleShot(true);
    QObject::connect(&whole, &QTimer::timeout, raw, [raw, &tooSlow] {
        tooSlow = true;
        raw->abort();
    });
    whole.start(wholeMs);
    co_await replyFinished(*raw);
    whole.stop();
    // The flag lives in this frame; the reply may outlive it until deleteLater runs.
    QObject::disconnect(reply.get(), &QNetworkReply::downloadProgress, nullptr, nullptr);
    if (tooLarge) {
        logFetchError(QStringLiteral("the image is larger than %1 bytes").arg(maxBytes));
        co_return std::nullopt;
    }
    if (tooSlow) {
        logFetchError(QStringLiteral("no whole answer within %1 s").arg((wholeMs + 999) / 1000));
        co_return std::nullopt;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        // Only the transfer time-out cancels this request.
        logFetchError(QStringLiteral("no answer within %1 ms").arg(timeoutMs));
        co_return std::nullopt;
    }
    if (!status.isValid()) {
        logFetchError(reply->errorString());
        co_return std::nullopt;
    }
    if (status.toInt() != 200) {
        debugLog(QStringLiteral("Failed to load image. Status code: ") + QString::number(status.toInt()));
        co_return std::nullopt;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // A body cut short is no image.
        logFetchError(reply->errorString());
        co_return std::nullopt;
    }
    co_return reply->readAll();
}

} // namespace vantro
