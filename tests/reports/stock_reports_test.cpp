// The stock, movement and customer tabs (their reports by permission and their periods) and the
// stock reports over a signed-in till and the stand-in: the frame's wait, refresh and exports,
// the raw queries, the tables against what the stand-in worked out, the formats, and failures shown
// as toasts with the tables kept.
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "components/v_date_picker.h"
#include "platform/durations.h"
#include "platform/json.h"
#include "reports/report_page.h"
#include "reports/report_parts.h"
#include "reports/report_tabs.h"
#include "reports/reports_fixture.h"
#include "reports/stock_reports_screens.h"
#include "reports/v_table_stock.h"

#include <QApplication>
#include <QStyledItemDelegate>
#include <QScrollBar>
#include <QTableView>

using namespace vantro;

namespace {

using test::hasKey;
using test::queryValue;

// Copies the cells' text row by row, with a Total row included where the table has one. Headings
// are not rows, so tests read them from the model's columns instead.
std::vector<QStringList> stockCells(const ReportSplitTable &table) {
    std::vector<QStringList> cells;
    for (const auto &row : table.model().rows())
        cells.push_back(row.cells);
    return cells;
}

// Returns the keys as a list rather than a set, so a comparison checks their order and any repeats
// as well as their presence.
QStringList stockKeys(const test::RecordedRequest &request) {
    QStringList keys;
    for (const auto &[name, value] : test::parseForm(request.rawQuery.toLatin1()))
        keys << name;
    return keys;
}

class StockReportsTest : public test::ReportsFixture {
protected:
    // Static so that it can be handed to the tabs as a plain function in place of the clock. The
    // period texts expected below are all worked out from this moment, 5 March 2026.
    static QDateTime fixedNow() { return QDateTime(QDate(2026, 3, 5), QTime(14, 10)); }

