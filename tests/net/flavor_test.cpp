// The flavour decides the back-end origin; VANTRO_BACKEND_URL replaces it, but never with plain
// HTTP to anything but this machine.
#include "net/flavor.h"
#include "net/http_client.h"
#include "net/write_request.h"
#include "platform/errors.h"
#include "support/async.h"
#include "support/fake_backend.h"
#include "support/qt_printers.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>

namespace vantro {
namespace {

// Sets (or, with a null text, unsets) the back-end variable and the flavour for one test.
class BackendEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        m_hadUrl = qEnvironmentVariableIsSet(kBackendUrlVariable);
        m_url = qgetenv(kBackendUrlVariable);
        m_flavor = currentFlavor();
    }
    void TearDown() override {
        if (m_hadUrl)
            qputenv(kBackendUrlVariable, m_url);
        else
            qunsetenv(kBackendUrlVariable);
        setCurrentFlavor(m_flavor);
    }
    static void setUrl(const char *url) {
        if (url)
            qputenv(kBackendUrlVariable, url);
        else
            qunsetenv(kBackendUrlVariable);
    }

private:
    bool m_hadUrl = false;
    QByteArray m_url;
    std::optional<Flavor> m_flavor;
};

TEST(Flavor, PrintedForm) {
    EXPECT_EQ(flavorText(Flavor::qa), "Flavor.qa");
    EXPECT_EQ(flavorText(Flavor::production), "Flavor.production");
}

using BaseAddress = BackendEnvironment;

TEST_F(BaseAddress, FollowsTheFlavourEachTimeWithProductionWhenUnset) {
    setUrl(nullptr);
    setCurrentFlavor(std::nullopt);
    const QString production = baseAddress();
    setCurrentFlavor(Flavor::qa);
    const QString qa = baseAddress();
    setCurrentFlavor(Flavor::production);
    EXPECT_EQ(baseAddress(), production);
    EXPECT_NE(qa, production);
    for (const QString &origin : {qa, production}) {
        EXPECT_TRUE(origin.startsWith("https://")) << origin.toStdString();
        EXPECT_FALSE(origin.endsWith('/'));
    }
}

TEST_F(BaseAddress, EnvironmentReplacesTheOriginWithoutTrailingSlash) {
    setCurrentFlavor(Flavor::qa);
    setUrl("http://127.0.0.1:8123/");
    EXPECT_EQ(baseAddress(), "http://127.0.0.1:8123");
    EXPECT_EQ(backendAddress("/brands"), "http://127.0.0.1:8123/brands");
    setUrl("https://backend.example.test");
    EXPECT_EQ(baseAddress(), "https://backend.example.test");
}

TEST_F(BaseAddress, PlainHttpIsAcceptedOnlyForLiteralLoopbackHosts) {
    const std::pair<const char *, bool> cases[] = {
        {"http://127.0.0.1:9", true},
        {"http://127.8.9.10", true},
        {"http://[::1]:80", true},
        {"https://192.0.2.7", true},
        {"http://192.0.2.7", false},
        {"http://203.0.113.5:8080", false},
        {"http://localhost:80", false},
        {"http://example.test", false},
        {"ftp://127.0.0.1", false},
        {"not a url", false},
        {"http://user:secret@192.0.2.1", false},
    };
    for (const auto &[url, accepted] : cases) {
        setUrl(url);
        if (accepted) {
            EXPECT_NO_THROW(baseAddress()) << url;
        } else {
            EXPECT_THROW(baseAddress(), NetworkError) << url;
        }
    }
    setUrl("http://user:secret@192.0.2.1");
    try {
        baseAddress();
    } catch (const NetworkError &error) {
        EXPECT_FALSE(error.message().contains("secret"));
    }
}

TEST_F(BaseAddress, RefusedAddressSendsNoTraffic) {
    test::FakeBackend backend;
    // A host name for this very server: were the rule broken, the request would arrive here.
    const QByteArray byName = "http://localhost:" + QByteArray::number(backend.port());
    setUrl(byName.constData());
    auto client = createPerformanceHttpClient();
    auto write = [&]() -> QCoro::Task<HttpResponse> {
        const QString address = backendAddress(QStringLiteral("/brands"));
        co_return co_await client->post(address, FormFields{}, formHeaders());
    };
    EXPECT_THROW(test::runTask(write()), NetworkError);
    test::drainEvents();
    EXPECT_TRUE(backend.requests().empty());
}

using QueryBuilder = BackendEnvironment;

TEST_F(QueryBuilder, ValuesReachTheBackEndUnchanged) {
    EXPECT_EQ(encodeQuery({{"cguid", "c1"}, {"updated_at", "2024-05-01 08:30:00"}}),
              "cguid=c1&updated_at=2024-05-01%2008%3A30%3A00");

    test::FakeBackend backend;
    backend.route("GET", "/tags", test::Answer::json(200, R"({"tags":[]})"));
    const QString tricky = QStringLiteral("a&b=c+d#e f/é");
    const QString address =
        backendAddress("/tags", {{"cguid", tricky}, {"updated_at", "2024-05-01 08:30:00"}});
    QNetworkAccessManager manager;
    auto get = [&]() -> QCoro::Task<int> {
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(address))));
        QNetworkReply *raw = reply.get();
        co_await replyFinished(*raw);
        co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    EXPECT_EQ(test::runTask(get()), 200);
    ASSERT_EQ(backend.requests().size(), 1u);
    const test::RecordedRequest &request = backend.requests().front();
    ASSERT_EQ(request.query.size(), 2);
    EXPECT_EQ(request.queryValue("cguid"), tricky);
    EXPECT_EQ(request.queryValue("updated_at"), "2024-05-01 08:30:00");
}

} // namespace
} // namespace vantro
