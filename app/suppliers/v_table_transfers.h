// The table of the transfers list. From a window width of 1000: "Doc. No." (the number in bold),
// "Date Created", "Transferred From", "Recieved At" (spelt so), "Reference" (up to two lines) and
// "Status". Narrower than 1000 the first column is "Transfer" and holds the date and reference,
// below 800 also the two sites ("Transferred From: ", "Received At: "), below 580 also the status
// badge, as the other columns give way.
#pragma once

#include "suppliers/stock_documents_table.h"

namespace vantro {

class VTableTransfers : public StockDocumentsTable {
    Q_OBJECT
public:
    static constexpr int kFullWidth = 1000;
    static constexpr int kSitesWidth = 800;
    static constexpr int kStatusWidth = 580;

    VTableTransfers(StoreRegistry &registry, OnTap onTap, QWidget *parent = nullptr);

protected:
    ManageRow rowOf(const SupplierOrder &document, const SupplierOrderTexts &texts,
                    int windowWidth) const override;
    void applyWindowWidth(int windowWidth) override;
};

} // namespace vantro
