// The customer reports' tables, one view each over the whole width.
//
// VTableCustomerBalances: every customer in one list that scrolls: "Customer", "Customer Name",
// "Email", "Number", "Tax Reference" as sent and "Balance" with two decimals; below the compact
// width (ReportScreen::kCompactWidth) without "Customer Name".
// VTableCustomerStatement: "Date", "Store", "Type", "Payment Method", "Doc. No." and "Amount": the
// "Opening Balance" row, a row per transaction in the order sent, the "Closing Balance" row
// (neither bold, their labels at the right of the first cell); amounts with two decimals.
// VTablePurchaseSummary: one customer's baskets in the order given: "Date" and "Doc No." as sent,
// "Sell Excl", "VAT" and "Sell" as sent (0.0 when missing), "Tenders" (the titles joined by ", "),
// then a bold "Total" row of the customer's totals when they are not empty.
// VTablePurchaseDetailedTotal: a customer's grand total: two unnamed columns, "Qty" as sent and
// "Sell Excl", "VAT", "Sell" with two decimals; its one bold "Grand Total" row only when the
// totals are not empty.
#pragma once

#include "platform/json_fwd.h"
#include "reports/report_split_table.h"

#include <vector>

namespace vantro {

class VTableCustomerBalances : public ReportSplitTable {
    Q_OBJECT
public:
    static constexpr int kCustomerNameColumn = 1;

    explicit VTableCustomerBalances(const Json &customers, QWidget *parent = nullptr);
    // Below the compact width the names stand once: "Customer Name" gives its width to the
    // balance, the report's point.
    void placeColumns(int windowWidth);
};

class VTableCustomerStatement : public ReportSplitTable {
    Q_OBJECT
public:
    VTableCustomerStatement(const Json &transactions, const Json *openingBalance, const Json *closingBalance,
                            QWidget *parent = nullptr);
};

class VTablePurchaseSummary : public ReportSplitTable {
    Q_OBJECT
public:
    VTablePurchaseSummary(const Json &baskets, const Json &totals, QWidget *parent = nullptr);
};

class VTablePurchaseDetailedTotal : public ReportSplitTable {
    Q_OBJECT
public:
    explicit VTablePurchaseDetailedTotal(const Json &totals, QWidget *parent = nullptr);
};

} // namespace vantro
