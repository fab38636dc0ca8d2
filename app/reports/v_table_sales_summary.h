// The sales summary's table: one row per store in the order received ("Store", "Total Sales",
// "Discount", "Cost", "Sell Excl", "VAT", "Sell", "GP Amount", "GP %"), then a bold "Total" row when
// the totals are not empty. Total Sales is shown as sent, the amounts with two decimals and GP %
// with two decimals and "%".
#pragma once

#include "platform/json_fwd.h"

#include <QTableView>

namespace vantro {

class ReportTableModel;

class VTableSalesSummary : public QTableView {
    Q_OBJECT
public:
    explicit VTableSalesSummary(QWidget *parent = nullptr);

    // Both as decoded: a list of store objects and the totals object.
    void setReport(const Json &sites, const Json &totals);
    const ReportTableModel &rows() const { return *m_model; }

private:
    ReportTableModel *m_model;
};

} // namespace vantro
