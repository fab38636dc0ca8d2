// The report screens over a small till of their own (boxes in a temporary folder), each in the
// Reports tab as the real window shows it (beside or under the sidebar, under the navigation bar):
// the sales summary, audit and per customer report at 1440, 1280, 960 and 560 with rows, loading,
// empty and downloading; the daily and detailed summaries, the top-seller reports and the stock
// reports at their widths; and the report tabs. Every report with its rows is shot again in the
// whole main window (MainScreen at the window's opening height, its navigation bar, sidebar and
// bottom tab bar as the real window lays them out) at 1440, 1280, 1200 with the sidebar open and
// folded, 960 and 560, and at 560 with the page scrolled to its end (the filters gone, the report
// filling the view). The shots are taken during the first load's 2-second wait; the rows are
// handed in as an answer would bring them.
#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/page_stack.h"
#include "components/searchable_dropdown/searchable_dropdown.h"
#include "components/toast_service.h"
#include "components/v_sidebar_frame.h"
#include "db/box_database.h"
#include "gallery.h"
#include "models/company.h"
#include "models/permission.h"
#include "models/product.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "net/analytics_service.h"
#include "platform/durations.h"
#include "platform/json.h"
#include "reports/community_reports_screens.h"
#include "reports/movement_reports_screens.h"
#include "reports/report_split_table.h"
#include "reports/report_tabs.h"
#include "reports/report_tab_screen.h"
#include "reports/reports_screen.h"
#include "reports/sales_audit_body.h"
#include "reports/sales_audit_screen.h"
#include "reports/sales_daily_summary_screen.h"
#include "reports/sales_detailed_summary_body.h"
#include "reports/sales_detailed_summary_screen.h"
#include "reports/sales_per_customer_screen.h"
#include "reports/sales_summary_screen.h"
#include "reports/stock_reports_screens.h"
#include "reports/top_sellers_screens.h"
#include "root/main_screen.h"
#include "shell/local_database.h"
#include "shell/product_pickers.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shot_fakes.h"
#include "support/platform_fakes.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace vantro::shots {

