// The cash-up history: the search and the filters as one table over a small set of cash-ups, and
// the screen over real stores and the stand-in back end: paging, the chips, the empty box, the
// user filter, and the search still in force after the opening fetch.
#include "cashup/cashup_manage_screen.h"
#include "cashup/v_table_cashup_history.h"
#include "cashup_fixture.h"
#include "components/theme/theme.h"
#include "components/v_text_fields.h"
#include "manage/list_frame.h"
#include "models/site.h"
#include "models/user.h"
#include "platform/durations.h"
#include "support/backend_data.h"
#include "support/wait.h"

#include <QLabel>
#include <QScrollBar>
#include <tuple>

using namespace vantro;

namespace {

// Local time, always in May 2024. A title shows the same hour again: mayDay(1, 12) reads as
// 2024-05-01 at 12:00:00.
QDateTime mayDay(int day, int hour, int minute = 0, int second = 0, int ms = 0) {
    return QDateTime(QDate(2024, 5, day), QTime(hour, minute, second, ms));
}

// ---- The search and the filters ----

struct HistoryRecord {
    const char *guid;
    const char *user; // null: no userGuid
    const char *site; // null: no sguid
    QDateTime createdAt;
    // Step 3 is a completed cash-up, the only kind the history lists.
    qint64 step = 3;
};

struct FilterCase {
    const char *name;
    CashUpHistoryFilter filter;
    // The order counts as much as the content: the filter returns the newest cash-up first.
    QStringList expected; // guids, in order
};

class CashUpHistoryFilterTest : public ::testing::TestWithParam<FilterCase> {};

// Runs the screen's static filter on records built in memory, without a box or a screen, so a case
// depends on nothing but the table below and its filter.
TEST_P(CashUpHistoryFilterTest, FindsByNameDateAndSiteWithinTheRangeAndUser) {
    // Each record sits on an edge. c3 and c4 share a second and differ by 500 ms, c5 is the first
    // moment of the next day, and c6 has the hour of c1 but falls in April. c7, c8 and c9 would
    // match the search for 13 o'clock, but lack a user, lack a site, or stand at step 2, so no
    // case expects them.
    const std::vector<HistoryRecord> records{
        {"c1", "ann", "main", mayDay(1, 13, 10)},
        {"c2", "bob", "main", mayDay(2, 9)},
        {"c3", "ann", "bobs", mayDay(3, 23, 59, 59)},
        {"c4", "ann", "main", mayDay(3, 23, 59, 59, 500)},
        {"c5", "bob", "main", mayDay(4, 0)},
        {"c6", "ann", "main", QDateTime(QDate(2024, 4, 30), QTime(13, 59, 59))},
        {"c7", nullptr, "main", mayDay(1, 13, 30)},
        {"c8", "ann", nullptr, mayDay(1, 13, 40)},
        {"c9", "ann", "main", mayDay(1, 13, 50), 2},
    };
    CashUpManageScreen::CashUps cashUps;
    for (const HistoryRecord &record : records) {
        auto cashUp = std::make_shared<CashUp>();
        cashUp->guid = QString::fromLatin1(record.guid);
        // A null leaves the field without a value. Assigning it anyway would store an empty
        // string, which is another case than a missing one.
        if (record.user)
            cashUp->userGuid = QString::fromLatin1(record.user);
        if (record.site)
            cashUp->sguid = QString::fromLatin1(record.site);
        cashUp->createdAt = record.createdAt;
        cashUp->step = record.step;
        cashUps.push_back(cashUp);
    }
    std::vector<std::shared_ptr<User>> users;
    // The two surnames have no search text in common: "till" finds only Ann's cash-ups and
    // "teller" only Bob's.
    for (auto [guid, fname, sname] : {std::tuple{"ann", "Ann", "Till"}, {"bob", "Bob", "Teller"}}) {
        auto user = std::make_shared<User>();
        user->guid = QString::fromLatin1(guid);
        user->fname = QString::fromLatin1(fname);
        user->sname = QString::fromLatin1(sname);
        users.push_back(user);
    }
    std::vector<std::shared_ptr<Site>> sites;
    // Bobby's Corner also holds "bob", so that search finds c3, which Ann made at this site, next
    // to Bob's own c2 and c5.
    for (auto [guid, name] : {std::pair{"main", "Main Street"}, {"bobs", "Bobby's Corner"}}) {
        auto site = std::make_shared<Site>();
        site->guid = QString::fromLatin1(guid);
        site->name = QString::fromLatin1(name);
        sites.push_back(site);
    }
    QStringList found;
    for (const auto &cashUp : CashUpManageScreen::filterCashUps(cashUps, users, sites, GetParam().filter))
        found << *cashUp->guid;
    EXPECT_EQ(found, GetParam().expected);
}

// The fields are the search text, the start, the end and the user's guid. No dates and an empty
// guid restrict nothing, so the text alone decides.
CashUpHistoryFilter searchFor(const char *text) {
    return {QString::fromLatin1(text), std::nullopt, std::nullopt, QString()};
}

// The search runs over the title's date and time as well: "at 13:" finds c1 at 13:10:00 and c6 at
// 13:59:59. In the date range the end is 23:59:59, yet c4 at 23:59:59.500 is inside and c5 at
// midnight is not. The user's guid matches in any case, "BOB" for "bob". The last case needs all
// conditions to hold together.
INSTANTIATE_TEST_SUITE_P(
    Cases, CashUpHistoryFilterTest,
    ::testing::Values(
        // Without a userGuid or a sguid a cash-up never passes a filter run.
        FilterCase{"Nothing", searchFor(""), {"c5", "c4", "c3", "c2", "c1", "c6"}},
        FilterCase{"AnHour", searchFor("at 13:"), {"c1", "c6"}},
        FilterCase{"AMonth", searchFor("2024-05"), {"c5", "c4", "c3", "c2", "c1"}},
        // A first name in any case, and a site whose name holds it.
        FilterCase{"AFirstNameOrASite", searchFor("BOB"), {"c5", "c3", "c2"}},
        FilterCase{"ASurname", searchFor("teller"), {"c5", "c2"}},
        FilterCase{"UntrimmedText", searchFor(" till"), {"c4", "c3", "c1", "c6"}},
        // The whole last day, its last half second too, and not the next day.
        FilterCase{"FirstToThirdOfMay",
                   {QString(), mayDay(1, 0), mayDay(3, 23, 59, 59), QString()},
                   {"c4", "c3", "c2", "c1"}},
        FilterCase{"AUser", {QString(), std::nullopt, std::nullopt, QStringLiteral("BOB")}, {"c5", "c2"}},
        FilterCase{"EverythingAtOnce",
                   {QStringLiteral("at 13:"), QDateTime(QDate(2024, 4, 30), QTime(0, 0)),
                    mayDay(1, 23, 59, 59), QStringLiteral("ann")},
                   {"c1", "c6"}}),
    [](const ::testing::TestParamInfo<FilterCase> &info) { return std::string(info.param.name); });

// ---- The screen ----

class CashUpHistoryTest : public test::CashUpFixture {
protected:
    void TearDown() override {
        // The opening refresh has to end before the base deletes the pages. The pointer is checked
        // again in each round, as the screen may go while this waits.
        if (m_history) {
            EXPECT_TRUE(::vantro::test::waitFor([this] { return !m_history || !m_history->isRefreshing(); }, 20000));
        }
        CashUpFixture::TearDown();
    }
    // Returns while the opening fetch may still be running; a test that reads the finished list
    // uses openSettled instead.
    CashUpManageScreen &openHistory(int width = 1300) {
        auto *screen = new CashUpManageScreen(
            *context, {[this] { ++menus; }, [this] { ++newCashUps; },
                       [this](const std::shared_ptr<CashUp> &cashUp) { opened.push_back(cashUp); }});
        m_history = screen;
        router->push(screen);
        stack.resize(width, 800);
        stack.show();
        QCoreApplication::processEvents();
        return *screen;
    }
    CashUpManageScreen &openSettled(int width = 1300) {
        CashUpManageScreen &screen = openHistory(width);
        EXPECT_TRUE(::vantro::test::waitFor([&] { return !screen.isRefreshing(); }, 20000));
        return screen;
    }
    // A missing label gives a text that no expectation holds, so the comparison fails with a
    // readable message where a null pointer would crash.
    QString text(const char *name) const {
        auto *label = stack.findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Completed cash-ups a minute apart, newest last, alternately of u-1 and u-2.
    void storeCompleted(int count) {
        storeCashier(QStringLiteral("u-2"), QStringLiteral("Bob"));
        // Even numbers are store cash-ups of u-1, odd ones cashier cash-ups of u-2, so a count of
        // 160 gives each user 80. The number is padded to three digits: 7 becomes cu-007, made at
        // 08:07.
        for (int i = 0; i < count; ++i)
            storeCashUp(QStringLiteral("cu-%1").arg(i, 3, 10, QLatin1Char('0')), i % 2, 3,
                        mayDay(1, 8).addSecs(60 * i), i % 2 ? QStringLiteral("u-2") : QStringLiteral("u-1"));
    }

    int newCashUps = 0;
    std::vector<std::shared_ptr<CashUp>> opened;
    QPointer<CashUpManageScreen> m_history;
};

// The page text and the forward flag describe the first page; lastPageRows is the row count after
// one step forward.
struct PagingCase {
    int count;
    const char *pageText;
    bool forward;
    int lastPageRows;
};

class CashUpHistoryPagingTest : public CashUpHistoryTest, public ::testing::WithParamInterface<PagingCase> {};

// The two counts stand on either side of the page limit: 50 fill one page exactly, and the 51st
// opens a second page with a single row.
TEST_P(CashUpHistoryPagingTest, FiftyToAPage) {
    storeCompleted(GetParam().count);
    CashUpManageScreen &screen = openSettled();
    EXPECT_EQ(text("cashUpsCount"), QStringLiteral("Count: %1").arg(GetParam().count));
    EXPECT_EQ(text("cashUpsPageText"), QString::fromLatin1(GetParam().pageText));
    EXPECT_EQ(screen.table().model()->rowCount(), 50);
    // Newest first.
    EXPECT_EQ(screen.table().historyModel().rows().front().cashUp, screen.shownCashUps().front());
    // The newest is the one stored last, so 51 cash-ups put cu-050 on top.
    EXPECT_EQ(*screen.shownCashUps().front()->guid,
              QStringLiteral("cu-%1").arg(GetParam().count - 1, 3, 10, QLatin1Char('0')));
    EXPECT_EQ(screen.frame().pager().canGoForward(), GetParam().forward);
    EXPECT_FALSE(screen.frame().pager().canGoBack());
    // With 50 cash-ups there is no next page: the step changes nothing and the 50 rows stay. With
    // 51 it leads to the one row left.
    screen.frame().nextPage();
    EXPECT_EQ(screen.table().model()->rowCount(), GetParam().lastPageRows);
    // A row's tap hands its cash-up to the root.
    Q_EMIT screen.table().clicked(screen.table().model()->index(0, 0));
    // Checked before front() is read, since a tap that reached no callback would leave the list
    // empty. With 51 cash-ups the tapped row is the oldest, cu-000, which shows that the row is
    // looked up on the current page and not in the whole list.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), screen.table().historyModel().rows().front().cashUp);
}

INSTANTIATE_TEST_SUITE_P(Counts, CashUpHistoryPagingTest,
                         ::testing::Values(PagingCase{50, "Page 1 of 1", false, 50},
                                           PagingCase{51, "Page 1 of 2", true, 1}),
                         [](const ::testing::TestParamInfo<PagingCase> &info) {
                             // The count is unique among the cases, so it serves as the test's
                             // name.
                             return std::to_string(info.param.count);
                         });

TEST_F(CashUpHistoryTest, ChipsSayTheTypeAndTheResult) {
    storeCashier(QStringLiteral("u-2"), QStringLiteral("Bob"));
    // A cent either way is enough for Under or Over. A cash-up without a stored difference reads
    // as Complete, like one with a difference of zero.
    const std::vector<std::pair<std::optional<double>, const char *>> results{
        {0.0, "Complete"}, {-0.01, "Under"}, {0.01, "Over"}, {std::nullopt, "Complete"}};
    for (size_t i = 0; i < results.size(); ++i) {
        // Each cash-up is a minute older than the one before, so with the newest on top the index
        // in results is also the row's index.
        auto cashUp =
            storeCashUp(QStringLiteral("cu-%1").arg(i), i % 2, 3, mayDay(1, 12).addSecs(-60 * int(i)),
                        i % 2 ? QStringLiteral("u-2") : QStringLiteral("u-1"));
        // storeCashUp sets no difference, so it is added here and saved before the screen reads
        // the box.
        cashUp->difference = results[i].first;
        cashUp->save();
    }
    // A cashier cash-up of a user the till does not hold.
    storeCashUp(QStringLiteral("cu-x"), 1, 3, mayDay(1, 6), QStringLiteral("u-gone"));
    CashUpManageScreen &screen = openSettled();
    const auto &rows = screen.table().historyModel().rows();
    ASSERT_EQ(rows.size(), 5u);
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].status.label, QString::fromLatin1(results[i].second));
    }
    EXPECT_EQ(rows[0].title, QStringLiteral("Cash Up - 2024-05-01 at 12:00:00"));
    EXPECT_EQ(rows[1].title, QStringLiteral("Cash Up - 2024-05-01 at 11:59:00"));
    EXPECT_EQ(rows[0].type.label, QStringLiteral("Store"));
    EXPECT_EQ(rows[1].type.label, QStringLiteral("Cashier (Bob Teller)"));
    // This is the cash-up of 06:00, the oldest and so the last row. No user is stored for u-gone,
    // so the label stays without a name in brackets.
    EXPECT_EQ(rows[4].type.label, QStringLiteral("Cashier"));
    EXPECT_EQ(rows[0].type.color, QColor(kGrey));
    EXPECT_NE(rows[1].status.color, rows[2].status.color);
    EXPECT_EQ(screen.table().model()->columnCount(), 3);
    for (const auto &row : rows)
        EXPECT_FALSE(row.notSent);

    // Narrow: the status chip moves under the title.
    stack.resize(560, 800);
    // The columns are chosen while the resize is handled, so the events must run before the column
    // count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.table().model()->columnCount(), 2);
    EXPECT_TRUE(stack.findChild<QWidget *>(QStringLiteral("cashUpsAddIcon"))->isVisible());
}

