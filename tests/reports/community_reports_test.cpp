// The customer reports over a signed-in till and the stand-in: the statement's default customer
// and its always-sent keys, the purchase reports' customer keys, their basket order and formats,
// and the figures the stand-in works out from account sales, a payment and tendered sales.
#include "components/searchable_dropdown/record_dropdowns.h"
#include "models/community.h"
#include "platform/json.h"
#include "reports/community_reports_screens.h"
#include "reports/report_page.h"
#include "reports/report_parts.h"
#include "reports/report_split_table.h"
#include "reports/reports_fixture.h"
#include "reports/sales_audit_body.h"
#include "reports/v_table_purchases.h"
#include "support/log_capture.h"

#include <QScrollBar>
#include <QTableView>
#include <QTimeZone>

using namespace vantro;

namespace {

using test::hasKey;
using test::queryValue;

// Copies the model's cell texts into plain lists, so that a whole table can be compared in one
// expectation. Whether a row is bold is lost on the way and has to be checked on the model.
std::vector<QStringList> communityCells(const ReportSplitTable &table) {
    std::vector<QStringList> cells;
    for (const auto &row : table.model().rows())
        cells.push_back(row.cells);
    return cells;
}

class CommunityReportsTest : public test::ReportsFixture {
protected:
    // An absent live leaves the field as the model makes it, which is a different case from "0"
    // (inactive) and "1" (active).
    void addCustomer(const char *guid, const char *name, const char *type, std::optional<const char *> live) {
        box<Community>(QStringLiteral("communityBox")).add(test::makeRecord<Community>([&](Community &c) {
            c.guid = QString::fromLatin1(guid);
            c.name = QString::fromLatin1(name);
            c.type = QString::fromLatin1(type);
            if (live)
                c.live = QString::fromLatin1(*live);
        }));
    }
    // Opens the list as a user would, because its items are null until they have loaded, and
    // closes the popup again so that it does not stay open over the screen. After a failed wait
    // the result is an empty list.
    QStringList entries(VDropdownCommunities *filter) {
        filter->dropdown().showDropdownDialog();
        [&] { TRY_VERIFY(filter->dropdown().controller().items() != nullptr); }(); // a failed wait still returns the entries seen
        QStringList labels;
        if (filter->dropdown().controller().items())
            for (const auto &entry : *filter->dropdown().controller().items())
                labels << entry.shownText();
        filter->dropdown().closePopup();
        return labels;
    }
    // Flattens the body's rows into one list in their order. A text found in it is somewhere in
    // the report, but not tied to a row; checks that depend on the row go through rowTexts
    // instead.
    QStringList bodyTexts(const SalesAuditBody &body) {
        QStringList texts;
        for (size_t row = 0; row < body.rows().size(); ++row)
            texts << body.rowTexts(row);
        return texts;
    }
    // The requests come in the order they were made, so index 0 is the one made by opening the
    // screen and back() is the latest.
    std::vector<test::RecordedRequest> communityRequests() const {
        return viewRequests(QStringLiteral("/community_report"));
    }
};

// ---- The statement ----

// The balances in the room a 1280 window leaves the report: a tax reference column with none in it
// gives its width away, so that the balance stays in sight and the e-mails are not cut beside it.
TEST_F(CommunityReportsTest, BalancesShowTheTaxReferenceColumnOnlyWithAReferenceInIt) {
    // Both rows share one tax reference, so the column is either wholly filled or wholly blank.
    // The e-mails differ in length, and the longer one decides the width needed.
    const auto customers = [](const char *taxReference) {
        Json rows = Json::array();
        for (const char *email : {"accounts@bothaguesthouse.example", "bookings@stellenboschwinetours.example"})
            rows.push_back(Json{{"customer", "Stellenbosch Wine Tours"},
                                {"customer_name", "Zanele Dlamini"},
                                {"email", email},
                                {"number", "082 555 0101"},
                                {"tax_ref", taxReference},
                                {"balance", 12575.5}});
        return rows;
    };
    // A single space counts as no reference, just as an empty text does.
    for (const auto &[taxReference, shown] : {std::pair{"", false}, std::pair{" ", false}, std::pair{"4650123456", true}}) {
        SCOPED_TRACE(taxReference);
        QWidget host;
        host.resize(1280, 600);
        auto *table = new VTableCustomerBalances(customers(taxReference), &host);
        // The window's width and the table's own width are given apart: the table is told of a
        // 1280 window but gets 830 of it. The width is set before tableHeight is asked for in the
        // next step.
        table->setWindowWidth(1280);
        table->setGeometry(0, 0, 830, table->tableHeight());
        host.show();
        // Lets the pending show and resize events run, so that the column widths read below are
        // the final ones.
        QCoreApplication::processEvents();
        QTableView &view = table->figuresView();
        // Column 4 is the tax reference, counted from 0 after customer, name, e-mail and number.
        EXPECT_EQ(!view.isColumnHidden(4), shown);
        // A scroll range of 0 means all visible columns fit, so the last one, the balance, can be
        // seen without scrolling.
        EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0) << "the balance in sight";
        if (!shown) {
            // Checked while the reference column is hidden, since that is when its width is free
            // for the e-mails. The view's own font is used, so the measure matches what is drawn.
            const QFontMetrics metrics(view.font());
            EXPECT_GE(view.columnWidth(2),
                      metrics.horizontalAdvance(QStringLiteral("bookings@stellenboschwinetours.example")))
                << "the e-mails whole";
        }
    }
}

