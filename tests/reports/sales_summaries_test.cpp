// The sales daily summary and the sales detailed summary over a signed-in till and the stand-in:
// their requests (the store rule, the detailed summary's sixteen filter combinations), the tender
// columns and formats of their tables, the detailed summary's blocks and row heights, and the
// figures the stand-in works out from sales it holds; and the sales audit's workbook of those sales.
#include "components/column_fit.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "models/product.h"
#include "models/user.h"
#include "models/v_category.h"
#include "platform/json.h"
#include "reports/report_parts.h"
#include "reports/reports_fixture.h"
#include "reports/sales_audit_body.h"
#include "reports/sales_audit_screen.h"
#include "reports/sales_daily_summary_screen.h"
#include "reports/sales_detailed_summary_body.h"
#include "reports/sales_detailed_summary_screen.h"
#include "reports/v_table_sales_audit.h"
#include "reports/v_table_sales_audit_totals.h"
#include "reports/v_table_sales_daily_summary.h"
#include "reports/v_table_sales_detailed_summary.h"
#include "reports/v_table_sales_summary.h"
#include "shell/product_pickers.h"
#include "support/log_capture.h"
#include "support/workbook_cells.h"

#include <cstdlib>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTimeZone>

using namespace vantro;

namespace {

using test::hasKey;
using test::queryValue;

// Copies out the cell texts row by row, so a test can compare a whole row with one QStringList. A
// Total row is a row of the model like the others, so it comes along as the last entry and counts
// in the size.
std::vector<QStringList> tableCells(const ReportTableModel &model) {
    std::vector<QStringList> cells;
    for (const auto &row : model.rows())
        cells.push_back(row.cells);
    return cells;
}

// Read from the model and not from a view, so a heading whose column is hidden in one half of a
// split table is still listed.
QStringList headings(const ReportTableModel &model) {
    QStringList texts;
    for (const ReportColumn &column : model.columns())
        texts << column.heading;
    return texts;
}

// Both helpers hand out what the report body or the dropdown holds at that moment. putSales has to
// run before a screen is opened, because a screen sends its first request on opening and the
// expected figures come from that answer.
class SalesSummariesTest : public test::ReportsFixture {
protected:
    // Sales held by the stand-in, as the till uploads them: at Main on the 30th a cash sale with
    // change (Ann) and a card sale with a discount (Ben), on the 31st an account sale (Ann); a sale
    // at Branch, one a day early and a void, which the Main reports leave out.
    void putSales() {
        test::BackendData &data = backend.data();
        // Times differ only in day and hour, in March 2025 and in UTC, so the day a sale falls on
        // does not depend on the time zone of the machine that runs the tests.
        auto utc = [](int day, int hour) {
            return toStd(test::rfc1123Text(QDateTime(QDate(2025, 3, day), QTime(hour, 0), QTimeZone::utc())));
        };
        data.put("users", Json{{"guid", "u1"}, {"fname", "Ann"}, {"sname", "Lee"}});
        data.put("users", Json{{"guid", "u2"}, {"fname", "Ben"}, {"sname", "Cole"}});
        data.put("categories", Json{{"guid", "k1"}, {"name", "Coffee"}});
        // The Flat White has a category and the Muffin has none, which gives the detailed summary
        // one named category and one "Uncategorized".
        data.put("products",
                 Json{{"guid", "p1"}, {"name", "Flat White"}, {"sku", "FW"}, {"category_id", "k1"}});
        data.put("products", Json{{"guid", "p2"}, {"name", "Muffin"}, {"sku", "MU"}});
        // Stock is held for the Flat White at Main alone. The Muffin has no record, so its On Hand
        // is expected as 0.00.
        data.put("onhand", Json{{"sguid", "s1"}, {"pguid", "p1"}, {"onhand", "7"}});
        for (const auto &[guid, name, category] :
             {std::tuple{"tt-cash", "Cash", "0"}, std::tuple{"tt-card", "Card", "1"},
              std::tuple{"tt-acc", "Account", "2"}})
            data.put("tender_types", Json{{"guid", guid}, {"name", name}, {"category", category}});
        // One sale with a single line. Quantities and amounts are texts because the records put
        // below hold them as texts; the status is a number, 3 for the completed sales and 4 for
        // the void.
        struct Sale {
            const char *guid, *site;
            int day, hour, status;
            const char *cashier, *product, *qty, *sell, *cost, *discount;
            std::vector<std::tuple<const char *, const char *, const char *>> tenders; // type, title, amount
        };
        // Prices include 15% VAT, so 23 is 20 without it and 11.5 is 10. For b1 that gives 2 x 23
        // = 46 sold, 40 without VAT, 16 cost and 24 gross profit, with 50.00 tendered less 4.00
        // change. Every sale comes to a gross profit of 60%, so a wrong percentage cannot be put
        // down to the mix of sales.
        const Sale sales[] = {
            {"b1",
             "s1",
             30,
             8,
             3,
             "u1",
             "p1",
             "2",
             "23",
             "8",
             "0",
             {{"tt-cash", "Cash", "50.00"}, {"tt-cash", "Change", "-4.00"}}},
            {"b2", "s1", 30, 9, 3, "u2", "p2", "1", "11.5", "4", "1", {{"tt-card", "Card", "11.50"}}},
            {"b3", "s1", 31, 10, 3, "u1", "p1", "1", "23", "8", "0", {{"tt-acc", "Account", "23.00"}}},
            {"b4", "s2", 30, 8, 3, "u1", "p1", "5", "23", "8", "0", {{"tt-cash", "Cash", "115.00"}}},
            {"b5", "s1", 29, 8, 3, "u1", "p1", "1", "23", "8", "0", {{"tt-cash", "Cash", "23.00"}}},
            {"b6", "s1", 30, 11, 4, "u1", "p1", "9", "23", "8", "0", {{"tt-cash", "Cash", "207.00"}}},
        };
        for (const Sale &sale : sales) {
            // The basket's discount is worked out from its one line: b2 has 1 x 1 = 1 and the
            // other sales have 0. A change to a sale's quantity or discount above therefore
            // carries over to its basket.
            data.put("baskets", Json{{"guid", sale.guid},
                                     {"sguid", sale.site},
                                     {"status", sale.status},
                                     {"created_at", utc(sale.day, sale.hour)},
                                     {"document_number", std::string("S-") + sale.guid},
                                     {"cashier", sale.cashier},
                                     // As the till completes a sale: its discount holds the line's.
                                     {"discount", std::atof(sale.qty) * std::atof(sale.discount)}});
            // The line is tied to its sale by basket_guid. Its guid is derived from the sale's,
            // which stays unique as long as a sale has one line.
            data.put("basketlines", Json{{"guid", std::string("l-") + sale.guid},
                                         {"basket_guid", sale.guid},
                                         {"product_guid", sale.product},
                                         {"qty", sale.qty},
                                         {"sell", sale.sell},
                                         {"vat", "15"},
                                         {"cost", sale.cost},
                                         {"discount", sale.discount}});
            // Numbers the tenders within a sale, so that b1's cash and change get the separate
            // guids t-b10 and t-b11 and are two records.
            int n = 0;
            for (const auto &[type, title, amount] : sale.tenders)
                data.put("tenders", Json{{"guid", std::string("t-") + sale.guid + std::to_string(n++)},
                                         {"basket_guid", sale.guid},
                                         {"tender_type_id", type},
                                         {"title", title},
                                         {"amount", amount}});
        }
    }
    // Picks the tables of one type out of the body's, keeping their order on the page. The
    // pointers are borrowed: the body's next answer takes these tables down and deletes them, so a
    // test has to ask again after showAnswer.
    template <class T> std::vector<T *> tablesOf(const ReportPage &body) {
        std::vector<T *> tables;
        for (ReportSplitTable *table : body.tables())
            if (auto *typed = dynamic_cast<T *>(table))
                tables.push_back(typed);
        return tables;
    }
    // Opens the filter's popup, waits for its records, reads the texts as shown and closes it
    // again, so that the next filter is opened with no other popup in the way. The choice already
    // made is left as it was.
    template <class D> QStringList entries(D *filter) {
        filter->dropdown().showDropdownDialog();
        // The wait sits in a lambda of its own, so that giving up leaves just the lambda and the
        // popup is still closed below. The items may then be null, which is why they are tested
        // again before the loop.
        [&] { TRY_VERIFY(filter->dropdown().controller().items() != nullptr); }(); // a failed wait still returns the entries seen
        QStringList labels;
        if (filter->dropdown().controller().items())
            for (const auto &entry : *filter->dropdown().controller().items())
                labels << entry.shownText();
        filter->dropdown().closePopup();
        return labels;
    }
};

// ---- The daily summary ----

TEST_F(SalesSummariesTest, DailyTenderColumnsAreTheDaysLabelsInOrderThenTheTotalsOnes) {
    // Each day brings a different case: Mon has two tenders and all the figures, Tue adds Account
    // and a "cash" in lower case and has no totals of its own, and Wed has no tenders at all.
    const Json days = Json::parse(R"({
        "Mon 1":{"sales":5,"tenders":{"Cash":10,"Card":2.5},"discount":3,"total":12.5,"gp_amount":4,"gp_percent":32},
        "Tue 2":{"sales":5.5,"tenders":{"Card":1,"Account":7,"cash":1}},
        "Wed 3":{"sales":1}})");
    // Voucher stands in the totals alone, and Card and Account are missing from them although days
    // have them.
    const Json totals = Json::parse(R"({"sales":11.5,"tenders":{"Cash":10,"Voucher":4},"discount":3})");
    const VTableSalesDailySummary table(days, totals);
    // A label gets its column where it is first met: Cash and Card from Mon, Account and cash from
    // Tue, Voucher last from the totals. Labels are told apart by case, so "Cash" and "cash" stay
    // two columns.
    EXPECT_EQ(table.tenderKeys(), (QStringList{"Cash", "Card", "Account", "cash", "Voucher"}));
    EXPECT_EQ(headings(table.rows()), (QStringList{"Date", "Sales", "Cash", "Card", "Account", "cash",
                                                   "Voucher", "Discount", "Total", "GP Amount", "GP %"}));
    const auto cells = tableCells(table.rows());
    ASSERT_EQ(cells.size(), 4u);
    // Sales is a count and is shown as sent, 5 or 5.5, while money gets two decimals and the
    // percentage a sign. A tender the day does not have reads 0.00, not blank.
    EXPECT_EQ(cells[0], (QStringList{"Mon 1", "5", "10.00", "2.50", "0.00", "0.00", "0.00", "3.00", "12.50",
                                     "4.00", "32.00%"}));
    EXPECT_EQ(cells[1].mid(0, 7), (QStringList{"Tue 2", "5.5", "0.00", "1.00", "7.00", "1.00", "0.00"}));
    EXPECT_EQ(cells[2], (QStringList{"Wed 3", "1", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00",
                                     "0.00", "0.00%"}));
    // The Total row shows the totals object and is not added up from the days: Card reads 0.00
    // here although Mon and Tue hold 2.50 and 1.
    EXPECT_EQ(cells[3].mid(0, 8),
              (QStringList{"Total", "11.5", "10.00", "0.00", "0.00", "0.00", "4.00", "3.00"}));
    EXPECT_TRUE(table.rows().rows()[3].bold);
    // Starts at 1 because the date in column 0 is a text. The alignment is masked since the role
    // may carry a vertical flag as well.
    for (int column = 1; column < table.rows().columnCount(); ++column)
        EXPECT_EQ(table.rows().data(table.rows().index(0, column), Qt::TextAlignmentRole).toInt() &
                      Qt::AlignRight,
                  Qt::AlignRight);
}

