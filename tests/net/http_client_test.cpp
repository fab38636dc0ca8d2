// The write client against the stand-in back end over real HTTP on 127.0.0.1.
#include "net/flavor.h"
#include "net/http_client.h"
#include "platform/durations.h"
#include "platform/errors.h"
#include "support/async.h"
#include "support/fake_backend.h"
#include "support/qt_printers.h"
#include "support/wait.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::Answer;
using test::runTask;

class HttpClientTest : public ::testing::Test {
protected:
    test::FakeBackend backend;
    std::unique_ptr<PerformanceHttpClient> client = createPerformanceHttpClient();
};

TEST_F(HttpClientTest, FormWritesSendMethodBodyAndCharsetHeader) {
    backend.route("POST", "/brands", Answer::json(201, R"({"message":"Created"})"));
    backend.route("PATCH", "/brands", Answer::json(200, R"({"message":"Updated"})"));
    backend.route("DELETE", "/brands", Answer::json(200, R"({"message":"Deleted"})"));
    const FormFields fields{{"guid", "g-1"}, {"name", "Fish & Chips"}, {"note", "é"}};

    const HttpResponse created = runTask(client->post(backendAddress("/brands"), fields, formHeaders()));
    const HttpResponse updated = runTask(client->patch(backendAddress("/brands"), fields, formHeaders()));
    const HttpResponse deleted = runTask(
        client->deleteRequest(backendAddress("/brands"),
                              FormFields{{QStringLiteral("guid"), QStringLiteral("g-1")}}, formHeaders()));

    EXPECT_EQ(created.statusCode, 201);
    EXPECT_EQ(created.body(), R"({"message":"Created"})");
    EXPECT_EQ(updated.statusCode, 200);
    EXPECT_EQ(deleted.body(), R"({"message":"Deleted"})");

    const auto &log = backend.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[1].method, "PATCH");
    EXPECT_EQ(log[2].method, "DELETE");
    for (const auto &request : log) {
        EXPECT_EQ(request.path, "/brands");
        EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
        EXPECT_TRUE(request.header("Authorization").isEmpty());
    }
    EXPECT_EQ(log[0].body, "guid=g-1&name=Fish+%26+Chips&note=%C3%A9");
    EXPECT_EQ(log[1].form, log[0].form);
    EXPECT_EQ(log[2].body, "guid=g-1");
}

TEST_F(HttpClientTest, TextBodyGoesAsUtf8WithTheCallersType) {
    backend.route("POST", "/terminal", Answer::text(200, "<ok/>"));
    const QString xml = QStringLiteral("<a>é</a>");
    const HttpResponse response = runTask(client->post(
        backendAddress("/terminal"), xml, HttpHeaders{{"Content-Type", "application/xml"}, {"X-Tag", "1"}}));
    EXPECT_EQ(response.body(), "<ok/>");
    ASSERT_EQ(backend.requests().size(), 1u);
    EXPECT_EQ(backend.requests()[0].body, xml.toUtf8());
    EXPECT_EQ(backend.requests()[0].header("Content-Type"), "application/xml; charset=utf-8");
    EXPECT_EQ(backend.requests()[0].header("X-Tag"), "1");
}

TEST_F(HttpClientTest, ErrorStatusesAndRedirectsAreNormalAnswers) {
    const int statuses[] = {299, 300, 301, 302, 307, 308, 404, 500};
    for (int status : statuses) {
        SCOPED_TRACE(status);
        // Redirects name another address; the write never follows them.
        backend.route("POST", "/x",
                      Answer::json(status, R"({"error":"nope"})")
                          .withHeader("Location", backendAddress("/elsewhere").toUtf8()));
        const HttpResponse response =
            runTask(client->post(backendAddress("/x"), FormFields{{"guid", "t-1"}}, formHeaders()));
        EXPECT_EQ(response.statusCode, status);
        EXPECT_EQ(response.body(), R"({"error":"nope"})");
    }
    EXPECT_EQ(backend.requests().size(), std::size(statuses));
    EXPECT_TRUE(backend.requests("POST", "/elsewhere").empty());
}

