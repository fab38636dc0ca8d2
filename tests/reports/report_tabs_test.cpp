// The report tabs (the sales and top sellers tabs on their one frame) and the top-seller reports,
// over a signed-in till and the stand-in, with a fixed clock: the reports offered by permission,
// the period and its clear rule, what a new period or another report does, the narrow list, and
// the top reports' requests, tables and the stand-in's rankings.
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/v_button.h"
#include "components/v_date_picker.h"
#include "platform/durations.h"
#include "platform/json.h"
#include "reports/report_page.h"
#include "reports/report_parts.h"
#include "reports/report_tabs.h"
#include "reports/reports_fixture.h"
#include "reports/sales_audit_screen.h"
#include "reports/sales_daily_summary_screen.h"
#include "reports/sales_summary_screen.h"
#include "reports/top_sellers_screens.h"
#include "reports/v_table_top_sellers.h"
#include "support/log_capture.h"

#include <QTimeZone>
#include <algorithm>

using namespace vantro;

namespace {

using test::hasKey;
using test::queryValue;

// Reads the rows from the table's model, not from its drawn views, so the checks below compare row
// order and formatted text whatever part of a table is in sight.
std::vector<QStringList> splitCells(const ReportSplitTable &table) {
    std::vector<QStringList> cells;
    for (const auto &row : table.model().rows())
        cells.push_back(row.cells);
    return cells;
}

// A tab replaces its report screen whenever another report is chosen, while the base fixture's
// waits and tear-down look only at m_screen. A test that switches reports therefore sets m_screen
// again from reportScreen() before it calls waitIdle.
class ReportTabsTest : public test::ReportsFixture {
protected:
    // 5 March 2026, 14:10 local time.
    static QDateTime fixedNow() { return QDateTime(QDate(2026, 3, 5), QTime(14, 10)); }

    // The width matters: at 900 the tab offers its reports in a list, at 1100 and above as
    // buttons. m_screen is null when the permissions offer no report, and waitIdle reads through
    // it without a check, so a test calls it only once a report is shown.
    template <class T> T &openTab(int width = 1300) {
        auto *tab = new T(
            *context, [this] { ++toggles; }, &ReportTabsTest::fixedNow);
        m_tab = tab;
        show(tab, width);
        m_screen = tab->reportScreen();
        return *tab;
    }
    // Points m_screen at the report the tab shows now, which may not be the one it opened with, so
    // that the base tear-down waits for the right requests to end. With the tab already deleted,
    // m_screen stays as the test left it.
    void TearDown() override {
        if (m_tab && m_tab->reportScreen())
            m_screen = m_tab->reportScreen();
        ReportsFixture::TearDown();
    }
    // The report buttons shown, and which one is drawn selected.
    QStringList buttons(const ReportTabScreen &tab, QString *selected = nullptr) const {
        QStringList labels;
        // A button counts when its object name marks it as a report button and it would show if
        // the tab did. isVisibleTo leaves the state of the window out of it, and in the narrow
        // layout the result is empty.
        for (VPrimaryButton *button : tab.findChildren<VPrimaryButton *>()) {
            if (!button->objectName().contains(QLatin1String("ReportButton")) || !button->isVisibleTo(&tab))
                continue;
            labels << button->text();
            // The caller's string is left untouched when no button is selected, so pass an empty
            // one to be able to tell that case.
            if (selected && button->property("selected").toBool())
                *selected = button->text();
        }
        return labels;
    }
    void grantAll(const QStringList &names) {
        for (const QString &name : names)
            grant(name);
    }
    // Asks for both halves: no report screen exists, and the card that stands in its place is
    // visible. A card left hidden would be a blank tab and fails here.
    bool showsNoReport(const ReportTabScreen &tab) const {
        QWidget *card = tab.findChild<QWidget *>(QStringLiteral("reportNoneSelected"));
        return !tab.reportScreen() && card && card->isVisibleTo(&tab);
    }

