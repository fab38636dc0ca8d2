/*
 * Shows the favourite tiles, turns raw mouse events on them into taps, removals and drags, and
 * offers a searchable sheet for adding products. The event filter starts the hold timer, whose
 * timeout lifts a tile; moves and the scroll timer then shift it through the list and the grid
 * model together, and the release renumbers. Changes reach the screen through refresh() and the
 * owner through publish(), while storeAndSend() writes them for remove() and save(). Coroutines
 * that use the grid after a wait first check a shared flag that the destructor clears, since the
 * widget may be gone by then.
 */
#include "till/favorites_grid.h"

#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "components/dialog_presenter.h"
#include "platform/durations.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "models/product.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/search_filters.h"
#include "sync/retrieval_utility.h"
#include "till/product_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace vantro {

FavoritesTimings &favoritesTimings() {
    static FavoritesTimings timings;
    return timings;
}

namespace favorites_grid_detail {

bool isFavourite(const Product &product) {
    return product.favourite && *product.favourite != 0;
}

// Stores the favourite as it is now with its sync flags cleared, so that the upload pass sends it
// when the request below does not get through, then sends it. A refused or failed send is logged
// and the next one goes on.
// A save the box refuses (a full disk, say) leaves the product as stored and sends nothing: the
// cashier is told, and false returned.
QCoro::Task<bool> storeAndSend(ProductBloc &products, std::shared_ptr<Product> product, ToastPresenter &toasts) {
    product->isSynced = false;
    product->isUploaded = false;
    try {
        product->save();
    } catch (...) {
        const QString reason = errorText(std::current_exception());
        debugLog(QStringLiteral("Error saving favourite: ") + reason);
        VToastError::showToast(toasts,
                               QStringLiteral("The favourites were not saved: this till could not store them (") +
                                   reason + QStringLiteral(")."),
                               QStringLiteral("Cannot save the favourites"),
                               ToastOptions{Qt::AlignTop | Qt::AlignRight, std::nullopt, ToastType::Error});
        co_return false;
    }
    // By now the product is stored, so a failed send still counts as success for the caller.
    try {
        co_await products.updateProductTransporter(product);
    } catch (...) {
        debugLog(QStringLiteral("Error sending favourite: ") + errorText(std::current_exception()));
    }
    co_return true;
}

// The sheet's rows: the picture tile (initials in the category colour) and the name.
class SheetRows final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // Rows and colours change inside one model reset, so new rows are not painted with old
    // colours. The order must equal ProductListModal::m_filtered, which the click handler indexes
    // by row number.
    void setRows(std::vector<std::shared_ptr<Product>> rows, product_card::CategoryColors colors) {
        beginResetModel();
        m_rows = std::move(rows);
        m_colors = std::move(colors);
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || index.row() >= int(m_rows.size()))
            return {};
        const Product &product = *m_rows[size_t(index.row())];
        if (role == Qt::DisplayRole)
            return product.name && !product.name->isEmpty() ? *product.name : QStringLiteral("Unnamed");
        if (role == Qt::DecorationRole)
            return product_card::colorOf(product, m_colors);
        if (role == Qt::UserRole)
            return product_card::tileLetters(product.name);
        return {};
    }

private:
    std::vector<std::shared_ptr<Product>> m_rows;
    product_card::CategoryColors m_colors;
};

class SheetRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override {
        return QSize(option.rect.width(), 56);
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const Theme &theme = ThemeService::current();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect tile(option.rect.left() + 12, option.rect.top() + 8, 40, 40);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(tile), 8, 8);
        const QColor fill = index.data(Qt::DecorationRole).value<QColor>();
        painter->fillPath(shape, fill);
        QFont bold(ThemeService::fontFamily());
        bold.setPixelSize(14);
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(inkOn(fill));
        painter->drawText(tile, Qt::AlignCenter, index.data(Qt::UserRole).toString());
        QFont plain(ThemeService::fontFamily());
        plain.setPixelSize(15);
        painter->setFont(plain);
        painter->setPen(theme.titleText);
        // QRect::right() is left plus width minus 1. In a row 400 wide starting at 0 the tile ends
        // at 51, so the text starts at 65 and is 399 - 51 - 26 = 322 wide, which leaves 13 pixels
        // free on either side.
        const QRect text(tile.right() + 14, option.rect.top(), option.rect.right() - tile.right() - 26,
                         option.rect.height());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(plain).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        painter->restore();
    }
};

