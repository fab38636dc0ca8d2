// The sales table and the sales history over a signed-in till's stores and the stand-in back end:
// the table's columns by window width, its kinds and cells; the history's opening list, filters,
// debounced search, paging, empty states, layout by width and its delayed refresh.
#include "components/record_choosers.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "components/v_date_picker.h"
#include "components/v_text_fields.h"
#include "models/community.h"
#include "models/local_config.h"
#include "shell/tab_navigator.h"
#include "support/async.h"
#include "support/wait.h"
#include "till/sales_history_screen.h"
#include "till/sales_table.h"
#include "till/till_basket.h"
#include "till_fixture.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <climits>

using namespace vantro;

namespace {

// The date and time are taken as local time, and every basket time in the tests comes through
// here, so stored and expected times share one zone. The day must be a valid day of March 2024.
QDateTime historyDay(int day, int hour, int minute = 0, int second = 0) {
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute, second));
}

QStringList historyNumbers(const SalesHistoryIndex::Baskets &baskets) {
    QStringList numbers;
    for (const auto &basket : baskets)
        numbers << basket->documentNumber.value_or(QStringLiteral("<none>"));
    return numbers;
}

// The base of the table, index and page tests. It stores records straight into the till's boxes,
// opens the page on the root stack and puts the process-wide timings back afterwards, so a test
// may change them freely.
class SalesHistoryFixture : public test::TillFixture {
protected:
    void SetUp() override {
        TillFixture::SetUp();
        // Copied before the test body runs, as the tests write through the reference that
        // salesHistoryTimings() returns.
        m_savedTimings = salesHistoryTimings();
    }
    // A page still open may have a fetch running, so the teardown waits for it before the base
    // class takes down the fixture under it. The pointer clears itself when the page is deleted,
    // which ends the wait at once. A timeout is an EXPECT, not an ASSERT, so the rest of the
    // teardown still runs and the timings are restored.
    void TearDown() override {
        if (m_history) {
            EXPECT_TRUE(test::waitFor([this] { return !m_history || !m_history->isFetching(); }, 20000));
        }
        TillFixture::TearDown();
        salesHistoryTimings() = m_savedTimings;
    }

public:
    // Adds a basket that passes an unfiltered run of the history's filters unless the test changes
    // it: it has a site, a cashier and a total. It is public because the cases of the empty-state
    // test call it from outside the class. The returned basket is the very object put into the
    // box, so a test can change it and call save() or remove() on it.
    std::shared_ptr<Basket> storeBasket(const QString &number, std::optional<qint64> status,
                                        std::optional<QDateTime> when,
                                        const std::function<void(Basket &)> &more = {}) {
        auto basket = test::makeRecord<Basket>([&](Basket &b) {
            // Derived from the number, so two baskets stored under one number share a guid as
            // well.
            b.guid = QStringLiteral("g-") + number;
            b.documentNumber = number;
            b.status = status;
            b.updatedAt = when;
            // Site and cashier are both set because a filter run drops baskets lacking either;
            // tests of that rule reset one of them through the callback.
            b.sguid = QStringLiteral("Main");
            b.cashierGuid = QStringLiteral("u1");
            b.excl = 8.7;
            b.incl = 10.0;
            b.isSynced = true;
            // Runs last, so the callback can override or reset any of the defaults above.
            if (more)
                more(b);
        });
        box<Basket>(QStringLiteral("basketBox")).add(basket);
        return basket;
    }

protected:
    // Type and live flag are strings, as the model keeps them. With the defaults the customer is
    // offered by the customer dropdown; a type of "1" or a live flag of "0" keeps it out.
    void storeCommunity(const QString &guid, const QString &name, const QString &type = "0",
                        const QString &live = "1") {
        box<Community>(QStringLiteral("communityBox")).add(test::makeRecord<Community>([&](Community &c) {
            c.guid = guid;
            c.name = name;
            c.type = type;
            c.live = live;
            c.isSynced = true; // as the back end's customers arrive
        }));
    }

    // The page on the root stack, shown at that width.
    SalesHistoryScreen &openHistory(int width = 1300) {
        router->addRoute(QStringLiteral("/till/history"), [](const ScreenContext &context) -> QWidget * {
            return new SalesHistoryScreen(context);
        });
        // The router builds the page from the route just added, so each call gives a new page even
        // when an earlier one has been closed.
        auto *screen = qobject_cast<SalesHistoryScreen *>(router->pushNamed(QStringLiteral("/till/history")));
        // Set before anything else is done with the page: listed() reads it and the teardown waits
        // on it.
        m_history = screen;
        stack.resize(width, 800);
        stack.show();
        // Lets the show and resize events reach the page, so that its layout for the given width
        // is in place before a test looks at it.
        QCoreApplication::processEvents();
        return *screen;
    }
    // The whole filtered list across the pages, not just the page on show; it needs a page opened
    // first.
    QStringList listed() const { return historyNumbers(m_history->listedBaskets()); }
    // Gives "<hidden>" for a label that is missing or not shown, so comparing a text checks its
    // visibility too. Visibility is asked relative to the stack, which makes the answer
    // independent of whether the window itself is on screen.
    QString text(const char *name) const {
        auto *label = stack.findChild<QLabel *>(QLatin1String(name));
        return label && label->isVisibleTo(&stack) ? label->text() : QStringLiteral("<hidden>");
    }
    // False for a missing widget as well as a hidden one, so a layout may either hide a part or
    // not build it.
    bool shows(const char *name) const {
        auto *widget = stack.findChild<QWidget *>(QLatin1String(name));
        return widget && widget->isVisibleTo(&stack);
    }

    // A guarded pointer: it turns null when the page is deleted, which the teardown relies on and
    // the closing test checks.
    QPointer<SalesHistoryScreen> m_history;
    // Held by the fixture rather than by the test body, so it is still there while the tab's
    // widgets live on in the stack.
    std::unique_ptr<ScreenContext> tabContext; // the till tab's, for the basket panel

private:
    SalesHistoryTimings m_savedTimings;
};

// ---- The sales table ----

struct SalesKindCase {
    // Empty stands for a basket without a status, which must still get a label.
    std::optional<qint64> status;
    // The total without tax; its sign is what tells a refund from a sale.
    std::optional<double> excl;
    const char *label;
    QRgb color;
};

class SalesTableKindTest : public ::testing::TestWithParam<SalesKindCase> {};

// Works on a bare basket in memory, as the kind follows from the status and the total without any
// store.
TEST_P(SalesTableKindTest, ShowsTheKindOfTheBasket) {
    Basket basket;
    basket.status = GetParam().status;
    basket.excl = GetParam().excl;
    const StatusInfo info = sales_table::transactionInfo(basket);
    EXPECT_EQ(info.label, QString::fromLatin1(GetParam().label));
    EXPECT_EQ(info.color, QColor(GetParam().color));
}

// Status 3 is split by the sign of the total: -5.0 gives "Refund", while 5.0, 0.0 and a missing
// total give "Sale". The sign counts for no other status here, so status 4 with -5.0 stays "Void".
// Status 0, 7 and a missing one fall back to "Basket" in black, which differs from the grey of a
// real open basket with status 1.
INSTANTIATE_TEST_SUITE_P(Statuses, SalesTableKindTest,
                         ::testing::Values(SalesKindCase{1, 5.0, "Basket", 0xFF9E9E9E},
                                           SalesKindCase{2, 5.0, "Parked", 0xFF2196F3},
                                           SalesKindCase{3, 5.0, "Sale", 0xFF4CAF50},
                                           SalesKindCase{3, 0.0, "Sale", 0xFF4CAF50},
                                           SalesKindCase{3, std::nullopt, "Sale", 0xFF4CAF50},
                                           SalesKindCase{3, -5.0, "Refund", 0xFFFF9800},
                                           SalesKindCase{4, -5.0, "Void", 0xFFFF5722},
                                           SalesKindCase{5, 5.0, "Account Payment", 0xFF009688},
                                           SalesKindCase{6, 5.0, "Petty Cash", 0xFF3F51B5},
                                           SalesKindCase{0, 5.0, "Basket", 0xFF000000},
                                           SalesKindCase{7, -5.0, "Basket", 0xFF000000},
                                           SalesKindCase{std::nullopt, 5.0, "Basket", 0xFF000000}));

