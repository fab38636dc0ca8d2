// The HTTP transport against a stand-in on 127.0.0.1.
#include "cardterminal/http_soap_transport.h"
#include "cardterminal/soap_messages.h"
#include "cardterminal/transport_errors.h"
#include "cardterminal/websocket_client.h"
#include "support/async.h"
#include "support/fake_backend.h"
#include "support/wait.h"
#include "transport_wait_scale.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::Answer;
using test::runTask;

// Runs an HttpSoapTransport against a FakeBackend on the loopback interface and checks both sides
// of the exchange: what the backend recorded, and what the caller got back or had thrown at it. A
// test first routes POST /eft to a prepared answer, then drives the transport's coroutine to its
// end with runTask, then reads backend.requests(). The transport selection and the refused
// addresses are tested here too, without an answer from the backend.
class HttpSoapTransportTest : public ::testing::Test {
protected:
    // The destructor body runs before the members are destroyed, so events still queued are
    // handled while the transport and the backend exist.
    ~HttpSoapTransportTest() override { test::drainEvents(); }

    QString url() const { return backend.baseUrl() + QStringLiteral("/eft"); }

    test::FakeBackend backend;
    // Declared after the backend because its initialiser calls url(), which needs the backend's
    // address. It is also destroyed first.
    HttpSoapTransport transport{url()};
};

