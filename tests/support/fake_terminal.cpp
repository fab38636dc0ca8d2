/*
 * Plays the payment service at the far end of a card connection, over a WebSocket server or a
 * minimal HTTP server. Both transports hand the request text to onRequest(), which classifies and
 * records it, lets actionFor() choose an answer and passes that to deliver(). Everything is driven
 * by Qt signals and timers, so the thread needs a running event loop. Each connection has a shared
 * Peer that outlives its socket, which lets a delayed reply find out that the client has gone.
 */
#include "support/fake_terminal.h"

#include "cardterminal/soap_messages.h"
#include "cardterminal/soap_reply.h"
#include "platform/errors.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace vantro::test {

namespace {

QString terminalDescription(const QString &code) {
    if (code == QLatin1String("00"))
        return QStringLiteral("Approved");
    if (code == QLatin1String("05"))
        return QStringLiteral("Do not honour");
    if (code == QLatin1String("25"))
        return QStringLiteral("Unable to locate record");
    if (code == QLatin1String("68"))
        return QStringLiteral("Response received too late");
    return QStringLiteral("Declined");
}

// Decides which reply codes let deliver() record an advice as accepted; replyText() does not use
// it.
bool acceptsAdvice(const QString &code) {
    return code == QLatin1String("00") || code == QLatin1String("25");
}

QString terminalLeaf(const char *name, const QString &value) {
    return serializeXml(XmlElement::leaf(QString::fromLatin1(name), value));
}

} // namespace

// One client connection, with just one of the two sockets set, depending on the mode. The
// QPointers turn null when the socket is deleted after a disconnect, so they must be checked
// before each use. The buffer serves HTTP only, since a WebSocket delivers whole messages.
struct FakeTerminal::Peer {
    int connection = 0;
    QPointer<QWebSocket> webSocket;
    QPointer<QTcpSocket> tcp;
    QByteArray buffer;
    bool answered = false; // HTTP: one request per connection

    bool alive() const { return webSocket || tcp; }
};