    // Two live products at Main with their on-hand and the stand-in's categories.
    void putStock() {
        // The rows are chosen so that each one tests a different rule: s1 is the store the till
        // reports on, and s2 is another one. Tests call this before opening a screen, because the
        // screen fetches by itself once opened.
        test::BackendData &data = backend.data();
        data.put("categories", Json{{"guid", "k1"}, {"name", "Coffee"}});
        // With 2 on hand against a warning amount of 5, this is the one product the low stock
        // report lists.
        data.put("products", Json{{"guid", "p1"},
                                  {"name", "Beans 1kg"},
                                  {"sku", "B1"},
                                  {"category_id", "k1"},
                                  {"live", 1},
                                  {"cost", "10.00"},
                                  {"sell", "25.00"},
                                  {"low_stock_warning_amount", 5}});
        // It has no category_id, which puts it under the Uncategorized heading, and its 3 on hand
        // are above its warning amount of 1.
        data.put("products", Json{{"guid", "p2"},
                                  {"name", "Filter Papers"},
                                  {"sku", "F1"},
                                  {"live", 1},
                                  {"cost", "2.00"},
                                  {"sell", "4.00"},
                                  {"low_stock_warning_amount", 1}});
        // Its only stock is at s2, so at s1 it counts as zero and shows up only when zero
        // quantities are let in. It also has no warning amount.
        data.put("products", Json{{"guid", "p3"},
                                  {"name", "Grinder"},
                                  {"sku", "G1"},
                                  {"category_id", "k1"},
                                  {"live", 1},
                                  {"cost", "100.00"},
                                  {"sell", "150.00"}});
        // Not live, so it must stay out of the reports even when zero quantities are included.
        data.put("products",
                 Json{{"guid", "p4"}, {"name", "Old"}, {"sku", "O1"}, {"live", 0}, {"cost", "1"}});
        data.put("onhand", Json{{"sguid", "s1"}, {"pguid", "p1"}, {"onhand", "2"}});
        data.put("onhand", Json{{"sguid", "s1"}, {"pguid", "p2"}, {"onhand", "3"}});
        data.put("onhand", Json{{"sguid", "s2"}, {"pguid", "p3"}, {"onhand", "9"}});
    }
    // Used as the failure text of an assertion, so that an unexpected toast names its own cause in
    // the test's output.
    QStringList toastMessages() const {
        QStringList messages;
        for (const Toast &toast : sink.toasts)
            messages << toast.message;
        return messages;
    }
};

// ---- The tabs ----

TEST_F(StockReportsTest, TabsOfferTheirReportsByPermissionOverTheirPeriods) {
    grant(QStringLiteral("In Stock Report"));
    grant(QStringLiteral("Movement Audit Report"));
    grant(QStringLiteral("Customer Balances Report"));
    grant(QStringLiteral("Customer Statements Report"));
    // Each case names a tab by number, the reports the grants above should allow, the one selected
    // at first, the start of the period, and whether the tab has a date field.
    const struct {
        int tab;
        QStringList allowed;
        QString selected;
        QString start;
        bool dateField;
    } cases[] = {
        {0, {"In Stock"}, "In Stock", "2026-02-26 00:00:00", false},
        {1, {"Item Audit"}, "Item Audit", "2026-03-04 00:00:00", true},
        {2, {"Customer Balances", "Customer Statement"}, "Customer Balances", "2026-03-04 00:00:00", true},
        {3, {"Customer Balances", "Customer Statement"}, "Customer Statement", "2026-03-04 00:00:00", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tab);
        ReportTabScreen *tab = nullptr;
        switch (c.tab) {
        case 0:
            tab = new ReportsStockManageScreen(*context, {}, &StockReportsTest::fixedNow);
            break;
        case 1:
            tab = new ReportsMovementsManageScreen(*context, {}, &StockReportsTest::fixedNow);
            break;
        case 2:
            tab = new ReportsCommunityManageScreen(*context, {}, QString(), &StockReportsTest::fixedNow);
            break;
        // Case 3 is the same screen as case 2 but is asked for a report by name, so only the
        // selected report differs between them.
        default:
            tab = new ReportsCommunityManageScreen(*context, {}, QStringLiteral("Customer Statement"),
                                                   &StockReportsTest::fixedNow);
            break;
        }
        show(tab, 1300);
        EXPECT_EQ(tab->allowedReports(), c.allowed);
        EXPECT_EQ(tab->selectedReport(), c.selected);
        EXPECT_EQ(tab->periodStartText(), c.start);
        EXPECT_EQ(tab->periodEndText(), "2026-03-05 23:59:59");
        EXPECT_EQ(tab->dateField() != nullptr, c.dateField);
        if (tab->dateField()) {
            EXPECT_EQ(tab->dateField()->text(), "2026-03-04 to 2026-03-05");
            // Clearing does not leave the period empty: the start goes back seven days, the same
            // start the stock tab has without a date field.
            tab->clearPeriod();
            EXPECT_EQ(tab->periodStartText(), "2026-02-26 00:00:00");
        }
        // The report is closed before its tab is deleted, so a first load still in its wait sends
        // nothing into the next case.
        if (tab->reportScreen())
            tab->reportScreen()->closeReport();
        delete tab;
    }
    // Without the statement permission the customers list's report name falls back to the first.
    box<UserPermission>(QStringLiteral("userPermissionBox")).clear();
    // Only one permission is left, so the Customer Statement asked for by name is no longer among
    // the allowed reports.
    grant(QStringLiteral("Customer Balances Report"));
    auto *tab = new ReportsCommunityManageScreen(*context, {}, QStringLiteral("Customer Statement"),
                                                 &StockReportsTest::fixedNow);
    // One pixel under the width of 960 at which the reports are no longer offered as a dropdown
    // list.
    show(tab, 959);
    EXPECT_EQ(tab->selectedReport(), "Customer Balances");
    EXPECT_TRUE(tab->findChild<VDropdownReportType *>(QStringLiteral("communityReportList")))
        << "a list below 960";
    delete tab;
}

// ---- The frame on the stock screens ----

TEST_F(StockReportsTest, FirstLoadWaitsThenRefreshAndExportGoAtOnce) {
    // The request is held back for a short wait after opening, so at this point the loading state
    // shows and nothing has been sent yet.
    auto &screen = openReport<InStockScreen>();
    EXPECT_TRUE(shows("reportLoading"));
    EXPECT_TRUE(reportRequests(QStringLiteral("/stock_report")).empty());
    waitIdle();
    ASSERT_EQ(viewRequests(QStringLiteral("/stock_report")).size(), 1u);
    {
        ScopedDurationScale slow(100); // a wait now would outlast the test
        screen.refresh();
        screen.exportPdf();
        // Three requests in all: the first load, the refresh and the PDF export. The time limit is
        // generous for slow machines but far from enough to hide a scaled wait.
        TRY_VERIFY_WITH_TIMEOUT(reportRequests(QStringLiteral("/stock_report")).size() == 3u, 20000);
        waitIdle();
    }
    ASSERT_EQ(fileSaver.saved.size(), 1u);
    EXPECT_TRUE(fileSaver.saved[0].first.startsWith("In-Stock-"));
    EXPECT_TRUE(fileSaver.saved[0].first.endsWith(".pdf"));
    // Only the length of the name is compared, so the date and time in it may be any of the same
    // shape.
    EXPECT_EQ(fileSaver.saved[0].first.size(), QString("In-Stock-2026-03-05 14_10_07.pdf").size());
    // The first screen goes before another is opened, and the reference to it must not be used
    // from here on.
    delete m_screen;

    auto &low = openReport<LowStockScreen>();
    low.closeReport();
    // Waits twenty times the scaled first-load delay, long enough for a request to have gone out
    // if closing had not stopped it.
    QTest::qWait(scaledMs(durations().reportFirstLoadMs) * 20);
    // Both view requests belong to the first screen, its first load and its refresh. The export is
    // not counted among them, so a request from the low stock screen would make a third.
    EXPECT_EQ(viewRequests(QStringLiteral("/stock_report")).size(), 2u)
        << "closed in its wait, it sent nothing";
}

// Walks one screen through several filter settings and reads the latest request after each,
// checking that filters follow the fixed keys in a set order and that unset ones are left out
// altogether.
TEST_F(StockReportsTest, InStockSendsItsFiltersAsTheyStandAtEachRequest) {
    auto &screen = openReport<InStockScreen>();
    waitIdle();
    EXPECT_TRUE(screen.findChild<VButton *>("inStockZeroYes")->property("selected").toBool());
    // The keys member holds only what follows the fixed keys. A category or product of nullopt
    // adds no key, and neither does the text "null" as a category, which the last step covers.
    const struct {
        std::optional<QString> category, product;
        bool excludeZero;
        QStringList keys;
        QString zero;
    } steps[] = {
        {std::nullopt, std::nullopt, true, {}, "true"},
        {std::nullopt, std::nullopt, false, {}, "false"},
        {QString("k1"), QString("p1"), false, {"category_guid", "product_guid"}, "false"},
        {QString("null"), std::nullopt, true, {}, "true"},
    };
    const QStringList fixed{"report_type", "cguid", "sguid", "date_start", "date_end", "zeroquantity"};
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        // The first step makes no choices: it checks the request the screen sent by itself on
        // opening, with zero quantities excluded.
        if (i > 0) {
            screen.chooseCategory(steps[i].category);
            screen.chooseProduct(steps[i].product);
            screen.chooseExcludeZero(steps[i].excludeZero);
            screen.refresh();
            waitIdle();
        }
        const test::RecordedRequest request = viewRequests(QStringLiteral("/stock_report")).back();
        EXPECT_EQ(stockKeys(request), fixed + steps[i].keys);
        EXPECT_EQ(queryValue(request, "zeroquantity"), steps[i].zero);
        EXPECT_EQ(queryValue(request, "sguid"), "s1");
    }
    // Index 2 is the step that chose k1 and p1, since the first load is request 0 and each later
    // step adds one.
    EXPECT_EQ(queryValue(viewRequests(QStringLiteral("/stock_report"))[2], "category_guid"), "k1");
    // The last step excluded zero quantities again, so the No button has lost the selection it had
    // in the two steps before.
    EXPECT_FALSE(screen.findChild<VButton *>("inStockZeroNo")->property("selected").toBool());
    // An export keeps the order: zeroquantity, then pdf, then the filters.
    screen.chooseCategory(QStringLiteral("k1"));
    // There is no refresh between the choice and the export, so the export must read the filter as
    // it now stands and not as last fetched.
    screen.exportExcel();
    waitIdle();
    // The last step cleared the product, which leaves the category as the only filter after the
    // export's own key.
    EXPECT_EQ(stockKeys(reportRequests(QStringLiteral("/stock_report")).back()),
              fixed + QStringList({"excel", "category_guid"}));
}

