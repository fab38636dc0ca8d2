// The write client of the back end and of the few screens that post on their own.
//
// HttpClient is the plain client: one QNetworkAccessManager with its connection pool, used for
// every request of its owner. PerformanceHttpClient is the interface the stores hold and
// MobilePerformanceHttpClient its implementation, which forwards each operation to its inner
// client and adds nothing (no header, retry or measurement).
//
// An answer of any status completes normally; a request that gets no whole answer (no connection,
// refused, dropped, TLS failure, a body cut short) fails, with NetworkError. So does one whose
// transfer stalls for the time limit of the durations table: a peer that takes the connection and
// never answers cannot hold a screen or a record for good. Every request, read or write, goes out
// at most once per call (sync/write_request.h), and no cookies are kept or sent. Certificate
// errors are never ignored, and redirects are not followed, so a form never travels to an address
// its caller did not name. Every answer is bounded as a whole too: in time, by a ceiling that no
// trickle of bytes extends, and in size, by the cap of its kind (a write's answer is a record's);
// a reading past either is aborted at once, so neither a drip nor an endless stream holds the
// caller or fills the memory.
#pragma once

#include "net/form_encoder.h"
#include "platform/errors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>
#include <utility>
#include <variant>

class QNetworkAccessManager;
class QNetworkReply;

namespace vantro {

using HttpHeaders = QList<std::pair<QString, QString>>;

// How long a request may stall before it fails: the reads and writes of records, the quick health
// check and session validation, or no limit of the client's own (the card terminal, whose
// exchanges keep their own time-out, of up to minutes while a card is presented).
enum class TimeLimit { request, check, report, none };

// What a request is answered with, for the most its answer may hold (answerCapBytes) and, with its
// time limit, the longest it may take as a whole (wholeAnswerMs).
enum class AnswerKind { record, list, catalogue, report, file };

// The failure of a request whose transfer stalled for its whole time limit (the peer took the
// connection and never answered), or whose answer did not end within the ceiling on the whole
// answer, however steadily its bytes came.
class NetworkTimeout : public NetworkError {
public:
    using NetworkError::NetworkError;
};

// The failure of a request whose answer grew past the cap of its kind: the reading stopped there.
class AnswerTooLarge : public NetworkError {
public:
    using NetworkError::NetworkError;
};

// A form (sent form-encoded) or a text (sent as UTF-8).
using HttpBody = std::variant<FormFields, QString>;

struct HttpResponse {
    int statusCode = 0;
    QByteArray bytes;
    QString contentType;

    // The body decoded by the charset of the Content-Type: the named one, UTF-8 for JSON and for
    // an answer without a type, Latin-1 otherwise.
    QString body() const;
};

QString decodeBodyText(const QByteArray &bytes, const QString &contentType);
// Whether decodeBodyText reads a body of this type as UTF-8.
bool decodesAsUtf8(const QString &contentType);

// Waits for the reply to end and takes its answer; the reply is deleted later. A reply without a
// status (no connection, dropped, TLS failure) fails with NetworkError, one whose answer outgrows the
// cap of its kind with AnswerTooLarge, one past its whole-answer ceiling with NetworkTimeout.
QCoro::Task<HttpResponse> awaitResponse(QNetworkReply *reply, AnswerKind kind = AnswerKind::record);

struct MultipartFile {
    QString fieldName;
    QString fileName;
    QString mediaType;
    QByteArray bytes;
};

// A prepared multipart/form-data request: text fields in order, then the file parts.
struct MultipartRequest {
    QByteArray method = "POST";
    QString url;
    FormFields fields;
    QList<MultipartFile> files;
};

// The plain client. Must outlive every request it has started.
class HttpClient {
public:
    explicit HttpClient(TimeLimit limit = TimeLimit::request);
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    QCoro::Task<HttpResponse> send(QByteArray method, QString url, HttpBody body, HttpHeaders headers);
    QCoro::Task<HttpResponse> sendMultipart(MultipartRequest request);

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    TimeLimit m_limit;
};

class PerformanceHttpClient {
public:
    virtual ~PerformanceHttpClient() = default;

    virtual QCoro::Task<HttpResponse> post(QString url, HttpBody body, HttpHeaders headers) = 0;
    virtual QCoro::Task<HttpResponse> patch(QString url, HttpBody body, HttpHeaders headers) = 0;
    // DELETE with the body sent along.
    virtual QCoro::Task<HttpResponse> deleteRequest(QString url, HttpBody body, HttpHeaders headers) = 0;
    // Sent on a client of its own for this one request, never on the wrapped one.
    virtual QCoro::Task<HttpResponse> multipartRequest(MultipartRequest request) = 0;
};

class MobilePerformanceHttpClient final : public PerformanceHttpClient {
public:
    explicit MobilePerformanceHttpClient(std::unique_ptr<HttpClient> inner);

    QCoro::Task<HttpResponse> post(QString url, HttpBody body, HttpHeaders headers) override;
    QCoro::Task<HttpResponse> patch(QString url, HttpBody body, HttpHeaders headers) override;
    QCoro::Task<HttpResponse> deleteRequest(QString url, HttpBody body, HttpHeaders headers) override;
    QCoro::Task<HttpResponse> multipartRequest(MultipartRequest request) override;

    HttpClient &inner() const { return *m_inner; }

private:
    std::unique_ptr<HttpClient> m_inner;
};

// A new wrapper over a new plain client; the caller owns it.
std::unique_ptr<PerformanceHttpClient> createPerformanceHttpClient(TimeLimit limit = TimeLimit::request);

// The transfer time-out of the limit, in ms, as the durations table gives it now; shortened (tests),
// never below two seconds. 0 for none.
int transferTimeoutMs(TimeLimit limit);

// The ceiling on the whole answer, in ms, from the sending of the request to the last byte of its
// answer, as the durations table gives it now: the report's for a report, the check's for a check,
// the catalogue's for a catalogue list, the back end's otherwise. No arriving byte extends it.
// Shortened (tests), never below ten seconds. 0 for none (TimeLimit::none).
int wholeAnswerMs(TimeLimit limit, AnswerKind kind);

// The most an answer of the kind may hold, in bytes, as the cap table gives it now.
qint64 answerCapBytes(AnswerKind kind);

// The requests of the plain client sent and not yet answered, on every thread, for a caller
// that must let them end before the stores they write go away.
int httpRequestsInFlight();

// One GET without headers on a network manager of its own, so nothing outlives the request. Sent
// once: a connection that closes before the answer fails the read instead of sending it again.
// Redirects are not followed. No whole answer within the limit: NetworkError; an answer past the cap
// of its kind: AnswerTooLarge.
QCoro::Task<HttpResponse> sendGetRequest(QString url, TimeLimit limit = TimeLimit::request,
                                         AnswerKind kind = AnswerKind::record);

// The header every store write carries.
HttpHeaders formHeaders();

} // namespace vantro