QWidget *spinner(QWidget *parent) {
    auto *busy = new VBusyIndicator(24, VBusyIndicator::Tone::Primary, parent);
    busy->setObjectName(QStringLiteral("savingSpinner"));
    return busy;
}

} // namespace favorites_grid_detail

// ---- FavoritesGrid ----

FavoritesGrid::FavoritesGrid(const ScreenContext &context, Products favorites,
                             std::function<void(Products)> onFavoritesChanged, bool isEditing,
                             std::function<void()> onDoneEditing, ProductImageCache *images, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_favorites(std::move(favorites))
    , m_onFavoritesChanged(std::move(onFavoritesChanged))
    , m_onDoneEditing(std::move(onDoneEditing))
    , m_editing(isEditing)
    , m_retrieval(std::make_shared<RetrievalUtility>())
    , m_alive(std::make_shared<bool>(true)) {
    setObjectName(QStringLiteral("FavoritesGrid"));
    // Saved positions give the order; a missing one counts as 0 and comes first, and equal ones
    // keep the caller's order. Entries must not be null, as the comparison dereferences them.
    std::stable_sort(m_favorites.begin(), m_favorites.end(), [](const auto &a, const auto &b) {
        return a->favourite.value_or(0) < b->favourite.value_or(0);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);
    // Added first, the empty state is page 0 and the grid frame page 1; refresh() picks the page
    // by these numbers.
    m_pages->addWidget(buildEmptyState());

    m_gridFrame = new QWidget(m_pages);
    m_gridFrame->setObjectName(QStringLiteral("favoritesArea"));
    m_gridFrame->setAttribute(Qt::WA_StyledBackground);
    auto *frameLayout = new QVBoxLayout(m_gridFrame);
    frameLayout->setContentsMargins(8, 8, 8, 8);
    m_editHeader = buildEditHeader();
    frameLayout->addWidget(m_editHeader);
    m_view = new ProductGridView(images, m_gridFrame);
    m_view->setObjectName(QStringLiteral("favoritesView"));
    // Mouse events of a scroll area go to its viewport, so the filter sits there and not on the
    // view.
    m_view->viewport()->installEventFilter(this);
    frameLayout->addWidget(m_view, 1);
    m_pages->addWidget(m_gridFrame);

    m_holdTimer = new QTimer(this);
    m_holdTimer->setSingleShot(true);
    connect(m_holdTimer, &QTimer::timeout, this, &FavoritesGrid::pickUp);
    m_scrollTimer = new QTimer(this);
    m_scrollTimer->setInterval(16);
    connect(m_scrollTimer, &QTimer::timeout, this, &FavoritesGrid::autoScroll);
    refresh();
}

FavoritesGrid::~FavoritesGrid() {
    *m_alive = false;
}

QWidget *FavoritesGrid::buildEmptyState() {
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("favoritesEmpty"));
    auto *column = new QVBoxLayout(box);
    column->addStretch();
    auto *heading = new QLabel(QStringLiteral("Speed up sales with Favourites"), box);
    heading->setObjectName(QStringLiteral("favoritesEmptyHeading"));
    heading->setAlignment(Qt::AlignCenter);
    QFont font = heading->font();
    font.setPixelSize(20);
    font.setBold(true);
    heading->setFont(font);
    column->addWidget(heading);
    auto *text = new QLabel(QStringLiteral("Quickly get to your most popular items when making a sale with Favourites"),
                            box);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *setupButton = new VPrimaryButton(QStringLiteral("Setup"), [this] { fireAndForget(setup()); }, box);
    setupButton->setObjectName(QStringLiteral("favoritesSetup"));
    setupButton->setFocusPolicy(Qt::NoFocus);
    column->addWidget(setupButton, 0, Qt::AlignCenter);
    column->addStretch();
    return box;
}

QWidget *FavoritesGrid::buildEditHeader() {
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("favoritesEditHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(4, 0, 4, 4);
    m_headerText = new QLabel(header);
    m_headerText->setObjectName(QStringLiteral("favoritesHeaderText"));
    row->addWidget(m_headerText, 1);
    m_addButton = new VSecondaryButton(QStringLiteral("Add Favourite"), [this] { fireAndForget(addFavorite()); }, header);
    m_addButton->setObjectName(QStringLiteral("favoritesAdd"));
    m_addButton->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_addButton);
    m_saveButton = new VPrimaryButton(QStringLiteral("Save"), [this] { fireAndForget(save()); }, header);
    m_saveButton->setObjectName(QStringLiteral("favoritesSave"));
    m_saveButton->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_saveButton);
    m_spinner = favorites_grid_detail::spinner(header);
    row->addWidget(m_spinner);
    return header;
}