    // Becomes null when a test deletes its tab, which is what lets TearDown run after the
    // permission cases have deleted theirs.
    QPointer<ReportTabScreen> m_tab;
    // Counts the calls of the menu callback given to the tab in openTab, so a test can tell one
    // toggle from none or two.
    int toggles = 0;
};

// ---- Which reports a tab offers ----

TEST_F(ReportTabsTest, TheReportsOfferedFollowThePermissions) {
    // The third case grants a top seller permission on the sales tab and expects nothing: a tab
    // looks only at the permissions of its own reports. In the other cases the first report
    // offered is the one opened.
    const struct {
        bool topSell;
        QStringList granted;
        QStringList buttons;
        QString selected;
        const char *screen; // the object name of the report shown, or none
    } cases[] = {
        {false,
         {"Sales Summary Report", "Sales Detailed Summary Report", "Sales Daily Summary Report",
          "Sales Per Customer Report", "Sales Audit Report"},
         {"Summary", "Detailed Summary", "Daily Summary", "Per Customer", "Audit"},
         "Summary",
         "salesSummaryScreen"},
        {false, {"Sales Audit Report"}, {"Audit"}, "Audit", "salesAuditScreen"},
        {false, {"Top Products Report"}, {}, "", nullptr},
        {true,
         {"Top Products Report", "Top Customers Report"},
         {"Top Products", "Top Customers"},
         "Top Products",
         "topProductsScreen"},
        {true, {"Top Customers Report"}, {"Top Customers"}, "Top Customers", "topCustomersScreen"},
        {true, {}, {}, "", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.granted.join(", ").toStdString());
        // Both boxes are emptied because the cases share one till. Without this the second case,
        // granted the audit alone, would still be offered the five reports of the first.
        box<UserPermission>(QStringLiteral("userPermissionBox")).clear();
        box<Permission>(QStringLiteral("permissionBox")).clear();
        grantAll(c.granted);
        // The two screens are different classes, so one branch is cast to their shared base to
        // give the conditional a common type; the other branch then converts by itself.
        ReportTabScreen &tab = c.topSell
                                   ? static_cast<ReportTabScreen &>(openTab<ReportsTopSellManageScreen>())
                                   : openTab<ReportsSalesManageScreen>();
        QString selected;
        EXPECT_EQ(buttons(tab, &selected), c.buttons);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(tab.selectedReport().isEmpty(), c.selected.isEmpty());
        if (c.screen) {
            ASSERT_TRUE(tab.reportScreen());
            EXPECT_EQ(tab.reportScreen()->objectName(), c.screen);
        } else {
            EXPECT_TRUE(showsNoReport(tab));
        }
        EXPECT_FALSE(tab.header().menuButton()->isVisibleTo(&tab)) << "no menu button above 1200";
        // Closes the report while it is still in its first wait, before anything has been sent.
        // The request check after the loop relies on this: a report left to run could send its
        // request during a later case.
        tab.reportScreen() ? tab.reportScreen()->closeReport() : void();
        delete m_tab;
    }
    // No case waits for a load, and each report was closed early, so even one request here means
    // that a closed report went on to load.
    EXPECT_TRUE(backend.requests(QStringLiteral("GET"), QStringLiteral("/sales_report")).empty());
}

// ---- The period ----

TEST_F(ReportTabsTest, ThePeriodStartsYesterdayAndClearingGivesTheLastSevenDays) {
    grant(QStringLiteral("Sales Summary Report"));
    ReportTabScreen &tab = openTab<ReportsSalesManageScreen>();
    // With the clock at 5 March 14:10 the period runs from midnight of the day before to the last
    // second of the current day. The time of day plays no part.
    EXPECT_EQ(tab.periodStartText(), "2026-03-04 00:00:00");
    EXPECT_EQ(tab.periodEndText(), "2026-03-05 23:59:59");
    ASSERT_TRUE(tab.dateField());
    EXPECT_EQ(tab.dateField()->text(), "2026-03-04 to 2026-03-05");
    ReportScreen *report = tab.reportScreen();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->periodStart(), "2026-03-04 00:00:00");
    EXPECT_EQ(report->periodEnd(), "2026-03-05 23:59:59");
    // Lets the first load finish with the starting period, so the request counts below start from
    // one and a later request can only come from the refresh.
    waitIdle();

