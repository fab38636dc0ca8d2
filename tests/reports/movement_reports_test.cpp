// The movement reports over a signed-in till and the stand-in: their queries (the store rule of
// the summaries, the item audit's filters), the figures the stand-in works out from a sale, a
// delivery, a transfer and a stock take, and what the screens show for what an answer leaves out.
#include "platform/json.h"
#include "reports/item_audit_body.h"
#include "reports/movement_reports_screens.h"
#include "reports/report_page.h"
#include "reports/report_parts.h"
#include "reports/report_split_table.h"
#include "reports/reports_fixture.h"

#include <QLabel>
#include <QTimeZone>

using namespace vantro;

namespace {

using test::hasKey;
using test::queryValue;

// Keeps just the cells of each row, in table order, so a whole table can be compared in one
// expectation. A Total row comes through like any other row, as the last entry where the table has
// one.
std::vector<QStringList> movementCells(const ReportSplitTable &table) {
    std::vector<QStringList> cells;
    for (const auto &row : table.model().rows())
        cells.push_back(row.cells);
    return cells;
}

// Picks out the audit rows of one kind in the order the body holds them, one joined text per row.
// An empty text still gets its separators, which is why a balance row reads "Opening Balance |  |
// 10.00" with a gap in the middle.
QStringList auditTexts(const ItemAuditBody &body, ItemAuditRowKind kind) {
    QStringList texts;
    for (size_t row = 0; row < body.rows().size(); ++row)
        if (body.rows()[row].kind == kind)
            texts << body.rowTexts(row).join(QStringLiteral(" | "));
    return texts;
}

// Adds a small stock history to the shared report fixture. A test that wants it calls putHistory
// before opening a screen; the others look at requests or layout, or hand an answer straight to
// the screen.
class MovementReportsTest : public test::ReportsFixture {
protected:
    // At Main on the 30th: a sale of 3, a delivery of 10 from Acme, a transfer of 2 to Branch and a
    // stock take 1 short; 14 on hand now.
    void putHistory() {
        test::BackendData &data = backend.data();
        // Times are stored in UTC, but the reports show them two hours later: the sale at utc(8)
        // is expected as 10:00:00 and the delivery at utc(9) as 11:00:00. Changing an hour here
        // means changing the expected texts too.
        auto utc = [](int hour) {
            return toStd(test::rfc1123Text(QDateTime(QDate(2025, 3, 30), QTime(hour, 0), QTimeZone::utc())));
        };
        data.put("categories", Json{{"guid", "k1"}, {"name", "Coffee"}});
        data.put("products", Json{{"guid", "p1"},
                                  {"name", "Beans"},
                                  {"sku", "B1"},
                                  {"category_id", "k1"},
                                  {"live", 1},
                                  {"cost", "10"}});
        data.put("communities", Json{{"guid", "cu9"}, {"name", "Acme Supplies"}, {"type", "1"}});
        // The audit's balances hang on this figure. The movements at Main add up to -3 + 10 - 2 -
        // 1 = 4, so 14 on hand now means an opening balance of 10.
        data.put("onhand", Json{{"sguid", "s1"}, {"pguid", "p1"}, {"onhand", "14"}});
        data.put("baskets", Json{{"guid", "b1"}, {"sguid", "s1"}, {"status", 3}, {"created_at", utc(8)}});
        // The selling price includes VAT at 15 percent: 3 x 23 = 69.00 incl, 69 / 1.15 = 60.00
        // excl, and 9.00 VAT.
        data.put("basketlines", Json{{"guid", "l1"},
                                     {"basket_guid", "b1"},
                                     {"product_guid", "p1"},
                                     {"qty", "3"},
                                     {"sell", "23"},
                                     {"vat", "15"},
                                     {"cost", "10"}});
        data.put("supplierorder", Json{{"guid", "d1"},
                                       {"sguid", "s1"},
                                       {"type", 2},
                                       {"status", 1},
                                       {"supplierguid", "cu9"},
                                       {"doc_number", "INV-1"},
                                       {"created_at", utc(9)}});
        // The cost is for the whole line, not for one unit: 10 units at 100 show as 100.00 excl,
        // and with VAT as 115.00.
        data.put("supplierorderlines", Json{{"guid", "dl1"},
                                            {"order_guid", "d1"},
                                            {"product_guid", "p1"},
                                            {"qty", "10"},
                                            {"cost", "100"},
                                            {"vat", "15"}});
        // The sending side of the transfer, held under s1. The reports show type 4 as "Transfer",
        // type 2 above as "Received" and type 5 below as "Transfer Received".
        data.put("supplierorder", Json{{"guid", "d2"},
                                       {"sguid", "s1"},
                                       {"type", 4},
                                       {"status", 1},
                                       {"sending_location_guid", "s1"},
                                       {"receiving_location_guid", "s2"},
                                       {"doc_number", "TR-1"},
                                       {"created_at", utc(10)}});
        data.put("supplierorderlines", Json{{"guid", "dl2"},
                                            {"order_guid", "d2"},
                                            {"product_guid", "p1"},
                                            {"qty", "2"},
                                            {"cost", "20"},
                                            {"vat", "0"}});
        // The transfer as Branch received it.
        data.put("supplierorder", Json{{"guid", "d3"},
                                       {"sguid", "s2"},
                                       {"type", 5},
                                       {"status", 1},
                                       {"sending_location_guid", "s1"},
                                       {"receiving_location_guid", "s2"},
                                       {"parent_guid", "d2"},
                                       {"doc_number", "TR-1"},
                                       {"created_at", utc(12)}});
        // Same quantity and cost as the sending line, so both sides of the transfer show 20.00
        // when every store is reported.
        data.put("supplierorderlines", Json{{"guid", "dl3"},
                                            {"order_guid", "d3"},
                                            {"product_guid", "p1"},
                                            {"qty", "2"},
                                            {"cost", "20"},
                                            {"vat", "0"}});
        data.put("stocktake", Json{{"guid", "st1"}, {"sguid", "s1"}, {"status", 1}, {"created_at", utc(11)}});
        // The difference is valued at the product's cost, 10, without VAT, so 1 short becomes
        // -10.00 in the summary and -1.00 in the audit's quantities.
        data.put("stocktakelines",
                 Json{{"guid", "stl1"}, {"stocktakeguid", "st1"}, {"pguid", "p1"}, {"difference", "-1"}});
    }
};

// ---- Queries ----

TEST_F(MovementReportsTest, TheSummariesFilterToTheChosenStoreAndTheAuditNeverDoes) {
    for (const bool supplier : {false, true}) {
        SCOPED_TRACE(supplier ? "supplier" : "movement");
        // The cast gives both arms of the conditional one type, ReportScreen; the movement screen
        // then converts to it by itself.
        ReportScreen &screen = supplier ? static_cast<ReportScreen &>(openReport<SupplierSummaryScreen>())
                                        : openReport<MovementSummaryScreen>();
        waitIdle();
        EXPECT_EQ(screen.findChild<VDropdownStores *>("reportStoreFilter")->dropdown().hint(), "Main");
        // The first step checks the request made on opening, so its "keep" is never passed to
        // chooseStore. With no store chosen the request still carries the till's own store, s1, as
        // sguid; what changes is that site_filter is left out.
        const struct {
            std::optional<QString> store;
            QString sguid;
            bool siteFilter;
        } steps[] = {{QString("keep"), "s1", true}, {std::nullopt, "s1", false}, {QString("s2"), "s2", true}};
        for (size_t i = 0; i < std::size(steps); ++i) {
            if (i > 0) {
                screen.chooseStore(steps[i].store);
                // Gives a wrongly triggered reload time to send its request before the count. At
                // step i there should be i requests so far: one from opening and one from each
                // earlier refresh.
                QTest::qWait(20);
                EXPECT_EQ(viewRequests(QStringLiteral("/movement_report")).size(), i)
                    << "a choice does not reload";
                screen.refresh();
                waitIdle();
            }
            const auto request = viewRequests(QStringLiteral("/movement_report")).back();
            EXPECT_EQ(queryValue(request, "report_type"), supplier ? "Supplier Summary" : "Movement Summary");
            EXPECT_EQ(queryValue(request, "sguid"), steps[i].sguid) << i;
            EXPECT_EQ(hasKey(request, "site_filter"), steps[i].siteFilter) << i;
        }
        delete m_screen;
        // The counts above start from nothing for each screen, so the requests of the first one
        // must be gone before the second opens.
        backend.clearRequests();
    }

    auto &audit = openReport<ItemAuditScreen>();
    waitIdle();
    // Both an absent choice and the texts "All Movements" and "null" must add no filter to the
    // query. The step after "Transfer Received" also shows that movement_type goes away again.
    const struct {
        std::optional<QString> type, category, product;
        QStringList extra;
    } steps[] = {
        {std::nullopt, std::nullopt, std::nullopt, {}},
        {QString("Transfer Received"), std::nullopt, std::nullopt, {"movement_type"}},
        {QString("All Movements"), QString("k1"), QString("p1"), {"category_guid", "product_guid"}},
        {QString("null"), QString("null"), std::nullopt, {}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            // All three choices are set on every round, so nothing is carried over from the step
            // before.
            audit.chooseMovementType(steps[i].type);
            audit.chooseCategory(steps[i].category);
            audit.chooseProduct(steps[i].product);
            audit.refresh();
            waitIdle();
        }
        const auto request = viewRequests(QStringLiteral("/movement_report")).back();
        // The full list of keys is compared, in order, so a stray site_filter or a filter sent
        // with an empty value fails as well as a missing one.
        QStringList keys;
        for (const auto &[name, value] : test::parseForm(request.rawQuery.toLatin1()))
            keys << name;
        EXPECT_EQ(keys,
                  QStringList({"report_type", "cguid", "sguid", "date_start", "date_end"}) + steps[i].extra);
        if (steps[i].extra.contains("movement_type")) {
            EXPECT_EQ(queryValue(request, "movement_type"), "Transfer Received");
        }
    }
    EXPECT_EQ(audit.findChild<VDropdownStores *>("reportStoreFilter")->dropdown().hint(), "Main");
}

// ---- Against the stand-in's history ----

TEST_F(MovementReportsTest, TheStandInsMovementsShowInEachReport) {
    // The history has to be in place before the screen opens, because opening already loads the
    // report.
    putHistory();
    auto &summary = openReport<MovementSummaryScreen>();
    waitIdle();
    // The message is built only if the assertion fails, so toasts[0] is not read when the list is
    // empty.
    ASSERT_TRUE(sink.toasts.empty()) << sink.toasts[0].message.toStdString();
    // No "Transfer Received" here: that document belongs to Branch, and the screen opens filtered
    // to Main.
    EXPECT_EQ(summary.body().headings("type"),
              (QStringList{"Sale", "Received", "Transfer", "Stock Take Difference"}));
    // The tables follow the order of the headings, so tables[0] is the sale and tables[3] the
    // stock take.
    auto tables = summary.body().tables();
    ASSERT_EQ(tables.size(), 4u);
    EXPECT_EQ(movementCells(*tables[0]), (std::vector<QStringList>{{"Main", "60.00", "9.00", "69.00"},
                                                                   {"Total", "60.00", "9.00", "69.00"}}));
    EXPECT_EQ(movementCells(*tables[1])[0], (QStringList{"Main", "100.00", "15.00", "115.00"}));
    EXPECT_EQ(movementCells(*tables[2])[0], (QStringList{"Main", "20.00", "0.00", "20.00"}));
    EXPECT_EQ(movementCells(*tables[3])[0], (QStringList{"Main", "-10.00", "0.00", "-10.00"}));
    summary.chooseStore(std::nullopt); // every store: the transfer arrives at Branch
    summary.refresh();
    waitIdle();
    EXPECT_EQ(summary.body().headings("type"),
              (QStringList{"Sale", "Received", "Transfer Received", "Transfer", "Stock Take Difference"}));
    // The new heading pushes the others along: index 2 was the transfer sent from Main and is now
    // the one received at Branch.
    EXPECT_EQ(movementCells(*summary.body().tables()[2])[0],
              (QStringList{"Branch", "20.00", "0.00", "20.00"}));
    // The pointers in tables lead into this screen, so they must not be used again until they are
    // filled from the next one.
    delete m_screen;

    auto &suppliers = openReport<SupplierSummaryScreen>();
    waitIdle();
    EXPECT_EQ(suppliers.body().headings("site"), (QStringList{"Main"}));
    // The sale and the stock take have no place in this report; only the supplier order documents
    // show.
    EXPECT_EQ(suppliers.body().headings("type"), (QStringList{"Received", "Transfer"}));
    tables = suppliers.body().tables();
    ASSERT_EQ(tables.size(), 2u);
    // The fourth column counts order lines, not units: the delivery of 10 has a single line, so it
    // shows 1.
    EXPECT_EQ(movementCells(*tables[0]),
              (std::vector<QStringList>{
                  {"2025-03-30 11:00:00", "Acme Supplies", "INV-1", "1", "100.00", "15.00", "115.00"},
                  {"Total", "", "", "1", "100.00", "15.00", "115.00"}}));
    // A transfer has no supplier, so that cell stays empty while the document number and line
    // count are filled.
    EXPECT_EQ(movementCells(*tables[1])[0].mid(1, 3), (QStringList{"", "TR-1", "1"}));
    delete m_screen;

    auto &audit = openReport<ItemAuditScreen>();
    waitIdle();
    const ItemAuditBody &body = audit.body();
    EXPECT_EQ(auditTexts(body, ItemAuditRowKind::category), (QStringList{"Coffee"}));
    EXPECT_EQ(auditTexts(body, ItemAuditRowKind::product), (QStringList{"Beans | Currently in-stock: 14"}));
    // Worked back from the stock on hand: 14 - (10 - 3 - 2 - 1) = 10.
    EXPECT_EQ(auditTexts(body, ItemAuditRowKind::opening), (QStringList{"Opening Balance |  | 10.00"}));
    EXPECT_EQ(auditTexts(body, ItemAuditRowKind::movement),
              (QStringList{"2025-03-30 10:00:00 | Sale | -3.00", "2025-03-30 11:00:00 | Received | 10.00",
                           "2025-03-30 12:00:00 | Transfer | -2.00",
                           "2025-03-30 13:00:00 | Stock Take Difference | -1.00"}));
    EXPECT_EQ(auditTexts(body, ItemAuditRowKind::closing), (QStringList{"Closing Balance |  | 14.00"}))
        << "the opening balance and the movements make the closing one";
    audit.chooseMovementType(QStringLiteral("Received"));
    audit.refresh();
    waitIdle();
    EXPECT_EQ(auditTexts(audit.body(), ItemAuditRowKind::movement),
              (QStringList{"2025-03-30 11:00:00 | Received | 10.00"}));
    // The type filter narrows the movement rows only. The opening balance still takes every
    // movement into account; from the delivery alone it would be 14 - 10 = 4.
    EXPECT_EQ(auditTexts(audit.body(), ItemAuditRowKind::opening),
              (QStringList{"Opening Balance |  | 10.00"}));
}

// ---- What an answer leaves out ----

TEST_F(MovementReportsTest, MissingNamesAndFiguresFallBack) {
    auto &summary = openReport<MovementSummaryScreen>();
    waitIdle();
    // The first movement has no type, site name or totals, and a text that is no number, which
    // counts as 0.00. The second has totals but no sites, so its table is a Total row alone.
    summary.showAnswer(Json::parse(R"({"movements":[{"sites":[{"excl":"abc","vat":12,"incl":-1.5}]},
        {"type":"Sale","totals":{"excl":1}}]})"));
    EXPECT_EQ(summary.body().headings("type"), (QStringList{"Unknown Movement", "Sale"}));
    EXPECT_EQ(movementCells(*summary.body().tables()[0]),
              (std::vector<QStringList>{{"", "0.00", "12.00", "-1.50"}}))
        << "no totals, no Total row";
    EXPECT_EQ(movementCells(*summary.body().tables()[1]),
              (std::vector<QStringList>{{"Total", "1.00", "0.00", "0.00"}}));
    summary.showAnswer(Json::parse(R"({"movements":[]})"));
    EXPECT_TRUE(shows("reportEmpty"));
    // An empty list is a valid answer with nothing to show, but an answer without the "movements"
    // key is refused with an exception.
    EXPECT_ANY_THROW(summary.showAnswer(Json::parse(R"({"movement":[]})")));
    delete m_screen;