void FavoritesGrid::setEditing(bool editing) {
    if (editing == m_editing)
        return;
    m_editing = editing;
    refresh();
}

void FavoritesGrid::setColumns(int columns) {
    m_view->setColumns(columns);
}

void FavoritesGrid::refresh() {
    // Shared pointers compare by address, so renumbering alone does not reset the model, nor does
    // an order the model already has from moveProduct(). While a tile is lifted the reset is held
    // back, because it would disturb the drag in progress.
    if (m_liftedRow < 0 && m_view->gridModel().products() != m_favorites)
        m_view->gridModel().setProducts(m_favorites, product_card::categoryColors(m_context.registry));
    m_pages->setCurrentIndex(m_favorites.empty() ? 0 : 1);
    m_editHeader->setVisible(m_editing);
    m_headerText->setText(QStringLiteral("PRESS AND HOLD TO REARRANGE (%1 / %2)")
                              .arg(m_favorites.size())
                              .arg(kMaxFavorites));
    m_addButton->setVisible(int(m_favorites.size()) < kMaxFavorites);
    m_saveButton->setVisible(!m_saving);
    m_spinner->setVisible(m_saving);
    const Theme &theme = ThemeService::current();
    m_gridFrame->setStyleSheet(
        m_editing ? QStringLiteral("#favoritesArea { background: %1; border: 1px solid %2; border-radius: 11px; }")
                        .arg(withOpacity(theme.primary, 0.05).name(QColor::HexArgb), theme.divider.name(QColor::HexArgb))
                  : QStringLiteral("#favoritesArea { background: transparent; border: none; }"));
    m_view->card().setEditing(m_editing);
    m_view->viewport()->update();
}

// The callback gets its own copy of the list, but the products in it are shared with the grid.
// Callers run refresh() first, so the grid already shows the new state when the owner reacts.
void FavoritesGrid::publish() {
    if (m_onFavoritesChanged)
        m_onFavoritesChanged(m_favorites);
}

// Writes positions 1, 2, 3 and so on into the products in memory only; save() stores them. If C
// moves to the front of A, B, C, then C becomes 1, A 2 and B 3.
void FavoritesGrid::renumber() {
    qint64 position = 1;
    for (const auto &favorite : m_favorites)
        favorite->favourite = position++;
}

void FavoritesGrid::tap(int row) {
    if (row < 0 || row >= int(m_favorites.size()))
        return;
    startProductSelection(m_context, m_favorites[size_t(row)]->guid.value_or(QString()), m_retrieval, 1);
}

// Edit mode goes on before the sheet opens, so it stays on if the cashier closes the sheet without
// a choice. No member is touched after the wait, so m_alive need not be checked here.
QCoro::Task<> FavoritesGrid::setup() {
    m_editing = true;
    refresh();
    co_await addFavorite();
}

QCoro::Task<> FavoritesGrid::addFavorite() {
    const std::shared_ptr<bool> alive = m_alive;
    std::shared_ptr<Product> chosen = co_await ProductListModal::choose(m_context.registry, this);
    // The sheet waits for the cashier, and the grid can be destroyed meanwhile, so the flag must
    // be read before any member. A null product means the sheet was closed without a choice.
    if (!*alive || !chosen)
        co_return;
    chosen->favourite = qint64(m_favorites.size()) + 1;
    m_favorites.push_back(std::move(chosen));
    refresh();
    publish();
}

