// The till sending by itself what the back end has not accepted, online or not: a hung back end
// keeps it offline, one that answers again gets the records without anyone tapping, a refused sale
// goes again, the retries back off after failures and start at once when the back end answers
// anyone again; offline, the till asks on the probe's schedule whether the back end is back, with
// or without anything to send; online with nothing to send it asks nothing.
#include "blocs/brand_bloc.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/local_config_bloc.h"
#include "models/basket.h"
#include "models/brand.h"
#include "models/company.h"
#include "models/general_setting.h"
#include "models/local_config.h"
#include "platform/durations.h"
#include "shell/offline_recheck.h"
#include "shell_bars_fixture.h"
#include "support/log_capture.h"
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
    QStringList sentGuids(const char *method, const char *path) const {
        QStringList guids;
        for (const auto &request : backend.requests(method, path))
            guids << request.formValue(QStringLiteral("guid"));
        return guids;
    }
    void storeUnsentBrand() {
        box<Brand>(QStringLiteral("brandBox")).add(test::makeRecord<Brand>([](Brand &b) {
            b.guid = QStringLiteral("brand-1");
            b.name = QStringLiteral("Acme");
        }));
    }

    // The fixture's durations give 300 ms between retries (3 s at most); the checks' own time limits
    // keep their two-second floor.
    OfflineRecheck *watch = nullptr;
    test::LogCapture log;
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

TEST_F(OfflineRecheckTest, OnlineWithNothingToSendAsksNothing) {
    setOnline(true);
    watch = &OfflineRecheck::ensureFor(*registry);
    QTest::qWait(1500); // five intervals
    EXPECT_EQ(healthChecks(), 0u);
    EXPECT_EQ(watch->retries(), 0);
    EXPECT_EQ(watch->probes(), 0);
}

// Offline with nothing to send, the till still notices by itself that the back end answers again:
// it asks on the probe's schedule while it knows the back end is away, goes online within that
// time of its coming back (nobody taps the cloud icon), and then asks no more.
TEST_F(OfflineRecheckTest, AnOfflineTillNoticesTheBackEndIsBackWithoutATap) {
    const Durations &table = durations();
    ASSERT_LT(table.offlineProbeMs, table.unsentRetryMs);
    backend.failWith("GET", "/health", test::Answer::json(503, "{}"));
    watch = &OfflineRecheck::ensureFor(*registry);
    ASSERT_TRUE(test::waitFor([this] { return healthChecks() >= 3; }, 30000));
    EXPECT_TRUE(knownOffline());
    EXPECT_EQ(watch->retries(), 0); // nothing to send: checks, no retries
    EXPECT_GE(watch->probes(), 3);

    backend.clearTrouble();
    ASSERT_TRUE(test::waitFor([this] { return !knownOffline(); }, 30000));
    ASSERT_TRUE(test::waitFor([this] { return !watch->isChecking(); }, 20000));
    const std::size_t checks = healthChecks();
    QTest::qWait(1500);
    EXPECT_EQ(healthChecks(), checks);
}

// An online till that learns the back end is away (a write waited out its limit) asks again
// within the probe's interval, not after the longer wait it had set while online.
TEST_F(OfflineRecheckTest, GoingOfflineBringsTheNextCheckWithinTheProbesInterval) {
    setOnline(true);
    {
        // Made with real durations: online, its next look is 30 s away.
        ScopedDurationScale real{1.0};
        watch = &OfflineRecheck::ensureFor(*registry);
    }
    QTest::qWait(50);
    backend.failWith("GET", "/health", test::Answer::json(503, "{}"));
    registry->get<LocalConfigBloc>().noAnswerFromBackEnd();
    ASSERT_TRUE(knownOffline());
    // Rescheduled at the change, on the scale of the moment: far under the 30 s it waited for.
    ASSERT_TRUE(test::waitFor([this] { return healthChecks() >= 1; }, 10000));
    EXPECT_EQ(watch->retries(), 0);
}

