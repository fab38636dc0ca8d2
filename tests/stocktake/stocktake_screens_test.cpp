// Starting a stock take, the stocktake list and a stocktake's detail, over a signed-in till's
// stores and the stand-in back end. Stock takes to start are made by the dialog through the
// store's own create; finished ones are counted and finalised by the store as Complete does.
#include "blocs/stock_take_bloc.h"
#include "components/dialog_presenter.h"
#include "components/v_button.h"
#include "components/v_date_picker.h"
#include "components/v_text_fields.h"
#include "manage/list_frame.h"
#include "manage/manage_fixture.h"
#include "models/onhand.h"
#include "models/product.h"
#include "models/site.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "stocktake/stocktake_count_overview.h"
#include "stocktake/stocktake_detail_screen.h"
#include "stocktake/stocktake_manage_screen.h"
#include "stocktake/stocktake_type_screen.h"
#include "stocktake/v_table_stocktake_history.h"
#include "stocktake/v_table_stocktake_lines_detail.h"
#include "support/async.h"
#include "support/wait.h"

#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <set>

using namespace vantro;

namespace {

// Fixture shared by the tests below. Helpers put records into the till's boxes, open one of the
// three screens and wait on its asynchronous work, while callbacks handed to the screens add to
// counters the tests read. Data and granted rights go in before the screen opens. The open screen
// is kept in a member because the waiting helpers and TearDown look at it there.
class StockTakeScreensTest : public test::ManageFixture {
protected:
    // Waits for the open screens to finish before the base fixture takes its stores down, since a
    // start, fetch or send still running would go on using them. EXPECT is used, not ASSERT, so
    // that the base TearDown runs even when the wait times out.
    void TearDown() override {
        EXPECT_TRUE(test::waitFor([this] { return settled(); }, 20000));
        ManageFixture::TearDown();
    }
    // A screen that was never opened or has been deleted counts as settled, because its QPointer
    // is null. The QPointers are read afresh on each poll, so a screen that closes during the wait
    // is also handled.
    bool settled() const {
        return (!m_type || !m_type->isStarting()) &&
               (!m_list || (!m_list->isRefreshing() && !m_list->isCheckingConnection())) &&
               (!m_detail || (!m_detail->isFetching() && !m_detail->isSending()));
    }

    StockTakeBloc &stocks() { return registry->get<StockTakeBloc>(); }

    // Adds a live, physical product of type 1 to the product box, already marked as synced.
    // Leaving out onhand stores no on-hand record at all, which is a different case from an
    // on-hand quantity of zero.
    std::shared_ptr<Product> product(const QString &guid, const QString &name,
                                     std::function<void(Product &)> more = {},
                                     std::optional<double> onhand = std::nullopt) {
        auto record = test::makeRecord<Product>([&](Product &p) {
            p.guid = guid;
            p.cguid = QStringLiteral("c1");
            p.name = name;
            p.type = 1;
            p.isPhysical = 1;
            p.live = QStringLiteral("1");
            p.isSynced = p.isUploaded = true;
            // Runs after the defaults are set, so a test can override any of them, such as the
            // type or the live flag.
            if (more)
                more(p);
        });
        box<Product>(QStringLiteral("productBox")).add(record);
        // Tests whether a quantity was given, not its value, so passing 0.0 would still store a
        // record. The record belongs to site s1, the same site that stored() uses by default.
        if (onhand)
            box<Onhand>(QStringLiteral("onhandBox")).add(test::makeRecord<Onhand>([&](Onhand &o) {
                o.sguid = QStringLiteral("s1");
                o.productGuid = guid;
                o.onhandQty = *onhand;
            }));
        return record;
    }
    // Adds a synced stock take straight to the box, with fixed totals of 10.0 expected and 8.0
    // actual and no lines. It bypasses the store's create, so it suits the list tests, which need
    // only the header record. A missing updatedAt gives an undated stock take.
    std::shared_ptr<StockTake> stored(const QString &guid, std::optional<QDateTime> updatedAt,
                                      qint64 status = 1, qint64 type = 0,
                                      const QString &site = QStringLiteral("s1")) {
        auto record = test::makeRecord<StockTake>([&](StockTake &s) {
            s.guid = guid;
            s.sguid = site;
            s.type = type;
            s.status = status;
            s.expected = 10.0;
            s.actual = 8.0;
            s.updatedAt = updatedAt;
            s.isSynced = s.isUploaded = true;
        });
        box<StockTake>(QStringLiteral("stockTakeBox")).add(record);
        return record;
    }
    // A local time in March 2025. Fixed dates let the tests compare the exact text on the screen.
    static QDateTime at(int day, int hour, int minute, int second = 0) {
        return QDateTime(QDate(2025, 3, day), QTime(hour, minute, second));
    }
    // Returns a set, so the order of the lines does not matter and two lines for one product would
    // look like one. Every line must have a product guid, as it is dereferenced unchecked.
    std::set<QString> lineProducts(const StockTake &stockTake) {
        std::set<QString> out;
        for (const auto &line : stocks().linesOf(stockTake))
            out.insert(*line->productGuid);
        return out;
    }
    // Searches all toasts still held by the sink, not just the latest, so one from an earlier step
    // of the same test also matches. Where that matters, a test looks at sink.toasts.back()
    // instead.
    bool toastShown(const QString &title, const QString &message) const {
        for (const auto &toast : sink.toasts)
            if (toast.title == title && toast.message == message)
                return true;
        return false;
    }
    // Finds a widget by object name and type anywhere below the stack, or gives null if there is
    // none. Screens are therefore deleted before a second one of the same kind opens, or the name
    // could match the older one.
    template <class W = QWidget> W *control(const char *name) const {
        return stack.findChild<W *>(QLatin1String(name));
    }
    void click(const char *name) {
        auto *button = control<QAbstractButton>(name);
        // ASSERT leaves this helper only; the calling test carries on after the failure.
        ASSERT_TRUE(button) << name;
        // QAbstractButton::click does nothing on a disabled button but does work on a hidden one,
        // so visibility has to be checked separately.
        button->click();
    }

