// The WebSocket transport against a terminal stand-in on 127.0.0.1.
#include "cardterminal/soap_reply.h"
#include "cardterminal/transport_errors.h"
#include "cardterminal/websocket_client.h"
#include "support/async.h"
#include "support/wait.h"
#include "transport_wait_scale.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::runTask;

// Accepts connections and hands each text message, with the number of its connection, to the
// test's handler; records every message.
class SocketTerminal : public QObject {
public:
    using Handler = std::function<void(QWebSocket &socket, const QString &message)>;

    // Secure with a certificate when one is given.
    explicit SocketTerminal(std::optional<QSslConfiguration> tls = std::nullopt)
        : m_server(QStringLiteral("terminal"),
                   tls ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode) {
        // Set before listening, so that the first handshake already finds the certificate.
        if (tls)
            m_server.setSslConfiguration(*tls);
        // Port 0 lets the system pick a free port, so tests running side by side do not collide. A
        // constructor cannot use the ASSERT macros, which return from the function, hence EXPECT.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied until
            // it returns null.
            while (QWebSocket *socket = m_server.nextPendingConnection()) {
                // The server creates the socket as its own child; from here it belongs to this
                // object and is deleted with it.
                socket->setParent(this);
                // Taken before the socket is added, so it is the socket's index in connections.
                // The message handler keeps it by value.
                const int connection = int(connections.size());
                connections.emplace_back(socket);
                connect(socket, &QWebSocket::textMessageReceived, this,
                        [this, socket, connection](const QString &m) {
                            // Recorded before the handler runs, so a handler can already find its
                            // own message in received.
                            received.push_back({connection, m});
                            if (onMessage)
                                onMessage(*socket, m);
                        });
            }
        });
    }

    // The port is known only once the server listens, so the URL is built on demand. The scheme
    // follows the mode the server was created with.
    QString url() const {
        return QStringLiteral("%1://127.0.0.1:%2/eft")
            .arg(m_server.secureMode() == QWebSocketServer::SecureMode ? QStringLiteral("wss")
                                                                       : QStringLiteral("ws"))
            .arg(m_server.serverPort());
    }

    // May be empty: the terminal then records messages and never answers, which is how the
    // time-out tests get their silence.
    Handler onMessage;
    // The number is an index into connections, so a test can tell which connection a message came
    // in on and answer on that one later.
    std::vector<std::pair<int, QString>> received;
    // The pointers turn null when a socket is deleted, while the entries stay, so the indexes in
    // received remain valid.
    std::vector<QPointer<QWebSocket>> connections;

private:
    QWebSocketServer m_server;
};

QString replyWithRrn(const QString &code, const QString &rrn) {
    return QStringLiteral("<Envelope><Body><eftAuthRes><ResponseCode>%1</ResponseCode><RRN>%2</RRN>"
                          "</eftAuthRes></Body></Envelope>")
        .arg(code, rrn);
}

// Runs the task and returns the message of the expected failure. An exception of another type
// passes through and fails the test. A reply instead of a failure comes back as a text that
// matches no expected message and shows what arrived.
template <class E> QString failureText(QCoro::Task<QString> task) {
    try {
        const QString reply = runTask(std::move(task));
        return QStringLiteral("no failure, reply ") + reply;
    } catch (const E &error) {
        return error.message();
    }
}

class WebSocketClientTest : public ::testing::Test {
protected:
    // The body runs after the test's own client is gone but before the terminal member is
    // destroyed, so events still queued are delivered while the terminal exists.
    ~WebSocketClientTest() override { test::drainEvents(); }

    SocketTerminal terminal;
};

TEST_F(WebSocketClientTest, RequestGetsTheFirstMessageAfterItAndTheConnectionStaysOpen) {
    terminal.onMessage = [](QWebSocket &socket, const QString &message) {
        socket.sendTextMessage(
            QStringLiteral("<R><ResponseCode>00</ResponseCode><Echo>%1</Echo></R>").arg(message.size()));
        socket.sendTextMessage(QStringLiteral("<R><ResponseCode>99</ResponseCode></R>"));
    };
    WebSocketSoapClient client(terminal.url());
    // Nothing has run the event loop yet, so the connection cannot be open. "Not closed" therefore
    // includes "still connecting", and a request sent in that state has to wait for the
    // connection.
    EXPECT_FALSE(client.isClosed());

    // Eight characters but nine bytes in UTF-8. The terminal echoes the length of the text it
    // received, so the 8 shows that the accented letter arrived as one character.
    const QString request = QStringLiteral("<a>é</a>");
    EXPECT_EQ(runTask(client.sendRequest(request, 10000)),
              QStringLiteral("<R><ResponseCode>00</ResponseCode><Echo>8</Echo></R>"));
    EXPECT_FALSE(client.isClosed());
    ASSERT_EQ(terminal.received.size(), 1u);
    EXPECT_EQ(terminal.received[0].second, request);

    // The extra "99" came while nobody waited; with the RRN filter it can never answer the next one.
    terminal.onMessage = [](QWebSocket &socket, const QString &) {
        socket.sendTextMessage(replyWithRrn(QStringLiteral("00"), QStringLiteral("250314093005")));
    };
    EXPECT_EQ(SoapDocument::parse(
                  runTask(client.sendRequest(QStringLiteral("<b/>"), 10000, QStringLiteral("250314093005"))))
                  .text(u"RRN"),
              "250314093005");
    EXPECT_EQ(terminal.received.size(), 2u);
    // Both requests used the same connection; a client that reconnected for each request would
    // show two.
    EXPECT_EQ(terminal.connections.size(), 1u);
}

