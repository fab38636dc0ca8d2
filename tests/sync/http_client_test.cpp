// The write client against the stand-in back end over real HTTP on 127.0.0.1.
#include "platform/errors.h"
#include "support/async.h"
#include "support/fake_backend.h"
#include "support/qt_printers.h"
#include "sync/flavor.h"
#include "sync/http_client.h"

#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::Answer;
using test::runTask;

// GoogleTest builds a new fixture for each test, so the back end's request log starts empty and
// the tests can check absolute request counts and index the log from 0.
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

    // runTask brings one call to its end before the next starts, so the log order checked below is
    // the call order.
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
    // A space becomes +, the & inside the value becomes %26 so that it does not start a new field,
    // and é goes as its two UTF-8 bytes, %C3%A9. The fields keep the order of the list.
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
    // None of these statuses may throw: the caller gets status and body and decides. The five
    // requests counted at the end show that no answer, the 302 included, led to a further one.
    for (int status : {299, 300, 302, 404, 500}) {
        backend.route("POST", "/x", Answer::json(status, R"({"error":"nope"})"));
        const HttpResponse response =
            runTask(client->post(backendAddress("/x"), FormFields{}, formHeaders()));
        EXPECT_EQ(response.statusCode, status);
        EXPECT_EQ(response.body(), R"({"error":"nope"})");
    }
    EXPECT_EQ(backend.requests().size(), 5u);
}

TEST_F(HttpClientTest, RequestsWithoutAnAnswerFailWithNetworkError) {
    backend.route("POST", "/drop", Answer::drop());
    EXPECT_THROW(runTask(client->post(backendAddress("/drop"),
                                      FormFields{{QStringLiteral("a"), QStringLiteral("1")}}, formHeaders())),
                 NetworkError);
    // At least one request must have arrived, so the failure came after sending. The number is
    // left open, which allows for the HTTP layer trying again on a dropped connection.
    EXPECT_FALSE(backend.requests("POST", "/drop").empty());

    // A port with nobody listening: the connection is refused.
    QTcpServer probe;
    // Port 0 lets the system pick a free port. It is read before close(), as a closed QTcpServer
    // reports port 0.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString closed = QStringLiteral("http://127.0.0.1:%1/x").arg(probe.serverPort());
    probe.close();
    EXPECT_THROW(runTask(client->patch(closed, FormFields{}, formHeaders())), NetworkError);
}

TEST_F(HttpClientTest, MultipartSendsFieldsInOrderAndTheFilePart) {
    backend.route("POST", "/images", Answer::json(201, R"({"url":"u"})"));
    MultipartRequest request;
    request.url = backendAddress("/images");
    request.fields = {{"guid", "g-9"}, {"cguid", ""}, {"type", "Product"}};
    // The length is given because of the zero byte at index 2: without it the array would end
    // after two bytes. The line break and dashes resemble a multipart delimiter and must come
    // through as data.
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
    // Empty while the slow request is under way, false once it is answered, true once it failed
    // with NetworkError.
    std::optional<bool> slowFailed;
    // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
    // named variable that outlives the call.
    auto slow = [&]() -> QCoro::Task<> {
        try {
            co_await client->post(backendAddress("/slow"), FormFields{}, formHeaders());
            slowFailed = false;
        } catch (const NetworkError &) {
            slowFailed = true;
        }
    };
    auto pending = slow();
    // Wait until the server holds the request; otherwise the upload could be over before the two
    // overlap.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.heldCount() == 1; }, test::kAsyncTimeoutMs));

    MultipartRequest upload;
    upload.url = backendAddress("/images");
    EXPECT_EQ(runTask(client->multipartRequest(upload)).statusCode, 201);
    EXPECT_FALSE(slowFailed.has_value());

    // Ends the held request so that the coroutine finishes while slowFailed, which it writes to,
    // still exists.
    backend.dropHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slowFailed.has_value(); }, test::kAsyncTimeoutMs));
    EXPECT_TRUE(*slowFailed);
}

TEST(HttpBody, DecodesByCharset) {
    const QByteArray utf8 = QStringLiteral("é").toUtf8();
    // Without a charset, JSON and an absent type are read as UTF-8, while text/plain falls back to
    // ISO-8859-1, where the single byte E9 is é. A quoted charset name counts like a bare one:
    // read as ISO-8859-1, the last case would give two characters.
    EXPECT_EQ(decodeBodyText(utf8, "application/json"), "é");
    EXPECT_EQ(decodeBodyText(utf8, ""), "é");
    EXPECT_EQ(decodeBodyText("\xE9", "text/html; charset=ISO-8859-1"), "é");
    EXPECT_EQ(decodeBodyText("\xE9", "text/plain"), "é");
    EXPECT_EQ(decodeBodyText(utf8, "text/plain; charset=\"utf-8\""), "é");
}

} // namespace
} // namespace vantro
