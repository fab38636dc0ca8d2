// The WebSocket transport to the card-terminal service: one connection kept open, one request at
// a time, its reply the first text message of its kind that follows it.
//
// A late reply must never be taken for the next request, or a payment could be approved on another
// request's answer. So a request that fails (time-out or connection error) closes the client, and
// the next user reconnects on a fresh connection; and a request may name the RRN it expects, so
// that a message carrying another RRN is passed over while it waits.
//
// The client is closed before its first connection, after close(), and once the connection has
// ended (from either side, or after a failed attempt); reconnect() sets up a new one. Certificates
// of a wss service are checked as usual; the client never ignores an SSL error. The service
// answers in text messages; binary ones are ignored. A message over SoapDocument::kMaxReplyBytes
// makes the socket drop the connection, which fails the waiting request.
#pragma once

#include "cardterminal/soap_transport.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QWebSocket;

namespace vantro {

template <class T> class ReplyWait;

inline constexpr const char *kWebSocketClosedMessage =
    "WebSocket connection is closed. Call reconnect() first.";

// Opens a WebSocket connection to the URL, without subprotocols or extra headers; the caller owns
// the socket. The connection is set up in the background.
std::unique_ptr<QWebSocket> createWebSocketChannel(const QString &url);

// "WebSocket response timed out after " + whole seconds + " seconds".
QString webSocketTimeoutMessage(int timeoutMs);

class WebSocketSoapClient : public QObject, public SoapTransport {
public:
    // Starts connecting at once.
    explicit WebSocketSoapClient(QString url, QObject *parent = nullptr);
    ~WebSocketSoapClient() override;

    const QString &url() const { return m_url; }
    bool isClosed() const override { return m_closed; }

    // Sends the request as one text message and gives the reply text. Fails at once with a
    // StateError on a closed client or while another request waits; with a TimeoutError when no
    // reply came within timeoutMs; with a WebSocketError ("WebSocket error: ...") when the
    // connection fails meanwhile. A connection that ends without an error leaves the request
    // waiting for its time-out. After any failure the client is closed.
    //
    // A network-check, authorisation or advice request is completed only by a message of its
    // reply kind (eftNetworkRes, eftAuthRes, eftAdvRes, with any prefix); with expectedRrn set, a
    // message whose RRN element is present, not empty and different is passed over too. Any other
    // message, and one that does not parse, completes the request.
    QCoro::Task<QString> sendRequest(QString request, int timeoutMs, QString expectedRrn = {});

    // Closes the client when it is open, takes the new URL when one is given, and connects again.
    void reconnect(std::optional<QString> url);
    void reconnect() override { reconnect(std::nullopt); }

    // A normal close; nothing when the client is closed already.
    void close() override;

    QCoro::Task<SoapExchange> exchange(QString request, int timeoutMs, QString expectedRrn = {}) override;

private:
    void initializeChannel();
    void dropSocket();
    void onTextMessage(const QString &message);
    void onSocketError();
    void failPendingWith(const QString &error);
    void onConnected();

    QString m_url;
    QWebSocket *m_socket = nullptr; // a child of this client
    bool m_closed = true;

    // The request under way, if any.
    std::shared_ptr<ReplyWait<QString>> m_pending;
    QString m_expectedRrn;
    QString m_expectedKind;          // the reply kind of the request, empty for other texts
    std::optional<QString> m_unsent; // held until the connection is up
};

} // namespace vantro