namespace {

// One value for each report that can be shot. shotAnswer, shotEmptyAnswer and shotPlace each
// switch over all sixteen without a default, so a new report needs a case in all three, and then
// an entry in the lists of addReportShots, or no shot is taken of it.
enum class ShotReport {
    summary,
    audit,
    perCustomer,
    daily,
    detailed,
    topProducts,
    topCustomers,
    inStock,
    lowStock,
    movementSummary,
    supplierSummary,
    itemAudit,
    balances,
    statement,
    purchaseSummary,
    purchaseDetailed,
};
// How far ReportsWorld::report takes the screen. With loading no answer is handed in at all; with
// empty the screen gets the answer of shotEmptyAnswer; with rows and downloading it gets the same
// full answer, and downloading then raises the screen's download flag over those rows.
enum class ShotState { rows, loading, empty, downloading };

// Builds one to three lines for a basket, picked by its index: basket 0 gets one line, 1 gets two,
// 2 gets three, 3 gets one again. Every amount is the first line's times (1 + i), so the second
// line sells at 5030 where the first sells at 2515. The profit percentage stays the same, as
// scaling does not change it.
Json shotLines(int basket) {
    Json lines = Json::array();
    // The demo business's widest names and figures: variants that differ only at their ends, and
    // amounts in the thousands.
    const char *names[] = {"House Blend Coffee Beans 250g - Whole Bean", "Flat White",
                           "Karoo Provisions T-Shirt - Medium / Charcoal"};
    // The remainder of 3 keeps the count at three or below, which is also the number of names
    // above; raising it without adding names would read past the array. The second line is the one
    // with a discount and the third the one with a real note, so only baskets 2 and 5 show all the
    // variants together.
    for (int i = 0; i < 1 + basket % 3; ++i)
        lines.push_back(Json{{"sku", "SKU-" + std::to_string(100 + i)},
                             {"product_name", names[i]},
                             {"discount", i == 1 ? 10 : 0},
                             {"line_note", i == 2 ? "Oat milk, extra hot" : "null"},
                             {"qty", 12 + i},
                             {"cost", 1398.5 * (1 + i)},
                             {"sell_excl", 2186.96 * (1 + i)},
                             {"vat", 328.04 * (1 + i)},
                             {"sell", 2515.0 * (1 + i)},
                             {"gp_amount", 788.46 * (1 + i)},
                             {"gp_percent", 36.03}});
    return lines;
}

// Builds the six baskets shared by the audit, per customer and purchase answers. Everything
// follows from the index, so each call gives the same baskets. Only the audit asks for customers;
// the other callers group the baskets under a customer of their own.
Json shotBaskets(bool withCustomers) {
    Json baskets = Json::array();
    for (int b = 0; b < 6; ++b) {
        // The totals and tenders are fixed, not summed from the lines. The money figures are six
        // times the first line's (1 + 2 + 3, a basket of three lines): 6 * 2515 = 15090. The
        // tenders agree with that: 12575.5 + 2520 = 15095.5, less 5.5 of change gives the 15090 of
        // "incl". Change one of these and the others must follow.
        Json basket{{"document_number", "S-MAIN-" + std::to_string(120 - b * 7)},
                    {"created_at", "2025-03-30 0" + std::to_string(8 + b) + ":15:00"},
                    {"cashier", b % 2 ? "Thandi Mokoena" : "Pieter van Wyk"},
                    {"note", b == 1 ? "Collect at 5pm" : "null"},
                    {"basket_lines", shotLines(b)},
                    {"basket_line_totals", Json{{"qty", 36},
                                                {"discount", b == 1 ? 251.5 : 0},
                                                {"cost", 8391},
                                                {"sell_excl", 13121.76},
                                                {"vat", 1968.24},
                                                {"sell", 15090},
                                                {"gp_amount", 4730.76},
                                                {"gp_percent", 36.03}}},
                    {"incl", 15090},
                    {"tenders", Json::array({Json{{"title", "Account"}, {"amount", 12575.5}},
                                             Json{{"title", "Cash"}, {"amount", 2520}}})},
                    {"tender_total", 15095.5},
                    {"tender_change", 5.5}};
        // Baskets 0 and 3 carry a customer. On the rest the three customer keys are absent, not
        // empty, so the audit is shown both kinds of basket in one answer.
        if (withCustomers && b % 3 == 0) {
            basket["customer_name"] = "Zanele Dlamini";
            basket["customer_number"] = "082 555 0101";
            basket["customer_email"] = "accounts@bothaguesthouse.example";
        }
        baskets.push_back(std::move(basket));
    }
    return baskets;
}

// Answers the daily summary with seven days, 10 to 16 March, keyed by their date. The tenders of a
// day are an object of their own, so a day can lack a tender that the totals still name.
Json shotDailyAnswer() {
    Json days = Json::object();
    const char *tenders[] = {"Cash", "Card", "Account", "SnapScan"};
    Json totalTenders = Json::object();
    // Leaves a tender out where (d + t) % 5 is 0: the first tender on days 0 and 5, the fourth on
    // day 2, the third on day 3, the second on day 4, and none on days 1 and 6. The report
    // therefore meets days with a gap at each of the four tenders.
    for (int d = 0; d < 7; ++d) {
        Json dayTenders = Json::object();
        for (int t = 0; t < 4; ++t)
            if ((d + t) % 5 != 0)
                dayTenders[tenders[t]] = 850.25 * (t + 1) + d * 13.5;
        // The day number is 10 + d, which keeps two digits for all seven days, so the key needs no
        // padding. The figures grow by a fixed step per day, which is what the totals below are
        // worked out from.
        days["2025-03-" + std::to_string(10 + d)] =
            Json{{"sales", 40 + d * 3},       {"tenders", std::move(dayTenders)}, {"discount", d * 4.5},
                 {"total", 8502.5 + d * 120}, {"gp_amount", 3120.75 + d * 40},    {"gp_percent", 36.7}};
    }
    // Names all four tenders, whatever the single days leave out. 5951.75 is seven times the
    // 850.25 on which a day's amounts are based.
    for (int t = 0; t < 4; ++t)
        totalTenders[tenders[t]] = 5951.75 * (t + 1);
    // These totals are the true sums over the seven days, whose indexes add up to 21: sales 7 * 40
    // + 3 * 21 = 343, discount 4.5 * 21 = 94.5, total 7 * 8502.5 + 120 * 21 = 62037.5. They are
    // typed in, so a change to the day formula or to the number of days must be carried over by
    // hand.
    return Json{{"days", std::move(days)},
                {"totals", Json{{"sales", 343},
                                {"tenders", std::move(totalTenders)},
                                {"discount", 94.5},
                                {"total", 62037.5},
                                {"gp_amount", 22685.25},
                                {"gp_percent", 36.57}}}};
}

Json shotDetailedLine(int i) {
    const char *names[] = {"Flat White", "House Blend Coffee Beans 250g - Whole Bean", "Rooibos Latte",
                           "Karoo Provisions T-Shirt - Medium / Charcoal"};
    return Json{{"sku", "SKU-" + std::to_string(100 + i)},
                {"product_name", names[i % 4]},
                {"qty", 1212 + i * 3},
                {"onhand", 1240 - i * 5},
                {"discount", i == 1 ? 1250.5 : 0},
                {"cost", 19625.25 + i * 10},
                {"sell_excl", 30672.5 + i * 20},
                {"vat", 4600.88 + i * 3},
                {"sell", 35273.38 + i * 23},
                {"gp_amount", 11047.25 + i * 10},
                {"gp_percent", 36.03}};
}

// Nests two sites, two cashiers in each and two categories under each cashier, with products as an
// object keyed by id. The same cashier and category names come back under both sites, so a name
// alone does not identify a group in this answer.
Json shotDetailedAnswer() {
    Json sites = Json::array();
    const char *siteNames[] = {"Stellenbosch Deli", "Franschhoek Market"};
    const char *cashiers[] = {"Thandi Mokoena", "Pieter van Wyk"};
    const char *categories[] = {"Hot Drinks", "Bakery"};
    for (int s = 0; s < 2; ++s) {
        Json cashierRows = Json::array();
        for (int c = 0; c < 2; ++c) {
            Json categoryRows = Json::array();
            for (int k = 0; k < 2; ++k) {
                Json products = Json::object();
                for (int i = 0; i < 2 + k; ++i)
                    products["p" + std::to_string(k * 10 + i)] = shotDetailedLine(i + k);
                // The category totals are constants, the same for both categories although one
                // holds two products and the other three. The money is that of three base lines: 3
                // * 30672.5 = 92017.5 before VAT.
                categoryRows.push_back(Json{{"category_name", categories[k]},
                                            {"products", std::move(products)},
                                            {"category_totals", Json{{"qty", 4242},
                                                                     {"onhand", 3695},
                                                                     {"discount", 1250.5},
                                                                     {"cost", 58875.75},
                                                                     {"sell_excl", 92017.5},
                                                                     {"vat", 13802.63},
                                                                     {"sell", 105820.13},
                                                                     {"gp_amount", 33141.75},
                                                                     {"gp_percent", 36.03}}}});
            }
            cashierRows.push_back(
                Json{{"cashier_name", cashiers[c]}, {"categories", std::move(categoryRows)}});
        }
        sites.push_back(Json{{"site_name", siteNames[s]}, {"cashiers", std::move(cashierRows)}});
    }
    // The totals of the whole report are typed in too and do not follow the loops above; adding a
    // site, cashier or category leaves them as they are.
    return Json{{"sites", std::move(sites)},
                {"totals", Json{{"qty", 16968},
                                {"onhand", 14780},
                                {"discount", 5002},
                                {"cost", 235503},
                                {"sell_excl", 368070},
                                {"vat", 55210.5},
                                {"sell", 423280.5},
                                {"gp_amount", 132567},
                                {"gp_percent", 36.03}}}};
}

// Answers the top products with three categories of three products. The ranks run against the
// order of building (rank 3 - i, so p0 is third and p2 first), so that a report which shows them
// by rank cannot rely on the order it receives. The middle product of each category has a null
// stock on hand.
Json shotTopProductsAnswer() {
    Json categories = Json::array();
    // The null pointer stands for a category without a name; it becomes a JSON null further down.
    const char *names[] = {"Hot Drinks", "Bakery", nullptr};
    const char *products[] = {"Flat White", "Cappuccino", "Croissant with Almond Filling and Icing Sugar",
                              "Blueberry Muffin"};
    for (int k = 0; k < 3; ++k) {
        Json entries = Json::object();
        for (int i = 0; i < 3; ++i)
            entries["p" + std::to_string(k * 10 + i)] =
                Json{{"rank", 3 - i},
                     {"sku", "SKU-" + std::to_string(200 + k * 10 + i)},
                     {"name", products[(k + i) % 4]},
                     {"onhand", i == 1 ? Json() : Json(24 - i * 4)},
                     {"total_sold", 120 - i * 25 - k * 7},
                     {"gp_amount", 1450.5 - i * 210},
                     {"gp_percent", 48.333}};
        // The pointer is tested before a Json is made from it, since text cannot be read from a
        // null pointer. The third category therefore has the key "name" with a null value, which
        // is not the same as a missing key or an empty text.
        categories.push_back(
            Json{{"name", names[k] ? Json(names[k]) : Json()}, {"products", std::move(entries)}});
    }
    // The list sits two levels deep under the same key, "categories" within "categories".
    // shotEmptyAnswer keeps the same nesting; the two must change together.
    return Json{{"categories", Json{{"categories", std::move(categories)}}}};
}

// Lists five customers from rank 5 down to rank 1. The amounts are texts, not numbers: the first
// total is "900.50" and the last "1900.50". The customer at index 2 has a sale count but null
// amounts.
Json shotTopCustomersAnswer() {
    Json customers = Json::array();
    const char *names[] = {"Zanele Dlamini", "Karoo Catering and Events (Pty) Ltd", "Johan Botha",
                           "Lerato Khumalo", "Stellenbosch Wine Tours"};
    for (int i = 0; i < 5; ++i)
        customers.push_back(
            Json{{"rank", 5 - i},
                 {"name", names[i]},
                 {"sale_count", 4 + i * 3},
                 {"total_value", i == 2 ? Json() : Json(std::to_string(900 + i * 250) + ".50")},
                 {"avg_value", i == 2 ? Json() : Json(std::to_string(120 + i * 10) + ".25")}});
    return Json{{"customers", std::move(customers)}};
}

// Answers the stock report with three categories of two, three and two products (2 + k % 2), the
// last category with a null name. The names differ only in their last word, and (k + i) % 4 starts
// each category at another one. Within a product the profit stays sell less cost: 235587.6 -
// 180420 = 55167.6, with steps 180 - 100 = 80.
Json shotInStockAnswer() {
    Json categories = Json::array();
    const char *names[] = {"Coffee", "Tea", nullptr};
    const char *products[] = {"House Blend Coffee Beans 250g - Whole Bean", "House Blend Coffee Beans 250g - Espresso",
                              "House Blend Coffee Beans 250g - Filter", "House Blend Coffee Beans 250g - Plunger"};
    for (int k = 0; k < 3; ++k) {
        Json entries = Json::object();
        for (int i = 0; i < 2 + k % 2; ++i)
            entries["p" + std::to_string(k * 10 + i)] =
                Json{{"sku", "ST-" + std::to_string(300 + k * 10 + i)},
                     {"name", products[(k + i) % 4]},
                     {"unit_cost", 145.5 + i * 10},
                     {"unit_sell", 189.99 + i * 20},
                     {"onhand", 1240 + i * 6},
                     {"cost", 180420 + i * 100},
                     {"sell", 235587.6 + i * 180},
                     {"gross_profit", 55167.6 + i * 80},
                     {"gross_profit_percent", 23.42}};
        categories.push_back(Json{{"name", names[k] ? Json(names[k]) : Json()},
                                  {"products", std::move(entries)},
                                  {"totals", Json{{"unit_cost", 101},
                                                  {"unit_sell", 199.98},
                                                  {"onhand", 42},
                                                  {"cost", 1192},
                                                  {"sell", 2339.76},
                                                  {"gross_profit", 1147.76},
                                                  {"gross_profit_percent", 49.06}}}});
    }
    // The report's totals are three times the fixed category totals, one share for each category:
    // 3 * 2339.76 = 7019.28 and 3 * 42 = 126. A change in the number of categories needs new
    // figures here. The totals stand beside "instock", not inside it.
    return Json{{"instock", Json{{"categories", std::move(categories)}}},
                {"totals", Json{{"unit_cost", 303},
                                {"unit_sell", 599.94},
                                {"onhand", 126},
                                {"cost", 3576},
                                {"sell", 7019.28},
                                {"gross_profit", 3443.28},
                                {"gross_profit_percent", 49.06}}}};
}

// Answers four movement types, each split over two sites whose figures add up to the type's totals
// at every step: for the first type 10240.5 + 4120 = 14360.5, for the fourth 1240.5 + 1120 =
// 2360.5. The amounts fall with t and stay positive up to t = 3; a fifth type would turn the first
// site's amount into -1759.5.
Json shotMovementSummaryAnswer() {
    Json movements = Json::array();
    const char *types[] = {"Sale", "Received", "Transfer", "Stock Take Difference"};
    for (int t = 0; t < 4; ++t)
        movements.push_back(Json{
            {"type", types[t]},
            {"sites", Json::array({Json{{"site", "Stellenbosch Deli"},
                                        {"excl", 10240.5 - t * 3000},
                                        {"vat", 1536.08 - t * 450},
                                        {"incl", 11776.58 - t * 3450}},
                                   Json{{"site", "Franschhoek Market"},
                                        {"excl", 4120 - t * 1000},
                                        {"vat", 618 - t * 150},
                                        {"incl", 4738 - t * 1150}}})},
            {"totals",
             Json{{"excl", 14360.5 - t * 4000}, {"vat", 2154.08 - t * 600}, {"incl", 16514.58 - t * 4600}}}});
    return Json{{"movements", std::move(movements)}};
}

// Answers two sites with two order types each and three orders under every type. The list is under
// "movements", the same key as in the movement summary, though its entries are sites here and
// types there, so the two answers cannot stand in for each other.
Json shotSupplierSummaryAnswer() {
    Json stores = Json::array();
    for (const char *site : {"Stellenbosch Deli", "Franschhoek Market"}) {
        Json types = Json::array();
        for (const char *type : {"Received", "Return"}) {
            Json orders = Json::array();
            for (int i = 0; i < 3; ++i)
                orders.push_back(Json{{"created_at", "2025-03-1" + std::to_string(i) + " 09:30:00"},
                                      {"supplier", i % 2 ? "Valley Creamery Distribution" : "Cape Bakehouse Wholesale"},
                                      {"reference", "INV-" + std::to_string(4410 + i)},
                                      {"lines", 3 + i},
                                      {"excl", 1250.5 + i * 100},
                                      {"vat", 187.58 + i * 15},
                                      {"incl", 1438.08 + i * 115}});
            // The totals are the sums of the three orders above: 3 + 4 + 5 = 12 lines, 3 * 1250.5
            // + 300 = 4051.5 before VAT and 3 * 1438.08 + 345 = 4659.24 with it. Returns carry the
            // same positive figures as receipts. Another number of orders needs new totals.
            types.push_back(
                Json{{"type", type},
                     {"orders", std::move(orders)},
                     {"totals", Json{{"lines", 12}, {"excl", 4051.5}, {"vat", 607.74}, {"incl", 4659.24}}}});
        }
        stores.push_back(Json{{"site", site}, {"types", std::move(types)}});
    }
    return Json{{"movements", std::move(stores)}};
}

// Answers two categories with the same two products in each, every product with four movements.
// Some figures are texts and some are numbers on purpose of form: quantities, stock on hand and
// the closing balance are texts, the opening balance is a number, so the report must read both.
Json shotItemAuditAnswer() {
    Json categories = Json::array();
    for (const char *category : {"Coffee", "Dairy"}) {
        Json products = Json::array();
        for (int p = 0; p < 2; ++p) {
            Json movements = Json::array();
            const char *types[] = {"Sale", "Received", "Transfer", "Stock Take Difference"};
            for (int m = 0; m < 4; ++m)
                movements.push_back(Json{{"date", "2025-03-1" + std::to_string(m) + " 10:15:00"},
                                         {"type", types[m]},
                                         {"qty", m == 1 ? "24.00" : "-2.00"}});
            // The balances agree with the movements: 18 at opening, then -2 + 24 - 2 - 2 = 18,
            // which gives the 36 at closing and on hand. Change a quantity and the closing balance
            // has to change with it.
            products.push_back(
                Json{{"product_name", p ? "Full Cream Milk 1 litre" : "House Blend Coffee Beans 250g"},
                     {"onhand", "36"},
                     {"opening_balance", 18},
                     {"closing_balance", "36.00"},
                     {"movements", std::move(movements)}});
        }
        categories.push_back(Json{{"category_name", category}, {"products", std::move(products)}});
    }
    return Json{{"categories", std::move(categories)}};
}

// Lists three customers, two who owe (1250.75 and 2501.5) and one with a balance of -120.5, so the
// report shows a negative figure too. The tax reference is present but empty for all three.
Json shotBalancesAnswer() {
    Json customers = Json::array();
    const char *names[] = {"Karoo Catering", "Zanele Dlamini", "Stellenbosch Wine Tours"};
    const char *emails[] = {"accounts@bothaguesthouse.example", "lindiwe.m@mail.example",
                            "bookings@stellenboschwinetours.example"};
    for (int i = 0; i < 3; ++i)
        customers.push_back(Json{{"customer", names[i]},
                                 {"customer_name", i == 1 ? "Zanele Dlamini" : "Johan Botha"},
                                 {"email", emails[i]},
                                 {"number", "082 555 010" + std::to_string(i)},
                                 {"tax_ref", ""},
                                 {"balance", i == 2 ? -120.5 : 1250.75 * (i + 1)}});
    return Json{{"customers", std::move(customers)}};
}

// Alternates a sale on account with a cash payment, the payments negative. The single digit i
// completes the day in the date, so the list can grow to ten entries before the dates break.
Json shotStatementAnswer() {
    Json transactions = Json::array();
    for (int i = 0; i < 4; ++i)
        transactions.push_back(Json{{"date", "2025-03-1" + std::to_string(i) + " 11:20:00"},
                                    {"site", "Stellenbosch Deli"},
                                    {"type", i % 2 ? "Payment" : "Sale"},
                                    {"tender", i % 2 ? "Cash" : "Account"},
                                    {"doc_number", "S-MAIN-" + std::to_string(120 + i)},
                                    {"amount", i % 2 ? -150.0 : 420.5}});
    // The closing balance follows from the entries: 300 + 2 * 420.5 - 2 * 150 = 841. It is typed
    // in, so another entry or amount must be worked into it.
    return Json{{"customer", "Karoo Catering"},
                {"opening_balance", 300},
                {"closing_balance", 841},
                {"transactions", std::move(transactions)}};
}

// Serves both purchase reports, which share the customers but not the shape of a basket. The
// detailed one gets the full baskets with their lines; the summary gets a flat row for each
// basket, and the totals use other key names to match ("excl" and "incl" against "sell_excl" and
// "sell").
Json shotPurchasesAnswer(bool detailed) {
    Json customers = Json::array();
    for (const char *name : {"Zanele Dlamini", "Karoo Catering"}) {
        // Built anew for each customer, as the baskets are moved into the answer at the end of the
        // round.
        Json baskets = shotBaskets(false);
        if (!detailed) {
            Json rows = Json::array();
            // Takes over just the date and the number of each basket, two keys that shotBaskets
            // always writes, and sets fixed amounts. Six rows of 60, 9 and 69 make the customer's
            // 360, 54 and 414 below, so these figures rest on the number of baskets.
            for (const Json &basket : baskets)
                rows.push_back(
                    Json{{"created_at", basket["created_at"]},
                         {"document_number", basket["document_number"]},
                         {"excl", 60},
                         {"vat", 9.0},
                         {"incl", 69},
                         {"tenders", Json::array({Json{{"title", "Cash"}}, Json{{"title", "Card"}}})}});
            // Replaces the baskets only once the loop is over, because the loop still reads from
            // them.
            baskets = std::move(rows);
        }
        customers.push_back(
            Json{{"customer_name", name},
                 {"sales_total", 414},
                 {"baskets", std::move(baskets)},
                 {"totals", detailed ? Json{{"qty", 18}, {"sell_excl", 360}, {"vat", 54}, {"sell", 414}}
                                     : Json{{"excl", 360}, {"vat", 54.0}, {"incl", 414}}}});
    }
    return Json{{"customers", std::move(customers)}};
}

// Gives the full answer of a report as the service would send it, built anew on every call, so the
// caller may keep or change it. Each report has its own outer key and shape, and shotEmptyAnswer
// has to use the same outer key for the same report.
Json shotAnswer(ShotReport report) {
    switch (report) {
    case ShotReport::summary: {
        Json sites = Json::array();
        const char *names[] = {"Stellenbosch Deli", "Franschhoek Market", "Cape Town International Airport"};
        for (int i = 0; i < 3; ++i)
            sites.push_back(Json{{"site_name", names[i]},
                                 {"total_sales", 120 + i * 37},
                                 {"discount", 45.5 * i},
                                 {"cost", 5120.25 + i * 1000},
                                 {"sell_excl", 10240.5 + i * 2000},
                                 {"vat", 1536.08 + i * 300},
                                 {"sell", 11776.58 + i * 2300},
                                 {"gp_amount", 5120.25 + i * 1000},
                                 {"gp_percent", 50.0 - i * 1.333}});
        // The totals are the sums of the three sites: 120 + 157 + 194 = 471 sales, 3 * 10240.5 +
        // 6000 = 36721.5 before VAT, 3 * 11776.58 + 6900 = 42229.74 with it. The sites' indexes
        // add up to 3, so each step counts three times; another site needs new totals.
        return Json{{"sites", sites},
                    {"totals", Json{{"total_sales", 471},
                                    {"discount", 136.5},
                                    {"cost", 18360.75},
                                    {"sell_excl", 36721.5},
                                    {"vat", 5508.24},
                                    {"sell", 42229.74},
                                    {"gp_amount", 18360.75},
                                    {"gp_percent", 50}}}};
    }
    // The site's totals are six times the totals of a basket: 6 * 36 = 216 pieces and 6 * 15090 =
    // 90540 in sales. The discount is not multiplied, as only the basket at index 1 has one. They
    // hold as long as shotBaskets gives six baskets.
    case ShotReport::audit:
        return Json{{"sites", Json::array({Json{{"site_name", "Stellenbosch Deli"},
                                                {"site_totals", Json{{"qty", 216},
                                                                     {"discount", 251.5},
                                                                     {"cost", 50346},
                                                                     {"sell_excl", 78730.56},
                                                                     {"vat", 11809.44},
                                                                     {"sell", 90540},
                                                                     {"gp_amount", 28384.56},
                                                                     {"gp_percent", 36.03}}},
                                                {"baskets", shotBaskets(true)}}})}};
    case ShotReport::movementSummary:
        return shotMovementSummaryAnswer();
    case ShotReport::supplierSummary:
        return shotSupplierSummaryAnswer();
    case ShotReport::itemAudit:
        return shotItemAuditAnswer();
    case ShotReport::balances:
        return shotBalancesAnswer();
    case ShotReport::statement:
        return shotStatementAnswer();
    case ShotReport::purchaseSummary:
        return shotPurchasesAnswer(false);
    case ShotReport::purchaseDetailed:
        return shotPurchasesAnswer(true);
    case ShotReport::daily:
        return shotDailyAnswer();
    case ShotReport::detailed:
        return shotDetailedAnswer();
    case ShotReport::topProducts:
        return shotTopProductsAnswer();
    case ShotReport::topCustomers:
        return shotTopCustomersAnswer();
    case ShotReport::inStock:
        return shotInStockAnswer();
    // Every product is under its warning amount, in three ways the column must be able to show: a
    // whole number (3 of 10), nothing left (0 of 12) and a fraction (18.5 of 24).
    case ShotReport::lowStock:
        return Json{{"low_stock", Json::array({Json{{"sku", "CF-250"},
                                                    {"name", "House Blend Coffee Beans 250g"},
                                                    {"low_stock_warning_amount", 10},
                                                    {"onhand", 3}},
                                               Json{{"sku", "TE-40"},
                                                    {"name", "Rooibos Tea 40 bags"},
                                                    {"low_stock_warning_amount", 12},
                                                    {"onhand", 0}},
                                               Json{{"sku", "MK-1L"},
                                                    {"name", "Full Cream Milk 1 litre"},
                                                    {"low_stock_warning_amount", 24},
                                                    {"onhand", 18.5}}})}};
    // Both customers get the same baskets; they differ in the account total, where the second has
    // 0, so a customer with baskets but nothing on account is shown as well.
    case ShotReport::perCustomer:
        return Json{{"customers", Json::array({Json{{"customer_name", "Zanele Dlamini"},
                                                    {"account_sale_total", 1250.5},
                                                    {"baskets", shotBaskets(false)}},
                                               Json{{"customer_name", "Karoo Catering"},
                                                    {"account_sale_total", 0},
                                                    {"baskets", shotBaskets(false)}}})}};
    }
    // Reached only with a value outside the enumeration, as each report returns from its case.
    return {};
}

// Gives a well formed answer that has no rows: the outer keys of shotAnswer with an empty array or
// object under them. The report thus goes through its normal path for an answer and comes out with
// nothing to list, which is different from the loading state, where no answer arrives.
Json shotEmptyAnswer(ShotReport report) {
    switch (report) {
    case ShotReport::summary:
        return Json{{"sites", Json::array()}, {"totals", Json::object()}};
    case ShotReport::audit:
        return Json{{"sites", Json::array()}};
    case ShotReport::perCustomer:
    case ShotReport::topCustomers:
    case ShotReport::balances:
    case ShotReport::purchaseSummary:
    case ShotReport::purchaseDetailed:
        return Json{{"customers", Json::array()}};
    case ShotReport::movementSummary:
    case ShotReport::supplierSummary:
        return Json{{"movements", Json::array()}};
    case ShotReport::itemAudit:
        return Json{{"categories", Json::array()}};
    // Keeps the customer's name, so the statement is still somebody's, but gives no opening or
    // closing balance.
    case ShotReport::statement:
        return Json{{"customer", "Karoo Catering"}, {"transactions", Json::array()}};
    case ShotReport::daily:
        return Json{{"days", Json::object()}, {"totals", Json::object()}};
    case ShotReport::detailed:
        return Json{{"sites", Json::array()}, {"totals", Json::object()}};
    case ShotReport::topProducts:
        return Json{{"categories", Json{{"categories", Json::array()}}}};
    // Leaves out the "totals" that the full answer has beside "instock", whereas the daily,
    // detailed and sales summaries keep theirs as an empty object.
    case ShotReport::inStock:
        return Json{{"instock", Json{{"categories", Json::array()}}}};
    case ShotReport::lowStock:
        return Json{{"low_stock", Json::array()}};
    }
    return {};
}

// The report tabs that ReportsWorld::tab can show on their own, without the Reports home and its
// sidebar around them.
enum class ShotTab { sales, topSell, stock, movements, community };

} // namespace

