/*
 * Shows the best-selling products and the best customers in order of rank. Both constructors first
 * ask rankedEntries for pointers to the entries in sorted order, then read each entry once into a
 * row of text. The pointers lead into the caller's JSON and are used only while the constructor
 * runs, whereas the rows hold text of their own. The shown rank is the value as sent; the number
 * worked out for sorting is not displayed.
 */
#include "reports/v_table_top_sellers.h"

#include "platform/json.h"
#include "reports/report_parts.h"
#include "reports/report_values.h"

#include <algorithm>
#include <limits>

namespace vantro {

namespace {

constexpr int kTopNameWidth = 200;

// Gives the number to sort by, whether the rank was sent as a number or as text, so 10 sent as
// text still sorts after 9 rather than before it.
double topRank(const Json &entry) {
    const Json *rank = reportMember(entry, "rank");
    if (rank && rank->is_number())
        return rank->get<double>();
    // The starting 0 is returned only if the reader reports success, so text that can't be read
    // does not pass for rank 0.
    double number = 0;
    if (rank && rank->is_string() && readReportDecimal(fromStd(rank->get<std::string>()), number))
        return number;
    // Infinity is greater than any finite rank, so an entry whose rank is absent, null or
    // unreadable lands at the end.
    return std::numeric_limits<double>::infinity();
}

} // namespace

// The result points into the given JSON and owns nothing, so that JSON must stay alive and
// unchanged while the pointers are in use. Anything but a list or an object gives an empty result.
std::vector<const Json *> rankedEntries(const Json &entries) {
    std::vector<std::pair<double, const Json *>> keyed;
    if (entries.is_array() || entries.is_object()) {
        keyed.reserve(entries.size());
        // The loop must go by reference: the address of a copy would be dead after each turn.
        for (const Json &entry : entries)
            keyed.emplace_back(topRank(entry), &entry);
    }
    // Stability keeps equal ranks in the order received. Ranks 2, none, 1, 2 get the keys 2,
    // infinity, 1, 2 and come out as third, first, fourth, second entry.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<const Json *> ordered;
    ordered.reserve(keyed.size());
    for (const auto &[rank, entry] : keyed)
        ordered.push_back(entry);
    return ordered;
}

VTableTopProducts::VTableTopProducts(const Json &products, QWidget *parent)
    : ReportSplitTable(new ReportTableModel({{QStringLiteral("Rank"), false, 60},
                                             {QStringLiteral("SKU"), false, 90},
                                             {QStringLiteral("Product"), false, kTopNameWidth, true},
                                             {QStringLiteral("Onhand"), true, 100},
                                             {QStringLiteral("Total Sold"), true, 100},
                                             {QStringLiteral("GP Amount"), true, 100},
                                             {QStringLiteral("GP %"), true, 100}}),
                       0, parent) {
    setObjectName(QStringLiteral("topProductsTable"));
    const std::vector<const Json *> ordered = rankedEntries(products);
    std::vector<ReportTableModel::Row> rows;
    rows.reserve(ordered.size());
    for (const Json *product : ordered) {
        rows.push_back(
            {{shownAsSent(reportMember(*product, "rank")), shownAsSent(reportMember(*product, "sku")),
              shownAsSent(reportMember(*product, "name")), shownAsSent(reportMember(*product, "onhand")),
              formatToTwoDecimals(reportMember(*product, "total_sold")),
              formatToTwoDecimals(reportMember(*product, "gp_amount")),
              formatToTwoDecimals(reportMember(*product, "gp_percent"))},
             false});
    }
    // The index of the Product column, which is 2 here because Rank and SKU stand before it.
    setRows(std::move(rows), 2);
}

VTableTopCustomers::VTableTopCustomers(const Json &customers, QWidget *parent)
    : ReportSplitTable(new ReportTableModel({{QStringLiteral("Rank"), false, 60},
                                             {QStringLiteral("Customer"), false, kTopNameWidth, true},
                                             {QStringLiteral("Sale Count"), true, 100},
                                             {QStringLiteral("Total Value"), true, 120},
                                             {QStringLiteral("Average Value"), true, 120}}),
                       0, parent) {
    setObjectName(QStringLiteral("topCustomersTable"));
    // The list holds all customers at once, so its height is not tied to the number of rows.
    setSizedToRows(false);
    const std::vector<const Json *> ordered = rankedEntries(customers);
    std::vector<ReportTableModel::Row> rows;
    rows.reserve(ordered.size());
    // Stands in for a missing total or average, which are otherwise shown as sent and not rounded.
    const QString zero = QStringLiteral("0.00");
    for (const Json *customer : ordered) {
        rows.push_back(
            {{shownAsSent(reportMember(*customer, "rank")), shownAsSent(reportMember(*customer, "name")),
              formatToTwoDecimals(reportMember(*customer, "sale_count")),
              shownAsSent(reportMember(*customer, "total_value"), zero),
              shownAsSent(reportMember(*customer, "avg_value"), zero)},
             false});
    }
    setRows(std::move(rows), 1);
}

} // namespace vantro