TEST_F(StockReportsTest, InStockShowsTheStandInsFigures) {
    putStock();
    auto &screen = openReport<InStockScreen>();
    waitIdle();
    ASSERT_TRUE(sink.toasts.empty()) << toastMessages().join('\n').toStdString();
    EXPECT_EQ(screen.body().headings("category"), (QStringList{"Coffee", "Uncategorized"}));
    const auto tables = screen.body().tables();
    // One table for each of the two categories, and the grand total as a table of its own at the
    // end.
    ASSERT_EQ(tables.size(), 3u);
    // Two on hand at a cost of 10.00 and a price of 25.00 give 20.00 and 50.00, a profit of 30.00,
    // and 30 / 50 = 60.00 percent. With one product in the category, its Total row repeats the
    // figures.
    EXPECT_EQ(stockCells(*tables[0]),
              (std::vector<QStringList>{
                  {"B1", "Beans 1kg", "10.00", "25.00", "2.00", "20.00", "50.00", "30.00", "60.00"},
                  {"Total", "", "10.00", "25.00", "2.00", "20.00", "50.00", "30.00", "60.00"}}));
    EXPECT_EQ(stockCells(*tables[1])[0],
              (QStringList{"F1", "Filter Papers", "2.00", "4.00", "3.00", "6.00", "12.00", "6.00", "50.00"}));
    // The sums run over both categories: cost 20 + 6 = 26, sales 50 + 12 = 62, profit 36. The
    // percentage is worked out from these sums, 36 / 62 = 58.06, and is not the mean of 60 and 50.
    // The unit columns are plain sums too, 10 + 2 and 25 + 4.
    EXPECT_EQ(stockCells(*tables[2]), (std::vector<QStringList>{{"Total", "", "12.00", "29.00", "5.00",
                                                                 "26.00", "62.00", "36.00", "58.06"}}))
        << "the grand total";
    EXPECT_EQ(tables[2]->model().columns()[0].heading, "Grand Total");

    // With zero quantities: the grinder (none at Main) comes in; narrowed to a category.
    screen.chooseExcludeZero(false);
    screen.chooseCategory(QStringLiteral("k1"));
    screen.refresh();
    waitIdle();
    EXPECT_EQ(screen.body().headings("category"), (QStringList{"Coffee"}));
    // Beans, the grinder and the Total row. Filter Papers has no category and drops out with the
    // narrowing.
    EXPECT_EQ(screen.body().tables()[0]->model().rows().size(), 3u);

    delete m_screen;

    auto &low = openReport<LowStockScreen>();
    waitIdle();
    ASSERT_TRUE(low.table());
    // The warning amount comes before the quantity on hand: 5.00, then 2.00. Filter Papers, with 3
    // against 1, is not low.
    EXPECT_EQ(stockCells(*low.table()), (std::vector<QStringList>{{"B1", "Beans 1kg", "5.00", "2.00"}}));
}

