/*
 * Sends one POST per exchange and races its answer against a deadline. The post runs in a detached
 * coroutine that settles a shared wait, and the caller awaits only that wait, so it can give up
 * while the request is still running. An exchange then turns the raw answer into a status and a
 * decoded body.
 */
#include "cardterminal/http_soap_transport.h"

#include "cardterminal/reply_wait.h"
#include "cardterminal/transport_errors.h"
#include "cardterminal/transport_timings.h"

#include <QUrl>

namespace vantro {

namespace {

// Runs one post to its end, however long after the caller stopped waiting; the client and the wait
// are owned by this frame until then.
QCoro::Task<> runSoapPost(std::shared_ptr<PerformanceHttpClient> client, QString url, QString request,
                          std::shared_ptr<ReplyWait<HttpResponse>> pending) {
    // Nobody awaits this task, so an exception must be handed to the wait; otherwise the caller
    // would learn of it only as a time-out.
    try {
        auto soapHeaders = HttpSoapTransport::soapHeaders();
        pending->resolve(co_await client->post(url, request, std::move(soapHeaders)));
    } catch (...) {
        pending->fail(std::current_exception());
    }
}

} // namespace

QString soapReplyText(const HttpResponse &response) {
    if (response.contentType.contains(QLatin1String("charset="), Qt::CaseInsensitive))
        return response.body();
    return QString::fromUtf8(response.bytes);
}

// A client made here has no time limit of its own, which leaves the deadline armed in post as the
// one that decides.
HttpSoapTransport::HttpSoapTransport(QString url, std::shared_ptr<PerformanceHttpClient> client)
    : m_url(std::move(url))
    , m_client(client ? std::move(client)
                      : std::shared_ptr<PerformanceHttpClient>(createPerformanceHttpClient(TimeLimit::none))) {}

HttpHeaders HttpSoapTransport::soapHeaders() {
    return {
        {QStringLiteral("Content-Type"), QStringLiteral("application/xml")},
        {QStringLiteral("Access-Control-Allow-Origin"), QStringLiteral("*")},
        {QStringLiteral("Access-Control-Allow-Methods"), QStringLiteral("GET, POST, PUT, DELETE, OPTIONS")},
        {QStringLiteral("Access-Control-Allow-Headers"), QStringLiteral("Content-Type, Authorization")},
        {QStringLiteral("Access-Control-Max-Age"), QStringLiteral("86400")}};
}

QCoro::Task<HttpResponse> HttpSoapTransport::post(QString request, int timeoutMs) {
    const QUrl parsed(m_url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw ArgumentError(QStringLiteral("Not an http or https address: ") + m_url);

    auto pending = ReplyWait<HttpResponse>::create();
    // The deadline is armed before the request starts, so it covers connecting as well as the
    // answer.
    pending->failAfter(scaledWaitMs(timeoutMs), [] {
        return std::make_exception_ptr(TimeoutError(QLatin1String(kHttpTimeoutMessage)));
    });
    // Not awaited on purpose: the arguments are passed by value and live in the task's own frame.
    runSoapPost(m_client, m_url, std::move(request), pending);
    co_return co_await pending->wait();
}

QCoro::Task<SoapExchange> HttpSoapTransport::exchange(QString request, int timeoutMs, QString) {
    const HttpResponse response = co_await post(std::move(request), timeoutMs);
    SoapExchange exchange;
    // Always set here; NUEFTBloc takes an exchange without a status as one that did not come over
    // HTTP.
    exchange.httpStatus = response.statusCode;
    exchange.body = soapReplyText(response);
    co_return exchange;
}

} // namespace vantro
