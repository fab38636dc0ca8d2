// A store's totals in one framed box: on the left a fixed table ("Grand Total" and an empty
// heading; the store's name in bold, 200 wide, and an empty cell, 80 wide), on the right the
// figures ("Qty", "Discount", "Cost", "Sell Excl", "VAT", "Sell", "GP Amount", "GP %", 80 wide each,
// as sent; GP % with "%") scrolling sideways under a bar that is always shown. The two halves are
// two views over one model; the right one keeps its scroll position while the box lives.
#pragma once

#include "platform/json_fwd.h"

#include <QFrame>

class QTableView;

namespace vantro {

class ReportTableModel;

class VTableSalesAuditTotals : public QFrame {
    Q_OBJECT
public:
    static constexpr int kHeight = 50 + 44 + 16 + 2; // heading, row, scroll bar, frame

    VTableSalesAuditTotals(const QString &storeName, const Json &totals, QWidget *parent = nullptr);

    const ReportTableModel &model() const { return *m_model; }
    QTableView &figuresView() const { return *m_figures; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ReportTableModel *m_model;
    QTableView *m_names;
    QTableView *m_figures;
};

} // namespace vantro