// Opens or folds the sidebar and returns once the slide has had time to end. With asPlaced it
// touches nothing, so the frame keeps the position it chose for its width.
void placeSidebar(VSidebarFrame &frame, ShotSidebar sidebar) {
    if (sidebar == ShotSidebar::asPlaced)
        return;
    // Must stay alive over both the change and the pause, which is why it is a local of the whole
    // function: the slide runs while the pause lets the event loop work. Ended earlier, the slide
    // would fall back under the long scale that ReportsWorld holds for its lifetime.
    const ScopedDurationScale quick(0.001); // the panel slides at once
    frame.setOpen(sidebar == ShotSidebar::open);
    pause(50); // the slide's ticks
}

// The widths at which the whole window is shot. The third member becomes the end of the shot's
// name; the width alone would not do, as 1200 occurs twice and the two differ only by the sidebar
// ("1200-open" and "1200-folded").
std::vector<ShellWidth> shellWidths() {
    return {{1440, ShotSidebar::asPlaced, "1440"},    {1280, ShotSidebar::asPlaced, "1280"},
            {1200, ShotSidebar::open, "1200-open"},   {1200, ShotSidebar::folded, "1200-folded"},
            {960, ShotSidebar::asPlaced, "960"},      {560, ShotSidebar::asPlaced, "560"}};
}

