// The card-terminal stand-in: the payment service on 127.0.0.1, over a WebSocket (text messages)
// or over HTTP (one POST per request), as the till's two transports reach it. The tests and
// tools/demo-terminal use it.
//
// It answers the network check with "00", an authorisation with "00" (approved) unless the
// amount's cents are 05 ("05", declined), and an advice with "00"; every reply carries the
// request's RRN. A test changes that per request with a script (reply codes, silence, a late reply,
// a dropped connection, an HTTP status) or queues reply codes per kind. It records every request,
// and every advice it accepted, so that a test can tell whether an advice came twice.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace vantro::test {

class FakeTerminal : public QObject {
    Q_OBJECT
public:
    enum class Mode { webSocket, http };
    enum class Kind { network, auth, advice, other };

    struct Request {
        Kind kind = Kind::other;
        QString text;
        QString rrn;        // the request's RRN, empty for a network check
        QString amount;     // AmountTotal of an authorisation or advice
        QString type;       // Type of an authorisation ("00", "20") or advice ("Final", "Reverse")
        QString code;       // ResponseCode of an advice
        int connection = 0; // the connection it came on, counted from 0
        int seen = 0;       // how many requests with this kind and RRN came before it
    };

    struct Action {
        enum class What { reply, silence, drop, httpStatus };
        What what = What::reply;
        QString code = QStringLiteral("00");
        int delayMs = 0;             // a reply (or status) this much later
        std::optional<QString> rrn;  // another RRN in the reply; an empty text leaves it out
        std::optional<QString> body; // this text instead of the built reply
        int status = 200;            // with httpStatus
        QStringList sentFirst;       // over a WebSocket, these messages go out ahead of the reply

        static Action answer(QString code) {
            Action action;
            action.code = std::move(code);
            return action;
        }
        static Action silence() { return of(What::silence); }
        static Action drop() { return of(What::drop); }
        static Action late(QString code, int delayMs) {
            Action action = answer(std::move(code));
            action.delayMs = delayMs;
            return action;
        }
        static Action httpAnswer(int status, QString body) {
            Action action = of(What::httpStatus);
            action.status = status;
            action.body = std::move(body);
            return action;
        }
        static Action of(What what) {
            Action action;
            action.what = what;
            return action;
        }
    };

    // What to do with a request; none: the queued codes, then the defaults.
    using Script = std::function<std::optional<Action>(const Request &)>;

    // Listens on 127.0.0.1 at the port (0: a free one); port() is 0 when that failed.
    explicit FakeTerminal(Mode mode = Mode::webSocket, quint16 port = 0);
    ~FakeTerminal() override;

    Mode mode() const { return m_mode; }
    quint16 port() const { return m_port; }
    // "ws://127.0.0.1:<port>/eft" or "http://127.0.0.1:<port>/eft".
    QString url() const;
    // The client type setting that selects this terminal's transport: "WSS" or "WS".
    QString clientType() const;

    Script script;
    // Codes for the next requests of a kind, in order, before the defaults.
    void queueCodes(Kind kind, const QStringList &codes);

    const std::vector<Request> &requests() const { return m_requests; }
    std::vector<Request> requests(Kind kind) const;
    // The advices answered with an accepting code ("00" or "25"), as "<RRN> <Type>", in order.
    const QStringList &acceptedAdvices() const { return m_accepted; }
    int connectionCount() const { return m_connections; }
    int openConnectionCount() const;
    void clear();

    // The reply document of a kind, as the service writes it.
    static QString replyText(const Request &request, const QString &code, const std::optional<QString> &rrn);

Q_SIGNALS:
    void requestReceived();

private:
    struct Peer;
    void onRequest(const std::shared_ptr<Peer> &peer, const QString &text);
    Action actionFor(const Request &request);
    void deliver(const std::shared_ptr<Peer> &peer, const Request &request, const Action &action);
    void readHttp(const std::shared_ptr<Peer> &peer);

    Mode m_mode;
    quint16 m_port = 0;
    std::unique_ptr<QWebSocketServer> m_webSocketServer;
    std::unique_ptr<QTcpServer> m_tcpServer;
    std::vector<std::shared_ptr<Peer>> m_peers;
    std::map<Kind, std::deque<QString>> m_queued;
    std::vector<Request> m_requests;
    QStringList m_accepted;
    int m_connections = 0;
};

} // namespace vantro::test
