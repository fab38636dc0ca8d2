// Choosing and starting a cash-up: the notices, the tiles and the cashier choice over real stores,
// and Continue against the stand-in back end and network printer doubles on 127.0.0.x.
#include "blocs/cash_up_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/receipt_printer_bloc.h"
#include "blocs/tender_bloc.h"
#include "blocs/tender_type_bloc.h"
#include "blocs/user_bloc.h"
#include "cashup/cashup_widgets.h"
#include "cashup_fixture.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "models/site.h"
#include "support/wait.h"

#include <QLabel>

using namespace vantro;

namespace {

// Checks how the type screen turns the stores' contents into a notice, tiles and an enabled or
// grey Continue, and what Continue then does to the back end, the cash-up box and the cash
// drawers. Tests prepare users, sales and printers, call openIdle, and read the screen through its
// facts or by widget name. A back end or store changed after openIdle is met by Continue itself,
// which is how the offline and failed starts are staged. Results are read from the fixture's
// shared state: the continues counter, the toasts, the request log and the printers' jobs.
class CashUpTypeTest : public test::CashUpFixture {
protected:
    // Visibility is taken relative to the stack, so the answer does not depend on the stack's own
    // window being on screen. A widget that does not exist counts as not shown.
    bool shows(const char *name) const {
        auto *widget = stack.findChild<QWidget *>(QLatin1String(name));
        return widget && widget->isVisibleTo(&stack);
    }
    QString noticeTitle() const {
        auto *notice = stack.findChild<CashUpNotice *>(QStringLiteral("cashUpNotice"));
        return notice && notice->isVisibleTo(&stack) ? notice->title() : QStringLiteral("<none>");
    }
    // Call it only with a type screen open, as the label is used without a check.
    QString status() const { return stack.findChild<QLabel *>(QStringLiteral("cashUpStatus"))->text(); }
    // Waits out the work begun on opening, then runs the event loop once more, because a redraw
    // asked for by a store is queued and not done on the spot.
    CashUpTypeScreen &openIdle(int width = 1300) {
        CashUpTypeScreen &screen = openType(width);
        waitUntilIdle();
        QCoreApplication::processEvents();
        return screen;
    }
    // Returns once Continue has ended, whether it started a cash-up or gave up, so callers can
    // check at once that something did not happen.
    void pressContinueAndWait(CashUpTypeScreen &screen) {
        screen.pressContinue();
        waitUntilIdle();
        QCoreApplication::processEvents();
    }
};

// ---- What the screen shows ----

enum class NoticeSetUp { offline, noSignedInUser, noPaymentMethods, noSales };
struct NoticeCase {
    const char *name;
    NoticeSetUp setUp;
    const char *title;
};

class CashUpNoticeTest : public CashUpTypeTest, public ::testing::WithParamInterface<NoticeCase> {};

// No case rings up a sale, so the missing-sales notice would fit all four. The first three
// therefore also show that their own notice wins over it.
TEST_P(CashUpNoticeTest, ShowsTheFirstNoticeThatApplies) {
    switch (GetParam().setUp) {
    case NoticeSetUp::offline:
        // Offline comes before everything else, the missing sales too.
        backend.route("GET", "/health", test::Answer::json(503, "{}"));
        break;
    case NoticeSetUp::noSignedInUser:
        // The user records stay in the box, only signed out, and the notice still speaks of 0
        // users: it is signed-in users that matter here.
        for (const auto &user : registry->get<UserBloc>().userBox().values()) {
            user->isSignedIn = false;
            user->save();
        }
        break;
    case NoticeSetUp::noPaymentMethods:
        for (const auto &type : registry->get<TenderTypeBloc>().tenderTypeBox().values())
            type->remove();
        break;
    case NoticeSetUp::noSales:
        break;
    }
    openIdle();
    EXPECT_EQ(noticeTitle(), QString::fromLatin1(GetParam().title));
    EXPECT_FALSE(shows("cashUpChoice"));
}

INSTANTIATE_TEST_SUITE_P(
    InOrder, CashUpNoticeTest,
    ::testing::Values(NoticeCase{"Offline", NoticeSetUp::offline, "Your Till is offline"},
                      NoticeCase{"NoSignedInUser", NoticeSetUp::noSignedInUser,
                                 "Your Till currently has 0 users"},
                      NoticeCase{"NoPaymentMethods", NoticeSetUp::noPaymentMethods,
                                 "Your Till currently has 0 payment methods"},
                      NoticeCase{"NoSales", NoticeSetUp::noSales, "No Sales To Cash Up"}),
    [](const ::testing::TestParamInfo<NoticeCase> &info) { return std::string(info.param.name); });

TEST_F(CashUpTypeTest, AfterACompletedCashUpOnlyNewSalesCount) {
    makeSale(QStringLiteral("s-1"), 50.0);
    // The two short waits keep the stamps in strict order: first sale, completed cash-up, second
    // sale. Without them, equal milliseconds could leave open which sales the cash-up already
    // covers.
    QTest::qWait(5);
    storeCashUp(QStringLiteral("cu-1"), 0, 3, QDateTime::currentDateTime());
    CashUpTypeScreen &screen = openIdle();
    EXPECT_EQ(noticeTitle(), QStringLiteral("No Sales To Cash Up"));
    EXPECT_TRUE(status().startsWith(QStringLiteral("Last Cash Up: ")));

    QTest::qWait(5);
    makeSale(QStringLiteral("s-2"), 20.0);
    // The screen stays open and is not asked to refresh: the new sale has to reach it through the
    // stores' own notifications.
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen.facts().storePossible);
    EXPECT_TRUE(shows("storeTile"));
    // A single user record never offers the cashier tile.
    EXPECT_FALSE(shows("cashierTile"));
}

