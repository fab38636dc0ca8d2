// The sales daily summary: for one store (the signed-in store at start; no "All Stores" and never
// site_filter) a row per day with its sales, tenders, discount, total and gross profit, and the
// period's totals. The table shows even when the report has no days: this report has no "No Data
// Found" card. Each answer gets a table of its own, so the tender columns always match it.
#pragma once

#include "reports/report_screen.h"

#include <memory>

namespace vantro {

class VTableSalesDailySummary;

class SalesDailySummaryScreen : public ReportScreen {
    Q_OBJECT
public:
    SalesDailySummaryScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                            QWidget *parent = nullptr);
    ~SalesDailySummaryScreen() override;

    VTableSalesDailySummary &table() const { return *m_table; }
    const Json &days() const;
    const Json &totals() const;

protected:
    ReportInputs requestInputs() const override;
    void takeAnswer(Json answer) override;
    bool hasRows() const override;
    QString dataForLog() const override;
    void applyWidth(int width) override;

private:
    void showTable();

    QWidget *m_holder;
    VTableSalesDailySummary *m_table = nullptr;
    std::unique_ptr<Json> m_days;
    std::unique_ptr<Json> m_totals;
};

} // namespace vantro
