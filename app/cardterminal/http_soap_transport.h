// The HTTP transport to the card-terminal service: each request is the body of one POST to the
// service's URL over the back end's write client, with a time-out on the whole request.
//
// The write client cannot cancel a request, so a request that times out is left to end on its own
// and its late answer is dropped; the client it runs on stays alive until then. Certificates of an
// https service are checked as for every other request of the write client.
#pragma once

#include "cardterminal/soap_transport.h"
#include "net/http_client.h"

#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

namespace vantro {

inline constexpr const char *kHttpTimeoutMessage = "The connection to the server timed out.";

// The text of an answer's body: by the charset its Content-Type names, else as UTF-8, the
// encoding an XML document has when nothing says otherwise.
QString soapReplyText(const HttpResponse &response);

class HttpSoapTransport final : public SoapTransport {
public:
    // Over a new write client of its own unless one is given.
    explicit HttpSoapTransport(QString url, std::shared_ptr<PerformanceHttpClient> client = {});

    // The headers of every request, in this order.
    static HttpHeaders soapHeaders();

    // POSTs the request text (UTF-8) and gives back the status and body of any answer (exchange
    // reads the body with soapReplyText); what a
    // status means is the caller's business. Fails with ArgumentError for a URL that is not an
    // http or https address (nothing is sent), with TimeoutError ("The connection to the server
    // timed out.") when no answer came within timeoutMs, and with the write client's NetworkError
    // when the service cannot be reached.
    QCoro::Task<HttpResponse> post(QString request, int timeoutMs);

    QCoro::Task<SoapExchange> exchange(QString request, int timeoutMs, QString expectedRrn = {}) override;
    bool isClosed() const override { return false; }
    void reconnect() override {}
    void close() override {}

private:
    QString m_url;
    std::shared_ptr<PerformanceHttpClient> m_client;
};

} // namespace vantro
