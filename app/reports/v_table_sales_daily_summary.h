// The sales daily summary's table: "Date", "Sales", one column per tender label, "Discount",
// "Total", "GP Amount" and "GP %"; one row per day in the order the report holds them, then a bold
// "Total" row when the totals are not empty. The tender columns are worked out once, when the
// table is made for an answer: every label of the days' tenders in the order first met, then the
// labels found only in the totals' tenders. Sales are shown as sent, the rest with two decimals
// ("0.00" for what a day lacks), GP % followed by "%".
#pragma once

#include "platform/json_fwd.h"

#include <QStringList>
#include <QTableView>

namespace vantro {

class ReportTableModel;

class VTableSalesDailySummary : public QTableView {
    Q_OBJECT
public:
    // Both objects as decoded (days keyed by their labels, and the totals); read once here.
    VTableSalesDailySummary(const Json &days, const Json &totals, QWidget *parent = nullptr);

    static QStringList extractTenderKeys(const Json &days, const Json &totals);

    const QStringList &tenderKeys() const { return m_tenderKeys; }
    const ReportTableModel &rows() const { return *m_model; }

private:
    QStringList m_tenderKeys;
    ReportTableModel *m_model;
};

} // namespace vantro
