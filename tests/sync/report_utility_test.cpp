// The report fetch client against the stand-in back end: the query of every operation as sent, the
// answers, the exports and their files, and the failures.
#include "net/flavor.h"
#include "net/http_client.h"
#include "platform/durations.h"
#include "platform/errors.h"
#include "platform/file_saver.h"
#include "platform/json.h"
#include "reports/report_utility.h"
#include "support/async.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"
#include "support/platform_fakes.h"
#include "support/temp_dir.h"
#include "sync/http_utility.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace vantro;
using namespace vantro::test;

namespace {

// Runs each report operation of ReportUtility against a FakeBackend and checks what was sent,
// answered, logged and saved. The fixture gives every report path a default answer; a test needing
// another one calls backend.route for that path before it runs the task. The operations return
// tasks, so nothing can be checked until runTask has finished them or thrown their error. The
// tests then read the shared records: the back end's requests, the log lines and the saver's
// files. These records grow over a test, so loops clear them between rounds.
const QString kStart = QStringLiteral("2025-03-30 00:00:00");
const QString kEnd = QStringLiteral("2025-03-31 23:59:59");
// Served for pdf and excel exports alike, since the tests compare bytes and never read them as a
// document.
const QByteArray kPdfBytes = "%PDF-1.4 report";

// Fails every save with a write error, as a full disk does.
class FailingFileSaver final : public FileSaver {
public:
    QCoro::Task<> platformSpecificDownloadFile(QByteArray, QString fileName) override {
        // Noted before the throw, so a test can still see how often a save was tried and under
        // which name.
        attempts << fileName;
        throw Error(QStringLiteral("Cannot write ") + fileName + QStringLiteral(": No space left on device"));
        // Never reached, but its presence makes the body a coroutine: the Error above is kept in
        // the returned task and thrown to whoever awaits it. Without it this would be a plain
        // function that throws before any task exists.
        co_return;
    }
    QStringList attempts;
};

// Holds the back end, the log and the saver for one test. Members are built afresh for every test,
// so routes and recorded requests do not leak from one test to the next; the flavor is set through
// a global call and has to be put back by hand.
class ReportUtilityTest : public TempDirTest {
protected:
    void SetUp() override {
        m_previousFlavor = currentFlavor();
        setCurrentFlavor(Flavor::qa);
        // Every report path answers: a report object, or the file's bytes for an export.
        for (const char *path :
             {"/sales_report", "/top_report", "/stock_report", "/movement_report", "/community_report"})
            backend.route("GET", QString::fromLatin1(path), [](const RecordedRequest &request) {
                // An export is told by the presence of either parameter, not by its value:
                // "&pdf=true" gets the file bytes, while a query with neither falls through to the
                // JSON object. An operation that wrongly sent pdf=false would therefore get bytes
                // that are no report.
                if (!request.queryValue(QStringLiteral("pdf")).isNull() ||
                    !request.queryValue(QStringLiteral("excel")).isNull())
                    return Answer{Answer::Kind::reply, 200, kPdfBytes, "application/octet-stream", {}};
                return Answer::json(200, R"({"sites":[],"totals":{}})");
            });
    }
    void TearDown() override { setCurrentFlavor(m_previousFlavor); }

    ReportUtility utility() {
        // The clock is fixed so that a name built from the time is the same on every run. The
        // saver belongs to the fixture and so outlives each utility made here.
        return ReportUtility(saver, [] { return QDateTime(QDate(2025, 3, 31), QTime(14, 5, 9, 345)); });
    }

