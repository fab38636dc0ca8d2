// Signing in again after signing out, on the stand-in business: the day's sales and their tenders
// come back to the till, also when a tender the back end had not taken stayed through the
// sign-out, and the kept tender goes up once the back end takes it.
#include "models/basket.h"
#include "models/tender.h"
#include "platform/durations.h"
#include "platform/json.h"
#include "root/app_component.h"
#include "root/main_screen.h"
#include "shell/tab_navigator.h"
#include "signin/signin_fixture.h"
#include "support/backend_data.h"
#include "support/wait.h"
#include "till/till_screen.h"

#include <QFile>
#include <set>

using namespace vantro;

namespace {

// Stellenbosch Deli.
const char *const kSite = "dcffcce7-117a-5f82-a0ad-87702c15c6e9";

class SignInAgainTest : public test::SignInFixture {
protected:
    void SetUp() override {
        SignInFixture::SetUp();
        AppComponent::addRoutes(*router);
        stack.resize(1400, 900);
        QFile file(QStringLiteral(VANTRO_TEST_DATA_DIR "/../../tools/demo-backend/demo_business.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        backend.data().load(parseJson(file.readAll()));
        backend.addReadEndpoints();
        backend.addWriteEndpoints();
        backend.addDeviceStoreEndpoints();
        backend.addSignInEndpoints();
        // The day's three sales, one paid in part by card.
        const char *const tenders[][3] = {
            {"sale-1", "Cash", "46.80"}, {"sale-2", "Cash", "55.80"}, {"sale-3", "PAX", "81.00"}};
        for (const auto &[sale, title, amount] : tenders) {
            backend.data().put(QStringLiteral("baskets"),
                               Json{{"guid", sale},
                                    {"sguid", kSite},
                                    {"status", 3},
                                    {"incl", amount},
                                    {"document_number", std::string("S-") + sale}});
            backend.data().put(QStringLiteral("tenders"), Json{{"guid", std::string("t-") + sale},
                                                               {"sguid", kSite},
                                                               {"basket_guid", sale},
                                                               {"title", title},
                                                               {"amount", amount}});
        }
    }
    void TearDown() override {
        if (till)
            EXPECT_TRUE(test::waitFor([this] { return !till || !till->isFetching(); }, 20000));
        QTest::qWait(50);
        SignInFixture::TearDown();
    }

    // Signs in through the sign-in and loading pages and waits for the till page's fetches.
    void signInToTheTill() {
        signInAsTheDemoManager();
        if (HasFatalFailure())
            return;
        auto *home = qobject_cast<MainScreen *>(router->top());
        ASSERT_NE(home, nullptr);
        till = qobject_cast<TillScreen *>(home->tabNavigator(0)->root());
        ASSERT_NE(till, nullptr);
        ASSERT_TRUE(
            test::waitFor([this] { return till && !till->isFetching() && !till->isLoading(); }, 20000));
    }

    std::set<QString> tenderGuids() {
        std::set<QString> guids;
        for (const auto &tender : box<Tender>(QStringLiteral("tenderBox")).values())
            guids.insert(tender->guid.value_or(QString()));
        return guids;
    }

    ScopedDurationScale fast{0.05};
    QPointer<TillScreen> till;
};

TEST_F(SignInAgainTest, TheDaysTendersComeBackAfterASignOutThatKeptAnUnsentOne) {
    ASSERT_NO_FATAL_FAILURE(signInToTheTill());
    const std::set<QString> day{"t-sale-1", "t-sale-2", "t-sale-3"};
    EXPECT_EQ(tenderGuids(), day);

    // A sale the back end holds, whose cash tender it refuses while the till signs out.
    box<Basket>(QStringLiteral("basketBox")).add(test::makeRecord<Basket>([](Basket &b) {
        b.guid = QStringLiteral("sale-4");
        b.sguid = QString::fromLatin1(kSite);
        b.status = 3;
        b.incl = 20.0;
        b.createdAt = QDateTime::currentDateTime();
        b.isSynced = b.isUploaded = true;
    }));
    backend.data().put(QStringLiteral("baskets"),
                       Json{{"guid", "sale-4"}, {"sguid", kSite}, {"status", 3}, {"incl", "20.00"}});
    box<Tender>(QStringLiteral("tenderBox")).add(test::makeRecord<Tender>([](Tender &t) {
        t.guid = QStringLiteral("t-sale-4");
        t.sguid = QString::fromLatin1(kSite);
        t.basketGuid = QStringLiteral("sale-4");
        t.title = QStringLiteral("Cash");
        t.amount = 20.0;
    }));
    backend.failWith(QStringLiteral("POST"), QStringLiteral("/tenders"), test::Answer::json(500, "{}"));
    router->pushNamed(QStringLiteral("/sign-out"));
    ASSERT_TRUE(routedTo(QStringLiteral("/sign-in"), 20000));
    // The tender stays, and so does its sale: a tender goes only beside its stored sale.
    EXPECT_EQ(tenderGuids(), std::set<QString>{QStringLiteral("t-sale-4")});
    ASSERT_EQ(box<Basket>(QStringLiteral("basketBox")).length(), 1);
    EXPECT_EQ(box<Basket>(QStringLiteral("basketBox")).values().front()->guid, QStringLiteral("sale-4"));

    backend.clearTrouble();
    ASSERT_NO_FATAL_FAILURE(signInToTheTill());
    std::set<QString> all = day;
    all.insert(QStringLiteral("t-sale-4"));
    EXPECT_EQ(tenderGuids(), all);
    // The kept tender reached the back end with the loading page's upload.
    TRY_COMPARE_WITH_TIMEOUT(backend.data().records(QStringLiteral("tenders")).size(), 4u, 20000);
}

} // namespace
