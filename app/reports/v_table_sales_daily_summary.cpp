/*
 * Lays out sales per day with one column for each tender found in the data. The tender keys are
 * gathered first, because they decide both the headings and the cells; each row is then built from
 * the same list, so headings and figures stay in step. The finished rows go into the model before
 * the view and its column fitting are set up.
 */
#include "reports/v_table_sales_daily_summary.h"

#include "components/column_fit.h"
#include "platform/json.h"
#include "reports/report_parts.h"
#include "reports/report_values.h"

#include <QHeaderView>
#include <QSet>

namespace vantro {

namespace {

// Two columns stand before the tenders and four after them, so three tenders make nine columns.
// dailyCells has to write its texts in this same order.
std::vector<ReportColumn> dailyColumns(const QStringList &tenders) {
    std::vector<ReportColumn> columns{{QStringLiteral("Date")}, {QStringLiteral("Sales"), true}};
    for (const QString &tender : tenders)
        columns.push_back({tender, true});
    for (const char *heading : {"Discount", "Total", "GP Amount", "GP %"})
        columns.push_back({QString::fromLatin1(heading), true});
    return columns;
}

QStringList dailyCells(const QString &date, const Json &day, const QStringList &tenders) {
    QStringList cells{date, shownAsSent(reportMember(day, "sales"), QStringLiteral("0"))};
    const Json *held = reportMember(day, "tenders");
    // A day without this tender, or without any tenders, still gets a cell from a null value;
    // leaving it out would shift every later figure one column to the left.
    for (const QString &tender : tenders)
        cells << formatToTwoDecimals(held ? reportMember(*held, tender.toUtf8().constData()) : nullptr);
    for (const char *key : {"discount", "total", "gp_amount"})
        cells << formatToTwoDecimals(reportMember(day, key));
    cells << formatPercentTwoDecimals(reportMember(day, "gp_percent"));
    return cells;
}

} // namespace

// Keys keep the order in which they are first met, days before totals: a day with "card" and
// "cash" followed by one with "cash" and "eft" gives card, cash, eft. Totals are read too, so a
// tender found only there still gets its column.
QStringList VTableSalesDailySummary::extractTenderKeys(const Json &days, const Json &totals) {
    QStringList keys;
    QSet<QString> seen;
    auto addFrom = [&](const Json &entry) {
        const Json *tenders = reportMember(entry, "tenders");
        if (!tenders || !tenders->is_object())
            return;
        for (auto it = tenders->begin(); it != tenders->end(); ++it) {
            const QString key = fromStd(it.key());
            if (!seen.contains(key)) {
                seen.insert(key);
                keys << key;
            }
        }
    };
    if (days.is_object())
        for (const Json &day : days)
            addFrom(day);
    addFrom(totals);
    return keys;
}

// m_tenderKeys has to be declared before m_model in the class: members are initialised in
// declaration order, and dailyColumns reads the keys.
VTableSalesDailySummary::VTableSalesDailySummary(const Json &days, const Json &totals, QWidget *parent)
    : QTableView(parent)
    , m_tenderKeys(extractTenderKeys(days, totals))
    , m_model(new ReportTableModel(dailyColumns(m_tenderKeys), this)) {
    setObjectName(QStringLiteral("salesDailySummaryTable"));
    std::vector<ReportTableModel::Row> rows;
    // Days that are not an object give no rows, yet a total row can still follow; the object's
    // keys serve as the dates.
    if (days.is_object()) {
        rows.reserve(days.size() + 1);
        for (auto it = days.begin(); it != days.end(); ++it)
            rows.push_back({dailyCells(fromStd(it.key()), it.value(), m_tenderKeys), false});
    }
    if (totals.is_object() && !totals.empty())
        rows.push_back({dailyCells(QStringLiteral("Total"), totals, m_tenderKeys), true});
    m_model->setRows(std::move(rows));
    setModel(m_model);
    verticalHeader()->hide();
    // Dates, tenders and figures whole, the rest of the width shared out; as tall as its rows.
    auto *fit = new ColumnFit(*this, true);
    // Runs over the model's own column count, so the tender columns get their heading's width as
    // their least as well.
    for (int column = 0; column < m_model->columnCount(); ++column)
        fit->setLeast(column, reportHeadingWidth(*m_model, column));
    fit->setHeightToRows();
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

} // namespace vantro
