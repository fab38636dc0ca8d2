// The report screens over a signed-in till's stores and the stand-in back end: the frame's wait,
// refresh, exports and close (one table over the three screens), the store filter of each, the
// failures, and what the summary, the audit and the per-customer report show.
#include "components/searchable_dropdown/record_dropdowns.h"
#include "models/community.h"
#include "models/company.h"
#include "models/site.h"
#include "platform/json.h"
#include "reports/report_parts.h"
#include "reports/reports_fixture.h"
#include "reports/sales_audit_body.h"
#include "reports/sales_audit_screen.h"
#include "reports/sales_daily_summary_screen.h"
#include "reports/sales_per_customer_screen.h"
#include "reports/sales_summary_screen.h"
#include "reports/stock_reports_screens.h"
#include "reports/v_table_sales_audit_totals.h"
#include "reports/v_table_sales_daily_summary.h"
#include "reports/v_table_sales_summary.h"
#include "reports/v_table_stock.h"
#include "support/backend_data.h"
#include "support/log_capture.h"

#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QTimeZone>

using namespace vantro;

namespace {

// The parameter of the suites below. Each enumerator stands for one screen class, and `open` is
// the one place that maps it to that class.
enum class ReportPane { summary, audit, perCustomer };

// Feeds the test names, for example
// "Screens/ReportFrameTest.ClosedDuringTheWaitSendsNothing/PerCustomer". GoogleTest accepts only
// letters, digits and underscores there and needs each name once per suite, so a new pane needs a
// distinct name without spaces.
QString paneName(ReportPane pane) {
    switch (pane) {
    case ReportPane::summary:
        return QStringLiteral("Summary");
    case ReportPane::audit:
        return QStringLiteral("Audit");
    case ReportPane::perCustomer:
        return QStringLiteral("PerCustomer");
    }
    // None of the enumerators gets here. The return only gives the function a value on the path
    // after the switch.
    return {};
}

using test::hasKey;
using test::queryValue;

// Opens a pane by its enumerator and flattens a report body into plain strings, so that tests can
// compare what is shown without knowing the row layout. `reportRequests()` holds the exports as
// well, while `viewRequests()` holds only the fetches that fill the screen.
class ReportsTest : public test::ReportsFixture {
protected:
    // Returns while the first-load wait is still running, so a test can act inside that wait.
    // Tests that need figures use `openLoaded` or call `waitIdle` themselves.
    ReportScreen &open(ReportPane pane, int width = 1400) {
        switch (pane) {
        case ReportPane::summary:
            return openReport<SalesSummaryScreen>(width);
        case ReportPane::audit:
            return openReport<SalesAuditScreen>(width);
        case ReportPane::perCustomer:
            return openReport<SalesPerCustomerScreen>(width);
        }
        return openReport<SalesSummaryScreen>(width);
    }
    // The cast is unchecked: S must be the class that `open` creates for this pane, otherwise the
    // behaviour is undefined.
    template <class S> S &openAs(ReportPane pane) { return static_cast<S &>(open(pane)); }
    // Opens the screen and waits for its first load.
    ReportScreen &openLoaded(ReportPane pane) {
        ReportScreen &screen = open(pane);
        waitIdle();
        return screen;
    }
    // Joins the texts of all rows in row order into one list. `contains` and `count` on it match a
    // whole text, while `filter` matches a part of one; the tests below rely on both.
    QStringList bodyTexts(const SalesAuditBody &body) const {
        QStringList texts;
        for (size_t row = 0; row < body.rows().size(); ++row)
            texts << body.rowTexts(row);
        return texts;
    }
    // Gives the basket headers' first texts in shown order, which is how the sort tests read the
    // order. `value(0)` yields an empty string for a header without texts instead of reading past
    // the end, so a basket without a number still takes its place in the list.
    QStringList documentNumbers(const SalesAuditBody &body) const {
        QStringList numbers;
        for (size_t row = 0; row < body.rows().size(); ++row)
            if (body.rows()[row].kind == AuditRowKind::basketHeader)
                numbers << body.rowTexts(row).value(0);
        return numbers;
    }
};

// ---- The frame, over the three screens ----

class ReportFrameTest : public ReportsTest, public ::testing::WithParamInterface<ReportPane> {};

// The first load is delayed and later ones are not. The checks before `waitIdle` look at the
// screen inside the delay, when it already counts as loading although nothing has been sent.
TEST_P(ReportFrameTest, FirstRequestAfterTheWaitThenRefreshAtOnce) {
    ReportScreen &screen = open(GetParam());
    EXPECT_TRUE(screen.isLoading());
    EXPECT_TRUE(shows("reportLoading"));
    EXPECT_TRUE(reportRequests().empty()) << "sent before the first-load wait";
    waitIdle();
    ASSERT_EQ(viewRequests().size(), 1u);
    EXPECT_TRUE(screen.firstLoadDone());
    EXPECT_EQ(queryValue(viewRequests()[0], "date_start"), kStart);
    EXPECT_EQ(queryValue(viewRequests()[0], "date_end"), kEnd);
    EXPECT_EQ(queryValue(viewRequests()[0], "cguid"), "c1");

    // Later fetches do not wait: a refresh under a wait of minutes still goes out.
    ScopedDurationScale slow(100);
    screen.refresh();
    EXPECT_TRUE(screen.isLoading());
    // Both conditions are needed: the request is counted as soon as it arrives, which is before
    // its answer has been shown. The 20 second limit is far below the slowed wait, so a refresh
    // that wrongly waited would time out here.
    TRY_VERIFY_WITH_TIMEOUT(viewRequests().size() == 2u && !screen.isLoading(), 20000);
}

// An export does not depend on the first load. The slow scale has to be set before the screen
// opens, because the wait starts on opening.
TEST_P(ReportFrameTest, ExportDuringTheFirstWaitGoesAtOnce) {
    ScopedDurationScale slow(100); // the first wait lasts minutes
    ReportScreen &screen = open(GetParam());
    screen.exportPdf();
    EXPECT_TRUE(screen.isDownloading());
    // `isVisibleTo` asks whether the widget would show if the screen did, so the result does not
    // depend on the test window being on display. The Export button gives way to the download
    // notice while the file is fetched.
    EXPECT_TRUE(screen.findChild<QWidget *>("reportDownloading")->isVisibleTo(&screen));
    EXPECT_FALSE(screen.findChild<QWidget *>("reportExport")->isVisibleTo(&screen));
    TRY_VERIFY_WITH_TIMEOUT(!screen.isDownloading(), 20000);
    // One request in total, and it is the export: the screen's own fetch is still waiting.
    ASSERT_EQ(reportRequests().size(), 1u);
    EXPECT_EQ(queryValue(reportRequests()[0], "pdf"), "true");
    ASSERT_EQ(fileSaver.saved.size(), 1u);
    EXPECT_TRUE(fileSaver.saved[0].second.startsWith("%PDF"));
    EXPECT_TRUE(screen.isLoading()) << "the first fetch is still in its wait";
    EXPECT_TRUE(viewRequests().empty());
    // `screen` refers to the deleted object from here on, so only the requests recorded by the
    // back end are checked afterwards.
    delete m_screen; // ends the wait; nothing is sent
    QTest::qWait(50);
    EXPECT_TRUE(viewRequests().empty());
}

TEST_P(ReportFrameTest, ClosedDuringTheWaitSendsNothing) {
    ReportScreen &screen = open(GetParam());
    screen.closeReport();
    // That nothing is sent can only be shown by waiting longer than the sending would take. Twenty
    // times the scaled wait leaves a wide margin and follows the scale if the durations change.
    QTest::qWait(scaledMs(durations().reportFirstLoadMs) * 20);
    EXPECT_TRUE(reportRequests().empty());
    EXPECT_FALSE(screen.firstLoadDone());
    EXPECT_TRUE(uncaught.isEmpty());
}

// Closing treats the two kinds of request differently: the answer to a fetch is thrown away, but a
// file the user asked for is still saved.
TEST_P(ReportFrameTest, ClosedWhileTheRequestRunsDropsTheAnswerButAnExportIsSaved) {
    ReportScreen &screen = openLoaded(GetParam());
    // The delay keeps both requests unanswered until the screen is closed. Without it the answers
    // could arrive first and the test would prove nothing.
    backend.slowDown(QStringLiteral("GET"), QStringLiteral("/sales_report"), 300);
    screen.refresh();
    screen.exportPdf();
    // Three requests are the opening load, the refresh and the export. Closing has to wait for all
    // of them to arrive, or it might stop one that was never sent.
    TRY_VERIFY_WITH_TIMEOUT(reportRequests().size() == 3u, 20000);
    // Capturing starts only now, so the data logged for the opening load are not mistaken for an
    // answer taken in after closing.
    test::LogCapture log;
    screen.closeReport();
    TRY_VERIFY_WITH_TIMEOUT(fileSaver.saved.size() == 1u, 20000);
    // The screen object outlives `closeReport`, and both flags must still fall once the late
    // answers are in.
    TRY_VERIFY_WITH_TIMEOUT(!screen.isLoading() && !screen.isDownloading(), 20000);
    // The report data are logged only when an answer is taken in.
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.startsWith('[')) << line.toStdString();
    EXPECT_TRUE(uncaught.isEmpty());
}

