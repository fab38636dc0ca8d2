// The stand-in's report endpoints: figures of a small hand-made set against hand-worked values,
// asked for through the real report client.
#include "net/flavor.h"
#include "net/http_client.h"
#include "platform/json.h"
#include "reports/report_utility.h"
#include "support/async.h"
#include "support/backend_data.h"
#include "support/fake_backend.h"
#include "support/platform_fakes.h"
#include "sync/http_utility.h"

#include <QBuffer>
#include <map>
#include <QPdfDocument>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace vantro;
using namespace vantro::test;

namespace {

// Fills a fake back end with a few baskets, asks it for sales reports over HTTP, mostly through
// ReportUtility, and compares the answers with figures worked out by hand. SetUp stores the same
// sites, baskets and lines before each test, using basket() and line(), and summary() asks for the
// sales summary of the period set here. JSON answers are compared whole, while exports land in the
// recording saver, whose bytes are then examined. SetUp also switches the current flavor, which
// TearDown puts back.
const QString kPeriodStart = QStringLiteral("2025-03-30 00:00:00");
const QString kPeriodEnd = QStringLiteral("2025-03-31 23:59:59");

QString utcText(int day, int hour, int minute, int second) {
    return rfc1123Text(QDateTime(QDate(2025, 3, day), QTime(hour, minute, second), QTimeZone::utc()));
}

class ReportBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept before the switch, because the flavor lives outside the fixture and would otherwise
        // stay qa for tests that run later in the same process.
        m_previousFlavor = currentFlavor();
        setCurrentFlavor(Flavor::qa);
        backend.addReportEndpoints();
        BackendData &data = backend.data();
        // The first two sites belong to c1, the company the summaries ask for. The third belongs
        // to c2, so its 700 in b6 would show up in the totals if the company were not checked.
        data.put("sites", Json{{"guid", "s1"}, {"cguid", "c1"}, {"name", "Main"}});
        data.put("sites", Json{{"guid", "s2"}, {"cguid", "c1"}, {"name", "Branch"}});
        data.put("sites", Json{{"guid", "s3"}, {"cguid", "c2"}, {"name", "Elsewhere"}});
        // Times are UTC; the period is local time (Africa/Johannesburg, two hours ahead).
        basket("b1", "s1", 3, utcText(30, 8, 0, 0));
        // Prices include VAT at 15 percent: two at 115.00 sell for 230.00, or 200.00 without VAT.
        // Cost and discount are per unit, so this line costs 80 and carries a discount of 10.
        line("b1", "l1", "2", "115.00", "15", "40", "5");
        line("b1", "l2", "1", "57.50", "15", "20", "0");      // a composite ...
        line("b1", "l3", "1", "10.00", "15", "5", "0", "l2"); // ... whose part is not counted
        basket("b2", "s1", 3, utcText(31, 9, 0, 0), "b1");    // a refund of one of l1
        line("b2", "l4", "-1", "115.00", "15", "40", "5");
        // Status 4 keeps the basket out of the figures: its 1000 is in none of the expected sums.
        basket("b3", "s1", 4, utcText(31, 10, 0, 0)); // a void
        line("b3", "l5", "1", "1000", "15", "1", "0");
        basket("b4", "s2", 3, utcText(31, 21, 59, 59)); // 23:59:59 local: the end is included
        line("b4", "l6", "1", "23", "15", "10", "0");
        basket("b5", "s2", 3, utcText(31, 22, 0, 0)); // the next day, local
        line("b5", "l7", "1", "500", "15", "1", "0");
        basket("b6", "s3", 3, utcText(30, 9, 0, 0)); // another company's site
        line("b6", "l8", "1", "700", "15", "1", "0");
        basket("b7", "s1", 3, utcText(29, 21, 59, 59)); // a second before the period
        line("b7", "l9", "1", "300", "15", "1", "0");
        basket("b8", "s2", 3, utcText(29, 22, 0, 0)); // 00:00:00 local: the start is included
        line("b8", "l10", "1", "11.50", "15", "4", "1");
    }
    void TearDown() override { setCurrentFlavor(m_previousFlavor); }

    void basket(const char *guid, const char *site, int status, const QString &created,
                const char *original = nullptr) {
        Json record{{"guid", guid}, {"sguid", site}, {"status", status}, {"created_at", toStd(created)}};
        // The key is written only for a refund, so an ordinary sale has no original_guid at all
        // rather than a null one.
        if (original)
            record["original_guid"] = original;
        backend.data().put("baskets", record);
    }
    void line(const char *basketGuid, const char *guid, const char *qty, const char *sell, const char *vat,
              const char *cost, const char *discount, const char *parent = nullptr) {
        Json record{{"guid", guid}, {"basket_guid", basketGuid}, {"qty", qty}, {"sell", sell}, {"vat", vat},
                    {"cost", cost}, {"discount", discount}};
        if (parent)
            record["parent_guid"] = parent;
        backend.data().put("basketlines", record);
        // A completed basket's discount holds its lines' discounts, as the till sends it: a
        // refund's in the sale's sign.
        if (!parent) {
            double &off = m_basketDiscounts[basketGuid];
            // The quantity loses its sign here: b1 gets 2 x 5 = 10 and its refund b2 gets 5, not
            // -5. The report has to subtract the refund's share itself to reach Main's discount of
            // 5.
            off += std::abs(QByteArray(qty).toDouble()) * QByteArray(discount).toDouble();
            backend.data().put("baskets", Json{{"guid", basketGuid}, {"discount", off}});
        }
    }
    std::map<std::string, double> m_basketDiscounts;

    Json summary(const QString &sguid, bool siteFilter) {
        ReportOptions options;
        options.siteFilter = siteFilter;
        ReportUtility reports(saver);
        const std::optional<Json> answer =
            runTask(reports.getSaleSummary("c1", sguid, kPeriodStart, kPeriodEnd, options));
        // An empty result becomes a null Json, so the comparison in the test fails with a readable
        // message instead of an exception.
        return answer.value_or(Json());
    }

    FakeBackend backend;
    RecordingFileSaver saver;

