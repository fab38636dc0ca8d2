// The body of the sales detailed summary, made in one pass per answer: per store its name (the
// heading role "site"), a card with a block per cashier (its name, role "cashier", then a block
// per category: its name, role "category", and its product table, a divider between categories),
// a divider and the report's grand total; a divider between stores. The grand total is the whole
// report's, the same under every store. Names the back end left out read "Unknown Site",
// "Unknown Cashier" and "Unknown Category". The tables in sight get their halves with the answer, the
// others as they come into sight (ReportSplitTable::MadeOnSight).
#pragma once

#include "platform/json_fwd.h"
#include "reports/report_page.h"

namespace vantro {

class SalesDetailedSummaryBody : public ReportPage {
    Q_OBJECT
public:
    explicit SalesDetailedSummaryBody(QWidget *parent = nullptr);

    // Throws TypeError for a store whose lists or objects have other kinds.
    static void checkStore(const Json &store);

    // The stores as decoded (checked) and the report's totals; both read only while this runs.
    void setReport(const Json &stores, const Json &totals);
};

} // namespace vantro