TEST_F(StockReportsTest, StockTablesFallBackAndEmptyAnswersShowWhatThePartSays) {
    auto &screen = openReport<InStockScreen>();
    waitIdle();
    // Each field tries one odd value: text that is no number, null, true and the missing profit
    // all become 0.00, while the numeric text "12.5" reads as 12.50. The missing sku is left
    // empty, and 1234.5 gets two decimals but no thousands separator.
    screen.showAnswer(Json::parse(R"({"instock":{"categories":[
        {"name":null,"products":{"x":{"name":"Odd","unit_cost":"abc","unit_sell":"12.5","onhand":null,"cost":1234.5,
          "sell":true}}}]}})"));
    EXPECT_EQ(screen.body().headings("category"), (QStringList{"Uncategorized"}));
    auto tables = screen.body().tables();
    // The category's table and the grand total, which is there although the answer carries no
    // totals.
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(stockCells(*tables[0]), (std::vector<QStringList>{{"", "Odd", "0.00", "12.50", "0.00",
                                                                 "1234.50", "0.00", "0.00", "0.00"}}))
        << "no totals, no Total row";
    // Picks the two unit columns, after the sku and the name, from the grand total's single row.
    EXPECT_EQ(stockCells(*tables[1])[0].mid(2, 2), (QStringList{"0.00", "0.00"})) << "no grand totals sent";

    // Totals alone do not bring up a table: with no categories the empty state takes the place of
    // the whole body.
    screen.showAnswer(Json::parse(R"({"instock":{"categories":[]},"totals":{"cost":5}})"));
    EXPECT_TRUE(shows("reportEmpty"));
    EXPECT_TRUE(screen.body().tables().empty()) << "no grand total";
    // An answer without its instock part is an error and not an empty report, so it throws instead
    // of showing the empty state.
    EXPECT_ANY_THROW(screen.showAnswer(Json::parse(R"({"totals":{}})")));
    delete m_screen;

    auto &low = openReport<LowStockScreen>();
    waitIdle();
    // Unlike the in-stock report, an empty low stock list keeps its table, with the four headings
    // over no rows.
    low.showAnswer(Json::parse(R"({"low_stock":[]})"));
    EXPECT_TRUE(shows("lowStockBody"));
    EXPECT_EQ(low.table()->model().rowCount(), 0);
    EXPECT_EQ(low.table()->model().columnCount(), 4);
}