// A cash-up completed while the back end could not take it is marked until it is sent.
TEST_F(CashUpHistoryTest, ACashUpNotYetSentIsMarked) {
    storeCashUp(QStringLiteral("cu-sent"), 0, 3, mayDay(1, 9));
    auto waiting = storeCashUp(QStringLiteral("cu-waiting"), 0, 3, mayDay(1, 10));
    // storeCashUp marks a cash-up at step 3 as sent, so both flags are taken back here.
    waiting->isSynced = waiting->isUploaded = false;
    waiting->save();
    // An upload tried by the opening refresh gets a 500, so the cash-up is still unsent when the
    // rows are read.
    backend.route("POST", "/cashups", test::Answer::json(500, "down"));
    CashUpManageScreen &screen = openSettled();
    const auto &rows = screen.table().historyModel().rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cashUp->guid, QStringLiteral("cu-waiting"));
    EXPECT_TRUE(rows[0].notSent);
    // The mark comes in addition to the result: the status chip still says Complete.
    EXPECT_EQ(rows[0].status.label, QStringLiteral("Complete"));
    EXPECT_FALSE(rows[1].notSent);
    EXPECT_EQ(cashUpNotSentChip().label, QStringLiteral("Not Sent"));
}

// The list scrolls by the pixel: the bar's travel is the rows' height past the view and its end
// shows the last row whole, wide or narrow (taller rows); a list that fits shows no bar.
TEST_F(CashUpHistoryTest, TheListScrollsByThePixelToItsLastRowWhole) {
    // Twelve rows fit on one page but not in the view at either width, so the list scrolls without
    // paging.
    storeCompleted(12);
    CashUpManageScreen &screen = openSettled();
    VTableCashUpHistory &table = screen.table();
    for (int width : {1300, 560}) {
        SCOPED_TRACE(width);
        stack.resize(width, 800);
        QCoreApplication::processEvents();
        ASSERT_EQ(table.model()->rowCount(), 12);
        QScrollBar *bar = table.verticalScrollBar();
        // The last row's position is relative to the view and shrinks as the list scrolls, so the
        // bar's value is added back to get the full height. A row 60 high at 600 with the bar at
        // 40 gives 700; in a view 500 high the bar would then end at 200.
        const int rows = table.rowViewportPosition(11) + table.rowHeight(11) + bar->value();
        // If the rows fitted the view, the checks on the bar's travel would prove nothing.
        ASSERT_GT(rows, table.viewport()->height());
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->maximum(), rows - table.viewport()->height());
        bar->setValue(bar->maximum());
        // A rectangle's bottom is its last pixel, not the one after it, hence the height less one.
        EXPECT_EQ(table.visualRect(table.model()->index(11, 0)).bottom(), table.viewport()->height() - 1);
        // The rows shown again (another page, a search) start at the top.
        table.setCashUps(screen.shownCashUps());
        EXPECT_EQ(bar->value(), 0);
    }
}

