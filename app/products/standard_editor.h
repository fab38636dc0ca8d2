// The panel of a standard product under the product type tabs. It edits the product record in
// place: every change of a field or check box is written into the record and the record is saved
// at once with both sync flags cleared; sending it is the save flow's.
//
// The fields open with the stored values (stock on hand, plain forms, prices with two decimals)
// and, while the stored cost is above 0, the markup derived from the prices, which is placed on
// the record but not saved: opening the panel writes nothing. Only then are the fields watched.
// The four price fields run the rule that keeps the selling price (products/pricing.h).
#pragma once

#include "products/pricing.h"
#include "shell/screen_context.h"

#include <QWidget>
#include <memory>

class QCheckBox;
class QLabel;

namespace vantro {

class BarcodeEditor;
class PairRow;
class PriceFields;
class VTextFieldQty;
struct Product;

class StandardEditor : public QWidget {
    Q_OBJECT
public:
    // The context must outlive the panel; the product is the very record of the product box.
    StandardEditor(const ScreenContext &context, std::shared_ptr<Product> product, QWidget *parent = nullptr);
    ~StandardEditor() override;

    const std::shared_ptr<Product> &product() const { return m_product; }

    VTextFieldQty *quantityField() const { return m_quantity; }
    VTextFieldQty *lowStockField() const { return m_lowStock; }
    VTextFieldQty *weightField() const { return m_weight; }
    VTextFieldQty *unitField() const { return m_unit; }
    PriceFields &prices() const { return *m_prices; }
    QString markupCaptionText() const;
    BarcodeEditor *barcodeEditor() const { return m_barcodes; }
    QCheckBox *physicalBox() const { return m_physical; }
    QCheckBox *favouriteBox() const { return m_favourite; }
    QCheckBox *printLabelBox() const { return m_printLabel; }
    QCheckBox *ecommerceBox() const { return m_ecommerce; }
    QCheckBox *ecommerceStockBox() const { return m_ecommerceStock; }
    // The stock fields (shown while "Manage Physical Stock" is ticked).
    QWidget *stockBlock() const { return m_stockBlock; }
    bool isEcommerceStockShown() const;
    // The pairs of fields, top to bottom.
    std::vector<PairRow *> pairs() const { return m_pairs; }

private:
    void fillOpeningValues();
    void watchFields();
    void updateProduct(pricing::PriceField field);
    void refreshShown();

    ScreenContext m_context;
    std::shared_ptr<Product> m_product;
    PriceFields *m_prices = nullptr;
    VTextFieldQty *m_quantity = nullptr;
    VTextFieldQty *m_lowStock = nullptr;
    VTextFieldQty *m_weight = nullptr;
    VTextFieldQty *m_unit = nullptr;
    QLabel *m_markupCaption = nullptr;
    BarcodeEditor *m_barcodes = nullptr;
    QCheckBox *m_physical = nullptr;
    QCheckBox *m_favourite = nullptr;
    QCheckBox *m_printLabel = nullptr;
    QCheckBox *m_ecommerce = nullptr;
    QCheckBox *m_ecommerceStock = nullptr;
    QWidget *m_stockBlock = nullptr;
    QWidget *m_ecommerceStockRow = nullptr;
    std::vector<PairRow *> m_pairs;
};

} // namespace vantro