// Answers are handed straight to the screen here, with no request, to look at the two smallest
// ones it accepts.
TEST_F(SalesSummariesTest, DailyShowsItsTableForEveryAnswerAndHasNoEmptyCard) {
    auto &screen = openReport<SalesDailySummaryScreen>();
    // The request sent on opening must be answered first, or its answer could arrive later and
    // replace the one shown by hand.
    waitIdle();
    // The Total row depends on the totals having any content: with an empty object there is no row
    // at all, not a row of zeros.
    const struct {
        const char *answer;
        size_t rows;
    } cases[] = {
        {R"({"days":{},"totals":{"sales":3,"tenders":{"Cash":1}}})", 1}, // the Total row alone
        {R"({"days":{},"totals":{}})", 0},                               // the heading alone
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        screen.showAnswer(Json::parse(c.answer));
        EXPECT_EQ(screen.table().rows().rows().size(), c.rows);
        EXPECT_TRUE(shows("salesDailySummaryBody"));
        EXPECT_FALSE(shows("reportEmpty"));
    }
    // Date, Sales, Discount, Total, GP Amount and GP % remain. This also shows that the Cash
    // column of the case before is gone, so columns are rebuilt for each answer.
    EXPECT_EQ(headings(screen.table().rows()).size(), 6); // no tender columns
}

// Follows one screen through opening, a refresh for another store and an export, and then checks
// the three requests together.
TEST_F(SalesSummariesTest, DailyNamesOneStoreNeverFiltersAndLogsTheDays) {
    putSales();
    // Has to exist before the screen opens, as the days are logged while the first answer is
    // taken.
    test::LogCapture log;
    auto &screen = openReport<SalesDailySummaryScreen>();
    waitIdle();
    // The signed-in store is shown as the hint and is not listed among the entries read next.
    EXPECT_EQ(screen.findChild<VDropdownStores *>("reportStoreFilter")->dropdown().hint(), "Main");
    EXPECT_EQ(entries(screen.findChild<VDropdownStores *>("reportStoreFilter")), (QStringList{"Branch"}))
        << "the live stores, no All Stores";
    ASSERT_TRUE(uncaught.isEmpty()) << uncaught.join('\n').toStdString();
    EXPECT_TRUE(log.contains(fromStd(screen.days().dump())));

    // The stand-in's figures for Main: change nets into Cash, Branch, the 29th and the void left out.
    EXPECT_EQ(screen.table().tenderKeys(), (QStringList{"Cash", "Card", "Account"}));
    const auto cells = tableCells(screen.table().rows());
    ASSERT_EQ(cells.size(), 3u);
    // From b1 and b2: Cash is 50 - 4 = 46, the total 46 + 11.50 = 57.50. Without VAT that is 50,
    // less 16 + 4 cost leaves 30, and 30 / 50 is 60%.
    EXPECT_EQ(cells[0],
              (QStringList{"2025-03-30", "2", "46.00", "11.50", "0.00", "1.00", "57.50", "30.00", "60.00%"}));
    EXPECT_EQ(cells[1],
              (QStringList{"2025-03-31", "1", "0.00", "0.00", "23.00", "0.00", "23.00", "12.00", "60.00%"}));
    // The two days together: 57.50 + 23.00 = 80.50 and 30 + 12 = 42 gross profit on 70 without
    // VAT. The percentage is again 60% and not the days' percentages added.
    EXPECT_EQ(cells[2],
              (QStringList{"Total", "3", "46.00", "11.50", "23.00", "1.00", "80.50", "42.00", "60.00%"}));

    // A choice does not reload; the refresh sends it, never with site_filter.
    screen.chooseStore(QStringLiteral("s2"));
    // That no request goes out cannot be waited for, so the event loop gets a moment in which an
    // unwanted one would show up.
    QTest::qWait(50);
    EXPECT_EQ(viewRequests().size(), 1u);
    screen.refresh();
    waitIdle();
    // The text "null" counts as no choice, and the screen goes back to the signed-in store: the
    // export below is sent with s1.
    screen.chooseStore(QStringLiteral("null"));
    // The export is a request of its own for the report. It is therefore in reportRequests below,
    // and it follows the filters as they are now, not as they were at the last refresh.
    screen.exportExcel();
    waitIdle();
    const auto requests = reportRequests();
    // An ASSERT, because the loop indexes the three expected stores by request.
    ASSERT_EQ(requests.size(), 3u);
    const QString sent[] = {"s1", "s2", "s1"};
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(queryValue(requests[i], "report_type"), "Sales Daily Summary");
        EXPECT_EQ(queryValue(requests[i], "sguid"), sent[i]);
        EXPECT_FALSE(hasKey(requests[i], "site_filter"));
    }
    // The table still shows Branch, 5 x 23 = 115.00, although the export asked for Main: an export
    // leaves what is on screen alone.
    EXPECT_EQ(tableCells(screen.table().rows()).back().mid(0, 3), (QStringList{"Total", "1", "115.00"}));
    ASSERT_EQ(fileSaver.saved.size(), 1u);
    EXPECT_TRUE(fileSaver.saved[0].first.startsWith("Sales-Daily-Summary-"));
}

