// One component line of a composite product in its editor: the component's picture or tile, its
// name, the quantity, a removal button, and a price block that opens below (the line's selling
// price and markup on the component's own cost, its reference cost). The row stays bound to its
// line by guid for its whole life; the editor refreshes it from the line when the stores change.
//
// Quantity and price edits are written into the line at once and mark it and the composite
// changed (both sync flags of each: a line goes wherever its composite's price goes); then the
// editor's totals run. Opening the price block shows the markup that belongs to
// the line's prices without writing anything. The removal asks first, then deletes the line at the
// back end (a failure is only logged) and removes it locally.
#pragma once

#include "products/pricing.h"
#include "shell/screen_context.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QLabel;

namespace vantro {

class ClampedText;
class ExpandSection;
class PairRow;
class ProductBloc;
class PriceFields;
class ProductPicture;
class VButtonIcon;
class VTextField;
struct Composite;
struct Product;

// The component's cost, 0 without one: what a line's prices stand on (the line's own cost is not).
double compositeReferenceCost(const ProductBloc &products, const Composite &line);
// Whether a live product with variants is a component of one of the lines.
bool containsParentVariant(const ProductBloc &products, const std::vector<std::shared_ptr<Composite>> &lines);
// The component lines of a composite: its rows not deleted, in box order.
std::vector<std::shared_ptr<Composite>> compositeLinesOf(const ProductBloc &products,
                                                         const Product &composite);

// What a composite's lines add up to: cost (reference cost x quantity) and selling price (line
// price x quantity), each as its two-decimal text reads back, and the markup derived from them at
// the tax rate. None while a line's component is a live product with variants.
struct CompositeTotals {
    double cost = 0;
    double sell = 0;
    double markup = 0;
};
std::optional<CompositeTotals> compositeTotals(const ProductBloc &products, const Product &composite,
                                               double taxRate);

class CompositeRow : public QWidget {
    Q_OBJECT
public:
    using Totals = std::function<void()>;

    // The context must outlive the row; `totals` is the editor's and may be called after the row
    // has gone (the removal finishes on the stores alone).
    CompositeRow(const ScreenContext &context, std::shared_ptr<Product> composite,
                 std::shared_ptr<Composite> line, Totals totals, bool containsVariantParent,
                 QWidget *parent = nullptr);
    ~CompositeRow() override;

    const std::shared_ptr<Composite> &line() const { return m_line; }
    QString lineGuid() const;
    // The component product: the first of the product box with the line's product guid; none when
    // it is not stored.
    std::shared_ptr<Product> component() const;
    // The component's cost, 0 without one: what the line's prices stand on.
    double referenceCost() const;

    // Brings the texts up to the line and the price block up to the composite's state.
    void refresh(bool containsVariantParent, const QColor &tileColor);

    void toggleAccordion();
    bool isExpanded() const;
    QCoro::Task<> showDeleteConfirmationDialog();

    VTextField *quantityField() const { return m_quantity; }
    VButtonIcon *toggleButton() const { return m_toggle; }
    VButtonIcon *removeButton() const { return m_remove; }
    QString shownName() const;
    ProductPicture *picture() const { return m_picture; }
    // None until the price block first opens.
    PriceFields *prices() const { return m_prices; }
    QLabel *automaticNote() const { return m_automatic; }
    PairRow *pricePair() const { return m_pricePair; }

private:
    QWidget *buildPriceBlock(QWidget *parent);
    void updateQty(const QString &text);
    void updateProduct(pricing::PriceField field);
    void showPriceBlockState();

    ScreenContext m_context;
    std::shared_ptr<Product> m_composite;
    std::shared_ptr<Composite> m_line;
    Totals m_totals;
    bool m_containsVariantParent;
    QWidget *m_header = nullptr;
    VButtonIcon *m_toggle = nullptr;
    ProductPicture *m_picture = nullptr;
    ClampedText *m_name = nullptr;
    VTextField *m_quantity = nullptr;
    VButtonIcon *m_remove = nullptr;
    ExpandSection *m_block = nullptr;
    PriceFields *m_prices = nullptr;
    QLabel *m_automatic = nullptr;
    QWidget *m_priceFields = nullptr;
    PairRow *m_pricePair = nullptr;
    bool m_removing = false;
};

} // namespace vantro