    // A range picked in the field: 1 to 3 March.
    tab.dateField()->setPickers(
        {{}, [](QWidget *, DateSpan, QDate, QDate) -> QCoro::Task<std::optional<DateSpan>> {
             co_return DateSpan{QDate(2026, 3, 1), QDate(2026, 3, 3)};
         }});
    bool picked = false;
    [&]() -> QCoro::Task<> {
        co_await tab.dateField()->pick();
        picked = true;
    }();
    TRY_VERIFY(picked);
    EXPECT_EQ(tab.dateField()->text(), "2026-03-01 to 2026-03-03");
    EXPECT_EQ(tab.periodStartText(), "2026-03-01 00:00:00");
    EXPECT_EQ(tab.periodEndText(), "2026-03-03 23:59:59");
    // The report keeps its data until its refresh, which sends the new period.
    EXPECT_EQ(tab.reportScreen(), report);
    // Gives a reload that should not happen the time to show itself; checking the count at once
    // would pass even if one were about to be sent.
    QTest::qWait(50);
    ASSERT_EQ(viewRequests().size(), 1u);
    EXPECT_EQ(queryValue(viewRequests()[0], "date_start"), "2026-03-04 00:00:00");
    // The refresh takes the period as it stands at that moment. The picked days 1 and 3 March are
    // both included, as 00:00:00 of the first and 23:59:59 of the last.
    report->refresh();
    waitIdle();
    ASSERT_EQ(viewRequests().size(), 2u);
    EXPECT_EQ(queryValue(viewRequests()[1], "date_start"), "2026-03-01 00:00:00");
    EXPECT_EQ(queryValue(viewRequests()[1], "date_end"), "2026-03-03 23:59:59");

    // Clearing: the last 7 days; the field is empty and its hint shows them.
    test::LogCapture log;
    QTest::mouseClick(tab.dateField()->clearControl(), Qt::LeftButton);
    EXPECT_TRUE(log.contains("Pressed clear"));
    EXPECT_TRUE(tab.dateField()->text().isEmpty());
    // Seven days back from 5 March 2026 is 26 February, as that February has 28 days. Today is
    // counted as well, so the range touches eight calendar dates.
    EXPECT_EQ(tab.dateField()->placeholderText(), "2026-02-26 to 2026-03-05");
    EXPECT_EQ(tab.periodStartText(), "2026-02-26 00:00:00");
    EXPECT_EQ(tab.periodEndText(), "2026-03-05 23:59:59");
    // The open report has the cleared period at once, without being replaced, and its next request
    // would use it.
    EXPECT_EQ(report->periodStart(), "2026-02-26 00:00:00");
}

// ---- Another report, the narrow list and the menu button ----

TEST_F(ReportTabsTest, AnotherReportGetsANewScreenThatWaitsAgain) {
    grantAll({"Sales Summary Report", "Sales Daily Summary Report", "Sales Audit Report"});
    ReportTabScreen &tab = openTab<ReportsSalesManageScreen>();
    waitIdle();
    // Held in a QPointer so the test can see the tab delete the screen; a plain pointer would
    // dangle after the switch.
    QPointer<ReportScreen> summary = tab.reportScreen();
    ASSERT_EQ(viewRequests().size(), 1u);

    tab.selectReport(QStringLiteral("Sales Summary")); // its own button: nothing changes
    EXPECT_EQ(tab.reportScreen(), summary.data());
    tab.selectReport(QStringLiteral("Sales Audit"));
    // Off the screen and closed at once, deleted once the audit has been drawn.
    EXPECT_TRUE(!summary || (summary->isClosed() && !summary->isVisible()));
    TRY_VERIFY(!summary);
    tab.selectReport(QStringLiteral("Sales Summary"));
    // selectReport has made a new screen, so waitIdle must be pointed at it; the old pointer would
    // be to the closed audit or to nothing.
    m_screen = tab.reportScreen();
    ASSERT_TRUE(m_screen);
    EXPECT_TRUE(m_screen->isLoading());
    EXPECT_FALSE(m_screen->firstLoadDone()) << "a new screen, in its first wait";
    // Half of the first wait keeps the new summary inside its own wait, so the count must still be
    // the one request from the first summary.
    QTest::qWait(scaledMs(durations().reportFirstLoadMs) / 2);
    EXPECT_EQ(viewRequests().size(), 1u) << "the audit closed in its wait sent nothing";
    waitIdle();
    // The audit's wait began before this summary's. Had closing it not stopped it, its request
    // would have gone out by now and the count would be 3; the report type below confirms whose
    // request the second one is.
    ASSERT_EQ(viewRequests().size(), 2u);
    EXPECT_EQ(queryValue(viewRequests()[1], "report_type"), "Sales Summary");
}

