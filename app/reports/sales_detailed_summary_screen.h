// The sales detailed summary: what was sold per store, cashier, category and product. It opens on
// the signed-in store (sent with site_filter) and offers four filters: the store ("All Stores"
// first, its hint the name of the store signed in when the screen opened), the category ("All
// Categories"), the product ("All Products"; variants by their variant name) and the cashier (the
// all-users entry, then the live users not deleted). A choice is logged and kept for the next
// refresh or export; the request carries exactly the filters that are set.
#pragma once

#include "reports/report_shapes.h"

#include <memory>
#include <optional>

namespace vantro {

class SalesDetailedSummaryBody;

class SalesDetailedSummaryScreen : public ListReportScreen<SalesDetailedSummaryBody> {
    Q_OBJECT
public:
    SalesDetailedSummaryScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                               QWidget *parent = nullptr);
    ~SalesDetailedSummaryScreen() override;

    const Json &sites() const { return m_data.get(); }
    const Json &totals() const;

    // The filters' choices: absent, empty or "null" (the "All" entries) clear them.
    void chooseCategory(const std::optional<QString> &guid);
    void chooseProduct(const std::optional<QString> &guid);
    void chooseCashier(const std::optional<QString> &guid);

protected:
    ReportInputs requestInputs() const override;
    void takeAnswer(Json answer) override;
    QString dataForLog() const override;

private:
    std::unique_ptr<Json> m_totals;
    QString m_category;
    QString m_product;
    QString m_cashier;
};

} // namespace vantro
