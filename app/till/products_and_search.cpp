/*
 * Builds the till's product panel and decides which of three stacked pages shows: favourites, a
 * paged product grid or an empty notice. A category choice sets m_selectedCategory, remakes the
 * chip row and the action button, marks the grid list stale and then refreshes the body. The grid
 * list is filtered and ordered lazily, and its page slice goes to the grid view, so sorting has to
 * come before a refresh. The search field reads a separate list, made once from the products of
 * the start. Work that waits on a store checks on resuming that the panel or host still exists.
 */
#include "till/products_and_search.h"

#include "blocs/category_bloc.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "components/dialog_presenter.h"
#include "components/display_helpers.h"
#include "components/searchable_dropdown/searchable_dropdown.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "components/v_popup_menu.h"
#include "models/product.h"
#include "models/v_category.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/permissions.h"
#include "shell/product_pickers.h"
#include "sync/retrieval_utility.h"
#include "till/favorites_grid.h"
#include "till/product_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <string>

namespace vantro {

namespace products_and_search_detail {

// A function-local static is built on first use, so the editor can be installed at any point of
// start-up. Until then it is an empty std::function, which tests false in showAddProductModal.
QuickProductEditor &quickProductEditor() {
    static QuickProductEditor editor;
    return editor;
}

// The value is what gets stored and compared; the label is just the menu text.
struct SortChoice {
    const char *value;
    const char *label;
};
// The values have to match the strings tested in orderProducts. An order it does not know falls to
// its last branch, the ascending name order, which also serves "asc".
constexpr SortChoice kSortChoices[] = {
    {"asc", "Name A-Z"}, {"desc", "Name Z-A"}, {"price desc", "Price High-Low"}, {"price asc", "Price Low-High"}};

// Returns a reference, so a missing name needs an empty string that outlives the call. The
// reference to a real name holds only while the product keeps that name.
const QString &nameOf(const Product &product) {
    static const QString none;
    return product.name ? *product.name : none;
}

// The name as QString::compare(..., Qt::CaseInsensitive) sees it: each code point case-folded on
// its own. Comparing these keys orders as that comparison does (for names in the basic plane),
// without folding on every compare.
std::u32string foldedName(const Product &product) {
    std::u32string key;
    const QString &name = nameOf(product);
    // size() counts UTF-16 units, which is at least the number of code points, so the key does not
    // grow again while it is filled.
    key.reserve(size_t(name.size()));
    for (const char32_t c : name.toUcs4())
        key.push_back(QChar::toCaseFolded(c));
    return key;
}

// Folds each name once, sorts pairs of key and pointer, then moves the pointers back in their new
// order. Entries must not be null, as each is dereferenced for its name; searchList and gridList
// filter nulls out first.
void orderByName(std::vector<std::shared_ptr<Product>> &products, bool descending) {
    std::vector<std::pair<std::u32string, std::shared_ptr<Product>>> keyed;
    keyed.reserve(products.size());
    // std::move is just a cast here: the pointer leaves the vector inside emplace_back, after
    // foldedName has read the product.
    for (auto &product : products)
        keyed.emplace_back(foldedName(*product), std::move(product));
    // Descending swaps the operands instead of reversing the result, so ties keep their incoming
    // order both ways: "Apple" before "apple" stays so in A-Z and in Z-A. Only the keys are
    // compared, as the pointers would give ties an arbitrary order.
    std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto &a, const auto &b) {
        return descending ? b.first < a.first : a.first < b.first;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        products[i] = std::move(keyed[i].second);
}

// Orders by the sort order; products without a name sort as the empty name, products without a
// price as 0. Equal keys keep the order of the product box.
void orderProducts(std::vector<std::shared_ptr<Product>> &products, const QString &order) {
    if (order == QStringLiteral("desc")) {
        orderByName(products, true);
    } else if (order == QStringLiteral("price desc")) {
        // With prices 5, none and 10 this gives 10, 5, none; the ascending branch gives none, 5,
        // 10.
        std::stable_sort(products.begin(), products.end(),
                         [](const auto &a, const auto &b) { return a->sell.value_or(0.0) > b->sell.value_or(0.0); });
    } else if (order == QStringLiteral("price asc")) {
        std::stable_sort(products.begin(), products.end(),
                         [](const auto &a, const auto &b) { return a->sell.value_or(0.0) < b->sell.value_or(0.0); });
    } else {
        orderByName(products, false);
    }
}

// Turns the wheel over the chip row into sideways scrolling and keeps the fading edge in place.
class ChipRowScroller final : public QObject {
public:
    // The area is the parent, so the filter goes with it. The fade is a child of the same area,
    // which keeps both raw pointers valid as long as events arrive.
    ChipRowScroller(QScrollArea *area, QWidget *fade)
        : QObject(area)
        , m_area(area)
        , m_fade(fade) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Wheel) {
            auto *wheel = static_cast<QWheelEvent *>(event);
            // Touchpads may report pixels, which are used as they are; otherwise the wheel angle
            // serves as a pixel count, so a common notch of 120 moves the row by 120. The vertical
            // delta drives the horizontal bar, and setValue clamps at both ends.
            const int amount = wheel->pixelDelta().isNull() ? wheel->angleDelta().y() : wheel->pixelDelta().y();
            QScrollBar *bar = m_area->horizontalScrollBar();
            bar->setValue(bar->value() - amount);
            // Consumes the event, so the scroll area does not handle the same wheel turn a second
            // time.
            return true;
        }
        // The filter sits on the viewport too, whose resizes are ignored here: the fade is placed
        // in the area's coordinates. An area 400 wide puts it at x 370, and raise keeps it above
        // the chips.
        if (watched == m_area && event->type() == QEvent::Resize) {
            m_fade->setGeometry(m_area->width() - 30, 0, 30, m_area->height());
            m_fade->raise();
        }
        return false;
    }

private:
    QScrollArea *m_area;
    QWidget *m_fade;
};