TEST_F(CashUpHistoryTest, AListThatFitsShowsNoScrollBar) {
    storeCompleted(3);
    CashUpManageScreen &screen = openSettled();
    EXPECT_EQ(screen.table().verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(screen.table().verticalScrollBar()->isVisible());
}

// An open cash-up is in the box, but at step 1 it is not listed, so the screen behaves as if there
// were none.
TEST_F(CashUpHistoryTest, WithNothingCompletedTheEmptyBoxShows) {
    storeCashUp(QStringLiteral("cu-open"), 0, 1, mayDay(1, 8));
    openSettled();
    EXPECT_EQ(text("cashUpsCount"), QStringLiteral("Count: 0"));
    EXPECT_TRUE(stack.findChild<QWidget *>(QStringLiteral("cashUpsEmpty"))->isVisible());
    EXPECT_EQ(text("cashUpsEmptyTitle"), QStringLiteral("No Cash Ups Yet"));
    EXPECT_FALSE(stack.findChild<QWidget *>(QStringLiteral("cashUpsPageText"))->isVisible());
    // The button inside the empty box starts a new cash-up through the same callback the screen
    // was given for it.
    QTest::mouseClick(stack.findChild<QWidget *>(QStringLiteral("cashUpsAdd")), Qt::LeftButton);
    EXPECT_EQ(newCashUps, 1);
}

TEST_F(CashUpHistoryTest, AUserChosenOnPageThreeShowsTheFirstPageOfTheirsAtOnce) {
    storeCompleted(160);
    // A cash-up without a sguid is listed until the first filter run.
    auto orphan = storeCashUp(QStringLiteral("cu-orphan"), 0, 3, mayDay(1, 7));
    // Made at 07:00, an hour before the first of the 160, it must be the last entry of the
    // unfiltered list.
    orphan->sguid.reset();
    orphan->save();
    CashUpManageScreen &screen = openSettled();
    EXPECT_EQ(screen.shownCashUps().size(), 161u);
    EXPECT_EQ(screen.shownCashUps().back(), orphan);
    screen.frame().nextPage();
    screen.frame().nextPage();
    // Pages count from zero, so two steps forward make page 2, the third of the four that 161
    // cash-ups fill.
    ASSERT_EQ(screen.frame().pager().page, 2);
    screen.chooseUser(QStringLiteral("u-2"));
    // The choice takes effect within the call: nothing is waited for before the page and the rows
    // are checked.
    EXPECT_EQ(screen.frame().pager().page, 0);
    EXPECT_EQ(screen.shownCashUps().size(), 80u);
    for (const auto &cashUp : screen.shownCashUps())
        EXPECT_EQ(cashUp->userGuid, QStringLiteral("u-2"));
    // Hiding the filters keeps the user in force.
    screen.toggleFilters();
    // The first toggle shows the filters and this one hides them again.
    screen.toggleFilters();
    EXPECT_FALSE(screen.filtersShown());
    EXPECT_EQ(screen.shownCashUps().size(), 80u);
    screen.chooseUser(std::nullopt);
    // Lifting the user is a filter run too. The orphan without a sguid does not pass it, so 160
    // come back and not the 161 of the start.
    EXPECT_EQ(screen.shownCashUps().size(), 160u);
}

TEST_F(CashUpHistoryTest, TextTypedDuringTheFetchStillFiltersAfterIt) {
    // Shortened durations let the typed search take effect while the slow answer below is still
    // out.
    const ScopedDurationScale quick(0.05);
    storeCashier(QStringLiteral("u-2"), QStringLiteral("Bob"));
    // The till holds none yet: the whole list is fetched.
    for (auto [guid, user, hour] : {std::tuple{"b-1", "u-2", 9}, {"b-2", "u-1", 10}, {"b-3", "u-2", 11}})
        backend.data().put("cashups",
                           Json{{"guid", guid},
                                {"sguid", "Main"},
                                {"user_id", user},
                                {"cashup_type", 1},
                                {"difference", "0.00"},
                                {"step", 3},
                                {"created_at", toStd(test::rfc1123Text(mayDay(2, hour).toUTC()))}});
    // The answer takes 1.5 seconds, which leaves time to type and to see the search taken over
    // before the list arrives.
    backend.slowDown("GET", "/cashups", 1500);
    // openSettled would wait for the fetch to end, and the text has to be typed before that.
    CashUpManageScreen &screen = openHistory();
    TRY_VERIFY(screen.frame().isLoading());
    QTest::keyClicks(screen.frame().searchField(), QStringLiteral("bob"));
    // Waits until the typed text has reached the filter; only then does it mean something that the
    // list is still loading.
    TRY_COMPARE(screen.filter().search, QStringLiteral("bob"));
    EXPECT_TRUE(screen.frame().isLoading()) << "the search ran while the fetch was still out";
    TRY_VERIFY(!screen.isRefreshing());
    EXPECT_FALSE(screen.frame().isLoading());
    EXPECT_EQ(screen.frame().searchField()->text(), QStringLiteral("bob"));
    QStringList shown;
    for (const auto &cashUp : screen.shownCashUps())
        shown << *cashUp->guid;
    // b-1 and b-3 belong to Bob and come newest first, 11:00 before 09:00; b-2 is u-1's and is
    // filtered out although the same fetch brought it.
    EXPECT_EQ(shown, (QStringList{"b-3", "b-1"}));
    EXPECT_EQ(text("cashUpsCount"), QStringLiteral("Count: 2"));
}

// Checks the refresh by what it leaves behind: the tenders still in the box, and the requests the
// back end recorded.
TEST_F(CashUpHistoryTest, TheRefreshRunsInOrderAtOnce) {
    storeCompleted(2);
    // The settled tenders of a parked sale (a payment and its reversal) go before the list is
    // fetched; a parked sale that holds money keeps its tender.
    for (const char *guid : {"parked", "held"})
        box<Basket>(QStringLiteral("basketBox")).add(test::makeRecord<Basket>([guid](Basket &b) {
            b.guid = QString::fromLatin1(guid);
            b.status = 2;
        }));
    for (const auto &[guid, basket, amount] : {std::tuple{"t-parked", "parked", 5.0}, std::tuple{"t-back", "parked", -5.0},
                                               std::tuple{"t-held", "held", 5.0}})
        box<Tender>(QStringLiteral("tenderBox")).add(test::makeRecord<Tender>([&](Tender &t) {
            // The tenders of "parked" add up to 5.0 - 5.0 = 0, so both go; "held" still has 5.0,
            // so t-held stays.
            t.guid = QString::fromLatin1(guid);
            t.basketGuid = QString::fromLatin1(basket);
            t.amount = amount;
        }));
    // Requests made while the test was set up would otherwise stand before those of the refresh
    // and spoil the check of the first path.
    backend.clearRequests();
    openSettled();
    ASSERT_EQ(box<Tender>(QStringLiteral("tenderBox")).length(), 1);
    EXPECT_EQ(box<Tender>(QStringLiteral("tenderBox")).values().front()->guid, QStringLiteral("t-held"));
    // Paths are kept in the order they arrived. /validation is left out, as it is no part of the
    // order checked here.
    QStringList paths;
    for (const auto &request : backend.requests())
        if (request.path != QStringLiteral("/validation"))
            paths << request.path;
    ASSERT_FALSE(paths.isEmpty());
    // The health check must come before anything else is asked for. After it, either the checksums
    // or the cash-ups themselves show that the list was looked up.
    EXPECT_EQ(paths.front(), QStringLiteral("/health"));
    EXPECT_TRUE(paths.contains(QStringLiteral("/checksums")) || paths.contains(QStringLiteral("/cashups")));
}

} // namespace