    FakeBackend backend;
    LogCapture log;
    RecordingFileSaver saver;

private:
    // Optional, so that a state with no flavor set is restored as well.
    std::optional<Flavor> m_previousFlavor;
};

using Call = std::function<ReportUtility::Result(ReportUtility &)>;

// One row of the query table: the operation to run, and the path and query it must produce. The
// name only labels failures.
struct QueryCase {
    const char *name;
    Call call;
    const char *path;
    // Compared while still encoded, so the order of the parameters and the form of each escape
    // count, not just their values.
    const char *rawQuery;
};

// Takes the options by value and changes the copy. The table relies on this: withPdf(site) adds
// pdf for one row, and the later rows that pass site still send no pdf.
ReportOptions withPdf(ReportOptions options) {
    options.pdf = true;
    return options;
}

// Covers the operations in one table, so that a new parameter or a changed order shows up as a
// difference in one string. Optional parameters follow the dates in an order fixed by the
// operation, not by the order in which the options were set.
TEST_F(ReportUtilityTest, EveryOperationSendsItsQueryInOrder) {
    const QString c = QStringLiteral("c1");
    const QString s = QStringLiteral("s1");
    ReportOptions site;
    site.siteFilter = true;
    // Copied from site, so the detailed row expects site_filter=true ahead of its three guids.
    ReportOptions detailed = site;
    detailed.categoryGuid = QStringLiteral("cat 1");
    detailed.productGuid = QStringLiteral("p1");
    detailed.cashierGuid = QStringLiteral("u1");
    ReportOptions customer;
    // Holds the characters that have a meaning in a query. Sent raw, the & would end the value
    // after "a"; encoded it becomes a%26b%3Dc%2Bd+e, where the last + is the blank and %2B the
    // real plus.
    customer.customerGuid = QStringLiteral("a&b=c+d e");
    ReportOptions falseFlags; // given as false: as if absent
    falseFlags.pdf = false;
    falseFlags.excel = false;
    falseFlags.siteFilter = false;
    ReportOptions stock;
    stock.excel = true;
    stock.categoryGuid = QStringLiteral("cat1");
    // Set, but to a null string, which differs from leaving the option unset: the in-stock row
    // expects the bare key "product_guid" with no equals sign, whereas an unset option sends no
    // key at all.
    stock.productGuid = QString();
    ReportOptions audit;
    audit.movementType = QStringLiteral("Received Stock");
    audit.productGuid = QStringLiteral("p1");
    // The customer copied in here is ignored too: the daily row expects nothing after the dates.
    ReportOptions unrelated = customer; // a named input the operation does not take is ignored
    unrelated.categoryGuid = QStringLiteral("cat1");

// A macro rather than a constant, because adjacent string literals join at compile time only when
// they are literals. In the dates a blank becomes + and a colon %3A. The empty-store row writes
// its query out in full, since its sguid has no value.
#define VANTRO_DATES "&cguid=c1&sguid=s1&date_start=2025-03-30+00%3A00%3A00&date_end=2025-03-31+23%3A59%3A59"
    // clang-format off
    const QueryCase cases[] = {
        {"summary", [&](ReportUtility &u) { return u.getSaleSummary(c, s, kStart, kEnd); },
         "/sales_report", "report_type=Sales+Summary" VANTRO_DATES},
        {"summary, site filter", [&](ReportUtility &u) { return u.getSaleSummary(c, s, kStart, kEnd, site); },
         "/sales_report", "report_type=Sales+Summary" VANTRO_DATES "&site_filter=true"},
        {"summary, pdf before site filter", [&](ReportUtility &u) { return u.getSaleSummary(c, s, kStart, kEnd, withPdf(site)); },
         "/sales_report", "report_type=Sales+Summary" VANTRO_DATES "&pdf=true&site_filter=true"},
        {"summary, flags given as false", [&](ReportUtility &u) { return u.getSaleSummary(c, s, kStart, kEnd, falseFlags); },
         "/sales_report", "report_type=Sales+Summary" VANTRO_DATES},
        {"summary, empty store", [&](ReportUtility &u) { return u.getSaleSummary(c, QString(), kStart, kEnd); },
         "/sales_report", "report_type=Sales+Summary&cguid=c1&sguid&date_start=2025-03-30+00%3A00%3A00&date_end=2025-03-31+23%3A59%3A59"},
        {"detailed", [&](ReportUtility &u) { return u.getSaleDetailedSummary(c, s, kStart, kEnd, detailed); },
         "/sales_report", "report_type=Sales+Detailed+Summary" VANTRO_DATES "&site_filter=true&category_guid=cat+1&product_guid=p1&cashier_guid=u1"},
        {"daily", [&](ReportUtility &u) { return u.getSaleDailySummary(c, s, kStart, kEnd, unrelated); },
         "/sales_report", "report_type=Sales+Daily+Summary" VANTRO_DATES},
        {"per customer", [&](ReportUtility &u) { return u.getSalePerCustomer(c, s, kStart, kEnd, customer); },
         "/sales_report", "report_type=Sales+Per+Customer" VANTRO_DATES "&customer_filter=true&customer_guid=a%26b%3Dc%2Bd+e"},
        {"audit", [&](ReportUtility &u) { return u.getSaleAudit(c, s, kStart, kEnd, site); },
         "/sales_report", "report_type=Sales+Audit" VANTRO_DATES "&site_filter=true"},
        {"top products", [&](ReportUtility &u) { return u.getTopProducts(c, s, kStart, kEnd, QStringLiteral("qty desc")); },
         "/top_report", "report_type=Top+Products" VANTRO_DATES "&sort_order=qty+desc"},
        {"top customers, no sort order", [&](ReportUtility &u) { return u.getTopCustomers(c, s, kStart, kEnd, std::nullopt); },
         "/top_report", "report_type=Top+Customers" VANTRO_DATES},
        {"in stock", [&](ReportUtility &u) { return u.getInStock(c, s, kStart, kEnd, QStringLiteral("false"), stock); },
         "/stock_report", "report_type=In+Stock" VANTRO_DATES "&zeroquantity=false&excel=true&category_guid=cat1&product_guid"},
        {"low stock", [&](ReportUtility &u) { return u.getLowStock(c, s, kStart, kEnd); },
         "/stock_report", "report_type=Low+Stock" VANTRO_DATES},
        {"movement summary", [&](ReportUtility &u) { return u.getMovementSummary(c, s, kStart, kEnd, site); },
         "/movement_report", "report_type=Movement+Summary" VANTRO_DATES "&site_filter=true"},
        {"supplier summary", [&](ReportUtility &u) { return u.getSupplierSummary(c, s, kStart, kEnd); },
         "/movement_report", "report_type=Supplier+Summary" VANTRO_DATES},
        {"item audit", [&](ReportUtility &u) { return u.getItemAudit(c, s, kStart, kEnd, audit); },
         "/movement_report", "report_type=Item+Audit" VANTRO_DATES "&movement_type=Received+Stock&product_guid=p1"},
        {"customer balances", [&](ReportUtility &u) { return u.getCustomerBalances(c, s, kStart, kEnd); },
         "/community_report", "report_type=Customer+Balances" VANTRO_DATES},
        {"statement, no customer", [&](ReportUtility &u) { return u.getCustomerStatement(c, s, kStart, kEnd, QStringLiteral("u1"), std::nullopt); },
         "/community_report", "report_type=Customer+Statement" VANTRO_DATES "&cashier_guid=u1"},
        {"statement, customer", [&](ReportUtility &u) { return u.getCustomerStatement(c, s, kStart, kEnd, QStringLiteral("u1"), QStringLiteral("k1"), withPdf({})); },
         "/community_report", "report_type=Customer+Statement" VANTRO_DATES "&cashier_guid=u1&pdf=true&customer_guid=k1"},
        {"purchase summary", [&](ReportUtility &u) { return u.getCustomerPurchaseSummary(c, s, kStart, kEnd, customer); },
         "/community_report", "report_type=Purchase+Summary" VANTRO_DATES "&customer_filter=true&customer_guid=a%26b%3Dc%2Bd+e"},
        {"purchase detailed", [&](ReportUtility &u) { return u.getCustomerPurchaseDetailed(c, s, kStart, kEnd); },
         "/community_report", "report_type=Purchase+Detailed" VANTRO_DATES},
    };
    // clang-format on
#undef VANTRO_DATES
    for (const QueryCase &each : cases) {
        // Needed for the count below: without it the second row would find two requests and
        // front() would still be the first row's.
        backend.clearRequests();
        ReportUtility reports = utility();
        runTask(each.call(reports));
        // An ASSERT, because front() on an empty list is undefined; the test stops here if nothing
        // was sent.
        ASSERT_EQ(backend.requests().size(), 1u) << each.name;
        const RecordedRequest &sent = backend.requests().front();
        EXPECT_EQ(sent.method, QStringLiteral("GET")) << each.name;
        EXPECT_EQ(sent.path, QString::fromLatin1(each.path)) << each.name;
        EXPECT_EQ(sent.rawQuery, QString::fromLatin1(each.rawQuery)) << each.name;
        EXPECT_TRUE(sent.body.isEmpty()) << each.name;
    }
    // The value holding &, =, + and a blank reads back whole, as a back end decodes a query ("+" a blank).
    backend.clearRequests();
    ReportUtility reports = utility();
    runTask(reports.getSalePerCustomer(c, s, kStart, kEnd, customer));
    // Decodes the query back into pairs, which proves that the escapes mean the right text and not
    // merely that they match the table.
    const TextPairs decoded = parseForm(backend.requests().front().rawQuery.toLatin1());
    // Report type, company, store, two dates, customer_filter and customer_guid make seven pairs,
    // so index 3 is the start date and index 6 the customer.
    ASSERT_EQ(decoded.size(), 7);
    EXPECT_EQ(decoded.at(6), std::make_pair(QStringLiteral("customer_guid"), QStringLiteral("a&b=c+d e")));
    EXPECT_EQ(decoded.at(3).second, kStart);
}

// Checks that a report passes through without being reshaped: dumping the answer must give back
// the very bytes the back end sent.
TEST_F(ReportUtilityTest, ReportAnswerIsReturnedAsSent) {
    // The site's keys are not in alphabetical order and 12 stands next to 12.0, so a JSON type
    // that sorted keys or merged integers with reals would dump a different text.
    const QByteArray body =
        R"({"sites":[{"site_name":"Main","total_sales":12,"discount":12.0,"gp_percent":33.333}],"totals":{}})";
    backend.route("GET", "/sales_report", Answer::json(200, body));
    ReportUtility reports = utility();
    const std::optional<Json> answer = runTask(reports.getSaleSummary("c1", "s1", kStart, kEnd));
    ASSERT_TRUE(answer);
    // Key order, and 12 apart from 12.0, as received.
    EXPECT_EQ(answer->dump(), body.toStdString());
    // A report without an export option must not touch the saver.
    EXPECT_TRUE(saver.saved.empty());
}

// Makes the answer too long to pass for a small one, so a client that parsed only the first part
// of the body would fail or lose sites.
TEST_F(ReportUtilityTest, LargeAnswerIsDecodedWhole) {
    Json sites = Json::array();
    for (int i = 0; i < 5000; ++i)
        sites.push_back(Json{{"site_name", "Site " + std::to_string(i)}, {"total_sales", i}, {"vat", 1.5}});
    const Json document{{"sites", sites}, {"totals", Json::object()}};
    const std::string text = document.dump();
    // Guards the test itself: each site takes about 50 characters, so 5000 of them are well past
    // this size, and a trimmed document would no longer test a large answer.
    ASSERT_GT(text.size(), 100000u);
    backend.route("GET", "/sales_report", Answer::json(200, QByteArray::fromStdString(text)));
    ReportUtility reports = utility();
    const std::optional<Json> answer = runTask(reports.getSaleSummary("c1", "s1", kStart, kEnd));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, document);
}