// Two refreshes overlap here, and only the newer one may decide what the screen shows. The second
// half lets a silent request run out with no newer one to replace it.
TEST_P(ReportFrameTest, ASilentBackEndNeverHoldsTheReportAndRefreshStaysOffered) {
    ReportScreen &screen = openLoaded(GetParam());
    test::LogCapture log;
    // The final 1 limits the trouble to one request, so the refresh pressed later is answered
    // normally.
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/sales_report"), test::Answer::hold(), 1);
    screen.refresh();
    TRY_VERIFY_WITH_TIMEOUT(viewRequests().size() == 2u, 20000);
    EXPECT_TRUE(screen.isLoading());
    // The Refresh button and the "refreshing" notice show together. If the button were hidden
    // while loading, a silent back end would leave the user no way to try again.
    EXPECT_TRUE(screen.findChild<QWidget *>("reportRefresh")->isVisibleTo(&screen));
    EXPECT_TRUE(screen.findChild<QWidget *>("reportRefreshing")->isVisibleTo(&screen));

    // Pressed while the silent request waits: the new request's answer is shown, and the silent
    // one's failure, when its time limit ends it, changes nothing.
    screen.refresh();
    TRY_VERIFY_WITH_TIMEOUT(viewRequests().size() == 3u && !screen.isLoading(), 20000);
    // The log is the only trace of the superseded request's end, as it must not change the screen.
    // The test waits for that line so that the check after it runs once the old failure has been
    // handled, not before.
    const auto failureLogged = [&] {
        for (const QString &line : log.lines())
            if (line.startsWith(QStringLiteral("Report failed: ")))
                return true;
        return false;
    };
    // This limit has to stay longer than the request's own time limit, which is what ends a held
    // request.
    TRY_VERIFY_WITH_TIMEOUT(failureLogged(), 30000);
    EXPECT_FALSE(screen.isLoading());
    EXPECT_TRUE(uncaught.isEmpty());

    // Left alone, a silent request ends with the report's failure.
    const size_t toastsBefore = sink.toasts.size();
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/sales_report"), test::Answer::hold(), 1);
    screen.refresh();
    // Counted from `toastsBefore`, so toasts from the first half do not satisfy the wait. This
    // time the failure belongs to the newest request, so it is reported and ends the loading
    // state.
    TRY_VERIFY_WITH_TIMEOUT(sink.toasts.size() > toastsBefore && !screen.isLoading(), 30000);
    EXPECT_TRUE(uncaught.isEmpty());
}

// Missing ids are sent as empty values rather than left out of the query, and the request still
// goes out. The refusal that follows must surface as a toast and not as an uncaught error.
TEST_P(ReportFrameTest, NoSignedInCompanyOrStoreSendsEmptyTexts) {
    for (const auto &company : box<Company>(QStringLiteral("companyBox")).values()) {
        company->isSignedIn = false;
        company->save();
    }
    // Companies and stores are signed out before the screen opens, so that its first request
    // already finds neither.
    signOutEverySite();
    openLoaded(GetParam());
    ASSERT_EQ(viewRequests().size(), 1u);
    // These record whether the key was in the query at all, which the value alone does not tell:
    // an empty value and a missing key have to be kept apart.
    bool cguid = false;
    bool sguid = false;
    EXPECT_EQ(queryValue(viewRequests()[0], "cguid", &cguid), "");
    EXPECT_EQ(queryValue(viewRequests()[0], "sguid", &sguid), "");
    EXPECT_TRUE(cguid && sguid);
    // The stand-in refuses a report without a company, as a back end does.
    EXPECT_TRUE(uncaught.isEmpty());
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, QStringLiteral("Report failed"));
    EXPECT_TRUE(sink.toasts[0].message.startsWith("Failed to load")) << sink.toasts[0].message.toStdString();
}