class FadeEdge final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), 0);
        QColor background = ThemeService::current().pageBackground;
        QColor clear = background;
        // The clear end keeps the background's own red, green and blue, so the gradient changes in
        // opacity and not in hue.
        clear.setAlpha(0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, background);
        painter.fillRect(rect(), gradient);
    }
};

// The colour square and the name of a category chip.
QString chipName(const VCategory &category, const QString &unnamed) {
    // A missing name and an empty one both give the fallback, so a chip is not left blank.
    return category.name && !category.name->isEmpty() ? *category.name : unnamed;
}

// A chip's content: the 10 x 10 square in the category's colour, then the name.
QWidget *chipContent(const QColor &colour, const QString &name) {
    auto *content = new QWidget;
    // Lets taps pass through the square and the label to the chip that carries them. The returned
    // widget has no parent yet; the caller hands it to the chip.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *square = new QWidget(content);
    square->setFixedSize(10, 10);
    square->setAttribute(Qt::WA_StyledBackground);
    square->setStyleSheet(QStringLiteral("background: %1;").arg(colour.name()));
    row->addWidget(square);
    auto *label = new QLabel(name, content);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeService::current().onTertiary.name()));
    row->addWidget(label);
    return content;
}

// Empties the holder but keeps its layout for the next rebuild. The holder must already have a
// layout, which the constructor gives both holders.
void clearLayout(QWidget *holder) {
    QLayout *layout = holder->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Out of the panel at once; deleted later, as it may be the control whose tap runs now.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt hands the item over to the caller, and deleting a widget's item does not delete
        // the widget. Stretches have no widget and end here.
        delete item;
    }
}

} // namespace products_and_search_detail

// Replaces the editor for the whole process; an empty one turns the add-product dialog off again.
void setQuickProductEditor(QuickProductEditor editor) {
    products_and_search_detail::quickProductEditor() = std::move(editor);
}

