// The quick product editor the till opens over itself for a blank product it has just stored: the
// general form and "Inventory Management" with the product-type tabs on one card (1100 wide; below
// a window of 700 the window less 30, every pair of groups stacked). "Add" checks the SKU, then
// the required fields, and sends the product and the records of its type; the editor stays open
// and, once the back end has accepted the product, reads "Update Product" with "Update" and
// "Delete". A save the back end did not answer keeps the product on the till (it reads "Update
// Product" and goes with the next upload pass) and says so. Back or "Cancel" closes it; a product
// never saved goes with it, and so do the barcodes, variants, variant links and components made
// for it that were never sent.
// "Delete" marks an accepted product deleted, sends the deletion and closes.
//
// While the editor lives the product counts as open in an editor.
#pragma once

#include "products/modal_editor_card.h"
#include "shell/screen_context.h"

#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace vantro {

class ProductGeneralForm;
class ProductSaveFlow;
struct Product;

class ProductsOnboardingEditorScreen : public ModalEditorCard {
    Q_OBJECT
public:
    static constexpr int kWidth = 1100;
    static constexpr int kNarrowBelow = 700;

    // The product is the very record of the product box; `close` ends the dialog the editor is
    // shown in (none: the dialog layer it sits on). The context must outlive the editor.
    ProductsOnboardingEditorScreen(const ScreenContext &context, std::shared_ptr<Product> product,
                                   std::function<void()> close = {}, QWidget *parent = nullptr);
    ~ProductsOnboardingEditorScreen() override;

    ProductGeneralForm &form() const { return *m_form; }
    ProductSaveFlow &flow() const { return *m_flow; }
    const std::shared_ptr<Product> &product() const { return m_product; }
    bool isRefreshing() const;

    void save();
    void cancel();
    void askToDelete();

private:
    void updateHeader();

    ScreenContext m_context;
    std::shared_ptr<Product> m_product;
    std::function<void()> m_close;
    ProductSaveFlow *m_flow = nullptr;
    ProductGeneralForm *m_form = nullptr;
};

} // namespace vantro