// This also covers the ReportFrameTest case defined further down, since GoogleTest combines tests
// and parameters only after all of them are registered.
INSTANTIATE_TEST_SUITE_P(Screens, ReportFrameTest,
                         ::testing::Values(ReportPane::summary, ReportPane::audit, ReportPane::perCustomer),
                         [](const auto &info) { return paneName(info.param).toStdString(); });

// ---- The store filter of each screen ----

struct StoreStep {
    // An empty optional is a choice of its own, "All Stores", and is not the same as "keep".
    std::optional<QString> choice; // chosen before the refresh; "keep" leaves the choice
    QString sguid;
    // Whether the `site_filter` key is in the request. False means the key is absent, not that it
    // is sent as "false".
    bool siteFilter;
};

// One screen's sequence of choices. The steps run on the same screen, so each one starts from the
// choice the previous step left.
struct StoreCase {
    ReportPane pane;
    QString hint;                 // the filter's hint at opening
    std::vector<StoreStep> steps; // the first one is the opening load (its choice ignored)
};

class ReportStoreFilterTest : public ReportsTest, public ::testing::WithParamInterface<StoreCase> {};

// Each step causes exactly one more fetch, so after step i there are i + 1 requests and the newest
// is at index i. A step that sent none or two would fail the size check before the wrong request
// is read.
TEST_P(ReportStoreFilterTest, SendsTheChosenOrTheSignedInStore) {
    const StoreCase &c = GetParam();
    ReportScreen &screen = openLoaded(c.pane);
    EXPECT_EQ(screen.findChild<VDropdownStores *>("reportStoreFilter")->dropdown().hint(), c.hint);
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const StoreStep &step = c.steps[i];
        if (i > 0) {
            // Comparing an empty optional with a text counts as unequal, so `std::nullopt` does
            // reach `chooseStore` and clears the choice.
            if (step.choice != QLatin1String("keep"))
                screen.chooseStore(step.choice);
            screen.refresh();
            waitIdle();
        }
        const std::vector<test::RecordedRequest> requests = viewRequests();
        ASSERT_EQ(requests.size(), i + 1);
        const test::RecordedRequest &request = requests[i];
        EXPECT_EQ(queryValue(request, "sguid"), step.sguid) << "step " << i;
        EXPECT_EQ(hasKey(request, "site_filter"), step.siteFilter) << "step " << i;
        if (step.siteFilter) {
            EXPECT_EQ(queryValue(request, "site_filter"), "true");
        }
    }
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join('\n').toStdString();
}

// The same `sguid` can come from two states, which is why the filter key is checked as well. On
// the audit, the opening load sends s1 with `site_filter` because Main is chosen; after the choice
// is cleared it sends s1 without it, as the signed-in store is then only the fallback.
INSTANTIATE_TEST_SUITE_P(
    Screens, ReportStoreFilterTest,
    ::testing::Values(
        // The summary opens on no store; "All Stores" (no guid), "" and "null" clear a choice.
        StoreCase{ReportPane::summary,
                  "All Stores",
                  {{std::nullopt, "s1", false},
                   {QString("s2"), "s2", true},
                   {std::nullopt, "s1", false},
                   {QString("s2"), "s2", true},
                   {QString("null"), "s1", false},
                   {QString("s2"), "s2", true},
                   {QString(""), "s1", false}}},
        // The audit opens on the signed-in store, filtered.
        StoreCase{ReportPane::audit,
                  "Main",
                  {{std::nullopt, "s1", true}, {std::nullopt, "s1", false}, {QString("s2"), "s2", true}}},
        // Per customer always names one store and never filters by site.
        StoreCase{ReportPane::perCustomer,
                  "Main",
                  {{std::nullopt, "s1", false}, {QString("s2"), "s2", false}, {std::nullopt, "s1", false}}}),
    [](const auto &info) { return paneName(info.param.pane).toStdString(); });

TEST_F(ReportsTest, StoreFiltersOfferTheLiveStoresAfterAllStores) {
    auto &summary = openAs<SalesSummaryScreen>(ReportPane::summary);
    auto *filter = summary.findChild<VDropdownStores *>("reportStoreFilter");
    filter->dropdown().showDropdownDialog();
    // The entries may arrive after the dropdown opens, and `items()` is null until then, so the
    // test waits before it reads them.
    TRY_VERIFY(filter->dropdown().controller().items() != nullptr);
    QStringList labels;
    for (const auto &entry : *filter->dropdown().controller().items())
        labels << entry.shownText();
    EXPECT_EQ(labels, (QStringList{"All Stores", "Branch"})); // s1 is not live, s3 is off
    filter->dropdown().closePopup();
    // The popup was closed first, and the next part opens a different screen. `summary` and
    // `filter` must not be used after this line.
    delete m_screen;

    // Customers and customer-suppliers that are live, by name, after "All Customers".
    for (const auto &[guid, name, type, live] :
         {std::tuple{"cu1", "Zed", "0", "1"}, std::tuple{"cu2", "Alpha", "2", "1"},
          std::tuple{"cu3", "Acme Supplies", "1", "1"}, std::tuple{"cu4", "Aaron", "0", "0"}})
        box<Community>(QStringLiteral("communityBox")).add(test::makeRecord<Community>([&](Community &c) {
            // Each record left out differs from Zed in the field under test: Acme Supplies has
            // type 1 and Aaron is not live. Both would sort before Zed, so they could not be
            // overlooked. Zed is added before Alpha and has the lower guid, so the expected order
            // can only come from sorting by name.
            c.guid = QString::fromLatin1(guid);
            c.name = QString::fromLatin1(name);
            c.type = QString::fromLatin1(type);
            c.live = QString::fromLatin1(live);
        }));
    auto &perCustomer = openAs<SalesPerCustomerScreen>(ReportPane::perCustomer);
    auto *customers = perCustomer.findChild<VDropdownCommunities *>("reportCustomerFilter");
    customers->dropdown().showDropdownDialog();
    TRY_VERIFY(customers->dropdown().controller().items() != nullptr);
    labels.clear();
    for (const auto &entry : *customers->dropdown().controller().items())
        labels << entry.shownText();
    EXPECT_EQ(labels, (QStringList{"All Customers", "Alpha", "Zed"}));
    customers->dropdown().closePopup();
    auto *stores = perCustomer.findChild<VDropdownStores *>("reportStoreFilter");
    stores->dropdown().showDropdownDialog();
    TRY_VERIFY(stores->dropdown().controller().items() != nullptr);
    // The one entry is Branch, the same live store as in the summary's list. This report is made
    // for a single store, so there is nothing to offer for all of them.
    EXPECT_EQ(stores->dropdown().controller().items()->size(), 1u) << "no All Stores entry";
    stores->dropdown().closePopup();
}