namespace {

// The Reports tab's group that offers the report, and the report's name there.
std::pair<int, const char *> shotPlace(ShotReport report) {
    // The number goes to ReportsScreen and to selectTab as the tab's index: 1 sales, 2 stock, 3
    // movements, 4 top sellers, 5 customers. The name goes to selectReport, so it has to be
    // spelled as the tab offers it. These are not the names of the permissions in fill, which are
    // worded differently in places ("Customer Statement" here, "Customer Statements Report"
    // there).
    switch (report) {
    case ShotReport::summary:
        return {1, "Sales Summary"};
    case ShotReport::audit:
        return {1, "Sales Audit"};
    case ShotReport::perCustomer:
        return {1, "Sales Per Customer"};
    case ShotReport::daily:
        return {1, "Sales Daily Summary"};
    case ShotReport::detailed:
        return {1, "Sales Detailed Summary"};
    case ShotReport::inStock:
        return {2, "In Stock"};
    case ShotReport::lowStock:
        return {2, "Low Stock"};
    case ShotReport::movementSummary:
        return {3, "Movement Summary"};
    case ShotReport::supplierSummary:
        return {3, "Supplier Summary"};
    case ShotReport::itemAudit:
        return {3, "Item Audit"};
    case ShotReport::topProducts:
        return {4, "Top Products"};
    case ShotReport::topCustomers:
        return {4, "Top Customers"};
    case ShotReport::balances:
        return {5, "Customer Balances"};
    case ShotReport::statement:
        return {5, "Customer Statement"};
    case ShotReport::purchaseSummary:
        return {5, "Purchase Summary"};
    case ShotReport::purchaseDetailed:
        return {5, "Purchase Detailed"};
    }
    return {1, ""};
}

// A small signed-in till (company, store, a user who holds every report permission) showing one
// widget the shot builds over it.
class ReportsWorld : public QWidget {
public:
    using Make = std::function<QWidget *(ScreenContext &context)>;