// Unlike the detailed summary, this report has no choice for every store, so its filter asks for
// one when it has none to offer.
TEST_F(SalesSummariesTest, DailyWithoutASignedInStoreAsksForOne) {
    // Before opening, since the screen takes its store and sends its first request on opening.
    signOutEverySite();
    auto &screen = openReport<SalesDailySummaryScreen>();
    waitIdle();
    EXPECT_EQ(screen.findChild<VDropdownStores *>("reportStoreFilter")->dropdown().hint(), "Select...");
    ASSERT_EQ(viewRequests().size(), 1u);
    // Tells a parameter sent with an empty value from one that is not sent, which the returned
    // text alone does not.
    bool present = false;
    EXPECT_EQ(queryValue(viewRequests()[0], "sguid", &present), "");
    EXPECT_TRUE(present);
}

// The shape of the answer is checked before it is shown: days and totals must both be there, and
// days, a day and its tenders must be objects.
TEST_F(SalesSummariesTest, DailyRefusesAnAnswerWithoutItsObjects) {
    auto &screen = openReport<SalesDailySummaryScreen>();
    waitIdle();
    // In turn: days as a list, totals missing, a day that is a number, and tenders that are a
    // list.
    for (const char *body :
         {R"({"days":[],"totals":{}})", R"({"days":{}})", R"({"days":{"a":1},"totals":{}})",
          R"({"days":{"a":{"tenders":[1]}},"totals":{}})"}) {
        SCOPED_TRACE(body);
        // Counted anew in each round, so that each refused answer has to raise exactly one toast
        // of its own.
        const size_t toastsBefore = sink.toasts.size();
        // The status is 200, so the refresh can fail on nothing but the body's contents.
        backend.failWith(QStringLiteral("GET"), QStringLiteral("/sales_report"),
                         test::Answer::json(200, body));
        screen.refresh();
        waitIdle();
        // The failure ends in the toast and is not passed on as an uncaught one.
        EXPECT_TRUE(uncaught.isEmpty());
        EXPECT_EQ(sink.toasts.size(), toastsBefore + 1);
    }
}

// ---- The detailed summary ----

TEST_F(SalesSummariesTest, DetailedSendsExactlyTheFiltersThatAreSet) {
    // Nothing is chosen yet, so this first request shows the filters a fresh screen starts with.
    auto &screen = openReport<SalesDetailedSummaryScreen>();
    waitIdle();
    ASSERT_EQ(viewRequests().size(), 1u);
    EXPECT_EQ(queryValue(viewRequests()[0], "sguid"), "s1");
    EXPECT_EQ(queryValue(viewRequests()[0], "site_filter"), "true") << "opens on the signed-in store";
    EXPECT_EQ(screen.findChild<VDropdownStores *>("reportStoreFilter")->dropdown().hint(), "Main");

    // Every combination of the four filters, set and then taken away again by their "All" entries.
    const char *const keys[] = {"site_filter", "category_guid", "product_guid", "cashier_guid"};
    // Bit n of the mask stands for entry n of both arrays, so their order has to stay the same.
    // The store differs from the signed-in s1, or a choice could not be told from the fallback.
    const QString set[] = {"s2", "k1", "p1", "u2"};
    // Mask 5, for example, is bits 0 and 2: store s2 and product p1 are set, category and cashier
    // are not, and the request must end with site_filter and product_guid. The one screen is used
    // throughout, so a filter left over from the round before would show up as an extra key.
    for (int mask = 0; mask < 16; ++mask) {
        SCOPED_TRACE(mask);
        // An empty optional is what the "All" entry of a filter stands for.
        auto choice = [&](int bit) {
            return mask & (1 << bit) ? std::optional<QString>(set[bit]) : std::optional<QString>();
        };
        screen.chooseStore(choice(0));
        screen.chooseCategory(choice(1));
        screen.chooseProduct(choice(2));
        // With no cashier the text "null" is passed in place of an empty optional, so this form of
        // "no choice" is covered too; it must not reach the request as a value.
        screen.chooseCashier(mask & 8 ? choice(3) : std::optional<QString>(QStringLiteral("null")));
        screen.refresh();
        waitIdle();
        const test::RecordedRequest request = viewRequests().back();
        // The store is sent either way. With no store chosen the signed-in s1 still goes out, and
        // it is the missing site_filter that makes the report cover every store.
        EXPECT_EQ(queryValue(request, "sguid"), mask & 1 ? "s2" : "s1");
        QStringList sentKeys;
        // The keys are taken from the raw query in the order sent, so the comparison below fails
        // on a missing key, an extra one, a repeated one or a changed order.
        for (const auto &[name, value] : test::parseForm(request.rawQuery.toLatin1()))
            sentKeys << name;
        QStringList expected{"report_type", "cguid", "sguid", "date_start", "date_end"};
        for (int bit = 0; bit < 4; ++bit)
            if (mask & (1 << bit))
                expected << QString::fromLatin1(keys[bit]);
        EXPECT_EQ(sentKeys, expected);
        // Starts at 1 because the store's value travels in sguid and was compared above;
        // site_filter itself is just a flag.
        for (int bit = 1; bit < 4; ++bit)
            if (mask & (1 << bit)) {
                EXPECT_EQ(queryValue(request, keys[bit]), set[bit]);
            }
    }
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join('\n').toStdString();
}