// ---- Failures ----

struct FailureCase {
    // Used as the end of the test's name, so letters only and different for each case.
    const char *name;
    test::Answer answer;
};

class ReportFailureTest : public ReportsTest, public ::testing::WithParamInterface<FailureCase> {};

// Runs one screen through a good load, a failed refresh, a failed export and a recovery. The toast
// list is emptied once after the good load, so the index of each later toast is its place in that
// sequence.
TEST_P(ReportFailureTest, ClearsTheSpinnerKeepsTheDataAndSaysTheyAreStale) {
    auto &summary = static_cast<SalesSummaryScreen &>(openLoaded(ReportPane::summary));
    // A copy, so the comparison after the failure is against the old figures and not against the
    // screen's current ones. It must not be empty, or "the data are kept" would hold without any
    // data.
    const Json before = summary.sites();
    ASSERT_FALSE(before.empty());
    QWidget *stale = summary.findChild<QWidget *>("reportStale");
    ASSERT_NE(stale, nullptr);
    EXPECT_FALSE(stale->isVisibleTo(&summary));
    sink.toasts.clear();
    // No count is given, so the trouble lasts until `clearTrouble` further down. The recovery at
    // the end depends on that call.
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/sales_report"), GetParam().answer);
    summary.refresh();
    waitIdle();
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join('\n').toStdString();
    ASSERT_EQ(sink.toasts.size(), 1u);
    // The wording depends on whether figures are on screen: with figures it is this warning, and
    // without them the title is "Report failed".
    EXPECT_EQ(sink.toasts[0].title, QStringLiteral("Figures could not be refreshed"));
    EXPECT_EQ(sink.toasts[0].type, ToastType::Warning);
    EXPECT_FALSE(sink.toasts[0].message.isEmpty());
    EXPECT_EQ(summary.sites(), before);
    EXPECT_TRUE(shows("salesSummaryTable"));
    EXPECT_TRUE(stale->isVisibleTo(&summary));
    EXPECT_TRUE(summary.findChild<QWidget *>("reportRefresh")->isVisibleTo(&summary));
    // An export that fails ends its "Downloading..." as well, and says so.
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/sales_report"), test::Answer::json(500, "{}"));
    summary.exportExcel();
    waitIdle();
    // The export adds its own toast after the refresh's. It does not touch the stale note, which
    // speaks of the figures on the page.
    ASSERT_EQ(sink.toasts.size(), 2u);
    EXPECT_EQ(sink.toasts[1].title, QStringLiteral("Export failed"));
    EXPECT_FALSE(sink.toasts[1].message.isEmpty());
    EXPECT_TRUE(uncaught.isEmpty());
    // The next answer is current again.
    backend.clearTrouble();
    summary.refresh();
    waitIdle();
    EXPECT_FALSE(stale->isVisibleTo(&summary));
}

// The first two fail at the status or the connection. The others are status 200 with valid JSON,
// so only a check of the shape can turn them down. The last two break one part each: `totals` is
// fine where `sites` holds a number, and `sites` is fine where `totals` is an array.
INSTANTIATE_TEST_SUITE_P(
    Answers, ReportFailureTest,
    ::testing::Values(FailureCase{"NotFound", test::Answer::json(404, R"({"message":"gone"})")},
                      FailureCase{"Dropped", test::Answer::drop()},
                      FailureCase{"NotAnObject", test::Answer::json(200, "[1,2]")},
                      FailureCase{"NoSites", test::Answer::json(200, R"({"totals":{}})")},
                      FailureCase{"SitesNotObjects", test::Answer::json(200, R"({"sites":[1],"totals":{}})")},
                      FailureCase{"TotalsNotAnObject",
                                  test::Answer::json(200, R"({"sites":[],"totals":[]})")}),
    [](const auto &info) { return std::string(info.param.name); });

// A report that failed without figures to show keeps saying so on its page after the toast: the
// reason and a Refresh, never the empty result's "No Data Found".
TEST_P(ReportFrameTest, AFailedReportStaysSaidOnThePageWithARefresh) {
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/sales_report"),
                     test::Answer::json(500, R"({"message":"down"})"), 1);
    // The trouble is set up before this line, because opening the screen is what starts the fetch
    // that should fail.
    ReportScreen &screen = openLoaded(GetParam());
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, QStringLiteral("Report failed"));
    EXPECT_TRUE(shows("reportFailed"));
    EXPECT_FALSE(shows("reportEmpty"));
    auto *reason = screen.findChild<QLabel *>("reportFailedReason");
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->text(), sink.toasts[0].message);
    EXPECT_FALSE(reason->text().isEmpty());
    // A failed export leaves the page as it was.
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/sales_report"), test::Answer::json(500, "{}"),
                     1);
    // The page's failure belongs to the fetch, so an export that fails as well neither clears nor
    // replaces it.
    screen.exportPdf();
    waitIdle();
    EXPECT_TRUE(shows("reportFailed"));
    // The page's own Refresh fetches again; its answer replaces the failure.
    auto *retry = screen.findChild<QWidget *>("reportFailedRefresh");
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(retry->isVisibleTo(&screen));
    // The click is delivered directly, so the loading view must already be in place on the next
    // line, before any answer can arrive.
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_TRUE(shows("reportLoading"));
    waitIdle();
    EXPECT_FALSE(shows("reportFailed"));
    // The opening load and the retry. The failed export is not counted among the view requests.
    EXPECT_EQ(viewRequests().size(), 2u);
    // After an empty answer a failure is still a failure, not an empty result.
    screen.showAnswer(Json::parse(GetParam() == ReportPane::perCustomer ? R"({"customers":[]})"
                                  : GetParam() == ReportPane::audit     ? R"({"sites":[]})"
                                                                        : R"({"sites":[],"totals":{}})"));
    // The empty answer was handed in through `showAnswer` without a request, in the form each pane
    // reads: `customers` for per customer, `sites` for the audit, and `sites` with `totals` for
    // the summary. It has to be on screen first, so that the next failure has an empty result to
    // replace.
    ASSERT_TRUE(shows("reportEmpty"));
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/sales_report"), test::Answer::drop(), 1);
    screen.refresh();
    waitIdle();
    EXPECT_TRUE(shows("reportFailed"));
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join('\n').toStdString();
}