// Unlike adding and rearranging, a removal is stored at once rather than on Save. The tile goes
// first and comes back if the store refuses.
QCoro::Task<> FavoritesGrid::remove(int row) {
    if (row < 0 || row >= int(m_favorites.size()))
        co_return;
    std::shared_ptr<Product> removed = m_favorites[size_t(row)];
    removed->favourite = 0;
    m_favorites.erase(m_favorites.begin() + row);
    refresh();
    publish();
    const std::shared_ptr<bool> alive = m_alive;
    auto &products = m_context.registry.get<ProductBloc>();
    const bool stored = co_await favorites_grid_detail::storeAndSend(products, removed, m_context.toasts);
    // Not stored: the product is a favourite still, in its place.
    if (stored || !*alive || !favorites_grid_detail::isFavourite(*removed))
        co_return;
    // The list may have shrunk during the wait. If row 5 of 6 went and two more followed, 3 remain
    // and min(5, 3) puts the product at the end.
    m_favorites.insert(m_favorites.begin() + std::min(row, int(m_favorites.size())), removed);
    refresh();
    publish();
}

QCoro::Task<> FavoritesGrid::save() {
    if (m_saving)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_saving = true;
    refresh();
    ProductBloc &products = m_context.registry.get<ProductBloc>();
    // The loop runs over a copy, because a drag or removal during a wait changes m_favorites and
    // would invalidate its iterators.
    const Products sending = m_favorites;
    for (const auto &favorite : sending) {
        // A refused save leaves the product as stored; the arrangement stays on the screen, still
        // being edited, for another Save.
        const std::optional<qint64> wanted = favorite->favourite;
        const bool stored = co_await favorites_grid_detail::storeAndSend(products, favorite, m_context.toasts);
        if (!*alive)
            co_return;
        if (!stored) {
            // The refused save may have put back the stored position, so the wanted one is written
            // again. Favourites earlier in the loop are stored already.
            favorite->favourite = wanted;
            m_saving = false;
            refresh();
            co_return;
        }
    }
    if (!*alive)
        co_return;
    if (m_onDoneEditing)
        m_onDoneEditing();
    // The callback may have closed the grid, so the flag is checked again before members are
    // written.
    if (!*alive)
        co_return;
    m_saving = false;
    m_editing = false;
    refresh();
}

void FavoritesGrid::moveFavorite(int from, int to) {
    const int count = int(m_favorites.size());
    if (from < 0 || to < 0 || from >= count || to >= count)
        return;
    if (from != to) {
        m_view->gridModel().moveProduct(from, to);
        auto moved = m_favorites[size_t(from)];
        // The target index counts in the finished list, so erasing first and then inserting works
        // both ways. In A, B, C, D a move from 0 to 2 gives B, C, D and then B, C, A, D; from 3 to
        // 1 it gives A, B, C and then A, D, B, C.
        m_favorites.erase(m_favorites.begin() + from);
        m_favorites.insert(m_favorites.begin() + to, std::move(moved));
    }
    renumber();
    refresh();
    publish();
}

// ---- Press, hold and drag ----

bool FavoritesGrid::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_view->viewport())
        return QWidget::eventFilter(watched, event);
    // Returning true keeps the event from the view's own handling, false lets it through. Left
    // presses, moves and left releases are consumed whether or not they hit a tile.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_pointer = mouse->position().toPoint();
        const QModelIndex index = m_view->indexAt(m_pointer);
        m_pressedRow = index.isValid() ? index.row() : -1;
        // The close button counts only in edit mode. A press on it does not start the hold timer,
        // so it cannot lift the tile.
        m_pressOnClose = m_editing && index.isValid() &&
                         ProductCard::closeButtonRect(m_view->visualRect(index)).contains(m_pointer);
        if (m_pressedRow >= 0 && !m_pressOnClose)
            m_holdTimer->start(scaledMs(favoritesTimings().holdMs));
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        m_pointer = mouse->position().toPoint();
        if (m_liftedRow >= 0)
            dragTo(m_pointer);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // Stopped before anything else, so a short press cannot lift a tile after its release.
        m_holdTimer->stop();
        m_pointer = mouse->position().toPoint();
        if (m_liftedRow >= 0) {
            drop();
            return true;
        }
        const QModelIndex index = m_view->indexAt(m_pointer);
        const int row = m_pressedRow;
        const bool onClose = m_pressOnClose;
        m_pressedRow = -1;
        m_pressOnClose = false;
        if (row < 0 || !index.isValid() || index.row() != row)
            return true;
        // Removal needs the press and the release both on the close button.
        if (onClose && m_editing && ProductCard::closeButtonRect(m_view->visualRect(index)).contains(m_pointer))
            fireAndForget(remove(row));
        else
            tap(row);
        return true;
    }
    // Qt sends the second press of a double click as this event, so m_pressedRow stays -1 and the
    // release after it does nothing: two quick clicks count as one tap.
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