// The back end reads each write and closes the connection before answering. Qt would send the
// request again on a new connection; a write must go out once and fail instead.
TEST_F(HttpClientTest, AWriteWhoseConnectionDropsGoesOutOnceAndFails) {
    backend.route("POST", "/warm", Answer::json(200, "{}"));
    struct Case {
        const char *method;
        bool reusedConnection;
    };
    const Case cases[] = {{"POST", false}, {"PATCH", false}, {"DELETE", false}, {"multipart", false},
                          {"POST", true},  {"PATCH", true},  {"DELETE", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.reusedConnection ? " on a kept-alive connection" : ""));
        const QString method =
            QString::fromLatin1(c.method) == "multipart" ? "POST" : QString::fromLatin1(c.method);
        backend.route(method, "/drop", Answer::drop());
        backend.clearRequests();
        if (c.reusedConnection) {
            ASSERT_EQ(runTask(client->post(backendAddress("/warm"), FormFields{}, formHeaders())).statusCode,
                      200);
        }
        const FormFields tender{{"guid", "t-1"}, {"amount", "10.0"}};
        const auto send = [&]() -> QCoro::Task<HttpResponse> {
            const QString url = backendAddress("/drop");
            if (method == "PATCH")
                return client->patch(url, tender, formHeaders());
            if (method == "DELETE")
                return client->deleteRequest(url, tender, formHeaders());
            if (QString::fromLatin1(c.method) == "multipart") {
                MultipartRequest upload;
                upload.url = url;
                upload.fields = tender;
                return client->multipartRequest(upload);
            }
            return client->post(url, tender, formHeaders());
        };
        try {
            runTask(send());
            ADD_FAILURE() << "no failure";
        } catch (const NetworkError &error) {
            EXPECT_TRUE(error.message().startsWith("No answer from " + backendAddress("/drop") + ": "))
                << error.message().toStdString();
            EXPECT_FALSE(error.message().contains("Unknown error")) << error.message().toStdString();
        }
        test::drainEvents();
        EXPECT_EQ(backend.requests(method, "/drop").size(), 1u);
    }

    // A port with nobody listening: the connection is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString closed = QStringLiteral("http://127.0.0.1:%1/x").arg(probe.serverPort());
    probe.close();
    EXPECT_THROW(runTask(client->patch(closed, FormFields{}, formHeaders())), NetworkError);
}

