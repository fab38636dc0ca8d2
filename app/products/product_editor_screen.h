// The inventory's product editor: the header (the menu button up to a window of 1200, the back
// chevron, "Add Product" or "Update Product", and "Delete", "Cancel" and "Add"/"Update", or below
// 580 a three-dot menu and an icon button), the general form, and "Inventory Management" with the
// product-type tabs. Save, cancel, back and delete are the product save flow's; each ends with
// onClose, after which the host shows its list again.
//
// While the screen lives the product counts as open in an editor. Opening starts a refresh of the
// reference data: the health check, 2 seconds, then categories, brands, tags and barcodes (nothing
// once the screen has closed).
#pragma once

#include "products/product_save_flow.h"
#include "shell/screen_context.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace vantro {

class EditorFrame;
class ProductGeneralForm;
struct Product;

class ProductsEditorScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStackBelow = 769;

    // The product is the very record of the product box (a new one as ProductBloc::createProduct
    // made it); the context must outlive the screen.
    ProductsEditorScreen(const ScreenContext &context, std::shared_ptr<Product> product,
                         std::function<void()> onToggleSidebar, std::function<void()> onClose,
                         QWidget *parent = nullptr);
    ~ProductsEditorScreen() override;

    EditorFrame &frame() const { return *m_frame; }
    ProductGeneralForm &form() const { return *m_form; }
    ProductSaveFlow &flow() const { return *m_flow; }
    const std::shared_ptr<Product> &product() const { return m_product; }
    // From the opening until the refresh has ended (or was left for a closed screen).
    bool isRefreshing() const;

    // The header's actions.
    void save(ProductSaveFlow::SaveControl control = ProductSaveFlow::SaveControl::wideButton);
    void cancel();
    void askToDelete();

private:
    void updateHeader();

    ScreenContext m_context;
    std::shared_ptr<Product> m_product;
    std::function<void()> m_onClose;
    ProductSaveFlow *m_flow = nullptr;
    EditorFrame *m_frame = nullptr;
    ProductGeneralForm *m_form = nullptr;
};

} // namespace vantro