    // Builds the till from the bottom up: folder, boxes, records, registry, router, context, and
    // then the widget that `make` returns. Each step uses the ones before it, so the order
    // matters. `make` runs inside the constructor, once, with a context that is complete by then.
    // The caller's toasts must outlive the world, as only a reference is kept.
    ReportsWorld(const Make &make, int width, ToastPresenter &toasts, int height = 860)
        : m_toasts(toasts) {
        // Points the backend at a port of the local machine before the registry and the screens
        // are built, so that a request they send stays on this machine. The variable is set for
        // the whole process and is not put back afterwards.
        qputenv("VANTRO_BACKEND_URL", "http://127.0.0.1:9");
        // The folder is set before the boxes are opened, so they are made in this world's own
        // temporary folder and no two shots share records.
        m_database.setDirectory(m_dir.path());
        // The adapters go in before the boxes are opened and before fill writes to them, as the
        // database turns records into stored data through its registry.
        registerRecordAdapters(m_database.registry());
        initializeBoxes(m_database);
        // The records are written before the registry exists, so the stores and screens built
        // afterwards find a company, a site and a user already signed in.
        fill();
        // The stores get m_quiet for their toasts, while the context below carries the caller's
        // presenter. A toast raised by a store therefore does not reach the presenter of the shot;
        // one raised by a screen through its context does.
        m_registry = std::make_unique<StoreRegistry>(StoreServices(m_database, m_analytics, m_quiet));
        m_stack = new PageStack(this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_stack);
        m_router = std::make_unique<Router>(*m_stack);
        // The context refers to the router, and the router needs the context, so the router is
        // built first and is handed the context's address in the next step. The context lives on
        // the heap, and its address stays valid for as long as the world holds it.
        m_context = std::make_unique<ScreenContext>(
            ScreenContext{*m_registry, *m_router, m_toasts, m_fakes.platform});
        m_router->setContext(m_context.get());
        // Called only after the router has its context, so a screen may already navigate while it
        // is being built. The size is set last, when the widget is in the stack and can be laid
        // out at once.
        m_shown = make(*m_context);
        m_router->push(m_shown);
        resize(width, height);
    }
    // Deletes the screens first, while the router, the registry and the context they refer to
    // still exist. Left to the base class, the stack would go as a child widget only after all the
    // members were gone, and a screen's destructor could then reach into a destroyed store.
    ~ReportsWorld() override {
        delete m_stack;
        m_router.reset();
        m_registry.reset();
    }
    QWidget *shown() const { return m_shown; }
    // Live products of the catalogue, as a fetch stores them (what the product filter offers).
    void storeProducts(std::initializer_list<const char *> names) {
        // The count starts at 1 on every call, giving shot-product-1, shot-product-2 and so on. A
        // second call on the same world would use the same guids again, so all the products belong
        // in one call.
        int n = 0;
        for (const char *name : names) {
            auto product = std::make_shared<Product>();
            product->guid = QStringLiteral("shot-product-%1").arg(++n);
            product->name = QString::fromUtf8(name);
            product->live = QStringLiteral("1");
            product->type = 1;
            product->isSynced = product->isUploaded = true;
            m_registry->get<ProductBloc>().productBox().add(product);
        }
    }