TEST_F(CashUpTypeTest, TheCashierChoiceFollowsWhatEachCashierHasToCashUp) {
    storeCashier(QStringLiteral("u-2"), QStringLiteral("Bob"));
    makeSale(QStringLiteral("s-1"), 50.0);
    CashUpTypeScreen &screen = openIdle();
    EXPECT_EQ(status(), QStringLiteral("No Cash Ups"));
    ASSERT_TRUE(shows("storeTile"));
    ASSERT_TRUE(shows("cashierTile"));
    EXPECT_FALSE(shows("cashierPart"));

    QTest::mouseClick(screen.findChild<QWidget *>(QStringLiteral("cashierTile")), Qt::LeftButton);
    EXPECT_EQ(screen.selectedType(), 1);
    EXPECT_TRUE(shows("cashierPart"));
    // The signed-in user is chosen beforehand and appears as the drop-down's hint.
    EXPECT_EQ(screen.findChild<VDropdownUsers *>(QStringLiteral("cashierDropdown"))->dropdown().hint(),
              QStringLiteral("Ann Till"));

    // Bob has rung up nothing: his choice hides the tile and the list and greys Continue.
    screen.selectCashier(QStringLiteral("u-2"));
    // The cashier type stays selected although its tile is now hidden, and that is why Continue
    // goes grey: the store could still be cashed up, but the chosen type cannot.
    EXPECT_EQ(screen.selectedType(), 1);
    EXPECT_FALSE(screen.facts().cashierPossible);
    EXPECT_FALSE(shows("cashierTile"));
    EXPECT_FALSE(shows("cashierPart"));
    EXPECT_FALSE(screen.facts().continueEnabled);

    // The store tile brings the signed-in user back.
    QTest::mouseClick(screen.findChild<QWidget *>(QStringLiteral("storeTile")), Qt::LeftButton);
    // Going back to the store type also resets the chosen cashier. Ann has a sale, so the cashier
    // tile returns with her.
    EXPECT_EQ(screen.facts().selectedUser->guid, QStringLiteral("u-1"));
    EXPECT_TRUE(shows("cashierTile"));
    EXPECT_TRUE(screen.facts().continueEnabled);
}

TEST_F(CashUpTypeTest, ASignedInUserWithNothingLeavesNoCashierToChoose) {
    storeCashier(QStringLiteral("u-2"), QStringLiteral("Bob"));
    // The only sale is Bob's. It is enough for a store cash-up, but the cashier tile depends on
    // the chosen user, at first the signed-in one, who has none. The list that could pick Bob is
    // therefore out of reach as well.
    makeSale(QStringLiteral("s-1"), 50.0, QStringLiteral("Cash"), QStringLiteral("u-2"));
    openIdle();
    EXPECT_TRUE(shows("storeTile"));
    EXPECT_FALSE(shows("cashierTile"));
    EXPECT_FALSE(shows("cashierDropdown"));
}

