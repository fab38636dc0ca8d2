// The movement reports. A failed fetch is logged and shown in a warning toast; what is shown stays.
//
// MovementSummaryScreen and SupplierSummaryScreen: the store field offers "All Stores" first and
// reads "All Stores" without a store; a chosen store (the signed-in one at start) is sent with
// site_filter, "All Stores" sends the signed-in store without it. The summary shows a section per
// movement type (its type, 18 bold, "Unknown Movement", over its table); the supplier summary a
// section per store (its name, "Unknown Site", over a card of its movement groups, each its type in
// bold over its table, a divider between groups). Dividers between sections; "No Data Found" for
// an empty list.
// ItemAuditScreen: one store (no "All Stores", never site_filter), a movement type ("All
// Movements", never sent), a category and a product; its categories drawn by ItemAuditBody.
#pragma once

#include "reports/report_shapes.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace vantro {

class ItemAuditBody;
class ReportPage;

class MovementSummaryScreen : public ListReportScreen<ReportPage> {
    Q_OBJECT
public:
    MovementSummaryScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                          QWidget *parent = nullptr);
    ~MovementSummaryScreen() override;

    const Json &movements() const { return m_data.get(); }

protected:
    void takeAnswer(Json answer) override;
};

class SupplierSummaryScreen : public ListReportScreen<ReportPage> {
    Q_OBJECT
public:
    SupplierSummaryScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                          QWidget *parent = nullptr);
    ~SupplierSummaryScreen() override;

    const Json &movements() const { return m_data.get(); }

protected:
    void takeAnswer(Json answer) override;
};

class ItemAuditScreen : public ListReportScreen<ItemAuditBody> {
    Q_OBJECT
public:
    static const QStringList &movementTypes();

    ItemAuditScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                    QWidget *parent = nullptr);
    ~ItemAuditScreen() override;

    const Json &categories() const { return m_data.get(); }
    const QString &movementType() const { return m_movementType; }

    // "All Movements", "null", empty or none choose all movements.
    void chooseMovementType(const std::optional<QString> &type);
    void chooseCategory(const std::optional<QString> &guid);
    void chooseProduct(const std::optional<QString> &guid);

protected:
    ReportInputs requestInputs() const override;
    void takeAnswer(Json answer) override;

private:
    QString m_movementType;
    QString m_category;
    QString m_product;
};

} // namespace vantro