// The default customer and the list follow different rules. The default is the first in box order
// with type "0" that is not marked inactive, so Zed wins over Alpha although the list sorts Alpha
// first. A customer without a live value can be the default, yet the list does not offer it.
TEST_F(CommunityReportsTest, TheStatementStartsOnTheFirstActiveAccountCustomer) {
    const struct {
        const char *name;
        std::vector<std::tuple<const char *, const char *, const char *, std::optional<const char *>>>
            customers;
        QString guid, hint;
        QStringList offered;
    } cases[] = {
        {"two account customers",
         {{"cu1", "Old Account", "0", "0"},
          {"cu2", "Zed", "0", "1"},
          {"cu3", "Alpha", "0", "1"},
          {"cu4", "Walk-in", "2", "1"}},
         "cu2",
         "Zed",
         {"Alpha", "Zed"}},
        {"none", {{"cu4", "Walk-in", "2", "1"}, {"cu5", "Acme", "1", "1"}}, "", "Unknown Customer", {}},
        {"one without live",
         {{"cu6", "Nolive", "0", std::nullopt}, {"cu2", "Zed", "0", "1"}},
         "cu6",
         "Nolive",
         {"Zed"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Box order decides the default, so every case starts from an empty box and adds its
        // customers in the order given.
        box<Community>(QStringLiteral("communityBox")).clear();
        for (const auto &[guid, name, type, live] : c.customers)
            addCustomer(guid, name, type, live);
        backend.clearRequests();
        auto &screen = openReport<CustomerStatementScreen>();
        EXPECT_EQ(screen.customerGuid(), c.guid);
        auto *filter = screen.findChild<VDropdownCommunities *>("reportCustomerFilter");
        EXPECT_EQ(filter->dropdown().hint(), c.hint);
        EXPECT_EQ(entries(filter), c.offered);
        waitIdle();
        // Exactly one request: opening the dropdown to read its entries must not ask for the
        // report again.
        ASSERT_EQ(communityRequests().size(), 1u);
        // queryValue gives an empty text both for a missing key and for an empty one; the flag
        // tells the two apart, which the case without account customers depends on.
        bool present = false;
        EXPECT_EQ(queryValue(communityRequests()[0], "customer_guid", &present), c.guid);
        EXPECT_TRUE(present) << "customer_guid goes also when empty";
        // The screen goes before the next case clears the customers it was opened on.
        delete m_screen;
    }
}

TEST_F(CommunityReportsTest, TheStatementSendsTheSignedInCashierAndTheChosenCustomer) {
    addCustomer("cu2", "Zed", "0", "1");
    addCustomer("cu3", "Alpha", "0", "1");
    // The capture starts before the screen opens, because the first line looked for is written
    // while opening.
    test::LogCapture log;
    auto &screen = openReport<CustomerStatementScreen>();
    waitIdle();
    EXPECT_TRUE(log.contains("Selected site - Selected customer (cu2)"));
    const struct {
        std::optional<QString> customer;
        // "keep" is this test's own mark for leaving the store as it is, while nullopt stands for
        // clearing it.
        std::optional<QString> store;
        QString sent;
        QString line;
    } steps[] = {
        {QString("cu3"), QString("keep"), "cu3", "Selected site - Selected customer (cu3)"},
        {std::nullopt, std::nullopt, "", "Default site - Selected customer ()"}, // the clear mark
    };
    for (const auto &step : steps) {
        screen.chooseCustomer(step.customer);
        // An empty optional compares unequal to any text, so nullopt passes this test and clears
        // the store, while "keep" skips the call.
        if (step.store != QLatin1String("keep"))
            screen.chooseStore(step.store);
        screen.refresh();
        waitIdle();
        const auto request = communityRequests().back();
        EXPECT_EQ(queryValue(request, "customer_guid"), step.sent);
        EXPECT_TRUE(log.contains(step.line)) << step.line.toStdString();
    }
    EXPECT_TRUE(log.contains("Selected customer with guid: cu3"));
    // Runs over every request so far, the one after the store was cleared included: sguid is still
    // s1 there, although the log says Default site.
    for (const auto &request : communityRequests()) {
        EXPECT_EQ(queryValue(request, "cashier_guid"), "u1");
        EXPECT_EQ(queryValue(request, "sguid"), "s1");
        EXPECT_FALSE(hasKey(request, "site_filter"));
        EXPECT_FALSE(hasKey(request, "customer_filter"));
        QStringList keys;
        for (const auto &[name, value] : test::parseForm(request.rawQuery.toLatin1()))
            keys << name;
        // Comparing the list as a whole pins the order of the keys and rules out extra ones.
        // parseForm is given the raw query for that reason.
        EXPECT_EQ(keys, (QStringList{"report_type", "cguid", "sguid", "date_start", "date_end",
                                     "cashier_guid", "customer_guid"}));
    }
}

TEST_F(CommunityReportsTest, TheStatementShowsItsRowsAndNothingWithoutTransactions) {
    auto &screen = openReport<CustomerStatementScreen>();
    // The opening request must be finished first, or its answer could arrive later and replace the
    // one shown by hand.
    waitIdle();
    screen.showAnswer(Json::parse(R"({"customer":"Zed","opening_balance":150,"closing_balance":0.125,
        "transactions":[{"site":"Main","type":"Sale","tender":"Account","doc_number":"S-1","amount":-12.5}]})"));
    EXPECT_EQ(screen.body().headings("customer"), (QStringList{"Zed"}));
    const auto cells = communityCells(*screen.body().tables()[0]);
    // The two balances frame the transactions as rows of their own. Amounts get two decimals with
    // halves rounded away from zero, so 0.125 reads 0.13, and a transaction without a date leaves
    // its first cell empty.
    EXPECT_EQ(cells, (std::vector<QStringList>{{"Opening Balance", "", "", "", "", "150.00"},
                                               {"", "Main", "Sale", "Account", "S-1", "-12.50"},
                                               {"Closing Balance", "", "", "", "", "0.13"}}));
    EXPECT_FALSE(screen.body().tables()[0]->model().rows()[0].bold);
    // With neither a customer nor an opening balance in the answer, the heading falls back to
    // Unknown Customer and the balance to 0.00.
    screen.showAnswer(Json::parse(R"({"transactions":[{"amount":1}]})"));
    EXPECT_EQ(screen.body().headings("customer"), (QStringList{"Unknown Customer"}));
    EXPECT_EQ(communityCells(*screen.body().tables()[0]).front().back(), "0.00");
    // An empty list of transactions gives the empty state even though both balances are 9. A
    // missing list is a fault in the answer, and showing it throws.
    screen.showAnswer(
        Json::parse(R"({"customer":"Zed","opening_balance":9,"closing_balance":9,"transactions":[]})"));
    EXPECT_TRUE(shows("reportEmpty"));
    EXPECT_ANY_THROW(screen.showAnswer(Json::parse(R"({"customer":"Zed"})")));
}

// ---- The purchase reports ----

TEST_F(CommunityReportsTest, PurchaseReportsSendTheCustomerOnlyWhenChosen) {
    // One customer for each case of the filter: two that are offered, one of type "1" and one
    // inactive, neither of which may appear in the list.
    addCustomer("cu2", "Zed", "0", "1");
    addCustomer("cu4", "Walk-in", "2", "1");
    addCustomer("cu5", "Acme", "1", "1");
    addCustomer("cu7", "Gone", "0", "0");
    for (const bool detailed : {false, true}) {
        SCOPED_TRACE(detailed ? "detailed" : "summary");
        backend.clearRequests();
        test::LogCapture log;
        // The two screens are different types, so the conditional needs one branch cast to the
        // shared base before both can bind to the same reference.
        CustomerReportScreen &screen =
            detailed ? static_cast<CustomerReportScreen &>(openReport<CustomerPurchaseDetailedScreen>())
                     : openReport<CustomerPurchaseSummaryScreen>();
        EXPECT_EQ(entries(screen.findChild<VDropdownCommunities *>("reportCustomerFilter")),
                  (QStringList{"All Customers", "Walk-in", "Zed"}));
        waitIdle();
        screen.chooseCustomer(QStringLiteral("cu4"));
        screen.refresh();
        waitIdle();
        screen.chooseCustomer(std::nullopt);
        screen.chooseStore(std::nullopt);
        screen.refresh();
        waitIdle();
        const auto requests = communityRequests();
        // Three requests for opening, choosing and clearing. Choosing a customer or a store sends
        // nothing by itself; the refresh does. The count is asserted because the checks below
        // index the list.
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(queryValue(requests[0], "report_type"),
                  detailed ? "Purchase Detailed" : "Purchase Summary");
        EXPECT_FALSE(hasKey(requests[0], "customer_filter") || hasKey(requests[0], "customer_guid"));
        EXPECT_EQ(queryValue(requests[1], "customer_filter"), "true");
        EXPECT_EQ(queryValue(requests[1], "customer_guid"), "cu4");
        // Once the customer is cleared, both keys are left out, whereas the statement sends
        // customer_guid with an empty value.
        EXPECT_FALSE(hasKey(requests[2], "customer_filter") || hasKey(requests[2], "customer_guid"));
        for (const char *line : {"Selected site - All customers", "Selected site - Selected customer (cu4)",
                                 "Default site - All customers"})
            EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line;
        delete m_screen;
    }
}

TEST_F(CommunityReportsTest, PurchaseSummaryOrdersBasketsByTheirNumbersAndShowsAmountsAsSent) {
    auto &screen = openReport<CustomerPurchaseSummaryScreen>();
    waitIdle();
    screen.showAnswer(Json::parse(R"({"customers":[{"customer_name":"Zed","sales_total":100,
        "baskets":[{"document_number":"S-ABCM-9","excl":100,"vat":12.0,"incl":1.5,
                    "tenders":[{"title":"Cash"},{"title":"Card"}]},
                   {"document_number":"S-ABCM-10","excl":0.125},{"created_at":"2025-03-30 10:00:00"},
                   {"document_number":"S-ABCM-2"},{"document_number":"S-1234567890123456789012345"}],
        "totals":{"excl":-12.5}},{"baskets":[]}]})"));
    const ReportPage &body = screen.body();
    EXPECT_EQ(body.headings("customer"), (QStringList{"Zed", "Unknown Customer"}));
    // The sales total is also shown as sent, 100 without decimals, but its fallback is 0.00 and
    // not the 0.0 of the amount columns.
    EXPECT_EQ(body.headings("total"), (QStringList{"Total Sales: 100", "Total Sales: 0.00"}));
    const auto cells = communityCells(*body.tables()[0]);
    // Five baskets and the Total row, asserted because the cells are indexed next.
    ASSERT_EQ(cells.size(), 6u);
    QStringList order;
    for (size_t i = 0; i < 5; ++i)
        order << cells[i][1];
    // The places of the last two are left open, as both count as 0 and tie.
    EXPECT_EQ(order.mid(0, 3), (QStringList{"S-ABCM-10", "S-ABCM-9", "S-ABCM-2"}));
    EXPECT_TRUE(order.mid(3).contains("") && order.mid(3).contains("S-1234567890123456789012345"))
        << "no number, and 25 digits, count as 0";
    EXPECT_EQ(cells[0].mid(2), (QStringList{"0.125", "0.0", "0.0", ""}));
    EXPECT_EQ(cells[1].mid(2), (QStringList{"100", "12.0", "1.5", "Cash, Card"}));
    EXPECT_EQ(cells[5], (QStringList{"Total", "", "-12.5", "0.0", "0.0", ""}));
    EXPECT_EQ(communityCells(*body.tables()[1]).size(), 0u) << "no baskets, no totals: the heading alone";
    screen.showAnswer(Json::parse(R"({"customers":[]})"));
    EXPECT_TRUE(shows("reportEmpty"));
}

