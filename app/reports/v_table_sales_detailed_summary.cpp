#include "reports/v_table_sales_detailed_summary.h"

#include "components/theme/theme_service.h"
#include "platform/json.h"
#include "reports/report_parts.h"
#include "reports/report_values.h"

#include <algorithm>

namespace vantro {

namespace {

// The first column stands still at the left, as wide in both tables (at least 80, and the width
// of the totals' heading "Grand Total" on one line, which is not cut while the figures scroll) so
// that the figures line up; the product's name is the first of the figures' half, the column that
// gives way (down to its floor) before a figure is cut.
constexpr int kDetailedFirstLeast = 80;
constexpr int kDetailedProductFloor = 80;

int detailedFirstWidth() {
    static const int width = [] {
        const ReportTableModel heading({{QStringLiteral("Grand Total")}});
        return std::max(kDetailedFirstLeast, reportHeadingWidth(heading, 0));
    }();
    return width;
}

std::vector<ReportColumn> detailedColumns(const QString &first, const QString &second) {
    std::vector<ReportColumn> columns{{first, false, detailedFirstWidth()},
                                      {second, false, kDetailedProductFloor, true}};
    for (const char *heading :
         {"Qty", "On Hand", "Discount", "Cost", "Sell Excl", "VAT", "Sell", "GP Amount"})
        columns.push_back({QString::fromLatin1(heading), true, 80});
    columns.push_back({QStringLiteral("GP %"), true, 80});
    return columns;
}

QStringList detailedFigures(const Json &row) {
    QStringList cells{formatToThreeDecimals(reportMember(row, "qty"))};
    for (const char *key : {"onhand", "discount", "cost", "sell_excl", "vat", "sell", "gp_amount"})
        cells << formatToTwoDecimals(reportMember(row, key));
    cells << formatPercentTwoDecimals(reportMember(row, "gp_percent"));
    return cells;
}

} // namespace

VTableSalesDetailedSummary::VTableSalesDetailedSummary(const std::vector<const Json *> &lines,
                                                       const Json &categoryTotals, QWidget *parent)
    : ReportSplitTable(
          new ReportTableModel(detailedColumns(QStringLiteral("SKU"), QStringLiteral("Product"))), 1,
          parent) {
    setObjectName(QStringLiteral("salesDetailedSummaryTable"));
    std::vector<ReportTableModel::Row> rows;
    rows.reserve(lines.size() + 1);
    for (const Json *line : lines) {
        const QString name =
            shownAsSent(reportMember(*line, "product_name"), QStringLiteral("Unknown Product"));
        rows.push_back(
            {QStringList{shownAsSent(reportMember(*line, "sku")), name} + detailedFigures(*line), false});
    }
    if (categoryTotals.is_object() && !categoryTotals.empty())
        rows.push_back(
            {QStringList{QStringLiteral("Total"), QString()} + detailedFigures(categoryTotals), true});
    setRows(std::move(rows), 1);
}

VTableSalesDetailedSummaryTotals::VTableSalesDetailedSummaryTotals(const Json &totals, QWidget *parent)
    : ReportSplitTable(new ReportTableModel(detailedColumns(QStringLiteral("Grand Total"), QString())), 1,
                       parent) {
    setObjectName(QStringLiteral("salesDetailedSummaryTotals"));
    QStringList cells{QStringLiteral("Total"), QString(),
                      shownAsSent(reportMember(totals, "qty"), QStringLiteral("0.00")),
                      shownAsSent(reportMember(totals, "onhand"))};
    for (const char *key : {"discount", "cost", "sell_excl", "vat", "sell", "gp_amount"})
        cells << shownAsSent(reportMember(totals, key), QStringLiteral("0.00"));
    cells << formatPercentAsSent(reportMember(totals, "gp_percent"));
    model().setRows({{cells, true}});
    setBackground(ThemeService::current().primaryContainer);
}

} // namespace vantro