// Only 200 counts as a report here: 201 is a success in HTTP terms, yet it must fail with the same
// message as 404 and 500, with the code kept in the failure.
TEST_F(ReportUtilityTest, OtherStatusesLogTwoLinesAndFailWithTheMessage) {
    for (const int status : {201, 404, 500}) {
        backend.route("GET", "/top_report", Answer::json(status, R"({"message":"no"})"));
        // Each round looks for its own status line, so lines of the round before must be gone.
        log.clear();
        ReportUtility reports = utility();
        try {
            runTask(reports.getTopProducts("c1", "s1", kStart, kEnd, std::nullopt));
            // Reached only if no error was thrown. It records a failure without leaving the test,
            // so the remaining statuses are still tried.
            ADD_FAILURE() << status << " did not fail";
        } catch (const ReadFailure &failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("Failed to load top products")) << status;
            EXPECT_EQ(failure.statusCode(), status);
        }
        const QStringList lines = log.lines();
        // indexOf matches a whole line, so the status must stand alone on its line, with the body
        // as the very next one.
        const qsizetype at = lines.indexOf(QString::number(status));
        ASSERT_GE(at, 0) << status;
        // Makes sure there is a following line before at(at + 1) reads it, which would otherwise
        // be out of range.
        ASSERT_LT(at + 1, lines.size());
        EXPECT_EQ(lines.at(at + 1), QStringLiteral(R"({"message":"no"})"));
        EXPECT_TRUE(
            lines.contains(QStringLiteral("URL: ") + backend.baseUrl() +
                           QStringLiteral("/top_report?report_type=Top+Products&cguid=c1&sguid=s1&date_start="
                                          "2025-03-30+00%3A00%3A00&date_end=2025-03-31+23%3A59%3A59")));
    }
}

