// The sales per customer report: for one store (no "All Stores"; the signed-in store at start) the
// customers the back end reports, each with its account sales total and its baskets, highest
// document number first. A customer filter ("All Customers" first, then the live customers and
// customer-suppliers by name) narrows the report.
#pragma once

#include "reports/report_screen.h"

#include <memory>
#include <optional>

namespace vantro {

class SalesAuditBody;

class SalesPerCustomerScreen : public ReportScreen {
    Q_OBJECT
public:
    SalesPerCustomerScreen(ScreenContext &context, QString periodStart, QString periodEnd,
                           QWidget *parent = nullptr);
    ~SalesPerCustomerScreen() override;

    SalesAuditBody &body() const { return *m_body; }
    const Json &customers() const;
    const QString &chosenCustomer() const { return m_chosenCustomer; }
    // The customer filter's choice: absent, empty or "null" (the "All Customers" entry) clears it.
    void chooseCustomer(const std::optional<QString> &guid);

protected:
    ReportInputs requestInputs() const override;
    void beforeViewRequest() override;
    void takeAnswer(Json answer) override;
    bool hasRows() const override;
    QString dataForLog() const override;
    void applyWidth(int width) override;

private:
    SalesAuditBody *m_body;
    std::unique_ptr<Json> m_customers;
    QString m_chosenCustomer;
};

} // namespace vantro