TEST_F(ReportTabsTest, AReportLeftWhileItsAnswerIsOnTheWayDropsItAndGoesOnceTheNextIsDrawn) {
    grantAll({"Sales Summary Report", "Sales Audit Report"});
    test::LogCapture log;
    ReportTabScreen &tab = openTab<ReportsSalesManageScreen>();
    waitIdle();
    // Counts the log lines that begin with a bracket, which is how the stores of a taken answer
    // are logged. The count thus tells whether an answer was used, apart from whether it arrived.
    const auto dataLogged = [&] {
        const auto lines = log.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [](const QString &line) { return line.startsWith('['); });
    };
    ASSERT_EQ(dataLogged(), 1) << "a taken answer logs its stores";
    QPointer<ReportScreen> summary = tab.reportScreen();
    // The delay of 300 ms holds back the answer to the refresh, so the switch below happens while
    // it is on its way.
    backend.slowDown(QStringLiteral("GET"), QStringLiteral("/sales_report"), 300);
    summary->refresh();
    TRY_VERIFY_WITH_TIMEOUT(viewRequests().size() == 2u, 20000);

    // Not drawn yet (the window is hidden): the summary stays, closed and off the screen, while its
    // answer comes in, and takes none of it.
    QWidget *window = tab.window();
    window->hide();
    tab.selectReport(QStringLiteral("Sales Audit"));
    m_screen = tab.reportScreen();
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->isClosed());
    // Asked relative to the tab, because with the window hidden a plain isVisible would be false
    // for every widget and prove nothing.
    EXPECT_FALSE(summary->isVisibleTo(&tab));
    // The null test comes first so that a summary deleted too early ends the wait and fails the
    // assertion below, where reading through the null pointer would crash the test.
    TRY_VERIFY_WITH_TIMEOUT(!summary || !summary->isLoading(), 20000);
    ASSERT_TRUE(summary) << "kept until the audit is drawn";
    EXPECT_EQ(dataLogged(), 1) << "the late answer was dropped";
    EXPECT_TRUE(uncaught.isEmpty());

    window->show();
    TRY_VERIFY(!summary);
    ASSERT_TRUE(m_screen);
    EXPECT_TRUE(m_screen->isVisible());
}

TEST_F(ReportTabsTest, NarrowWindowsPickFromAListAndTheMenuButtonShowsUpTo1200) {
    grantAll({"Sales Summary Report", "Sales Daily Summary Report"});
    test::LogCapture log;
    ReportTabScreen &tab = openTab<ReportsSalesManageScreen>(900);
    EXPECT_TRUE(buttons(tab).isEmpty());
    auto *list = tab.findChild<VDropdownReportType *>(QStringLiteral("salesReportList"));
    ASSERT_TRUE(list);
    // The hint names the report already shown, so the closed list tells the user where they are
    // before any choice is made.
    EXPECT_EQ(list->dropdown().hint(), "Sales Summary");
    list->dropdown().showDropdownDialog();
    // The entries are null until the dialog has loaded them, so the loop below must not start
    // before this holds.
    TRY_VERIFY(list->dropdown().controller().items() != nullptr);
    QStringList offered;
    // Points into the controller's own list, so it is used for the choice straight away, before
    // anything can replace the entries.
    const SearchableDropdownMenuItem *daily = nullptr;
    for (const auto &entry : *list->dropdown().controller().items()) {
        offered << entry.shownText();
        if (entry.shownText() == QLatin1String("Sales Daily Summary"))
            daily = &entry;
    }
    EXPECT_EQ(offered, (QStringList{"Sales Summary", "Sales Daily Summary"}));
    ASSERT_TRUE(daily);
    list->dropdown().chooseEntry(*daily);
    TRY_VERIFY(tab.selectedReport() == QLatin1String("Sales Daily Summary"));
    EXPECT_TRUE(log.contains("Selected Sales Daily Summary"));
    ASSERT_TRUE(tab.reportScreen());
    EXPECT_EQ(tab.reportScreen()->objectName(), "salesDailySummaryScreen");
    EXPECT_TRUE(tab.header().menuButton()->isVisibleTo(&tab));
    QTest::mouseClick(tab.header().menuButton(), Qt::LeftButton);
    EXPECT_EQ(toggles, 1);

    // 1200 itself still has the menu button; 1300 does not. The report buttons show at 1100 too,
    // so the list gives way to buttons at a smaller width than the one where the menu button goes.
    const struct {
        int width;
        bool menu;
    } widths[] = {{1300, false}, {1200, true}, {1100, true}};
    for (const auto &w : widths) {
        SCOPED_TRACE(w.width);
        stack.resize(w.width, 800);
        QCoreApplication::processEvents();
        QString selected;
        // The report was chosen from the list at 900, yet its button is drawn selected here: both
        // ways of choosing share one selection, and resizing does not reset it.
        EXPECT_EQ(buttons(tab, &selected), (QStringList{"Summary", "Daily Summary"}));
        EXPECT_EQ(selected, "Daily Summary");
        EXPECT_EQ(tab.header().menuButton()->isVisibleTo(&tab), w.menu);
    }
    m_screen = tab.reportScreen();
}