// The reports whose table shows before it has rows (the daily summary, low stock): a failure before
// their first answer is a failed report on the page, not "These figures could not be refreshed."
// over an empty table; once they show an answer's figures, a failed refresh keeps those figures
// under that note.
TEST_F(ReportsTest, AReportShownWithoutRowsFailsOnItsPageUntilItHasFigures) {
    // Everything that differs between the two reports, so that one loop can check both.
    struct Case {
        const char *name;
        const char *path;
        // The lambdas below spell out their reference return type. Without it they would return
        // the screen by value, and a widget cannot be copied.
        std::function<ReportScreen &()> open;
        const char *answer;
        // Looks the table up through `m_screen` on each call, so it reads the screen opened for
        // the current case.
        std::function<int()> rowsShown;
        // The daily summary shows 2 for an answer with one day, that day and the total row. Low
        // stock shows 1, as it has no total row.
        int rows; // the answer's rows as shown
    };
    const Case cases[] = {
        {"daily summary", "/sales_report",
         [this]() -> ReportScreen & { return openReport<SalesDailySummaryScreen>(); },
         R"({"days":{"2025-03-30":{"sales":2,"tenders":{"Cash":46},"discount":0,"total":46,"gp_amount":20,
             "gp_percent":43.48}},"totals":{"sales":2,"tenders":{"Cash":46},"total":46}})",
         [this] { return static_cast<SalesDailySummaryScreen &>(*m_screen).table().rows().rowCount(); }, 2},
        {"low stock", "/stock_report", [this]() -> ReportScreen & { return openReport<LowStockScreen>(); },
         R"({"low_stock":[{"sku":"CF-250","name":"Coffee Beans","low_stock_warning_amount":10,"onhand":3}]})",
         [this] {
             // There may be no table yet, and that counts as no rows.
             VTableLowStock *table = static_cast<LowStockScreen &>(*m_screen).table();
             return table ? table->model().rowCount() : 0;
         },
         1},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        // The checks below expect exactly one and then two toasts, so those of the previous case
        // have to go.
        sink.toasts.clear();
        backend.failWith(QStringLiteral("GET"), QString::fromLatin1(each.path),
                         test::Answer::json(500, R"({"message":"down"})"), 1);
        ReportScreen &screen = each.open();
        waitIdle();
        QWidget *stale = screen.findChild<QWidget *>("reportStale");
        ASSERT_NE(stale, nullptr);
        ASSERT_EQ(sink.toasts.size(), 1u);
        EXPECT_EQ(sink.toasts[0].title, QStringLiteral("Report failed"));
        EXPECT_TRUE(shows("reportFailed"));
        // The stale note speaks of figures from an earlier answer, and there has been none yet, so
        // the failure page stands alone.
        EXPECT_FALSE(stale->isVisibleTo(&screen));

        // With an answer's figures on screen a failed refresh keeps them, under the note.
        screen.showAnswer(Json::parse(each.answer));
        // From here on the report counts as having figures, which is what changes the result of
        // the next failure. The assertion stops the test if the rows never appeared.
        ASSERT_EQ(each.rowsShown(), each.rows);
        EXPECT_FALSE(shows("reportFailed"));
        backend.failWith(QStringLiteral("GET"), QString::fromLatin1(each.path), test::Answer::drop(), 1);
        screen.refresh();
        waitIdle();
        ASSERT_EQ(sink.toasts.size(), 2u);
        EXPECT_EQ(sink.toasts[1].title, QStringLiteral("Figures could not be refreshed"));
        EXPECT_FALSE(shows("reportFailed"));
        EXPECT_FALSE(shows("reportLoading"));
        EXPECT_EQ(each.rowsShown(), each.rows);
        EXPECT_TRUE(stale->isVisibleTo(&screen));
        // The next case needs a screen that has not yet had an answer.
        delete m_screen;
    }
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join('\n').toStdString();
}

