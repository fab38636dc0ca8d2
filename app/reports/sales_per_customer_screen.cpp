/*
 * Shows baskets customer by customer, using the sales audit's body in its customer layout. The
 * answer goes through takeCustomerList() with that body's check and a callback that sets the rows.
 */
#include "reports/sales_per_customer_screen.h"

#include "platform/json.h"
#include "reports/sales_audit_body.h"

namespace vantro {

SalesPerCustomerScreen::SalesPerCustomerScreen(const ScreenContext &context, QString periodStart,
                                               QString periodEnd, QWidget *parent)
    : BodyReportScreen(context, ReportKind::salePerCustomer, std::move(periodStart), std::move(periodEnd),
                       parent) {
    setObjectName(QStringLiteral("salesPerCustomerScreen"));
    setBody(m_body);
    refresh();
}

SalesPerCustomerScreen::~SalesPerCustomerScreen() {
    m_body->clearRows(); // the rows point into the customers
}

void SalesPerCustomerScreen::takeAnswer(Json answer) {
    // The rows point into the list passed to the callback, so it must be the one the screen keeps,
    // not a passing copy.
    takeCustomerList(std::move(answer), "sales per customer report", &SalesAuditBody::checkCustomers,
                  [this](const Json &customers) { m_body->setCustomers(customers); });
}

} // namespace vantro
