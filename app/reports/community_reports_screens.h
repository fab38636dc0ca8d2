// The customer reports. A failed fetch is logged and shown in a warning toast; what is shown stays.
//
// CustomerBalancesScreen: the store its one filter; the answer's customers in one table.
// CustomerStatementScreen: one account customer's statement: the default customer (the first of
// type "0" not marked inactive) chosen at start, the customer field (live account customers by
// name; "Select..." or the default's name, "Unknown Customer" without one), the signed-in user
// sent as cashier_guid and the customer always sent as customer_guid (empty: a bare key); the
// customer's name (18 bold, "Unknown Customer") over the statement table; "No Data Found" without
// transactions whatever the balances.
// CustomerPurchaseSummaryScreen and CustomerPurchaseDetailedScreen: CustomerReportScreen's filters
// and request; the summary a section per customer (its name, "Total Sales: " and the baskets'
// table, a divider between customers), the detailed report every basket line by line
// (SalesAuditBody's purchases).
#pragma once

#include "reports/customer_report_screen.h"
#include "reports/report_shapes.h"

#include <memory>
#include <optional>

namespace vantro {

class ReportPage;
class SalesAuditBody;
class VTableCustomerBalances;

class CustomerBalancesScreen : public TableReportScreen<VTableCustomerBalances> {
    Q_OBJECT
public:
    CustomerBalancesScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                           QWidget *parent = nullptr);
    ~CustomerBalancesScreen() override;

    const Json &customers() const { return m_data.get(); }

protected:
    ReportInputs requestInputs() const override;
    void takeAnswer(Json answer) override;
    void applyWidth(int width) override;
};

class CustomerStatementScreen : public ListReportScreen<ReportPage> {
    Q_OBJECT
public:
    CustomerStatementScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                            QWidget *parent = nullptr);
    ~CustomerStatementScreen() override;

    const QString &customerGuid() const { return m_customerGuid; }
    const QString &customerName() const { return m_customerName; }
    const Json &transactions() const { return m_data.get(); }
    // The customer field's choice; absent, empty or "null" (the clear mark) sends an empty guid.
    void chooseCustomer(const std::optional<QString> &guid);

protected:
    ReportInputs requestInputs() const override;
    void beforeViewRequest() override;
    void takeAnswer(Json answer) override;

private:
    QString m_customerGuid;
    QString m_customerName;
};

class CustomerPurchaseSummaryScreen : public BodyReportScreen<ReportPage, CustomerReportScreen> {
    Q_OBJECT
public:
    CustomerPurchaseSummaryScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                                  QWidget *parent = nullptr);

protected:
    void takeAnswer(Json answer) override;
};

class CustomerPurchaseDetailedScreen : public BodyReportScreen<SalesAuditBody, CustomerReportScreen> {
    Q_OBJECT
public:
    CustomerPurchaseDetailedScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                                   QWidget *parent = nullptr);
    ~CustomerPurchaseDetailedScreen() override;

protected:
    void takeAnswer(Json answer) override;
};

} // namespace vantro