// Wrongly shaped answers have to end in one toast, however deep the wrong part sits, and not in an
// error that escapes the screen.
TEST_F(ReportsTest, MalformedAuditAndPerCustomerAnswersFailAndKeepTheData) {
    struct Case {
        ReportPane pane;
        const char *body;
    };
    // Each body is valid JSON with one thing wrong, going deeper by steps: the `sites` key is
    // missing, `baskets` is an object, `document_number` is a number, and a line's `sku` is a
    // number. The per-customer ones have an object for `customers` and a text for `tenders`.
    const Case cases[] = {
        {ReportPane::audit, R"({"site":[]})"},
        {ReportPane::audit, R"({"sites":[{"baskets":{}}]})"},
        {ReportPane::audit, R"({"sites":[{"baskets":[{"document_number":12}]}]})"},
        {ReportPane::audit, R"({"sites":[{"baskets":[{"basket_lines":[{"sku":1}]}]}]})"},
        {ReportPane::perCustomer, R"({"customers":{}})"},
        {ReportPane::perCustomer, R"({"customers":[{"baskets":[{"tenders":"cash"}]}]})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        uncaught.clear();
        // The trouble set below has no count and would otherwise also hit the opening load of the
        // next case. So it is cleared before the screen opens and set again after the first load.
        backend.clearTrouble();
        ReportScreen &screen = openLoaded(c.pane);
        backend.failWith(QStringLiteral("GET"), QStringLiteral("/sales_report"),
                         test::Answer::json(200, c.body));
        const size_t toastsBefore = sink.toasts.size();
        screen.refresh();
        waitIdle();
        EXPECT_TRUE(uncaught.isEmpty());
        EXPECT_EQ(sink.toasts.size(), toastsBefore + 1);
        delete m_screen;
    }
}

// ---- The sales summary ----

TEST_F(ReportsTest, SummaryFormatsItsFiguresAndTheTotalRow) {
    // The opening load is allowed to finish before an answer is handed in, because its own answer
    // could otherwise arrive later and replace the one under test. The tests below do the same.
    auto &summary = openAs<SalesSummaryScreen>(ReportPane::summary);
    waitIdle();
    summary.showAnswer(Json::parse(R"({"sites":[
        {"site_name":"Main","total_sales":12,"discount":5,"cost":1.005,"sell_excl":10,"vat":1.5,"sell":11.5,
         "gp_amount":2,"gp_percent":33.333},
        {"total_sales":12.5,"discount":0,"cost":0,"sell_excl":0,"vat":0,"sell":0,"gp_amount":0,"gp_percent":0}],
        "totals":{"total_sales":24.5,"discount":5,"cost":1,"sell_excl":10,"vat":1.5,"sell":11.5,"gp_amount":2,
         "gp_percent":20}})"));
    const auto &rows = summary.table().rows().rows();
    ASSERT_EQ(rows.size(), 3u);
    // The sales count keeps its own form, 12 or 12.5, while amounts get two decimals. The cost
    // 1.005 shows as 1.00 because the nearest double lies slightly below 1.005 and so rounds down.
    EXPECT_EQ(rows[0].cells,
              (QStringList{"Main", "12", "5.00", "1.00", "10.00", "1.50", "11.50", "2.00", "33.33%"}));
    // A site without a name still gets its row, with an empty first cell.
    EXPECT_EQ(rows[1].cells.mid(0, 2), (QStringList{"", "12.5"}));
    EXPECT_EQ(rows[2].cells.mid(0, 2), (QStringList{"Total", "24.5"}));
    EXPECT_TRUE(rows[2].bold);
    EXPECT_TRUE(shows("salesSummaryTable"));

    summary.showAnswer(Json::parse(R"({"sites":[{"site_name":"Main","total_sales":1}],"totals":{}})"));
    EXPECT_EQ(summary.table().rows().rows().size(), 1u) << "no Total row for empty totals";

    summary.showAnswer(Json::parse(R"({"sites":[],"totals":{"total_sales":3}})"));
    // The list of sites decides whether the report is empty: totals alone, even with a figure in
    // them, do not bring up the table.
    EXPECT_TRUE(shows("reportEmpty"));
}

TEST_F(ReportsTest, SummaryRowHeightsFollowTheWindowWidth) {
    // From 1200 up there are no limits, so the result is empty. Below that the largest height
    // grows as the window narrows, 60 at 1199, 80 at 599 and 115 at 579, which leaves room for
    // texts that wrap in narrow columns.
    EXPECT_FALSE(ReportScreen::rowHeightsAt(1200));
    EXPECT_EQ(ReportScreen::rowHeightsAt(1199)->most, 60);
    EXPECT_EQ(ReportScreen::rowHeightsAt(599)->most, 80);
    EXPECT_EQ(ReportScreen::rowHeightsAt(579)->most, 115);
    EXPECT_EQ(ReportScreen::rowHeightsAt(579)->least, 50);
    auto &summary = openAs<SalesSummaryScreen>(ReportPane::summary);
    // 560 falls in the narrowest band, so the header must take the limits 50 and 115 checked
    // above. The screen was opened at 1400, so this also shows that the limits are applied again
    // on a resize.
    stack.resize(560, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(summary.table().verticalHeader()->minimumSectionSize(), 50);
    EXPECT_EQ(summary.table().verticalHeader()->maximumSectionSize(), 115);
    EXPECT_EQ(summary.table().horizontalHeader()->height(), 50);
}

// ---- The sales audit ----

const char *const kAuditAnswer =
    R"({"sites":[{"site_totals":{"qty":3,"discount":1,"cost":1234.5,"sell_excl":2,
    "vat":0.3,"sell":2.3,"gp_amount":0.7,"gp_percent":35},
  "baskets":[
   {"document_number":"S-ABC-9","created_at":"2025-03-30 10:00:00","cashier":"Ann","note":"null",
    "basket_lines":[{"sku":"A1","product_name":"Tea","discount":0,"line_note":"null","qty":2,"cost":1,
      "sell_excl":2,"vat":0.3,"sell":2.3,"gp_amount":1,"gp_percent":50}],
    "basket_line_totals":{"qty":2,"discount":1.5,"cost":1,"sell_excl":2,"vat":0.3,"sell":2.3,"gp_amount":1,
      "gp_percent":50},
    "incl":2.3,"tenders":[{"title":"Cash","amount":5}],"tender_total":5,"tender_change":2.7},
   {"created_at":"2025-03-30 11:00:00","cashier":"Ann","basket_lines":[],"basket_line_totals":{}},
   {"document_number":"S-ABC-100","note":"Deliver","customer_name":"Zed","customer_number":"082",
    "customer_email":"z@example.com",
    "basket_lines":[{"sku":"B2","discount":10,"line_note":"Gift","cost":1,"sell_excl":1,"vat":0,"sell":1,
      "gp_amount":0}]},
   {"document_number":"S-ABC-10","note":"","customer_name":""}]}]})";

