// The report tabs of the reports home, each the report tab frame with its own title and reports.
//
// ReportsSalesManageScreen, "Sales Reports": "Sales Summary" ("Summary"), "Sales Detailed Summary"
// ("Detailed Summary"), "Sales Daily Summary" ("Daily Summary"), "Sales Per Customer" ("Per
// Customer") and "Sales Audit" ("Audit"), each offered with its "... Report" permission.
// ReportsTopSellManageScreen, "Top Sell Reports": "Top Products" and "Top Customers".
// ReportsStockManageScreen, "Stock Reports": "In Stock" and "Low Stock" over the last 7 days, with
// no date field.
// ReportsMovementsManageScreen, "Movement Reports": "Movement Summary", "Supplier Summary" and
// "Item Audit" ("Audit", with "Movement Audit Report").
// ReportsCommunityManageScreen, "Customer Reports": "Customer Balances" ("Balances"), "Customer
// Statement" ("Statements"), "Purchase Summary" and "Purchase Detailed"; it opens on the report it
// is given when the user may open it.
#pragma once

#include "reports/report_tab_screen.h"

namespace vantro {

class ReportsSalesManageScreen : public ReportTabScreen {
    Q_OBJECT
public:
    ReportsSalesManageScreen(const ScreenContext &context, std::function<void()> onToggleSidebar,
                             Clock clock = {}, QWidget *parent = nullptr);
};

class ReportsTopSellManageScreen : public ReportTabScreen {
    Q_OBJECT
public:
    ReportsTopSellManageScreen(const ScreenContext &context, std::function<void()> onToggleSidebar,
                               Clock clock = {}, QWidget *parent = nullptr);
};

class ReportsStockManageScreen : public ReportTabScreen {
    Q_OBJECT
public:
    ReportsStockManageScreen(const ScreenContext &context, std::function<void()> onToggleSidebar,
                             Clock clock = {}, QWidget *parent = nullptr);
};

class ReportsMovementsManageScreen : public ReportTabScreen {
    Q_OBJECT
public:
    ReportsMovementsManageScreen(const ScreenContext &context, std::function<void()> onToggleSidebar,
                                 Clock clock = {}, QWidget *parent = nullptr);
};

class ReportsCommunityManageScreen : public ReportTabScreen {
    Q_OBJECT
public:
    ReportsCommunityManageScreen(const ScreenContext &context, std::function<void()> onToggleSidebar,
                                 QString initialReport = {}, Clock clock = {}, QWidget *parent = nullptr);
};

} // namespace vantro
