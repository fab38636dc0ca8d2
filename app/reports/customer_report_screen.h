// What the reports of customers' baskets share (sales per customer, the purchase summary and the
// purchase detailed report): one store (the signed-in store at start; no "All Stores", never
// site_filter), a customer filter ("All Customers", then the live customers with and without an
// account, by name) whose choice is logged and sent as customer_filter and customer_guid, the
// "Default site"/"Selected site" and "All customers"/"Selected customer (...)" line logged before
// each load, and the answer's customers with each customer's baskets sorted once by the digits of
// their document numbers, largest first.
#pragma once

#include "reports/report_screen.h"

#include <memory>
#include <optional>

namespace vantro {

class CustomerReportScreen : public ReportScreen {
    Q_OBJECT
public:
    ~CustomerReportScreen() override;

    const Json &customers() const;
    const QString &chosenCustomer() const { return m_chosenCustomer; }
    // The customer filter's choice: absent, empty or "null" (the "All Customers" entry) clears it.
    void chooseCustomer(const std::optional<QString> &guid);

protected:
    CustomerReportScreen(const ScreenContext &context, ReportKind kind, QString periodStart,
                         QString periodEnd, QWidget *parent);

    ReportInputs requestInputs() const override;
    void beforeViewRequest() override;
    bool hasRows() const override;
    QString dataForLog() const override;

    // Takes the answer's customers list (each checked by `check`, which throws TypeError, leaving
    // everything as it was), sorts their baskets and hands them to `show`, which rebuilds the body;
    // the last customers go only after that, destroyed aside (destroy_aside.h), as the screen's
    // own go when it does.
    void takeCustomers(Json answer, const char *what, void (*check)(const Json &customer),
                       const std::function<void(const Json &customers)> &show);
    // The same with one check of the whole list, which throws as checks of each customer in turn
    // would.
    void takeCustomerList(Json answer, const char *what, void (*checkList)(const Json &customers),
                          const std::function<void(const Json &customers)> &show);

private:
    // The answer's customers list; throws TypeError when the answer has none.
    static const Json &customerList(const Json &answer, const char *what);
    void takeCheckedCustomers(Json answer, const std::function<void(const Json &customers)> &show);

    std::unique_ptr<Json> m_customers;
    QString m_chosenCustomer;
};

} // namespace vantro