    auto &suppliers = openReport<SupplierSummaryScreen>();
    waitIdle();
    // Branch has no types, so it gives a site heading but no type heading and no table; hence two
    // tables for two sites. The line count 2.6 is rounded to 3.
    suppliers.showAnswer(Json::parse(R"({"movements":[{"types":[{"totals":{"lines":2.6}},{"type":"Return",
        "orders":[{"lines":3,"excl":12}]}]},{"site":"Branch"}]})"));
    EXPECT_EQ(suppliers.body().headings("site"), (QStringList{"Unknown Site", "Branch"}));
    EXPECT_EQ(suppliers.body().headings("type"), (QStringList{"Unknown Movement", "Return"}));
    auto tables = suppliers.body().tables();
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(movementCells(*tables[0]),
              (std::vector<QStringList>{{"Total", "", "", "3", "0.00", "0.00", "0.00"}}))
        << "a group without orders shows its Total row";
    EXPECT_EQ(movementCells(*tables[1]),
              (std::vector<QStringList>{{"", "", "", "3", "12.00", "0.00", "0.00"}}));
    delete m_screen;

    auto &audit = openReport<ItemAuditScreen>();
    waitIdle();
    // Figures may come as numbers or as text, and both are read. Each product here lacks some
    // fields, so every fallback shows next to a given value.
    audit.showAnswer(Json::parse(R"({"categories":[{"products":[{"opening_balance":2,"closing_balance":"x",
        "movements":[{"type":"Sale","qty":"abc"},{"date":"d","type":"Return","qty":"1.005"}]},
        {"product_name":42,"onhand":"3.5","opening_balance":1,"closing_balance":"4"}]}]})"));
    const ItemAuditBody &body = audit.body();
    EXPECT_EQ(auditTexts(body, ItemAuditRowKind::category), (QStringList{"Uncategorized"}));
    // A stock figure that is given shows as it came, 3.5, while a missing one falls back to 0.00.
    // A name sent as a number is shown as text.
    EXPECT_EQ(auditTexts(body, ItemAuditRowKind::product),
              (QStringList{"Unknown Product | Currently in-stock: 0.00", "42 | Currently in-stock: 3.5"}));
    // 1.005 shows as 1.00 because the nearest double lies just below it.
    EXPECT_EQ(auditTexts(body, ItemAuditRowKind::movement),
              (QStringList{" | Sale | 0.00", "d | Return | 1.00"}));
    // The closing balance is taken from the answer, not added up on the screen: the first product
    // opens at 2 and moves by 1.005, yet its unreadable "x" gives 0.00.
    EXPECT_EQ(auditTexts(body, ItemAuditRowKind::closing),
              (QStringList{"Closing Balance |  | 0.00", "Closing Balance |  | 4.00"}));
    // Two products, one divider: it stands between products and does not follow each of them.
    EXPECT_EQ(auditTexts(body, ItemAuditRowKind::productDivider).size(), 1);
    audit.showAnswer(Json::parse(R"({"categories":[]})"));
    EXPECT_TRUE(shows("reportEmpty"));
}

// A filter row narrower than its filters ask: each caption stays whole ("Choose a Movement Type"
// the longest), and the row scrolls sideways instead.
TEST_F(MovementReportsTest, TheAuditsFilterCaptionsStayWholeInANarrowRow) {
    auto &audit = openReport<ItemAuditScreen>(1280);
    waitIdle();
    audit.setMaximumWidth(760);
    // Lets the layout settle at the new width before the labels are measured.
    QTest::qWait(50);
    QStringList captions;
    for (QLabel *label : audit.findChildren<QLabel *>())
        if (label->isVisible() && label->text().startsWith(QLatin1String("Choose a "))) {
            captions << label->text();
            // A label at least as wide as its size hint has room for its whole text.
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
    // Without this the test would pass even if the loop had found no caption to measure.
    EXPECT_TRUE(captions.contains(QStringLiteral("Choose a Movement Type")))
        << captions.join(", ").toStdString();
}

} // namespace
