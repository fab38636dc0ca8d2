// The product panel of the till page: the product search field, a row with the Favourites chip,
// the category chips (or one category dropdown chip when there are more than five) and one action
// button, and below them the favourites grid or a paged grid of the chosen category's products.
//
// Only listed products appear here: not a variant child, live "1", not deleted. The cashier's sort
// order is kept in the general setting "till_sort_order". The panel can also create a product: a
// blank one is stored and shown in the quick product editor, which decides its fate.
#pragma once

#include "shell/screen_context.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace vantro {

class FavoritesGrid;
class ProductGridView;
class ProductImageCache;
class SearchableDropdown;
class VButton;
class VChipButton;
class VDropdownProducts;
struct Product;
struct VCategory;

// The quick product editor of the product screens, shown in the add-product dialog for a blank
// product; `close` ends the dialog. The root installs it; without one the add-product actions do
// nothing.
using QuickProductEditor =
    std::function<QWidget *(const ScreenContext &context, std::shared_ptr<Product> product, std::function<void()> close)>;
void setQuickProductEditor(QuickProductEditor editor);

// The add-product dialog over `host`'s window: a blank product in the quick product editor.
QCoro::Task<> showAddProductModal(ScreenContext &context, QWidget *host);

class ProductsAndSearch : public QWidget {
    Q_OBJECT
public:
    using Products = std::vector<std::shared_ptr<Product>>;
    static constexpr int kPageSize = 50;
    static constexpr int kMaxCategoryChips = 5;
    static constexpr const char *kSortSetting = "till_sort_order";

    ProductsAndSearch(const ScreenContext &context, Products products, QWidget *parent = nullptr);
    ~ProductsAndSearch() override;

    // The till page's current list of every product; taken over by the next sortProducts.
    void setProducts(Products products);
    // 3 columns from a window width of 1367, else 2.
    void setWideWindow(bool wide);

    static bool isListed(const Product &product);

    // Recomputes the grid list from the current products, category and sort order.
    void sortProducts();
    // Stores a blank product and opens the quick product editor for it.
    QCoro::Task<> showAddProductModal();
    // The sort menu's choice: stored as the setting, then applied.
    QCoro::Task<> chooseSortOrder(QString order);
    void selectCategory(std::shared_ptr<VCategory> category); // none: the favourites view
    void selectCategoryGuid(const QString &guid);
    void setPage(int pageIndex);

    const QString &sortOrder() const { return m_sortOrder; }
    const std::shared_ptr<VCategory> &selectedCategory() const { return m_selectedCategory; }
    int pageIndex() const { return m_pageIndex; }
    int pageCount() const;
    bool isEditing() const { return m_editing; }
    const Products &gridList();
    const Products &searchList();
    const Products &localFavorites() const { return m_localFavorites; }
    Products pagedProducts();
    // The live categories the row offers, in box order.
    std::vector<std::shared_ptr<VCategory>> liveCategories() const;

    FavoritesGrid *favoritesGrid() const { return m_favoritesGrid; }
    ProductGridView *gridView() const { return m_gridView; }

private:
    void rebuildCategoryRow();
    void rebuildActionButton();
    void refreshBody();
    void refreshPager();
    void setEditing(bool editing);

    ScreenContext m_context;
    Products m_products;      // the parameter as last handed over
    // As handed over at the start, for the search list; kept apart only once setProducts replaces
    // them before the first search (until then they are m_products, not a second list of them).
    Products m_startProducts;
    bool m_startProductsApart = false;
    QString m_sortOrder = QStringLiteral("asc");
    std::shared_ptr<VCategory> m_selectedCategory;
    int m_pageIndex = 0;
    bool m_editing = false;
    bool m_wide = false;
    Products m_gridList;
    bool m_gridListStale = true;
    // Positions in m_products by category guid, made at the first category shown after the
    // products were handed over, so that a category switch looks at its own products only.
    QHash<QString, std::vector<quint32>> m_positionsByCategory;
    bool m_positionsReady = false;
    Products m_searchList;
    bool m_searchListReady = false;
    Products m_localFavorites;
    std::shared_ptr<bool> m_alive;

    ProductImageCache *m_images = nullptr;
    VDropdownProducts *m_search = nullptr;
    VChipButton *m_favoritesChip = nullptr;
    QWidget *m_categoryHolder = nullptr;
    QWidget *m_actionHolder = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_favoritesPage = nullptr;
    FavoritesGrid *m_favoritesGrid = nullptr;
    QWidget *m_gridPage = nullptr;
    ProductGridView *m_gridView = nullptr;
    VButton *m_back = nullptr;
    VButton *m_forward = nullptr;
    QLabel *m_pageText = nullptr;
    QWidget *m_emptyPage = nullptr;
    QLabel *m_emptyText = nullptr;
    std::shared_ptr<class RetrievalUtility> m_retrieval;
};

} // namespace vantro