TEST_F(ReportsTest, AuditSortsOnceAndShowsItsBasketsAsTheyCame) {
    auto &audit = openAs<SalesAuditScreen>(ReportPane::audit);
    waitIdle();
    audit.showAnswer(Json::parse(kAuditAnswer));
    const SalesAuditBody &body = audit.body();
    // Newest first by number, with the basket without a number at the end. Compared as text,
    // S-ABC-9 would come before S-ABC-100, so the order shows that the digits are compared as a
    // number.
    EXPECT_EQ(documentNumbers(body), (QStringList{"S-ABC-100", "S-ABC-10", "S-ABC-9", ""}));
    // The stored data are in the new order too, not only the rows drawn from them, so an index
    // into `stores()` matches what is shown.
    EXPECT_EQ(fromStd(audit.stores()[0]["baskets"][0]["document_number"].get<std::string>()), "S-ABC-100");
    const QStringList texts = bodyTexts(body);
    EXPECT_EQ(texts.count("Unknown Site"), 3) << "the title and both totals boxes";
    EXPECT_EQ(texts.count("Site Totals"), 2);
    // A note can be the text "null" or empty, and both count as no note. The baskets S-ABC-9 and
    // S-ABC-10 carry one of each.
    EXPECT_FALSE(texts.contains("Note: null"));
    EXPECT_FALSE(texts.contains("Note: "));
    EXPECT_TRUE(texts.contains("Note: Deliver"));
    EXPECT_TRUE(texts.contains("Customer: Zed"));
    EXPECT_EQ(texts.filter("Customer: ").size(), 1) << "an empty customer name has no customer column";
    // Only the line with discount 10 shows the mark; the one with discount 0 does not. The
    // basket's "Discount: " figure does not match this filter.
    EXPECT_EQ(texts.filter("Disc. ").size(), 1);
    EXPECT_TRUE(texts.contains("Disc. 10%"));
    EXPECT_TRUE(texts.contains("Note: Gift"));
    EXPECT_TRUE(texts.contains("Unknown Product"));
    EXPECT_TRUE(texts.contains("Discount: 1.50"));
    // Tender amounts and change are shown as they were sent, 5 and 2.7, unlike the basket's
    // discount above, which is given two decimals.
    EXPECT_TRUE(texts.contains("Cash: 5"));
    EXPECT_TRUE(texts.contains("Change: 2.7"));

    // The line without qty and gp_percent, and the totals box as sent.
    for (size_t row = 0; row < body.rows().size(); ++row) {
        if (body.rows()[row].kind == AuditRowKind::line && body.rowTexts(row).value(0) == "B2") {
            // The first four cells are skipped, leaving the figures. The missing `qty` becomes 0.0
            // and the missing `gp_percent` 0.0%, while the amounts that were sent get two
            // decimals.
            EXPECT_EQ(body.rowTexts(row).mid(4),
                      (QStringList{"0.0", "1.00", "1.00", "0.00", "1.00", "0.00", "0.0%"}));
        }
    }
    ASSERT_EQ(body.totalsBoxes().size(), 2u);
    // Here the figures are not padded: 1234.5 stays as it is and is not turned into 1234.50.
    EXPECT_EQ(body.totalsBoxes()[0]->model().rows()[0].cells,
              (QStringList{"Unknown Site", "3", "1", "1234.5", "2", "0.3", "2.3", "0.7", "35%"}));
    // Baskets without totals: no total row, footer figures 0.00.
    int totalRows = 0;
    for (const AuditRow &row : body.rows())
        totalRows += row.kind == AuditRowKind::lineTotal ? 1 : 0;
    // Only S-ABC-9 has line totals with figures in them. An empty `basket_line_totals` object
    // counts the same as a missing one.
    EXPECT_EQ(totalRows, 1);
    // One for each of the three baskets without totals. The fourth, S-ABC-9, has a VAT of 0.3.
    EXPECT_EQ(texts.count("VAT: 0.00"), 3);
}

// ---- Sales per customer ----

TEST_F(ReportsTest, PerCustomerSortsByJoinedDigitsAndFillsWhatIsAbsent) {
    auto &screen = openAs<SalesPerCustomerScreen>(ReportPane::perCustomer);
    waitIdle();
    screen.showAnswer(Json::parse(R"({"customers":[
        {"customer_name":"Ann","account_sale_total":12.5,"baskets":[
          {"document_number":"S-10"},{"document_number":"S2-9"},{"document_number":"S-99999999999999999999"},
          {"document_number":"S-1"}]},
        {"baskets":[{"document_number":"X-1","basket_lines":[{"sku":"A"}]}]}]})"));
    const SalesAuditBody &body = screen.body();
    // All digits of a document number are joined and compared from high to low: S2-9 gives 29 and
    // so comes before S-10 with 10 and S-1 with 1. The number of twenty nines does not fit in 64
    // bits and lands after 1. X-1 is last because it belongs to the second customer; baskets are
    // sorted within their customer.
    EXPECT_EQ(documentNumbers(body), (QStringList{"S2-9", "S-10", "S-1", "S-99999999999999999999", "X-1"}));
    const QStringList texts = bodyTexts(body);
    EXPECT_TRUE(texts.contains("Account Sales Total: 12.5"));
    EXPECT_TRUE(texts.contains("Unknown Customer"));
    EXPECT_TRUE(texts.contains("Account Sales Total: 0.00"));
    // Five is the number of baskets over both customers, and none of them was sent with totals or
    // tenders. Each still shows its footer, filled with 0.00.
    EXPECT_EQ(texts.count("Discount: 0.00"), 5);
    EXPECT_EQ(texts.count("VAT: 0.00"), 5);
    EXPECT_EQ(texts.count("Total Incl.: 0.00"), 5);
    EXPECT_EQ(texts.count("Tendered Total: 0.00"), 5);
    EXPECT_TRUE(texts.filter("Note").isEmpty());

    screen.showAnswer(Json::parse(R"({"customers":[]})"));
    EXPECT_TRUE(shows("reportEmpty"));
}

TEST_F(ReportsTest, PerCustomerLogsItsBranchAndAddsThenRemovesTheCustomer) {
    // Capturing has to start before the screen opens, as the first expected line is logged by the
    // opening load.
    test::LogCapture log;
    auto &screen = openAs<SalesPerCustomerScreen>(ReportPane::perCustomer);
    waitIdle();
    // Each step changes at most one of the two filters, so the step before it shows that the other
    // one is kept. The store is cleared with an empty optional, the customer with the text "null".
    const struct {
        std::optional<QString> store;
        std::optional<QString> customer;
        QString line;
    } steps[] = {
        {QString("keep"), QString("keep"), "Selected site - All customers"},
        {QString("keep"), QString("cu1"), "Selected site - Selected customer (cu1)"},
        {std::nullopt, QString("keep"), "Default site - Selected customer (cu1)"},
        {QString("keep"), QString("null"), "Default site - All customers"},
    };
    // The store starts as the signed-in one, so the first line is a "Selected site" line; clearing
    // the store reaches the default branch.
    for (size_t i = 0; i < std::size(steps); ++i) {
        if (i > 0) {
            if (steps[i].store != QLatin1String("keep"))
                screen.chooseStore(steps[i].store);
            if (steps[i].customer != QLatin1String("keep"))
                screen.chooseCustomer(steps[i].customer);
            screen.refresh();
            waitIdle();
        }
        // The log is never emptied between steps, but the four lines all differ, so a line from an
        // earlier step cannot pass for a later one.
        EXPECT_TRUE(log.contains(steps[i].line)) << steps[i].line.toStdString();
    }
    const auto requests = viewRequests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_FALSE(hasKey(requests[0], "customer_guid"));
    EXPECT_EQ(queryValue(requests[1], "customer_filter"), "true");
    EXPECT_EQ(queryValue(requests[1], "customer_guid"), "cu1");
    EXPECT_EQ(queryValue(requests[2], "customer_guid"), "cu1");
    // Clearing the customer removes both keys again. If either stayed behind, the request would
    // still carry part of the old choice.
    EXPECT_FALSE(hasKey(requests[3], "customer_filter"));
    EXPECT_FALSE(hasKey(requests[3], "customer_guid"));
    EXPECT_TRUE(log.contains("Selected customer with guid: cu1"));
    for (const auto &request : requests)
        EXPECT_FALSE(hasKey(request, "site_filter"));
}

