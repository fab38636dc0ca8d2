// The back end's time limits: a peer that takes the connection and never answers ends every kind
// of request (reads, writes, the health check and the session validation) as a request without
// answer, and a read whose connection closes early is not sent again.
#include "blocs/brand_bloc.h"
#include "platform/durations.h"
#include "platform/errors.h"
#include "shell/connection_check.h"
#include "net/flavor.h"
#include "net/http_client.h"
#include "support/wait.h"
#include "sync/http_utility.h"
#include "sync_fixture.h"

#include <QElapsedTimer>
#include <QWidget>
#include <limits>

using namespace vantro;

namespace {

class TimeLimitTest : public test::SyncTest {
protected:
    // The limits as tests have them: two seconds at the least.
    ScopedDurationScale fast{0.01};
};

TEST_F(TimeLimitTest, TheLimitsComeFromTheDurationsTable) {
    {
        ScopedDurationScale asDocumented{1.0};
        EXPECT_EQ(transferTimeoutMs(TimeLimit::request), 15000);
        EXPECT_EQ(transferTimeoutMs(TimeLimit::check), 5000);
        EXPECT_EQ(transferTimeoutMs(TimeLimit::report), 60000);
    }
    {
        // Lengthened far (a benchmark holding its waits back): the longest limit, not a wrapped one.
        ScopedDurationScale held{100000.0};
        EXPECT_EQ(transferTimeoutMs(TimeLimit::report), std::numeric_limits<int>::max());
        EXPECT_EQ(transferTimeoutMs(TimeLimit::request), 1500000000);
    }
    EXPECT_EQ(transferTimeoutMs(TimeLimit::request), 2000);
    EXPECT_EQ(transferTimeoutMs(TimeLimit::check), 2000);
}

// The ceilings on a whole answer: a few times the transfer time-out, the report's stated 60 s for a
// report, longer for the lists a catalogue fills; none for a client without limit.
TEST_F(TimeLimitTest, TheWholeAnswersCeilingsComeFromTheDurationsTable) {
    {
        ScopedDurationScale asDocumented{1.0};
        EXPECT_EQ(wholeAnswerMs(TimeLimit::request, AnswerKind::record), 60000);
        EXPECT_EQ(wholeAnswerMs(TimeLimit::request, AnswerKind::list), 60000);
        EXPECT_EQ(wholeAnswerMs(TimeLimit::request, AnswerKind::catalogue), 300000);
        EXPECT_EQ(wholeAnswerMs(TimeLimit::check, AnswerKind::record), 20000);
        EXPECT_EQ(wholeAnswerMs(TimeLimit::report, AnswerKind::report), 60000);
        EXPECT_EQ(wholeAnswerMs(TimeLimit::none, AnswerKind::record), 0);
    }
    // Shortened: ten seconds at the least.
    EXPECT_EQ(wholeAnswerMs(TimeLimit::request, AnswerKind::catalogue), 10000);
    EXPECT_EQ(wholeAnswerMs(TimeLimit::report, AnswerKind::report), 10000);
}

TEST_F(TimeLimitTest, AHangingPeerFailsAReadAsNoAnswer) {
    backend.addReadEndpoints();
    backend.failWith("GET", "/tags", test::Answer::hold());
    QElapsedTimer clock;
    clock.start();
    HttpUtility http;
    EXPECT_THROW(test::runTask(http.getProductTags(QStringLiteral("company-1"))), NetworkError);
    EXPECT_GE(clock.elapsed(), 1000); // not before its limit
    EXPECT_EQ(backend.requests("GET", "/tags").size(), 1u);
}

// The held write fails, leaves the set of sends in flight and its record unsynced; the next pass
// sends it again and the back end keeps it once.
TEST_F(TimeLimitTest, AHangingWriteLeavesItsRecordUnsyncedForTheNextPass) {
    auto brand = stored<Brand>("brandBox", [](Brand &r) { r.guid = QStringLiteral("brand-1"); });
    backend.failWith("POST", "/brands", test::Answer::hold(), 1);
    CloudSyncUtility pass(*registry);
    test::runTask(pass.syncAllData());
    EXPECT_EQ(registry->sendsInFlight().size(), 1);
    EXPECT_TRUE(test::waitFor([this] { return registry->sendsInFlight().size() == 0; }, 15000));
    EXPECT_FALSE(brand->isSynced);
    EXPECT_EQ(linesStartingWith("Upload from brandBox failed: ").size(), 1);

    backend.dropHeld();
    CloudSyncUtility again(*registry);
    test::runTask(again.syncAllData());
    waitForUploads();
    EXPECT_TRUE(brand->isSynced);
    EXPECT_EQ(backend.requests("POST", "/brands").size(), 2u);
}

TEST_F(TimeLimitTest, AHangingHealthCheckOrValidationEndsTheCheck) {
    box<User>("userBox").add(test::makeRecord<User>([](User &u) {
        u.guid = QStringLiteral("u-1");
        u.isSignedIn = true;
    }));
    QWidget screen;
    backend.failWith("GET", "/health", test::Answer::hold(), 1);
    test::runTask(checkConnection(*registry, &screen, {}, true));
    EXPECT_FALSE(isOnline());
    EXPECT_EQ(linesStartingWith("Error occurred: ").size(), 1);

    backend.failWith("GET", "/validation", test::Answer::hold(), 1);
    test::runTask(checkConnection(*registry, &screen, {}, false));
    EXPECT_TRUE(isOnline());
    EXPECT_EQ(linesStartingWith("Validation check failed: ").size(), 1);
}

// The back end closes the connection after reading the request. Qt would send a GET again on a
// new connection; a read goes out once and fails instead.
TEST_F(TimeLimitTest, AReadWhoseConnectionDropsGoesOutOnceAndFails) {
    backend.addReadEndpoints();
    backend.failWith("GET", "/tags", test::Answer::drop(), 1);
    HttpUtility http;
    EXPECT_THROW(test::runTask(http.getProductTags(QStringLiteral("company-1"))), NetworkError);
    test::drainEvents();
    EXPECT_EQ(backend.requests("GET", "/tags").size(), 1u);
    // The next read is answered as usual.
    EXPECT_TRUE(test::runTask(http.getProductTags(QStringLiteral("company-1"))).empty());
}

} // namespace