// Fills the local boxes with records that may and may not be offered. They are added before the
// screen opens, and Tea before Coffee, so that the order by name in the dropdown is not simply the
// order of adding.
TEST_F(SalesSummariesTest, DetailedLogsItsChoicesAndOffersTheLiveRecords) {
    box<VCategory>(QStringLiteral("categoryBox")).add(test::makeRecord<VCategory>([](VCategory &c) {
        c.guid = QStringLiteral("k2");
        c.name = QStringLiteral("Tea");
        c.live = QStringLiteral("1");
    }));
    box<VCategory>(QStringLiteral("categoryBox")).add(test::makeRecord<VCategory>([](VCategory &c) {
        c.guid = QStringLiteral("k1");
        c.name = QStringLiteral("Coffee");
        c.live = QStringLiteral("1");
    }));
    box<VCategory>(QStringLiteral("categoryBox")).add(test::makeRecord<VCategory>([](VCategory &c) {
        // Its live is "0", so this category must not be offered.
        c.guid = QStringLiteral("k3");
        c.name = QStringLiteral("Old");
        c.live = QStringLiteral("0");
    }));
    for (const auto &[guid, name, live] :
         {std::tuple{"p1", "Flat White", "1"}, std::tuple{"p9", "Gone", "0"}})
        box<Product>(QStringLiteral("productBox")).add(test::makeRecord<Product>([&](Product &p) {
            // Categories and products keep live as a text, while users below keep it as a bool.
            p.guid = QString::fromLatin1(guid);
            p.name = QString::fromLatin1(name);
            p.live = QString::fromLatin1(live);
        }));
    // One user to offer and one for each reason to leave a user out: Cat is not live, and Dan is
    // live but has a deletion time.
    for (const auto &[guid, fname, live, deleted] :
         {std::tuple{"u2", "Ben", true, false}, std::tuple{"u3", "Cat", false, false},
          std::tuple{"u4", "Dan", true, true}})
        box<User>(QStringLiteral("userBox")).add(test::makeRecord<User>([&](User &u) {
            u.guid = QString::fromLatin1(guid);
            u.fname = QString::fromLatin1(fname);
            u.sname = QStringLiteral("Smith");
            u.live = live;
            if (deleted)
                u.deletedAt = QDateTime::currentDateTimeUtc();
        }));
    test::LogCapture log;
    auto &screen = openReport<SalesDetailedSummaryScreen>();
    waitIdle();
    // The "All" entry comes first and the records follow by name. Branch stands alone after it, as
    // Main is already the filter's hint.
    EXPECT_EQ(entries(screen.findChild<VDropdownStores *>("reportStoreFilter")),
              (QStringList{"All Stores", "Branch"}));
    EXPECT_EQ(entries(screen.findChild<VDropdownCategories *>("reportCategoryFilter")),
              (QStringList{"All Categories", "Coffee", "Tea"}));
    EXPECT_EQ(entries(screen.findChild<VDropdownProductSelect *>("reportProductFilter")),
              (QStringList{"All Products", "Flat White"}));
    EXPECT_EQ(entries(screen.findChild<VDropdownUsers *>("reportCashierFilter")),
              (QStringList{"All Users", "Ben Smith"}));

    // Three filters are given a value and the product is cleared, since clearing is logged as
    // well, with null in place of the guid.
    screen.chooseStore(QStringLiteral("s2"));
    screen.chooseCategory(QStringLiteral("k1"));
    screen.chooseProduct(std::nullopt);
    screen.chooseCashier(QStringLiteral("u2"));
    for (const char *line : {"s2", "Selected category with guid: k1", "Selected product with guid: null",
                             "Selected cashier with guid: u2"})
        EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line;
    // The opening store's name stays the hint whatever was chosen since.
    EXPECT_EQ(screen.findChild<VDropdownStores *>("reportStoreFilter")->dropdown().hint(), "Main");
    EXPECT_EQ(viewRequests().size(), 1u) << "a choice does not reload";
}

// The same situation as in the daily summary, but here having no store is a valid choice: the hint
// says so, and no site_filter is sent along with the empty store.
TEST_F(SalesSummariesTest, DetailedWithoutASignedInStoreSendsAnEmptyStore) {
    signOutEverySite();
    auto &screen = openReport<SalesDetailedSummaryScreen>();
    waitIdle();
    EXPECT_EQ(screen.findChild<VDropdownStores *>("reportStoreFilter")->dropdown().hint(), "All Stores");
    ASSERT_EQ(viewRequests().size(), 1u);
    bool present = false;
    EXPECT_EQ(queryValue(viewRequests()[0], "sguid", &present), "");
    EXPECT_TRUE(present);
    EXPECT_FALSE(hasKey(viewRequests()[0], "site_filter"));
}

// Runs single figures through the products table and its Total row, then the grand total, which
// follows other rules.
TEST_F(SalesSummariesTest, DetailedFiguresKeepTheirFormats) {
    struct Case {
        const char *key;
        const char *value; // JSON, or nullptr for absent
        QString shown;
    };
    // A quantity has three decimals when there is one, but a missing or empty figure is 0.00 in
    // its column too. 0.125 is exact in binary and rounds up to 0.13, whereas 2.675 is stored
    // slightly below its written value and gives 2.67. A small negative keeps its sign as -0.00,
    // and a text that is no number is shown as it stands.
    const Case cases[] = {
        {"qty", "2", "2.000"},          {"qty", R"("1.5")", "1.500"},     {"qty", nullptr, "0.00"},
        {"qty", R"("")", "0.00"},       {"cost", "0.125", "0.13"},        {"cost", "2.675", "2.67"},
        {"cost", "-0.001", "-0.00"},    {"cost", R"("abc")", "abc"},      {"onhand", "3", "3.00"},
        {"gp_percent", "25", "25.00%"}, {"gp_percent", nullptr, "0.00%"}, {"sell", "1234.5", "1234.50"},
    };
    // Lists the keys in the order of the table's columns, so a key's place is its cell's index:
    // "cost" is 5. SKU and Product merely hold the first two places.
    const QStringList columns{"SKU",       "Product", "qty",  "onhand",    "discount",  "cost",
                              "sell_excl", "vat",     "sell", "gp_amount", "gp_percent"};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + (c.value ? c.value : "absent"));
        Json line{{"sku", "A1"}, {"product_name", "Tea"}};
        if (c.value)
            line[c.key] = Json::parse(c.value);
        // The totals are the same object as the line, so both rows of the table must show the
        // figure alike. The table is given the line's address, and the line is declared first so
        // that it outlives the table.
        Json totals = line;
        const VTableSalesDetailedSummary table({&line}, totals);
        ASSERT_EQ(table.model().rows().size(), 2u);
        const int column = int(columns.indexOf(QString::fromLatin1(c.key)));
        EXPECT_EQ(table.model().rows()[0].cells.value(column), c.shown);
        EXPECT_EQ(table.model().rows()[1].cells.value(column), c.shown) << "the category total alike";
    }
    // Has neither SKU nor name: the SKU stays blank, while the name gets a text in its place. The
    // empty totals object adds no row.
    const Json noName{{"qty", 1}};
    const VTableSalesDetailedSummary unnamed({&noName}, Json::object());
    ASSERT_EQ(unnamed.model().rows().size(), 1u) << "no Total row without category totals";
    EXPECT_EQ(unnamed.model().rows()[0].cells.mid(0, 2), (QStringList{"", "Unknown Product"}));

    // The grand total as sent.
    const VTableSalesDetailedSummaryTotals grand(Json::parse(R"({"qty":3,"sell":1234.5,"cost":"12.30",
        "gp_percent":33.5})"));
    EXPECT_EQ(headings(grand.model()).mid(0, 4), (QStringList{"Grand Total", "", "Qty", "On Hand"}));
    // Here figures are not brought to a fixed form: 3, 1234.5 and 33.5% keep their digits, and the
    // text "12.30" its zero. A missing money figure reads 0.00, but a missing On Hand stays blank.
    EXPECT_EQ(grand.model().rows()[0].cells, (QStringList{"Total", "", "3", "", "0.00", "12.30", "0.00",
                                                          "0.00", "1234.5", "0.00", "33.5%"}));
    // The bar shows only while the figures need more than the width.
    EXPECT_EQ(grand.figuresView().horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

// Checks the order of the blocks on the page, the names given to groups that have none, and that
// an answer in the wrong shape is refused.
TEST_F(SalesSummariesTest, DetailedBlocksFollowTheReportWithTheGrandTotalUnderEachStore) {
    auto &screen = openReport<SalesDetailedSummaryScreen>();
    waitIdle();
    // Holds the gaps a report may have: a category, a cashier and a store without a name, a
    // category without totals, a cashier without a list of categories and one with an empty list.
    // The products are keyed "zz" before "aa" to tell the object's own order from a sorted one.
    screen.showAnswer(Json::parse(R"({"sites":[
        {"site_name":"Main","cashiers":[
          {"cashier_name":"Ann","categories":[
            {"category_name":"Coffee","products":{"zz":{"sku":"B","product_name":"Second"},
                                                  "aa":{"sku":"A","product_name":"First"}},
             "category_totals":{"qty":2}},
            {"products":{"x":{"sku":"C"}}}]},
          {"cashier_name":"Ben"},
          {"categories":[]}]},
        {"cashiers":[]}],
        "totals":{"qty":5,"sell":1234.5}})"));
    const SalesDetailedSummaryBody &body = screen.body();
    QStringList kinds;
    for (const auto &block : body.blocks()) {
        switch (block.kind) {
        case ReportPage::BlockKind::heading:
            kinds << block.role;
            break;
        case ReportPage::BlockKind::table:
            // Products tables and grand totals share one block kind, so the table's type has to
            // tell them apart.
            kinds << (dynamic_cast<VTableSalesDetailedSummaryTotals *>(block.table) ? "grand" : "products");
            break;
        case ReportPage::BlockKind::divider:
            kinds << "divider";
            break;
        case ReportPage::BlockKind::card:
            kinds << "card";
            break;
        }
    }
    // Dividers stand between two categories, before each grand total and between stores, but not
    // after a cashier's last category. A cashier without categories still gets a heading, and a
    // store without cashiers still gets its card and the grand total.
    EXPECT_EQ(kinds, (QStringList{"site", "card", "cashier", "category", "products", "divider", "category",
                                  "products", "cashier", "cashier", "divider", "grand", "divider", "site",
                                  "card", "divider", "grand"}));
    EXPECT_EQ(body.headings("site"), (QStringList{"Main", "Unknown Site"}));
    EXPECT_EQ(body.headings("cashier"), (QStringList{"Ann", "Ben", "Unknown Cashier"}));
    EXPECT_EQ(body.headings("category"), (QStringList{"Coffee", "Unknown Category"}));
    const auto products = tablesOf<VTableSalesDetailedSummary>(body);
    ASSERT_EQ(products.size(), 2u);
    EXPECT_EQ(tableCells(products[0]->model())[0].mid(0, 2), (QStringList{"B", "Second"}))
        << "in object order";
    EXPECT_EQ(tableCells(products[0]->model())[1].mid(0, 2), (QStringList{"A", "First"}));
    EXPECT_EQ(tableCells(products[0]->model())[2].mid(0, 3), (QStringList{"Total", "", "2.000"}));
    EXPECT_EQ(products[1]->model().rows().size(), 1u) << "no totals, no Total row";
    const auto grand = tablesOf<VTableSalesDetailedSummaryTotals>(body);
    ASSERT_EQ(grand.size(), 2u);
    // Both show the report's one totals object; it is repeated under each store and is not a
    // figure of that store.
    EXPECT_EQ(tableCells(grand[0]->model()), tableCells(grand[1]->model()));
    EXPECT_EQ(grand[0]->model().rows()[0].cells.value(8), "1234.5");
    EXPECT_TRUE(shows("salesDetailedSummaryBody"));

    // The list of stores alone decides: totals without a store still give the empty card.
    screen.showAnswer(Json::parse(R"({"sites":[],"totals":{"qty":1}})"));
    EXPECT_TRUE(shows("reportEmpty"));

    // Malformed answers fail and keep what is shown.
    for (const char *answer :
         {R"({"sites":[]})", R"({"totals":{}})", R"({"sites":[{"cashiers":{}}],"totals":{}})",
          R"({"sites":[{"cashiers":[{"categories":[{"products":[]}]}]}],"totals":{}})",
          R"({"sites":[{"cashiers":[{"categories":[{"products":{"a":1}}]}]}],"totals":{}})"}) {
        SCOPED_TRACE(answer);
        // Called directly, so the exception reaches the test. The wrong shapes go from the
        // outermost level to the innermost: a missing totals or sites, then cashiers, products and
        // finally a single product of the wrong type.
        EXPECT_ANY_THROW(screen.showAnswer(Json::parse(answer)));
    }
    EXPECT_TRUE(shows("reportEmpty"));
}