// With no store to start from, the filter shows its prompt in place of a name, and the load still
// goes out with an empty `sguid`.
TEST_F(ReportsTest, PerCustomerWithoutASignedInStoreAsksForOne) {
    signOutEverySite();
    auto &screen = openAs<SalesPerCustomerScreen>(ReportPane::perCustomer);
    waitIdle();
    EXPECT_EQ(screen.findChild<VDropdownStores *>("reportStoreFilter")->dropdown().hint(), "Select...");
    ASSERT_EQ(viewRequests().size(), 1u);
    EXPECT_EQ(queryValue(viewRequests()[0], "sguid"), "");
}

// ---- End to end ----

TEST_F(ReportsTest, SalesHeldByTheBackEndShowInTheSummaryTheAuditAndPerCustomer) {
    // Unlike the tests above, no answer is handed in here. One sale is stored as records, the back
    // end works out the reports from them, and the three screens have to agree on it. The records
    // are joined by guid: line and tender point to basket b1, which points to its store, cashier
    // and customer.
    test::BackendData &data = backend.data();
    // Only day and hour vary; the month is fixed to March 2025. The time is built in UTC, so the
    // stored text does not depend on the time zone of the machine running the test.
    auto utc = [](int day, int hour) {
        return toStd(test::rfc1123Text(QDateTime(QDate(2025, 3, day), QTime(hour, 0), QTimeZone::utc())));
    };
    data.put("users", Json{{"guid", "u1"}, {"fname", "Ann"}, {"sname", "Lee"}});
    data.put("communities",
             Json{{"guid", "cu1"}, {"name", "Zed Traders"}, {"number", "082"}, {"email", "z@x.test"}});
    data.put("products", Json{{"guid", "p1"}, {"name", "Flat White"}});
    data.put("tender_types", Json{{"guid", "tt-acc"}, {"category", "2"}});
    data.put("baskets", Json{{"guid", "b1"},
                             {"sguid", "s1"},
                             {"status", 3},
                             {"created_at", utc(30, 8)},
                             {"document_number", "S-MAIN-7"},
                             {"cashier", "u1"},
                             {"community_guid", "cu1"},
                             {"tender_total", "50.00"},
                             {"tender_change", "4.00"}});
    data.put("basketlines", Json{{"guid", "l1"},
                                 {"basket_guid", "b1"},
                                 {"product_guid", "p1"},
                                 {"sku", "FW"},
                                 {"qty", "2"},
                                 {"sell", "23.00"},
                                 {"vat", "15"},
                                 {"cost", "8"},
                                 {"discount", "0"}});
    data.put("tenders", Json{{"guid", "t1"},
                             {"basket_guid", "b1"},
                             {"title", "Account"},
                             {"amount", "46.00"},
                             {"tender_type_id", "tt-acc"}});

    auto &summary = openAs<SalesSummaryScreen>(ReportPane::summary);
    waitIdle();
    ASSERT_TRUE(uncaught.isEmpty()) << uncaught.join('\n').toStdString();
    ASSERT_GE(summary.table().rows().rows().size(), 1u);
    // Worked out from the one line: 2 at 23.00 is 46.00 including 15% VAT, so 46 / 1.15 = 40.00
    // without it and 6.00 VAT. The cost is 2 x 8 = 16.00, the gross profit 40 - 16 = 24.00, and 24
    // / 40 is 60.00%.
    EXPECT_EQ(summary.table().rows().rows()[0].cells,
              (QStringList{"Main", "1", "0.00", "16.00", "40.00", "6.00", "46.00", "24.00", "60.00%"}));
    delete m_screen;

    auto &audit = openAs<SalesAuditScreen>(ReportPane::audit);
    waitIdle();
    ASSERT_TRUE(uncaught.isEmpty()) << uncaught.join('\n').toStdString();
    const QStringList auditTexts = bodyTexts(audit.body());
    EXPECT_TRUE(auditTexts.contains("S-MAIN-7"));
    // The basket holds only the guid u1; the name is put together from the user's `fname` and
    // `sname`.
    EXPECT_TRUE(auditTexts.contains("Cashier: Ann Lee"));
    EXPECT_TRUE(auditTexts.contains("Customer: Zed Traders"));
    EXPECT_TRUE(auditTexts.contains("Flat White"));
    // The same 46 reads 46.00 in the summary and 46.0 here, because the audit shows these amounts
    // as the answer gives them.
    EXPECT_TRUE(auditTexts.contains("Account: 46.0"));
    EXPECT_TRUE(auditTexts.contains("Total Incl.: 46.0"));
    delete m_screen;

    auto &perCustomer = openAs<SalesPerCustomerScreen>(ReportPane::perCustomer);
    waitIdle();
    ASSERT_TRUE(uncaught.isEmpty()) << uncaught.join('\n').toStdString();
    const QStringList texts = bodyTexts(perCustomer.body());
    EXPECT_TRUE(texts.contains("Zed Traders"));
    // The sale counts towards the account total through its tender of 46.00, whose type is the
    // tt-acc record stored above. The 50.00 tendered less 4.00 change comes to the same amount.
    EXPECT_TRUE(texts.contains("Account Sales Total: 46.0"));
    // The customer's name is already the heading of the group, so the baskets under it leave out
    // the customer column that the audit shows.
    EXPECT_FALSE(texts.contains("Customer: Zed Traders")) << "no customer details per customer";
}

} // namespace