void FavoritesGrid::pickUp() {
    if (m_pressedRow < 0 || m_pressedRow >= int(m_favorites.size()))
        return;
    // Set before refresh(), which leaves the model alone while a tile is lifted.
    m_liftedRow = m_pressedRow;
    m_liftedFrom = m_pressedRow;
    m_view->card().setLiftedRow(m_liftedRow);
    if (!m_editing) {
        m_editing = true;
        refresh();
    }
    m_view->viewport()->update();
    m_scrollTimer->start();
}

void FavoritesGrid::dragTo(const QPoint &position) {
    const QModelIndex target = m_view->indexAt(position);
    // Between tiles there is no index, and over the lifted tile there is nothing to do, so the
    // list changes only when the pointer reaches another tile.
    if (!target.isValid() || target.row() == m_liftedRow)
        return;
    const int to = target.row();
    // The model and m_favorites must take the same move, as rows of one are used to index the
    // other. Positions are not rewritten until drop().
    m_view->gridModel().moveProduct(m_liftedRow, to);
    auto moved = m_favorites[size_t(m_liftedRow)];
    m_favorites.erase(m_favorites.begin() + m_liftedRow);
    m_favorites.insert(m_favorites.begin() + to, std::move(moved));
    m_liftedRow = to;
    m_view->card().setLiftedRow(to);
    m_view->viewport()->update();
}

void FavoritesGrid::drop() {
    m_scrollTimer->stop();
    m_liftedRow = -1;
    m_liftedFrom = -1;
    m_pressedRow = -1;
    m_view->card().setLiftedRow(-1);
    renumber();
    refresh();
    publish();
}

void FavoritesGrid::autoScroll() {
    if (m_liftedRow < 0) {
        m_scrollTimer->stop();
        return;
    }
    QScrollBar *bar = m_view->verticalScrollBar();
    const int height = m_view->viewport()->height();
    int step = 0;
    // The step grows with the depth into the edge zone of 150 pixels, with 2 as the least. At y =
    // 50 it is (150 - 50) / 10 = 10 upwards; at y = 145 the division gives 0, so 2 is used. In a
    // viewport 600 high the lower zone starts past 450, and y = 580 gives 13 downwards.
    if (m_pointer.y() < kAutoScrollEdge)
        step = -std::max(2, (kAutoScrollEdge - m_pointer.y()) / 10);
    else if (m_pointer.y() > height - kAutoScrollEdge)
        step = std::max(2, (m_pointer.y() - (height - kAutoScrollEdge)) / 10);
    if (step == 0)
        return;
    const int before = bar->value();
    bar->setValue(before + step);
    // Scrolling brings other tiles under a resting pointer, so the lifted one is moved along; at
    // the end of the range the bar stays put and nothing happens.
    if (bar->value() != before)
        dragTo(m_pointer);
}

// ---- ProductListModal ----