FakeTerminal::FakeTerminal(Mode mode, quint16 port)
    : m_mode(mode) {
    if (mode == Mode::webSocket) {
        m_webSocketServer =
            std::make_unique<QWebSocketServer>(QStringLiteral("terminal"), QWebSocketServer::NonSecureMode);
        // When listening fails, m_port keeps its 0, which is how a caller learns of it.
        if (m_webSocketServer->listen(QHostAddress::LocalHost, port))
            m_port = m_webSocketServer->serverPort();
        connect(m_webSocketServer.get(), &QWebSocketServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QWebSocket *socket = m_webSocketServer->nextPendingConnection()) {
                // The WebSocket server does not own the sockets it hands out, so this object
                // becomes their owner.
                socket->setParent(this);
                auto peer = std::make_shared<Peer>();
                // The old value becomes the index, so the first connection is 0 while
                // m_connections holds the total.
                peer->connection = m_connections++;
                peer->webSocket = socket;
                m_peers.push_back(peer);
                connect(socket, &QWebSocket::textMessageReceived, this,
                        [this, peer](const QString &message) { onRequest(peer, message); });
                connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    } else {
        m_tcpServer = std::make_unique<QTcpServer>();
        if (m_tcpServer->listen(QHostAddress::LocalHost, port))
            m_port = m_tcpServer->serverPort();
        connect(m_tcpServer.get(), &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_tcpServer->nextPendingConnection()) {
                // A pending TCP socket starts as a child of the server; the new parent keeps it
                // from being deleted along with the server.
                socket->setParent(this);
                auto peer = std::make_shared<Peer>();
                peer->connection = m_connections++;
                peer->tcp = socket;
                m_peers.push_back(peer);
                connect(socket, &QTcpSocket::readyRead, this, [this, peer] { readHttp(peer); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
}

FakeTerminal::~FakeTerminal() {
    for (const auto &peer : m_peers) {
        if (peer->webSocket)
            peer->webSocket->abort();
        if (peer->tcp)
            peer->tcp->abort();
    }
}

// The path is not checked on either transport, so a request to another path is answered alike.
QString FakeTerminal::url() const {
    return QStringLiteral("%1://127.0.0.1:%2/eft")
        .arg(m_mode == Mode::webSocket ? QStringLiteral("ws") : QStringLiteral("http"))
        .arg(m_port);
}

QString FakeTerminal::clientType() const {
    return m_mode == Mode::webSocket ? QStringLiteral("WSS") : QStringLiteral("WS");
}

// Codes are added behind those still waiting. One is used up only when the script has no action
// for a request of that kind.
void FakeTerminal::queueCodes(Kind kind, const QStringList &codes) {
    for (const QString &code : codes)
        m_queued[kind].push_back(code);
}

std::vector<FakeTerminal::Request> FakeTerminal::requests(Kind kind) const {
    std::vector<Request> out;
    for (const Request &request : m_requests)
        if (request.kind == kind)
            out.push_back(request);
    return out;
}

// Peers stay in the list after their connection ends, so the socket state has to be checked, not
// the length of the list.
int FakeTerminal::openConnectionCount() const {
    int open = 0;
    for (const auto &peer : m_peers)
        if ((peer->webSocket && peer->webSocket->state() == QAbstractSocket::ConnectedState) ||
            (peer->tcp && peer->tcp->state() == QAbstractSocket::ConnectedState))
            ++open;
    return open;
}

// Forgetting the requests also restarts their seen counts at 0. The script, the open connections
// and the connection count stay, and a delayed reply already under way is still sent.
void FakeTerminal::clear() {
    m_requests.clear();
    m_accepted.clear();
    m_queued.clear();
}

// Runs on each readyRead, as a request may arrive in pieces. It collects bytes until the headers
// and the announced body are complete, then handles the request once; later bytes on the
// connection are ignored.
void FakeTerminal::readHttp(const std::shared_ptr<Peer> &peer) {
    if (!peer->tcp || peer->answered)
        return;
    peer->buffer += peer->tcp->readAll();
    const qsizetype headerEnd = peer->buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    // Without a readable Content-Length the body counts as empty, and the request is handled as
    // soon as the headers end.
    qsizetype length = 0;
    for (const QByteArray &line : peer->buffer.left(headerEnd).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // Header names match in any case, and trimming removes the carriage return left by the
        // split at the newline.
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            length = line.mid(colon + 1).trimmed().toLongLong();
    }
    // The 4 is the blank-line separator: with headerEnd at 120 and a length of 300, nothing
    // happens before 424 bytes are in.
    if (peer->buffer.size() < headerEnd + 4 + length)
        return;
    peer->answered = true;
    // The length counts bytes, so the body is cut out before it is decoded; decoding piece by
    // piece could split a multi-byte character.
    onRequest(peer, QString::fromUtf8(peer->buffer.mid(headerEnd + 4, length)));
}

void FakeTerminal::onRequest(const std::shared_ptr<Peer> &peer, const QString &text) {
    Request request;
    request.text = text;
    request.connection = peer->connection;
    try {
        const SoapDocument document = SoapDocument::parse(text);
        if (document.value(u"eft:eftNetworkReq"))
            request.kind = Kind::network;
        else if (document.value(u"eft:eftAuthReq"))
            request.kind = Kind::auth;
        else if (document.value(u"eft:eftAdvReq"))
            request.kind = Kind::advice;
        request.rrn = document.text(u"RRN");
        request.amount = document.text(u"AmountTotal");
        request.type = document.text(u"Type");
        request.code = document.text(u"ResponseCode");
    } catch (const Error &) {
        // Text that does not parse is still recorded and answered. The kind is set again because
        // an error may come after it was chosen.
        request.kind = Kind::other;
    }
    // Must run before the request is stored, or it would count itself. The third advice with one
    // RRN gets seen = 2. Requests without an RRN compare equal, so they count each other within
    // their kind.
    for (const Request &earlier : m_requests)
        if (earlier.kind == request.kind && earlier.rrn == request.rrn)
            ++request.seen;
    // Stored before the action is chosen, so a script that looks at requests() finds the current
    // one last.
    m_requests.push_back(request);
    const Action action = actionFor(request);
    deliver(peer, request, action);
    // Comes after deliver(), so an undelayed reply has already been handed to the socket when a
    // listener runs, while a delayed one has not.
    Q_EMIT requestReceived();
}

// The script comes first, then the queue, then the defaults. A script that returns no action lets
// the request fall through.
FakeTerminal::Action FakeTerminal::actionFor(const Request &request) {
    if (script)
        if (std::optional<Action> scripted = script(request))
            return *scripted;
    auto &queued = m_queued[request.kind];
    if (!queued.empty()) {
        Action action = Action::answer(queued.front());
        queued.pop_front();
        return action;
    }
    // Compares the end of the text, so both "12.05" and "1205" are declined but "10.50" is not.
    if (request.kind == Kind::auth && request.amount.endsWith(QLatin1String("05")))
        return Action::answer(QStringLiteral("05"));
    return Action::answer(QStringLiteral("00"));
}

QString FakeTerminal::replyText(const Request &request, const QString &code,
                                const std::optional<QString> &rrn) {
    // No value means the request's own RRN. A present but empty one stays empty, and the RRN
    // element is then left out below.
    const QString replyRrn = rrn.value_or(request.rrn);
    QString inner =
        terminalLeaf("ResponseCode", code) + terminalLeaf("ResponseDesc", terminalDescription(code));
    // Also the element for a request of kind other, which gets the network check's reply.
    const char *element = "eft:eftNetworkRes";
    if (request.kind == Kind::auth) {
        element = "eft:eftAuthRes";
        QString merchant;
        QString terminal;
        // The request keeps only some fields, so these two are read again from its text. If that
        // fails they stay empty and the reply is still built.
        try {
            const SoapDocument document = SoapDocument::parse(request.text);
            merchant = document.text(u"MerchantID");
            terminal = document.text(u"TerminalID");
        } catch (const Error &) {
        }
        if (!replyRrn.isEmpty())
            inner += terminalLeaf("RRN", replyRrn);
        // Only an approval carries a number. The upper bound is exclusive, so it runs from 100000
        // to 999998, and a repeated request draws a new one.
        const QString authId = code == QLatin1String("00")
                                   ? QString::number(QRandomGenerator::global()->bounded(100000, 999999))
                                   : QString();
        inner += terminalLeaf("MerchantID", merchant) + terminalLeaf("TerminalID", terminal) +
                 terminalLeaf("AuthID", authId) + terminalLeaf("AmountTotal", request.amount) +
                 terminalLeaf("CardNoMasked", QStringLiteral("************4242")) +
                 terminalLeaf("POSEntry", QStringLiteral("071")) +
                 terminalLeaf("CVR", QStringLiteral("1F0302")) +
                 terminalLeaf("Identifier", QStringLiteral("A0000000031010")) +
                 terminalLeaf("TVR", QStringLiteral("0000008000")) +
                 terminalLeaf("StatusInfo", QStringLiteral("E800")) +
                 terminalLeaf("Certificate", QStringLiteral("3C5A9F1B2D7E4F60")) +
                 terminalLeaf("CVMResults", QStringLiteral("420300")) +
                 terminalLeaf("BudgetPeriod", QStringLiteral("00")) +
                 terminalLeaf("UUID", QStringLiteral("6f1c2a9e-0d4b-4c8e-9a51-3b7e2f4d8c10"));
    } else if (request.kind == Kind::advice) {
        element = "eft:eftAdvRes";
        if (!replyRrn.isEmpty())
            inner += terminalLeaf("RRN", replyRrn);
    }
    // The inner text is joined on after arg() has run, so a percent sequence in an echoed value is
    // not taken for a placeholder.
    return QStringLiteral("<soapenv:Envelope xmlns:soapenv=\"%1\" xmlns:eft=\"%2\"><soapenv:Body><%3>")
               .arg(QLatin1String(kSoapEnvelopeNamespace), QLatin1String(kEftNamespace),
                    QLatin1String(element)) +
           inner + QStringLiteral("</%1></soapenv:Body></soapenv:Envelope>").arg(QLatin1String(element));
}

void FakeTerminal::deliver(const std::shared_ptr<Peer> &peer, const Request &request, const Action &action) {
    switch (action.what) {
    // The connection stays open, so the client has to run into its own time-out.
    case Action::What::silence:
        return;
    // Takes effect at once; a delay set on the action is not used.
    case Action::What::drop:
        if (peer->webSocket)
            peer->webSocket->abort();
        if (peer->tcp)
            peer->tcp->abort();
        return;
    case Action::What::reply:
    case Action::What::httpStatus:
        break;
    }
    const int status = action.what == Action::What::httpStatus ? action.status : 200;
    // An httpStatus action without a body still sends the built reply. Over a WebSocket its text
    // goes out and the status is unused.
    const QString text = action.body ? *action.body : replyText(request, action.code, action.rrn);
    // An advice counts as accepted only if the built reply says so for its own RRN. Code "25" with
    // the request's RRN counts; "05", another RRN or a replaced body does not.
    const bool accepting = action.what == Action::What::reply && request.kind == Kind::advice &&
                           acceptsAdvice(action.code) && !action.body &&
                           (!action.rrn || *action.rrn == request.rrn);
    const QString acceptedEntry = request.rrn + QLatin1Char(' ') + request.type;
    // May run after this call has returned, so it holds copies of what it needs and shares the
    // peer.
    auto send = [this, peer, status, text, accepting, acceptedEntry, first = action.sentFirst] {
        if (!peer->alive())
            return;
        if (peer->webSocket) {
            if (peer->webSocket->state() != QAbstractSocket::ConnectedState)
                return;
            for (const QString &message : first)
                peer->webSocket->sendTextMessage(message);
            peer->webSocket->sendTextMessage(text);
        } else {
            if (peer->tcp->state() != QAbstractSocket::ConnectedState)
                return;
            // Encoded first because Content-Length must give bytes, not characters.
            const QByteArray body = text.toUtf8();
            peer->tcp->write("HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error") +
                             "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            // Closes only after the pending bytes are written, where abort() would discard them.
            peer->tcp->disconnectFromHost();
        }
        // Reached only when the reply was handed to an open connection; an advice whose client
        // left during the delay is not recorded.
        if (accepting)
            m_accepted.append(acceptedEntry);
    };
    // With this object as its context, the timer does not fire once the terminal is destroyed.
    if (action.delayMs > 0)
        QTimer::singleShot(action.delayMs, this, send);
    else
        send();
}

} // namespace vantro::test
