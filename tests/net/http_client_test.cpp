// The write client against the stand-in back end over real HTTP on 127.0.0.1.
#include "net/flavor.h"
#include "net/http_client.h"
#include "platform/durations.h"
#include "platform/errors.h"
#include "support/async.h"
#include "support/fake_backend.h"
#include "support/qt_printers.h"
#include "support/wait.h"

#include <QElapsedTimer>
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

// Each byte within the transfer time-out, so only the limit on the whole answer ends it: its
// shortened ceiling (10 s), long before the last of 400 bytes at 100 ms each.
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

// What a request ended with: its answer's status, or the failure's type and message.
struct Ending {
    bool done = false;
    int status = 0;
    QString failure; // "timeout", "too large", "network"
    QString message;
    qint64 elapsedMs = 0;
};

std::shared_ptr<Ending> start(QCoro::Task<HttpResponse> request) {
    auto ending = std::make_shared<Ending>();
    [](QCoro::Task<HttpResponse> request, std::shared_ptr<Ending> out) -> QCoro::Task<> {
        QElapsedTimer clock;
        clock.start();
        try {
            out->status = (co_await std::move(request)).statusCode;
        } catch (const NetworkTimeout &error) {
            out->failure = QStringLiteral("timeout");
            out->message = error.message();
        } catch (const AnswerTooLarge &error) {
            out->failure = QStringLiteral("too large");
            out->message = error.message();
        } catch (const NetworkError &error) {
            out->failure = QStringLiteral("network");
            out->message = error.message();
        }
        out->elapsedMs = clock.elapsed();
        out->done = true;
    }(std::move(request), ending);
    return ending;
}

// Answers without end, a piece at a time as fast as the client reads: each kind of answer is cut at
// its cap, the reading stops there (the stand-in sends nothing more) and the memory held never
// grows much past it. A Content-Length past the cap fails before any of the body is read.
TEST_F(HttpClientTest, AnAnswerPastTheCapOfItsKindIsCutThere) {
    const ScopedDurationScale quick(0.01);
    // 16 KiB for a record, 256 KiB for a list, 1.5 MiB for a catalogue, 512 KiB for a report.
    const ScopedAnswerCapScale small(1.0 / 1024);
    const QByteArray piece(8192, 'x');
    struct Case {
        const char *name;
        Answer answer;
        AnswerKind kind;
        TimeLimit limit;
        qint64 cap;
        const char *failure; // nullptr: answered
    };
    const Case cases[] = {
        {"a record streaming without end", Answer::stream(200, "{", piece, 0), AnswerKind::record,
         TimeLimit::request, 16 << 10, "too large"},
        {"a list streaming without end", Answer::stream(200, R"({"tags":[)", piece, 0), AnswerKind::list,
         TimeLimit::request, 256 << 10, "too large"},
        {"a catalogue streaming without end", Answer::stream(200, R"({"products":[)", piece, 0),
         AnswerKind::catalogue, TimeLimit::request, 1536 << 10, "too large"},
        {"a report streaming without end", Answer::stream(200, "[", piece, 0), AnswerKind::report,
         TimeLimit::report, 512 << 10, "too large"},
        {"a record announced one byte past its cap", Answer::json(200, QByteArray((16 << 10) + 1, ' ')),
         AnswerKind::record, TimeLimit::request, 16 << 10, "too large"},
        {"a record just at its cap", Answer::json(200, QByteArray(16 << 10, ' ')), AnswerKind::record,
         TimeLimit::request, 16 << 10, nullptr},
        {"a list far past a record's cap", Answer::json(200, QByteArray(200 << 10, ' ')), AnswerKind::list,
         TimeLimit::request, 256 << 10, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(answerCapBytes(c.kind), c.cap);
        backend.route("GET", "/big", c.answer);
        const qint64 before = backend.streamedBytes();
        const auto ending = start(sendGetRequest(backendAddress("/big"), c.limit, c.kind));
        TRY_VERIFY(ending->done);
        if (!c.failure) {
            EXPECT_EQ(ending->status, 200);
            EXPECT_TRUE(ending->failure.isEmpty()) << ending->message.toStdString();
            continue;
        }
        EXPECT_EQ(ending->failure, QString::fromLatin1(c.failure)) << ending->message.toStdString() << " after " << ending->elapsedMs << " ms";
        EXPECT_TRUE(ending->message.startsWith("The answer from the back end was larger than "))
            << ending->message.toStdString();
        // Cut as the cap was passed: what went out since stays within the cap and what the
        // sockets on the way hold, and nothing more goes out.
        QTest::qWait(300);
        const qint64 sent = backend.streamedBytes() - before;
        EXPECT_LT(sent, c.cap + (64 << 20));
        QTest::qWait(300);
        EXPECT_EQ(backend.streamedBytes() - before, sent);
    }
    // The message names the cap as the shop's machine has it.
    const ScopedAnswerCapScale documented(1.0);
    EXPECT_EQ(answerCapBytes(AnswerKind::record), 16 << 20);
    EXPECT_EQ(answerCapBytes(AnswerKind::catalogue), qint64(1536) << 20);
}

// A back end that drips a few bytes a second for ever: each byte comes well within the transfer
// time-out, so only the ceiling on the whole answer ends it, for a read, a write and a report alike,
// all at once here. Ten seconds as tests have it, not before and not much later.
TEST_F(HttpClientTest, AnAnswerThatDripsForEverEndsAtTheWholeAnswersCeiling) {
    const ScopedDurationScale quick(0.01);
    backend.route("GET", "/drip", Answer::stream(200, "{", "  ", 250));
    backend.route("POST", "/drip", Answer::stream(201, "{", "  ", 250));
    struct Case {
        const char *name;
        std::shared_ptr<Ending> ending;
    };
    const Case cases[] = {
        {"a record read", start(sendGetRequest(backendAddress("/drip")))},
        {"a catalogue read",
         start(sendGetRequest(backendAddress("/drip"), TimeLimit::request, AnswerKind::catalogue))},
        {"a report", start(sendGetRequest(backendAddress("/drip"), TimeLimit::report, AnswerKind::report))},
        {"a write", start(client->post(backendAddress("/drip"), FormFields{}, formHeaders()))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TRY_VERIFY_WITH_TIMEOUT(c.ending->done, 60000);
        EXPECT_EQ(c.ending->failure, "timeout") << c.ending->message.toStdString();
        EXPECT_EQ(c.ending->message, "No whole answer from the back end within 10 s");
        EXPECT_GE(c.ending->elapsedMs, 9500);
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