TEST_F(WebSocketClientTest, TimeOutTextNamesWholeSecondsAndClosesTheClient) {
    // The wait of 60000 ms shrinks to 120 ms, while the texts must still be made from the unscaled
    // value.
    test::ScopedWaitScale quick(0.002);
    struct Case {
        int timeoutMs;
        const char *text;
    };
    // Whole seconds are cut, not rounded: 1500 ms reads as 1 second and 999 ms as 0.
    const Case cases[] = {
        {60000, "WebSocket response timed out after 60 seconds"},
        {1500, "WebSocket response timed out after 1 seconds"},
        {999, "WebSocket response timed out after 0 seconds"},
    };
    for (const Case &c : cases) {
        WebSocketSoapClient client(terminal.url());
        EXPECT_EQ(failureText<TimeoutError>(client.sendRequest(QStringLiteral("<silence/>"), c.timeoutMs)),
                  QLatin1String(c.text));
        EXPECT_TRUE(client.isClosed());
    }
}

TEST_F(WebSocketClientTest, LateReplyIsNeverTakenForTheNextRequest) {
    // Turns the 10 seconds into 100 ms. The first request still has to reach the terminal within
    // that time, since the test counts it below.
    test::ScopedWaitScale quick(0.01);
    // The first request is answered only when the second arrives, on whichever connection the
    // first came in; the second gets its own answer after that.
    terminal.onMessage = [this](QWebSocket &socket, const QString &message) {
        if (message == QLatin1String("<second/>")) {
            // The second message is already recorded here, so entry 0 is still the first request.
            // Its connection may be gone by now, in which case the pointer is null and no late
            // reply is sent.
            if (QWebSocket *first = terminal.connections[size_t(terminal.received[0].first)])
                first->sendTextMessage(
                    QStringLiteral("<R><ResponseCode>00</ResponseCode><For>first</For></R>"));
            socket.sendTextMessage(QStringLiteral("<R><ResponseCode>05</ResponseCode><For>second</For></R>"));
        }
    };
    WebSocketSoapClient client(terminal.url());
    EXPECT_EQ(failureText<TimeoutError>(client.sendRequest(QStringLiteral("<first/>"), 10000)),
              "WebSocket response timed out after 10 seconds");

    // The timed-out connection is gone: nothing goes out on it again.
    ASSERT_TRUE(client.isClosed());
    // The client does not reconnect by itself after a time-out. The request fails with a
    // StateError, and the count below shows that the terminal never saw it.
    EXPECT_EQ(failureText<StateError>(client.sendRequest(QStringLiteral("<second/>"), 10000)),
              kWebSocketClosedMessage);
    EXPECT_EQ(terminal.received.size(), 1u);

    client.reconnect();
    const QString reply = runTask(client.sendRequest(QStringLiteral("<second/>"), 10000));
    EXPECT_EQ(SoapDocument::parse(reply).text(u"For"), "second");
    ASSERT_EQ(terminal.received.size(), 2u);
    // Different connection numbers are what keeps the answers apart here: no RRN is passed, so
    // nothing else could tell the late reply from the right one.
    EXPECT_NE(terminal.received[0].first, terminal.received[1].first);
}