// The address and customer lines belong to certain operations only. A plain summary must write no
// "URL: " line, and a per-customer report must name the customer it was given.
TEST_F(ReportUtilityTest, OnlyTheListedOperationsLogTheirAddressAndCustomer) {
    ReportUtility reports = utility();
    runTask(reports.getSaleSummary("c1", "s1", kStart, kEnd));
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.startsWith(QStringLiteral("URL: "))) << line.toStdString();
    ReportOptions customer;
    customer.customerGuid = QStringLiteral("k1");
    runTask(reports.getSalePerCustomer("c1", "s1", kStart, kEnd, customer));
    EXPECT_TRUE(log.contains(QStringLiteral("Customer passed correctly (k1), adding query param")));
    // The customer line just checked would otherwise still be in the log and fail the check after
    // the statement.
    log.clear();
    runTask(reports.getCustomerStatement("c1", "s1", kStart, kEnd, "u1", std::nullopt));
    EXPECT_FALSE(log.lines().join('\n').contains(QStringLiteral("Customer passed correctly")));
}

// Separates the ways an answer can be unusable, since each has its own error type for callers to
// tell apart. The same utility is used throughout, so a failed call must not spoil the next one.
TEST_F(ReportUtilityTest, UnreadableAnswersFail) {
    ReportUtility reports = utility();
    // Valid JSON, but an array where a report has to be an object, hence a TypeError and not a
    // FormatError.
    backend.route("GET", "/sales_report", Answer::json(200, "[1,2]"));
    EXPECT_THROW(runTask(reports.getSaleAudit("c1", "s1", kStart, kEnd)), TypeError);
    backend.route("GET", "/sales_report", Answer::text(200, "<html>busy</html>"));
    EXPECT_THROW(runTask(reports.getSaleAudit("c1", "s1", kStart, kEnd)), FormatError);
    backend.route("GET", "/sales_report", Answer::drop());
    EXPECT_THROW(runTask(reports.getSaleAudit("c1", "s1", kStart, kEnd)), NetworkError);
    // The part that arrives is broken JSON too, but the cut connection must be reported first, as
    // a NetworkError.
    backend.route("GET", "/sales_report", Answer::cutOff(200, R"({"sites":[)"));
    EXPECT_THROW(runTask(reports.getSaleAudit("c1", "s1", kStart, kEnd)), NetworkError);
}

