// The till asking the back end again by itself while it is offline with records to send: a hung
// back end keeps it offline, one that answers again gets the records without anyone tapping, and a
// till that has nothing to send, or is online, asks nothing.
#include "blocs/local_config_bloc.h"
#include "models/brand.h"
#include "models/local_config.h"
#include "shell/offline_recheck.h"
#include "shell_bars_fixture.h"
#include "support/wait.h"

using namespace vantro;

namespace {

class OfflineRecheckTest : public test::ShellBarsTest {
protected:
    void SetUp() override {
        ShellBarsTest::SetUp();
        box<VLocalConfig>(QStringLiteral("localConfigBox")).values().front()->isOnline = false;
    }
    void TearDown() override {
        backend.dropHeld();
        EXPECT_TRUE(test::waitFor([this] { return !watch || !watch->isChecking(); }, 20000));
        ShellBarsTest::TearDown();
    }

    bool knownOffline() { return registry->get<LocalConfigBloc>().knownOffline(); }
    std::size_t healthChecks() const { return backend.requests("GET", "/health").size(); }
    void storeUnsentBrand() {
        box<Brand>(QStringLiteral("brandBox")).add(test::makeRecord<Brand>([](Brand &b) {
            b.guid = QStringLiteral("brand-1");
            b.name = QStringLiteral("Acme");
        }));
    }

    // The fixture's durations give 300 ms between checks; the checks' own time limits keep their
    // two-second floor.
    OfflineRecheck *watch = nullptr;
};

TEST_F(OfflineRecheckTest, AHungBackEndIsAskedAgainUntilItAnswersAndThenGetsTheRecordsOnce) {
    storeUnsentBrand();
    backend.failWith("GET", "/health", test::Answer::hold());
    watch = &OfflineRecheck::ensureFor(*registry);
    EXPECT_EQ(&OfflineRecheck::ensureFor(*registry), watch); // one watch per registry
    // The first check hangs until its time limit, and the next one starts after it, not beside it.
    ASSERT_TRUE(test::waitFor([this] { return healthChecks() >= 2; }, 30000));
    EXPECT_TRUE(knownOffline());
    EXPECT_TRUE(backend.requests("POST", "/brands").empty());
    EXPECT_LE(backend.openHeldCount(), 1);

    backend.clearTrouble();
    ASSERT_TRUE(test::waitFor([this] { return !backend.requests("POST", "/brands").empty(); }, 30000));
    ASSERT_TRUE(test::waitFor([this] { return !watch->isChecking(); }, 20000));
    EXPECT_FALSE(knownOffline());
    // Online with everything sent: the watch asks no more.
    const std::size_t checks = healthChecks();
    QTest::qWait(1500);
    EXPECT_EQ(healthChecks(), checks);
    EXPECT_EQ(backend.requests("POST", "/brands").size(), 1u);
}

TEST_F(OfflineRecheckTest, NothingToSendOrOnlineAsksNothing) {
    watch = &OfflineRecheck::ensureFor(*registry);
    QTest::qWait(1500); // five intervals, offline with nothing to send
    EXPECT_EQ(healthChecks(), 0u);
    registry->get<LocalConfigBloc>().localConfigBox().values().front()->isOnline = true;
    storeUnsentBrand();
    QTest::qWait(1500); // online with a record to send: the screens' checks send it
    EXPECT_EQ(healthChecks(), 0u);
}

} // namespace
