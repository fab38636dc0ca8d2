// The loading page: its steps and counter, the local configuration, an offline or failing start,
// the slow-loading hint and the card terminal's advice queue.
#include "blocs/basket_bloc.h"
#include "cardterminal/nueft_saf_block.h"
#include "models/basket.h"
#include "models/local_config.h"
#include "models/product.h"
#include "models/user.h"
#include "root/loading_screen.h"
#include "shell/platform_brand.h"
#include "shell/transition_page.h"
#include "site_screens_fixture.h"
#include "support/wait.h"
#include "till/sales_history_index.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

using namespace vantro;
using test::makeRecord;

namespace {

class LoadingScreenTest : public test::SiteScreensTest {
protected:
    void TearDown() override {
        if (NUEFTSafBlock::isSafTaskActive())
            registry->get<NUEFTSafBlock>().stopPrintingMap();
        SiteScreensTest::TearDown();
    }

    // Opens "/loading" with the card terminal set up or not, recording every label and counter
    // the page shows.
    LoadingScreen &open(bool terminalSetUp = false) {
        router->addRoute(
            QStringLiteral("/loading"), [terminalSetUp](const ScreenContext &context) -> QWidget * {
                return new LoadingScreen(context, [terminalSetUp](StoreRegistry &) { return terminalSetUp; });
            });
        auto *screen = static_cast<LoadingScreen *>(router->pushNamed(QStringLiteral("/loading")));
        record(*screen);
        return *screen;
    }

    void record(LoadingScreen &screen) {
        const auto label = [&screen]() -> QString {
            return screen.findChild<QLabel *>(QStringLiteral("loadingStep"))->text() + QLatin1Char(' ') +
                   screen.findChild<QLabel *>(QStringLiteral("loadingCounter"))->text();
        };
        trace = {label()};
        QObject::connect(&screen, &LoadingScreen::progressChanged, &screen, [this, label] {
            if (trace.last() != label())
                trace.append(label());
        });
    }

    bool reachesHome() {
        return test::waitFor([this] { return topRoute() == QStringLiteral("/home"); }, 20000);
    }