namespace {

// The start a till recorded stays the start on every till: the upload carries it, a till that
// fetches the cash-up afresh gets it back, and a later fetch never moves the stored one.
TEST_F(CashUpHistoryTest, AFetchKeepsTheStartTheTillRecorded) {
    const QDateTime started = QDateTime::currentDateTime().addSecs(-600);
    auto cashUp = storeCashUp(QStringLiteral("cu-start"), 0, 3, started);
    // Stored at step 3 it counts as sent, so the flags are cleared to have it uploaded with its
    // start.
    cashUp->isSynced = cashUp->isUploaded = false;
    cashUp->save();
    test::runTask(registry->get<CashUpBloc>().insertCashUpTransporter(cashUp));
    // Without a finished upload the back end would have nothing to give back, and the fetch below
    // could not show anything about the start.
    ASSERT_TRUE(cashUp->isUploaded);

    // Another till (or this one after its site's records were emptied) fetches the whole list.
    box<CashUp>(QStringLiteral("cashUpBox")).clear();
    // The box is empty now, so the cash-up found afterwards can only have come from the back end.
    openSettled();
    ASSERT_EQ(cashUps().size(), 1u);
    ASSERT_TRUE(cashUps().front()->createdAt);
    // A copy of the value, kept to compare with after the second fetch.
    const QDateTime fetched = *cashUps().front()->createdAt;
    // Compared in whole seconds: the start was taken from the clock with its milliseconds, which a
    // time sent as text need not carry.
    EXPECT_EQ(fetched.toSecsSinceEpoch(), started.toSecsSinceEpoch())
        << fetched.toString(Qt::ISODate).toStdString();

    // The back end's time moves; the stored start does not.
    backend.data().put("cashups", Json{{"guid", "cu-start"},
                                       {"created_at", toStd(test::rfc1123Text(started.addSecs(135)))}});
    // A second screen runs the refresh again, this time with the cash-up already in the box and
    // the back end's start 135 seconds later.
    openSettled();
    ASSERT_EQ(cashUps().size(), 1u);
    // Compared exactly this time, as the stored value must not have been touched at all.
    EXPECT_EQ(cashUps().front()->createdAt, fetched);
}

} // namespace