ProductListModal::ProductListModal(StoreRegistry &registry,
                                   std::function<void(std::shared_ptr<Product>)> onProductSelected, QWidget *parent)
    : QWidget(parent)
    , m_registry(registry)
    , m_onProductSelected(std::move(onProductSelected)) {
    setObjectName(QStringLiteral("ProductListModal"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ProductListModal { background: %1; border-radius: 20px; }")
                      .arg(ThemeService::current().primaryContainer.name()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    auto *top = new QHBoxLayout;
    m_search = new VTextField(this);
    m_search->setObjectName(QStringLiteral("favoriteSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search Products"));
    m_search->setLeadingIcon(icons::search);
    m_search->setFixedHeight(40);
    top->addWidget(m_search, 1);
    auto *close = new VBackIcon([this] { m_onProductSelected(nullptr); }, this);
    close->setObjectName(QStringLiteral("favoriteSheetClose"));
    close->setIconName(icons::close);
    top->addWidget(close);
    layout->addLayout(top);

    m_rows = new favorites_grid_detail::SheetRows(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("favoriteRows"));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new favorites_grid_detail::SheetRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.row() < int(m_filtered.size()))
            m_onProductSelected(m_filtered[size_t(index.row())]);
    });
    layout->addWidget(m_list, 1);

    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    connect(m_debounce, &QTimer::timeout, this, &ProductListModal::runFilter);
    connect(m_search, &QLineEdit::textChanged, this, &ProductListModal::triggerFilter);

    for (const auto &product : registry.get<ProductBloc>().productBox().values()) {
        if (product && isEligible(*product))
            m_filtered.push_back(product);
    }
    // QString compares by character code, so Zebra comes before apple; a missing name counts as
    // empty and comes first. Results of runFilter() keep the order that filterProducts() delivers.
    std::stable_sort(m_filtered.begin(), m_filtered.end(), [](const auto &a, const auto &b) {
        return a->name.value_or(QString()) < b->name.value_or(QString());
    });
    showRows();
}

ProductListModal::~ProductListModal() = default;

// Used for the first list and for search results alike, so both offer the same kinds of product. A
// missing type counts as 0 and passes.
bool ProductListModal::isEligible(const Product &product) {
    return !favorites_grid_detail::isFavourite(product) && product.type.value_or(0) != 4 &&
           product.live == QStringLiteral("1") && !product.deletedAt;
}

void ProductListModal::triggerFilter() {
    // start() on a running timer begins the pause anew. With 300 ms, changes at 0, 100 and 200 ms
    // give one search at 500 ms.
    m_debounce->start(scaledMs(favoritesTimings().filterMs));
}

void ProductListModal::runFilter() {
    ++m_searches;
    Products found;
    // The callback writes to a local by reference, so filterProducts() has to call it before it
    // returns. Appending lets it deliver in more than one batch.
    filterProducts(
        m_registry,
        [&found](std::vector<std::shared_ptr<Product>> products) {
            for (auto &product : products) {
                if (product && isEligible(*product))
                    found.push_back(std::move(product));
            }
        },
        m_search->text());
    m_filtered = std::move(found);
    showRows();
}

void ProductListModal::showRows() {
    m_rows->setRows(m_filtered, product_card::categoryColors(m_registry));
}

QCoro::Task<std::shared_ptr<Product>> ProductListModal::choose(StoreRegistry &registry, QWidget *host) {
    // Shared with the sheet's callback, which is made before the layer exists and sees it once it
    // is filled in below.
    auto chosen = std::make_shared<std::shared_ptr<Product>>();
    auto layer = std::make_shared<QPointer<DialogLayer>>();
    auto *sheet = new ProductListModal(registry, [chosen, layer](std::shared_ptr<Product> product) {
        // The first choice wins: once the layer is finished or gone, a further click or close
        // changes nothing.
        if (!*layer || (*layer)->isFinished())
            return;
        *chosen = std::move(product);
        (*layer)->finish(*chosen ? 1 : 0);
    });
    QWidget *window = host->window();
    // The sheet follows the window within limits: 500 by 600 gives 460 by 420, 1280 by 1080 gives
    // 600 by 700, and a window 300 wide still gets 320.
    sheet->setMinimumSize(std::min(600, std::max(320, window->width() - 40)),
                          std::min(700, std::max(300, window->height() * 7 / 10)));
    *layer = DialogLayer::present(window, sheet);
    sheet->m_search->setFocus();
    co_await DialogLayer::awaitResult(*layer);
    // Still null when the layer ended in some way other than a chosen row.
    co_return *chosen;
}

} // namespace vantro