    // The report as the Reports tab shows it in the real window: beside or under the sidebar, in
    // the body under the navigation bar (and over the bottom tab bar below 1367), its group's tab
    // showing it below the report choice and the period.
    static ReportsWorld *report(ShotReport report, ShotState state, int width, ToastPresenter &toasts) {
        const auto [group, name] = shotPlace(report);
        // `group = group` makes a copy under the same name, since a structured binding could not
        // be captured directly before C++20. The screen opens on the report's own tab, and the
        // height is that of the body under the navigation bar, not the constructor's default.
        auto *world = new ReportsWorld(
            [group = group](ScreenContext &context) -> QWidget * {
                return new ReportsScreen(context, group, {}, QStringLiteral("https://till.example.test"));
            },
            width, toasts, bodyHeight(width));
        // The cast holds because the function passed just above returns a ReportsScreen and
        // nothing else. The report has to be chosen before an answer can be given, as this is what
        // fills m_report.
        world->chooseReport(*static_cast<ReportsScreen *>(world->shown()), group, name);
        // If no tab had a report to show, m_report is still null, and the world is returned as it
        // stands, without rows.
        if (ReportScreen *screen = world->m_report) {
            // For the loading state nothing is done at all: the first load is still in its wait,
            // which m_heldBack stretches, and that is the picture wanted. In the other states the
            // answer goes in first and the loading flag is lowered after it, so the screen does
            // not pass through a state with neither.
            if (state != ShotState::loading) {
                screen->showAnswer(state == ShotState::empty ? shotEmptyAnswer(report) : shotAnswer(report));
                screen->setLoading(false);
            }
            // Set last, over rows that are already there, as a download starts from a report that
            // has loaded.
            if (state == ShotState::downloading)
                screen->setDownloading(true);
        }
        return world;
    }
    // The report in the whole main window at the window's opening height (the navigation bar over
    // the Reports tab, the bottom tab bar under it below 1367), its sidebar placed by `sidebar`.
    static ReportsWorld *inShell(ShotReport report, int width, ShotSidebar sidebar, ToastPresenter &toasts) {
        // Works as report does but over the whole MainScreen, so the ReportsScreen is not made
        // here and has to be looked up among its children. There is no state to choose: the report
        // gets its full rows every time.
        const auto [group, name] = shotPlace(report);
        auto *world = new ReportsWorld(
            [](ScreenContext &context) -> QWidget * { return new MainScreen(context, 4); }, width, toasts,
            kShellHeight);
        // The Reports home is looked for only after this pause, which gives the main screen time
        // to bring up its tab.
        pause(30);
        auto *home = world->findChild<ReportsScreen *>();
        // Without a Reports home there is no report to fill and no frame to place, so the main
        // screen is returned as it is.
        if (!home)
            return world;
        world->chooseReport(*home, group, name);
        if (ReportScreen *screen = world->m_report) {
            screen->showAnswer(shotAnswer(report));
            screen->setLoading(false);
        }
        // The sidebar is moved last, when the report has its rows, so the report is laid out again
        // at the width that the open or folded sidebar leaves it.
        placeSidebar(home->frame(), sidebar);
        return world;
    }
    // The group's tab shown on the home and the report chosen on it, kept as the one shown.
    void chooseReport(ReportsScreen &home, int group, const char *name) {
        // Selects the group, waits for its tab to come up and then asks every tab found on the
        // home for the report by name. The tabs are not told apart: the last one that has a report
        // screen after the call is kept in m_report, and if none has one, m_report keeps the value
        // it had.
        home.selectTab(group);
        pause(50);
        for (ReportTabScreen *tab : home.findChildren<ReportTabScreen *>()) {
            tab->selectReport(QString::fromLatin1(name));
            if (ReportScreen *screen = tab->reportScreen())
                m_report = screen;
        }
    }
    // The height of the window's body under the navigation bar of a window 800 high (and over the
    // bottom tab bar below 1367).
    static int bodyHeight(int width) { return width < 1367 ? 640 : 715; }
    // The report the shot shows, once shown.
    ReportScreen *reportShown() const { return m_report; }
    // Shows one report tab by itself at the default height of 860. No answer is handed in and
    // chooseReport is not called, so reportShown gives null for a world made this way.
    static ReportsWorld *tab(ShotTab tab, int width, ToastPresenter &toasts) {
        return new ReportsWorld(
            [tab](ScreenContext &context) -> QWidget * {
                // A fixed clock, 31 March 2025 at 10:00, handed to every tab, so the periods they
                // offer do not depend on the day the gallery runs. The worlds made by report and
                // inShell do not pass one.
                const auto now = [] { return QDateTime(QDate(2025, 3, 31), QTime(10, 0)); };
                ReportTabScreen *screen = nullptr;
                switch (tab) {
                case ShotTab::sales:
                    screen = new ReportsSalesManageScreen(context, {}, now);
                    break;
                case ShotTab::topSell:
                    screen = new ReportsTopSellManageScreen(context, {}, now);
                    break;
                case ShotTab::stock:
                    screen = new ReportsStockManageScreen(context, {}, now);
                    break;
                case ShotTab::movements:
                    screen = new ReportsMovementsManageScreen(context, {}, now);
                    break;
                case ShotTab::community:
                    screen = new ReportsCommunityManageScreen(context, {}, QString(), now);
                    break;
                }
                return screen;
            },
            width, toasts);
    }

private:
    // Writes the least a signed-in till needs: a company, a site tied to it by the company's guid,
    // a user, and for each report a permission with a link to that user. Each of the first three
    // carries its own signed-in flag.
    void fill() {
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c1");
        company->isSignedIn = true;
        m_database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto site = std::make_shared<Site>();
        site->guid = QStringLiteral("s1");
        site->cguid = QStringLiteral("c1");
        site->name = QStringLiteral("Main Street");
        site->live = 1;
        site->isSignedIn = true;
        m_database.box<Site>(QStringLiteral("siteBox")).add(site);
        auto user = std::make_shared<User>();
        user->guid = QStringLiteral("u1");
        user->isSignedIn = true;
        m_database.box<User>(QStringLiteral("userBox")).add(user);
        int n = 0;
        // Sixteen names, as many as there are reports. A report added to ShotReport needs its
        // permission here as well, under the permission's own wording rather than the name in
        // shotPlace.
        for (const char *name :
             {"Sales Summary Report", "Sales Detailed Summary Report", "Sales Daily Summary Report",
              "Sales Per Customer Report", "Sales Audit Report", "In Stock Report", "Low Stock Report",
              "Movement Summary Report", "Supplier Summary Report", "Movement Audit Report",
              "Top Products Report", "Top Customers Report", "Customer Balances Report",
              "Customer Statements Report", "Customer Purchase Summary Report",
              "Customer Purchase Detailed Report"}) {
            auto permission = std::make_shared<Permission>();
            // The count goes up here and is used again for the link, so a permission and its link
            // share a number: p1 with up1, p2 with up2. What ties them together is the
            // permission's guid, copied into the link below.
            permission->guid = QStringLiteral("p%1").arg(++n);
            permission->name = QString::fromLatin1(name);
            m_database.box<Permission>(QStringLiteral("permissionBox")).add(permission);
            auto link = std::make_shared<UserPermission>();
            link->guid = QStringLiteral("up%1").arg(n);
            link->userGuid = QStringLiteral("u1");
            link->permissionGuid = permission->guid;
            m_database.box<UserPermission>(QStringLiteral("userPermissionBox")).add(link);
        }
    }

    // The first load's wait outlasts the shot however slow the machine.
    ScopedDurationScale m_heldBack{1000.0};
    ToastPresenter &m_toasts;
    // Members are destroyed in reverse order, so the folder declared before the database outlives
    // it, and the database outlives the registry that works on it. m_fakes takes its path from the
    // folder and must stay below it for the same reason.
    QTemporaryDir m_dir;
    db::BoxDatabase m_database;
    // Declared before m_analytics, whose initializer is given it.
    ShotAnalytics m_silent;
    AnalyticsService m_analytics{m_silent};
    ShotToasts m_quiet;
    test::FakePlatformServices m_fakes{m_dir.path()};
    std::unique_ptr<StoreRegistry> m_registry;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ScreenContext> m_context;
    // A child of the world, yet deleted by hand in the destructor so that it goes before the
    // members do.
    QStackedWidget *m_stack = nullptr;
    QWidget *m_shown = nullptr;
    // Set by chooseReport alone. Being a QPointer, it turns null by itself when the screen is
    // deleted, for instance if a tab replaced its report.
    QPointer<ReportScreen> m_report;
};

} // namespace