// Old tables have to leave the page at once, so that two answers are never seen together, while
// their deletion waits for a later turn of the event loop.
TEST_F(SalesSummariesTest, DetailedNextAnswerTakesTheLastTablesOffAtOnceAndDeletesThemOnceDrawn) {
    auto &screen = openReport<SalesDetailedSummaryScreen>();
    waitIdle();
    // Answers that differ in the SKU alone, so the text of the first cell tells which one a table
    // belongs to.
    const auto answer = [](const char *sku) {
        return Json{
            {"sites", Json::array({Json{
                          {"site_name", "Main"},
                          {"cashiers",
                           Json::array({Json{
                               {"cashier_name", "Ann"},
                               {"categories",
                                Json::array({Json{{"category_name", "Coffee"},
                                                  {"products", Json{{"a", Json{{"sku", sku}, {"qty", 1}}}}},
                                                  {"category_totals", Json{{"qty", 1}}}}})}}})}}})},
            {"totals", Json{{"qty", 1}}}};
    };
    screen.showAnswer(answer("A"));
    // A QPointer turns null when its widget is deleted, so the test can watch for the deletion
    // without touching a dead pointer.
    QPointer<ReportSplitTable> before = tablesOf<VTableSalesDetailedSummary>(screen.body()).front();
    ASSERT_TRUE(before);
    // The table must really have been on screen, or its being hidden after the next answer would
    // prove nothing.
    TRY_VERIFY(before->isVisible());

    screen.showAnswer(answer("B"));
    // No events have been processed since showAnswer, so this still looks at the same turn.
    ASSERT_TRUE(before) << "still there in the turn that takes the new answer";
    EXPECT_FALSE(before->isVisible());
    const auto products = tablesOf<VTableSalesDetailedSummary>(screen.body());
    ASSERT_EQ(products.size(), 1u) << "only the new answer's tables are the body's";
    EXPECT_EQ(tableCells(products[0]->model())[0][0], "B");
    EXPECT_TRUE(products[0]->isVisible());
    // Waiting runs the event loop, in which the deletion takes place. The check after it makes
    // sure that the new table was not deleted along with the old one.
    TRY_VERIFY(!before);
    EXPECT_EQ(tableCells(tablesOf<VTableSalesDetailedSummary>(screen.body()).front()->model())[0][0], "B");
}

