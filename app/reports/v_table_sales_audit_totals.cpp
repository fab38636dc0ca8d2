/*
 * Builds the one-row model of a store's totals and hands it to ReportSplitTable, which does the
 * displaying; the constructor adds only a name and a fixed row height.
 */
#include "reports/v_table_sales_audit_totals.h"

#include "platform/json.h"
#include "reports/report_parts.h"
#include "reports/report_values.h"

namespace vantro {

namespace {

// The cells have to follow the headings one for one: the store's name, seven figures and the
// percentage fill the nine columns. The figures are shown as they were sent, without rounding to
// two decimals, so a quantity of 3 stays "3". The model is made without a parent and goes straight
// to the base class.
ReportTableModel *auditTotalsModel(const QString &storeName, const Json &totals) {
    auto *model = new ReportTableModel({{QStringLiteral("Grand Total"), false, 200},
                                        {QStringLiteral("Qty"), true, 80},
                                        {QStringLiteral("Discount"), true, 80},
                                        {QStringLiteral("Cost"), true, 80},
                                        {QStringLiteral("Sell Excl"), true, 80},
                                        {QStringLiteral("VAT"), true, 80},
                                        {QStringLiteral("Sell"), true, 80},
                                        {QStringLiteral("GP Amount"), true, 80},
                                        {QStringLiteral("GP %"), true, 80}});
    QStringList cells{storeName};
    // As sent; a figure the back end left out shows as 0.00.
    for (const char *key : {"qty", "discount", "cost", "sell_excl", "vat", "sell", "gp_amount"})
        cells << shownAsSent(reportMember(totals, key), QStringLiteral("0.00"));
    cells << formatPercentAsSent(reportMember(totals, "gp_percent"));
    // The `true` makes this single row bold.
    model->setRows({{cells, true}});
    return model;
}

} // namespace

VTableSalesAuditTotals::VTableSalesAuditTotals(const QString &storeName, const Json &totals, QWidget *parent)
    : ReportSplitTable(auditTotalsModel(storeName, totals), 1, parent) {
    setObjectName(QStringLiteral("salesAuditTotals"));
    setFixedRowHeight(kRowHeight);
}

} // namespace vantro
