/*
 * Turns movement figures from the back end into table rows of finished text. Both tables work
 * alike: the constructor hands its columns to the base class, builds a row per store or document,
 * adds the total row if there are totals, and passes them all to setRows. The three amounts come
 * from movementAmounts, and the line counts from formatNoDecimals.
 */
#include "reports/v_table_movements.h"

#include "platform/json.h"
#include "reports/report_parts.h"
#include "reports/report_values.h"

#include <cmath>

namespace vantro {

// Integers are passed on without a detour through double, which can't hold every whole number
// above 2^53. Other finite numbers and texts that read as a number are rounded, so 2.6 becomes
// "3". Null, booleans, unreadable text and non-finite numbers fall through to "0".
QString formatNoDecimals(const Json *value) {
    double number = 0;
    if (value && value->is_number_integer())
        return shownAsSent(value);
    if (value && value->is_number_float() && std::isfinite(value->get<double>()))
        return fixedDecimals(value->get<double>(), 0);
    if (value && value->is_string() && readReportDecimal(fromStd(value->get<std::string>()), number))
        return fixedDecimals(number, 0);
    return QStringLiteral("0");
}

namespace {

// The keys must stay in the order of the "Excl.", "VAT" and "Incl." columns that end both tables,
// because cells are matched to columns by position.
QStringList movementAmounts(const Json &row) {
    QStringList cells;
    for (const char *key : {"excl", "vat", "incl"})
        cells << formatNumberTwoDecimals(reportMember(row, key));
    return cells;
}

} // namespace

VTableMovementSummary::VTableMovementSummary(const Json &sites, const Json &totals, QWidget *parent)
    : ReportSplitTable(new ReportTableModel({{QStringLiteral("Store"), false, 200, true},
                                             {QStringLiteral("Excl."), true, 110},
                                             {QStringLiteral("VAT"), true, 110},
                                             {QStringLiteral("Incl."), true, 110}}),
                       0, parent) {
    setObjectName(QStringLiteral("movementSummaryTable"));
    std::vector<ReportTableModel::Row> rows;
    if (sites.is_array())
        for (const Json &site : sites)
            rows.push_back(
                {QStringList{shownAsSent(reportMember(site, "site"))} + movementAmounts(site), false});
    // Null or empty totals give no total row. The label and three amounts fill the four columns.
    if (totals.is_object() && !totals.empty())
        rows.push_back({QStringList{QStringLiteral("Total")} + movementAmounts(totals), true});
    setRows(std::move(rows), -1);
}

VTableSuppliersSummary::VTableSuppliersSummary(const Json &orders, const Json &totals, QWidget *parent)
    : ReportSplitTable(new ReportTableModel({{QStringLiteral("Date"), false, 150},
                                             {QStringLiteral("Supplier"), false, 120, true},
                                             {QStringLiteral("Reference"), false, 110, true},
                                             {QStringLiteral("Lines"), true, 70},
                                             {QStringLiteral("Excl."), true, 110},
                                             {QStringLiteral("VAT"), true, 110},
                                             {QStringLiteral("Incl."), true, 110}}),
                       0, parent) {
    setObjectName(QStringLiteral("suppliersSummaryTable"));
    std::vector<ReportTableModel::Row> rows;
    if (orders.is_array())
        for (const Json &order : orders)
            rows.push_back({QStringList{shownAsSent(reportMember(order, "created_at")),
                                        shownAsSent(reportMember(order, "supplier")),
                                        shownAsSent(reportMember(order, "reference")),
                                        formatNoDecimals(reportMember(order, "lines"))} +
                                movementAmounts(order),
                            false});
    // The two empty texts hold the places of "Supplier" and "Reference". Without them the line
    // count would land under the wrong heading: four cells here and three amounts make the seven
    // columns.
    if (totals.is_object() && !totals.empty())
        rows.push_back({QStringList{QStringLiteral("Total"), QString(), QString(),
                                    formatNoDecimals(reportMember(totals, "lines"))} +
                            movementAmounts(totals),
                        true});
    setRows(std::move(rows), 1);
}

} // namespace vantro
