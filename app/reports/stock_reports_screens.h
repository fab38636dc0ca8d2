// The stock reports, for one store (the signed-in store at start; its field reads "Select..."
// without one) over the last 7 days the stock tab passes. A failed fetch is logged and shown in a
// warning toast; the tables shown stay.
//
// InStockScreen: filters by category, product and "Exclude Zero Qty" ("Yes" sends zeroquantity
// "true", the default; "No" "false"); a block per category of instock.categories (its name, or
// "Uncategorized", over its products' table, a divider between blocks), then a divider and the
// grand total of the answer's top-level totals. No categories: "No Data Found".
// LowStockScreen: the answer's low_stock in one table, shown also when empty (no "No Data Found").
#pragma once

#include "reports/report_shapes.h"

#include <memory>
#include <optional>

namespace vantro {

class ReportPage;
class VButton;
class VTableLowStock;

class InStockScreen : public ListReportScreen<ReportPage> {
    Q_OBJECT
public:
    InStockScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                  QWidget *parent = nullptr);
    ~InStockScreen() override;

    const Json &categories() const { return m_data.get(); }
    const Json &totals() const;
    const QString &zeroQuantity() const { return m_zeroQuantity; }

    void chooseCategory(const std::optional<QString> &guid);
    void chooseProduct(const std::optional<QString> &guid);
    // "Yes" (true) or "No" (false) of "Exclude Zero Qty".
    void chooseExcludeZero(bool exclude);

protected:
    ReportInputs requestInputs() const override;
    void takeAnswer(Json answer) override;

private:
    void markZeroChoice();

    VButton *m_yes = nullptr;
    VButton *m_no = nullptr;
    std::unique_ptr<Json> m_totals;
    QString m_category;
    QString m_product;
    QString m_zeroQuantity = QStringLiteral("true");
};

class LowStockScreen : public TableReportScreen<VTableLowStock> {
    Q_OBJECT
public:
    LowStockScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                   QWidget *parent = nullptr);
    ~LowStockScreen() override;

    const Json &lowStock() const { return m_data.get(); }

protected:
    ReportInputs requestInputs() const override;
    void takeAnswer(Json answer) override;
    bool hasRows() const override;
};

} // namespace vantro