struct SalesWidthCase {
    int width;
    sales_table::Layout layout;
    QStringList headings;
};

// Tests the table on its own, without the history page around it. The window owns the table, so
// dropping the window drops both.
class SalesTableTest : public SalesHistoryFixture {
protected:
    // The table goes first, as it was made with the context of the fixture that the base teardown
    // takes down.
    void TearDown() override {
        m_window.reset();
        SalesHistoryFixture::TearDown();
    }
    // The table alone on a window of that width, with two baskets: an unsynced sale of a known
    // cashier and customer, and one naming neither with no total.
    VTableSales &openTable(int width) {
        // Stored before the table is filled, so the customer's name can be found for the first
        // basket.
        storeCommunity(QStringLiteral("c-1"), QStringLiteral("Acme"));
        m_window = std::make_unique<QWidget>();
        m_window->resize(width, 600);
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *table = new VTableSales(*context, m_window.get());
        layout->addWidget(table);
        // The two calls in the braces run in the order written, so S-1 is row 0 and S-2 is row 1.
        // The table shows them in the order given, even though S-2 is the later one.
        table->setBaskets({storeBasket(QStringLiteral("S-1"), 3, historyDay(1, 14, 30),
                                       [](Basket &b) {
                                           // One decimal here, so the expected "12.50" shows that
                                           // the table pads a total to two.
                                           b.incl = 12.5;
                                           b.communityGuid = QStringLiteral("c-1");
                                           // Overrides the synced default; this is what sets the
                                           // unsynced mark on row 0 and leaves row 1 without it.
                                           b.isSynced = false;
                                       }),
                           storeBasket(QStringLiteral("S-2"), 4, historyDay(2, 9, 5, 7), [](Basket &b) {
                               // A missing total, not a zero one; the table shows it as "0.0".
                               b.incl.reset();
                               // Neither this cashier nor the customer below is stored, so the
                               // lookup of their names finds nothing.
                               b.cashierGuid = QStringLiteral("nobody");
                               b.communityGuid = QStringLiteral("no-customer");
                           })});
        m_window->show();
        // The table picks its columns by the window's width, so the resize has to be delivered
        // before the model is read.
        QCoreApplication::processEvents();
        return *table;
    }
    static QStringList headings(const VTableSales &table) {
        QStringList out;
        for (int c = 0; c < table.salesModel().columnCount(); ++c)
            out << table.salesModel().headerData(c, Qt::Horizontal).toString();
        return out;
    }
    // Reads the model directly with the role asked for, so the cells are checked without painting
    // the table.
    static QVariant cell(const VTableSales &table, int row, int column, int role = Qt::DisplayRole) {
        return table.salesModel().index(row, column).data(role);
    }
    std::unique_ptr<QWidget> m_window;
};

// The fixture already derives from the test base class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in that base a second time.
class SalesTableWidthTest : public SalesTableTest, public ::testing::WithParamInterface<SalesWidthCase> {};

TEST_P(SalesTableWidthTest, ChoosesItsColumnsByTheWindowWidth) {
    VTableSales &table = openTable(GetParam().width);
    EXPECT_EQ(table.layoutMode(), GetParam().layout);
    EXPECT_EQ(headings(table), GetParam().headings);
    // The unsynced mark and the number lead every layout.
    EXPECT_TRUE(cell(table, 0, 0, sales_table::UnsyncedRole).toBool());
    // The second basket keeps the synced default of storeBasket().
    EXPECT_FALSE(cell(table, 1, 0, sales_table::UnsyncedRole).toBool());
    EXPECT_EQ(cell(table, 0, 0).toString(), QStringLiteral("S-1"));
}

// Each limit is tested from both sides: 1200 is the first wide width and 1199 the last narrow one,
// 400 is still narrow and 399 very narrow. Both limits therefore belong to the wider layout.
INSTANTIATE_TEST_SUITE_P(
    Breakpoints, SalesTableWidthTest,
    ::testing::Values(SalesWidthCase{1200,
                                     sales_table::Layout::wide,
                                     {"Sale ID", "Sale Date", "Cashier", "Customer", "Transaction",
                                      "Incl. Total"}},
                      SalesWidthCase{1199, sales_table::Layout::narrow, {"Sale", "Transaction"}},
                      SalesWidthCase{400, sales_table::Layout::narrow, {"Sale", "Transaction"}},
                      SalesWidthCase{399, sales_table::Layout::veryNarrow, {"Sale"}}));

TEST_F(SalesTableTest, WideRowsShowEachFieldInItsColumn) {
    VTableSales &table = openTable(1300);
    // The time is shown to the second even when the seconds are zero.
    const QStringList first{"S-1", "2024-03-01 at 14:30:00", "Ann Bee", "Acme", "Sale", "12.50"};
    // An unknown cashier or customer leaves its cell empty in the wide layout, where the column
    // cannot be dropped for a single row.
    const QStringList second{"S-2", "2024-03-02 at 09:05:07", "", "", "Void", "0.0"};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(cell(table, 0, c).toString(), first[c]) << c;
        EXPECT_EQ(cell(table, 1, c).toString(), second[c]) << c;
    }
    EXPECT_EQ(cell(table, 0, 4, sales_table::PillColorRole).value<QColor>(), QColor(0xFF4CAF50));
    // The role carries a set of flags, so the horizontal part is masked out and a vertical flag
    // beside it does not matter.
    EXPECT_EQ(cell(table, 0, 5, Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));
    EXPECT_EQ(table.rowHeight(0), 50);
}

TEST_F(SalesTableTest, NarrowRowsStackTheFieldsUnderTheNumber) {
    // One width for each of the two stacked layouts: 1000 has the kind in a second column, 300 has
    // a single column.
    for (int width : {1000, 300}) {
        VTableSales &table = openTable(width);
        EXPECT_EQ(cell(table, 0, 0, sales_table::DetailLinesRole).toStringList(),
                  QStringList({"2024-03-01 at 14:30:00", "Cashier: Ann Bee", "Customer: Acme",
                               "Incl. Total: 12.50"}));
        // No cashier or customer lines for names that are not stored.
        EXPECT_EQ(cell(table, 1, 0, sales_table::DetailLinesRole).toStringList(),
                  QStringList({"2024-03-02 at 09:05:07", "Incl. Total: 0.0"}));
        // The kind beside the number below 400, in its own column above.
        const int pillColumn = width < 400 ? 0 : 1;
        EXPECT_EQ(cell(table, 1, pillColumn, sales_table::PillTextRole).toString(), QStringLiteral("Void"));
        // The first row stacks four lines under its number and the second just two, so the height
        // has to follow the content, within 50 and 135.
        EXPECT_GT(table.rowHeight(0), table.rowHeight(1));
        EXPECT_GE(table.rowHeight(1), 50);
        EXPECT_LE(table.rowHeight(0), 135);
        // openTable() stores its records anew for the next width, so the old window goes first and
        // then both boxes are emptied; otherwise the second round would find the records of the
        // first as well.
        m_window.reset();
        box<Basket>(QStringLiteral("basketBox")).base().clear();
        box<Community>(QStringLiteral("communityBox")).base().clear();
    }
}

