/*
 * Chooses the transport. The factory asks the same function that callers can use, so both agree on
 * which client type means WebSocket.
 */
#include "cardterminal/soap_transport.h"

#include "cardterminal/http_soap_transport.h"
#include "cardterminal/websocket_client.h"

namespace vantro {

bool isWebSocketClientType(const std::optional<QString> &clientType) {
    // A missing client type compares unequal to the text, so it selects HTTP.
    return clientType == QStringLiteral("WSS");
}

std::unique_ptr<SoapTransport> createSoapTransport(const std::optional<QString> &clientType,
                                                   const QString &url) {
    if (isWebSocketClientType(clientType))
        return std::make_unique<WebSocketSoapClient>(url);
    return std::make_unique<HttpSoapTransport>(url);
}

} // namespace vantro
