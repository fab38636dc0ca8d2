// The Support section: sharing access (asked first, then the stand-in's answers and a lost
// connection), the article cards' grid, the device details as shown, and the links.
#include "components/dialog_presenter.h"
#include "settings/support_details_screen.h"
#include "settings_fixture.h"
#include "shell/deployment_links.h"
#include "shell/platform_brand.h"
#include "support/wait.h"

#include <QLabel>

using namespace vantro;

namespace {

// Drives the support page on the fixture's widget stack and checks both what reaches the recording
// backend and what the user sees. open() waits until the device facts are read, so each test that
// uses it starts from a settled page; share() then answers the question, and shares() and
// shareButtonBack() read the two ends of the outcome. The fixture has two toast recorders: a
// successful share lands in toasts, a lost connection in sink, so the sharing tests look at both.
// The grid and the value formatter are also tested without the page.
class SupportTest : public test::SettingsFixture {
protected:
    // The brand is set through a free function and outlives the fixture. Left in place after the
    // device order test, it would put an extra Platform line at the top of the next test's device
    // list.
    void TearDown() override {
        setPlatformBrand(QString());
        SettingsFixture::TearDown();
    }
    // Uses EXPECT because ASSERT macros need a void function. A device lookup that times out is
    // reported and the test still goes on with the screen.
    SupportDetailsScreen &open(int width = 1400) {
        auto *screen = show(new SupportDetailsScreen(*context, [] {}), width);
        EXPECT_TRUE(test::waitFor([screen] { return !screen->isLoadingDevice(); }, 5000));
        return *screen;
    }
    // Presses "Share Access" and answers the question.
    void share(bool confirm) {
        click(QStringLiteral("supportShareAccess"));
        // The question must be on the stack before its buttons can be found. A failed ASSERT
        // leaves only share(), not the test that called it.
        ASSERT_TRUE(test::waitFor([this] { return topDialog(&stack) != nullptr; }, 5000));
        click(confirm ? QStringLiteral("shareAccessConfirm") : QStringLiteral("shareAccessCancel"));
    }
    std::vector<test::RecordedRequest> shares() const {
        return backend.requests(QStringLiteral("POST"), QStringLiteral("/support_login"));
    }
    // Looks at the button and the busy mark together, because the two swap places during a share
    // and a page showing both would pass a check of the button alone.
    bool shareButtonBack() const {
        auto *button = control<QWidget>(QStringLiteral("supportShareAccess"));
        return button && button->isVisible() &&
               !control<QWidget>(QStringLiteral("supportShareBusy"))->isVisible();
    }
};

TEST_F(SupportTest, ShareAccessAsksFirstAndCancelSendsNothing) {
    open();
    share(false);
    ASSERT_TRUE(test::waitFor([this] { return topDialog(&stack) == nullptr; }, 5000));
    // Gives a request sent by mistake time to arrive; without the wait an empty list would prove
    // little.
    QTest::qWait(50);
    EXPECT_TRUE(shares().empty());
    EXPECT_TRUE(shareButtonBack());
    auto *text = control<QLabel>(QStringLiteral("shareAccessText"));
    EXPECT_FALSE(text);
}

TEST_F(SupportTest, AnAcceptedShareToastsAndItsSignInNeverReachesTheLog) {
    SupportDetailsScreen &screen = open();
    share(true);
    // The request is recorded before its answer has been handled, so the count alone would let the
    // checks run while the share is still going on.
    ASSERT_TRUE(test::waitFor([&] { return shares().size() == 1 && !screen.isSharing(); }, 20000));
    EXPECT_EQ(shares()[0].form, (test::TextPairs{{"cguid", "c1"}}));
    ASSERT_EQ(toasts.shown.size(), 1u);
    EXPECT_EQ(toasts.shown[0].title, "Temporary Access Shared Successfully");
    EXPECT_EQ(toasts.shown[0].message, "Sign-in details have been securely shared with Vantro Support.");
    EXPECT_TRUE(shareButtonBack());
    EXPECT_TRUE(sink.toasts.empty());
    const std::vector<Json> *grants = backend.data().findCollection(QStringLiteral("support_logins"));
    ASSERT_TRUE(grants && grants->size() == 1);
    const QString secret = QString::fromStdString(grants->front().value("password", std::string()));
    // An empty string is found in any text, so without this stop the log check below would fail
    // for the wrong reason.
    ASSERT_FALSE(secret.isEmpty());
    EXPECT_FALSE(log.lines().join('\n').contains(secret));
    // Shows that the log did record this call, so the missing password above is not just the
    // result of an empty log.
    EXPECT_TRUE(log.lines().join('\n').contains(QStringLiteral("API call status: 201")));
}

TEST_F(SupportTest, ARefusalShowsNothingAndALostConnectionTells) {
    SupportDetailsScreen &screen = open();
    backend.failWith(QStringLiteral("POST"), QStringLiteral("/support_login"),
                     test::Answer::json(400, R"({"message":"Missing cguid"})"), 1);
    share(true);
    ASSERT_TRUE(test::waitFor([&] { return shares().size() == 1 && !screen.isSharing(); }, 20000));
    EXPECT_TRUE(toasts.shown.empty());
    EXPECT_TRUE(sink.toasts.empty());
    EXPECT_TRUE(shareButtonBack());

    backend.failWith(QStringLiteral("POST"), QStringLiteral("/support_login"), test::Answer::drop());
    share(true);
    // Waits for the busy state first; otherwise the wait for its end could pass before the second
    // share had begun.
    ASSERT_TRUE(test::waitFor([&] { return screen.isSharing(); }, 5000));
    EXPECT_FALSE(control<QWidget>(QStringLiteral("supportShareAccess"))->isVisible());
    ASSERT_TRUE(test::waitFor([&] { return !screen.isSharing(); }, 20000));
    EXPECT_TRUE(toasts.shown.empty());
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, "Sharing failed");
    EXPECT_TRUE(shareButtonBack());
}