    // The two callbacks count how often the dialog reports a start and asks to be closed. A
    // successful start is expected to do both once, a failed one neither.
    StocktakeTypeScreen &openType(int width = 1000) {
        m_type = show(new StocktakeTypeScreen(
                          *context, [this] { ++started; }, [this] { ++closed; }),
                      width);
        return *m_type;
    }
    void startAndWait() {
        fireAndForget(m_type->start());
        // Start may end with the dialog deleted, so a null m_type ends the wait as well. m_type
        // must be set before the call, either by openType or by hand when the list opened the
        // dialog.
        ASSERT_TRUE(test::waitFor([this] { return !m_type || !m_type->isStarting(); }, 20000))
            << "Start never ended";
    }
    // Opens the list with callbacks that count started stock takes and collect the tapped ones in
    // selected.
    StockTakeManageScreen &openList(int width = 1400) {
        m_list = show(new StockTakeManageScreen(
                          *context, [] {}, [this] { ++startCounts; },
                          [this](const std::shared_ptr<StockTake> &chosen) { selected.push_back(chosen); }),
                      width);
        return *m_list;
    }
    // Waits out the delay between typing or changing the range and the list being filtered. Call
    // it straight after the change: if the timer is not running yet, the wait ends at once and the
    // old rows are still shown.
    void waitForSearch() {
        QTimer *timer = nullptr;
        // The timer has no name to look up, so it is found as a direct child of the frame.
        // Searching direct children only keeps out timers that belong to nested widgets.
        for (auto *each : m_list->frame().findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
            timer = each;
        ASSERT_TRUE(timer);
        ASSERT_TRUE(test::waitFor([&] { return !timer->isActive(); }, 5000));
        // Lets through events queued by the timer's handler before the test reads the rows.
        QCoreApplication::processEvents();
    }
    std::vector<QString> shownGuids() const {
        std::vector<QString> out;
        for (const auto &stockTake : m_list->shownStockTakes())
            out.push_back(*stockTake->guid);
        return out;
    }
    StockTakeDetailScreen &openDetail(std::shared_ptr<StockTake> stockTake, int width = 1400) {
        m_detail = show(new StockTakeDetailScreen(
                            *context, std::move(stockTake), [] {}, [] {}),
                        width);
        // The function returns a reference, and ASSERT works only in functions returning void, so
        // a timeout is recorded with EXPECT and the test goes on.
        EXPECT_TRUE(test::waitFor([this] { return !m_detail->isFetching(); }, 20000))
            << "the fetch never ended";
        QCoreApplication::processEvents();
        return *m_detail;
    }
    // A stock take counted on this till and finalised as Complete does, not yet sent.
    std::shared_ptr<StockTake> counted(const std::vector<std::pair<QString, double>> &counts) {
        // The products have to be in the box before this runs, because the new stock take gets its
        // lines from them. The task is run to its end so that currentStockTake below is the one
        // just made.
        test::runTask(stocks().createFullStockTake());
        auto stockTake = stocks().currentStockTake();
        // Matches each wanted count to its line by product guid. A guid with no line is passed
        // over silently, so a mistyped one shows up only in the test's later figures.
        for (const auto &[guid, quantity] : counts)
            for (const auto &line : stocks().linesOf(*stockTake))
                if (line->productGuid == guid)
                    test::runTask(stocks().updateStockTakeLine(stockTake, line, quantity));
        // Finalising comes after all the counts, so that it works from the full set. The status is
        // then set and saved here as a separate step, which leaves the stock take complete on the
        // till but unsent.
        test::runTask(stocks().finaliseStockTake(stockTake));
        stockTake->status = kStockTakeComplete;
        stockTake->save();
        return stockTake;
    }

    // QPointers turn null when a screen is deleted, by the test or by its parent. settled() and
    // startAndWait() rely on that to avoid touching a dead screen.
    QPointer<StocktakeTypeScreen> m_type;
    QPointer<StockTakeManageScreen> m_list;
    QPointer<StockTakeDetailScreen> m_detail;
    // GoogleTest builds a new fixture for each test, so these start at zero every time. A test
    // that opens several dialogs has to reset them itself.
    int started = 0;
    int closed = 0;
    int startCounts = 0;
    std::vector<std::shared_ptr<StockTake>> selected;
};

// ---- Starting a stock take ----

TEST_F(StockTakeScreensTest, PartialCountsTakeTheChosenBrandAndCategory) {
    // Returns a setter that can be passed as it is or called first inside a longer one. It
    // captures the two pointers by copy, which is fine for string literals because they live as
    // long as the program.
    auto withBrand = [](const char *brand, const char *category) {
        return [=](Product &p) {
            p.brandGuid = QString::fromLatin1(brand);
            p.categoryGuid = QString::fromLatin1(category);
        };
    };
    product("b1c1", "One", withBrand("b1", "c1"));
    product("b1c2", "Two", withBrand("b1", "c2"));
    product("b2c1", "Three", withBrand("b2", "c1"));
    // Has the wanted brand and category but is of type 2, and no case below expects a line for it.
    product("composite", "Box", [&](Product &p) {
        withBrand("b1", "c1")(p);
        p.type = 2;
    });
    // A type 3 product matches b1 and c1 too, yet gets no line of its own. It is there so that its
    // type 4 child can be included through it.
    product("parent", "Shirt", [&](Product &p) {
        withBrand("b1", "c1")(p);
        p.type = 3;
    });
    product("child", "Shirt Red", [&](Product &p) {
        withBrand("b1", "c1")(p);
        p.type = 4;
        p.parent = QStringLiteral("parent");
    });
    product("otherParent", "Cap", [&](Product &p) {
        withBrand("b2", "c2")(p);
        p.type = 3;
    });
    // Both this child and its parent are b2 and c2, so it is the one product expected for that
    // pair; the parent itself is left out.
    product("otherChild", "Cap Blue", [&](Product &p) {
        withBrand("b2", "c2")(p);
        p.type = 4;
        p.parent = QStringLiteral("otherParent");
    });
    // A child of brand b1 whose parent is of b2: its parent does not match.
    product("strayChild", "Cap Red", [&](Product &p) {
        withBrand("b1", "c1")(p);
        p.type = 4;
        p.parent = QStringLiteral("otherParent");
    });
    struct Case {
        std::optional<QString> brand;
        std::optional<QString> category;
        std::set<QString> products;
    };
    // An empty optional means no filter on that field. With b1 alone, b1c1, b1c2 and child match.
    // strayChild is b1 and c1 itself, but its parent is b2 and c2, so it drops out of the first
    // three cases alike.
    const Case cases[] = {
        {QStringLiteral("b1"), std::nullopt, {"b1c1", "b1c2", "child"}},
        {std::nullopt, QStringLiteral("c1"), {"b1c1", "b2c1", "child"}},
        {QStringLiteral("b1"), QStringLiteral("c1"), {"b1c1", "child"}},
        {QStringLiteral("b2"), QStringLiteral("c2"), {"otherChild"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(
            QString(c.brand.value_or("-") + QLatin1Char('/') + c.category.value_or("-")).toStdString());
        // Clears away the stock take of the previous case, so that the current one read after the
        // start is the one this case made.
        for (const auto &old : box<StockTake>(QStringLiteral("stockTakeBox")).values())
            stocks().discardStockTake(old);
        started = 0;
        // Each case opens a new dialog, which begins on a full count; one toggle makes it partial.
        openType().toggleStocktakeType();
        m_type->chooseBrand(c.brand);
        m_type->chooseCategory(c.category);
        startAndWait();
        EXPECT_EQ(started, 1);
        EXPECT_EQ(closed, 1);
        closed = 0;
        const auto stockTake = stocks().currentStockTake();
        ASSERT_TRUE(stockTake);
        EXPECT_EQ(stockTake->type, kPartialStockTake);
        EXPECT_EQ(stockTake->brandGuid, c.brand);
        EXPECT_EQ(stockTake->categoryGuid, c.category);
        EXPECT_EQ(lineProducts(*stockTake), c.products);
        // The next case opens its own dialog. Deleting this one also sets m_type to null, so no
        // later wait looks at it.
        delete m_type;
    }
    // Start brought the on-hand quantities up to date first.
    EXPECT_FALSE(backend.requests("GET", "/onhand").empty());
}

TEST_F(StockTakeScreensTest, AFullCountExpectsTheOnHandQuantityAndIgnoresTheKeptChoices) {
    product("counted", "Counted", {}, 7.0);
    // Has no on-hand record, and must still get a line, with an expected quantity of 0.0.
    product("none", "No On Hand");
    // Not live, so it must get no line. The map comparison at the end would show it as an extra
    // entry.
    product("inactive", "Gone", [](Product &p) { p.live = QStringLiteral("0"); });
    auto &dialog = openType();
    dialog.toggleStocktakeType();
    dialog.chooseBrand(QStringLiteral("b1"));
    dialog.toggleStocktakeType(); // back to Full: the brand stays chosen but is not used
    EXPECT_EQ(dialog.brandGuid(), QStringLiteral("b1"));
    startAndWait();
    const auto stockTake = stocks().currentStockTake();
    ASSERT_TRUE(stockTake);
    EXPECT_EQ(stockTake->type, kFullStockTake);
    EXPECT_FALSE(stockTake->brandGuid);
    std::map<QString, double> expected;
    for (const auto &line : stocks().linesOf(*stockTake))
        expected[*line->productGuid] = *line->expected;
    // Comparing whole maps checks two things at once: which products have lines and what each line
    // expects.
    EXPECT_EQ(expected, (std::map<QString, double>{{"counted", 7.0}, {"none", 0.0}}));
}

TEST_F(StockTakeScreensTest, AFailedStartKeepsTheDialogOpenAndCreatesNothing) {
    // Gives the last step a product of brand b1, so that the create has a line to store and can
    // fail on it.
    product("p1", "Apple", [](Product &p) { p.brandGuid = QStringLiteral("b1"); });
    auto &dialog = openType();

    // Offline.
    backend.failWith("GET", "/health", test::Answer::json(500, "{}"));
    // A failing health check is enough to count as offline, and the start stops there with its own
    // toast.
    startAndWait();
    EXPECT_TRUE(toastShown("Offline", "Please connect to the internet to create a stock take."));
    EXPECT_FALSE(dialog.isOnline());
    backend.clearTrouble();

    // A partial count with nothing chosen: the short toast.
    dialog.toggleStocktakeType();
    startAndWait();
    ASSERT_FALSE(sink.toasts.empty());
    // Looks at the latest toast because its message is the same as that of the failed create
    // further down; only the title tells the two apart.
    EXPECT_EQ(sink.toasts.back().title, "Check that all fields are filled");
    EXPECT_EQ(sink.toasts.back().message, "Failed to start stocktake, please try again");
    EXPECT_EQ(sink.toasts.back().durationMs, 4000);
    // The online flag follows the latest check, so it recovers on this start even though the form
    // was refused.
    EXPECT_TRUE(dialog.isOnline());

    // A choice without a guid is refused.
    dialog.chooseBrand(QString(""));
    EXPECT_TRUE(toastShown("An unexpected error occurred", "Cannot find selected brand"));
    dialog.chooseCategory(QString(""));
    EXPECT_TRUE(toastShown("An unexpected error occurred", "Cannot find selected category"));
    // Neither refused choice was taken up, so the partial count still has nothing to go by.
    EXPECT_FALSE(dialog.validateForm());

    // A create that cannot store its lines takes its stock take back.
    dialog.chooseBrand(QStringLiteral("b1"));
    // The brand is now valid, so the start gets past the form and fails later, when the lines are
    // written to the closed box. The checks below then see whether the stock take made before them
    // was removed.
    stocks().stockTakeLineBox().close();
    startAndWait();
    EXPECT_TRUE(toastShown("Something went wrong", "Failed to start stocktake, please try again"));
    EXPECT_TRUE(box<StockTake>(QStringLiteral("stockTakeBox")).values().empty());
    EXPECT_FALSE(stocks().currentStockTake());
    // Covers all three failed starts above: offline, nothing chosen and lines not stored. The
    // counters were never reset in between.
    EXPECT_EQ(started, 0);
    EXPECT_EQ(closed, 0);
    // The loading state has to end after a failure too, or the dialog could not be used for
    // another try.
    EXPECT_FALSE(dialog.isLoading());
}

TEST_F(StockTakeScreensTest, NewStockTakeChecksTheConnectionBeforeTheDialogOpens) {
    product("p1", "Apple");
    auto &list = openList();
    backend.failWith("GET", "/health", test::Answer::json(500, "{}"));
    click("stockTakesAdd");
    ASSERT_TRUE(test::waitFor([&] { return !list.isCheckingConnection(); }, 20000));
    EXPECT_TRUE(toastShown("Offline", "Please connect to the internet to create a stock take."));
    EXPECT_FALSE(list.isOnline());
    // The button turns grey while offline but stays enabled, so that pressing it again can repeat
    // the check.
    EXPECT_EQ(control<VButton>("stockTakesAdd")->backgroundColor(), QColor(0xFF9E9E9E));
    EXPECT_FALSE(topDialog(&stack));

    backend.clearTrouble();
    click("stockTakesAdd"); // still pressable
    ASSERT_TRUE(test::waitFor([&] { return topDialog(&stack) != nullptr; }, 20000));
    EXPECT_TRUE(list.isOnline());
    // This dialog was opened by the list and not by openType, so m_type is set by hand.
    // startAndWait and TearDown would otherwise not know about it.
    m_type = topDialog(&stack)->findChild<StocktakeTypeScreen *>();
    ASSERT_TRUE(m_type);
    // The layer may be deleted once it closes, so it is held in a QPointer, and the wait below
    // accepts either a null pointer or a finished layer.
    QPointer<DialogLayer> layer = topDialog(&stack);
    startAndWait();
    // The dialog reports to the list's callback here, so startCounts goes up and started does not.
    EXPECT_EQ(startCounts, 1);
    ASSERT_TRUE(test::waitFor([&] { return !layer || layer->isFinished(); }, 5000)) << "the dialog stayed";
    EXPECT_TRUE(stocks().currentStockTake());
}

// ---- The stocktake list ----

TEST_F(StockTakeScreensTest, AnEmptyListAndFiftyOneStockTakesPageAndTheSearchReturnsToPageOne) {
    auto &list = openList();
    EXPECT_EQ(control<QLabel>("stockTakesEmptyTitle")->text(), "No Stock Takes Yet");
    EXPECT_EQ(control<QLabel>("stockTakesCount")->text(), "Count: 0");
    EXPECT_FALSE(control("stockTakesPageText")->isVisible());
    delete m_list;
    ASSERT_TRUE(test::waitFor([&] { return !m_list; }, 1000));

    grant(QStringLiteral("Allow Viewing Past Stock Takes"));
    // Fifty-one is one more than a page of 50. The update times are a minute apart, from 08:00 for
    // st00 to 08:50 for st50, so newest first puts st50 at the top and leaves st00 alone on page
    // two.
    for (int i = 0; i < 51; ++i)
        stored(QStringLiteral("st%1").arg(i, 2, 10, QLatin1Char('0')), at(1, 8, 0).addSecs(60 * i));
    openList();
    ASSERT_TRUE(test::waitFor([&] { return !m_list->isRefreshing(); }, 20000));
    EXPECT_EQ(control<QLabel>("stockTakesPageText")->text(), "Page 1 of 2");
    EXPECT_TRUE(control<VButton>("stockTakesNextPage")->isEnabled());
    EXPECT_EQ(m_list->table().model()->rowCount(), 50);
    EXPECT_EQ(shownGuids().front(), "st50"); // newest first
    click("stockTakesNextPage");
    EXPECT_EQ(m_list->table().model()->rowCount(), 1);
    EXPECT_FALSE(control<VButton>("stockTakesNextPage")->isEnabled());
    EXPECT_EQ(control<QLabel>("stockTakesPageText")->text(), "Page 2 of 2");

    // Every stock take here is dated 2025, so the search still finds all 51 and there are still
    // two pages. The return to the first page must therefore come from the search itself and not
    // from a shorter list.
    m_list->frame().searchField()->setText(QStringLiteral("2025"));
    waitForSearch();
    // The pager counts from zero while the label counts from one, so page 0 reads as Page 1.
    EXPECT_EQ(m_list->frame().pager().page, 0);
    EXPECT_EQ(control<QLabel>("stockTakesPageText")->text(), "Page 1 of 2");
    Q_UNUSED(list);
}

TEST_F(StockTakeScreensTest, TheSearchFindsTimesAndLocationsAndTheRangeKeepsBothEnds) {
    box<Site>(QStringLiteral("siteBox")).add(test::makeRecord<Site>([](Site &s) {
        s.guid = QStringLiteral("s2");
        s.name = QStringLiteral("Harbour Warehouse");
    }));
    // stored() also adds each record to the box, so the same seven serve the direct calls to the
    // filter and the screen further down. The times sit on either side of an hour or a midnight.
    const auto all = std::vector<std::shared_ptr<StockTake>>{
        stored("four", at(5, 16, 5, 12)),
        stored("fourLate", at(6, 16, 59, 59)),
        stored("five", at(6, 17, 0)),
        stored("harbour", at(4, 9, 0), 1, 0, "s2"),
        stored("edge", at(7, 23, 59, 59)),
        stored("eighth", at(8, 0, 0)),
        stored("undated", std::nullopt, 1, 0, "s2"),
    };
    const QHash<QString, QString> sites{{"s1", "Main"}, {"s2", "Harbour Warehouse"}};
    auto guids = [](const std::vector<std::shared_ptr<StockTake>> &stockTakes) {
        std::vector<QString> out;
        for (const auto &stockTake : stockTakes)
            out.push_back(*stockTake->guid);
        return out;
    };
    // The guids in found are in the expected order, newest first with the undated one last, so the
    // comparison checks sorting as well as matching.
    struct Case {
        const char *search;
        std::vector<QString> found;
    };
    // The search runs over the text as shown, so "at 16:" finds 16:05:12 and 16:59:59 but not
    // 17:00:00. It ignores case and includes the site's name, which is how the undated stock take
    // at s2 is found.
    for (const Case &c : {Case{"at 16:", {"fourLate", "four"}}, Case{"harBOUR", {"harbour", "undated"}},
                          Case{"2025-03-08", {"eighth"}},
                          Case{"", {"eighth", "edge", "five", "fourLate", "four", "harbour", "undated"}}}) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(guids(StockTakeManageScreen::filterStockTakes(all, sites, QString::fromLatin1(c.search),
                                                                std::nullopt, std::nullopt)),
                  c.found);
    }
    // 1 to 7 March, the end taken at 23:59:59; the undated one passes.
    EXPECT_EQ(guids(StockTakeManageScreen::filterStockTakes(all, sites, QString(), at(1, 0, 0),
                                                            date_texts::endOfDay(QDate(2025, 3, 7)))),
              (std::vector<QString>{"edge", "five", "fourLate", "four", "harbour", "undated"}));

    // On the screen: the range through the field's callback and the text share the one timer.
    grant(QStringLiteral("Allow Viewing Past Stock Takes"));
    auto &list = openList();
    ASSERT_TRUE(test::waitFor([&] { return !list.isRefreshing(); }, 20000));
    EXPECT_EQ(list.table().historyModel().data(list.table().model()->index(0, 0)).toString(),
              "Stock Take - 2025-03-08 at 00:00:00");
    EXPECT_EQ(list.shownStockTakes().back()->guid, "undated"); // no update time: last
    // The range and the text are both changed before the timer runs out, so a single wait is
    // enough for the two.
    list.setDateRange(at(1, 0, 0), date_texts::endOfDay(QDate(2025, 3, 7)));
    list.frame().searchField()->setText(QStringLiteral("at 23"));
    waitForSearch();
    EXPECT_EQ(shownGuids(), (std::vector<QString>{"edge"}));
    // Removing the range must leave the text filter alone. edge is the only one with a time in
    // hour 23, so it stays the single match even though eighth is back in range.
    list.clearDateRange();
    waitForSearch();
    EXPECT_EQ(shownGuids(), (std::vector<QString>{"edge"})); // still searched
    list.frame().searchField()->clear();
    waitForSearch();
    EXPECT_EQ(shownGuids().size(), 7u);
}

TEST_F(StockTakeScreensTest, TheTableLayoutFollowsTheWidthAndTheChipsTheStatus) {
    struct StatusCase {
        std::optional<qint64> value;
        const char *label;
        QRgb color;
    };
    // 0, 1 and 2 each have a meaning; values outside them, tried here with 3 and -1, fall back to
    // Complete.
    for (const StatusCase &c :
         {StatusCase{0, "In Progress", 0xFFFF9800}, StatusCase{1, "Complete", 0xFF4CAF50},
          StatusCase{2, "Paused", 0xFF2196F3}, StatusCase{3, "Complete", 0xFF4CAF50},
          StatusCase{-1, "Complete", 0xFF4CAF50}}) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(stockTakeStatusInfo(c.value).label, c.label);
        EXPECT_EQ(stockTakeStatusInfo(c.value).color, QColor(c.color));
    }
    // An unknown type, here 2, falls back to Full in the same way.
    for (const auto &[type, label] :
         std::vector<std::pair<qint64, QString>>{{0, "Full"}, {1, "Partial"}, {2, "Full"}}) {
        EXPECT_EQ(stockTakeTypeInfo(type).label, label);
        EXPECT_EQ(stockTakeTypeInfo(type).color, QColor(0xFF9E9E9E));
    }

    grant(QStringLiteral("Allow Viewing Past Stock Takes"));
    stored("one", at(14, 16, 5, 12), 2, 1);
    auto &list = openList();
    auto &model = list.table().historyModel();
    struct WidthCase {
        int width;
        int columns;
    };
    // Tests each width limit from both sides: 599 and 600 for one or three columns, 1199 and 1200
    // for three or five.
    for (const WidthCase c : {WidthCase{599, 1}, WidthCase{600, 3}, WidthCase{1199, 3}, WidthCase{1200, 5}}) {
        SCOPED_TRACE(c.width);
        stack.resize(c.width, 800);
        // The resize reaches the table through the event loop, so events are run before the
        // columns are counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(model.columnCount(), c.columns);
    }
    // The loop ended at a width of 1200, so all five columns exist for the checks that follow.
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "Stock Take - 2025-03-14 at 16:05:12");
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "Paused");
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "Partial");
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), "10.00");
    // The role gives the labelled text on the first column even in the wide layout, where the
    // column itself shows the title.
    EXPECT_EQ(model.data(model.index(0, 0), StockTakeHistoryModel::ActualRole).toString(), "Actual: 8.00");

    // A tap hands the stock take over.
    auto *view = &list.table();
    // Item views take mouse events on their viewport, and visualRect is in viewport coordinates,
    // so the click goes there and not to the view.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model.index(0, 0)).center());
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->guid, "one");
}

