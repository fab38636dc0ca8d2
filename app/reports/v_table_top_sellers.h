// The tables of the top-seller reports, each one view over the whole width, rows in `rank` order
// (ascending; entries without a rank last, the rest in the order received).
//
// VTableTopProducts: one category's products, sized to its rows: "Rank" and "SKU" as sent,
// "Product" (200 wide, at most two lines, cut with an ellipsis), "Onhand" as sent (empty for
// null), "Total Sold", "GP Amount" and "GP %" with two decimals and no "%".
// VTableTopCustomers: every customer in one list that scrolls: "Rank" as sent, "Customer" (200
// wide, two lines at most), "Sale Count" with two decimals, "Total Value" and "Average Value" as
// sent ("0.00" for null).
#pragma once

#include "platform/json_fwd.h"
#include "reports/report_split_table.h"

#include <vector>

namespace vantro {

class VTableTopProducts : public ReportSplitTable {
    Q_OBJECT
public:
    // The products object's values; read only while this runs.
    explicit VTableTopProducts(const Json &products, QWidget *parent = nullptr);
};

class VTableTopCustomers : public ReportSplitTable {
    Q_OBJECT
public:
    explicit VTableTopCustomers(const Json &customers, QWidget *parent = nullptr);
};

// The entries of a list or an object's values ordered by rank.
std::vector<const Json *> rankedEntries(const Json &entries);

} // namespace vantro
