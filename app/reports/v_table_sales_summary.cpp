/*
 * Fills a read-only Qt table with one row per store and a closing totals row. The constructor
 * fixes the headings, the width rules and the scrolling once, and setReport can then be called for
 * each new answer. Stores and totals go through the same cell builder, so a figure is formatted
 * alike in both kinds of row. The view and its model stay in place between reports and only the
 * rows change.
 */
#include "reports/v_table_sales_summary.h"

#include "components/column_fit.h"
#include "platform/json.h"
#include "reports/report_name_fit.h"
#include "reports/report_parts.h"
#include "reports/report_values.h"

#include <QHeaderView>
#include <algorithm>

namespace vantro {

namespace {

// The cells must come in the order of the constructor's headings, since they are matched by
// position: the store, total_sales, six amounts and the percentage make nine cells for nine
// columns.
QStringList summaryCells(const Json &row, const QString &store) {
    QStringList cells{store, shownAsSent(reportMember(row, "total_sales"))};
    for (const char *key : {"discount", "cost", "sell_excl", "vat", "sell", "gp_amount"})
        cells << formatToTwoDecimals(reportMember(row, key));
    cells << formatPercentTwoDecimals(reportMember(row, "gp_percent"));
    return cells;
}

} // namespace

VTableSalesSummary::VTableSalesSummary(QWidget *parent)
    : QTableView(parent)
    , m_model(new ReportTableModel({{QStringLiteral("Store")},
                                    {QStringLiteral("Total Sales"), true},
                                    {QStringLiteral("Discount"), true},
                                    {QStringLiteral("Cost"), true},
                                    {QStringLiteral("Sell Excl"), true},
                                    {QStringLiteral("VAT"), true},
                                    {QStringLiteral("Sell"), true},
                                    {QStringLiteral("GP Amount"), true},
                                    {QStringLiteral("GP %"), true}},
                                   this)) {
    setObjectName(QStringLiteral("salesSummaryTable"));
    setModel(m_model);
    verticalHeader()->hide();
    // Every figure and heading whole, the store's name cut only when nothing is free; below that
    // the table scrolls sideways. As tall as its rows.
    auto *fit = new ColumnFit(*this, true);
    fit->setMayCut(0);
    // Column 0 may not go below the larger of the cut floor and its heading's width. The others
    // pass 0 as the floor, so their heading's width alone decides.
    for (int column = 0; column < m_model->columnCount(); ++column)
        fit->setLeast(column, std::max(column == 0 ? ColumnFit::kCutFloor : 0, reportHeadingWidth(*m_model, column)));
    fit->setHeightToRows();
    // The store's name is cut only while that brings the figures into sight.
    new ReportNameFit(*this, *fit, {{0, std::max(ColumnFit::kCutFloor, reportHeadingWidth(*m_model, 0))}}, 1);
    // Qt's per-item scrolling would jump a whole column or row at a time, which is coarse when
    // columns are wide.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(true);
}

void VTableSalesSummary::setReport(const Json &sites, const Json &totals) {
    std::vector<ReportTableModel::Row> rows;
    for (const Json &site : sites)
        rows.push_back({summaryCells(site, reportText(site, "site_name")), false});
    // Null totals, or an empty object, add no row. Two stores with filled totals give three rows,
    // the last one marked true for bold.
    if (totals.is_object() && !totals.empty())
        rows.push_back({summaryCells(totals, QStringLiteral("Total")), true});
    m_model->setRows(std::move(rows));
}

} // namespace vantro
