/*
 * Describes the five report tabs of the reports home as tables and hands them to one shared frame.
 * Each tab has a function that builds its spec, and a constructor that passes that spec, the
 * sidebar callback and the clock on to ReportTabScreen, where the behaviour lives. A table entry
 * holds a pointer to an instance of makeReportOf, so a report screen comes into being when the
 * frame calls it with a period, not when the table is built.
 */
#include "reports/report_tabs.h"

#include "reports/community_reports_screens.h"
#include "reports/movement_reports_screens.h"
#include "reports/sales_audit_screen.h"
#include "reports/sales_daily_summary_screen.h"
#include "reports/sales_detailed_summary_screen.h"
#include "reports/sales_per_customer_screen.h"
#include "reports/sales_summary_screen.h"
#include "reports/stock_reports_screens.h"
#include "reports/top_sellers_screens.h"

namespace vantro {

namespace {

// One instance per screen class, its address stored as the entry's `make`. S must derive from
// ReportScreen and take the context and the two period texts. No parent is passed here, so the
// caller has to take over the new screen.
template <class S> ReportScreen *makeReportOf(const ScreenContext &context, QString start, QString end) {
    return new S(context, std::move(start), std::move(end));
}

// Fills only the name, title and reports; the other fields keep the defaults of ReportTabSpec: a
// date field, a span of 86400 seconds (one day) and no initial report. A tab that differs changes
// the returned spec.
ReportTabSpec tabSpec(const char *name, const char *title, std::vector<ReportTabEntry> reports) {
    ReportTabSpec spec;
    spec.name = QString::fromLatin1(name);
    spec.title = QString::fromLatin1(title);
    spec.reports = std::move(reports);
    return spec;
}

// The entries are filled by position as name, permission, label and maker. The first three are all
// QStrings, so two of them swapped would still compile. For the last entry they are "Sales Audit",
// "Sales Audit Report" and "Audit".
ReportTabSpec salesTabSpec() {
    return tabSpec(
        "sales", "Sales Reports",
        {{QStringLiteral("Sales Summary"), QStringLiteral("Sales Summary Report"), QStringLiteral("Summary"),
          makeReportOf<SalesSummaryScreen>},
         {QStringLiteral("Sales Detailed Summary"), QStringLiteral("Sales Detailed Summary Report"),
          QStringLiteral("Detailed Summary"), makeReportOf<SalesDetailedSummaryScreen>},
         {QStringLiteral("Sales Daily Summary"), QStringLiteral("Sales Daily Summary Report"),
          QStringLiteral("Daily Summary"), makeReportOf<SalesDailySummaryScreen>},
         {QStringLiteral("Sales Per Customer"), QStringLiteral("Sales Per Customer Report"),
          QStringLiteral("Per Customer"), makeReportOf<SalesPerCustomerScreen>},
         {QStringLiteral("Sales Audit"), QStringLiteral("Sales Audit Report"), QStringLiteral("Audit"),
          makeReportOf<SalesAuditScreen>}});
}

// Name and label are the same text here, yet both are needed: one is the key of the report, the
// other the text on its button.
ReportTabSpec topSellTabSpec() {
    return tabSpec("topSell", "Top Sell Reports",
                   {{QStringLiteral("Top Products"), QStringLiteral("Top Products Report"),
                     QStringLiteral("Top Products"), makeReportOf<TopProductsScreen>},
                    {QStringLiteral("Top Customers"), QStringLiteral("Top Customers Report"),
                     QStringLiteral("Top Customers"), makeReportOf<TopCustomersScreen>}});
}

ReportTabSpec stockTabSpec() {
    ReportTabSpec spec = tabSpec("stock", "Stock Reports",
                                 {{QStringLiteral("In Stock"), QStringLiteral("In Stock Report"),
                                   QStringLiteral("In Stock"), makeReportOf<InStockScreen>},
                                  {QStringLiteral("Low Stock"), QStringLiteral("Low Stock Report"),
                                   QStringLiteral("Low Stock"), makeReportOf<LowStockScreen>}});
    // Without a field the user has no control here to pick a period, so the span set next decides
    // what the reports are given.
    spec.dateField = false;
    // 7 * 86400 = 604800 seconds, seven days in place of the default single day.
    spec.defaultSpanSeconds = 604800;
    return spec;
}

// The permission can't be worked out from the name: "Item Audit" is offered by "Movement Audit
// Report".
ReportTabSpec movementsTabSpec() {
    return tabSpec("movements", "Movement Reports",
                   {{QStringLiteral("Movement Summary"), QStringLiteral("Movement Summary Report"),
                     QStringLiteral("Movement Summary"), makeReportOf<MovementSummaryScreen>},
                    {QStringLiteral("Supplier Summary"), QStringLiteral("Supplier Summary Report"),
                     QStringLiteral("Supplier Summary"), makeReportOf<SupplierSummaryScreen>},
                    {QStringLiteral("Item Audit"), QStringLiteral("Movement Audit Report"),
                     QStringLiteral("Audit"), makeReportOf<ItemAuditScreen>}});
}

// Here too the permissions differ from the names, as with "Customer Statement" and "Customer
// Statements Report", so each is written out in full.
ReportTabSpec communityTabSpec(QString initialReport) {
    ReportTabSpec spec =
        tabSpec("community", "Customer Reports",
                {{QStringLiteral("Customer Balances"), QStringLiteral("Customer Balances Report"),
                  QStringLiteral("Balances"), makeReportOf<CustomerBalancesScreen>},
                 {QStringLiteral("Customer Statement"), QStringLiteral("Customer Statements Report"),
                  QStringLiteral("Statements"), makeReportOf<CustomerStatementScreen>},
                 {QStringLiteral("Purchase Summary"), QStringLiteral("Customer Purchase Summary Report"),
                  QStringLiteral("Purchase Summary"), makeReportOf<CustomerPurchaseSummaryScreen>},
                 {QStringLiteral("Purchase Detailed"), QStringLiteral("Customer Purchase Detailed Report"),
                  QStringLiteral("Purchase Detailed"), makeReportOf<CustomerPurchaseDetailedScreen>}});
    // Passed on without a check against the table above; an empty text leaves the spec as if no
    // report had been asked for.
    spec.initialReport = std::move(initialReport);
    return spec;
}

} // namespace

// The spec is built afresh for each tab opened, so no two tabs share one.
ReportsSalesManageScreen::ReportsSalesManageScreen(const ScreenContext &context,
                                                   std::function<void()> onToggleSidebar, Clock clock,
                                                   QWidget *parent)
    : ReportTabScreen(context, salesTabSpec(), std::move(onToggleSidebar), std::move(clock), parent) {}

ReportsTopSellManageScreen::ReportsTopSellManageScreen(const ScreenContext &context,
                                                       std::function<void()> onToggleSidebar, Clock clock,
                                                       QWidget *parent)
    : ReportTabScreen(context, topSellTabSpec(), std::move(onToggleSidebar), std::move(clock), parent) {}

ReportsStockManageScreen::ReportsStockManageScreen(const ScreenContext &context,
                                                   std::function<void()> onToggleSidebar, Clock clock,
                                                   QWidget *parent)
    : ReportTabScreen(context, stockTabSpec(), std::move(onToggleSidebar), std::move(clock), parent) {}

ReportsMovementsManageScreen::ReportsMovementsManageScreen(const ScreenContext &context,
                                                           std::function<void()> onToggleSidebar, Clock clock,
                                                           QWidget *parent)
    : ReportTabScreen(context, movementsTabSpec(), std::move(onToggleSidebar), std::move(clock), parent) {}

// `initialReport` stands before the clock, unlike in the other tabs, so a caller that passes a
// clock must pass a report name, or an empty text, first.
ReportsCommunityManageScreen::ReportsCommunityManageScreen(const ScreenContext &context,
                                                           std::function<void()> onToggleSidebar,
                                                           QString initialReport, Clock clock,
                                                           QWidget *parent)
    : ReportTabScreen(context, communityTabSpec(std::move(initialReport)), std::move(onToggleSidebar),
                      std::move(clock), parent) {}

} // namespace vantro