TEST_F(SupportTest, ArticleCardsStandInThreeTwoOrOneColumns) {
    struct Case {
        int width;
        int columns;
        int cardWidth;
    };
    // With 12 between cards, 1000 gives (1000 - 12) / 2 = 494 and 1300 gives 1276 / 3, cut to 425.
    // The cases at 799 and 800 pin the exact step from one column to two.
    for (const Case &c : {Case{1000, 2, 494}, Case{1300, 3, (1300 - 24) / 3}, Case{799, 1, 799},
                          Case{1200, 3, 392}, Case{800, 2, 394}}) {
        SCOPED_TRACE(c.width);
        SupportArticlesGrid grid;
        for (int i = 0; i < 6; ++i)
            grid.addCard(new QWidget);
        grid.resize(c.width, grid.heightForWidth(c.width));
        grid.show();
        QCoreApplication::processEvents();
        const int rows = 6 / c.columns;
        // Six cards in three columns make 2 rows, 2 * 150 + 12 = 312 high; in one column 6 * 150 +
        // 5 * 12 = 960.
        EXPECT_EQ(grid.heightForWidth(c.width), rows * 150 + (rows - 1) * 12);
        for (int i = 0; i < 6; ++i) {
            const QRect card = grid.cards()[i]->geometry();
            EXPECT_EQ(card.size(), QSize(c.cardWidth, 150)) << i;
            // A row starts every 150 + 12 = 162. At width 1000, card 5 is in column 1 of row 2, so
            // it stands at (506, 324).
            EXPECT_EQ(card.topLeft(), QPoint((i % c.columns) * (c.cardWidth + 12), (i / c.columns) * 162))
                << i;
        }
    }
    // On the page the six collections stand in their order, each with its own page.
    SupportDetailsScreen &screen = open(1400);
    ASSERT_EQ(screen.articlesGrid()->cards().size(), 6u);
    QStringList titles;
    for (QWidget *card : screen.articlesGrid()->cards())
        titles << card->findChild<QLabel *>(QStringLiteral("supportArticleTitle"))->text();
    EXPECT_EQ(titles, (QStringList{"Getting Started", "Till & Sales", "Cash Ups", "Products & Inventory",
                                   "Suppliers & Orders", "Reports"}));
    // The number in the name counts from 0, so 2 is the third card, Cash Ups.
    click(QStringLiteral("supportViewArticles_2"));
    ASSERT_TRUE(test::waitFor([&] { return urlOpener.launched.size() == 1; }, 5000));
    EXPECT_EQ(urlOpener.launched[0], deploymentLinks().helpCashUps);
}

