/*
 * Builds the tables for products in stock, for their grand total and for products running low.
 * Each constructor passes its columns to the split table, turns the decoded JSON into rows of text
 * and hands these over in one call, so nothing of the JSON is kept here. The in-stock table and
 * its grand total share one column builder and one figure builder, which keeps their figures under
 * the same kind of heading.
 */
#include "reports/v_table_stock.h"

#include "components/column_fit.h"
#include "platform/json.h"
#include "reports/report_parts.h"
#include "reports/report_values.h"

#include <QTableView>

namespace vantro {

namespace {

constexpr int kStockNameWidth = 200;
// The In Stock report's names give way to the least width of a cut name before a figure is cut.
constexpr int kInStockNameLeast = ColumnFit::kCutFloor;

// Both in-stock tables take their columns from here, with only the first two headings differing.
// The seven figures ask for 100 each, 700 together, beside 90 for the first column and the cut
// floor for the name.
std::vector<ReportColumn> inStockColumns(const QString &first, const QString &second) {
    std::vector<ReportColumn> columns{{first, false, 90}, {second, false, kInStockNameLeast, true}};
    for (const char *heading : {"Unit Cost", "Unit Sell", "Onhand", "Cost", "Sell", "GP Amount", "GP %"})
        columns.push_back({QString::fromLatin1(heading), true, 100});
    return columns;
}

// The keys follow the order of the figure headings, so a change here needs the same change in
// inStockColumns. Totals are read with the same keys as products, and the percentage gets no "%"
// sign.
QStringList inStockFigures(const Json &row) {
    QStringList cells;
    for (const char *key :
         {"unit_cost", "unit_sell", "onhand", "cost", "sell", "gross_profit", "gross_profit_percent"})
        cells << formatNumberTwoDecimals(reportMember(row, key));
    return cells;
}

} // namespace

// The 0 puts no column in a still left half, so the table is one view.
VTableInStock::VTableInStock(const Json &products, const Json &totals, QWidget *parent)
    : ReportSplitTable(new ReportTableModel(inStockColumns(QStringLiteral("SKU"), QStringLiteral("Product"))),
                       0, parent) {
    setObjectName(QStringLiteral("inStockTable"));
    // Variants share the start of their names and differ at the end: a cut name keeps both ends.
    figuresView().setTextElideMode(Qt::ElideMiddle);
    std::vector<ReportTableModel::Row> rows;
    // One place more than the products, for the totals row.
    rows.reserve(products.size() + 1);
    for (const Json &product : products)
        rows.push_back({QStringList{shownAsSent(reportMember(product, "sku")),
                                    shownAsSent(reportMember(product, "name"))} +
                            inStockFigures(product),
                        false});
    if (totals.is_object() && !totals.empty())
        rows.push_back({QStringList{QStringLiteral("Total"), QString()} + inStockFigures(totals), true});
    // The 1 is the index of the Product column in the headings.
    setRows(std::move(rows), 1);
}

VTableInStockTotals::VTableInStockTotals(const Json &totals, QWidget *parent)
    : ReportSplitTable(new ReportTableModel(inStockColumns(QStringLiteral("Grand Total"), QString())), 0,
                       parent) {
    setObjectName(QStringLiteral("inStockTotals"));
    // Unlike the category's total above, this row is added without testing for empty totals. There
    // is no product name here, so -1 stands where the other tables give the name column's index.
    setRows({{QStringList{QStringLiteral("Total"), QString()} + inStockFigures(totals), true}}, -1);
}

VTableLowStock::VTableLowStock(const Json &lowStock, QWidget *parent)
    : ReportSplitTable(new ReportTableModel({{QStringLiteral("SKU"), false, 90},
                                             {QStringLiteral("Product"), false, kStockNameWidth, true},
                                             {QStringLiteral("Threshold"), true, 90},
                                             {QStringLiteral("Onhand"), true, 90}}),
                       0, parent) {
    setObjectName(QStringLiteral("lowStockTable"));
    // Unlike the in-stock tables, this one does not take its height from its rows, so a long list
    // does not stretch the page.
    setSizedToRows(false);
    std::vector<ReportTableModel::Row> rows;
    rows.reserve(lowStock.size());
    for (const Json &product : lowStock)
        rows.push_back(
            {{shownAsSent(reportMember(product, "sku")), shownAsSent(reportMember(product, "name")),
              formatNumberTwoDecimals(reportMember(product, "low_stock_warning_amount")),
              formatNumberTwoDecimals(reportMember(product, "onhand"))},
             false});
    // No totals row is added, so there are exactly as many rows as products received.
    setRows(std::move(rows), 1);
}

} // namespace vantro