TEST_F(WebSocketClientTest, MessagesWithAnotherRrnArePassedOverWhileWaiting) {
    struct Case {
        const char *what;
        QStringList sent;
        // Null marks the case whose reply is not XML and has to be compared as raw text.
        const char *taken;
    };
    const QString rrn = QStringLiteral("250314093005");
    const QString other = replyWithRrn(QStringLiteral("00"), QStringLiteral("250314093000"));
    const QString own = replyWithRrn(QStringLiteral("05"), rrn);
    const QString noRrn = QStringLiteral("<Response><ResponseCode>91</ResponseCode></Response>");
    const QString emptyRrn = QStringLiteral("<R><ResponseCode>12</ResponseCode><RRN></RRN></R>");
    // Only a message with a different, non-empty RRN is passed over. Anything that cannot be
    // matched counts as the answer, so that an error without an RRN ends the wait at once. The
    // client's own reply follows in every row, so a client that skipped the first message wrongly
    // would return 05.
    const Case cases[] = {
        {"another RRN, then its own", {other, own}, "05"},
        {"no RRN is taken", {noRrn, own}, "91"},
        {"an empty RRN is taken", {emptyRrn, own}, "12"},
        {"an unreadable message is taken", {QStringLiteral("garbage"), own}, nullptr},
    };
    for (const Case &c : cases) {
        // Keeps a reference to the current row, so the handler is set anew in each round.
        terminal.onMessage = [&c](QWebSocket &socket, const QString &) {
            for (const QString &message : c.sent)
                socket.sendTextMessage(message);
        };
        WebSocketSoapClient client(terminal.url());
        const QString reply = runTask(client.sendRequest(QStringLiteral("<auth/>"), 10000, rrn));
        if (c.taken)
            EXPECT_EQ(SoapDocument::parse(reply).text(u"ResponseCode"), QLatin1String(c.taken)) << c.what;
        else
            EXPECT_EQ(reply, "garbage") << c.what;
    }
}

TEST_F(WebSocketClientTest, ClosedClientFailsAtOnceAndSendsNothingUntilReconnected) {
    WebSocketSoapClient client(terminal.url());
    // The client connects in the background; without this wait there might be no entry 0 to close.
    ASSERT_TRUE(test::waitFor([&] { return terminal.connections.size() == 1; }, 10000));
    terminal.connections[0]->close();
    // The close reaches the client through the event loop, so its state changes only some time
    // after the call above.
    ASSERT_TRUE(test::waitFor([&] { return client.isClosed(); }, 10000));

    EXPECT_EQ(failureText<StateError>(client.sendRequest(QStringLiteral("<x/>"), 10000)),
              kWebSocketClosedMessage);
    client.close(); // closed already: nothing changes
    EXPECT_TRUE(client.isClosed());
    EXPECT_TRUE(terminal.received.empty());

    // Without a URL it reconnects to the one it had.
    terminal.onMessage = [](QWebSocket &socket, const QString &) {
        socket.sendTextMessage(QStringLiteral("<R><ResponseCode>00</ResponseCode></R>"));
    };
    client.reconnect();
    EXPECT_FALSE(client.isClosed());
    EXPECT_EQ(runTask(client.sendRequest(QStringLiteral("<x/>"), 10000)),
              "<R><ResponseCode>00</ResponseCode></R>");
    // One connection from the constructor and one from reconnect().
    EXPECT_EQ(terminal.connections.size(), 2u);
    EXPECT_EQ(client.url(), terminal.url());

    client.close();
    EXPECT_TRUE(client.isClosed());
    EXPECT_EQ(failureText<StateError>(client.sendRequest(QStringLiteral("<y/>"), 10000)),
              kWebSocketClosedMessage);
    // Of the four requests only the one between reconnect() and close() got out.
    EXPECT_EQ(terminal.received.size(), 1u);
}

TEST_F(WebSocketClientTest, ReconnectTakesANewUrl) {
    SocketTerminal second;
    second.onMessage = [](QWebSocket &socket, const QString &) {
        socket.sendTextMessage(QStringLiteral("<R>second</R>"));
    };
    WebSocketSoapClient client(terminal.url());
    // Called before the first connection could open, so reconnecting must also work on a client
    // that is still connecting. The new URL replaces the old one for good, as url() shows.
    client.reconnect(second.url());
    EXPECT_EQ(client.url(), second.url());
    // Without an RRN the message is returned as it came, so it needs no ResponseCode.
    EXPECT_EQ(runTask(client.sendRequest(QStringLiteral("<x/>"), 10000)), "<R>second</R>");
    EXPECT_TRUE(terminal.received.empty());
}

TEST_F(WebSocketClientTest, ConnectionErrorFailsTheWaitingRequestAndClosesTheClient) {
    // Listens only to be given a free port and then lets it go, so that the connection below is
    // refused.
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
    const QString url = QStringLiteral("ws://127.0.0.1:%1/").arg(gone.serverPort());
    gone.close();

    WebSocketSoapClient client(url);
    // The full minute applies here, without a scale, so the failure has to come from the
    // connection error and not from a time-out.
    const QString text = failureText<WebSocketError>(client.sendRequest(QStringLiteral("<x/>"), 60000));
    // What follows the prefix is worded by Qt or the system, so only the prefix is compared.
    EXPECT_TRUE(text.startsWith(QLatin1String("WebSocket error: "))) << text.toStdString();
    EXPECT_TRUE(client.isClosed());
}