// ---- Top products ----

TEST_F(ReportTabsTest, TopProductsSendsItsStoreAndSortAndRanksEachCategory) {
    auto &screen = openReport<TopProductsScreen>();
    waitIdle();
    EXPECT_EQ(screen.findChild<VDropdownStores *>("reportStoreFilter")->dropdown().hint(), "Main");
    // Feeds an answer straight to the screen without a request. The products are keyed a, b, c
    // with ranks 3, 1, 2, so rows left in key order would fail the checks below. The second
    // category has neither a name nor products.
    screen.showAnswer(Json::parse(R"({"categories":{"categories":[
        {"name":"Coffee","products":{"a":{"rank":3,"sku":"C3","name":"Third","onhand":null,"total_sold":1,
          "gp_amount":1,"gp_percent":1},
          "b":{"rank":1,"sku":"C1","name":"First","onhand":4,"total_sold":12,"gp_amount":5.5,"gp_percent":33.333},
          "c":{"rank":2,"sku":"C2","name":"Second","onhand":"2.5","total_sold":2,"gp_amount":0,"gp_percent":0}}},
        {"name":null,"products":{}}]}})"));
    EXPECT_EQ(screen.body().headings("category"), (QStringList{"Coffee", "Uncategorized"}));
    const auto tables = screen.body().tables();
    // The category without products still gets its table, so headings and tables stay paired by
    // position.
    ASSERT_EQ(tables.size(), 2u);
    const auto cells = splitCells(*tables[0]);
    ASSERT_EQ(cells.size(), 3u);
    // Sold, profit and percent are shown with two decimals, 33.333 as 33.33. Stock is shown as it
    // came: 4 stays "4", the text "2.5" stays "2.5", and null gives a blank cell, not a zero.
    EXPECT_EQ(cells[0], (QStringList{"1", "C1", "First", "4", "12.00", "5.50", "33.33"}));
    EXPECT_EQ(cells[1].mid(0, 4), (QStringList{"2", "C2", "Second", "2.5"}));
    EXPECT_EQ(cells[2].mid(0, 4), (QStringList{"3", "C3", "Third", ""}));
    screen.showAnswer(Json::parse(R"({"categories":{"categories":[]}})"));
    EXPECT_TRUE(shows("reportEmpty"));

    // The sort goes with every request, refresh and export; a store choice as well, never site_filter.
    screen.chooseSort(QStringLiteral("Total Gross Profit"));
    QTest::qWait(30);
    EXPECT_EQ(viewRequests(QStringLiteral("/top_report")).size(), 1u) << "a choice does not reload";
    screen.chooseStore(QStringLiteral("s2"));
    screen.refresh();
    waitIdle();
    // The choice "null" puts the sort back to its default: the export that follows is expected to
    // send "Total Quantity", not the word null and not the previous choice.
    screen.chooseSort(QStringLiteral("null"));
    screen.exportPdf();
    waitIdle();
    // Uses reportRequests because viewRequests leaves out exports, and the third request here is
    // the PDF.
    const auto requests = reportRequests(QStringLiteral("/top_report"));
    ASSERT_EQ(requests.size(), 3u);
    // One row per request in the order sent: the first load with the signed-in store, the refresh
    // with the chosen store and sort, then the export, which keeps the store s2.
    const struct {
        QString sguid, sort;
    } sent[] = {{"s1", "Total Quantity"}, {"s2", "Total Gross Profit"}, {"s2", "Total Quantity"}};
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(queryValue(requests[i], "report_type"), "Top Products");
        EXPECT_EQ(queryValue(requests[i], "sguid"), sent[i].sguid);
        EXPECT_EQ(queryValue(requests[i], "sort_order"), sent[i].sort);
        EXPECT_FALSE(hasKey(requests[i], "site_filter"));
    }
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join('\n').toStdString();
}

