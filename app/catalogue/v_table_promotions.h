// The promotions table. From a window width of 780: "Promotion Name" (bold), "Discount" (the
// percentage and "%", "0.00%" without one), "Start Date" and "End Date" (the stored date and time,
// "yyyy-MM-dd at HH:mm:ss", or "No Start Date" / "No End Date"). Narrower: the one column
// "Promotion Name" with the three texts stacked under the name. A row tap reaches the list only
// with "Allow Edit or Delete Promotions".
#pragma once

#include "manage/manage_table.h"

#include <memory>

namespace vantro {

struct Promotion;

class VTablePromotions : public ManageTable {
    Q_OBJECT
public:
    static constexpr int kColumnsWidth = 780;
    using OnTap = std::function<void(const std::shared_ptr<Promotion> &)>;

    VTablePromotions(StoreRegistry &registry, OnTap onTap, QWidget *parent = nullptr);

    void setPromotions(std::vector<std::shared_ptr<Promotion>> promotions);
    const std::vector<std::shared_ptr<Promotion>> &promotions() const { return m_promotions; }

    // "10.0" for 10, "12.5" for 12.5, "0.00" without a value.
    static QString discountText(const std::optional<double> &value);
    // "2025-03-01 at 08:00:00", as the record holds it; empty without a date.
    static QString dateText(const std::optional<QDateTime> &date);

protected:
    void windowWidthChanged(int width) override;

private:
    void makeRows();

    std::vector<std::shared_ptr<Promotion>> m_promotions;
    bool m_columns = true;
};

} // namespace vantro
