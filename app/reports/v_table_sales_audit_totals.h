// A store's totals in one framed box: on the left a fixed table ("Grand Total"; the store's name in
// bold, 200 wide), on the right the figures ("Qty", "Discount", "Cost", "Sell Excl", "VAT", "Sell",
// "GP Amount", "GP %", as wide as their texts, as sent; GP % with "%") scrolling sideways under a
// bar that shows while they need more than the width. The two
// halves are two views over one model; the right one keeps its scroll position while the box lives.
#pragma once

#include "platform/json_fwd.h"
#include "reports/report_split_table.h"

namespace vantro {

class VTableSalesAuditTotals : public ReportSplitTable {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 44;

    VTableSalesAuditTotals(const QString &storeName, const Json &totals, QWidget *parent = nullptr);
};

} // namespace vantro