// A long report makes the tables in sight whole with the answer and the others as they come into
// sight, each already as high as it will be: the page neither moves nor changes when they are made.
TEST_F(SalesSummariesTest, DetailedTablesOutOfSightAreMadeInSightAtTheHeightsTheyStoodAt) {
    // Two stores with three cashiers of four categories each make 24 products tables, and each
    // store adds a grand total: 26 tables, far more than fit a window.
    Json sites = Json::array();
    for (int s = 0; s < 2; ++s) {
        Json cashiers = Json::array();
        for (int c = 0; c < 3; ++c) {
            Json categories = Json::array();
            for (int k = 0; k < 4; ++k) {
                Json products = Json::object();
                // Between three and six products, so the tables differ in height: category 3 of
                // cashier 2 has 3 + 5 % 4 = 4. Products 1 and 4 get a long name, which may take
                // two lines and make the height depend on the width as well.
                for (int p = 0; p < 3 + (k + c) % 4; ++p)
                    products["p" + std::to_string(p)] = Json{
                        {"sku", "SKU-" + std::to_string(100 * k + p)},
                        {"product_name", p % 3 == 1 ? "Croissant with almond filling, icing sugar and a long "
                                                      "description of its own " +
                                                          std::to_string(p)
                                                    : "Tea " + std::to_string(p)},
                        {"qty", 1 + p},
                        {"sell", (k + 1) * (c == 2 ? 1234567.5 : 12.5)},
                        {"gp_percent", 40 + p}};
                // The totals are wider than the first cashiers' lines, so the width of a column
                // depends on the Total row too.
                categories.push_back(Json{{"category_name", "Category " + std::to_string(k)},
                                          {"products", std::move(products)},
                                          {"category_totals", Json{{"qty", 9}, {"sell", 99999.5}}}});
            }
            cashiers.push_back(Json{{"cashier_name", "Cashier " + std::to_string(c)},
                                    {"categories", std::move(categories)}});
        }
        sites.push_back(Json{{"site_name", "Store " + std::to_string(s)}, {"cashiers", std::move(cashiers)}});
    }
    const Json answer{{"sites", sites}, {"totals", Json{{"qty", 50}, {"sell", 5000000.25}}}};
    // Opened at a width, then shown at a width (a window made narrower after the answer).
    for (const auto &[width, then] : {std::pair{1400, 1400}, {1000, 1000}, {640, 640}, {1400, 900}}) {
        SCOPED_TRACE(std::to_string(width) + " then " + std::to_string(then));
        auto &screen = openReport<SalesDetailedSummaryScreen>(width);
        waitIdle();
        screen.showAnswer(answer);
        // Several turns, because one layout pass can queue another; the positions noted below must
        // be the settled ones.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        if (then != width) {
            stack.resize(then, 800);
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        }
        const SalesDetailedSummaryBody &body = screen.body();
        const auto tables = body.tables();
        // An ASSERT, since the index of the last category below relies on this count.
        ASSERT_EQ(tables.size(), 2u * 3u * 4u + 2u);
        EXPECT_TRUE(tables.front()->hasHalves()) << "the first table is in sight";
        // The last table is the second store's grand total, so the one before it, index 24,
        // belongs to that store's last category.
        EXPECT_FALSE(tables[tables.size() - 2]->hasHalves()) << "the last store's last category is not";
        // Positions are taken relative to the body's content and not to the window, so scrolling
        // does not change them and they can be compared at the end.
        std::vector<QRect> stood;
        for (const ReportSplitTable *table : tables)
            stood.push_back(QRect(table->mapTo(body.widget(), QPoint(0, 0)), table->size()));
        // Kept to be compared, pixel by pixel, with the same view once the remaining tables have
        // been made.
        const QImage top = body.viewport()->grab().toImage();

        // Scrolled down a page at a time: each table is made before it is drawn, where it stood.
        QScrollBar *bar = body.verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0);
        // Steps by whole pages, and setValue stops at the maximum, so the loop ends. One turn of
        // events per step has to be enough for the tables that came into sight.
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
            QCoreApplication::processEvents();
            // The scrolled value is the top of the visible part in the content's coordinates, the
            // same ones the noted rectangles use.
            const QRect sight(0, bar->value(), body.viewport()->width(), body.viewport()->height());
            for (size_t i = 0; i < tables.size(); ++i)
                if (stood[i].intersects(sight))
                    EXPECT_TRUE(tables[i]->hasHalves()) << "table " << i << " in sight at " << bar->value();
        }
        // Called for its effect: asking for the figures makes a table's halves if they are not
        // there yet. Afterwards the whole page can be compared, including tables no step had
        // stopped at.
        for (ReportSplitTable *table : tables)
            table->figuresView(); // the rest made too
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        for (size_t i = 0; i < tables.size(); ++i)
            EXPECT_EQ(QRect(tables[i]->mapTo(body.widget(), QPoint(0, 0)), tables[i]->size()), stood[i])
                << "table " << i;
        // Lined up as the tables made at once: the same figures' widths under each other.
        for (const ReportSplitTable *table : tablesOf<VTableSalesDetailedSummary>(body))
            for (int column = 1; column < table->model().columnCount(); ++column)
                EXPECT_EQ(table->figuresView().columnWidth(column),
                          tables.front()->figuresView().columnWidth(column))
                    << "column " << column;
        bar->setValue(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(body.viewport()->grab().toImage(), top) << "the first frame as drawn";
        // Removing a widget from a stack does not delete it. Deleting it as well lets the next
        // pair of widths start with a new screen and no tables of this one.
        stack.removeWidget(&screen);
        delete &screen;
    }
}

