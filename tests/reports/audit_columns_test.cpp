// The basket cards' columns: the widths read from the values as they stand (report_value_widths.h)
// are those of the formatters' own texts, and a body's columns are as wide as measuring every
// line's and total's cells gives, over a table of figures (negatives, long numbers, halves, texts
// as sent, letters that need shaping), in each kind of body, and over a year large enough to be
// measured on several threads. The checks of a year's stores and customers throw what checking
// one after the other throws.
#include "components/column_fit.h"
#include "platform/errors.h"
#include "platform/json.h"
#include "reports/report_parts.h"
#include "reports/report_value_widths.h"
#include "reports/report_values.h"
#include "reports/sales_audit_body.h"
#include "reports/v_table_sales_audit.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace vantro;

namespace {

// Figures of every kind the back end may send: integers, reals (halves of the stored value
// included), texts that read as numbers and texts that do not, nulls and letters beyond Latin-1.
std::vector<Json> figureTable() {
    return {Json(0),
            Json(7),
            Json(-7),
            Json(1234567890123LL),
            Json(std::numeric_limits<qint64>::min()),
            Json(std::numeric_limits<quint64>::max()),
            Json(0.0),
            Json(-0.0),
            Json(8.5),
            Json(0.125),
            Json(0.375),
            Json(2.675),
            Json(1.005),
            Json(-0.005),
            Json(-0.001),
            Json(99.995),
            Json(-1234.565),
            Json(0.1 + 0.2),
            Json(1e-300),
            Json(44999999999999.99),
            Json(45100000000000.5),
            Json(-9.87654321e17),
            Json(1e21),
            Json(12.0),
            Json(57.5),
            Json("12.5"),
            Json(" 7 "),
            Json("+3"),
            Json("-0.004"),
            Json("1e3"),
            Json(""),
            Json("N/A"),
            Json("١٢٣"),
            Json("数量"),
            Json(true),
            Json(nullptr)};
}

TEST(AuditColumns, ValueWidthsAreThoseOfTheFormattersTexts) {
    for (const QFont &font : {reportFont(12), reportFont(12, QFont::Bold)}) {
        const TextWidths texts(font);
        ValueWidths widths(texts);
        const auto expectWidth = [&](int width, const QString &text) {
            if (width < 0) {
                EXPECT_EQ(widths.takeShaped(), text);
                width = texts.width(text);
            }
            EXPECT_EQ(width, texts.width(text)) << text.toStdString();
        };
        for (const Json &value : figureTable()) {
            SCOPED_TRACE(value.dump());
            const Json *sent = value.is_null() ? nullptr : &value;
            // Twice: the second time from what was kept.
            for (int round = 0; round < 2; ++round) {
                expectWidth(widths.twoDecimals(sent), formatToTwoDecimals(sent));
                expectWidth(widths.asSent(sent, "0.0"), shownAsSent(sent, QStringLiteral("0.0")));
                expectWidth(widths.percentAsSent(sent), formatPercentAsSent(sent));
            }
        }
    }
}

// A line of the table's figures, its members in one order or another, some absent.
Json lineOf(const std::vector<Json> &figures, size_t at) {
    const auto figure = [&](size_t offset) { return figures[(at + offset) % figures.size()]; };
    Json line = Json::object();
    if (at % 5 != 4)
        line["sku"] = at % 7 == 0 ? "ΣKU-" + std::to_string(at) : "SKU-" + std::to_string(at * 37);
    if (at % 6 != 5)
        line["product_name"] = at % 11 == 0 ? "Rooibos 蜂蜜 tea" : "Product " + std::to_string(at * 101);
    const char *keys[] = {"gp_percent", "sell", "qty", "cost", "vat", "gp_amount", "sell_excl"};
    for (size_t i = 0; i < std::size(keys); ++i)
        if ((at + i) % 9 != 0)
            line[keys[(at + i) % std::size(keys)]] = figure(i * 3);
    line["discount"] = at % 3 == 0 ? Json(10) : Json(0);
    line["line_note"] = at % 4 == 0 ? Json("Extra hot") : Json("null");
    return line;
}

Json basketOf(const std::vector<Json> &figures, size_t at, size_t lines) {
    Json list = Json::array();
    for (size_t i = 0; i < lines; ++i)
        list.push_back(lineOf(figures, at * 3 + i));
    Json basket{{"document_number", "S-" + std::to_string(at)}, {"basket_lines", std::move(list)},
                {"tenders", Json::array({Json{{"title", "Cash"}, {"amount", 50}}})}};
    if (at % 4 != 3)
        basket["basket_line_totals"] = lineOf(figures, at * 5 + 1);
    return basket;
}

// `count` baskets spread over `entries` entries (stores, or customers) of the given kind.
Json entriesOf(size_t entries, size_t count, bool stores, size_t widestAt) {
    const std::vector<Json> figures = figureTable();
    std::vector<Json> baskets(entries, Json::array());
    for (size_t b = 0; b < count; ++b) {
        Json basket = basketOf(figures, b, 1 + b % 3);
        // The widest texts of all where a later share meets them (one of them needs shaping).
        if (b == widestAt) {
            basket["basket_lines"][0]["sku"] = "SKU-OF-THE-LONGEST-CODE-IN-THE-YEAR";
            basket["basket_lines"][0]["product_name"] = "最も長い名前の商品、一年で一番長い名前の商品です";
        }
        baskets[b * entries / count].push_back(std::move(basket));
    }
    Json out = Json::array();
    for (size_t e = 0; e < entries; ++e) {
        Json entry{{"baskets", std::move(baskets[e])}};
        if (stores)
            entry["site_name"] = "Store " + std::to_string(e), entry["site_totals"] = Json{{"qty", 1}};
        else
            entry["customer_name"] = "Customer " + std::to_string(e);
        out.push_back(std::move(entry));
    }
    return out;
}

// What measuring every line's and total's cells gives (VTableSalesAudit::measure).
std::vector<int> fullMeasure(const SalesAuditBody &body, VTableSalesAudit::Columns columns) {
    std::vector<int> needs = VTableSalesAudit::headingNeeds(columns);
    const TextWidths plain(reportFont(12));
    const TextWidths bold(reportFont(12, QFont::Bold));
    for (const AuditRow &row : body.rows()) {
        if (row.kind == AuditRowKind::line)
            VTableSalesAudit::measure(needs, VTableSalesAudit::lineCells(*row.data, columns), false, columns,
                                      plain);
        else if (row.kind == AuditRowKind::lineTotal)
            VTableSalesAudit::measure(needs, VTableSalesAudit::totalCells(*row.data, columns), true, columns,
                                      bold);
    }
    return needs;
}

TEST(AuditColumns, CardsAreAsWideAsMeasuringEveryCellGives) {
    enum class Kind { audit, perCustomer, purchases };
    const struct {
        const char *what;
        Kind kind;
        size_t entries;
        size_t baskets;
    } cases[] = {
        {"an audit of two stores", Kind::audit, 2, 60},
        {"per customer", Kind::perCustomer, 7, 60},
        {"the purchases", Kind::purchases, 7, 60},
        // Enough baskets to be measured in runs on several threads, where there are cores for it.
        {"a year's audit", Kind::audit, 1, 9000},
        {"a year per customer", Kind::perCustomer, 40, 9000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Json entries = entriesOf(c.entries, c.baskets, c.kind == Kind::audit, c.baskets - 2);
        SalesAuditBody body;
        c.kind == Kind::audit         ? body.setStores(entries)
        : c.kind == Kind::perCustomer ? body.setCustomers(entries)
                                      : body.setPurchases(entries);
        const auto columns = c.kind == Kind::purchases ? VTableSalesAudit::Columns::purchase
                                                       : VTableSalesAudit::Columns::audit;
        size_t lines = 0;
        for (const AuditRow &row : body.rows())
            lines += row.kind == AuditRowKind::line ? 1 : 0;
        EXPECT_EQ(lines, c.baskets * 2); // one to three lines a basket
        EXPECT_EQ(body.lineNeeds(), fullMeasure(body, columns));
    }
}

// The rows keep the lines' heights: a discount and a shown note each stack a text under the name.
TEST(AuditColumns, LineRowsKeepTheirHeights) {
    const Json entries = entriesOf(3, 90, true, 0);
    SalesAuditBody body;
    body.setStores(entries);
    for (const AuditRow &row : body.rows())
        if (row.kind == AuditRowKind::line)
            EXPECT_EQ(row.contentHeight, VTableSalesAudit::lineContentHeight(*row.data));
}

// Two entries of 4,500 plain baskets each: enough to be checked in runs on several threads.
Json yearToCheck(bool stores) {
    Json out = Json::array();
    for (int e = 0; e < 2; ++e) {
        Json baskets = Json::array();
        for (int b = 0; b < 4500; ++b)
            baskets.push_back(Json{{"document_number", "S-" + std::to_string(b)},
                                   {"basket_lines", Json::array({Json{{"sku", "A"}, {"product_name", "B"}}})},
                                   {"basket_line_totals", Json::object()},
                                   {"tenders", Json::array()}});
        Json entry{{"baskets", std::move(baskets)}};
        if (stores)
            entry["site_name"] = "Store", entry["site_totals"] = Json::object();
        else
            entry["customer_name"] = "Customer";
        out.push_back(std::move(entry));
    }
    return out;
}

std::string thrown(const std::function<void()> &check) {
    try {
        check();
    } catch (const TypeError &error) {
        return error.what();
    }
    return "nothing";
}

// Faults in a year's stores and customers, alone and two at a time: the check of the list throws
// what checking each entry in turn throws (the first fault in their order), with the baskets
// checked in runs side by side.
TEST(AuditColumns, AYearsCheckThrowsTheFirstFaultInOrder) {
    const auto breakBasket = [](Json &entries, size_t entry, size_t basket, const char *key, Json value) {
        entries[entry]["baskets"][basket][key] = std::move(value);
    };
    const struct {
        const char *what;
        std::function<void(Json &)> spoil;
    } cases[] = {
        {"nothing wrong", [](Json &) {}},
        {"a late basket", [&](Json &e) { breakBasket(e, 1, 4400, "tenders", "cash"); }},
        {"an early and a late basket",
         [&](Json &e) {
             breakBasket(e, 0, 10, "document_number", 12);
             breakBasket(e, 1, 4400, "tenders", "cash");
         }},
        {"a late line and an early basket",
         [&](Json &e) {
             e[1]["baskets"][4000]["basket_lines"][0]["sku"] = 5;
             breakBasket(e, 0, 3, "basket_line_totals", Json::array());
         }},
        {"the second entry's own member after a basket of the first",
         [&](Json &e) {
             breakBasket(e, 0, 4000, "basket_lines", "none");
             e[1]["site_name"] = 3;
             e[1]["customer_name"] = 3;
         }},
        {"the first entry's own member before a basket of the second",
         [&](Json &e) {
             e[0]["site_totals"] = Json::array();
             e[0]["customer_name"] = Json::array();
             breakBasket(e, 1, 5, "tenders", Json::array({1}));
         }},
    };
    for (const bool stores : {true, false}) {
        const Json year = yearToCheck(stores);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (stores ? " (stores)" : " (customers)"));
            Json entries = year;
            c.spoil(entries);
            const std::string inTurn = thrown([&] {
                for (const Json &entry : entries)
                    stores ? SalesAuditBody::checkStore(entry) : SalesAuditBody::checkCustomer(entry);
            });
            const std::string atOnce = thrown([&] {
                stores ? SalesAuditBody::checkStores(entries) : SalesAuditBody::checkCustomers(entries);
            });
            EXPECT_EQ(atOnce, inTurn);
            EXPECT_EQ(std::string(c.what) == "nothing wrong", inTurn == "nothing");
        }
    }
}

} // namespace
