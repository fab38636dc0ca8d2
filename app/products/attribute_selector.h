// The panel of a product with variants under the product type tabs. While the product was never
// accepted by the back end it carries the parent's pricing (every variant made afterwards starts
// with these prices; the rule keeps the markup). Below: attaching a new placeholder attribute or
// an existing one (the variant store makes the variants and links it needs), the product's
// attributes and options (ProductAttributesEditorScreen), the dialog of all attributes, and one
// row per variant in product-box order.
//
// The panel follows the variant, attribute, option, link and product stores, once per turn of the
// event loop however many records an operation made. Two seconds after opening it fetches the
// attributes, their options and the variant links side by side, with a small progress indicator
// meanwhile; a panel that closed before the pause ends fetches nothing.
#pragma once

#include "products/pricing.h"
#include "shell/screen_context.h"

#include <QStringList>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

class QFrame;
class QLabel;
class QVBoxLayout;

namespace vantro {

class CoalescedRedraw;
class DialogLayer;
class PairRow;
class PriceFields;
class ProductAttributesEditorScreen;
class RetrievalUtility;
class SearchableDropdownController;
class VBusyIndicator;
class VButton;
class VDropdownAttributes;
class VariantRow2;
struct Attribute;
struct Product;

class AttributeSelector : public QWidget {
    Q_OBJECT
public:
    // The context must outlive the panel; the product is the very record of the product box.
    AttributeSelector(const ScreenContext &context, std::shared_ptr<Product> product,
                      QWidget *parent = nullptr);
    ~AttributeSelector() override;

    const std::shared_ptr<Product> &product() const { return m_product; }

    // What "Select from existing Attributes" offers: the live attributes, in box order.
    std::vector<std::shared_ptr<Attribute>> offeredAttributes() const;
    // A choice in that dropdown: an attribute no longer stored is ignored.
    QCoro::Task<> chooseAttribute(QString attributeGuid);
    QCoro::Task<> createNewAttribute();
    DialogLayer *showManageAttributeModal();

    // Brings the panel up to the stores now.
    void redraw();
    // How many times the panel was brought up to the stores (a store operation counts once).
    int redrawCount() const { return m_redraws; }

    bool showsPricing() const;
    PriceFields &prices() const { return *m_prices; }
    QString markupCaptionText() const;
    std::vector<PairRow *> pricePairs() const { return m_pricePairs; }
    bool isLoading() const { return m_loading; }
    bool hasFetched() const { return m_fetched; }
    VDropdownAttributes *attributeChooser() const { return m_chooser; }
    ProductAttributesEditorScreen *attributesEditor() const { return m_attributes; }
    VButton *createAttributeButton() const { return m_createAttribute; }
    VButton *manageAttributesButton() const { return m_manageAttributes; }
    bool showsVariants() const;
    // The rows on show, top to bottom.
    std::vector<VariantRow2 *> rows() const;
    VariantRow2 *rowOf(const QString &variantGuid) const;
    int dividerCount() const;

private:
    struct RowEntry {
        QString guid;
        QFrame *divider = nullptr;
        VariantRow2 *row = nullptr;
    };

    void updateProduct(pricing::PriceField field);
    void redrawRows();
    QCoro::Task<> fetchAttVariantData();

    ScreenContext m_context;
    std::shared_ptr<Product> m_product;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    CoalescedRedraw *m_redraw = nullptr;
    SearchableDropdownController *m_controller = nullptr;
    QWidget *m_pricing = nullptr;
    PriceFields *m_prices = nullptr;
    QLabel *m_markupCaption = nullptr;
    std::vector<PairRow *> m_pricePairs;
    VBusyIndicator *m_loadingIndicator = nullptr;
    VDropdownAttributes *m_chooser = nullptr;
    ProductAttributesEditorScreen *m_attributes = nullptr;
    VButton *m_createAttribute = nullptr;
    VButton *m_manageAttributes = nullptr;
    QWidget *m_variants = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    std::vector<RowEntry> m_rows;
    bool m_loading = false;
    bool m_fetched = false;
    int m_redraws = 0;
};

} // namespace vantro