// Position of the first header with this name, compared without regard to case, or -1 if it is
// absent.
qsizetype soapHeaderIndex(const test::RecordedRequest &request, const QByteArray &name) {
    for (qsizetype i = 0; i < request.headers.size(); ++i) {
        if (request.headers[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

TEST_F(HttpSoapTransportTest, PostsTheTextWithTheHeadersInOrder) {
    const QByteArray reply = "<R><ResponseCode>00</ResponseCode><ResponseDesc>Approved é</ResponseDesc></R>";
    backend.route("POST", "/eft", Answer{Answer::Kind::reply, 200, reply, "text/xml; charset=utf-8"});
    // The é after the XML makes the encoding visible: it must arrive as the two UTF-8 bytes C3 A9.
    const QString request =
        buildNetworkReq(QDateTime(QDate(2025, 3, 14), QTime(9, 30, 5))).toXmlString() + QStringLiteral("é");

    const HttpResponse response = runTask(transport.post(request, 10000));

    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body(), QString::fromUtf8(reply));
    // An ASSERT, since the next line indexes the first request and must not run on an empty list.
    ASSERT_EQ(backend.requests().size(), 1u);
    const test::RecordedRequest &received = backend.requests()[0];
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.path, "/eft");
    EXPECT_EQ(received.body, request.toUtf8());

    const std::pair<QByteArray, QByteArray> expected[] = {
        {"Content-Type", "application/xml; charset=utf-8"},
        {"Access-Control-Allow-Origin", "*"},
        {"Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS"},
        {"Access-Control-Allow-Headers", "Content-Type, Authorization"},
        {"Access-Control-Max-Age", "86400"},
    };
    for (const auto &[name, value] : expected)
        EXPECT_EQ(received.header(name), value) << name.constData();
    // Content-Type first, then the four in the order they were given.
    qsizetype previous = -1;
    // Starting from -1, each index must be greater than the last. A missing header gives -1 and so
    // fails even in first place; other headers may stand in between.
    for (size_t i = 0; i < std::size(expected); ++i) {
        const qsizetype index = soapHeaderIndex(received, expected[i].first);
        EXPECT_GT(index, previous) << expected[i].first.constData();
        previous = index;
    }
}

TEST_F(HttpSoapTransportTest, AnyStatusComesBackToTheCaller) {
    const QByteArray fault = "<soap:Fault><faultstring>Server</faultstring></soap:Fault>";
    for (const int status : {200, 201, 302, 404, 500, 503}) {
        backend.route("POST", "/eft", Answer{Answer::Kind::reply, status, fault, "text/xml"});
        const HttpResponse response = runTask(transport.post(QStringLiteral("<x/>"), 10000));
        EXPECT_EQ(response.statusCode, status);
        EXPECT_EQ(response.body(), QString::fromUtf8(fault)) << status;
    }
    // Through the common interface the status comes along with the body.
    const SoapExchange exchanged = runTask(transport.exchange(QStringLiteral("<x/>"), 10000));
    // The loop's last round left the 503 answer on the route, so this seventh request gets it.
    EXPECT_EQ(exchanged.httpStatus, 503);
    EXPECT_EQ(exchanged.body, QString::fromUtf8(fault));
    // Each went out once: no redirect followed, no retry.
    EXPECT_EQ(backend.requests().size(), 7u);
}

TEST_F(HttpSoapTransportTest, ReplyTextIsUtf8UnlessACharsetIsNamed) {
    const QByteArray utf8 = "<R><ResponseDesc>Refusé</ResponseDesc></R>";
    struct Case {
        QByteArray contentType;
        QByteArray body;
    };
    // In the last case é is the single byte E9, which is not valid UTF-8 there, so the text comes
    // out right only if the named charset is used.
    const Case cases[] = {
        {"application/xml", utf8},
        {"text/xml", utf8},
        {"", utf8},
        {"text/xml; charset=utf-8", utf8},
        {"text/xml; charset=ISO-8859-1", QByteArray("<R><ResponseDesc>Refus\xe9</ResponseDesc></R>")},
    };
    for (const Case &c : cases) {
        backend.route("POST", "/eft", Answer{Answer::Kind::reply, 200, c.body, c.contentType});
        EXPECT_EQ(runTask(transport.exchange(QStringLiteral("<x/>"), 10000)).body,
                  QStringLiteral("<R><ResponseDesc>Refusé</ResponseDesc></R>"))
            << c.contentType.constData();
    }
}

TEST_F(HttpSoapTransportTest, OnlyTheExactClientTypeWssSelectsTheWebSocket) {
    struct Case {
        std::optional<QString> clientType;
        bool webSocket;
    };
    // The comparison keeps case and trailing spaces; a null string and no value at all both lead
    // to HTTP.
    const Case cases[] = {
        {QStringLiteral("WSS"), true},
        {QStringLiteral("wss"), false},
        {QStringLiteral("WS"), false},
        {QStringLiteral("WSS "), false},
        {QString(), false},
        {std::nullopt, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isWebSocketClientType(c.clientType), c.webSocket)
            << c.clientType.value_or("none").toStdString();
        const auto transport = createSoapTransport(c.clientType, QStringLiteral("ws://127.0.0.1:1/"));
        EXPECT_EQ(dynamic_cast<WebSocketSoapClient *>(transport.get()) != nullptr, c.webSocket);
        EXPECT_EQ(dynamic_cast<HttpSoapTransport *>(transport.get()) != nullptr, !c.webSocket);
    }
}

TEST_F(HttpSoapTransportTest, SilentServiceTimesOutWithTheFixedText) {
    // Scales the 60000 ms below to about 120 ms.
    test::ScopedWaitScale quick(0.002);
    backend.route("POST", "/eft", Answer::hold());
    auto client = std::shared_ptr<PerformanceHttpClient>(createPerformanceHttpClient());
    const std::weak_ptr<PerformanceHttpClient> watched = client;
    // The client is moved in so that the test keeps no strong reference; otherwise the weak
    // pointer could not expire.
    auto own = std::make_unique<HttpSoapTransport>(url(), std::move(client));

    try {
        runTask(own->post(QStringLiteral("<x/>"), 60000));
        ADD_FAILURE() << "no time-out";
    } catch (const TimeoutError &error) {
        EXPECT_EQ(error.message(), kHttpTimeoutMessage);
    }
    // The request did reach the backend, so the time-out came from waiting for the reply, not from
    // connecting.
    EXPECT_EQ(backend.heldCount(), 1);

    // The abandoned request keeps its client until it ends; then everything is gone.
    own.reset();
    EXPECT_FALSE(watched.expired());
    // Ending the held request releases the client through the event loop, hence the wait rather
    // than an immediate check.
    backend.dropHeld();
    EXPECT_TRUE(test::waitFor([&] { return watched.expired(); }, 10000));
}

TEST_F(HttpSoapTransportTest, UnreachableServiceIsTheWriteClientsNetworkError) {
    // Listening on port 0 takes a free port from the system; once closed, nobody answers there and
    // the connection is refused.
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/eft").arg(gone.serverPort());
    gone.close();
    // The temporary transport lives until the whole expression ends, so it outlasts the coroutine
    // that runTask drives.
    EXPECT_THROW(runTask(HttpSoapTransport(refused).post(QStringLiteral("<x/>"), 10000)), NetworkError);
}

TEST_F(HttpSoapTransportTest, AddressesOtherThanHttpAreRefusedBeforeSending) {
    // Covers an empty text, other schemes, http without a host, and a host and port without a
    // scheme. These give ArgumentError, distinct from the NetworkError of a well-formed address
    // that cannot be reached.
    for (const char *bad :
         {"", "not a url", "ws://127.0.0.1:1/eft", "file:///etc/passwd", "http://", "127.0.0.1:8080/eft"}) {
        EXPECT_THROW(runTask(HttpSoapTransport(QLatin1String(bad)).post(QStringLiteral("<x/>"), 10000)),
                     ArgumentError)
            << bad;
    }
    EXPECT_TRUE(backend.requests().empty());
}

} // namespace
} // namespace vantro