TEST_F(CashUpTypeTest, RedrawsOncePerTurnWhateverTheStoresNotify) {
    makeSale(QStringLiteral("s-1"), 50.0);
    CashUpTypeScreen &screen = openIdle();
    const int before = screen.redrawCount();
    Q_EMIT registry->get<UserBloc>().changed();
    Q_EMIT registry->get<CashUpBloc>().changed();
    Q_EMIT registry->get<TenderTypeBloc>().changed();
    Q_EMIT registry->get<TenderBloc>().changed();
    Q_EMIT registry->get<ReceiptPrinterBloc>().changed();
    Q_EMIT registry->get<LocalConfigBloc>().changed();
    Q_EMIT registry->get<BasketBloc>().changed();
    // Seven signals have been sent and nothing is drawn yet: the redraw waits for the event loop.
    EXPECT_EQ(screen.redrawCount(), before);
    QCoreApplication::processEvents();
    // A second round, so that a further redraw queued during the first would be counted too.
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.redrawCount(), before + 1);
    // The basket store alone does not redraw.
    Q_EMIT registry->get<BasketBloc>().changed();
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.redrawCount(), before + 1);
}

// ---- Continue ----

TEST_F(CashUpTypeTest, ContinueStartsTheCashUpAndOpensEveryDrawer) {
    makeSale(QStringLiteral("s-1"), 50.0);
    // Two printers that answer and, between them, one whose address refuses the connection.
    test::FakePrinter second(QStringLiteral("127.0.0.2"), printer.port());
    ASSERT_TRUE(second.listening());
    storePrinter(QStringLiteral("front"), QStringLiteral("127.0.0.1"));
    storePrinter(QStringLiteral("refusing"), QStringLiteral("127.0.0.3"));
    storePrinter(QStringLiteral("back"), QStringLiteral("127.0.0.2"));
    // Later checks look for jobs beyond this count, so the test does not rely on the fixture's
    // printer starting with none.
    const int jobsBefore = int(printer.jobs().size());
    CashUpTypeScreen &screen = openIdle();
    // Drops the requests made while the screen opened, leaving those of Continue alone in the list
    // below.
    backend.clearRequests();

    pressContinueAndWait(screen);
    EXPECT_EQ(continues, 1);
    // Two health checks, then the three fetches in order: cash-ups and baskets whole (one stored
    // basket or none asks for the whole list), tenders by their change stamp.
    QStringList paths;
    // Requests to /validation are left out, so the expected order holds wherever they fall between
    // the others.
    for (const auto &request : backend.requests())
        if (request.method == QLatin1String("GET") && request.path != QLatin1String("/validation"))
            paths << request.path;
    EXPECT_EQ(paths, (QStringList{"/health", "/health", "/cashups", "/baskets", "/checksums"}));
    EXPECT_EQ(backend.requests("GET", "/cashups").front().queryValue(QStringLiteral("sguid")),
              QStringLiteral("Main"));
    ASSERT_EQ(cashUps().size(), 1u);
    const auto cashUp = cashUps().front();
    EXPECT_EQ(cashUp->step, 1);
    EXPECT_EQ(cashUp->cashupType, 0);
    EXPECT_EQ(cashUp->userGuid, QStringLiteral("u-1"));
    EXPECT_EQ(cashUp->sguid, QStringLiteral("Main"));
    EXPECT_EQ(cashUp->checked, 0);
    EXPECT_EQ(cashUp->deviceName, QStringLiteral("0000"));
    EXPECT_EQ(cashUp->deviceGuid, QStringLiteral("0000"));
    EXPECT_TRUE(cashUp->createdAt.has_value());
    EXPECT_FALSE(cashUp->isUploaded);
    // Starting creates the cash-up in the local box only. It is still marked as not uploaded, and
    // nothing has been posted.
    EXPECT_TRUE(backend.requests("POST", "/cashups").empty());

    // The length is given because the bytes include a zero: built from the bare pointer, the array
    // would end after four bytes and the check would accept less than the full kick.
    const QByteArray kick("\x1B\x40\x1B\x70\x00\x32\x32", 7);
    // The jobs may arrive after the screen has already moved on, so both printers are waited for
    // before their last jobs are read.
    ASSERT_TRUE(test::waitFor(
        [&] { return int(printer.jobs().size()) > jobsBefore && !second.jobs().empty(); }, 10000));
    // Each network job starts with the printer's own set-up and ends with the kick.
    EXPECT_TRUE(printer.jobs().back().endsWith(kick)) << printer.jobs().back().toHex().toStdString();
    EXPECT_TRUE(second.jobs().back().endsWith(kick)) << second.jobs().back().toHex().toStdString();
    EXPECT_EQ(second.jobs().size(), 1);
    // The refused connection leaves its trace in the log, while the printer stored after it still
    // got its job: one failure does not stop the rest.
    bool refusalLogged = false;
    for (const QString &line : log.lines())
        refusalLogged = refusalLogged || line.startsWith(QStringLiteral("Printer extension failed: "));
    EXPECT_TRUE(refusalLogged);
}

