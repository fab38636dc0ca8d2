// The sales per customer report: for one store the customers the back end reports, each with its
// account sales total and its baskets, highest document number first (CustomerReportScreen).
#pragma once

#include "reports/customer_report_screen.h"
#include "reports/report_shapes.h"

namespace vantro {

class SalesAuditBody;

class SalesPerCustomerScreen : public BodyReportScreen<SalesAuditBody, CustomerReportScreen> {
    Q_OBJECT
public:
    SalesPerCustomerScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                           QWidget *parent = nullptr);
    ~SalesPerCustomerScreen() override;

protected:
    void takeAnswer(Json answer) override;
};

} // namespace vantro
