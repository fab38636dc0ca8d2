// The panel of a composite product under the product type tabs: the chooser of component
// products, one row per component line, the barcode section, and the composite's prices, which
// follow the totals of its lines: the cost is the sum of the components' own costs times their
// quantities, the selling price the sum of the lines' selling prices times theirs.
//
// Every change is written to the boxes at once; the save flow sends the composite and its lines,
// except a removed line, which its row deletes at the back end at once. While a live product with
// variants is among the components, the composite's prices stay at 0 and no totals are written.
//
// Opening shows the stored prices and the markup that belongs to them without writing: the totals
// worked out on opening are stored only when they differ from the stored prices by a cent or more
// (a component's cost changed since). Two seconds after opening the lines are fetched from the
// back end, unless the panel has closed by then.
#pragma once

#include "products/pricing.h"
#include "shell/screen_context.h"

#include <QStringList>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace vantro {

class BarcodeEditor;
class CoalescedRedraw;
class CompositeRow;
class PriceFields;
class RetrievalUtility;
class VDropdownProductComposite;
struct Product;

class CompositeEditor : public QWidget {
    Q_OBJECT
public:
    // The context must outlive the panel; the product is the very record of the product box.
    CompositeEditor(const ScreenContext &context, std::shared_ptr<Product> product,
                    QWidget *parent = nullptr);
    ~CompositeEditor() override;

    const std::shared_ptr<Product> &product() const { return m_product; }

    // What the chooser offers: the live products that are not variants and not named as the
    // composite is, in box order.
    std::vector<std::shared_ptr<Product>> offeredProducts() const;
    // Adds the component as a pick in the chooser does.
    QCoro::Task<> addComponent(std::shared_ptr<Product> component);
    // Writes the totals of the lines into the three price fields and the composite.
    void recalculateTotals();
    bool containsVariantParent() const;

    // Brings the panel up to the stores now (it follows them on its own a moment after they change).
    void refresh();

    bool showsInformationPanel() const;
    VDropdownProductComposite *chooser() const { return m_chooser; }
    PriceFields &prices() const { return *m_prices; }
    QLabel *automaticNote() const { return m_automatic; }
    BarcodeEditor *barcodeEditor() const { return m_barcodes; }
    std::vector<CompositeRow *> rows() const;
    CompositeRow *rowOf(const QString &lineGuid) const;
    // Whether the fetch of the lines has run, and whether it is under way now.
    bool hasFetched() const { return m_fetched; }
    bool isFetching() const { return m_fetching; }

private:
    struct RowEntry {
        QString guid;
        CompositeRow *row = nullptr;
    };

    void writeTotals(bool opening);
    void updateProduct(pricing::PriceField field);
    QCoro::Task<> fetchCompositeData();

    ScreenContext m_context;
    std::shared_ptr<Product> m_product;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    CoalescedRedraw *m_redraw = nullptr;
    QWidget *m_information = nullptr;
    QWidget *m_body = nullptr;
    VDropdownProductComposite *m_chooser = nullptr;
    QWidget *m_chip = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    std::vector<RowEntry> m_rows;
    BarcodeEditor *m_barcodes = nullptr;
    QLabel *m_automatic = nullptr;
    QWidget *m_pricing = nullptr;
    PriceFields *m_prices = nullptr;
    bool m_fetched = false;
    bool m_fetching = false;
};

} // namespace vantro