TEST_F(StockTakeScreensTest, TheListFetchesAfterTwoSecondsOnlyWhileOpenAndHidesPastOnesWithoutTheRight) {
    stored("one", at(14, 16, 5));
    openList();
    EXPECT_TRUE(control("stockTakesNotice")->isVisible());
    EXPECT_EQ(control<QLabel>("stockTakesNoticeTitle")->text(), "Start A New Stock Take");
    EXPECT_EQ(control<QLabel>("stockTakesNoticeHint")->text(), "Not authorised to view past stock takes.");
    EXPECT_FALSE(control("stockTakesPageText")->isVisible());
    EXPECT_TRUE(control("stockTakesAdd")->isVisible()); // may still start one
    // isRefreshing has to be true from the opening on, through the delay before the fetch. If it
    // were false during the delay, the wait would end at once and no request would be counted
    // below.
    ASSERT_TRUE(test::waitFor([&] { return !m_list->isRefreshing(); }, 20000));
    // A request to either path counts as a fetch.
    const auto fetched =
        backend.requests("GET", "/stocktake").size() + backend.requests("GET", "/checksums").size();
    EXPECT_GT(fetched, 0u);
    delete m_list;

    // Forgets the first list's requests, so that whatever is found afterwards comes from the
    // second one.
    backend.clearRequests();
    openList();
    delete m_list; // closed within the 2 s
    QTest::qWait(200);
    EXPECT_TRUE(backend.requests("GET", "/stocktake").empty());
}

