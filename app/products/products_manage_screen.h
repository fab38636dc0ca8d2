// The products list: the company's products that are neither variants nor deleted, by name in
// code-unit order, 50 to a page, searched after 300 ms by name, SKU, category, brand, tags and
// whole barcodes. A keyboard-wedge scanner typing into the screen fills the search box when it
// ends with Enter (typing in the search box itself is only searched).
//
// Header actions: "Import" and "Export" (a "more" menu below 580) with "Allow Product Import and
// Export" while the till is online; "Add Product" with "Allow Add Products", online only in wide
// windows (the plus button of narrow ones stays). Adding stores a blank product and opens the
// editor on it; a row opens it with "Allow Edit or Delete Products".
//
// Opening removes incomplete local products and composite rows, lists the box, and starts the
// refresh: the health check, 2 s, then products, on-hand stock and product images. What the fetch
// adds is listed at the next search or opening; products it changed in place show their new values.
// The opening lists from the order the product search's tables keep in step with the writes (its
// count and first page read no record of the box); the first opening after a start, before those
// tables are made, reads the box and puts only its first page in order (first_page_order.h), the
// rest when a later page, or the whole list, is first asked for.
#pragma once

#include "manage/list_screen.h"
#include "products/first_page_order.h"
#include "shell/search_filters.h"

#include <QString>
#include <optional>

namespace vantro {

class VTableProducts;
struct Product;

class ProductsManageScreen : public RecordListScreen<Product, VTableProducts> {
    Q_OBJECT
public:
    using OpenEditor = OnSelect;

    ProductsManageScreen(const ScreenContext &context, OpenEditor openEditor,
                         std::function<void()> onToggleSidebar, QWidget *parent = nullptr);
    ~ProductsManageScreen() override;

    // The whole list, in order, and its length.
    const std::vector<std::shared_ptr<Product>> &shownProducts();
    qsizetype shownCount() const;
    const QString &wedgeBuffer() const { return m_wedge; }

    // The search of the text, now.
    void filter(const QString &search);
    // Stores a blank product and hands it to the editor.
    void addProduct();
    void importProducts();
    void exportProducts();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showPage(qsizetype from, qsizetype to) override;

private:
    QCoro::Task<> exchange(bool import);
    void updateHeaderActions();
    void handleBarcodeKey(QKeyEvent *event);
    // Where keys go first: the window's focus widget.
    QWidget *keyTarget() const;
    void onScannerData();
    // The opening's listing: what the empty search lists, in order as far as the first page.
    void listOpening();

    // What is listed: read from the search's tables, or (an opening before they are made) m_shown,
    // with m_order while that is not wholly in order.
    std::optional<ProductListing> m_listing;
    FirstPageOrder m_order;
    QString m_wedge;
    bool m_exchanging = false;
    bool m_focused = false;
    bool m_searchPrepared = false;
};

} // namespace vantro