// Saved while the till knows the back end is away: stored at once without a request, and sent by
// itself once the back end is back.
TEST_F(OfflineRecheckTest, ASettingSavedWhileAwayIsStoredAtOnceAndReachesTheBackEndByItself) {
    box<Company>(QStringLiteral("companyBox")).add(test::makeRecord<Company>([](Company &c) {
        c.guid = QStringLiteral("c-1");
        c.isSignedIn = true;
    }));
    signInSite(QStringLiteral("Main"));
    backend.failWith("GET", "/health", test::Answer::json(503, "{}"));
    GeneralSettingBloc &settings = registry->get<GeneralSettingBloc>();
    runTask(settings.upsertGeneralSetting(QStringLiteral("tipping"), QStringLiteral("1")));
    EXPECT_TRUE(settings.isSettingEnabled(QStringLiteral("tipping")));
    EXPECT_TRUE(backend.requests("POST", "/settings").empty()); // no wait on the back end
    EXPECT_TRUE(log.contains("Device offline: the setting is stored and goes with the next upload"));

    watch = &OfflineRecheck::ensureFor(*registry);
    ASSERT_TRUE(test::waitFor([this] { return watch->failuresInARow() >= 1; }, 20000));
    EXPECT_TRUE(backend.requests("POST", "/settings").empty());
    backend.clearTrouble();
    ASSERT_TRUE(test::waitFor([this] { return !backend.requests("POST", "/settings").empty(); }, 30000));
    EXPECT_EQ(backend.requests("POST", "/settings").front().formValue(QStringLiteral("setting")),
              QStringLiteral("tipping"));
    ASSERT_TRUE(test::waitFor([&settings] { return !settings.hasUnsavedSettings(); }, 20000));
    EXPECT_FALSE(knownOffline());
}

// Online all along: a sale the back end refused once goes again without a tap.
TEST_F(OfflineRecheckTest, ASaleRefusedWith500IsSentAgainWhileOnline) {
    setOnline(true);
    box<Basket>(QStringLiteral("basketBox")).add(test::makeRecord<Basket>([](Basket &b) {
        b.guid = QStringLiteral("sale-1");
        b.status = 3;
        b.incl = 10.0;
    }));
    backend.failWith("POST", "/baskets", test::Answer::json(500, R"({"message":"down"})"), 1);
    watch = &OfflineRecheck::ensureFor(*registry);
    ASSERT_TRUE(test::waitFor([this] { return backend.requests("POST", "/baskets").size() >= 2; }, 30000));
    ASSERT_TRUE(test::waitFor(
        [this] { return box<Basket>(QStringLiteral("basketBox")).values().front()->isSynced; }, 20000));
    ASSERT_TRUE(test::waitFor([this] { return !watch->isChecking(); }, 20000));
    EXPECT_EQ(watch->failuresInARow(), 0);
    // Everything taken: no more retries.
    const std::size_t sent = backend.requests("POST", "/baskets").size();
    QTest::qWait(1500);
    EXPECT_EQ(backend.requests("POST", "/baskets").size(), sent);
}

// Each failed retry doubles the wait up to its ceiling; once the back end answers anyone again the
// next retry starts at once, and its success brings the wait back to the first interval.
TEST_F(OfflineRecheckTest, RetriesBackOffAndStartAgainAtOnceWhenTheBackEndAnswers) {
    const Durations &table = durations();
    storeUnsentBrand();
    backend.failWith("GET", "/health", test::Answer::json(503, "{}"));
    watch = &OfflineRecheck::ensureFor(*registry);
    EXPECT_EQ(watch->currentIntervalMs(), table.unsentRetryMs);
    ASSERT_TRUE(test::waitFor([this] { return watch->failuresInARow() >= 2; }, 30000));
    EXPECT_GE(watch->currentIntervalMs(), 4 * table.unsentRetryMs);
    ASSERT_TRUE(test::waitFor([&] { return watch->currentIntervalMs() == table.unsentRetryMaxMs; }, 60000));
    EXPECT_TRUE(backend.requests("POST", "/brands").empty());

    // Real durations from here: offline, the next retry is the probe's 15 s away (minutes, by the
    // back-off alone), once the retry set on the shorter scale has run.
    ASSERT_TRUE(test::waitFor([this] { return !watch->isChecking(); }, 20000));
    ScopedDurationScale real{1.0};
    const int armed = watch->retries();
    ASSERT_TRUE(test::waitFor([&] { return watch->retries() > armed && !watch->isChecking(); }, 20000));
    const int retries = watch->retries();
    QTest::qWait(300);
    EXPECT_EQ(watch->retries(), retries);

    backend.clearTrouble();
    // Another write reaches the back end (a screen's, say): the retry goes now.
    auto other = test::makeRecord<Brand>([](Brand &b) { b.guid = QStringLiteral("brand-2"); });
    box<Brand>(QStringLiteral("brandBox")).add(other);
    runTask(registry->get<BrandBloc>().insertBrandTransporter(other));
    ASSERT_TRUE(test::waitFor(
        [this] { return sentGuids("POST", "/brands").contains(QStringLiteral("brand-1")); }, 20000));
    ASSERT_TRUE(test::waitFor([this] { return !watch->isChecking(); }, 20000));
    EXPECT_EQ(watch->failuresInARow(), 0);
    EXPECT_EQ(watch->currentIntervalMs(), table.unsentRetryMs);
    EXPECT_FALSE(knownOffline());
}

} // namespace