// The answer mixes full and sparse records on purpose: a line with all its members, one without a
// name or tax, one with a sku alone, and a basket with just a number. Each gap has its own
// fallback text to look for.
TEST_F(CommunityReportsTest, PurchaseDetailedShowsEachBasketLineByLine) {
    auto &screen = openReport<CustomerPurchaseDetailedScreen>();
    waitIdle();
    screen.showAnswer(Json::parse(R"({"customers":[{"customer_name":"Zed","sales_total":"46.00",
        "baskets":[{"document_number":"S-2","created_at":"2025-03-30 10:00:00","cashier":"Ann Lee",
          "basket_lines":[{"sku":"A1","product_name":"Tea","discount":0,"qty":3,"sell_excl":30,"vat":4.5,"sell":34.5},
                          {"sku":"B2","discount":10,"qty":1.5,"sell":0.125},{"sku":"C3"}],
          "basket_line_totals":{"qty":4.5,"sell_excl":30,"vat":4.5,"sell":34.625,"discount":1},
          "incl":34.63,"tenders":[{"title":"Cash","amount":20},{"title":"Card","amount":14.63}],
          "tender_total":34.63,"tender_change":0},
          {"document_number":"S-10"}],
        "totals":{"qty":4.5,"sell":34.625}}]})"));
    const QStringList texts = bodyTexts(screen.body());
    // The line without a discount member shows Disc. 0.00%, while the one that sends a plain 0
    // shows no discount text. The zero Discount and VAT texts come from S-10, which has no totals.
    for (const char *text :
         {"Zed", "Total Sales: 46.00", "S-10", "S-2", "Sale Date: 2025-03-30 10:00:00", "Cashier: Ann Lee",
          "Disc. 10%", "Disc. 0.00%", "Unknown Product", "Discount: 1.00", "VAT: 4.5", "Total Incl.: 34.63",
          "Cash: 20", "Card: 14.63", "Tendered Total: 34.63", "Change: 0", "Discount: 0.00", "VAT: 0.00"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(text))) << text;
    EXPECT_FALSE(texts.contains("Disc. 0%")) << "a discount of 0 shows nothing";
    // The first basket is the larger number; the lines in the purchase columns.
    QStringList numbers;
    for (size_t row = 0; row < screen.body().rows().size(); ++row)
        if (screen.body().rows()[row].kind == AuditRowKind::basketHeader)
            numbers << screen.body().rowTexts(row).value(0);
    EXPECT_EQ(numbers, (QStringList{"S-10", "S-2"}));
    for (size_t row = 0; row < screen.body().rows().size(); ++row) {
        const AuditRow &entry = screen.body().rows()[row];
        // Rows of different kinds share one list, so the kind is checked before the texts are
        // compared.
        if (entry.kind == AuditRowKind::lineHeading) {
            EXPECT_EQ(screen.body().rowTexts(row),
                      (QStringList{"SKU", "Product", "Qty", "Sell Excl", "VAT", "Sell"}));
        } else if (entry.kind == AuditRowKind::line && screen.body().rowTexts(row).value(0) == "A1") {
            EXPECT_EQ(screen.body().rowTexts(row), (QStringList{"A1", "Tea", "3", "30.00", "4.50", "34.50"}));
        } else if (entry.kind == AuditRowKind::line && screen.body().rowTexts(row).value(0) == "B2") {
            // Skips three texts, not two: the discount stands as a text of its own after the sku
            // and the name, so the quantity moves to index 3.
            EXPECT_EQ(screen.body().rowTexts(row).mid(3), (QStringList{"1.5", "0.00", "0.00", "0.13"}));
        } else if (entry.kind == AuditRowKind::lineTotal) {
            // Quantities stay as sent while money gets two decimals, so 34.625 becomes 34.63.
            EXPECT_EQ(screen.body().rowTexts(row),
                      (QStringList{"Total", "", "4.5", "30.00", "4.50", "34.63"}));
        }
    }
    ASSERT_EQ(screen.body().totalsBoxes().size(), 1u);
    EXPECT_EQ(communityCells(*screen.body().totalsBoxes()[0]),
              (std::vector<QStringList>{{"Grand Total", "4.5", "0.00", "0.00", "34.63"}}));
    // A customer without totals still gets a box, which holds no rows.
    screen.showAnswer(Json::parse(R"({"customers":[{"customer_name":"Ann","baskets":[]}]})"));
    ASSERT_EQ(screen.body().totalsBoxes().size(), 1u);
    EXPECT_EQ(screen.body().totalsBoxes()[0]->model().rowCount(), 0) << "without totals: the header alone";
    EXPECT_TRUE(bodyTexts(screen.body()).contains("Ann"));
}

