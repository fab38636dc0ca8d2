// The stock reports' tables, one view each sized to its rows; every number with two decimals
// (formatNumberTwoDecimals: 0.00 for what is missing or not a number). "Product" is 200 wide, at
// most two lines, cut with an ellipsis.
//
// VTableInStock: one category's products ("SKU", "Product", "Unit Cost", "Unit Sell", "Onhand",
// "Cost", "Sell", "GP Amount", "GP %"), then a bold "Total" row of the category's totals when they
// are not empty.
// VTableInStockTotals: the grand total, one bold "Total" row under "Grand Total" and an empty
// heading, then the same seven figures.
// VTableLowStock: "SKU", "Product", "Threshold" and "Onhand", no totals.
#pragma once

#include "platform/json_fwd.h"
#include "reports/report_split_table.h"

namespace vantro {

class VTableInStock : public ReportSplitTable {
    Q_OBJECT
public:
    // The products object's values and the category's totals (read only while this runs).
    VTableInStock(const Json &products, const Json &totals, QWidget *parent = nullptr);
};

class VTableInStockTotals : public ReportSplitTable {
    Q_OBJECT
public:
    explicit VTableInStockTotals(const Json &totals, QWidget *parent = nullptr);
};

class VTableLowStock : public ReportSplitTable {
    Q_OBJECT
public:
    explicit VTableLowStock(const Json &lowStock, QWidget *parent = nullptr);
};

} // namespace vantro