// Appends the report shots to the list without building any widget. Each entry has a name and a
// function that builds the world once the gallery has a toast presenter to give it; some have a
// second function that works on the built widget, such as scrolling it or opening a list, and
// returns the widget to shoot. The functions run after this one has returned, so they capture by
// value.
void addReportShots(std::vector<Shot> &shots) {
    // The first three reports are shot in all four states; this is the only list that includes
    // downloading. Every report, state and width makes one shot, named for example
    // sales-audit-empty-560.
    const std::pair<ShotReport, const char *> reports[] = {{ShotReport::summary, "sales-summary"},
                                                           {ShotReport::audit, "sales-audit"},
                                                           {ShotReport::perCustomer, "sales-per-customer"}};
    const std::pair<ShotState, const char *> states[] = {{ShotState::rows, "rows"},
                                                         {ShotState::loading, "loading"},
                                                         {ShotState::empty, "empty"},
                                                         {ShotState::downloading, "downloading"}};
    for (const auto &[report, reportName] : reports)
        for (const auto &[state, stateName] : states)
            for (const int width : screenWidths())
                shots.push_back({QStringLiteral("%1-%2-%3")
                                     .arg(QLatin1String(reportName), QLatin1String(stateName))
                                     .arg(width),
                                 [report, state, width](ToastPresenter &toasts) -> QWidget * {
                                     return ReportsWorld::report(report, state, width, toasts);
                                 }});

    // The reports of this round, each at its widths and states.
    const struct {
        ShotReport report;
        const char *name;
        std::vector<int> widths;
        std::vector<ShotState> states;
    } more[] = {
        {ShotReport::daily, "sales-daily-summary", screenWidths(), {ShotState::rows, ShotState::empty}},
        {ShotReport::detailed, "sales-detailed-summary", screenWidths({590}), {ShotState::rows}},
        {ShotReport::topProducts, "top-products", screenWidths(), {ShotState::rows, ShotState::empty}},
        {ShotReport::topCustomers, "top-customers", screenWidths(), {ShotState::rows, ShotState::empty}},
        {ShotReport::inStock,
         "in-stock",
         screenWidths(),
         {ShotState::rows, ShotState::loading, ShotState::empty}},
        {ShotReport::lowStock, "low-stock", screenWidths(), {ShotState::rows, ShotState::empty}},
        {ShotReport::movementSummary, "movement-summary", screenWidths(), {ShotState::rows, ShotState::empty}},
        {ShotReport::supplierSummary, "supplier-summary", screenWidths(), {ShotState::rows, ShotState::empty}},
        {ShotReport::itemAudit, "item-audit", screenWidths(), {ShotState::rows, ShotState::empty}},
        {ShotReport::balances, "customer-balances", screenWidths(), {ShotState::rows, ShotState::empty}},
        {ShotReport::statement, "customer-statement", screenWidths(), {ShotState::rows, ShotState::empty}},
        {ShotReport::purchaseSummary, "purchase-summary", screenWidths(), {ShotState::rows, ShotState::empty}},
        {ShotReport::purchaseDetailed, "purchase-detailed", screenWidths(), {ShotState::rows, ShotState::empty}},
    };
    // Runs through each report's own states and widths, unlike the loop above, where every report
    // had the same ones.
    for (const auto &entry : more)
        for (const ShotState state : entry.states)
            for (const int width : entry.widths) {
                // Knows three states only: whatever is neither rows nor loading is named "empty".
                // No entry of the table asks for downloading; one that did would need its own name
                // here first, or its shot would be labelled as the empty one.
                const QString stateName = state == ShotState::rows      ? QStringLiteral("rows")
                                          : state == ShotState::loading ? QStringLiteral("loading")
                                                                        : QStringLiteral("empty");
                // Copies entry.report into the function instead of capturing the entry, because
                // the table is a local of addReportShots.
                shots.push_back(
                    {QStringLiteral("%1-%2-%3").arg(QLatin1String(entry.name), stateName).arg(width),
                     [report = entry.report, state, width](ToastPresenter &toasts) -> QWidget * {
                         return ReportsWorld::report(report, state, width, toasts);
                     }});
            }
    // Every report with its rows in the whole main window, at the window's opening size and the
    // shell's other widths, the sidebar open and folded where that changes the report's width;
    // one report of each group at 960 as well with the sidebar's panel over it.
    const std::pair<ShotReport, const char *> all[] = {
        {ShotReport::summary, "sales-summary"},
        {ShotReport::audit, "sales-audit"},
        {ShotReport::perCustomer, "sales-per-customer"},
        {ShotReport::daily, "sales-daily-summary"},
        {ShotReport::detailed, "sales-detailed-summary"},
        {ShotReport::topProducts, "top-products"},
        {ShotReport::topCustomers, "top-customers"},
        {ShotReport::inStock, "in-stock"},
        {ShotReport::lowStock, "low-stock"},
        {ShotReport::movementSummary, "movement-summary"},
        {ShotReport::supplierSummary, "supplier-summary"},
        {ShotReport::itemAudit, "item-audit"},
        {ShotReport::balances, "customer-balances"},
        {ShotReport::statement, "customer-statement"},
        {ShotReport::purchaseSummary, "purchase-summary"},
        {ShotReport::purchaseDetailed, "purchase-detailed"},
    };
    for (const auto &[report, reportName] : all) {
        // A fresh copy for each report, so that the extra width added below does not carry over to
        // the next one.
        std::vector<ShellWidth> widths = shellWidths();
        // One report from each of the groups 1 to 5 of shotPlace. Together with the six common
        // widths this makes 16 * 6 + 5 = 101 shots of the whole window.
        if (report == ShotReport::summary || report == ShotReport::inStock || report == ShotReport::itemAudit ||
            report == ShotReport::topProducts || report == ShotReport::balances)
            widths.push_back({960, ShotSidebar::open, "960-panel"});
        // The entry is captured as a copy, since the vector it comes from is gone after this round
        // of the outer loop.
        for (const ShellWidth &at : widths)
            shots.push_back({QStringLiteral("shell-%1-%2").arg(QLatin1String(reportName), QLatin1String(at.name)),
                             [report, at](ToastPresenter &toasts) -> QWidget * {
                                 return ReportsWorld::inShell(report, at.width, at.sidebar, toasts);
                             }});
    }
    // The stock and the movement reports as the Reports tab shows them, beside or under its
    // sidebar, in the body of a window 800 high (under the navigation bar, over the bottom tab
    // bar): below 960 the stacked filters push the report down the scrolling page.
    const std::pair<const char *, const char *> framed[] = {{"In Stock", "in-stock"}, {"Item Audit", "item-audit"}};
    for (const auto &[report, name] : framed)
        for (const int width : screenWidths())
            shots.push_back({QStringLiteral("reports-tab-%1-%2").arg(QLatin1String(name)).arg(width),
                             [width, report](ToastPresenter &toasts) -> QWidget * {
                                 // Builds the world directly instead of through
                                 // ReportsWorld::report, so no answer is handed in and the report
                                 // is shot while its first load is waiting. The heights are the
                                 // same as in bodyHeight and must change together with it.
                                 auto *world = new ReportsWorld(
                                     [](ScreenContext &context) -> QWidget * {
                                         return new ReportsScreen(context, 2, {},
                                                                  QStringLiteral("https://till.example.test"));
                                     },
                                     width, toasts, width < 1367 ? 640 : 715);
                                 auto *home = static_cast<ReportsScreen *>(world->shown());
                                 // The stock reports' tab opens first; Item Audit is a movement report.
                                 if (QString::fromLatin1(report) == QLatin1String("Item Audit"))
                                     home->selectTab(3);
                                 // The tabs are looked for after the pause, when the one selected
                                 // has had time to come up; the name is then offered to each tab
                                 // found, as chooseReport does.
                                 pause(50);
                                 for (ReportTabScreen *tab : home->findChildren<ReportTabScreen *>())
                                     tab->selectReport(QString::fromLatin1(report));
                                 return world;
                             }});
    // The Item Audit's product chooser open over the report's products at the wide widths: its box
    // stays inside the window, as tall as its rows.
    for (const int width : {1440, 1280})
        shots.push_back({QStringLiteral("item-audit-product-chooser-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             ReportsWorld *world =
                                 ReportsWorld::report(ShotReport::itemAudit, ShotState::rows, width, toasts);
                             // The products go into the catalogue while the world is being built,
                             // ahead of the second function that opens the list, so that the
                             // chooser has them to offer when it opens.
                             world->storeProducts(
                                 {"House Blend Coffee Beans 250g", "Full Cream Milk 1 litre"});
                             return world;
                         },
                         [](QWidget *built) -> QWidget * {
                             // The list is opened on the built widget. If the report had no
                             // product chooser, the shot would show the report without an open
                             // list rather than stop the gallery.
                             if (auto *chooser = built->findChild<VDropdownProductSelect *>())
                                 chooser->dropdown().showDropdownDialog();
                             pause(100);
                             return built;
                         }});
    // The detailed summary scrolled down to its second store, and with its figures scrolled sideways.
    for (const int width : {1440, 560})
        shots.push_back({QStringLiteral("sales-detailed-summary-scrolled-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             return ReportsWorld::report(ShotReport::detailed, ShotState::rows, width,
                                                         toasts);
                         },
                         [](QWidget *built) -> QWidget * {
                             // Both casts rest on the function above: it returns a ReportsWorld,
                             // and the report it chose is the detailed summary. Another report in
                             // that function needs another type here.
                             auto *world = static_cast<ReportsWorld *>(built);
                             auto *screen = static_cast<SalesDetailedSummaryScreen *>(world->reportShown());
                             // Where the filters scroll away with the page (560), the page at its end.
                             const QString name = QStringLiteral("reportScreenPage");
                             if (const auto *page = screen->findChild<QScrollArea *>(name))
                                 page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
                             // Goes three fifths of the way down the body. The multiplication has
                             // to come first in whole numbers: a maximum of 1000 gives 600, while
                             // 3 / 5 taken first would be 0 and leave the body at its top.
                             QScrollBar *down = screen->body().verticalScrollBar();
                             down->setValue(down->maximum() * 3 / 5);
                             // Each table scrolls its figures by its own bar, so every one of them
                             // is moved to its right end; moving one alone would leave the others
                             // at their first columns.
                             for (ReportSplitTable *table : screen->body().tables())
                                 table->figuresView().horizontalScrollBar()->setValue(
                                     table->figuresView().horizontalScrollBar()->maximum());
                             return built;
                         }});

    // At 560 the filters stack over the report and scroll away with the page: the page scrolled to
    // its end, where the report fills the view.
    for (const auto &[report, name] : {std::pair{ShotReport::inStock, "in-stock"},
                                       std::pair{ShotReport::audit, "sales-audit"},
                                       std::pair{ShotReport::balances, "customer-balances"}})
        shots.push_back({QStringLiteral("shell-%1-560-scrolled").arg(QLatin1String(name)),
                         [report](ToastPresenter &toasts) -> QWidget * {
                             return ReportsWorld::inShell(report, 560, ShotSidebar::asPlaced, toasts);
                         },
                         [](QWidget *built) -> QWidget * {
                             // Finds the scrolling page by its object name, so the name must match
                             // the one the report screen gives it. Where there is no such page,
                             // nothing scrolls and the shot shows the top.
                             const QString name = QStringLiteral("reportScreenPage");
                             if (const auto *page = built->findChild<QScrollArea *>(name))
                                 page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
                             pause(30);
                             return built;
                         }});

    // The audit's and the per customer report's basket cards in sight: the body scrolled down to
    // its first basket's lines and footer (at 560 scrolling sideways, the names whole).
    for (const auto &[report, name] : {std::pair{ShotReport::audit, "sales-audit"},
                                       std::pair{ShotReport::perCustomer, "sales-per-customer"}})
        for (const int width : {1280, 960, 560})
            shots.push_back({QStringLiteral("%1-baskets-%2").arg(QLatin1String(name)).arg(width),
                             [report, width](ToastPresenter &toasts) -> QWidget * {
                                 return ReportsWorld::report(report, ShotState::rows, width, toasts);
                             },
                             [](QWidget *built) -> QWidget * {
                                 if (auto *body = built->findChild<SalesAuditBody *>()) {
                                     const auto &rows = body->rows();
                                     // Walks the rows from the top and stops at the first basket
                                     // header, which is then placed at the top edge of the view.
                                     // Without the break the body would end at the last basket
                                     // instead. If there is no basket at all, the body stays where
                                     // it is.
                                     for (size_t row = 0; row < rows.size(); ++row)
                                         if (rows[row].kind == AuditRowKind::basketHeader) {
                                             // Qt keeps the value within the bar's range, so a
                                             // header close to the end scrolls the body as far as
                                             // it goes and no further.
                                             body->verticalScrollBar()->setValue(body->rowTop(row));
                                             break;
                                         }
                                 }
                                 pause(30);
                                 return built;
                             }});

    // The home at 1300 (sidebar inline), 1200 (menu button, sidebar away) and 1100 (the panel in
    // over the dimmed tab).
    for (const int width : {1300, 1200, 1100})
        shots.push_back({QStringLiteral("reports-home-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             // Shows the Reports home on its sales tab at the default height, with
                             // no answer handed in, since the subject here is the sidebar and not
                             // a report.
                             return new ReportsWorld(
                                 [](ScreenContext &context) -> QWidget * {
                                     return new ReportsScreen(context, 1, {},
                                                              QStringLiteral("https://till.example.test"));
                                 },
                                 width, toasts);
                         },
                         [width](QWidget *built) -> QWidget * {
                             // Of the three widths only 1100 passes, so the panel is opened there;
                             // 1200 itself is left with the sidebar away.
                             if (width < 1200) {
                                 auto *home = static_cast<ReportsScreen *>(
                                     static_cast<ReportsWorld *>(built)->shown());
                                 // Has to last over the opening and the pause, as in placeSidebar;
                                 // the end of this block lifts it again.
                                 const ScopedDurationScale quick(0.001); // the panel slides in at once
                                 home->frame().open();
                                 pause(50); // the slide's ticks
                             }
                             return built;
                         }});

    // The name paired with each tab is the start of its shots' names, so ReportsWorld::tab at 560
    // for the first one gives report-tab-sales-560.
    const std::pair<ShotTab, const char *> tabs[] = {{ShotTab::sales, "report-tab-sales"},
                                                     {ShotTab::topSell, "report-tab-top-sell"},
                                                     {ShotTab::stock, "report-tab-stock"},
                                                     {ShotTab::movements, "report-tab-movements"},
                                                     {ShotTab::community, "report-tab-community"}};
    for (const auto &[tab, name] : tabs)
        for (const int width : screenWidths())
            shots.push_back({QStringLiteral("%1-%2").arg(QLatin1String(name)).arg(width),
                             [tab, width](ToastPresenter &toasts) -> QWidget * {
                                 return ReportsWorld::tab(tab, width, toasts);
                             }});
}

} // namespace vantro::shots
