#include "net/http_client.h"

#include "net/write_request.h"
#include "platform/durations.h"
#include "platform/errors.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <limits>

namespace vantro {

namespace {
const QString kContentType = QStringLiteral("Content-Type");
const QString kFormType = QStringLiteral("application/x-www-form-urlencoded");

// The reply goes on the event loop once its answer is read, unless its manager took it first (a
// client destroyed while its request was out, whose waiting frame is then destroyed unfinished).
struct ReplyHold {
    explicit ReplyHold(QNetworkReply *reply)
        : reply(reply) {}
    ~ReplyHold() {
        if (reply)
            reply->deleteLater();
    }
    ReplyHold(const ReplyHold &) = delete;
    ReplyHold &operator=(const ReplyHold &) = delete;
    QPointer<QNetworkReply> reply;
};

std::atomic<int> requestsInFlight = 0;

// Counts a request from its sending until its answer is read.
struct InFlight {
    InFlight() { ++requestsInFlight; }
    ~InFlight() { --requestsInFlight; }
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;
};

QString charsetOf(const QString &contentType) {
    for (const QString &parameter : contentType.split(QLatin1Char(';')).mid(1)) {
        const QString trimmed = parameter.trimmed();
        if (trimmed.startsWith(QLatin1String("charset="), Qt::CaseInsensitive)) {
            QString name = trimmed.mid(8).trimmed();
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

QNetworkRequest makeRequest(const QString &url, TimeLimit limit) {
    QNetworkRequest request{QUrl(url)};
    // Qt ends a reply whose transfer stalls this long with OperationCanceledError, which
    // completeResponse() turns into the failure of a request without answer. 0: none.
    request.setTransferTimeout(transferTimeoutMs(limit));
    // A redirect would carry the form to an address the caller did not choose; the status comes
    // back to the caller instead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// The most of an answer that the reply holds for us at a time: the network thread waits while
// this much is unread, so that one turn of the event loop never takes more than this.
constexpr qint64 kReadPieceBytes = 2 * 1024 * 1024;

QString megabytes(qint64 bytes) {
    return QString::number(double(bytes) / double(1 << 20), 'f', bytes < (10LL << 20) ? 1 : 0);
}

QCoro::Task<HttpResponse> finish(QNetworkReply *rawReply, AnswerKind kind, int wholeMs) {
    const InFlight counted;
    const ReplyHold reply(rawReply);
    const qint64 capBytes = answerCapBytes(kind);
    // The body is taken a piece at a time as it arrives, so that a large answer (a catalogue, a
    // year's report) is not copied whole in the one turn of the event loop that ends it; each
    // piece is read straight into its place in the body. An answer that announces or reaches more
    // than its cap is aborted there: what is held never passes the cap by more than one piece.
    QByteArray body;
    bool tooLarge = false;
    QNetworkReply *arriving = rawReply;
    arriving->setReadBufferSize(kReadPieceBytes);
    const auto refuse = [&tooLarge, arriving] {
        tooLarge = true;
        arriving->abort();
    };
    const QMetaObject::Connection announced =
        QObject::connect(arriving, &QNetworkReply::metaDataChanged, arriving, [arriving, capBytes, refuse] {
            const qint64 length = arriving->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (length > capBytes)
                refuse();
        });
    const QMetaObject::Connection taking =
        QObject::connect(arriving, &QIODevice::readyRead, arriving, [arriving, &body, &tooLarge, capBytes, refuse] {
            if (tooLarge)
                return;
            if (body.isEmpty()) {
                const qint64 length = arriving->header(QNetworkRequest::ContentLengthHeader).toLongLong();
                if (length > capBytes)
                    return refuse();
                if (length > 0 && length <= std::numeric_limits<int>::max())
                    body.reserve(qsizetype(length));
            }
            const qint64 available = arriving->bytesAvailable();
            if (body.size() + available > capBytes)
                return refuse();
            if (available <= 0 || body.size() + available > std::numeric_limits<int>::max()) {
                body += arriving->readAll();
                return;
            }
            const qsizetype start = body.size();
            body.resize(start + qsizetype(available));
            const qint64 read = arriving->read(body.data() + start, available);
            body.resize(start + qsizetype(std::max<qint64>(read, 0)));
        });
    // A back end that drips (a byte now and then, each within the transfer time-out) or streams
    // without end would hold the request for ever: the whole answer has a ceiling, which no byte
    // that arrives extends.
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer whole;
    whole.setSingleShot(true);
    bool tooSlow = false;
    if (wholeMs > 0) {
        QObject::connect(&whole, &QTimer::timeout, arriving, [&tooSlow, arriving] {
            tooSlow = true;
            arriving->abort();
        });
        whole.start(wholeMs);
    }
    co_await replyFinished(*arriving);
    whole.stop();
    QObject::disconnect(taking);
    QObject::disconnect(announced);
    if (tooLarge)
        throw AnswerTooLarge(QStringLiteral("The answer from the back end was larger than %1 MB and was cut off")
                                 .arg(megabytes(capBytes)));
    if (tooSlow)
        throw NetworkTimeout(QStringLiteral("No whole answer from the back end within %1 s")
                                 .arg((wholeMs + 999) / 1000));
    co_return completeResponse(*arriving, std::move(body));
}
} // namespace

bool decodesAsUtf8(const QString &contentType) {
    const QString charset = charsetOf(contentType).toLower();
    if (charset.isEmpty()) {
        const QString media = mediaTypeOf(contentType);
        return media.isEmpty() || media == QLatin1String("application/json") ||
               media.endsWith(QLatin1String("+json"));
    }
    return charset == QLatin1String("utf-8") || charset == QLatin1String("utf8");
}

QString decodeBodyText(const QByteArray &bytes, const QString &contentType) {
    if (decodesAsUtf8(contentType))
        return QString::fromUtf8(bytes);
    const QString charset = charsetOf(contentType).toLower();
    if (charset.isEmpty())
        return QString::fromLatin1(bytes);
    QStringDecoder decoder(charset.toLatin1().constData());
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

int httpRequestsInFlight() {
    return requestsInFlight;
}

int transferTimeoutMs(TimeLimit limit) {
    if (limit == TimeLimit::none)
        return 0;
    const Durations &table = durations();
    const int ms = limit == TimeLimit::check    ? table.backendCheckMs
                   : limit == TimeLimit::report ? table.reportIdleMs
                                                : table.backendRequestMs;
    // Shortened durations (tests) keep two seconds at least: a busy machine must not turn a slow
    // answer into a lost one.
    constexpr int kShortestLimitMs = 2000;
    return std::max(scaledMs(ms), std::min(ms, kShortestLimitMs));
}

int wholeAnswerMs(TimeLimit limit, AnswerKind kind) {
    if (limit == TimeLimit::none)
        return 0;
    const Durations &table = durations();
    const int ms = limit == TimeLimit::report || kind == AnswerKind::report ? table.reportWholeMs
                   : limit == TimeLimit::check                               ? table.backendCheckWholeMs
                   : kind == AnswerKind::catalogue                           ? table.catalogueWholeMs
                                                                             : table.backendWholeMs;
    // Shortened durations (tests) keep ten seconds at least, well past the shortest transfer
    // time-out: a busy machine must not turn a large answer into a lost one.
    constexpr int kShortestWholeMs = 10000;
    return std::max({scaledMs(ms), std::min(ms, kShortestWholeMs), transferTimeoutMs(limit)});
}

qint64 answerCapBytes(AnswerKind kind) {
    const AnswerCaps &caps = answerCaps();
    switch (kind) {
    case AnswerKind::record:
        return scaledBytes(caps.recordBytes);
    case AnswerKind::list:
        return scaledBytes(caps.listBytes);
    case AnswerKind::catalogue:
        return scaledBytes(caps.catalogueBytes);
    case AnswerKind::report:
        return scaledBytes(caps.reportBytes);
    case AnswerKind::file:
        return scaledBytes(caps.fileBytes);
    }
    return scaledBytes(caps.recordBytes);
}

QString HttpResponse::body() const {
    return decodeBodyText(bytes, contentType);
}

QCoro::Task<HttpResponse> awaitResponse(QNetworkReply *reply, AnswerKind kind) {
    const int transferMs = reply->request().transferTimeout();
    return finish(reply, kind, transferMs > 0 ? wholeAnswerMs(TimeLimit::request, kind) : 0);
}

HttpClient::HttpClient(TimeLimit limit)
    : m_manager(std::make_unique<QNetworkAccessManager>())
    , m_limit(limit) {
    keepNoCookies(*m_manager);
}

HttpClient::~HttpClient() = default;

QCoro::Task<HttpResponse> HttpClient::send(QByteArray method, QString url, HttpBody body,
                                           HttpHeaders headers) {
    QNetworkRequest request = makeRequest(url, m_limit);
    QByteArray data;
    QString contentType;
    bool contentTypeGiven = false;
    for (const auto &[name, value] : headers) {
        if (name.compare(kContentType, Qt::CaseInsensitive) == 0) {
            contentType = value;
            contentTypeGiven = true;
        }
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
    if (!hasCharset(contentType))
        contentType += QStringLiteral("; charset=utf-8");
    // The headers go out in the order given, the content type in its own place (some peers, such
    // as the card terminal, expect it first); when the caller gave none it comes last.
    for (const auto &[name, value] : headers) {
        if (name.compare(kContentType, Qt::CaseInsensitive) != 0)
            request.setRawHeader(name.toUtf8(), value.toUtf8());
        else if (!request.hasRawHeader("Content-Type"))
            request.setRawHeader("Content-Type", contentType.toUtf8());
    }
    if (!contentTypeGiven)
        request.setRawHeader("Content-Type", contentType.toUtf8());
    QNetworkReply *reply = sendWriteOnce(*m_manager, request, method, std::move(data));
    const int wholeMs = wholeAnswerMs(m_limit, AnswerKind::record);
    co_return co_await finish(reply, AnswerKind::record, wholeMs);
}

QCoro::Task<HttpResponse> HttpClient::sendMultipart(MultipartRequest prepared) {
    MultipartBody body = encodeMultipart(prepared);
    QNetworkRequest request = makeRequest(prepared.url, m_limit);
    request.setRawHeader("Content-Type", body.contentType);
    QNetworkReply *reply = sendWriteOnce(*m_manager, request, prepared.method, std::move(body.bytes));
    const int wholeMs = wholeAnswerMs(m_limit, AnswerKind::record);
    co_return co_await finish(reply, AnswerKind::record, wholeMs);
}

QCoro::Task<HttpResponse> sendGetRequest(QString url, TimeLimit limit, AnswerKind kind) {
    QNetworkAccessManager manager;
    keepNoCookies(manager);
    // Qt sends a plain GET again when its connection closes before the answer; the empty one-shot
    // body makes that a failure, as for the writes.
    QNetworkReply *reply = sendWriteOnce(manager, makeRequest(url, limit), "GET", {});
    const int wholeMs = wholeAnswerMs(limit, kind);
    co_return co_await finish(reply, kind, wholeMs);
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
    co_return co_await oneShot->sendMultipart(std::move(request));
}

std::unique_ptr<PerformanceHttpClient> createPerformanceHttpClient(TimeLimit limit) {
    return std::make_unique<MobilePerformanceHttpClient>(std::make_unique<HttpClient>(limit));
}

HttpHeaders formHeaders() {
    return {{kContentType, kFormType}};
}

} // namespace vantro
