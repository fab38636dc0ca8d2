// The top-seller reports, for one store (the signed-in store at start; no "All Stores", never
// site_filter) with a "Sort By" choice sent as sort_order with every request.
//
// TopProductsScreen: the categories of the answer's categories.categories list, each its name in
// bold ("Uncategorized" for null) over its products' table, a divider between categories; sorted
// by "Total Quantity" (default) or "Total Gross Profit"; nothing logged after a fetch.
// TopCustomersScreen: the answer's customers in one table; sorted by "Total Spent" (default),
// "Average Amount" or "Total Sales"; the customers logged after every fetch.
#pragma once

#include "reports/report_shapes.h"

#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace vantro {

class ReportPage;
class VTableTopCustomers;

// What the two share: the store rule and the sort choice.
class TopSellerScreen : public ReportScreen {
    Q_OBJECT
public:
    const QString &sortLabel() const { return m_sortLabel; }
    // "Sort By": absent, empty or "null" gives the default back.
    void chooseSort(const std::optional<QString> &label);

protected:
    TopSellerScreen(const ScreenContext &context, ReportKind kind, QStringList sortOptions,
                    QString periodStart, QString periodEnd, QWidget *parent);
    ReportInputs requestInputs() const override;

private:
    QStringList m_sortOptions;
    QString m_sortLabel;
};

class TopProductsScreen : public ListReportScreen<ReportPage, TopSellerScreen> {
    Q_OBJECT
public:
    TopProductsScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                      QWidget *parent = nullptr);
    ~TopProductsScreen() override;

    const Json &categories() const { return m_data.get(); }

protected:
    void takeAnswer(Json answer) override;
    QString dataForLog() const override;
};

class TopCustomersScreen : public TableReportScreen<VTableTopCustomers, TopSellerScreen> {
    Q_OBJECT
public:
    TopCustomersScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                       QWidget *parent = nullptr);
    ~TopCustomersScreen() override;

    const Json &customers() const { return m_data.get(); }

protected:
    void takeAnswer(Json answer) override;
};

} // namespace vantro