// ---- The detail ----

TEST_F(StockTakeScreensTest, TheDetailSortsByNameAndShowsTheWorkedOutDifference) {
    // Added in a different order from the sorted one, so the rows cannot come out right just by
    // following the order of the box.
    product("pz", "zebra Crackers", {}, 5.0);
    product("pa", "Apples", {}, 1.0);
    product("pb", "bananas", {}, 2.0);
    auto stockTake = counted({{"pz", 3.0}, {"pa", 1.0}, {"pb", 2.5}});
    for (const auto &line : stocks().linesOf(*stockTake))
        if (line->productGuid == QLatin1String("pz")) {
            line->note = QStringLiteral("Two boxes damaged");
            line->difference = 99.0; // the table works it out itself
            line->save();
        }
    auto &detail = openDetail(stockTake);
    std::vector<QString> names;
    // The same model is kept while the window is resized below; its column count and figures
    // change with the width.
    const auto &model = detail.table().model();
    for (int row = 0; row < model.rowCount(); ++row)
        names.push_back(model.data(model.index(row, 0)).toString());
    EXPECT_EQ(names, (std::vector<QString>{"Apples", "bananas", "zebra Crackers"}));
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), "5.0");
    EXPECT_EQ(model.data(model.index(2, 2)).toString(), "3.0");
    // Worked out from the line as 3.0 counted less 5.0 expected, which gives -2.0 in place of the
    // stored 99.0.
    EXPECT_EQ(model.data(model.index(2, 3)).toString(), "-2.0");
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), "2.5");
    // In the wide layout the three figures have columns of their own, so this role carries just
    // the note. In the narrow one it lists the figures before the note.
    EXPECT_EQ(model.data(model.index(2, 0), StockTakeDetailLinesModel::FiguresRole).toStringList(),
              QStringList{"Note: Two boxes damaged"});

    stack.resize(579, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(model.data(model.index(2, 0), StockTakeDetailLinesModel::FiguresRole).toStringList(),
              (QStringList{"Expected: 5.0", "Actual: 3.0", "Difference: -2.0", "Note: Two boxes damaged"}));
    stack.resize(580, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(control<QLabel>("stockTakeDetailPageText")->text(), "Page 1 of 1");
}

TEST_F(StockTakeScreensTest, OpeningACompletedStockTakeLeavesItsFiguresAndPagesByTen) {
    // Padding the number to two digits makes sorting by name the same as sorting by number;
    // unpadded, Item 10 would come before Item 2.
    for (int i = 0; i < 12; ++i)
        product(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')),
                QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')), {}, 4.0);
    std::vector<std::pair<QString, double>> counts;
    for (int i = 0; i < 12; ++i)
        counts.emplace_back(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')), 3.0);
    auto stockTake = counted(counts);
    // As fetched back from the back end: the lines no longer say they were counted.
    for (const auto &line : stocks().linesOf(*stockTake)) {
        // A recalculation that takes in counted lines only would now find none and wipe out the
        // totals. The checks after opening would catch that.
        line->counted = false;
        line->save();
    }
    // Taken before the screen opens. Finalising must have filled both values, as they are
    // dereferenced here.
    const auto figures = std::make_pair(*stockTake->actual, *stockTake->difference);
    auto &detail = openDetail(stockTake);
    EXPECT_EQ(std::make_pair(*stockTake->actual, *stockTake->difference), figures);
    // Reads the stock take again through the store, so that a changed total in the saved record is
    // noticed as well as one in the object held here.
    const auto reread = stocks().stockTakeByGuid(*stockTake->guid);
    EXPECT_EQ(std::make_pair(*reread->actual, *reread->difference), figures);
    EXPECT_EQ(control<QLabel>("stockTakeDetailPageText")->text(), "Page 1 of 2");
    EXPECT_EQ(detail.table().model().rowCount(), 10);
    detail.nextPage();
    EXPECT_EQ(detail.table().model().rowCount(), 2);
    EXPECT_FALSE(control<VButton>("stockTakeDetailNextPage")->isEnabled());
    // A disabled arrow is a faded arrow on no fill, as every pager draws it.
    EXPECT_EQ(control<VButton>("stockTakeDetailNextPage")->fillColor().alpha(), 0);
    EXPECT_NE(control<VButton>("stockTakeDetailNextPage")->contentColor(),
              control<VButton>("stockTakeDetailPreviousPage")->contentColor());
    EXPECT_FALSE(detail.table().isEmptyPanelShown());
    // The fetch asked for this stock take's lines.
    ASSERT_FALSE(backend.requests("GET", "/stocktakelines").empty());
    EXPECT_EQ(backend.requests("GET", "/stocktakelines").back().queryValue("stocktakeguid"),
              *stockTake->guid);
}

// Lines that only the back end holds: the panel's figures follow them on the first opening.
TEST_F(StockTakeScreensTest, TheFirstOpeningOfAStockTakeCountedElsewhereShowsTheFetchedFigures) {
    product("pa", "Apples", {}, 20.0);
    product("pb", "Bread", {}, 10.0);
    // Has neither totals nor lines on the till, so any figures the screen shows must come from the
    // fetched lines.
    auto stockTake = test::makeRecord<StockTake>([](StockTake &t) {
        t.guid = QStringLiteral("st-far");
        t.sguid = QStringLiteral("s1");
        t.status = 1;
        t.isUploaded = t.isSynced = true;
    });
    box<StockTake>(QStringLiteral("stockTakeBox")).add(stockTake);
    const std::pair<const char *, double> counts[] = {{"pa", 19.0}, {"pb", 9.0}};
    for (const auto &[productGuid, actual] : counts) {
        // The string_view makes this compare the text; two plain char pointers would be compared
        // by address.
        const double expected = productGuid == std::string_view("pa") ? 20.0 : 10.0;
        // The figures go in as text with two decimals. For pa that is 20.00 expected, 19.00 actual
        // and a difference of -1.00.
        backend.data().put(QStringLiteral("stocktakelines"),
                           Json{{"guid", std::string("line-") + productGuid},
                                {"stocktakeguid", "st-far"},
                                {"pguid", productGuid},
                                {"expected", QString::number(expected, 'f', 2).toStdString()},
                                {"actual", QString::number(actual, 'f', 2).toStdString()},
                                {"difference", QString::number(actual - expected, 'f', 2).toStdString()},
                                {"counted", 1}});
    }
    // Makes sure the till starts without the lines; otherwise the test could pass without any
    // fetch.
    ASSERT_TRUE(stocks().linesOf(*stockTake).empty());

    auto &detail = openDetail(stockTake);

    EXPECT_EQ(detail.table().model().rowCount(), 2);
    // The totals add up both fetched lines: 20 and 10 expected make 30, 19 and 9 counted make 28.
    // The difference of -2 is what turns the last label into Under By.
    EXPECT_EQ(detail.overview().shownMetrics().totalExpected, 30.0);
    EXPECT_EQ(detail.overview().shownMetrics().totalActual, 28.0);
    EXPECT_EQ(control<QLabel>("stockTakeFigureExpected")->text(), "30.00");
    EXPECT_EQ(control<QLabel>("stockTakeFigureActual")->text(), "28.00");
    EXPECT_EQ(control<QLabel>("stockTakeFigureLabelLast")->text(), "Under By");
    EXPECT_EQ(control<QLabel>("stockTakeFigureLast")->text(), "-2.00");
}

TEST_F(StockTakeScreensTest, PrintNeedsTheRightAndPrintsOnlyTheDifferingLines) {
    product("pa", "Apples", {}, 4.0);
    product("pb", "Bread", {}, 2.0);
    // pa is counted as expected and pb is one short, so the stock take has one matching line and
    // one that differs.
    auto stockTake = counted({{"pa", 4.0}, {"pb", 1.0}});
    openDetail(stockTake);
    EXPECT_FALSE(control("stockTakeDetailPrint")->isVisible());
    // The screen is opened anew after the right is granted, and the old one must be gone first so
    // that its hidden print button is not the one found by name.
    delete m_detail;

    grant(QStringLiteral("Allow Reprint"));
    openDetail(stockTake);
    ASSERT_TRUE(control("stockTakeDetailPrint")->isVisible());
    // The wait below takes any opened file as the result of the click, so earlier ones are
    // cleared.
    fileOpener.opened.clear();
    click("stockTakeDetailPrint");
    ASSERT_TRUE(test::waitFor([&] { return !fileOpener.opened.isEmpty(); }, 20000)) << "no document opened";
    EXPECT_TRUE(fileOpener.opened.value(0).endsWith("/stock_take_" + stockTake->guid.value() + ".pdf"));
}

TEST_F(StockTakeScreensTest, SendAgainSendsWhatARefusedCompleteLeftAndThenHides) {
    product("pa", "Apples", {}, 4.0);
    product("pb", "Bread", {}, 2.0);
    auto stockTake = counted({{"pa", 3.0}, {"pb", 1.0}});
    // The refusal is set up for a single request, so sending again further down works without
    // clearing the trouble first.
    backend.failWith("POST", "/stocktakelines", test::Answer::json(422, R"({"message":"Invalid"})"), 1);
    EXPECT_FALSE(test::runTask(stocks().sendStockTake(stockTake)));
    ASSERT_TRUE(stocks().hasUnsentParts(*stockTake));

    openDetail(stockTake);
    ASSERT_TRUE(control("stockTakeDetailSendAgain")->isVisible());
    // Drops the writes of the refused attempt, so that the list below holds just what the button
    // sent.
    backend.clearRequests();
    click("stockTakeDetailSendAgain");
    ASSERT_TRUE(test::waitFor([&] { return !m_detail->isSending(); }, 20000));
    std::vector<QString> writes;
    // Reads are skipped, since the test is about what is sent.
    for (const auto &request : backend.requests())
        if (request.method != QLatin1String("GET"))
            writes.push_back(request.method + QLatin1Char(' ') + request.path);
    // Two writes for the two counted lines, and none for the stock take itself: sending again
    // covers only the parts still unsent.
    EXPECT_EQ(writes, (std::vector<QString>{"POST /stocktakelines", "POST /stocktakelines"}));
    EXPECT_FALSE(stocks().hasUnsentParts(*stockTake));
    EXPECT_FALSE(control("stockTakeDetailSendAgain")->isVisible());
}

} // namespace
