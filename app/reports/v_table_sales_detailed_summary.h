// The sales detailed summary's tables, both split in two halves (ReportSplitTable): at the left
// "SKU" (80, or as wide as "Grand Total" on one line), then "Product" (200, at most two lines, cut
// with an ellipsis), "Qty", "On Hand", "Discount", "Cost", "Sell Excl", "VAT", "Sell", "GP Amount"
// and "GP %" (80 each at least).
//
// VTableSalesDetailedSummary: one category's product lines in the order given, then a bold "Total"
// row of the category's totals when they are not empty. Qty has three decimals, GP % two and "%",
// the rest two (formatToThreeDecimals, formatToTwoDecimals). A line without a name shows "Unknown
// Product".
// VTableSalesDetailedSummaryTotals: the report's grand total in the primary container colour, one
// bold "Total" row under the headings "Grand Total" and an empty one, its figures as sent (On Hand
// empty when absent, the others "0.00" and GP % "0.0%").
#pragma once

#include "platform/json_fwd.h"
#include "reports/report_split_table.h"

#include <vector>

namespace vantro {

class VTableSalesDetailedSummary : public ReportSplitTable {
    Q_OBJECT
public:
    // The lines and the totals object must live as long as the call.
    VTableSalesDetailedSummary(const std::vector<const Json *> &lines, const Json &categoryTotals,
                               QWidget *parent = nullptr);
};

class VTableSalesDetailedSummaryTotals : public ReportSplitTable {
    Q_OBJECT
public:
    explicit VTableSalesDetailedSummaryTotals(const Json &totals, QWidget *parent = nullptr);
};

} // namespace vantro