// A back end that holds a report, drips it for ever or streams it without end: the report fails
// within its bounds, each time with the reason, never waiting on.
TEST_F(ReportUtilityTest, AHeldDrippingOrEndlessReportFailsWithinItsBounds) {
    // Both scales are objects held for the length of the test; the shortened times and the smaller
    // size bound apply only while they live.
    const ScopedDurationScale quick(0.01);
    // 512 KiB for a report.
    const ScopedAnswerCapScale small(1.0 / 1024);
    struct Case {
        const char *name;
        Answer answer;
        const char *message;
    };
    // The blanks sent after the opening text are legal JSON whitespace, so the body stays an
    // unfinished report and only the bounds can end it. In the streaming row 64 pieces of 8192
    // bytes make up the 512 KiB, which the message gives as 0.5 MB.
    const Case cases[] = {
        {"held", Answer::hold(), "No answer from the back end within 2000 ms"},
        {"dripping", Answer::stream(200, R"({"sites":[)", " ", 300), "No whole answer from the back end within 10 s"},
        {"streaming", Answer::stream(200, R"({"sites":[)", QByteArray(8192, ' '), 0),
         "The answer from the back end was larger than 0.5 MB and was cut off"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.route("GET", "/sales_report", c.answer);
        ReportUtility reports = utility();
        try {
            runTask(reports.getSaleSummary("c1", "s1", kStart, kEnd));
            ADD_FAILURE() << "the report was taken";
        } catch (const NetworkError &failure) {
            EXPECT_EQ(failure.message(), QString::fromLatin1(c.message));
        }
    }
}

// Follows an export through the real DocumentsFileSaver to a file on disk, with only the folder
// and the opener replaced.
TEST_F(ReportUtilityTest, ExportIsSavedUnderTheReportNameAndTheTime) {
    FixedDocumentsFolder folder(path());
    RecordingFileOpener opener;
    // Uses the folder and opener declared above it, and the utility below uses this saver, so the
    // order of these declarations also makes each one outlive its user.
    DocumentsFileSaver documents(folder, opener);
    ReportUtility reports(documents, [] { return QDateTime(QDate(2025, 3, 31), QTime(14, 5, 9, 345)); });
    ReportOptions options;
    options.pdf = true;
    const std::optional<Json> answer = runTask(reports.getSaleSummary("c1", "s1", kStart, kEnd, options));
    // An export yields no report: the result is empty, and the file is the only outcome.
    EXPECT_FALSE(answer);
    // The name is the report type with hyphens for blanks, then the clock's time: 14:05:09.345
    // becomes 14_05_09, with the milliseconds dropped.
    const QString saved = QDir(path()).filePath(QStringLiteral("Sales-Summary-2025-03-31 14_05_09.pdf"));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kPdfBytes);
    EXPECT_EQ(opener.opened, QStringList{saved});

    // A fresh set of options, because adding excel to the one above would ask for both exports at
    // once, which is refused.
    ReportOptions excel;
    excel.excel = true;
    runTask(reports.getTopCustomers("c1", "s1", kStart, kEnd, std::nullopt, excel));
    EXPECT_TRUE(
        QFile::exists(QDir(path()).filePath(QStringLiteral("Top-Customers-2025-03-31 14_05_09.xlsx"))));
}

