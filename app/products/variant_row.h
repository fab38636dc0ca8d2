// One variant of a product with variants, in the "Variants" list of its attribute selector. The
// header shows the variant's picture or tile, its combination (one column per live link: the
// attribute's name over the option's), "Active" and the removal; below it opens a small editor of
// the variant: name, SKU, stock settings, barcodes, prices and flags, made at its first opening.
//
// The row belongs to one variant, by guid, for its whole life. Every edit is written into the
// variant and saved at once with both flags cleared; edits of fields and switches also mark the
// parent changed (a name edit also turns the parent's "Print Label" on). The prices follow the rule
// that keeps the selling price. Opening the editor shows the markup that belongs to the prices and
// writes nothing.
//
// The removal asks first, then marks the variant's links deleted and asks the back end to delete
// each that has a guid, then marks the variant deleted and deletes it at the back end; every step
// that fails is logged and the removal goes on.
#pragma once

#include "products/pricing.h"
#include "shell/screen_context.h"

#include <QStringList>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

class QCheckBox;
class QLabel;

namespace vantro {

class BarcodeEditor;
class ExpandSection;
class PairRow;
class PriceFields;
class ProductPicture;
class VButtonIcon;
class VSwitch;
class VTextField;
class VTextFieldQty;
struct Product;
struct ProductVariantAttributeJoin;

// What the header shows of one live link: the attribute's name in capitals over the option's name.
struct VariantCombinationColumn {
    QString attribute;
    QString option;
    bool operator==(const VariantCombinationColumn &) const = default;
};

class VariantRow2 : public QWidget {
    Q_OBJECT
public:
    // The context must outlive the row; the products are the very records of the product box.
    VariantRow2(const ScreenContext &context, std::shared_ptr<Product> parentProduct,
                std::shared_ptr<Product> variant, QWidget *parent = nullptr);
    ~VariantRow2() override;

    const std::shared_ptr<Product> &variant() const { return m_variant; }
    QString variantGuid() const;

    // Brings the header up to the stores (the links, the names, the active flag).
    void refresh();
    // The columns of the combination; a single column holding only a name when the links could
    // not be read.
    const std::vector<VariantCombinationColumn> &combination() const { return m_columns; }

    void toggleAccordion();
    bool isExpanded() const;
    QCoro::Task<> showDeleteConfirmationDialog();

    VButtonIcon *toggleButton() const { return m_toggle; }
    ProductPicture *picture() const { return m_picture; }
    VSwitch *activeSwitch() const { return m_active; }
    VButtonIcon *removeButton() const { return m_remove; }

    // The editor's controls; none until the first opening.
    VTextField *nameField() const { return m_name; }
    VTextField *skuField() const { return m_sku; }
    VTextFieldQty *quantityField() const { return m_quantity; }
    VTextFieldQty *weightField() const { return m_weight; }
    VTextFieldQty *unitField() const { return m_unit; }
    PriceFields *prices() const { return m_prices; }
    QCheckBox *physicalBox() const { return m_physical; }
    QCheckBox *favouriteBox() const { return m_favourite; }
    QCheckBox *printLabelBox() const { return m_printLabel; }
    QCheckBox *ecommerceBox() const { return m_ecommerce; }
    QCheckBox *ecommerceStockBox() const { return m_ecommerceStock; }
    QWidget *stockBlock() const { return m_stockBlock; }
    QWidget *ecommerceStockRow() const { return m_ecommerceStockRow; }
    BarcodeEditor *barcodeEditor() const { return m_barcodes; }
    std::vector<PairRow *> pairs() const { return m_pairs; }

private:
    QWidget *buildEditor(QWidget *parent);
    void updateProduct(pricing::PriceField field);
    // A field or switch edit: the variant and its parent marked changed and saved.
    template <class Change> void edit(Change &&change, bool renamesParent = false);
    void refreshEditor();

    ScreenContext m_context;
    std::shared_ptr<Product> m_parentProduct;
    std::shared_ptr<Product> m_variant;
    std::vector<VariantCombinationColumn> m_columns;
    QWidget *m_header = nullptr;
    VButtonIcon *m_toggle = nullptr;
    ProductPicture *m_picture = nullptr;
    QWidget *m_combination = nullptr;
    VSwitch *m_active = nullptr;
    VButtonIcon *m_remove = nullptr;
    ExpandSection *m_editor = nullptr;
    VTextField *m_name = nullptr;
    VTextField *m_sku = nullptr;
    QCheckBox *m_physical = nullptr;
    QWidget *m_stockBlock = nullptr;
    VTextFieldQty *m_quantity = nullptr;
    VTextFieldQty *m_weight = nullptr;
    VTextFieldQty *m_unit = nullptr;
    BarcodeEditor *m_barcodes = nullptr;
    PriceFields *m_prices = nullptr;
    QCheckBox *m_favourite = nullptr;
    QCheckBox *m_printLabel = nullptr;
    QCheckBox *m_ecommerce = nullptr;
    QCheckBox *m_ecommerceStock = nullptr;
    QWidget *m_ecommerceStockRow = nullptr;
    std::vector<PairRow *> m_pairs;
    bool m_removing = false;
};

} // namespace vantro