private:
    std::optional<Flavor> m_previousFlavor;
};

// Main: b1 and its refund b2; Branch: b4 and b8.
const char *const kMainFigures =
    R"({"site_name":"Main","total_sales":1,"discount":5.0,"cost":60.0,"sell_excl":150.0,
    "vat":22.5,"sell":172.5,"gp_amount":90.0,"gp_percent":60.0})";
// Branch adds b4 and b8: 23 + 11.50 = 34.50, or 30.00 without VAT. Less the cost of 14 that leaves
// 16, and 16 / 30 gives 53.33 percent.
const char *const kBranchFigures =
    R"({"site_name":"Branch","total_sales":2,"discount":1.0,"cost":14.0,"sell_excl":30.0,
    "vat":4.5,"sell":34.5,"gp_amount":16.0,"gp_percent":53.33})";

TEST_F(ReportBackendTest, SalesSummaryOfEverySiteOfTheCompany) {
    const Json answer = summary("s2", false); // without site_filter the store is not a filter
    // The percentage of the totals comes from the summed amounts, 106 / 180 = 58.89, and is not
    // the mean of the two sites' percentages, which would be 56.67.
    const Json expected{
        {"sites", Json::array({Json::parse(kMainFigures), Json::parse(kBranchFigures)})},
        {"totals", Json::parse(R"({"total_sales":3,"discount":6.0,"cost":74.0,"sell_excl":180.0,
                            "vat":27.0,"sell":207.0,"gp_amount":106.0,"gp_percent":58.89})")}};
    EXPECT_EQ(answer, expected) << answer.dump();
}

TEST_F(ReportBackendTest, SiteFilterKeepsTheChosenSite) {
    const Json answer = summary("s2", true);
    // With a single site left, the totals must equal that site's own row without its name.
    Json totals = Json::parse(kBranchFigures);
    totals.erase("site_name");
    const Json expected{{"sites", Json::array({Json::parse(kBranchFigures)})}, {"totals", totals}};
    EXPECT_EQ(answer, expected) << answer.dump();

    // A site that matches nothing is no error: the list of sites and the totals both come back
    // empty, with no zero figures.
    const Json none = summary("s-unknown", true);
    EXPECT_EQ(none, (Json{{"sites", Json::array()}, {"totals", Json::object()}}));
}

TEST_F(ReportBackendTest, QueryIsChecked) {
    struct Case {
        const char *query;
        int status;
    };
    // The first four queries each lack one required parameter: report_type, cguid, date_start and
    // date_end in turn. An unknown report type is a 404 even when the rest is present, and sguid
    // may come without a value. The last case also shows that the dates need only be present,
    // since a and b are accepted.
    const Case cases[] = {
        {"cguid=c1&date_start=2025-03-30+00%3A00%3A00&date_end=2025-03-31+23%3A59%3A59", 400},
        {"report_type=Sales+Summary&date_start=2025-03-30+00%3A00%3A00&date_end=x", 400},
        {"report_type=Sales+Summary&cguid=c1&date_end=2025-03-31+23%3A59%3A59", 400},
        {"report_type=Sales+Summary&cguid=c1&date_start=2025-03-30+00%3A00%3A00", 400},
        {"report_type=Sales+Bogus&cguid=c1&date_start=a&date_end=b", 404},
        {"report_type=Sales+Summary&cguid=c1&sguid&date_start=a&date_end=b", 200},
    };
    for (const Case &c : cases) {
        // Sent without ReportUtility, so that a query can leave out a parameter.
        const HttpResponse response = runTask(sendGetRequest(
            backend.baseUrl() + QStringLiteral("/sales_report?") + QString::fromLatin1(c.query)));
        EXPECT_EQ(response.statusCode, c.status) << c.query;
    }
    // A refusal reaches the caller of the client with its status.
    ReportUtility reports(saver);
    try {
        runTask(reports.getTopProducts("", "s1", kPeriodStart, kPeriodEnd, std::nullopt));
        // Reached only if nothing was thrown. It records the failure without throwing, so the
        // handler below does not run.
        ADD_FAILURE() << "a report without a company did not fail";
    } catch (const ReadFailure &failure) {
        EXPECT_EQ(failure.statusCode(), 400);
    }
}

TEST_F(ReportBackendTest, SummaryExportIsAPdfThatOpens) {
    ReportOptions options;
    options.pdf = true;
    // The fixed clock makes the time in the file name predictable.
    ReportUtility reports(saver, [] { return QDateTime(QDate(2025, 3, 31), QTime(14, 5, 9)); });
    // An export returns no JSON to the caller; its result is the file handed to the saver.
    EXPECT_FALSE(runTask(reports.getSaleSummary("c1", "s1", kPeriodStart, kPeriodEnd, options)));
    // Asserted rather than expected, because front() on an empty list is undefined behaviour.
    ASSERT_EQ(saver.saved.size(), 1u);
    EXPECT_EQ(saver.saved.front().first, QStringLiteral("Sales-Summary-2025-03-31 14:05:09.pdf"));
    // The buffer reads the saver's bytes in place, so they must stay untouched while the document
    // is in use.
    QBuffer buffer(&saver.saved.front().second);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    ASSERT_EQ(document.status(), QPdfDocument::Status::Ready);
    ASSERT_GE(document.pageCount(), 1);
    const QString text = document.getAllText(0).text();
    EXPECT_TRUE(text.contains(QStringLiteral("Main"))) << text.toStdString();
    // Main's sell from the JSON summary: 230 + 57.50 - 115 for the refund.
    EXPECT_TRUE(text.contains(QStringLiteral("172.5"))) << text.toStdString();
}

TEST_F(ReportBackendTest, ExcelExportIsAWorkbook) {
    ReportOptions options;
    options.excel = true;
    ReportUtility reports(saver, [] { return QDateTime(QDate(2025, 3, 31), QTime(14, 5, 9)); });
    // The audit goes through the same saver as the summary, but its name starts with Sales-Audit
    // and ends in xlsx.
    EXPECT_FALSE(runTask(reports.getSaleAudit("c1", "s1", kPeriodStart, kPeriodEnd, options)));
    ASSERT_EQ(saver.saved.size(), 1u);
    EXPECT_EQ(saver.saved.front().first, QStringLiteral("Sales-Audit-2025-03-31 14:05:09.xlsx"));
    // A zip archive holding a workbook's parts (their names are stored as they are).
    const QByteArray &bytes = saver.saved.front().second;
    EXPECT_TRUE(bytes.startsWith("PK\x03\x04"));
    EXPECT_TRUE(bytes.contains("xl/workbook.xml"));
    EXPECT_TRUE(bytes.contains("xl/worksheets/sheet1.xml"));
}

} // namespace