// Without sales Continue is grey, yet a press is still handled: it explains itself with a toast
// and creates nothing.
TEST_F(CashUpTypeTest, TheGreyContinueShowsWhyNothingStarts) {
    CashUpTypeScreen &screen = openIdle();
    ASSERT_FALSE(screen.facts().continueEnabled);
    pressContinueAndWait(screen);
    EXPECT_TRUE(toastTitlesNow().contains(QStringLiteral("Failed to start Cash Up")));
    EXPECT_TRUE(cashUps().empty());
    EXPECT_EQ(continues, 0);
}

TEST_F(CashUpTypeTest, OfflineContinueStopsSilently) {
    makeSale(QStringLiteral("s-1"), 50.0);
    CashUpTypeScreen &screen = openIdle();
    // Changed only after the screen opened online, so the choice is on display and it is the
    // health check made by Continue that finds the till offline. Unlike a grey Continue, this ends
    // without a toast.
    backend.route("GET", "/health", test::Answer::json(503, "{}"));
    pressContinueAndWait(screen);
    EXPECT_TRUE(toastTitlesNow().isEmpty());
    EXPECT_TRUE(cashUps().empty());
    EXPECT_EQ(continues, 0);
}

TEST_F(CashUpTypeTest, AFailedCreationKeepsTheDrawerShutAndStays) {
    makeSale(QStringLiteral("s-1"), 50.0);
    storePrinter(QStringLiteral("front"), QStringLiteral("127.0.0.1"));
    const int jobsBefore = int(printer.jobs().size());
    CashUpTypeScreen &screen = openIdle();
    // Without a signed-in site the store cannot make the cash-up (and only logs it).
    for (const auto &site : box<Site>(QStringLiteral("siteBox")).values()) {
        site->isSignedIn = false;
        site->save();
    }
    pressContinueAndWait(screen);
    EXPECT_TRUE(cashUps().empty());
    EXPECT_TRUE(toastTitlesNow().contains(QStringLiteral("Failed to start Cash Up")));
    EXPECT_EQ(continues, 0);
    // Time for a wrongly sent kick to arrive, as a check made at once would pass even if one were
    // on its way.
    QTest::qWait(200);
    EXPECT_EQ(int(printer.jobs().size()), jobsBefore);
    // Stronger than the job count: no new connection was opened either. It relies on each earlier
    // job having used one connection.
    EXPECT_EQ(printer.connectionCount(), jobsBefore);
}

TEST_F(CashUpTypeTest, AScreenClosedDuringContinueDropsItsSteps) {
    makeSale(QStringLiteral("s-1"), 50.0);
    CashUpTypeScreen &screen = openIdle();
    backend.slowDown("GET", "/tenders", 300);
    backend.clearRequests();
    screen.pressContinue();
    // The baskets request marks the middle of Continue: its fetch has begun and the tenders are
    // still to come, so the screen is closed between two steps.
    ASSERT_TRUE(test::waitFor([this] { return !backend.requests("GET", "/baskets").empty(); }, 10000));
    router->pop();
    // Carries out the pending deletion now, so the screen is really gone while the fetch it began
    // is still running.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_type.isNull());
    // Longer than the 300 ms delay set above, so a step wrongly taken after closing would have
    // shown itself before the checks.
    QTest::qWait(800);
    EXPECT_EQ(continues, 0);
    EXPECT_TRUE(toastTitlesNow().isEmpty());
    EXPECT_TRUE(cashUps().empty());
    EXPECT_TRUE(uncaught.isEmpty());
    // The fetch under way ends; the closed screen starts none after it.
    EXPECT_TRUE(backend.requests("GET", "/tenders").empty());
}

} // namespace
