// The table of the order, received and return lists. From a window width of 1000: "Doc. No."
// (the number in bold), "Date", "Supplier", "Reference" and "Status"; narrower the first column is
// "Order" and holds the date and reference under the number, below 700 also the supplier, below 580
// also the status badge, as the other columns give way (rows 75, 95 and 140 high).
#pragma once

#include "suppliers/stock_documents_table.h"

namespace vantro {

class VTableSupplierOrders : public StockDocumentsTable {
    Q_OBJECT
public:
    static constexpr int kFullWidth = 1000;
    static constexpr int kSupplierWidth = 700;
    static constexpr int kStatusWidth = 580;

    VTableSupplierOrders(StoreRegistry &registry, OnTap onTap, QWidget *parent = nullptr);

protected:
    ManageRow rowOf(const SupplierOrder &document, const SupplierOrderTexts &texts,
                    int windowWidth) const override;
    void applyWindowWidth(int windowWidth) override;
};

} // namespace vantro
