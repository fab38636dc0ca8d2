// The sales summary report: the frame's store filter ("All Stores" first, no store chosen at
// start) over one table of the stores' figures and their total.
#pragma once

#include "reports/report_screen.h"

#include <memory>

namespace vantro {

class VTableSalesSummary;

class SalesSummaryScreen : public ReportScreen {
    Q_OBJECT
public:
    // Starts the first fetch at once (it sends after the first-load wait).
    SalesSummaryScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                       QWidget *parent = nullptr);
    ~SalesSummaryScreen() override;

    VTableSalesSummary &table() const { return *m_table; }
    // The last answer's store rows and totals (empty at start).
    const Json &sites() const;
    const Json &totals() const;

protected:
    void takeAnswer(Json answer) override;
    bool hasRows() const override;
    QString dataForLog() const override;
    void applyWidth(int width) override;

private:
    VTableSalesSummary *m_table;
    std::unique_ptr<Json> m_sites;
    std::unique_ptr<Json> m_totals;
};

} // namespace vantro