// The grand totals of later customers are made as they are needed; each shows its own customer's
// totals, and its row is as high as the first box's of the same kind (with or without a totals row).
TEST_F(CommunityReportsTest, PurchaseDetailedGrandTotalsFollowTheirCustomers) {
    // Five customers alternate between having totals and not. An empty totals object, as D has,
    // must behave like the missing one of B.
    auto &screen = openReport<CustomerPurchaseDetailedScreen>();
    waitIdle();
    screen.showAnswer(Json::parse(R"({"customers":[
        {"customer_name":"A","baskets":[{"document_number":"S-1"}],"totals":{"qty":1,"sell":10}},
        {"customer_name":"B","baskets":[]},
        {"customer_name":"C","baskets":[{"document_number":"S-2"}],"totals":{"qty":2,"sell":20}},
        {"customer_name":"D","baskets":[],"totals":{}},
        {"customer_name":"E","baskets":[],"totals":{"qty":3,"vat":1.5}}]})"));
    SalesAuditBody &body = screen.body();
    std::vector<size_t> totalRows;
    for (size_t row = 0; row < body.rows().size(); ++row)
        if (body.rows()[row].kind == AuditRowKind::siteTotals)
            totalRows.push_back(row);
    ASSERT_EQ(totalRows.size(), 5u);
    // Asks for the last box before totalsBoxes has been called, so a box made out of turn must
    // still take its figures from its own customer and not from the next one in line.
    EXPECT_EQ(body.rowTexts(totalRows[4]), (QStringList{"Grand Total", "3", "0.00", "1.50", "0.00"}))
        << "a box asked for by its row shows that row's customer";
    const auto &boxes = body.totalsBoxes();
    // An empty entry means a box without a figures row. The loop below uses it both to pick the
    // expectation and to pick the row whose height is compared.
    ASSERT_EQ(boxes.size(), 5u);
    // Each customer's row of figures (Qty, Sell Excl, VAT, Sell), or none.
    const std::vector<QStringList> figures[] = {{{"1", "0.00", "0.00", "10.00"}},
                                                {},
                                                {{"2", "0.00", "0.00", "20.00"}},
                                                {},
                                                {{"3", "0.00", "1.50", "0.00"}}};
    for (size_t i = 0; i < boxes.size(); ++i) {
        ASSERT_NE(boxes[i], nullptr);
        if (!figures[i].empty())
            EXPECT_EQ(communityCells(*boxes[i]),
                      (std::vector<QStringList>{QStringList{"Grand Total"} + figures[i].front()}))
                << i;
        else
            EXPECT_EQ(boxes[i]->model().rowCount(), 0) << i;
        // Row 0 stands for the boxes with figures and row 1 for those without, so a box must have
        // the height of the first one of its kind.
        EXPECT_EQ(body.rowHeight(totalRows[i]), body.rowHeight(totalRows[figures[i].empty() ? 1 : 0])) << i;
    }
    EXPECT_EQ(body.rowHeight(totalRows[0]) - body.rowHeight(totalRows[1]), ReportSplitTable::kPlainRowHeight)
        << "the totals row";
}