// Going from 1300 to 500 crosses the limit at 1200. The columns change while the baskets already
// set stay in the model, without another setBaskets().
TEST_F(SalesTableTest, FollowsTheWindowWhenItIsResized) {
    VTableSales &table = openTable(1300);
    m_window->resize(500, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(table.layoutMode(), sales_table::Layout::narrow);
    EXPECT_EQ(table.salesModel().rowCount(), 2);
}

// ---- The index ----

class SalesHistoryIndexTest : public SalesHistoryFixture {
protected:
    db::Box<Basket> baskets() { return box<Basket>(QStringLiteral("basketBox")); }
    static QStringList numbers(const SalesHistoryIndex::Listing &listing) { return historyNumbers(listing.all()); }
    // Leaves every other condition unset, so the result depends on the text and on the site and
    // cashier that any filter run asks for.
    static SalesHistoryFilter searchFor(const char *text) {
        SalesHistoryFilter filter;
        filter.search = QString::fromLatin1(text);
        return filter;
    }
    // What an index made now lists, for the one that followed the box to agree with.
    QStringList freshly(const std::optional<SalesHistoryFilter> &filter = std::nullopt) {
        // Built from the box at the time of the call. With no filter it takes listed(), which also
        // holds baskets without a site or cashier; with one it takes filtered(), which drops them.
        SalesHistoryIndex fresh(baskets());
        return numbers(filter ? fresh.filtered(*filter) : fresh.listed());
    }
};

TEST_F(SalesHistoryIndexTest, BasketsOfTheSameTimeKeepTheirBoxOrder) {
    const QDateTime noon = historyDay(1, 12);
    // Kept so that it can be saved again later without a change to its time.
    auto first = storeBasket(QStringLiteral("S-1"), 3, noon);
    storeBasket(QStringLiteral("S-2"), 3, historyDay(1, 13));
    storeBasket(QStringLiteral("S-3"), 4, noon);
    // A basket without a time sorts behind all those with one.
    storeBasket(QStringLiteral("S-4"), 3, std::nullopt);
    storeBasket(QStringLiteral("S-5"), 5, noon);
    SalesHistoryIndex index(baskets());
    const QStringList expected{"S-2", "S-1", "S-3", "S-5", "S-4"};
    // S-2 at 13:00 leads, the three baskets of 12:00 follow in the order they were stored, and the
    // untimed S-4 closes the list.
    EXPECT_EQ(numbers(index.listed()), expected);
    EXPECT_EQ(numbers(index.filtered({})), expected);
    // Written after the index was made: a basket of the same time comes after those of the box
    // before it, a basket saved again keeps its place among them.
    storeBasket(QStringLiteral("S-6"), 3, noon);
    // Nothing in the order has changed, so S-1 must stay ahead of S-3. An index that treated each
    // save as a new basket would move it behind S-6.
    first->save();
    const QStringList later{"S-2", "S-1", "S-3", "S-5", "S-6", "S-4"};
    EXPECT_EQ(numbers(index.listed()), later);
    // All the numbers contain "s-", so this runs the search over the caught-up order without
    // dropping anything.
    EXPECT_EQ(numbers(index.filtered(searchFor("s-"))), later);
    EXPECT_EQ(freshly(), later);
}

TEST_F(SalesHistoryIndexTest, FollowsTheBasketsWrittenAfterItWasMade) {
    storeBasket(QStringLiteral("S-1"), 3, historyDay(1, 10));
    auto second = storeBasket(QStringLiteral("S-2"), 3, historyDay(2, 10));
    auto open = storeBasket(QStringLiteral("B-1"), 1, historyDay(1, 12));
    SalesHistoryIndex index(baskets());
    // A listing taken now and looked at again after the writes: it must not follow them.
    const SalesHistoryIndex::Listing before = index.listed();
    EXPECT_EQ(numbers(before), QStringList({"S-2", "S-1"}));
    index.prepareSearch(); // the texts of the baskets met so far are made

    // Falls at 11:00, between two baskets already known, so it has to be put in the middle of the
    // order rather than at either end.
    storeBasket(QStringLiteral("S-3"), 3, historyDay(1, 11), [](Basket &b) { b.incl = 45.5; });
    second->status = 4;
    // Moves S-2 from 2 March to 3 March. Its search text was already made by prepareSearch(), so
    // it has to be made again along with the move.
    second->updatedAt = historyDay(3, 9);
    second->incl = 0.0;
    second->save();
    open->status = 3; // completed: listed from now on
    open->save();
    storeBasket(QStringLiteral("P-1"), 2, historyDay(4, 9)); // parked: never listed
    // S-2 on 3 March leads; then come the baskets of 1 March: B-1 at 12:00, S-3 at 11:00 and S-1
    // at 10:00.
    const QStringList listed{"S-2", "B-1", "S-3", "S-1"};
    EXPECT_EQ(numbers(index.listed()), listed);
    EXPECT_EQ(freshly(), listed);
    EXPECT_EQ(numbers(index.filtered(searchFor("45.5"))), QStringList{"S-3"});
    EXPECT_EQ(numbers(index.filtered(searchFor("2024-03-03"))), QStringList{"S-2"});
    EXPECT_TRUE(numbers(index.filtered(searchFor("2024-03-02"))).isEmpty()); // its old time
    SalesHistoryFilter voids;
    voids.status = 4;
    EXPECT_EQ(numbers(index.filtered(voids)), QStringList{"S-2"});
    // A list made earlier keeps what it listed.
    EXPECT_EQ(numbers(before), QStringList({"S-2", "S-1"}));
    // The pointers are compared: the listing holds the stored basket itself, not a copy. Its place
    // in that list is kept although its values have changed since.
    EXPECT_EQ(before.all()[0], second);
}

TEST_F(SalesHistoryIndexTest, ForgetsADeletedBasket) {
    storeBasket(QStringLiteral("S-1"), 3, historyDay(1, 10));
    auto gone = storeBasket(QStringLiteral("S-2"), 3, historyDay(2, 10));
    storeBasket(QStringLiteral("S-3"), 3, historyDay(3, 10));
    SalesHistoryIndex index(baskets());
    // Taken with a search before the removal, to show that a filtered listing also outlives the
    // basket's place in the box.
    const SalesHistoryIndex::Listing before = index.filtered(searchFor("s-"));
    gone->remove();
    EXPECT_EQ(numbers(index.listed()), QStringList({"S-3", "S-1"}));
    // The text of the removed basket must go with it, or the search would still find it.
    EXPECT_TRUE(numbers(index.filtered(searchFor("s-2"))).isEmpty());
    EXPECT_EQ(numbers(index.filtered(searchFor("s-"))), QStringList({"S-3", "S-1"}));
    EXPECT_EQ(numbers(before), QStringList({"S-3", "S-2", "S-1"}));
    // Stored again under a new key, it is listed again.
    storeBasket(QStringLiteral("S-2"), 3, historyDay(2, 10));
    // The new basket has the old time and number, and it takes the same place between S-3 and S-1.
    EXPECT_EQ(numbers(index.filtered(searchFor("s-"))), QStringList({"S-3", "S-2", "S-1"}));
}

TEST_F(SalesHistoryIndexTest, ManyWritesAtOnceMakeItReadTheBoxAgain) {
    storeBasket(QStringLiteral("S-0"), 3, historyDay(1, 10));
    SalesHistoryIndex index(baskets());
    EXPECT_EQ(index.listed().size(), 1u);
    // Makes the search texts before the big write, so that the search at the end would show any
    // left over from the old reading.
    index.prepareSearch();
    std::vector<std::shared_ptr<Basket>> many;
    for (int i = 1; i <= 700; ++i)
        many.push_back(test::makeRecord<Basket>([i](Basket &b) {
            b.documentNumber = QStringLiteral("S-%1").arg(i);
            // Every seventh basket is open and therefore not listed: 100 of the 700.
            b.status = i % 7 == 0 ? 1 : 3;
            // Just five different times for 700 baskets, so most of the order rests on the box
            // order among equal times.
            b.updatedAt = historyDay(1 + i % 5, 9);
            b.sguid = QStringLiteral("Main");
            b.cashierGuid = QStringLiteral("u1");
        }));
    // All of them arrive in one write, before the index is asked for anything again.
    baskets().addAll(many);
    const QStringList listed = numbers(index.listed());
    // 600 of the new baskets and S-0 from before.
    EXPECT_EQ(listed.size(), 601);
    EXPECT_EQ(listed, freshly());
    EXPECT_EQ(numbers(index.filtered(searchFor("s-7"))), freshly(searchFor("s-7")));
}

// Dozens of writes since the index was made are caught up in one pass over the order, not by a
// new reading: new sales (the newest, the oldest, one at a time already listed, one without a
// time), baskets saved with new times, reopened, voided, removed and replaced, all in one batch;
// the index then lists and searches what a fresh one does, and a listing made before keeps its own.
TEST_F(SalesHistoryIndexTest, ManyWritesAreCaughtUpAsAFreshIndexListsThem) {
    std::vector<std::shared_ptr<Basket>> stored;
    // Spreads 60 baskets over 20 days, with ten hours and three minutes values between them; every
    // ninth has status 4. Number 25, for instance, lands on 6 March at 13:20.
    for (int i = 0; i < 60; ++i)
        stored.push_back(storeBasket(QStringLiteral("S-%1").arg(i), i % 9 == 0 ? 4 : 3,
                                     historyDay(1 + i % 20, 8 + i % 10, i % 3 * 20)));
    SalesHistoryIndex index(baskets());
    const SalesHistoryIndex::Listing before = index.listed();
    // The numbers are copied out as text now, so the later comparison does not lean on the listing
    // under test.
    const QStringList listedBefore = numbers(before);
    index.prepareSearch();
    // One reading of the box so far; making the search texts does not count as another.
    EXPECT_EQ(index.builds(), 1);

    // With i of 0, 5 and 10 the times are 1 March 08:00, 6 March 13:00 and 11 March 08:00, which
    // are those of S-0, S-45 and S-30. These must come behind the baskets already there. The other
    // eleven fall on 25 March, one minute apart, and are the newest.
    for (int i = 0; i < 14; ++i) // new sales, some at times already listed
        storeBasket(QStringLiteral("N-%1").arg(i), 3, i % 5 == 0 ? historyDay(1 + i, 8 + i % 10) : historyDay(25, 9, i));
    storeBasket(QStringLiteral("N-old"), 3, historyDay(1, 0));
    storeBasket(QStringLiteral("N-untimed"), 3, std::nullopt);
    // Twelve baskets move to four shared times on 21 to 24 March, so those that meet there must be
    // put in box order among themselves.
    for (int i = 1; i < 60; i += 5) { // saved again with a new time
        stored[size_t(i)]->updatedAt = historyDay(21 + i % 4, 12);
        stored[size_t(i)]->save();
    }
    // Five baskets: 2, 14, 26, 38 and 50. Number 26 has also just been given a new time, so one
    // basket carries two changes in the same batch.
    for (int i = 2; i < 60; i += 12) { // reopened: listed no more
        stored[size_t(i)]->status = 1;
        stored[size_t(i)]->save();
    }
    // The time is left alone, so the place in the order holds while status and total change; the
    // search text and the status filter must follow.
    for (int i = 3; i < 60; i += 10) { // voided in place
        stored[size_t(i)]->status = 5;
        stored[size_t(i)]->incl = 0.0;
        stored[size_t(i)]->save();
    }
    // Eight baskets, none of them among the five reopened, so the two groups can be subtracted
    // separately in the count below. Some were saved again above, and their removal must win.
    for (int i = 4; i < 60; i += 7)
        stored[size_t(i)]->remove();
    // A second object put under the key of the first: the index has to let go of the old basket
    // and take the new one with its number and time, while the count stays the same.
    auto replaced = std::make_shared<Basket>(*stored[5]);
    replaced->documentNumber = QStringLiteral("S-5-again");
    replaced->updatedAt = historyDay(2, 6);
    baskets().put(*stored[5]->key(), replaced);

    const QStringList listed = numbers(index.listed());
    // Still one: the batch was caught up without reading the box again.
    EXPECT_EQ(index.builds(), 1);
    EXPECT_EQ(listed, freshly());
    // The 16 are the fourteen numbered new sales, the oldest and the untimed one, which makes 63.
    EXPECT_EQ(listed.size(), 60 + 16 - 5 - 8); // the reopened and the removed gone
    // The texts cover the new baskets, the replaced one, every number, the dates from 20 March on
    // by their first digit, and the empty search, which still runs the filter.
    for (const char *text : {"n-", "s-5", "s-", "2024-03-2", ""})
        EXPECT_EQ(numbers(index.filtered(searchFor(text))), freshly(searchFor(text))) << text;
    SalesHistoryFilter voids;
    voids.status = 5;
    EXPECT_EQ(numbers(index.filtered(voids)), freshly(voids));
    // Neither the moves nor the removals may reach a listing handed out earlier.
    EXPECT_EQ(numbers(before), listedBefore);
    // A few more are caught up one by one, as after a single sale.
    storeBasket(QStringLiteral("L-1"), 3, historyDay(28, 9));
    // Number 6 was moved to 23 March in the batch, so it has to be found at its new place to be
    // taken out.
    stored[6]->remove();
    EXPECT_EQ(numbers(index.listed()), freshly());
    EXPECT_EQ(index.builds(), 1);
}

// Past the size at which the order is sorted on a thread of its own, the newest page is picked
// from the times at once and the other pages follow the sorted order.
TEST_F(SalesHistoryIndexTest, ALargeBoxGivesItsNewestPageAndTheWholeOrder) {
    // Must stay above the size at which the index sorts on its own thread, or the test no longer
    // reaches that path.
    constexpr int kCount = 40000;
    std::vector<std::shared_ptr<Basket>> all;
    std::vector<std::pair<qint64, int>> expected; // time, box position
    const QDateTime start = historyDay(1, 0);
    for (int i = 0; i < kCount; ++i) {
        // 7919 shares no factor with 40000, so the product modulo 40000 takes each value from 0 to
        // 39999 once, in a scattered order. Halving it gives each step from 0 to 19999 to exactly
        // two baskets. For i = 1 that is 7919 / 2 = 3959.
        const int step = int(qint64(i) * 7919 % kCount) / 2; // two baskets to each time
        all.push_back(test::makeRecord<Basket>([&](Basket &b) {
            b.documentNumber = QStringLiteral("S-%1").arg(i);
            // Every hundredth basket is parked, which leaves 39600 to list.
            b.status = i % 100 == 0 ? 2 : 3;
            // One basket in 250 gets no time, 160 in all. None of them is parked, since i % 250 ==
            // 1 never falls on a multiple of 100, so all 160 are listed.
            if (i % 250 != 1)
                b.updatedAt = start.addSecs(qint64(step) * 60);
            b.sguid = QStringLiteral("Main");
            b.cashierGuid = QStringLiteral("u1");
        }));
        if (i % 100 != 0)
            expected.emplace_back(i % 250 != 1 ? start.addSecs(qint64(step) * 60).toMSecsSinceEpoch() : LLONG_MIN, i);
    }
    baskets().addAll(all);
    // Stable, as the pairs were added in box order and baskets of one time must keep it. The
    // untimed ones carry the smallest possible value and so end up last.
    std::stable_sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList wanted;
    for (const auto &[when, position] : expected)
        wanted << QStringLiteral("S-%1").arg(position);

    SalesHistoryIndex index(baskets());
    // The argument is the size of the first page wanted at once; the listing still counts all the
    // baskets.
    const SalesHistoryIndex::Listing listed = index.listed(50);
    ASSERT_EQ(listed.size(), expected.size());
    EXPECT_EQ(historyNumbers(listed.slice(0, 50)), wanted.mid(0, 50));
    // Starts inside the first page and runs on beyond it, so the part picked early and the part
    // from the sorted order have to fit together without a gap or a repeat.
    EXPECT_EQ(historyNumbers(listed.slice(30, 50)), wanted.mid(30, 50));
    // Asks for 50 where 20 are left: a slice is cut off at the end of the list.
    EXPECT_EQ(historyNumbers(listed.slice(listed.size() - 20, 50)), wanted.mid(wanted.size() - 20));
    EXPECT_EQ(numbers(listed), wanted);
    EXPECT_EQ(numbers(index.filtered({})), wanted);
    // The texts made in steps and by the search itself: found alike in each part.
    EXPECT_FALSE(index.prepareSome(15000));
    // The second call brings the total to 30000 of 40000 at most, so texts are still to be made
    // and the answer stays false. The search below has to make the rest itself.
    EXPECT_FALSE(index.prepareSome(15000));
    for (const char *text : {"s-39", "s-3917", "s-1"}) {
        QStringList found;
        // Runs over the list already in order, so the expected matches come out in the order the
        // index must give them.
        for (const QString &number : wanted)
            if (number.toLower().contains(QString::fromLatin1(text)))
                found << number;
        EXPECT_EQ(numbers(index.filtered(searchFor(text))), found) << text;
    }
    // True now with a step of just one, as the searches have made every text that was left.
    EXPECT_TRUE(index.prepareSome(1));
}

// ---- The sales history ----

// The page keeps its index beside the basket store: an opening after writes made while the page
// was closed (a sale finished, one voided, one reopened, one removed, a fetched record, a search's
// text made before) lists, and searches, what an index made afresh does.
TEST_F(SalesHistoryIndexTest, AnOpeningAfterWritesListsWhatAFreshIndexDoes) {
    // S-4, S-8 and S-12 have status 4, the others 3, all of them listed, over the first three days
    // of March.
    for (int i = 1; i <= 12; ++i)
        storeBasket(QStringLiteral("S-%1").arg(i), i % 4 == 0 ? 4 : 3, historyDay(1 + i % 3, 9 + i));
    SalesHistoryScreen &first = openHistory();
    first.searchField()->setText(QStringLiteral("s-1"));
    // Filters at once instead of waiting for the pause after typing.
    first.filterBaskets();
    EXPECT_EQ(listed(), freshly(searchFor("s-1")));
    // Closes the page directly, which also clears m_history. The writes that follow happen with no
    // page open.
    delete &first;

    // Finds the stored basket by its number, as the ones made above were not kept. It gives null
    // for an unknown number, so it must be asked before a number is changed or its basket removed.
    const auto stored = [&](const QString &number) {
        for (const auto &basket : baskets().values())
            if (basket->documentNumber == number)
                return basket;
        return std::shared_ptr<Basket>();
    };
    storeBasket(QStringLiteral("S-13"), 3, historyDay(3, 8));
    auto voided = stored(QStringLiteral("S-2"));
    voided->status = 5;
    voided->save();
    auto reopened = stored(QStringLiteral("S-3"));
    reopened->status = 1;
    reopened->save();
    stored(QStringLiteral("S-5"))->remove();
    const auto old = stored(QStringLiteral("S-10"));
    // A copy put under the same key, as a record coming from the back end replaces the stored one.
    // S-10 is then gone from the list and S-100 stands in its place.
    auto fetched = std::make_shared<Basket>(*old);
    fetched->updatedAt = historyDay(4, 7);
    fetched->documentNumber = QStringLiteral("S-100");
    baskets().put(*old->key(), fetched);

    SalesHistoryScreen &again = openHistory();
    EXPECT_EQ(listed(), freshly());
    // Its time of 4 March is later than any other in the box.
    EXPECT_EQ(listed().first(), QStringLiteral("S-100"));
    // Goes from a search to a narrower one, then to a wider one and to none, so a result built on
    // the previous one would show where it must not. "s-10" finds just S-100, the number that
    // replaced S-10.
    for (const char *text : {"s-1", "s-10", "s-", ""}) {
        again.searchField()->setText(QString::fromLatin1(text));
        again.filterBaskets();
        EXPECT_EQ(listed(), freshly(searchFor(text))) << text;
    }
}

TEST_F(SalesHistoryFixture, OpensWithEveryFinishedBasketLatestFirst) {
    storeBasket(QStringLiteral("S-1"), 3, historyDay(1, 10));
    storeBasket(QStringLiteral("S-2"), 1, historyDay(1, 11));
    storeBasket(QStringLiteral("S-3"), 2, historyDay(1, 11));
    storeBasket(QStringLiteral("S-4"), 4, historyDay(2, 9));
    storeBasket(QStringLiteral("S-5"), 7, historyDay(1, 12));
    storeBasket(QStringLiteral("S-6"), 3, std::nullopt);
    // Without a time it goes last, behind even the earliest timed basket.
    storeBasket(QStringLiteral("S-7"), 5, historyDay(3, 8), [](Basket &b) { b.cashierGuid.reset(); });
    storeBasket(QStringLiteral("S-8"), 6, historyDay(1, 9), [](Basket &b) { b.sguid.reset(); });
    SalesHistoryScreen &history = openHistory();
    // S-2 and S-3 with status 1 and 2 are left out. S-5 is listed although 7 is not one of the
    // named kinds, and so are S-7 without a cashier and S-8 without a site, as no filter has run
    // yet.
    EXPECT_EQ(listed(), QStringList({"S-7", "S-4", "S-5", "S-1", "S-8", "S-6"}));
    EXPECT_EQ(text("historyCount"), QStringLiteral("Count: 6"));
    EXPECT_EQ(history.table()->salesModel().rowCount(), 6);
    // Any filter run drops the baskets without a cashier or a site, open and parked stay out.
    history.filterBaskets();
    EXPECT_EQ(listed(), QStringList({"S-4", "S-5", "S-1", "S-6"}));
    EXPECT_EQ(text("historyCount"), QStringLiteral("Count: 4"));
}

// One way of filtering the open page and the numbers it must leave, latest first. The name becomes
// part of the test's name, so it may hold only letters, digits and underscores.
struct HistoryFilterCase {
    const char *name;
    std::function<void(SalesHistoryScreen &)> choose;
    QStringList expected;
};

class SalesHistoryFilterTest : public SalesHistoryFixture,
                               public ::testing::WithParamInterface<HistoryFilterCase> {};

// All the cases share these six baskets, which are chosen so that each condition keeps some and
// drops others. A change to one of them has to be checked against every case in the table below.
TEST_P(SalesHistoryFilterTest, KeepsTheMatchingBaskets) {
    storeBasket(QStringLiteral("S-100"), 3, historyDay(1, 14, 30), [](Basket &b) {
        b.incl = 12.5;
        b.communityGuid = QStringLiteral("c-1");
    });
    storeBasket(QStringLiteral("S-200"), 4, historyDay(2, 9, 15, 5), [](Basket &b) {
        b.incl = 12.0;
        b.cashierGuid = QStringLiteral("u2");
    });
    storeBasket(QStringLiteral("S-300"), 5, historyDay(3, 18), [](Basket &b) {
        b.incl = 99.99;
        b.communityGuid = QStringLiteral("c-2");
    });
    // Exactly at midnight, so the range of 2 March has to include its first moment.
    storeBasket(QStringLiteral("PO-400"), 6, historyDay(2, 0), [](Basket &b) {
        b.incl = 7.25;
        b.cashierGuid = QStringLiteral("u2");
        b.communityGuid = QStringLiteral("c-1");
    });
    // Just outside a range of 2 March on either side.
    storeBasket(QStringLiteral("R-500"), 3, historyDay(1, 23, 59, 59),
                [](Basket &b) { b.communityGuid = "c-9"; });
    // The first moment of 3 March, one second after the range's end. Its customer c-9 also sets it
    // apart from baskets without a customer, which a customer filter keeps.
    storeBasket(QStringLiteral("R-600"), 3, historyDay(3, 0), [](Basket &b) { b.communityGuid = "c-9"; });
    SalesHistoryScreen &history = openHistory();
    GetParam().choose(history);
    // Retries until the list agrees, since a typed search takes effect after its pause while the
    // other filters act at once.
    TRY_COMPARE_WITH_TIMEOUT(listed(), GetParam().expected, 10000);
}

// Just sets the text, as typing does; the filter run follows after the pause.
void typeHistorySearch(SalesHistoryScreen &history, const char *text) {
    history.searchField()->setText(QString::fromLatin1(text));
}

// The search matches parts of a text that differs from what the table shows: there is no space
// after "at", so "01 at14:30" finds S-100 and the table's own form finds nothing. Totals are
// searched without padding, so 12.5 is found as "12.5" and not as "12.50", while a whole total
// reads "12.0". The customer case keeps S-200, which has no customer, and drops S-300 and the R
// baskets, which name another.
INSTANTIATE_TEST_SUITE_P(
    Filters, SalesHistoryFilterTest,
    ::testing::Values(
        HistoryFilterCase{"NumberIgnoringCase", [](auto &h) { typeHistorySearch(h, "s-1"); }, {"S-100"}},
        HistoryFilterCase{
            "NumberPart", [](auto &h) { typeHistorySearch(h, "S-"); }, {"S-300", "S-200", "S-100"}},
        HistoryFilterCase{"Date", [](auto &h) { typeHistorySearch(h, "2024-03-01"); }, {"R-500", "S-100"}},
        HistoryFilterCase{"Time", [](auto &h) { typeHistorySearch(h, "14:30:00"); }, {"S-100"}},
        HistoryFilterCase{"DateAndTimeAsTheTableShowsThem",
                          [](auto &h) { typeHistorySearch(h, "2024-03-01 at 14:30:00"); },
                          {}},
        HistoryFilterCase{"DateAndTimeAsTheSearchReadsThem",
                          [](auto &h) { typeHistorySearch(h, "01 at14:30"); },
                          {"S-100"}},
        HistoryFilterCase{"Total", [](auto &h) { typeHistorySearch(h, "12.5"); }, {"S-100"}},
        HistoryFilterCase{"TotalWithTwoDecimals", [](auto &h) { typeHistorySearch(h, "12.50"); }, {}},
        HistoryFilterCase{"WholeTotal", [](auto &h) { typeHistorySearch(h, "12.0"); }, {"S-200"}},
        HistoryFilterCase{"Void", [](auto &h) { h.setStatusFilter(4); }, {"S-200"}},
        HistoryFilterCase{"PettyCash", [](auto &h) { h.setStatusFilter(6); }, {"PO-400"}},
        HistoryFilterCase{"Cashier", [](auto &h) { h.setUserFilter("u2"); }, {"S-200", "PO-400"}},
        HistoryFilterCase{"CustomerKeepsBasketsWithout",
                          [](auto &h) { h.setCustomerFilter("c-1"); },
                          {"S-200", "PO-400", "S-100"}},
        HistoryFilterCase{"OneDay",
                          [](auto &h) { h.setDateRange(historyDay(2, 0), historyDay(2, 23, 59, 59)); },
                          {"S-200", "PO-400"}},
        HistoryFilterCase{"AllConditionsAtOnce",
                          [](auto &h) {
                              // The cashier leaves S-200 and PO-400, the status then leaves
                              // PO-400, and "7.2" is part of its total of 7.25, so all three
                              // conditions hold together.
                              h.setUserFilter("u2");
                              h.setStatusFilter(6);
                              typeHistorySearch(h, "7.2");
                          },
                          {"PO-400"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SalesHistoryFixture, TheSearchWaitsForTheLastKeyAndThenNarrows) {
    storeBasket(QStringLiteral("S-10"), 3, historyDay(1, 10));
    storeBasket(QStringLiteral("S-11"), 3, historyDay(1, 11));
    storeBasket(QStringLiteral("S-20"), 3, historyDay(1, 12));
    // Set before the page is opened, so that the page works with it from the start.
    salesHistoryTimings().searchDebounceMs = 20000; // 200 ms at the test scale
    SalesHistoryScreen &history = openHistory();
    // Two keys with no turn of the event loop between them: however busy the machine, the pause
    // cannot have ended before the second key.
    history.searchField()->setText(QStringLiteral("S-1"));
    history.searchField()->setText(QStringLiteral("S-11"));
    // Handles what the two keys have queued, well inside the pause.
    QCoreApplication::processEvents();
    EXPECT_EQ(listed(), QStringList({"S-20", "S-11", "S-10"})); // nothing filtered yet
    TRY_COMPARE_WITH_TIMEOUT(listed(), QStringList{"S-11"}, 10000);
    // Shortening the search widens the list again.
    history.searchField()->setText(QStringLiteral("S-"));
    TRY_COMPARE_WITH_TIMEOUT(listed(), QStringList({"S-20", "S-11", "S-10"}), 10000);
}

TEST_F(SalesHistoryFixture, TheDateFieldSetsAndClearsTheRange) {
    storeBasket(QStringLiteral("S-1"), 3, historyDay(1, 10));
    storeBasket(QStringLiteral("S-2"), 3, historyDay(2, 10));
    SalesHistoryScreen &history = openHistory();
    history.toggleFilters();
    EXPECT_TRUE(shows("historyFilterPanel"));
    DatePickers pickers;
    // Stands in for the date dialog and answers at once with a span of one day, so no window has
    // to be operated.
    pickers.range = [](QWidget *, DateSpan, QDate, QDate) -> QCoro::Task<std::optional<DateSpan>> {
        co_return DateSpan{QDate(2024, 3, 2), QDate(2024, 3, 2)};
    };
    history.setDatePickers(pickers);
    test::runTask(history.dateField()->pick());
    EXPECT_EQ(listed(), QStringList{"S-2"});
    ASSERT_TRUE(history.filter().rangeStart && history.filter().rangeEnd);
    EXPECT_EQ(*history.filter().rangeStart, historyDay(2, 0));
    // The picked end date is taken to its last second, so that a span of a single day covers the
    // whole of that day.
    EXPECT_EQ(*history.filter().rangeEnd, historyDay(2, 23, 59, 59));
    // Folding the panel keeps the range; the clear cross drops it.
    history.toggleFilters();
    history.filterBaskets();
    EXPECT_EQ(listed(), QStringList{"S-2"});
    history.toggleFilters();
    QTest::mouseClick(history.dateField()->clearControl(), Qt::LeftButton);
    // The list is whole again directly after the click, with no separate filter run.
    EXPECT_EQ(listed(), QStringList({"S-2", "S-1"}));
    EXPECT_FALSE(history.filter().rangeStart);
}

TEST_F(SalesHistoryFixture, TheDropdownsOfferLiveCashiersAndCustomersAndFilterByTheChoice) {
    auto gone = storeUser(QStringLiteral("u-gone"));
    // Left live on purpose, so that the time of deletion alone has to keep this user out.
    gone->live = true;
    gone->deletedAt = historyDay(1, 0);
    gone->save();
    auto inactive = storeUser(QStringLiteral("u-off"));
    inactive->live = false;
    inactive->save();
    auto other = storeUser(QStringLiteral("u2"));
    other->live = true;
    other->fname = QStringLiteral("Cy");
    other->sname = QStringLiteral("Dee");
    other->save();
    // The fixture's own cashier, u1, must be live as well to be offered.
    cashier->live = true;
    cashier->save();
    // Of the three types, "0" and "2" are offered and "1" is not. The fourth record has an offered
    // type but is not live, so each reason for leaving one out is tested by itself.
    storeCommunity(QStringLiteral("c-acc"), QStringLiteral("Account customer"), "0");
    storeCommunity(QStringLiteral("c-sup"), QStringLiteral("Supplier"), "1");
    storeCommunity(QStringLiteral("c-cash"), QStringLiteral("Cash customer"), "2");
    storeCommunity(QStringLiteral("c-off"), QStringLiteral("Gone customer"), "0", "0");
    storeBasket(QStringLiteral("S-1"), 3, historyDay(1, 10), [](Basket &b) { b.communityGuid = "c-cash"; });
    storeBasket(QStringLiteral("S-2"), 3, historyDay(1, 11), [](Basket &b) { b.cashierGuid = "u2"; });
    storeBasket(QStringLiteral("S-3"), 3, historyDay(1, 12), [](Basket &b) { b.communityGuid = "c-acc"; });
    SalesHistoryScreen &history = openHistory();
    // Runs the dropdown's request to its end and then reads the values of its items, so the list
    // does not have to be opened.
    auto values = [](SearchableDropdown &dropdown) {
        test::runTask(dropdown.controller().getItemsWithFutureRequest());
        QStringList out;
        for (const auto &item : *dropdown.controller().items())
            out << item.value.value_or(QString());
        return out;
    };
    SearchableDropdown &users = history.userDropdown()->dropdown();
    EXPECT_EQ(values(users), QStringList({"u1", "u2"}));
    SearchableDropdown &customers = history.customerDropdown()->dropdown();
    EXPECT_EQ(values(customers), QStringList({"c-acc", "c-cash"}));

    // Entry 1 is u2, who made just S-2. The choice filters without a pause.
    users.chooseEntry(users.controller().items()->at(1));
    EXPECT_EQ(listed(), QStringList{"S-2"});
    // Back to u1, which leaves S-1 and S-3; the cash customer then leaves S-1. S-2 has no customer
    // and would pass the customer filter, so its absence shows that both choices count together.
    users.chooseEntry(users.controller().items()->at(0));
    customers.chooseEntry(customers.controller().items()->at(1));
    EXPECT_EQ(listed(), QStringList{"S-1"});
}

// The baskets are one minute apart, so S-119 is the newest. The pages run from S-119 to S-070,
// from S-069 to S-020 and from S-019 to S-000, the last with 20 rows.
TEST_F(SalesHistoryFixture, PagesFiftyAtATimeAndEveryFilterRunReturnsToTheFirst) {
    for (int i = 0; i < 120; ++i)
        storeBasket(QStringLiteral("S-%1").arg(i, 3, 10, QLatin1Char('0')), 3,
                    historyDay(1, 0).addSecs(i * 60));
    SalesHistoryScreen &history = openHistory();
    auto *previous = stack.findChild<VButton *>(QStringLiteral("historyPreviousPage"));
    auto *next = stack.findChild<VButton *>(QStringLiteral("historyNextPage"));
    EXPECT_EQ(text("historyPageText"), QStringLiteral("Page 1 of 3"));
    EXPECT_FALSE(previous->isEnabled());
    // A disabled arrow is drawn as disabled: no fill, a faded arrow; never as a filled button.
    EXPECT_EQ(previous->fillColor().alpha(), 0);
    EXPECT_NE(previous->contentColor(), next->contentColor());
    // An enabled arrow has no fill either, so the two differ by the colour of the arrow.
    EXPECT_EQ(next->fillColor().alpha(), 0);
    EXPECT_EQ(history.table()->salesModel().rowCount(), 50);
    EXPECT_EQ(history.pagedBaskets().front()->documentNumber, QStringLiteral("S-119"));
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(history.pagedBaskets().front()->documentNumber, QStringLiteral("S-069"));
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(text("historyPageText"), QStringLiteral("Page 3 of 3"));
    EXPECT_EQ(history.table()->salesModel().rowCount(), 20);
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(previous->isEnabled());
    QTest::mouseClick(previous, Qt::LeftButton);
    // The index counts from zero, so this is the second page.
    EXPECT_EQ(history.pageIndex(), 1);
    // Every basket here has status 3, so the list and its three pages stay as they were and the
    // return to the first page is the one thing that changes.
    history.setStatusFilter(3);
    EXPECT_EQ(history.pageIndex(), 0);
    EXPECT_EQ(text("historyPageText"), QStringLiteral("Page 1 of 3"));
}

// What is stored before the page opens, and the title and text it must show when a search finds
// nothing.
struct HistoryEmptyCase {
    const char *name;
    std::function<void(SalesHistoryFixture &)> fill;
    const char *title;
    const char *text;
};

class SalesHistoryEmptyTest : public SalesHistoryFixture,
                              public ::testing::WithParamInterface<HistoryEmptyCase> {};

TEST_P(SalesHistoryEmptyTest, TellsWhyNothingIsListed) {
    GetParam().fill(*this);
    SalesHistoryScreen &history = openHistory();
    TRY_VERIFY_WITH_TIMEOUT(!history.isFetching(), 20000); // the count shows again
    // Matches no stored basket in any case, so the message depends on what the box holds.
    history.searchField()->setText(QStringLiteral("nothing like it"));
    TRY_VERIFY_WITH_TIMEOUT(shows("historyEmpty"), 10000);
    // The message takes the place of the table instead of standing beside it.
    EXPECT_FALSE(shows("VTableSales"));
    EXPECT_EQ(text("historyEmptyTitle"), QString::fromLatin1(GetParam().title));
    EXPECT_EQ(text("historyEmptyText"), QString::fromLatin1(GetParam().text));
    EXPECT_EQ(text("historyCount"), QStringLiteral("Count: 0"));
}

// Title and text are decided separately. An empty box gives "Yet" with the advice to make a sale.
// An open basket alone changes the text, as the box is no longer empty, but nothing finished means
// the title stays. Once a finished basket exists the title turns to "Found".
INSTANTIATE_TEST_SUITE_P(
    States, SalesHistoryEmptyTest,
    ::testing::Values(
        HistoryEmptyCase{"EmptyBox", [](auto &) {}, "No Transactions Yet",
                         "Process your first Transaction, or reload the Till to get the latest data."},
        HistoryEmptyCase{"OnlyTheOpenBasket", [](auto &f) { f.storeBasket("B-1", 1, historyDay(1, 9)); },
                         "No Transactions Yet", "Try changing your search or filter."},
        HistoryEmptyCase{"NoneMatching",
                         [](auto &f) {
                             f.storeBasket("B-1", 1, historyDay(1, 9));
                             f.storeBasket("S-1", 3, historyDay(1, 10));
                         },
                         "No Transactions Found", "Try changing your search or filter."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SalesHistoryFixture, StatusButtonsWhenWideAndADropdownWhenNarrow) {
    storeBasket(QStringLiteral("S-1"), 3, historyDay(1, 10));
    storeBasket(QStringLiteral("V-1"), 4, historyDay(1, 11));
    // 1000 is the smallest width with the buttons; 999 below is the first without them.
    SalesHistoryScreen &history = openHistory(1000);
    EXPECT_TRUE(shows("historyStatusButtons"));
    EXPECT_FALSE(shows("historyStatusDropdown"));
    EXPECT_TRUE(shows("historyFilterButton"));
    // The buttons are named after the status they choose, with 0 for all.
    auto *voidButton = stack.findChild<VButton *>(QStringLiteral("historyStatus_4"));
    auto *allButton = stack.findChild<VButton *>(QStringLiteral("historyStatus_0"));
    // The chosen chip carries white text on the theme's grey fill.
    EXPECT_EQ(allButton->backgroundColor(), ThemeService::current().greyFill);
    QTest::mouseClick(voidButton, Qt::LeftButton);
    EXPECT_EQ(listed(), QStringList{"V-1"});
    // The chosen chip takes the colour that the table gives to this kind.
    EXPECT_EQ(voidButton->backgroundColor(), QColor(0xFFFF5722));
    EXPECT_EQ(voidButton->foregroundColor(), QColor(Qt::white));
    EXPECT_NE(allButton->backgroundColor(), QColor(kGrey));

    stack.resize(999, 800);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shows("historyStatusButtons"));
    EXPECT_TRUE(shows("historyStatusDropdown"));
    EXPECT_TRUE(shows("historyFilterButton"));
    auto *dropdown = stack.findChild<VDropdownPlain *>(QStringLiteral("historyStatusDropdown"));
    // The status chosen with the button is carried over to the dropdown when the layout changes.
    EXPECT_EQ(dropdown->currentText(), QStringLiteral("Void"));
    dropdown->setCurrentIndex(dropdown->findData(QStringLiteral("Sale")));
    // Setting the index in code does not emit activated(), which Qt sends for a user's choice, so
    // the test sends it itself.
    Q_EMIT dropdown->activated(dropdown->currentIndex());
    EXPECT_EQ(history.statusFilter(), 3);
    EXPECT_EQ(listed(), QStringList{"S-1"});
}

// The history's health check finding the back end away: the stored sales stay listed, the loading
// line goes, and no fetch is sent that would wait out its time limit.
TEST_F(SalesHistoryFixture, OfflineTheHistoryListsTheStoredSalesWithoutFetching) {
    box<VLocalConfig>(QStringLiteral("localConfigBox")).add(std::make_shared<VLocalConfig>());
    // An answer of 503 makes the health check fail without a wait for a timeout.
    backend.route(QStringLiteral("GET"), QStringLiteral("/health"), test::Answer::json(503, "{}"));
    storeBasket(QStringLiteral("S-1"), 3, historyDay(1, 10));
    SalesHistoryScreen &history = openHistory();
    TRY_VERIFY_WITH_TIMEOUT(!history.isFetching(), 20000);
    EXPECT_FALSE(history.isLoading());
    EXPECT_TRUE(shows("historyCount"));
    EXPECT_EQ(listed(), QStringList{"S-1"});
    // Checks each request sent since the start of the test, so a fetch of baskets or any other
    // record would be caught by its path.
    for (const auto &request : backend.requests())
        EXPECT_TRUE(request.path == QLatin1String("/health") || request.path == QLatin1String("/validation"))
            << request.path.toStdString();
}

TEST_F(SalesHistoryFixture, TheFilterButtonFoldsThePanel) {
    openHistory();
    auto *button = stack.findChild<VButton *>(QStringLiteral("historyFilterButton"));
    EXPECT_FALSE(shows("historyFilterPanel"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(shows("historyFilterPanel"));
    EXPECT_EQ(button->text(), QStringLiteral("Hide Filters"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(shows("historyFilterPanel"));
    EXPECT_EQ(button->text(), QStringLiteral("Filter"));
}

// Follows one opening from the quiet pause through the loading line to the finished fetch, and
// then checks when later writes to the box become visible.
TEST_F(SalesHistoryFixture, RefreshesAfterThePauseAndListsNewBasketsAtTheNextFilterRun) {
    auto sale = storeBasket(QStringLiteral("S-1"), 3, historyDay(1, 10));
    salesHistoryTimings().fetchDelayMs = 100000; // 1 s at the test scale
    SalesHistoryScreen &history = openHistory();
    // Far shorter than the pause of one second, so no request may have gone out yet.
    QTest::qWait(20);
    EXPECT_EQ(requestCount(QStringLiteral("GET"), QStringLiteral("/health")), 0);
    TRY_VERIFY_WITH_TIMEOUT(history.isLoading(), 10000);
    EXPECT_TRUE(shows("historyLoading"));
    // The loading line and the count share one place, so one is hidden while the other shows.
    EXPECT_FALSE(shows("historyCount"));
    TRY_VERIFY_WITH_TIMEOUT(!history.isFetching(), 20000);
    EXPECT_FALSE(history.isLoading());
    EXPECT_TRUE(shows("historyCount"));
    const auto &requests = backend.requests();
    // Gives the position of the first request for a path, or -1 if there was none.
    auto first = [&](const QString &path) {
        for (size_t i = 0; i < requests.size(); ++i)
            if (requests[i].path == path)
                return int(i);
        return -1;
    };
    ASSERT_GE(first(QStringLiteral("/health")), 0);
    // A path that was not asked for gives -1, which is less than any position, so these two
    // comparisons also fail when a request is missing.
    EXPECT_LT(first(QStringLiteral("/health")), first(QStringLiteral("/baskets")));
    EXPECT_LT(first(QStringLiteral("/baskets")), first(QStringLiteral("/tenders")));
    // A basket that reached the box meanwhile waits for the next filter run.
    storeBasket(QStringLiteral("S-2"), 3, historyDay(1, 11));
    EXPECT_EQ(listed(), QStringList{"S-1"});
    history.filterBaskets();
    EXPECT_EQ(listed(), QStringList({"S-2", "S-1"}));
    // A stored basket that changes (a sale voided and saved) is filtered by its new values.
    sale->status = 4;
    sale->incl = 77.7;
    sale->save();
    history.setStatusFilter(4);
    EXPECT_EQ(listed(), QStringList{"S-1"});
    typeHistorySearch(history, "77.7");
    TRY_COMPARE_WITH_TIMEOUT(listed(), QStringList{"S-1"}, 10000);
    // S-1 now has status 4. S-2 has status 3 but a total of 10.0, so the empty list shows that the
    // typed text still counts when the status changes.
    history.setStatusFilter(3);
    EXPECT_TRUE(listed().isEmpty());
}

TEST_F(SalesHistoryFixture, APageClosedDuringThePauseFetchesNothing) {
    // 2 s at the test scale: long enough that a loaded machine still closes the page inside it.
    salesHistoryTimings().fetchDelayMs = 200000;
    openHistory();
    QTest::mouseClick(stack.findChild<QWidget *>(QStringLiteral("historyBack")), Qt::LeftButton);
    // Waits past the end of the pause, so a fetch that had outlived the page would have been sent
    // by now.
    QTest::qWait(2500);
    EXPECT_TRUE(m_history.isNull());
    EXPECT_EQ(requestCount(QStringLiteral("GET"), QStringLiteral("/health")), 0);
    EXPECT_EQ(requestCount(QStringLiteral("GET"), QStringLiteral("/baskets")), 0);
}

TEST_F(SalesHistoryFixture, TheBasketPanelsHistoryButtonOpensItOnTheTab) {
    // The panel is built for a basket, so the till's current one is fetched first and handed to
    // the navigator's root.
    auto basket = test::runTask(registry->get<BasketBloc>().getMostRecentBasket());
    // A copy, so that setting its tab below leaves the fixture's own context as it is.
    tabContext = std::make_unique<ScreenContext>(*context);
    auto *tab = new TabNavigator([this, basket](TabNavigator &navigator) -> QWidget * {
        // Set before the panel is built from this context, as its history button has to open the
        // page on the tab and not on the root stack.
        tabContext->tab = &navigator;
        return new VTillBasket(*tabContext, basket);
    });
    stack.addWidget(tab);
    stack.setCurrentWidget(tab);
    stack.resize(1300, 800);
    stack.show();
    QCoreApplication::processEvents();
    auto *button = tab->root()->findChild<VButton *>(QStringLiteral("historyButton"));
    ASSERT_NE(button, nullptr);
    // The button may appear after the first turn of the event loop, and a click on a hidden one
    // would not count.
    TRY_VERIFY_WITH_TIMEOUT(button->isVisibleTo(tab), 10000);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(tab->depth(), 2);
    auto *history = qobject_cast<SalesHistoryScreen *>(tab->top());
    ASSERT_NE(history, nullptr);
    // Handed to the fixture although openHistory() was not used, so the teardown also waits for
    // this page if the test stops early.
    m_history = history;
    // The fetch is let finish before the page is closed, so that none is left running while the
    // tab goes back.
    TRY_VERIFY_WITH_TIMEOUT(!history->isFetching(), 20000);
    // Its back arrow goes back to the till on the tab.
    QTest::mouseClick(history->findChild<QWidget *>(QStringLiteral("historyBack")), Qt::LeftButton);
    EXPECT_EQ(tab->depth(), 1);
}

} // namespace