TEST_F(SupportTest, DeviceValuesAsShown) {
    struct Case {
        QVariant value;
        const char *shown;
    };
    // An invalid variant and one holding nullptr are different states and both read N/A. The two
    // large numbers do not fit a signed 32-bit integer, and 3.0e9 must come out without exponent
    // or decimals.
    const Case cases[] = {
        {QVariant(), "N/A"},
        {QVariant::fromValue(nullptr), "N/A"},
        {QVariant(qint64(17179869184)), "17179869184"},
        {QVariant(8), "8"},
        {QVariant(3.0e9), "3000000000"},
        {QVariant(2.5), "2.5"},
        {QVariant(QStringList{"en", "af"}), "en, af"},
        {QVariant(QVariantList{QVariant(1), QVariant("x")}), "1, x"},
        {QVariant(QStringLiteral("Linux 6.1")), "Linux 6.1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatDeviceInfoValue(c.value), QLatin1String(c.shown)) << c.shown;
}

TEST_F(SupportTest, DeviceDetailsInTheirOrderWithThePlatformFirst) {
    deviceService.facts = {{QStringLiteral("computerName"), QStringLiteral("till-1")},
                           {QStringLiteral("activeCPUs"), 4},
                           {QStringLiteral("memorySize"), qint64(8589934592)},
                           {QStringLiteral("cpuFrequency"), QVariant()}};
    SupportDetailsScreen &screen = open();
    EXPECT_EQ(screen.shownDeviceLines(), (QStringList{"computerName: till-1", "activeCPUs: 4",
                                                      "memorySize: 8589934592", "cpuFrequency: N/A"}));
    delete &screen;
    setPlatformBrand(QStringLiteral("SUNMI"));
    // value(0) yields an empty string for an empty list, so a page without lines fails the
    // comparison instead of crashing the test.
    EXPECT_EQ(open().shownDeviceLines().value(0), "Platform: SUNMI");
}

TEST_F(SupportTest, DeviceDetailsThatCannotBeRead) {
    deviceService.platformError = QStringLiteral("no version");
    EXPECT_EQ(open().shownDeviceLines(), QStringList{"Error: Failed to get platform version."});
    // Cleared so that the second page gets past the platform version and meets the other error.
    deviceService.platformError.clear();
    deviceService.otherError = QStringLiteral("boom");
    EXPECT_EQ(open().shownDeviceLines(), QStringList{"Error: Failed to load device information: boom"});
}

TEST_F(SupportTest, LinksAndAFailingLauncher) {
    open();
    click(QStringLiteral("supportMail"));
    click(QStringLiteral("supportPhone"));
    ASSERT_TRUE(test::waitFor([&] { return urlOpener.launched.size() == 2; }, 5000));
    EXPECT_EQ(urlOpener.launched, (QStringList{"mailto:" + deploymentLinks().supportMailbox,
                                               "tel:" + deploymentLinks().supportPhoneDialled}));
    EXPECT_EQ(control<QAbstractButton>(QStringLiteral("supportPhone"))->text(),
              deploymentLinks().supportPhoneLocal);

    // A help, mail or phone link that cannot be opened says nothing; the download link says so.
    urlOpener.answer = false;
    click(QStringLiteral("supportViewArticles_0"));
    click(QStringLiteral("supportMail"));
    click(QStringLiteral("supportDownloadLink"));
    // Two launches from above and three from here make five; the refused ones are recorded too.
    ASSERT_TRUE(
        test::waitFor([&] { return urlOpener.launched.size() == 5 && !sink.toasts.empty(); }, 5000));
    // Leaves time for a second toast, so that exactly one below covers the help and mail links as
    // well.
    QTest::qWait(20);
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].message, "Could not launch " + deploymentLinks().remoteSupportDownload);
    EXPECT_TRUE(uncaught.isEmpty());
}

} // namespace
