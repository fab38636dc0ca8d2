// What the card-terminal client and the advice queue need of a transport. The WebSocket and the
// HTTP transport both provide it, so their users are written once and a test can hand in its own.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantro {

struct SoapExchange {
    std::optional<int> httpStatus; // the answer's status over HTTP; none over a WebSocket
    QString body;                  // the reply text
};

class SoapTransport {
public:
    virtual ~SoapTransport() = default;

    // One request and its reply. expectedRrn: see WebSocketSoapClient::sendRequest; HTTP has one
    // answer per request and needs none.
    virtual QCoro::Task<SoapExchange> exchange(QString request, int timeoutMs, QString expectedRrn = {}) = 0;

    // The connection state; over HTTP never closed, and reconnect and close do nothing.
    virtual bool isClosed() const = 0;
    virtual void reconnect() = 0;
    virtual void close() = 0;
};

// "WSS", exactly, selects the WebSocket transport; any other client type (none, "WS", "wss") HTTP.
bool isWebSocketClientType(const std::optional<QString> &clientType);

// The transport for the client type, to the URL; a WebSocket one starts connecting at once.
std::unique_ptr<SoapTransport> createSoapTransport(const std::optional<QString> &clientType,
                                                   const QString &url);

} // namespace vantro