    QStringList trace;
};

TEST_F(LoadingScreenTest, RunsEveryStepInOrderAndOpensHome) {
    signIn();
    backend.data().put(QStringLiteral("products"),
                       Json{{"guid", "p-1"}, {"cguid", "c-1"}, {"name", "Tea"}, {"sku", "T1"}, {"live", 1}});
    deviceService.facts = {{QStringLiteral("brand"), QStringLiteral("SUNMI")}};
    open();
    ASSERT_TRUE(reachesHome()) << trace.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(router->routeNames(), QStringList{QStringLiteral("/home")});

    // Each step shows its label, then its count once it is done.
    const char *labels[] = {"permissions",   "permissions",   "permissions",     "permissions",
                            "users",         "categories",    "brands",          "products",
                            "variant joins", "attributes",    "attribute lines", "tender types",
                            "product tags",  "communities",   "baskets",         "onhand data",
                            "barcodes",      "receipt lines", "images",          "general settings",
                            "promotions",    "promotions"};
    QStringList expected = {QStringLiteral("Loading offline data... (0/23)")};
    int done = 0;
    for (const char *label : labels) {
        for (int count : {done, done + 1}) {
            const QString line = QStringLiteral("Loading %1... (%2/23)").arg(QLatin1String(label)).arg(count);
            if (expected.last() != line)
                expected.append(line);
        }
        ++done;
    }
    EXPECT_EQ(trace, expected);
    for (const QString &line : log.lines())
        if (line.contains(QStringLiteral("rror")))
            ADD_FAILURE() << line.toStdString();
    // The health check came before the first fetch, the permission fetches for the signed-in user.
    ASSERT_FALSE(backend.requests().empty());
    EXPECT_EQ(backend.requests().front().path, QStringLiteral("/health"));
    const auto links = backend.requests(QStringLiteral("GET"), QStringLiteral("/userpermissions"));
    ASSERT_FALSE(links.empty());
    EXPECT_TRUE(links.front().rawQuery.contains(QStringLiteral("u-1")));
    EXPECT_EQ(box<Product>(QStringLiteral("productBox")).length(), 1);
    // The sales history was read while the page showed: its first opening reads the box no more.
    BasketBloc &baskets = registry->get<BasketBloc>();
    const auto history = SalesHistoryIndex::keptBeside(baskets, baskets.basketBox());
    EXPECT_EQ(history->builds(), 1);
    (void)history->listed();
    EXPECT_EQ(history->builds(), 1);
    EXPECT_EQ(platformBrand(), QStringLiteral("SUNMI"));
    EXPECT_FALSE(NUEFTSafBlock::isSafTaskActive());
    setPlatformBrand(QString());
}

// A cashier who signs in by PIN alone has no e-mail, here or at the back end: the clean-up keeps
// them, and the page ends with them signed in.
TEST_F(LoadingScreenTest, ASignedInPinOnlyCashierIsStillSignedInAtHome) {
    box<User>(QStringLiteral("userBox")).add(makeRecord<User>([](User &u) {
        u.guid = QStringLiteral("u-0");
        u.fname = QStringLiteral("Cy");
        u.email = QStringLiteral("cy@example.com");
    }));
    signIn();
    auto cashier = box<User>(QStringLiteral("userBox")).values().back();
    cashier->email = QString();
    cashier->save();
    backend.data().put(QStringLiteral("users"),
                       Json{{"guid", "u-1"}, {"cguid", "c-1"}, {"fname", "Ann"}, {"live", 1}});
    open();
    ASSERT_TRUE(reachesHome()) << trace.join(QLatin1Char('\n')).toStdString();
    QStringList signedIn;
    for (const auto &user : box<User>(QStringLiteral("userBox")).values())
        if (user->isSignedIn == true)
            signedIn.append(user->guid.value_or(QString()));
    EXPECT_EQ(signedIn, QStringList{QStringLiteral("u-1")});
}

TEST_F(LoadingScreenTest, WithTheCardTerminalFetchesAdvicesAndStartsOneQueueTask) {
    signIn();
    for (const char *key : {"merchant_id", "terminal_id", "nueft_url", "nueft_timeout",
                            "nueft_auth_approve_codes", "nueft_auth_reverse_codes", "nueft_adv_approve_codes",
                            "nueft_currency_code", "nueft_client_type"}) {
        box<GeneralSetting>(QStringLiteral("generalSettingBox"))
            .add(makeRecord<GeneralSetting>([key](GeneralSetting &g) {
                g.guid = QString::fromLatin1(key);
                g.sguid = QStringLiteral("s-1");
                g.setting = QString::fromLatin1(key);
                g.value = QStringLiteral("1");
                g.active = 1;
            }));
    }
    open(true);
    ASSERT_TRUE(reachesHome());
    EXPECT_EQ(trace.mid(trace.size() - 2),
              QStringList({"Loading advises... (22/23)", "Loading advises... (23/23)"}));
    EXPECT_FALSE(backend.requests(QStringLiteral("GET"), QStringLiteral("/advises")).empty());
    EXPECT_TRUE(NUEFTSafBlock::isSafTaskActive());

    // A later loading (after a location switch) leaves the running task alone.
    log.clear();
    router->replaceNamed(QStringLiteral("/loading"));
    ASSERT_TRUE(reachesHome());
    EXPECT_TRUE(log.contains(QStringLiteral("SafTask Timer is already active. Not starting a new one.")));
    EXPECT_TRUE(NUEFTSafBlock::isSafTaskActive());
}

TEST_F(LoadingScreenTest, OfflineStillOpensHomeMarkedOffline) {
    signIn();
    storeRightOfTheSignedInUser(); // from an earlier loading
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/health"), test::Answer::drop());
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/checksums"), test::Answer::drop());
    open();
    ASSERT_TRUE(reachesHome());
    EXPECT_EQ(trace.last(), QStringLiteral("Loading promotions... (22/23)"));
    const auto configs = box<VLocalConfig>(QStringLiteral("localConfigBox")).values();
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_FALSE(configs.front()->isOnline);
}

TEST_F(LoadingScreenTest, CreatesTheLocalConfigurationOnce) {
    signIn();
    open();
    ASSERT_TRUE(reachesHome());
    const auto first = box<VLocalConfig>(QStringLiteral("localConfigBox")).values();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first.front()->isOnline);
    EXPECT_EQ(first.front()->guid.size(), 36);

    router->replaceNamed(QStringLiteral("/loading"));
    ASSERT_TRUE(reachesHome());
    const auto second = box<VLocalConfig>(QStringLiteral("localConfigBox")).values();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second.front()->guid, first.front()->guid);
}