TEST_F(ReportTabsTest, TopReportsWithoutASignedInStoreAskForOne) {
    signOutEverySite();
    auto &screen = openReport<TopCustomersScreen>();
    waitIdle();
    EXPECT_EQ(screen.findChild<VDropdownStores *>("reportStoreFilter")->dropdown().hint(), "Select...");
    ASSERT_EQ(viewRequests(QStringLiteral("/top_report")).size(), 1u);
    // queryValue gives an empty string both for a blank key and for a missing one. The flag tells
    // them apart: the key must be sent, with nothing in it.
    bool present = false;
    EXPECT_EQ(queryValue(viewRequests(QStringLiteral("/top_report"))[0], "sguid", &present), "");
    EXPECT_TRUE(present);
}

// ---- Top customers ----

TEST_F(ReportTabsTest, TopCustomersRanksItsListAndSendsItsSort) {
    // Capturing starts before the screen opens, since the line looked for below is written by the
    // first load.
    test::LogCapture log;
    auto &screen = openReport<TopCustomersScreen>();
    waitIdle();
    EXPECT_EQ(screen.sortLabel(), "Total Spent");
    EXPECT_EQ(queryValue(viewRequests(QStringLiteral("/top_report"))[0], "sort_order"), "Total Spent");
    EXPECT_TRUE(log.contains("[]")) << "the customers are logged";
    // The list arrives in the wrong order and mixes numbers, text and null. Rows are ordered by
    // rank, a null amount becomes 0.00 (unlike a null stock figure, which is blank), and the count
    // 1.5 is shown as 1.50.
    screen.showAnswer(Json::parse(R"({"customers":[
        {"rank":2,"name":"Zed","sale_count":5,"total_value":"1234.50","avg_value":null},
        {"rank":1,"name":"Ann","sale_count":1.5,"total_value":null,"avg_value":"20.00"}]})"));
    ASSERT_TRUE(screen.table());
    const auto cells = splitCells(*screen.table());
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0], (QStringList{"1", "Ann", "1.50", "0.00", "20.00"}));
    EXPECT_EQ(cells[1], (QStringList{"2", "Zed", "5.00", "1234.50", "0.00"}));
    screen.showAnswer(Json::parse(R"({"customers":[]})"));
    EXPECT_TRUE(shows("reportEmpty"));

    screen.chooseSort(QStringLiteral("Total Sales"));
    screen.refresh();
    waitIdle();
    EXPECT_EQ(queryValue(viewRequests(QStringLiteral("/top_report")).back(), "sort_order"), "Total Sales");
    // Three answers of the wrong shape under a status of 200: a missing key, an object where the
    // list belongs, and a number where a customer belongs. Each must end the load, raise one toast
    // and let no exception out.
    for (const char *body : {R"({"customer":[]})", R"({"customers":{}})", R"({"customers":[1]})"}) {
        SCOPED_TRACE(body);
        const size_t toastsBefore = sink.toasts.size();
        backend.failWith(QStringLiteral("GET"), QStringLiteral("/top_report"), test::Answer::json(200, body));
        screen.refresh();
        waitIdle();
        EXPECT_TRUE(uncaught.isEmpty());
        EXPECT_EQ(sink.toasts.size(), toastsBefore + 1);
    }
}

// ---- The stand-in's rankings ----