// Runs a refresh and then an export against a server error and against a dropped connection. The
// tables from the good first load must outlive both.
TEST_F(StockReportsTest, AFailedFetchShowsAToastAndKeepsTheTables) {
    putStock();
    auto &screen = openReport<InStockScreen>();
    waitIdle();
    ASSERT_EQ(screen.body().tables().size(), 3u);
    const struct {
        const char *name;
        test::Answer answer;
    } cases[] = {{"500", test::Answer::json(500, R"({"message":"boom"})")},
                 {"dropped", test::Answer::drop()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the counts of one and two below belong to this case alone.
        sink.toasts.clear();
        // The failure set here once meets both the refresh and the export further down.
        backend.failWith(QStringLiteral("GET"), QStringLiteral("/stock_report"), c.answer);
        screen.refresh();
        waitIdle();
        ASSERT_EQ(sink.toasts.size(), 1u);
        EXPECT_FALSE(sink.toasts[0].message.isEmpty());
        // The toast shows the screen's own wording and not the server's "boom". For the dropped
        // connection the test only asks that there is some text.
        if (c.name == std::string("500")) {
            EXPECT_EQ(sink.toasts[0].message, "Failed to load in stock");
        }
        EXPECT_EQ(screen.body().tables().size(), 3u);
        EXPECT_TRUE(shows("inStockBody"));
        // Tested against the screen and not the desktop, so the button counts as visible whenever
        // nothing between it and the screen hides it.
        EXPECT_TRUE(screen.findChild<QWidget *>("reportRefresh")->isVisibleTo(&screen));
        screen.exportPdf();
        waitIdle();
        // The refresh gave one toast and the export another, and the export control must stay
        // there for a new try.
        EXPECT_EQ(sink.toasts.size(), 2u);
        EXPECT_TRUE(screen.findChild<QWidget *>("reportExport")->isVisibleTo(&screen));
    }
    // Each failure has to end as a toast, with none escaping the screens' own handling.
    EXPECT_TRUE(uncaught.isEmpty());
}

} // namespace