TEST_F(LoadingScreenTest, AFailedCleanUpIsLoggedAndLoadingGoesOn) {
    signIn();
    storeRightOfTheSignedInUser(); // from an earlier loading: the failed upload leaves it offline
    registry->get<BasketBloc>(); // the store keeps its handle; the clean-up then finds the box closed
    box<Basket>(QStringLiteral("basketBox")).close();
    open();
    ASSERT_TRUE(reachesHome());
    EXPECT_TRUE(logHasPrefix(QStringLiteral("Error cleaning local data: ")));
    EXPECT_TRUE(logHasPrefix(QStringLiteral("Error cleaning invalid tenders: ")));
    EXPECT_EQ(trace.last(), QStringLiteral("Loading promotions... (22/23)"));
}

// Every read fails without a signed-in company: the steps still run through, then the page says
// so and goes on with the stored data when asked.
TEST_F(LoadingScreenTest, WithoutASignedInRecordTheStepsStillRunThrough) {
    LoadingScreen &screen = open();
    ASSERT_TRUE(test::waitFor(
        [&] {
            return !screen.failedSteps().isEmpty() &&
                   screen.findChild<QWidget *>(QStringLiteral("loadingFailures"))->isVisible();
        },
        20000))
        << trace.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("Loading promotions... (22/23)")));
    EXPECT_TRUE(screen.failedSteps().contains(QStringLiteral("products")));
    EXPECT_EQ(topRoute(), QStringLiteral("/loading"));
    screen.findChild<QPushButton *>(QStringLiteral("continueLoadingButton"))->click();
    ASSERT_TRUE(reachesHome());
}

// Hostile answers (garbled JSON, a list of the wrong type, a cut answer, an error status) end the
// loading on a notice that names the steps whose reads failed; "Try Again" loads afresh, and with
// the back end answering again the till goes home with the records.
TEST_F(LoadingScreenTest, HostileAnswersNameTheFailedStepsAndOfferToTryAgain) {
    signIn();
    backend.data().put(QStringLiteral("products"),
                       Json{{"guid", "p-1"}, {"cguid", "c-1"}, {"name", "Tea"}, {"sku", "T1"}, {"live", 1}});
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/products"),
                     test::Answer::json(200, R"({"products":[{"guid":"p-1",)"));
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/brands"),
                     test::Answer::json(200, R"({"brands":"many"})"));
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/categories"),
                     test::Answer::cutOff(200, R"({"categories":[{"guid":"c-1","name":"Hot"}]})"));
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/tender_types"), test::Answer::json(500, "{}"));
    LoadingScreen &screen = open();
    auto *notice = screen.findChild<QWidget *>(QStringLiteral("loadingFailures"));
    ASSERT_TRUE(test::waitFor([&] { return notice->isVisible(); }, 20000))
        << trace.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(screen.failedSteps(),
              (QStringList{QStringLiteral("categories"), QStringLiteral("brands"), QStringLiteral("products"),
                           QStringLiteral("tender types")}));
    EXPECT_EQ(
        screen.findChild<QLabel *>(QStringLiteral("loadingFailureText"))->text(),
        QStringLiteral("These could not be loaded: categories, brands, products, tender types. Try again, or "
                       "continue with the data on this till."));
    EXPECT_EQ(screen.findChild<QLabel *>(QStringLiteral("loadingStep"))->text(),
              QStringLiteral("Loading failed"));
    EXPECT_EQ(topRoute(), QStringLiteral("/loading"));
    EXPECT_TRUE(box<Product>(QStringLiteral("productBox")).isEmpty());

    backend.clearTrouble();
    screen.findChild<QPushButton *>(QStringLiteral("retryLoadingButton"))->click();
    ASSERT_TRUE(reachesHome()) << trace.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(box<Product>(QStringLiteral("productBox")).length(), 1);
}

// One bad record costs that record alone: a price that is no finite number or a product without
// its guid is left out of the catalogue, the others load, and the page says how many were left out
// without failing the step.
TEST_F(LoadingScreenTest, UnreadableProductsAreLeftOutAndCounted) {
    signIn();
    const auto product = [this](Json guid, const char *name, const char *sell) {
        Json record{{"cguid", "c-1"}, {"name", name}, {"sku", name}, {"live", 1}, {"type", 1}, {"sell", sell}};
        if (!guid.is_null())
            record["guid"] = std::move(guid);
        backend.data().put(QStringLiteral("products"), std::move(record));
    };
    product("p-tea", "Tea", "24.00");
    product("p-nan", "Bad1", "NaN");
    product("p-coffee", "Coffee", "31.50");
    product("p-huge", "Bad2", "1e400");
    product("p-inf", "Bad3", "Infinity");
    product(Json(), "Keyless", "5.00");
    product("p-cake", "Cake", "12.00");
    LoadingScreen &screen = open();
    // The page goes once home opens: what it says is taken as it says it.
    QString shownNote;
    QObject::connect(&screen, &LoadingScreen::progressChanged, &screen,
                     [&shownNote, &screen] { shownNote = screen.droppedNote(); });
    // No step failed: the till goes home.
    ASSERT_TRUE(reachesHome()) << trace.join(QLatin1Char('\n')).toStdString();
    QStringList names;
    for (const auto &stored : box<Product>(QStringLiteral("productBox")).values())
        names.append(stored->name.value_or(QString()));
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Cake"), QStringLiteral("Coffee"), QStringLiteral("Tea")}));
    const QString note = QStringLiteral("4 products could not be read and were left out");
    EXPECT_EQ(shownNote, note);
    bool told = false;
    for (const Toast &toast : sink.toasts)
        told = told || toast.message == note + QLatin1Char('.');
    EXPECT_TRUE(told);
    EXPECT_TRUE(logHasPrefix(QStringLiteral("Unreadable products record [p-nan]: \"sell\": Invalid number")));
}

