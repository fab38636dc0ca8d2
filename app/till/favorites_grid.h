// The till's favourites: up to 50 products in the shop's own order (Product::favourite is the
// 1-based position; empty or 0 is no favourite). Tapping a tile sells the product, in edit mode as
// well. In edit mode the cashier adds favourites through the product sheet, removes them with the
// close button of a tile, rearranges them by press-and-hold and drag, and saves the order.
//
// Saving keeps the order even when the back end refuses it or cannot be reached: each favourite is
// stored locally with its sync flags cleared before it is sent, so the upload pass sends it later.
#pragma once

#include "shell/screen_context.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QListView;
class QStackedWidget;
class QTimer;

namespace vantro {

namespace favorites_grid_detail {
class SheetRows;
}

class ProductBloc;
class ProductGridView;
class ProductImageCache;
class RetrievalUtility;
class StoreRegistry;
class VButton;
class VTextField;
struct Product;

// The pauses of the favourites, before scaledMs().
struct FavoritesTimings {
    int holdMs = 500;   // press and hold before a tile is picked up
    int filterMs = 300; // the sheet's search waits this long after the last change
};
FavoritesTimings &favoritesTimings();

class FavoritesGrid : public QWidget {
    Q_OBJECT
public:
    using Products = std::vector<std::shared_ptr<Product>>;
    static constexpr int kMaxFavorites = 50;
    static constexpr int kAutoScrollEdge = 150;

    FavoritesGrid(const ScreenContext &context, Products favorites, std::function<void(Products)> onFavoritesChanged,
                  bool isEditing, std::function<void()> onDoneEditing, ProductImageCache *images,
                  QWidget *parent = nullptr);
    ~FavoritesGrid() override;

    // The product panel's edit flag; a change of value is taken over.
    void setEditing(bool editing);
    bool isEditing() const { return m_editing; }
    bool isSaving() const { return m_saving; }
    const Products &favorites() const { return m_favorites; }
    void setColumns(int columns);
    ProductGridView *view() const { return m_view; }

    // The steps behind the buttons, awaited by tests.
    QCoro::Task<> setup();
    QCoro::Task<> addFavorite();
    QCoro::Task<> remove(int row);
    QCoro::Task<> save();
    // The end of a drag: the tile at `from` lands at `to`, every favourite is renumbered.
    void moveFavorite(int from, int to);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void publish();
    void renumber();
    void tap(int row);
    void pickUp();
    void dragTo(const QPoint &position);
    void drop();
    void autoScroll();

    QWidget *buildEmptyState();
    QWidget *buildEditHeader();

    ScreenContext m_context;
    Products m_favorites;
    std::function<void(Products)> m_onFavoritesChanged;
    std::function<void()> m_onDoneEditing;
    bool m_editing = false;
    bool m_saving = false;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    std::shared_ptr<bool> m_alive;

    QStackedWidget *m_pages = nullptr;
    QWidget *m_editHeader = nullptr;
    QLabel *m_headerText = nullptr;
    VButton *m_addButton = nullptr;
    VButton *m_saveButton = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_gridFrame = nullptr;
    ProductGridView *m_view = nullptr;

    // Press and hold.
    QTimer *m_holdTimer = nullptr;
    QTimer *m_scrollTimer = nullptr;
    int m_pressedRow = -1;
    int m_liftedRow = -1;
    int m_liftedFrom = -1;
    QPoint m_pointer;
    bool m_pressOnClose = false;
};

// The sheet that offers products to add as favourites: eligible products (not a favourite yet, not
// a variant child, live, not deleted) with a search field; choosing a row closes the sheet with it.
class ProductListModal : public QWidget {
    Q_OBJECT
public:
    using Products = std::vector<std::shared_ptr<Product>>;
    ProductListModal(StoreRegistry &registry, std::function<void(std::shared_ptr<Product>)> onProductSelected,
                     QWidget *parent = nullptr);
    ~ProductListModal() override;

    const Products &filteredProducts() const { return m_filtered; }
    static bool isEligible(const Product &product);
    // How many searches have run (tests of the pause).
    int searchesRun() const { return m_searches; }

    // Opens the sheet over `host`'s window and gives the chosen product, or none.
    static QCoro::Task<std::shared_ptr<Product>> choose(StoreRegistry &registry, QWidget *host);

private:
    void triggerFilter();
    void runFilter();
    void showRows();

    StoreRegistry &m_registry;
    std::function<void(std::shared_ptr<Product>)> m_onProductSelected;
    Products m_filtered;
    VTextField *m_search = nullptr;
    QTimer *m_debounce = nullptr;
    QListView *m_list = nullptr;
    favorites_grid_detail::SheetRows *m_rows = nullptr;
    int m_searches = 0;
};

} // namespace vantro