// The tables draw their cells as the style's own item delegate draws them, pixel for pixel: texts
// at either side, bold totals, empty cells, names cut at two lines, at the full width and at a
// width whose rows take their content's heights.
// Variants share the start of their names: cut to the room a window leaves the report (the figures
// whole), on one line at 1280 and on two at 960, each name keeps its end and reads apart from the next.
TEST_F(StockReportsTest, CutVariantNamesReadApart) {
    // Both names begin with "House Blend Coffee Beans 250g - " and differ only after it, so a cut
    // at the end would make them look alike.
    const Json products = Json::parse(R"({
        "1":{"sku":"ST-300","name":"House Blend Coffee Beans 250g - Whole Bean","unit_cost":145.5,"unit_sell":189.99,
             "onhand":1240,"cost":180420,"sell":235587.6,"gross_profit":55167.6,"gross_profit_percent":23.42},
        "2":{"sku":"ST-301","name":"House Blend Coffee Beans 250g - Espresso","unit_cost":155.5,"unit_sell":209.99,
             "onhand":1246,"cost":180520,"sell":235767.6,"gross_profit":55247.6,"gross_profit_percent":23.42}})");
    for (const auto &[window, room] : {std::pair{1280, 830}, std::pair{960, 800}}) {
        SCOPED_TRACE(window);
        QWidget host;
        host.resize(window, 600);
        auto *table = new VTableInStock(products, Json::object(), &host);
        // The window's width is set before the height is asked for, as rows have names of two
        // lines in a narrow window.
        table->setWindowWidth(window);
        table->setGeometry(0, 0, room, table->tableHeight());
        host.show();
        QCoreApplication::processEvents();
        QTableView &view = table->figuresView();
        // A scroll range of zero means the columns fit the view, so the names gave way and not the
        // figures.
        ASSERT_EQ(view.horizontalScrollBar()->maximum(), 0) << "the figures fit beside the cut names";
        const QRect first = view.visualRect(view.model()->index(0, 1));
        const QRect second = view.visualRect(view.model()->index(1, 1));
        const int lines = window < 1200 ? 2 : 1;
        // Guards the test's own premise: if the name had room, the pictures would differ without
        // any cutting. The shorter of the two names is measured, so the longer one is cut as well.
        ASSERT_LT(first.width() * lines,
                  QFontMetrics(view.font()).horizontalAdvance(QStringLiteral("House Blend Coffee Beans 250g - Espresso")))
            << "the names are cut";
        // The viewport is grabbed and not the whole view, because visualRect gives its rectangles
        // in the viewport's coordinates.
        const QImage image = view.viewport()->grab().toImage();
        EXPECT_NE(image.copy(first), image.copy(second));
    }
}

TEST_F(StockReportsTest, TableCellsLookAsTheStyleDrawsThem) {
    // The rows cover a full set of figures, an empty sku with a long name and a negative quantity,
    // and a long sku with most figures missing. The totals below also leave some figures out.
    const Json products = Json::parse(R"({
        "1":{"sku":"SKU-1","name":"Tea","unit_cost":8.5,"unit_sell":20,"onhand":12,"cost":102,"sell":240,
             "gross_profit":138,"gross_profit_percent":57.5},
        "2":{"sku":"","name":"A rooibos blend with honeybush, vanilla and a very long name that wraps twice",
             "onhand":-3.25},
        "3":{"sku":"SKU-333333333333","name":"Coffee beans 1kg","unit_cost":123456.789}})");
    const Json totals = Json::parse(R"({"unit_cost":1,"onhand":8.75,"cost":102,"sell":240})");
    // The style sheet belongs to the whole application, so it is kept here and put back after the
    // loops to leave later tests as they were.
    const QString sheet = qApp->styleSheet();
    for (const bool themed : {false, true})
        for (const int width : {1400, 1000}) {
            // Set before the widgets are built, so the table takes its fonts and measures under
            // the sheet it is drawn with.
            qApp->setStyleSheet(themed ? ThemeService::styleSheetFor(ThemeService::current()) : QString());
            QWidget host;
            host.resize(width, 600);
            auto *table = new VTableInStock(products, totals, &host);
            table->setWindowWidth(width);
            table->setGeometry(0, 0, width - 100, table->tableHeight());
            host.show();
            QTableView &view = table->figuresView();
            // The cells the style draws (a name cut in the middle is the table's own drawing).
            view.setTextElideMode(Qt::ElideRight);
            const QImage ours = view.viewport()->grab().toImage();
            // Only the delegate changes between the two grabs, so geometry, model and fonts are
            // the same. The view does not take ownership of a delegate, but as its parent it
            // deletes this one.
            view.setItemDelegate(new QStyledItemDelegate(&view));
            const QImage style = view.viewport()->grab().toImage();
            // Two null images would compare equal, so the picture has to exist before the
            // comparison means anything.
            ASSERT_FALSE(ours.isNull()) << width;
            EXPECT_EQ(ours, style) << "at " << width << (themed ? " with the theme's sheet" : "");
            // Without a model the view draws no cells. That the first picture differs from this
            // one shows that the match above was not between two empty views.
            view.setModel(nullptr);
            const QImage blank = view.viewport()->grab().toImage();
            EXPECT_NE(ours, blank) << "the cells draw something at " << width;
        }
    qApp->setStyleSheet(sheet);
}