ProductsAndSearch::ProductsAndSearch(const ScreenContext &context, Products products, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_products(std::move(products))
    , m_alive(std::make_shared<bool>(true))
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    setObjectName(QStringLiteral("ProductsAndSearch"));
    // The first record with this key decides. If its value is missing or empty, the search still
    // stops and m_sortOrder keeps its default "asc".
    for (const auto &setting : m_context.registry.get<GeneralSettingBloc>().generalSettingBox().values()) {
        if (setting && setting->setting == QString::fromLatin1(kSortSetting)) {
            if (setting->value && !setting->value->isEmpty())
                m_sortOrder = *setting->value;
            break;
        }
    }
    // Favourites are picked once, from the products given at construction. Later changes come
    // through the FavoritesGrid callback in refreshBody, not through setProducts.
    for (const auto &product : m_products) {
        if (product && isListed(*product) && product->favourite && *product->favourite != 0)
            m_localFavorites.push_back(product);
    }

    // Made before the grids because the product grid and each favourites grid receive this same
    // cache.
    m_images = new ProductImageCache(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 10);
    layout->setSpacing(10);

    // A pick checks "Allow Sale" and goes through the product selection itself.
    m_search = new VDropdownProducts(
        m_context, [this]() -> QCoro::Task<std::vector<std::shared_ptr<Product>>> { co_return searchList(); },
        [this](const QString &) { fireAndForget(showAddProductModal()); }, this);
    layout->addWidget(m_search);

    auto *row = new QHBoxLayout;
    row->setSpacing(5);
    m_favoritesChip = new VChipButton(QStringLiteral("Favourites"), [this] { selectCategory(nullptr); }, this);
    m_favoritesChip->setObjectName(QStringLiteral("favouritesChip"));
    // NoFocus on this and the other buttons keeps a tap from taking the keyboard focus off another
    // widget.
    m_favoritesChip->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_favoritesChip);
    m_categoryHolder = new QWidget(this);
    m_categoryHolder->setObjectName(QStringLiteral("categoryControl"));
    auto *holderLayout = new QHBoxLayout(m_categoryHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_categoryHolder, 1);
    m_actionHolder = new QWidget(this);
    auto *actionLayout = new QHBoxLayout(m_actionHolder);
    actionLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_actionHolder);
    layout->addLayout(row);

    m_body = new QStackedWidget(this);
    layout->addWidget(m_body, 1);
    m_favoritesPage = new QWidget(m_body);
    m_favoritesPage->setObjectName(QStringLiteral("favouritesPage"));
    auto *favoritesLayout = new QVBoxLayout(m_favoritesPage);
    favoritesLayout->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_favoritesPage);

    m_gridPage = new QWidget(m_body);
    m_gridPage->setObjectName(QStringLiteral("productGridPage"));
    auto *gridLayout = new QVBoxLayout(m_gridPage);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridView = new ProductGridView(m_images, m_gridPage);
    m_gridView->setObjectName(QStringLiteral("productGrid"));
    // The row counts within the page shown, so it indexes the model's products and not m_gridList:
    // row 0 on the second page is the 51st product of the category. The bounds check covers a tap
    // whose row the model no longer has.
    m_gridView->onTap = [this](int row) {
        const auto &products = m_gridView->gridModel().products();
        if (row >= 0 && row < int(products.size()))
            startProductSelection(m_context, products[size_t(row)]->guid.value_or(QString()), m_retrieval, 1);
    };
    gridLayout->addWidget(m_gridView, 1);
    auto *pager = new QHBoxLayout;
    pager->addStretch();
    // The arrows just ask for the neighbouring index; setPage drops a request outside the range.
    m_back = new VPagerArrow(icons::chevronLeft, [this] { setPage(m_pageIndex - 1); }, m_gridPage);
    m_back->setObjectName(QStringLiteral("pageBack"));
    m_back->setFocusPolicy(Qt::NoFocus);
    pager->addWidget(m_back);
    m_pageText = new QLabel(m_gridPage);
    m_pageText->setObjectName(QStringLiteral("pageText"));
    pager->addWidget(m_pageText);
    m_forward = new VPagerArrow(icons::chevronRight, [this] { setPage(m_pageIndex + 1); }, m_gridPage);
    m_forward->setObjectName(QStringLiteral("pageForward"));
    m_forward->setFocusPolicy(Qt::NoFocus);
    pager->addWidget(m_forward);
    pager->addStretch();
    gridLayout->addLayout(pager);
    m_body->addWidget(m_gridPage);

    m_emptyPage = new QWidget(m_body);
    m_emptyPage->setObjectName(QStringLiteral("productsEmpty"));
    auto *emptyLayout = new QVBoxLayout(m_emptyPage);
    emptyLayout->addStretch();
    m_emptyText = new QLabel(m_emptyPage);
    m_emptyText->setObjectName(QStringLiteral("productsEmptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyText);
    auto *addProduct = new VPrimaryButton(
        QStringLiteral("Add Product"),
        [this] {
            if (checkPermission(m_context.registry, QStringLiteral("Allow Products")))
                fireAndForget(showAddProductModal());
        },
        m_emptyPage);
    addProduct->setObjectName(QStringLiteral("addProduct"));
    addProduct->setFocusPolicy(Qt::NoFocus);
    emptyLayout->addWidget(addProduct, 0, Qt::AlignCenter);
    emptyLayout->addStretch();
    m_body->addWidget(m_emptyPage);

    // Remakes the row alone; the selected category and the grid stay as they are. With this panel
    // as the context object, the connection ends when the panel does.
    connect(&m_context.registry.get<CategoryBloc>(), &CategoryBloc::changed, this, [this] { rebuildCategoryRow(); });
    // No category is selected yet, so this just marks the grid list stale, and refreshBody opens
    // the favourites without ordering any products.
    sortProducts();
    rebuildCategoryRow();
    rebuildActionButton();
    refreshBody();
}

// A coroutine waiting in chooseSortOrder holds its own copy of this flag and reads false when it
// resumes after the panel is gone.
ProductsAndSearch::~ProductsAndSearch() {
    *m_alive = false;
}

// A missing type counts as 0 and passes; type 4, a live value other than "1" or a deletion time
// keeps the product out.
bool ProductsAndSearch::isListed(const Product &product) {
    return product.type.value_or(0) != 4 && product.live == QStringLiteral("1") && !product.deletedAt;
}

// Only the first replacement before a search saves the start products. Made with A, then given B
// and C, the panel keeps A for the search, drops B and shows C. The grid list still holds the
// earlier products until sortProducts runs.
void ProductsAndSearch::setProducts(Products products) {
    if (!m_searchListReady && !m_startProductsApart) {
        m_startProducts = std::move(m_products);
        m_startProductsApart = true;
    }
    m_products = std::move(products);
    // The positions index the vector just replaced, so keeping them could point at other products
    // or past the end.
    m_positionsByCategory.clear();
    m_positionsReady = false;
}

// The width is remembered as well as applied, because refreshBody creates the favourites grid anew
// and has to give it the current column count.
void ProductsAndSearch::setWideWindow(bool wide) {
    m_wide = wide;
    m_gridView->setColumns(wide ? 3 : 2);
    if (m_favoritesGrid)
        m_favoritesGrid->setColumns(wide ? 3 : 2);
}

const ProductsAndSearch::Products &ProductsAndSearch::searchList() {
    if (!m_searchListReady) {
        // Made on the first search rather than at the start: the list is only ever read there.
        for (const auto &product : m_startProductsApart ? m_startProducts : m_products) {
            if (product && isListed(*product))
                m_searchList.push_back(product);
        }
        products_and_search_detail::orderProducts(m_searchList, QStringLiteral("asc"));
        // From here on the list is fixed, and setProducts no longer needs to set the start
        // products aside.
        m_searchListReady = true;
        m_startProducts = {};
        m_startProductsApart = false;
    }
    return m_searchList;
}

// Must run after a change of products, category or order, and before the body is refreshed. With a
// category selected the list is made at once, since pageCount reports 0 pages while it is stale.
void ProductsAndSearch::sortProducts() {
    debugLog(QStringLiteral("running sort"));
    m_gridList.clear();
    m_gridListStale = true;
    // The favourites view does not show the grid list: it is ordered when it is first read.
    if (m_selectedCategory)
        gridList();
}

const ProductsAndSearch::Products &ProductsAndSearch::gridList() {
    // Stale also means empty: the list starts empty and sortProducts clears it before setting the
    // flag, so the appends below cannot duplicate entries.
    if (m_gridListStale) {
        if (m_selectedCategory) {
            // Category guids A, B, A give A the positions 0 and 2, and B position 1. Null products
            // get no position, and products without a category are filed under the empty guid.
            // Positions rise, so the stable sort sees ties in product order.
            if (!m_positionsReady) {
                static const QString none;
                for (quint32 i = 0; i < quint32(m_products.size()); ++i)
                    if (const auto &product = m_products[i])
                        m_positionsByCategory[product->categoryGuid ? *product->categoryGuid : none].push_back(i);
                m_positionsReady = true;
            }
            const auto positions = m_positionsByCategory.constFind(m_selectedCategory->guid.value_or(QString()));
            // Listing is tested here and not when the positions are made, so a product withdrawn
            // or deleted in place drops out at the next sort without a new index.
            if (positions != m_positionsByCategory.constEnd())
                for (const quint32 i : *positions)
                    if (isListed(*m_products[i]))
                        m_gridList.push_back(m_products[i]);
        } else {
            for (const auto &product : m_products)
                if (product && isListed(*product))
                    m_gridList.push_back(product);
        }
        products_and_search_detail::orderProducts(m_gridList, m_sortOrder);
        m_gridListStale = false;
    }
    return m_gridList;
}

// Rounds up: 100 products give 149 / 50 = 2 pages, 101 give 150 / 50 = 3, and none give 49 / 50 =
// 0. Being const, it cannot make a stale list and reports 0 for it.
int ProductsAndSearch::pageCount() const {
    const auto size = qsizetype(m_gridListStale ? 0 : m_gridList.size());
    return int((size + kPageSize - 1) / kPageSize);
}

// Fetches the list before counting pages, as a stale list would count as none. This may lower
// m_pageIndex, so read the index after the call.
ProductsAndSearch::Products ProductsAndSearch::pagedProducts() {
    const Products &list = gridList();
    // A shorter list than the page shown (another category): the last page that exists.
    const int pages = pageCount();
    // With 120 products there are 3 pages, so index 4 becomes 2 and the slice runs from 100 to
    // 120.
    if (pages > 0 && m_pageIndex >= pages)
        m_pageIndex = pages - 1;
    const size_t from = size_t(m_pageIndex) * kPageSize;
    // Catches the empty list, where the index was not lowered and the iterators below would run
    // past the end.
    if (from >= list.size())
        return {};
    const size_t to = std::min(list.size(), from + kPageSize);
    return Products(list.begin() + qsizetype(from), list.begin() + qsizetype(to));
}

std::vector<std::shared_ptr<VCategory>> ProductsAndSearch::liveCategories() const {
    std::vector<std::shared_ptr<VCategory>> live;
    for (const auto &category : m_context.registry.get<CategoryBloc>().categoryBox().values()) {
        if (category && category->live == QStringLiteral("1") && !category->deletedAt)
            live.push_back(category);
    }
    return live;
}

// The order matters: the row, the button and the sort all read m_selectedCategory, and refreshBody
// needs the sorted list. Null returns to the favourites. The page index carries over and is
// lowered if the new list is shorter.
void ProductsAndSearch::selectCategory(std::shared_ptr<VCategory> category) {
    m_selectedCategory = std::move(category);
    rebuildCategoryRow();
    rebuildActionButton();
    sortProducts();
    refreshBody();
}

// Takes the first category in the box with this guid, whether live or not. An unknown guid leaves
// the selection unchanged.
void ProductsAndSearch::selectCategoryGuid(const QString &guid) {
    for (const auto &category : m_context.registry.get<CategoryBloc>().categoryBox().values()) {
        if (category && category->guid == guid) {
            selectCategory(category);
            return;
        }
    }
}

// While the grid list is stale there are 0 pages, so every request is ignored.
void ProductsAndSearch::setPage(int pageIndex) {
    const int pages = pageCount();
    if (pageIndex < 0 || pageIndex >= pages || pageIndex == m_pageIndex)
        return;
    m_pageIndex = pageIndex;
    refreshBody();
}

// The pencil turns editing on and the favourites grid's callback turns it off. Without a grid, the
// mode is handed over when refreshBody creates the next one.
void ProductsAndSearch::setEditing(bool editing) {
    m_editing = editing;
    rebuildActionButton();
    if (m_favoritesGrid)
        m_favoritesGrid->setEditing(editing);
}

// The order is taken by value because the coroutine outlives the menu item's call that started it.
QCoro::Task<> ProductsAndSearch::chooseSortOrder(QString order) {
    const std::shared_ptr<bool> alive = m_alive;
    // A failed write is logged and no more: the chosen order still applies to this panel.
    try {
        const QString key = QString::fromLatin1(kSortSetting);
        co_await m_context.registry.get<GeneralSettingBloc>().upsertGeneralSetting(key, order);
    } catch (...) {
        debugLog(QStringLiteral("Error storing the sort order: ") + errorText(std::current_exception()));
    }
    // Has to come before any member is touched, as the panel may have been destroyed during the
    // wait.
    if (!*alive)
        co_return;
    m_sortOrder = order;
    rebuildActionButton();
    sortProducts();
    refreshBody();
}

QCoro::Task<> ProductsAndSearch::showAddProductModal() {
    // The qualifier is needed: inside the class the plain name finds this member, not the free
    // function.
    co_await vantro::showAddProductModal(m_context, this);
}

QCoro::Task<> showAddProductModal(ScreenContext &context, QWidget *host) {
    const QPointer<QWidget> page(host);
    // Without an editor the blank product would have nobody to decide its fate.
    if (!products_and_search_detail::quickProductEditor()) {
        debugLog(QStringLiteral("No quick product editor is installed"));
        co_return;
    }
    std::shared_ptr<Product> product;
    try {
        product = co_await context.registry.get<ProductBloc>().createOrRetrieveProduct();
    } catch (...) {
        co_return; // logged by the product store
    }
    // The host may have closed during the wait. The panel passes its own m_context by reference,
    // so the context must not be used before this check.
    if (!page || !product)
        co_return;
    // The editor needs its close callback before the dialog exists, so the callback shares a
    // holder that is filled once present returns. Calling it earlier, twice or after the layer is
    // gone does nothing.
    auto layer = std::make_shared<QPointer<DialogLayer>>();
    auto close = [layer] {
        if (*layer && !(*layer)->isFinished())
            (*layer)->finish();
    };
    const QuickProductEditor &editor = products_and_search_detail::quickProductEditor();
    QWidget *content = editor(context, product, close);
    *layer = DialogLayer::present(page->window(), content);
}

void ProductsAndSearch::rebuildCategoryRow() {
    namespace detail = products_and_search_detail;
    m_favoritesChip->setSelected(!m_selectedCategory);
    products_and_search_detail::clearLayout(m_categoryHolder);
    const auto categories = liveCategories();
    if (categories.empty())
        return;
    // Five live categories still get chips; a sixth switches the row to the dropdown.
    if (int(categories.size()) <= kMaxCategoryChips) {
        auto *area = new QScrollArea(m_categoryHolder);
        area->setObjectName(QStringLiteral("categoryChips"));
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Stretches the strip to the full width of the area, where the trailing stretch keeps a
        // few chips to the left.
        area->setWidgetResizable(true);
        area->setFixedHeight(40);
        area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto *strip = new QWidget(area);
        auto *chips = new QHBoxLayout(strip);
        chips->setContentsMargins(0, 0, 0, 0);
        chips->setSpacing(5);
        for (const auto &category : categories) {
            auto *chip = new VChipButton(detail::chipName(*category, QStringLiteral("Unknown Category")),
                                         [this, category] { selectCategory(category); }, strip);
            chip->setObjectName(QStringLiteral("categoryChip"));
            chip->setFocusPolicy(Qt::NoFocus);
            const QColor colour = categoryColorFromCategory(*category);
            chip->setProperty("categoryColor", colour);
            chip->setContentWidget(detail::chipContent(colour, chip->text()));
            // Compares the category objects and not the pointers.
            chip->setSelected(m_selectedCategory && *m_selectedCategory == *category);
            chips->addWidget(chip);
        }
        chips->addStretch();
        area->setWidget(strip);
        auto *fade = new detail::FadeEdge(area);
        // Chips that lie under the fade can still be tapped.
        fade->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *scroller = new detail::ChipRowScroller(area, fade);
        // Both need the filter: wheel turns over the chips reach the viewport, while the fade
        // follows the area's own resizes.
        area->installEventFilter(scroller);
        area->viewport()->installEventFilter(scroller);
        m_categoryHolder->layout()->addWidget(area);
        return;
    }
    // The loader reads the categories when it is called, so its items do not depend on the list
    // fetched above.
    auto *dropdown = new SearchableDropdown(
        SearchableDropdownSettings::of(SearchableDropdownVariant::chip),
        [this]() -> QCoro::Task<std::optional<DropdownItems>> {
            DropdownItems items;
            for (const auto &category : liveCategories()) {
                const QString name = detail::chipName(*category, QStringLiteral("Categories"));
                items.push_back({name, category->guid, name, categoryColorFromCategory(*category)});
            }
            co_return items;
        },
        m_categoryHolder);
    dropdown->setObjectName(QStringLiteral("categoryDropdown"));
    dropdown->setChipTitle(m_selectedCategory ? detail::chipName(*m_selectedCategory, QStringLiteral("Categories"))
                                              : QStringLiteral("Categories"));
    dropdown->setChipActive(bool(m_selectedCategory));
    // A cleared choice carries no guid and leaves the current category selected.
    dropdown->setOnChanged([this](const std::optional<QString> &guid) {
        if (guid)
            selectCategoryGuid(*guid);
    });
    // The cast reaches addStretch, which QLayout lacks. It holds because the constructor gave this
    // holder a QHBoxLayout and clearLayout leaves it in place.
    static_cast<QHBoxLayout *>(m_categoryHolder->layout())->addWidget(dropdown);
    static_cast<QHBoxLayout *>(m_categoryHolder->layout())->addStretch();
}

// The favourites get a pencil, or nothing while they are being edited; a category gets the sort
// menu.
void ProductsAndSearch::rebuildActionButton() {
    products_and_search_detail::clearLayout(m_actionHolder);
    if (!m_selectedCategory) {
        if (m_editing)
            return;
        auto *pencil = new VButtonIcon(icons::edit, [this] { setEditing(true); }, m_actionHolder);
        pencil->setObjectName(QStringLiteral("editFavourites"));
        pencil->setFocusPolicy(Qt::NoFocus);
        m_actionHolder->layout()->addWidget(pencil);
        return;
    }
    auto *menu = new VPopupMenuButton(icons::sort, QString(), m_actionHolder);
    menu->setObjectName(QStringLiteral("sortMenu"));
    menu->setFocusPolicy(Qt::NoFocus);
    int value = 0;
    for (const auto &choice : products_and_search_detail::kSortChoices) {
        const QString order = QString::fromLatin1(choice.value);
        // The tick reflects m_sortOrder at the time of building, which is why chooseSortOrder has
        // the button rebuilt.
        auto *item = new VPopupMenuItem(order == m_sortOrder ? icons::checkCircle : icons::circle,
                                        [this, order] { fireAndForget(chooseSortOrder(order)); },
                                        QString::fromLatin1(choice.label), value++);
        item->setProperty("ticked", order == m_sortOrder);
        // Works on a copy, as replace changes the string in place: "price desc" gives
        // "sort_price_desc".
        item->setObjectName(QStringLiteral("sort_") + QString(order).replace(QLatin1Char(' '), QLatin1Char('_')));
        menu->addItem(item);
    }
    m_actionHolder->layout()->addWidget(menu);
}

void ProductsAndSearch::refreshBody() {
    if (!m_selectedCategory) {
        if (!m_favoritesGrid) {
            m_favoritesGrid = new FavoritesGrid(
                m_context, m_localFavorites, [this](Products favorites) { m_localFavorites = std::move(favorites); },
                m_editing, [this] { setEditing(false); }, m_images, m_favoritesPage);
            m_favoritesGrid->setColumns(m_wide ? 3 : 2);
            m_favoritesPage->layout()->addWidget(m_favoritesGrid);
        } else {
            m_favoritesGrid->setEditing(m_editing);
        }
        m_body->setCurrentWidget(m_favoritesPage);
        return;
    }
    if (m_favoritesGrid) {
        // The favourites start afresh from the panel's list the next time they are shown.
        m_favoritesGrid->hide();
        m_favoritesGrid->deleteLater();
        // Deletion waits for the event loop, so the pointer is cleared now to keep setEditing and
        // setWideWindow off the old grid.
        m_favoritesGrid = nullptr;
    }
    // Comes before refreshPager, because it makes the grid list and settles the page index that
    // the pager shows.
    const Products paged = pagedProducts();
    if (paged.empty()) {
        // Tells an empty product store apart from a category that merely has no listed products.
        const bool noProducts = m_context.registry.get<ProductBloc>().productBox().isEmpty();
        m_emptyText->setText(noProducts ? QStringLiteral("No Products Yet") : QStringLiteral("No Products Found"));
        m_body->setCurrentWidget(m_emptyPage);
        return;
    }
    m_gridView->gridModel().setProducts(paged, product_card::categoryColors(m_context.registry));
    // Otherwise the new page would open at the scroll offset of the last one.
    m_gridView->scrollToTop();
    refreshPager();
    m_body->setCurrentWidget(m_gridPage);
}

void ProductsAndSearch::refreshPager() {
    const int pages = pageCount();
    m_pageText->setText(QStringLiteral("Page %1 of %2").arg(m_pageIndex + 1).arg(pages));
    m_back->setEnabledFlag(m_pageIndex >= 1);
    // With 120 products, index 1 gives 100 < 120 and enables the arrow; index 2 gives 150 and
    // disables it. This reads m_gridList directly, so the list must be fresh by now.
    m_forward->setEnabledFlag(qsizetype(m_pageIndex + 1) * kPageSize < qsizetype(m_gridList.size()));
}

} // namespace vantro
