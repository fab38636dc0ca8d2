#include "cardterminal/websocket_client.h"

#include "cardterminal/reply_wait.h"
#include "cardterminal/soap_reply.h"
#include "cardterminal/transport_errors.h"
#include "cardterminal/transport_timings.h"

#include <QPointer>
#include <QUrl>
#include <QWebSocket>

namespace vantro {

namespace {

// The reply kind that answers one of the three requests, empty for any other text.
QString replyKindOf(const QString &request) {
    static const std::pair<const char16_t *, const char16_t *> kinds[] = {
        {u"eftNetworkReq", u"eftNetworkRes"},
        {u"eftAuthReq", u"eftAuthRes"},
        {u"eftAdvReq", u"eftAdvRes"},
    };
    try {
        const SoapDocument document = SoapDocument::parse(request);
        for (const auto &[asked, answer] : kinds) {
            if (document.hasElementNamed(asked))
                return QString::fromUtf16(answer);
        }
    } catch (const FormatError &) {
    }
    return {};
}

// Whether a message may answer the waiting request: it is that request's reply kind (when the
// request has one) and carries no other RRN than the expected one. A message that does not parse
// is taken, and fails the request as unreadable.
bool answersRequest(const QString &message, const QString &expectedKind, const QString &expectedRrn) {
    if (expectedKind.isEmpty() && expectedRrn.isEmpty())
        return true;
    try {
        const SoapDocument document = SoapDocument::parse(message);
        if (!expectedKind.isEmpty() && !document.hasElementNamed(expectedKind))
            return false;
        const std::optional<QString> rrn = document.value(u"RRN");
        return expectedRrn.isEmpty() || !rrn || rrn->isEmpty() || *rrn == expectedRrn;
    } catch (const FormatError &) {
        return true;
    }
}

} // namespace

std::unique_ptr<QWebSocket> createWebSocketChannel(const QString &url) {
    auto socket = std::make_unique<QWebSocket>();
    // Nothing bigger than a reply may be kept; the reader refuses more than this anyway.
    socket->setMaxAllowedIncomingMessageSize(quint64(SoapDocument::kMaxReplyBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(SoapDocument::kMaxReplyBytes));
    socket->open(QUrl(url));
    return socket;
}

QString webSocketTimeoutMessage(int timeoutMs) {
    return QStringLiteral("WebSocket response timed out after ") + QString::number(timeoutMs / 1000) +
           QStringLiteral(" seconds");
}

WebSocketSoapClient::WebSocketSoapClient(QString url, QObject *parent)
    : QObject(parent)
    , m_url(std::move(url)) {
    initializeChannel();
}

WebSocketSoapClient::~WebSocketSoapClient() {
    if (m_pending)
        m_pending->fail(std::make_exception_ptr(StateError(QLatin1String(kWebSocketClosedMessage))));
    dropSocket();
}

void WebSocketSoapClient::initializeChannel() {
    dropSocket();
    m_socket = createWebSocketChannel(m_url).release();
    m_socket->setParent(this);
    m_closed = false;
    connect(m_socket, &QWebSocket::textMessageReceived, this, &WebSocketSoapClient::onTextMessage);
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            &WebSocketSoapClient::onSocketError);
    connect(m_socket, &QWebSocket::connected, this, &WebSocketSoapClient::onConnected);
    // The end of the connection, or of a failed attempt, closes the client; a waiting request runs
    // into its time-out unless an error came with it.
    connect(m_socket, &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            m_closed = true;
    });
    // A message over the size limit, or one that breaks the protocol, makes the socket close the
    // connection itself: that is an error, not a quiet end.
    connect(m_socket, &QWebSocket::disconnected, this, [this] {
        switch (m_socket->closeCode()) {
        case QWebSocketProtocol::CloseCodeTooMuchData:
        case QWebSocketProtocol::CloseCodeProtocolError:
        case QWebSocketProtocol::CloseCodeWrongDatatype:
            failPendingWith(m_socket->closeReason());
            break;
        default:
            break;
        }
    });
    // An address the socket cannot use (not ws or wss, not a URL) fails before any signal could
    // reach us: the client is closed at once.
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        m_closed = true;
}

void WebSocketSoapClient::dropSocket() {
    if (!m_socket)
        return;
    disconnect(m_socket, nullptr, this, nullptr);
    // A normal close once connected; an attempt still under way is just abandoned.
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->close();
    else
        m_socket->abort();
    // Possibly inside one of its own signals: delete it once that has returned.
    m_socket->deleteLater();
    m_socket = nullptr;
}

QCoro::Task<QString> WebSocketSoapClient::sendRequest(QString request, int timeoutMs, QString expectedRrn) {
    if (m_closed)
        throw StateError(QLatin1String(kWebSocketClosedMessage));
    if (m_pending)
        throw StateError(QStringLiteral("A request is already waiting for its reply."));

    auto pending = ReplyWait<QString>::create();
    m_pending = pending;
    m_expectedRrn = std::move(expectedRrn);
    m_expectedKind = replyKindOf(request);
    pending->failAfter(scaledWaitMs(timeoutMs), [timeoutMs] {
        return std::make_exception_ptr(TimeoutError(webSocketTimeoutMessage(timeoutMs)));
    });
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->sendTextMessage(request);
    else
        m_unsent = std::move(request);

    QPointer<WebSocketSoapClient> self(this);
    try {
        QString reply = co_await pending->wait();
        if (self)
            m_pending.reset();
        co_return reply;
    } catch (...) {
        // Whatever this connection still brings belongs to the failed request: it goes with it.
        if (self) {
            m_pending.reset();
            m_unsent.reset();
            m_closed = true;
            dropSocket();
        }
        throw;
    }
}

QCoro::Task<SoapExchange> WebSocketSoapClient::exchange(QString request, int timeoutMs, QString expectedRrn) {
    // Awaited into a local first: g++ 12 frees the reply early when the await sits inside the braces.
    QString reply = co_await sendRequest(std::move(request), timeoutMs, std::move(expectedRrn));
    SoapExchange exchange;
    exchange.body = std::move(reply);
    co_return exchange;
}

void WebSocketSoapClient::reconnect(std::optional<QString> url) {
    if (!m_closed)
        close();
    if (url)
        m_url = std::move(*url);
    initializeChannel();
}

void WebSocketSoapClient::close() {
    if (m_closed)
        return;
    m_closed = true;
    dropSocket();
}

void WebSocketSoapClient::onConnected() {
    if (m_unsent && m_socket)
        m_socket->sendTextMessage(*std::exchange(m_unsent, std::nullopt));
}

void WebSocketSoapClient::onTextMessage(const QString &message) {
    // Nobody waits: the message is dropped.
    if (!m_pending || m_pending->isSettled())
        return;
    if (!answersRequest(message, m_expectedKind, m_expectedRrn))
        return;
    m_pending->resolve(message);
}

void WebSocketSoapClient::onSocketError() {
    if (m_socket)
        failPendingWith(m_socket->errorString());
}

void WebSocketSoapClient::failPendingWith(const QString &error) {
    if (m_pending && !m_pending->isSettled())
        m_pending->fail(std::make_exception_ptr(WebSocketError(QStringLiteral("WebSocket error: ") + error)));
}

} // namespace vantro