// Checks the heights and widths of one table under changing window widths and then under changing
// widths of its own. The steps build on each other: each check relies on the size set last.
TEST_F(SalesSummariesTest, DetailedRowsLineUpAndFollowTheWindowWidth) {
    const Json shortLine{{"sku", "A"}, {"product_name", "Tea"}};
    const Json longLine{{"sku", "B"},
                        {"product_name",
                         "Croissant with almond filling, icing sugar and a very long description "
                         "that needs more than two lines"}};
    // The table gets the lines' addresses, so both lines are declared before it and outlive it.
    // The totals add a third row.
    VTableSalesDetailedSummary table({&shortLine, &longLine}, Json{{"qty", 2}});
    table.resize(900, table.height());
    table.show();
    // From 1200 the plain height, and two lines for a name that must give way.
    const int twoLines = 2 * QFontMetrics(reportFont(12)).lineSpacing() + 16;
    const struct {
        int width, least, most;
    } cases[] = {{560, 50, 115}, {590, 50, 80}, {800, 50, 60}, {1300, 36, twoLines}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        // The window's width is passed on its own and sets the row heights; the table itself stays
        // 900 wide in this loop.
        table.setWindowWidth(c.width);
        for (int row = 0; row < 3; ++row) {
            EXPECT_GE(table.rowHeight(row), c.least);
            EXPECT_LE(table.rowHeight(row), c.most);
            // The two halves are separate views, so equal heights, here and for the headers below,
            // are what keeps a SKU beside its own figures.
            EXPECT_EQ(table.fixedView().rowHeight(row), table.rowHeight(row));
            EXPECT_EQ(table.figuresView().rowHeight(row), table.rowHeight(row));
        }
        EXPECT_EQ(table.fixedView().horizontalHeader()->height(), 50);
        EXPECT_EQ(table.figuresView().horizontalHeader()->height(), 50);
    }
    // The loop ended at 1300, so these are the heights of a wide window.
    EXPECT_EQ(table.rowHeight(0), 36) << "a name that fits keeps one line";
    EXPECT_EQ(table.rowHeight(1), twoLines);
    table.setWindowWidth(560);
    EXPECT_GT(table.rowHeight(1), table.rowHeight(0)) << "the long name takes two lines";
    EXPECT_LE(table.rowHeight(1), 60) << "never more than two lines";
    // The SKU stands still, as wide as the grand total's "Grand Total" on one line (a heading is
    // not cut while the figures scroll) and as wide in both tables; the product's name is the
    // first of the figures and the one that gives way.
    VTableSalesDetailedSummaryTotals totals(Json{{"qty", 1}});
    // Both tables take the wider of 80 and the grand total's heading, so the grand total lines up
    // with the products tables above it.
    EXPECT_EQ(table.fixedView().columnWidth(0),
              std::max(80, reportHeadingWidth(totals.model(), 0)));
    EXPECT_EQ(totals.fixedView().columnWidth(0), table.fixedView().columnWidth(0));
    // Both halves share one set of column indices. The name is hidden here because the figures'
    // half shows it, so there column 1 is the name and column 2 the quantity.
    EXPECT_TRUE(table.fixedView().isColumnHidden(1));
    // The figures as wide as their texts and headings.
    EXPECT_GE(table.figuresView().columnWidth(2), reportHeadingWidth(table.model(), 2));
    // Too narrow for the figures even beside the name at its floor: the name is not cut for
    // nothing but stands whole on its two lines, and the figures scroll sideways on their own; the
    // fixed half stays.
    table.resize(500, table.height());
    QCoreApplication::processEvents();
    const QFontMetrics metrics(reportFont(12));
    const QString name = table.model().rows()[1].cells[1];
    const int nameWidth = table.figuresView().columnWidth(1);
    // Wider than its floor and narrower than the name on one line: the width was chosen so that
    // the name just fits its two lines.
    EXPECT_GT(nameWidth, ColumnFit::kCutFloor);
    EXPECT_LT(nameWidth, metrics.horizontalAdvance(name));
    // Lays the text out again in the cell's width less 8 of padding. The height given is large
    // enough never to be the limit, so the height returned is that of the wrapped text.
    EXPECT_LE(metrics.boundingRect(QRect(0, 0, nameWidth - 8, 1 << 16), Qt::TextWordWrap, name).height(),
              2 * metrics.lineSpacing())
        << "whole on two lines";
    EXPECT_EQ(table.rowHeight(1), twoLines);
    // Adds up the figures without the name; the sum is needed below to work out a width in which
    // they just fit.
    int figures = 0;
    for (int column = 2; column < table.model().columnCount(); ++column) {
        EXPECT_GE(table.figuresView().columnWidth(column), reportHeadingWidth(table.model(), column));
        figures += table.figuresView().columnWidth(column);
    }
    QScrollBar *bar = table.figuresView().horizontalScrollBar();
    // There has to be something to scroll, or the next check would pass without having tested
    // anything.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    EXPECT_EQ(table.fixedView().horizontalScrollBar()->value(), 0);
    // Where the name giving way brings every figure into sight, it gives way (to its floor at
    // most) and nothing scrolls.
    table.resize(2 + table.fixedView().width() + figures + ColumnFit::kCutFloor + 10, table.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(table.figuresView().columnWidth(1), ColumnFit::kCutFloor + 10);
    EXPECT_EQ(bar->maximum(), 0);
}

// Every heading is shown whole, however narrow the window: the columns grow to their headings and
// the table scrolls sideways below that.
TEST_F(SalesSummariesTest, HeadingsAreNeverCutOrDrawnOverEachOther) {
    // Compares each visible column with the width its heading needs. Hidden columns are skipped
    // because Qt reports their width as 0.
    const auto wholeIn = [](const QTableView &view, const ReportTableModel &model, const char *name) {
        for (int column = 0; column < model.columnCount(); ++column) {
            if (view.isColumnHidden(column))
                continue;
            SCOPED_TRACE(std::string(name) + " " + model.columns()[size_t(column)].heading.toStdString());
            EXPECT_GE(view.columnWidth(column), reportHeadingWidth(model, column));
        }
    };
    const Json line{{"sku", "A"}, {"product_name", "Tea"}};
    VTableSalesDetailedSummary detailed({&line}, Json{{"qty", 2}});
    VTableSalesAuditTotals totals(QStringLiteral("Main"), Json{{"qty", 1}});
    VTableSalesSummary summary;
    // The three table types are resized and shown through their common base. At 560 the split
    // tables are narrower than their figures, which is where a heading would be cut first.
    for (QWidget *table : std::initializer_list<QWidget *>{&detailed, &totals, &summary}) {
        table->resize(560, 300);
        table->show();
    }
    // Overrides the width from the loop: this table is checked as a single view, not as two
    // halves.
    summary.resize(860, 300);
    QCoreApplication::processEvents();
    wholeIn(detailed.figuresView(), detailed.model(), "detailed");
    wholeIn(totals.figuresView(), totals.model(), "site totals");
    wholeIn(summary, *qobject_cast<const ReportTableModel *>(summary.model()), "summary");

    // The basket tables paint their own headings: at their least width each fits its column.
    const QFontMetrics metrics(reportFont(11, QFont::Bold));
    for (const auto columns : {VTableSalesAudit::Columns::audit, VTableSalesAudit::Columns::purchase}) {
        // Column n lies between edges n and n + 1, so there is always one edge more than there are
        // columns.
        const std::vector<int> edges =
            VTableSalesAudit::columnEdges(VTableSalesAudit::minimumWidth(columns), columns);
        const QStringList headings = VTableSalesAudit::headings(columns);
        // Starts after the first two columns, which are not measured here. The 12 taken off each
        // column is padding, so the heading has to fit what is left.
        for (int column = 2; column < int(headings.size()); ++column) {
            SCOPED_TRACE(headings[column].toStdString());
            EXPECT_GE(edges[size_t(column) + 1] - edges[size_t(column)] - 12,
                      metrics.horizontalAdvance(headings[column]));
        }
    }

    // A basket card in the room a 1440 window leaves the report beside the sidebar: it fits the
    // view, with every text it paints inside it.
    Json sold{{"sku", "SKU-101"}, {"product_name", "Croissant"}, {"qty", 2}, {"cost", 17}, {"sell_excl", 40},
              {"vat", 6}, {"sell", 46}, {"gp_amount", 23}, {"gp_percent", 57.5}};
    Json basket{{"document_number", "S-1"}, {"basket_lines", Json::array({sold})},
                {"basket_line_totals", sold}, {"incl", 46},
                {"tenders", Json::array({Json{{"title", "Account"}, {"amount", 64.5}}})}};
    const Json stores = Json::array({Json{{"site_name", "Main"}, {"site_totals", sold},
                                          {"baskets", Json::array({basket})}}});
    // Declared after the answer it is given, so that it goes first: the body keeps pointing into
    // the JSON and does not copy it.
    SalesAuditBody body;
    body.resize(1000, 900);
    body.setStores(stores);
    body.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(body.horizontalScrollBar()->maximum(), 0);
    const std::vector<PaintedCell> cells = body.paintedCells();
    // Without this the loop below would pass on a body that painted nothing.
    ASSERT_FALSE(cells.empty());
    for (const PaintedCell &cell : cells) {
        SCOPED_TRACE(cell.text.toStdString());
        EXPECT_GE(cell.box.left(), 0);
        EXPECT_LE(cell.box.right(), body.paintedViewWidth());
        // Cells of a fixed width are excused from having to fit their text, though they too must
        // lie inside the view.
        if (!cell.fixedWidth)
            EXPECT_LE(cell.need, cell.box.width());
    }
}

// Figures in the thousands in the room a 1280 window leaves the report: every figure and heading
// of the basket card whole and inside the view, the product's long name cut in their stead.
TEST_F(SalesSummariesTest, BasketCardsCutTheNameBeforeAFigureAndKeepItWholeWhileTheyScroll) {
    // Amounts with two decimals and up to five digits before them, beside a name too long for the
    // column that is left, so that something has to give way.
    Json sold{{"sku", "SKU-101"}, {"product_name", "House Blend Coffee Beans 250g - Whole Bean"},
              {"qty", 12}, {"cost", 8391}, {"sell_excl", 13121.76}, {"vat", 1968.24}, {"sell", 15090},
              {"gp_amount", 4730.76}, {"gp_percent", 36.03}};
    Json basket{{"document_number", "S-1"}, {"basket_lines", Json::array({sold})},
                {"basket_line_totals", sold}, {"incl", 15090}, {"tender_total", 15095.5},
                {"tenders", Json::array({Json{{"title", "Account"}, {"amount", 12575.5}}})}};
    // The body points into the answer, which outlives it.
    const Json customers = Json::array({Json{{"customer_name", "Zanele"}, {"baskets", Json::array({basket})}}});
    // At both widths the figures still fit if the name is cut, so neither may scroll sideways.
    for (const int width : {900, 820}) {
        SCOPED_TRACE(width);
        SalesAuditBody body;
        body.resize(width, 900);
        body.setCustomers(customers);
        body.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(body.horizontalScrollBar()->maximum(), 0);
        // Remembers whether any text was really cut. If none was, the widths would be too generous
        // to test which text gives way.
        bool nameCut = false;
        for (const PaintedCell &cell : body.paintedCells()) {
            SCOPED_TRACE(cell.text.toStdString());
            EXPECT_GE(cell.box.left(), 0);
            EXPECT_LE(cell.box.right(), body.paintedViewWidth());
            // mayCut marks the texts that are allowed to be shortened; any other text has to fit
            // its box in full.
            if (cell.mayCut)
                nameCut = nameCut || cell.need > cell.box.width();
            else
                EXPECT_LE(cell.need, cell.box.width());
        }
        EXPECT_TRUE(nameCut);
    }
    // Too narrow for the figures even beside the name at its floor: the figures scroll sideways and
    // the name stands whole, as cutting it brings no figure into sight.
    SalesAuditBody body;
    body.resize(480, 900);
    body.setCustomers(customers);
    body.show();
    QCoreApplication::processEvents();
    EXPECT_GT(body.horizontalScrollBar()->maximum(), 0);
    // Counted so that the test fails if the name is not found at all, as the checks inside the
    // loop would then never run.
    int names = 0;
    for (const PaintedCell &cell : body.paintedCells())
        if (cell.column == "Product" && cell.text == sold["product_name"].get<std::string>().c_str()) {
            ++names;
            EXPECT_LE(cell.need, cell.box.width());
            EXPECT_FALSE(cell.mayCut) << "a name standing whole gives way no more";
            // The least width the cell accepts is the one it has, so a later layout cannot narrow
            // it again.
            EXPECT_EQ(cell.least, cell.box.width());
        }
    EXPECT_GT(names, 0);
}

// The same sales as in the daily summary, this time grouped by cashier and category, and then
// narrowed by each filter through real requests.
TEST_F(SalesSummariesTest, DetailedShowsTheStandInsFiguresAndItsFilters) {
    putSales();
    auto &screen = openReport<SalesDetailedSummaryScreen>();
    waitIdle();
    ASSERT_TRUE(uncaught.isEmpty()) << uncaught.join('\n').toStdString();
    EXPECT_EQ(screen.body().headings("site"), (QStringList{"Main"}));
    EXPECT_EQ(screen.body().headings("cashier"), (QStringList{"Ann Lee", "Ben Cole"}));
    EXPECT_EQ(screen.body().headings("category"), (QStringList{"Coffee", "Uncategorized"}));
    auto products = tablesOf<VTableSalesDetailedSummary>(screen.body());
    ASSERT_EQ(products.size(), 2u);
    // Ann's b1 and b3 are added into one line: 2 + 1 = 3 sold for 46 + 23 = 69.00, of which 60 is
    // without VAT and 9 is VAT. Cost is 3 x 8 = 24, leaving 36, which is 60% of 60.
    EXPECT_EQ(tableCells(products[0]->model())[0],
              (QStringList{"FW", "Flat White", "3.000", "7.00", "0.00", "24.00", "60.00", "9.00", "69.00",
                           "36.00", "60.00%"}));
    // From b2 alone. The discount of 1.00 is shown beside the 11.50 and is not taken off it.
    EXPECT_EQ(tableCells(products[1]->model())[0],
              (QStringList{"MU", "Muffin", "1.000", "0.00", "1.00", "4.00", "10.00", "1.50", "11.50", "6.00",
                           "60.00%"}));
    const auto grand = tablesOf<VTableSalesDetailedSummaryTotals>(screen.body());
    ASSERT_EQ(grand.size(), 1u);
    EXPECT_EQ(grand[0]->model().rows()[0].cells, (QStringList{"Total", "", "4.0", "7.0", "1.0", "28.0",
                                                              "70.0", "10.5", "80.5", "42.0", "60.0%"}));

    // Each filter narrows what the stand-in reports; "All Stores" takes every store.
    const struct {
        const char *category, *product, *cashier;
        bool allStores;
        QStringList sites, cashiers, categories;
    } steps[] = {
        {"k1", nullptr, nullptr, false, {"Main"}, {"Ann Lee"}, {"Coffee"}},
        {nullptr, "p2", nullptr, false, {"Main"}, {"Ben Cole"}, {"Uncategorized"}},
        {nullptr, nullptr, "u1", false, {"Main"}, {"Ann Lee"}, {"Coffee"}},
        {nullptr, nullptr, "u2", true, {"Main"}, {"Ben Cole"}, {"Uncategorized"}}, // Ben sold only at Main
        {nullptr,
         nullptr,
         nullptr,
         true,
         {"Main", "Branch"},
         {"Ann Lee", "Ben Cole", "Ann Lee"},
         {"Coffee", "Uncategorized", "Coffee"}},
    };
    for (const auto &step : steps) {
        screen.chooseCategory(step.category ? std::optional<QString>(step.category) : std::nullopt);
        screen.chooseProduct(step.product ? std::optional<QString>(step.product) : std::nullopt);
        screen.chooseCashier(step.cashier ? std::optional<QString>(step.cashier) : std::nullopt);
        if (step.allStores)
            screen.chooseStore(std::nullopt);
        screen.refresh();
        waitIdle();
        ASSERT_TRUE(uncaught.isEmpty()) << uncaught.join('\n').toStdString();
        // Placed after the wait, so that a failure prints the answer this step received and not
        // the one before it.
        SCOPED_TRACE(fromStd(screen.sites().dump()).toStdString());
        EXPECT_EQ(screen.body().headings("site"), step.sites);
        EXPECT_EQ(screen.body().headings("cashier"), step.cashiers);
        EXPECT_EQ(screen.body().headings("category"), step.categories);
    }
}

// The footer lines of the audit's workbook (each sale's discount, VAT, total, tenders and change)
// hold their amounts as number cells in the money form of the table's cells, each beside its label,
// at the figures the screen shows; no amount stays in a text.
TEST_F(SalesSummariesTest, AuditWorkbookFootersHoldTheirAmountsAsMoneyCells) {
    // The figures are read twice, from the texts on screen and from the cells of the saved
    // workbook, and then matched by label and amount.
    putSales();
    auto &screen = openReport<SalesAuditScreen>();
    waitIdle();
    ASSERT_TRUE(sink.toasts.empty());
    // Takes a text apart into a label and a number, so "Change: 4.00" gives "Change" and 4.00. It
    // is anchored at both ends, so a text with anything after the number does not match.
    static const QRegularExpression labelled(QStringLiteral(R"re(^(.+): (-?[0-9]+(?:\.[0-9]+)?)$)re"));
    // The label gets its colon back when it is stored, as that is how the workbook's label cells
    // end.
    std::vector<std::pair<QString, double>> footers; // as the screen shows them
    const SalesAuditBody &body = screen.body();
    for (size_t row = 0; row < body.rows().size(); ++row)
        if (body.rows()[row].kind == AuditRowKind::basketFooter)
            for (const QString &text : body.rowTexts(row))
                if (const QRegularExpressionMatch figure = labelled.match(text); figure.hasMatch())
                    footers.emplace_back(figure.captured(1) + QLatin1Char(':'),
                                         figure.captured(2).toDouble());
    ASSERT_GE(footers.size(), 3u * 5u)
        << "three sales, each with its discount, VAT, total, a tender and change";

    screen.exportExcel();
    waitIdle();
    ASSERT_EQ(fileSaver.saved.size(), 1u);
    // Keyed by cell reference, such as "F12", which is what lets a neighbouring cell be looked up
    // by its name below.
    const std::map<QString, test::WorkbookCell> cells = test::workbookCells(fileSaver.saved[0].second);
    ASSERT_FALSE(cells.empty());
    const QString money = QStringLiteral("#,##0.00;-#,##0.00");
    // Each label cell's neighbour to the right, in sheet order.
    std::vector<std::pair<QString, double>> written;
    // Column letter and row number apart. One letter is enough for the step to the right below;
    // references with two letters are passed over.
    const QRegularExpression reference(QStringLiteral(R"re(^([A-Z])(\d+)$)re"));
    for (const auto &[at, cell] : cells) {
        EXPECT_FALSE(labelled.match(cell.text).hasMatch())
            << at.toStdString() << " holds " << cell.text.toStdString();
        const QRegularExpressionMatch place = reference.match(at);
        if (!place.hasMatch() || !cell.text.endsWith(QLatin1Char(':')))
            continue;
        // The cell to the right is found by raising the letter by one: the label in F12 has its
        // amount in G12.
        const auto amount = cells.find(QChar(place.captured(1).at(0).unicode() + 1) + place.captured(2));
        // A label without a number beside it is passed over here, for it need not be a footer. A
        // footer whose amount was not written still fails, in the last loop.
        if (amount == cells.end() || !amount->second.number())
            continue;
        EXPECT_EQ(amount->second.format, money) << at.toStdString();
        written.emplace_back(cell.text, amount->second.value.toDouble());
    }
    // Looks each footer of the screen up in the workbook's pairs, and not the other way round,
    // because the sheet may hold further labelled amounts of its own.
    for (const auto &footer : footers)
        EXPECT_NE(std::find(written.begin(), written.end(), footer), written.end())
            << footer.first.toStdString() << " " << footer.second;
}

} // namespace