TEST_F(WebSocketClientTest, UnusableAddressLeavesTheClientClosed) {
    // A scheme other than ws or wss, a text that is no URL, and an empty one. The client is closed
    // as soon as it is constructed, so the request fails with a StateError and not a
    // WebSocketError.
    for (const char *url : {"http://127.0.0.1:1/eft", "not a url", ""}) {
        // The braces matter: with round brackets the line would declare a function that takes a
        // parameter named url.
        WebSocketSoapClient client(QLatin1String{url});
        EXPECT_TRUE(client.isClosed()) << url;
        EXPECT_EQ(failureText<StateError>(client.sendRequest(QStringLiteral("<x/>"), 60000)),
                  kWebSocketClosedMessage);
    }
}

TEST_F(WebSocketClientTest, UntrustedCertificateOfAWssServiceIsRefused) {
    QFile certificate(QStringLiteral(VANTRO_TEST_DATA_DIR "/cardterminal/untrusted_terminal.crt"));
    QFile key(QStringLiteral(VANTRO_TEST_DATA_DIR "/cardterminal/untrusted_terminal.key"));
    ASSERT_TRUE(certificate.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(certificate.readAll()));
    tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
    // Concerns only what the terminal demands of its peer, namely no client certificate. The
    // client's check of the terminal's certificate is untouched, and that is the one under test.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    SocketTerminal secure(tls);
    ASSERT_TRUE(secure.url().startsWith(QLatin1String("wss://")));

    WebSocketSoapClient client(secure.url());
    const QString text = failureText<WebSocketError>(client.sendRequest(QStringLiteral("<x/>"), 60000));
    EXPECT_TRUE(text.startsWith(QLatin1String("WebSocket error: "))) << text.toStdString();
    EXPECT_TRUE(client.isClosed());
    // The refusal comes during the handshake, before the request could be sent.
    EXPECT_TRUE(secure.received.empty());
}

TEST_F(WebSocketClientTest, OneRequestAtATime) {
    test::ScopedWaitScale quick(0.01);
    WebSocketSoapClient client(terminal.url());
    // The call runs up to its first wait without being awaited, so the client is already busy when
    // the second request is made.
    auto first = client.sendRequest(QStringLiteral("<first/>"), 10000);
    EXPECT_EQ(failureText<StateError>(client.sendRequest(QStringLiteral("<second/>"), 10000)),
              "A request is already waiting for its reply.");
    // The refused second request must leave the first one alone: it still waits its full time and
    // ends with its own time-out. The task is moved because it cannot be copied.
    EXPECT_EQ(failureText<TimeoutError>(std::move(first)), "WebSocket response timed out after 10 seconds");
    ASSERT_TRUE(test::waitFor([&] { return !terminal.received.empty(); }, 10000));
    EXPECT_EQ(terminal.received.size(), 1u);
}

TEST_F(WebSocketClientTest, OversizedReplyIsNeverTaken) {
    terminal.onMessage = [](QWebSocket &socket, const QString &) {
        // One byte above the cap. The message is valid WebSocket text, so only its size can be the
        // reason for the failure.
        socket.sendTextMessage(QString(SoapDocument::kMaxReplyBytes + 1, QLatin1Char('x')));
    };
    WebSocketSoapClient client(terminal.url());
    const QString text = failureText<WebSocketError>(client.sendRequest(QStringLiteral("<x/>"), 60000));
    EXPECT_TRUE(text.startsWith(QLatin1String("WebSocket error: "))) << text.toStdString();
    // After a message that is too big the connection is given up as well, as after other errors.
    EXPECT_TRUE(client.isClosed());
}

TEST_F(WebSocketClientTest, ClientDeletedWhileWaitingEndsTheRequest) {
    auto client = std::make_unique<WebSocketSoapClient>(terminal.url());
    auto task = client->sendRequest(QStringLiteral("<x/>"), 60000);
    // Waits until the request has arrived, so the client is deleted while waiting for the reply
    // and not while still connecting.
    ASSERT_TRUE(test::waitFor([&] { return !terminal.received.empty(); }, 10000));
    client.reset();
    // The task outlives its client and must finish without touching it. It ends with the same
    // failure as on a closed client instead of waiting out the minute.
    EXPECT_EQ(failureText<StateError>(std::move(task)), kWebSocketClosedMessage);
}

} // namespace
} // namespace vantro