TEST_F(HttpClientTest, AnAnswerCutShortIsNoAnswer) {
    const std::pair<const char *, Answer> cases[] = {
        {"200 short of its length", Answer::cutOff(200, R"({"message":"Creat)")},
        {"200 cut mid-chunk", Answer::cutMidChunk(200, R"({"message":"Creat)")},
        {"500 short of its length", Answer::cutOff(500, R"({"error":)")},
    };
    for (const auto &[name, answer] : cases) {
        SCOPED_TRACE(name);
        backend.route("POST", "/cut", answer);
        EXPECT_THROW(runTask(client->post(backendAddress("/cut"), FormFields{}, formHeaders())),
                     NetworkError);
    }
    // A whole chunked answer still counts.
    backend.route("POST", "/whole", Answer::json(201, R"({"message":"Created"})"));
    EXPECT_EQ(runTask(client->post(backendAddress("/whole"), FormFields{}, formHeaders())).statusCode, 201);
}

// Each byte within the transfer time-out, so only the limit on the whole answer ends it: four
// times the shortened transfer time-out (2 s), long before the last of 400 bytes at 100 ms each.
TEST_F(HttpClientTest, ADrippingAnswerFailsAtTheWholeAnswersLimit) {
    const ScopedDurationScale quick(0.01);
    backend.route("GET", "/drip", Answer::drip(200, QByteArray(400, 'x'), 100));
    const QString address = backendAddress("/drip");
    try {
        runTask(sendGetRequest(address));
        ADD_FAILURE() << "the dripping answer was taken";
    } catch (const NetworkTimeout &timeout) {
        EXPECT_TRUE(timeout.message().startsWith("No whole answer from the back end within"))
            << timeout.message().toStdString();
    }
}

TEST_F(HttpClientTest, CookiesAreNeitherKeptNorSent) {
    backend.route("POST", "/login",
                  Answer::json(200, "{}").withHeader("Set-Cookie", "session=abc123; Path=/; HttpOnly"));
    backend.route("POST", "/brands", Answer::json(201, "{}"));
    runTask(client->post(backendAddress("/login"), FormFields{}, formHeaders()));
    runTask(client->post(backendAddress("/brands"), FormFields{{"guid", "b-1"}}, formHeaders()));
    MultipartRequest upload;
    upload.url = backendAddress("/brands");
    runTask(client->multipartRequest(upload));
    ASSERT_EQ(backend.requests().size(), 3u);
    for (const auto &request : backend.requests())
        EXPECT_TRUE(request.header("Cookie").isEmpty()) << request.header("Cookie").toStdString();
}

// A held request whose client has gone: the stand-in must not touch the socket it no longer has.
TEST(FakeBackendTeardown, HeldRequestsOfClientsThatWentAreDroppedSafely) {
    for (const bool dropFirst : {true, false}) {
        auto local = std::make_unique<test::FakeBackend>();
        local->route("POST", "/hold", Answer::hold());
        for (int i = 0; i < 2; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, local->port());
            socket.write("POST /hold HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
            ASSERT_TRUE(test::waitFor([&] { return local->heldCount() == i + 1; }, test::kAsyncTimeoutMs));
            socket.abort();
        }
        ASSERT_TRUE(test::waitFor([&] { return local->openHeldCount() == 0; }, test::kAsyncTimeoutMs));
        if (dropFirst)
            local->dropHeld();
        local.reset(); // the destructor drops what is still held
    }
}

TEST_F(HttpClientTest, MultipartSendsFieldsInOrderAndTheFilePart) {
    backend.route("POST", "/images", Answer::json(201, R"({"url":"u"})"));
    MultipartRequest request;
    request.url = backendAddress("/images");
    request.fields = {{"guid", "g-9"}, {"cguid", ""}, {"type", "Product"}};
    const QByteArray bytes("\xFF\xD8\x00\x01jpeg\r\n--not-a-boundary", 26);
    request.files.append({"image", "User-g-9", "image/jpeg", bytes});

    const HttpResponse response = runTask(client->multipartRequest(request));
    EXPECT_EQ(response.statusCode, 201);
    EXPECT_EQ(response.body(), R"({"url":"u"})");

    ASSERT_EQ(backend.requests().size(), 1u);
    const test::RecordedRequest &received = backend.requests()[0];
    EXPECT_TRUE(received.header("Content-Type").startsWith("multipart/form-data; boundary="));
    EXPECT_EQ(received.form, (test::TextPairs{{"guid", "g-9"}, {"cguid", ""}, {"type", "Product"}}));
    ASSERT_EQ(received.files.size(), 1);
    EXPECT_EQ(received.files[0].fieldName, "image");
    EXPECT_EQ(received.files[0].fileName, "User-g-9");
    EXPECT_EQ(received.files[0].contentType, "image/jpeg");
    EXPECT_EQ(received.files[0].bytes, bytes);
}

TEST_F(HttpClientTest, MultipartLeavesTheWrappedClientsRequestsAlone) {
    backend.route("POST", "/slow", Answer::hold());
    backend.route("POST", "/images", Answer::json(201, "{}"));
    std::optional<bool> slowFailed;
    auto slow = [&]() -> QCoro::Task<> {
        try {
            co_await client->post(backendAddress("/slow"), FormFields{}, formHeaders());
            slowFailed = false;
        } catch (const NetworkError &) {
            slowFailed = true;
        }
    };
    auto pending = slow();
    ASSERT_TRUE(test::waitFor([&] { return backend.heldCount() == 1; }, test::kAsyncTimeoutMs));

    MultipartRequest upload;
    upload.url = backendAddress("/images");
    EXPECT_EQ(runTask(client->multipartRequest(upload)).statusCode, 201);
    EXPECT_FALSE(slowFailed.has_value());

    backend.dropHeld();
    ASSERT_TRUE(test::waitFor([&] { return slowFailed.has_value(); }, test::kAsyncTimeoutMs));
    EXPECT_TRUE(*slowFailed);
}

TEST(HttpBody, DecodesByCharset) {
    const QByteArray utf8 = QStringLiteral("é").toUtf8();
    EXPECT_EQ(decodeBodyText(utf8, "application/json"), "é");
    EXPECT_EQ(decodeBodyText(utf8, ""), "é");
    EXPECT_EQ(decodeBodyText("\xE9", "text/html; charset=ISO-8859-1"), "é");
    EXPECT_EQ(decodeBodyText("\xE9", "text/plain"), "é");
    EXPECT_EQ(decodeBodyText(utf8, "text/plain; charset=\"utf-8\""), "é");
}

} // namespace
} // namespace vantro
