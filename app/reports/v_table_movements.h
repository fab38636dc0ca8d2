// The movement reports' tables, one view each sized to its rows; amounts with two decimals (0.00 for
// what is missing or not a number), a bold "Total" row of the back end's totals when they are not
// empty.
//
// VTableMovementSummary: one movement type's stores: "Store", "Excl.", "VAT", "Incl.".
// VTableSuppliersSummary: one movement group's documents: "Date" (as sent), "Supplier",
// "Reference", "Lines" (no decimals), "Excl.", "VAT", "Incl.".
// VTableItemAudit is not a widget table: the item audit draws its blocks as rows of one view
// (item_audit_body.h).
#pragma once

#include "platform/json_fwd.h"
#include "reports/report_split_table.h"

namespace vantro {

class VTableMovementSummary : public ReportSplitTable {
    Q_OBJECT
public:
    // The store rows and the totals, read only while this runs.
    VTableMovementSummary(const Json &sites, const Json &totals, QWidget *parent = nullptr);
};

class VTableSuppliersSummary : public ReportSplitTable {
    Q_OBJECT
public:
    VTableSuppliersSummary(const Json &orders, const Json &totals, QWidget *parent = nullptr);
};

// A whole number of a number or of a text that reads as one, rounded; anything else "0".
QString formatNoDecimals(const Json *value);

} // namespace vantro