// ---- Against the stand-in ----

TEST_F(CommunityReportsTest, TheStandInsAccountsAndPurchasesShowInTheReports) {
    test::BackendData &data = backend.data();
    auto utc = [](int day, int hour) {
        return toStd(test::rfc1123Text(QDateTime(QDate(2025, 3, day), QTime(hour, 0), QTimeZone::utc())));
    };
    // The balance is what the account entries below add up to: 100.00 charged, 40.00 paid and
    // 15.00 charged later give 75.00. The mixed sale by cash and card does not touch it.
    data.put("communities", Json{{"guid", "cu2"},
                                 {"cguid", "c1"},
                                 {"name", "Zed Traders"},
                                 {"fname", "Zed"},
                                 {"sname", "Ndlovu"},
                                 {"email", "z@x.test"},
                                 {"number", "082"},
                                 {"type", "0"},
                                 {"tax_reference", "TX9"},
                                 {"current_balance", "75.00"}});
    data.put("users", Json{{"guid", "u1"}, {"fname", "Ann"}, {"sname", "Lee"}});
    data.put("products", Json{{"guid", "p1"}, {"name", "Flat White"}, {"sku", "FW"}});
    // The types' names matter as well as their categories: the statement prints Cash for the
    // payment b2 although that tender's own title below is Account.
    for (const auto &[guid, name, category] :
         {std::tuple{"tt-cash", "Cash", "0"}, std::tuple{"tt-card", "Card", "1"},
          std::tuple{"tt-acc", "Account", "2"}})
        data.put("tender_types", Json{{"guid", guid}, {"name", name}, {"category", category}});
    // An account sale of 100.00, a payment of 40.00 and a sale paid by cash and card in the period, and
    // an account sale of 15.00 after it.
    const struct {
        const char *guid;
        // Status 3 marks a sale and 5 a payment on the account. The last basket's 23:00 UTC on 31
        // March is already 01:00 on 1 April in the time the reports show, which puts it after the
        // period.
        int status, day, hour;
        const char *tenderType, *amount;
    } baskets[] = {{"b1", 3, 30, 8, "tt-acc", "100.00"},
                   {"b2", 5, 31, 9, "tt-cash", "40.00"},
                   {"b3", 3, 31, 10, "tt-cash", "30.00"}, // and 16.00 by card
                   {"b5", 3, 31, 23, "tt-acc", "15.00"}};
    for (const auto &basket : baskets) {
        // Wrapped in QLatin1String to compare the characters; two plain char pointers would be
        // compared by address.
        const bool mixed = QLatin1String(basket.guid) == QLatin1String("b3");
        data.put("baskets", Json{{"guid", basket.guid},
                                 {"sguid", "s1"},
                                 {"status", basket.status},
                                 {"created_at", utc(basket.day, basket.hour)},
                                 {"document_number", std::string("S-MAIN-") + basket.guid},
                                 {"cashier", "u1"},
                                 {"community_guid", "cu2"},
                                 {"tender_total", mixed ? "46.00" : basket.amount}});
        data.put("tenders", Json{{"guid", std::string("t-") + basket.guid},
                                 {"basket_guid", basket.guid},
                                 {"tender_type_id", basket.tenderType},
                                 {"title", mixed ? "Cash" : "Account"},
                                 {"amount", basket.amount}});
        if (mixed)
            data.put("tenders", Json{{"guid", "t-b3-card"},
                                     {"basket_guid", "b3"},
                                     {"tender_type_id", "tt-card"},
                                     {"title", "Card"},
                                     {"amount", "16.00"}});
        // Just the sales get product lines; the payment has none. Two at 50 make the 100.00 of b1,
        // and two at 23 the 46.00 of b3.
        if (basket.status == 3)
            data.put("basketlines", Json{{"guid", std::string("l-") + basket.guid},
                                         {"basket_guid", basket.guid},
                                         {"product_guid", "p1"},
                                         {"qty", "2"},
                                         {"sell", mixed ? "23" : "50"},
                                         {"vat", "15"},
                                         {"cost", "8"}});
    }
    addCustomer("cu2", "Zed Traders", "0", "1");

    auto &balances = openReport<CustomerBalancesScreen>();
    waitIdle();
    // A toast here would mean that the report failed to load, so its message is printed and the
    // test stops before it reads a table.
    ASSERT_TRUE(sink.toasts.empty()) << sink.toasts[0].message.toStdString();
    ASSERT_TRUE(balances.table());
    EXPECT_EQ(communityCells(*balances.table()),
              (std::vector<QStringList>{{"Zed Traders", "Zed Ndlovu", "z@x.test", "082", "TX9", "75.00"}}));
    delete m_screen;

    auto &statement = openReport<CustomerStatementScreen>();
    waitIdle();
    ASSERT_TRUE(sink.toasts.empty()) << sink.toasts[0].message.toStdString();
    const auto rows = communityCells(*statement.body().tables()[0]);
    // The two balances and two transactions. The sale paid by cash and card is absent, since it
    // never went to the account.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1],
              (QStringList{"2025-03-30 10:00:00", "Main", "Sale", "Account", "S-MAIN-b1", "100.00"}));
    // A payment lowers what is owed, so 40.00 appears as a negative amount.
    EXPECT_EQ(rows[2],
              (QStringList{"2025-03-31 11:00:00", "Main", "Payment", "Cash", "S-MAIN-b2", "-40.00"}));
    // Now 75.00, less the later 15.00: closing 60.00; opening 60.00 less the period's 60.00.
    EXPECT_EQ(rows[0].back(), "0.00");
    EXPECT_EQ(rows[3].back(), "60.00");
    delete m_screen;

    auto &detailed = openReport<CustomerPurchaseDetailedScreen>();
    waitIdle();
    ASSERT_TRUE(sink.toasts.empty()) << sink.toasts[0].message.toStdString();
    const QStringList texts = bodyTexts(detailed.body());
    for (const char *text : {"Zed Traders", "S-MAIN-b3", "S-MAIN-b1", "Cash: 30.0", "Card: 16.0",
                             "Tendered Total: 46.0", "Flat White", "Cashier: Ann Lee"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(text))) << text;
    EXPECT_FALSE(texts.contains("S-MAIN-b5")) << "after the period";
    delete m_screen;

    auto &summary = openReport<CustomerPurchaseSummaryScreen>();
    waitIdle();
    const auto cells = communityCells(*summary.body().tables()[0]);
    // Two sales and the Total row: the payment is no purchase, and the late sale lies outside the
    // period. b3 comes first, having the higher number.
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].value(1), "S-MAIN-b3");
    EXPECT_EQ(cells[0].value(5), "Cash, Card");
    // 100.00 and 46.00 make 146.0 with tax. At 15% the parts without tax are 86.96 and 40.00,
    // together 126.96, which leaves 19.04 of tax.
    EXPECT_EQ(cells[2].mid(2, 3), (QStringList{"126.96", "19.04", "146.0"}));
}

} // namespace