TEST_F(LoadingScreenTest, ShowsTheHintWhileWaitingAndStopsWhenClosed) {
    signIn();
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/health"), test::Answer::hold());
    LoadingScreen &screen = open();
    auto *hint = screen.findChild<QLabel *>(QStringLiteral("slowLoadingHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(hint->isVisible());
    // 10 s scaled down; the health check is still waiting.
    TRY_VERIFY_WITH_TIMEOUT(hint->isVisible(), 10000);
    EXPECT_TRUE(screen.showsSlowHint());
    EXPECT_EQ(trace, QStringList{QStringLiteral("Loading offline data... (0/23)")});

    // Leaving the page ends the sequence after the step under way: nothing else is fetched.
    QPointer<LoadingScreen> gone(&screen);
    router->replaceNamed(QStringLiteral("/sign-in"));
    TRY_VERIFY_WITH_TIMEOUT(gone.isNull(), 5000);
    backend.clearRequests();
    backend.dropHeld();
    QTest::qWait(200);
    // The network stack may send the dropped health check once more; nothing else goes.
    for (const auto &request : backend.requests())
        EXPECT_EQ(request.path, QStringLiteral("/health"));
    EXPECT_EQ(topRoute(), QStringLiteral("/sign-in"));
}


// A long list moves the bar within its step as its records are stored, never backwards, and the
// step's texts stay as they are.
TEST_F(LoadingScreenTest, ALongStepMovesTheBarWithinItsShare) {
    signIn();
    constexpr int kProducts = 3000; // six writes of a batch each
    for (int i = 0; i < kProducts; ++i)
        backend.data().put(QStringLiteral("products"), Json{{"guid", "p-" + std::to_string(i)},
                                                            {"cguid", "c-1"},
                                                            {"name", "Product " + std::to_string(i)},
                                                            {"sku", "S" + std::to_string(i)},
                                                            {"live", 1}});
    LoadingScreen &screen = open();
    auto *track = screen.findChild<ProgressTrack *>();
    ASSERT_NE(track, nullptr);
    constexpr double kStep = 1.0 / LoadingScreen::kBarSlots;
    constexpr int kProductsStep = 7; // steps done before it
    std::vector<double> within;
    double last = 0;
    bool backwards = false;
    const QPointer<LoadingScreen> page(&screen); // the page goes once home is open
    const bool home = test::waitFor(
        [&] {
            if (!page)
                return topRoute() == QStringLiteral("/home");
            if (page->currentStep() == QStringLiteral("products") && track->target()) {
                const double target = *track->target();
                if (target > kProductsStep * kStep + 1e-9 && target < (kProductsStep + 1) * kStep - 1e-9 &&
                    (within.empty() || within.back() != target))
                    within.push_back(target);
            }
            if (track->target()) {
                backwards = backwards || *track->target() < last;
                last = *track->target();
            }
            return topRoute() == QStringLiteral("/home");
        },
        60000);
    ASSERT_TRUE(home) << trace.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(within.size(), 2u);
    EXPECT_FALSE(backwards);
    EXPECT_TRUE(trace.contains(QStringLiteral("Loading products... (7/23)")));
    EXPECT_TRUE(trace.contains(QStringLiteral("Loading products... (8/23)")));
    EXPECT_EQ(box<Product>(QStringLiteral("productBox")).length(), kProducts);
}
// A step whose answer is long in coming tells nothing of how far it has come: the bar moves on by
// itself meanwhile, within the step's slot and never to its end, and the step's texts stay.
TEST_F(LoadingScreenTest, TheBarMovesWhileAStepWaitsForItsAnswer) {
    signIn();
    backend.data().put(QStringLiteral("products"),
                       Json{{"guid", "p-1"}, {"cguid", "c-1"}, {"name", "Tea"}, {"sku", "T1"}, {"live", 1}});
    backend.slowDown(QStringLiteral("GET"), QStringLiteral("/products"), 1500);
    LoadingScreen &screen = open();
    auto *track = screen.findChild<ProgressTrack *>();
    ASSERT_NE(track, nullptr);
    constexpr double kStep = 1.0 / LoadingScreen::kBarSlots;
    constexpr int kProductsStep = 7; // steps done before it
    std::vector<double> waiting;
    bool backwards = false;
    double last = 0;
    const QPointer<LoadingScreen> page(&screen);
    const bool home = test::waitFor(
        [&] {
            if (!page || !track->target())
                return topRoute() == QStringLiteral("/home");
            const double target = *track->target();
            backwards = backwards || target < last;
            last = target;
            if (page->currentStep() == QStringLiteral("products") &&
                page->completedSteps() == kProductsStep && (waiting.empty() || waiting.back() != target))
                waiting.push_back(target);
            return topRoute() == QStringLiteral("/home");
        },
        60000);
    ASSERT_TRUE(home) << trace.join(QLatin1Char('\n')).toStdString();
    ASSERT_GE(waiting.size(), 4u);
    EXPECT_GE(waiting.front(), kProductsStep * kStep - 1e-9);
    EXPECT_LT(waiting.back(), (kProductsStep + 1) * kStep - 1e-9);
    EXPECT_FALSE(backwards);
    EXPECT_TRUE(trace.contains(QStringLiteral("Loading products... (7/23)")));
    EXPECT_TRUE(trace.contains(QStringLiteral("Loading products... (8/23)")));
}

// A first loading whose health check answers with nothing usable (an error page, a cut answer)
// reads nothing: it ends on "Loading failed" rather than opening a till with nothing to sell, and
// "Try Again" loads once the back end answers. An unreadable answer to the signed-in user's rights
// fails the permissions step the same way; only a proper answer opens the till.
TEST_F(LoadingScreenTest, AFirstLoadingThatReadsNothingFailsAndTryAgainLoads) {
    struct Case {
        const char *name;
        const char *path;
        test::Answer answer;
        QStringList failedSteps;
    };
    const Case cases[] = {
        {"an error page for the health check",
         "/health",
         test::Answer::text(502, "<html><body>Bad gateway</body></html>"),
         {}},
        {"a cut health answer", "/health", test::Answer::cutOff(200, R"({"status":)"), {}},
        {"a garbled answer to the user's rights",
         "/userpermissions",
         test::Answer::json(200, "<html>Session</html>"),
         {QStringLiteral("permissions")}},
    };
    signIn();
    backend.data().put(
        QStringLiteral("userpermissions"),
        Json{{"guid", "up-1"}, {"uguid", "u-1"}, {"pguid", "p-sale"}, {"deleted_at", nullptr}});
    auto rights = box<UserPermission>(QStringLiteral("userPermissionBox"));
    bool first = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rights.clear();
        backend.clearTrouble();
        backend.failWith(QStringLiteral("GET"), QString::fromLatin1(c.path), c.answer);
        if (first)
            open();
        else
            router->replaceNamed(QStringLiteral("/loading"));
        first = false;
        auto *screen = qobject_cast<LoadingScreen *>(router->top());
        ASSERT_TRUE(screen);
        record(*screen);
        auto *notice = screen->findChild<QWidget *>(QStringLiteral("loadingFailures"));
        ASSERT_TRUE(test::waitFor(
            [&] { return notice->isVisible() || topRoute() != QStringLiteral("/loading"); }, 20000))
            << trace.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(topRoute(), QStringLiteral("/loading"));
        EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("loadingStep"))->text(),
                  QStringLiteral("Loading failed"));
        EXPECT_EQ(screen->failedSteps(), c.failedSteps);
        if (c.failedSteps.isEmpty())
            EXPECT_TRUE(screen->findChild<QLabel *>(QStringLiteral("loadingFailureText"))
                            ->text()
                            .startsWith(QStringLiteral("Nothing could be loaded")));
        EXPECT_TRUE(rights.isEmpty());

        backend.clearTrouble();
        screen->findChild<QPushButton *>(QStringLiteral("retryLoadingButton"))->click();
        ASSERT_TRUE(reachesHome()) << trace.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(rights.length(), 1);
        EXPECT_TRUE(box<VLocalConfig>(QStringLiteral("localConfigBox")).values().front()->isOnline);
    }
}

} // namespace