// An export that fails must leave no file behind, or an error body would end up on disk under a
// report's name.
TEST_F(ReportUtilityTest, FailedExportsAreNotSaved) {
    ReportUtility reports = utility();
    ReportOptions excel;
    excel.excel = true;
    for (const int status : {404, 500}) {
        backend.route("GET", "/sales_report", Answer::json(status, R"({"secret":"body"})"));
        log.clear();
        try {
            runTask(reports.getSaleSummary("c1", "s1", kStart, kEnd, excel));
            ADD_FAILURE() << status << " did not fail";
        } catch (const Error &error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("Failed to download the file. Status: ") + QString::number(status));
        }
        // Unlike a failed report, whose body is logged, a failed export keeps the body out of the
        // log.
        EXPECT_FALSE(log.lines().join('\n').contains(QStringLiteral("secret")));
    }
    EXPECT_TRUE(saver.saved.empty());
}

// Asking for both formats is an error of the caller, so it must surface before any request goes
// out, not after one of the files has been fetched.
TEST_F(ReportUtilityTest, BothExportsAtOnceAreRefusedBeforeSending) {
    ReportUtility reports = utility();
    ReportOptions both;
    both.pdf = true;
    both.excel = true;
    EXPECT_THROW(runTask(reports.getSaleSummary("c1", "s1", kStart, kEnd, both)), ArgumentError);
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_TRUE(saver.saved.empty());
}

// The two steps after the download weigh differently: without a saved file the export has failed,
// but a file that was saved and could not be opened is still a good export.
TEST_F(ReportUtilityTest, AFailedSaveFailsTheExportAndAFailedOpenOnlyLogs) {
    FailingFileSaver failing;
    // No clock is passed here, so the name carries a time the test cannot know, and only its
    // beginning is checked below.
    ReportUtility reports(failing);
    ReportOptions pdf;
    pdf.pdf = true;
    try {
        runTask(reports.getSaleAudit("c1", "s1", kStart, kEnd, pdf));
        ADD_FAILURE() << "the export did not fail";
    } catch (const Error &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("No space left on device")));
    }
    // Exactly one attempt: a failed save is not tried again.
    ASSERT_EQ(failing.attempts.size(), 1);
    EXPECT_TRUE(failing.attempts.front().startsWith(QStringLiteral("Sales-Audit-")));

    FixedDocumentsFolder folder(path());
    RecordingFileOpener opener;
    // Makes the opener report a failure, while the save before it works as usual.
    opener.failure = QStringLiteral("no application for .pdf");
    DocumentsFileSaver documents(folder, opener);
    ReportUtility opening(documents);
    EXPECT_NO_THROW(runTask(opening.getSaleAudit("c1", "s1", kStart, kEnd, pdf)));
    // Shows that opening was tried, so the absence of an error above is not due to a skipped step.
    EXPECT_EQ(opener.opened.size(), 1);
    EXPECT_TRUE(log.lines().join('\n').contains(QStringLiteral("no application for .pdf")));
}

} // namespace