TEST_F(ReportTabsTest, TheStandInRanksWhatWasSoldAtTheStore) {
    test::BackendData &data = backend.data();
    // Gives the hour on 30 March 2025, the first day of the period that openReport asks for, so
    // the three sales fall within the report.
    auto utc = [](int hour) {
        return toStd(test::rfc1123Text(QDateTime(QDate(2025, 3, 30), QTime(hour, 0), QTimeZone::utc())));
    };
    data.put("categories", Json{{"guid", "k1"}, {"name", "Coffee"}});
    data.put("products", Json{{"guid", "p1"}, {"name", "Flat White"}, {"sku", "FW"}, {"category_id", "k1"}});
    data.put("products", Json{{"guid", "p2"}, {"name", "Mocha"}, {"sku", "MO"}, {"category_id", "k1"}});
    // Has no category, which is what brings up the "Uncategorized" heading below.
    data.put("products", Json{{"guid", "p3"}, {"name", "Muffin"}, {"sku", "MU"}});
    data.put("onhand", Json{{"sguid", "s1"}, {"pguid", "p1"}, {"onhand", "7"}});
    data.put("communities", Json{{"guid", "cu1"}, {"name", "Ann"}});
    data.put("communities", Json{{"guid", "cu2"}, {"name", "Zed"}});
    // p1: 3 sold at a profit of 2 each; p2: 1 sold at a profit of 10; p3: 2 sold. Zed spends
    // 46.00 in two sales, Ann 34.50 in one.
    const struct {
        // The sell price includes 15 percent VAT: 11.5 / 1.15 is 10, less the cost of 8 leaves 2
        // for p1, and 23 / 1.15 is 20, less 10 leaves 10 for p2. Zed pays 23 + 2 x 11.5 = 46, Ann
        // 3 x 11.5 = 34.50.
        const char *basket, *customer, *product, *qty, *sell, *cost;
        int hour;
    } sales[] = {{"b1", "cu1", "p1", "3", "11.5", "8", 8},
                 {"b2", "cu2", "p2", "1", "23", "10", 9},
                 {"b3", "cu2", "p3", "2", "11.5", "4", 10}};
    for (const auto &sale : sales) {
        data.put("baskets", Json{{"guid", sale.basket},
                                 {"sguid", "s1"},
                                 {"status", 3},
                                 {"created_at", utc(sale.hour)},
                                 {"community_guid", sale.customer}});
        data.put("basketlines", Json{{"guid", std::string("l") + sale.basket},
                                     {"basket_guid", sale.basket},
                                     {"product_guid", sale.product},
                                     {"qty", sale.qty},
                                     {"sell", sale.sell},
                                     {"vat", "15"},
                                     {"cost", sale.cost}});
    }
    auto &products = openReport<TopProductsScreen>();
    waitIdle();
    ASSERT_TRUE(uncaught.isEmpty()) << uncaught.join('\n').toStdString();
    EXPECT_EQ(products.body().headings("category"), (QStringList{"Coffee", "Uncategorized"}));
    auto cells = splitCells(*products.body().tables()[0]);
    ASSERT_EQ(cells.size(), 2u);
    // Three sold at a profit of 2 make 6.00, and 6 of the 30 taken before VAT is 20.00 percent.
    // The Mocha has no stock record, so its stock cell is blank.
    EXPECT_EQ(cells[0], (QStringList{"1", "FW", "Flat White", "7.0", "3.00", "6.00", "20.00"}));
    EXPECT_EQ(cells[1].mid(0, 5), (QStringList{"2", "MO", "Mocha", "", "1.00"}));
    products.chooseSort(QStringLiteral("Total Gross Profit"));
    products.refresh();
    waitIdle();
    // By profit the order turns round: the single Mocha earned 10, the three Flat Whites 6.
    cells = splitCells(*products.body().tables()[0]);
    EXPECT_EQ(cells[0].mid(0, 3), (QStringList{"1", "MO", "Mocha"}));
    // Removes the first screen before m_screen is pointed at the next. The products reference must
    // not be used after this; cells holds copies and is still good.
    delete m_screen;

    auto &customers = openReport<TopCustomersScreen>();
    waitIdle();
    ASSERT_TRUE(customers.table());
    cells = splitCells(*customers.table());
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0], (QStringList{"1", "Zed", "2.00", "46.00", "23.00"}));
    EXPECT_EQ(cells[1], (QStringList{"2", "Ann", "1.00", "34.50", "34.50"}));
    customers.chooseSort(QStringLiteral("Average Amount"));
    customers.refresh();
    waitIdle();
    // By average the order turns round as well: Ann's one sale of 34.50 beats Zed's 46.00 / 2 =
    // 23.00.
    EXPECT_EQ(splitCells(*customers.table())[0].mid(0, 2), (QStringList{"1", "Ann"}));
}

} // namespace
