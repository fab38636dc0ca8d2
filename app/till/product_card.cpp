/*
 * Paints a scrolling grid of product tiles and reports taps on them. ProductGridView owns a
 * ProductGridModel and a ProductCard; the model holds the products and category colours, and the
 * card reads them while painting. Painting a tile that has an image address asks ProductImageCache
 * for the picture, which queues a download if needed; pictureArrived then repaints the viewport,
 * and that paint finds the picture. The cell width goes from the view to the card, whose sizeHint
 * returns it to the layout, so it has to be set before the tiles are laid out.
 */
#include "till/product_card.h"

#include "blocs/category_bloc.h"
#include "blocs/store_registry.h"
#include "components/display_helpers.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "models/product.h"
#include "models/v_category.h"
#include "net/image_fetch.h"
#include "platform/uncaught.h"
#include "shell/product_selection.h"
#include "shell/screen_context.h"
#include "sync/retrieval_utility.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>

namespace vantro {

namespace product_card {

// An empty name counts as no name, so the text is not empty in either case.
QString title(const Product &product) {
    if (!product.name || product.name->isEmpty())
        return QStringLiteral("My Product");
    return *product.name;
}

namespace {
QString priceText(const Product &product) {
    // A product without a price says so: "0.0" would read as free.
    if (!product.sell)
        return QStringLiteral("No price");
    // Two fixed decimals, so 12.5 gives "12.50". QString::number ignores the locale and writes a
    // point as the separator.
    return QString::number(*product.sell, 'f', 2);
}
} // namespace

// A missing type counts as 0 and takes the default branch. For type 2 a missing price and a price
// of 0 both give "Select Option", while 12.5 gives "12.50"; type 3 shows "Select Option" even when
// a price is set.
QString priceLine(const Product &product) {
    switch (product.type.value_or(0)) {
    case 2:
        return product.sell.value_or(0.0) == 0.0 ? QStringLiteral("Select Option") : priceText(product);
    case 3:
        return QStringLiteral("Select Option");
    default:
        return priceText(product);
    }
}

// Branches on the same type numbers as priceLine, so a new type has to be considered in both.
Icon iconOf(const Product &product) {
    switch (product.type.value_or(0)) {
    case 2:
        return Icon::composite;
    case 3:
        return Icon::variants;
    default:
        return Icon::none;
    }
}

// A missing name gives no letters, although title() shows "My Product" for the same product. "a"
// becomes "A"; from two characters on, getInitials decides.
QString tileLetters(const std::optional<QString> &name) {
    if (!name)
        return {};
    if (name->size() < 2)
        return name->toUpper();
    return getInitials(name);
}

CategoryColors categoryColors(StoreRegistry &registry) {
    CategoryColors colors;
    for (const auto &category : registry.get<CategoryBloc>().categoryBox().values()) {
        // The first category seen with a guid keeps its colour; later ones with the same guid are
        // ignored, as are null entries and categories without a guid.
        if (category && category->guid && !colors.contains(*category->guid))
            colors.insert(*category->guid, categoryColorFromCategory(*category));
    }
    return colors;
}

// Grey also covers a category guid that is not in the map, for instance one added after the map
// was built. The map is a snapshot, so a changed category colour shows only once a new map is
// made.
QColor colorOf(const Product &product, const CategoryColors &colors) {
    static const QColor grey = colorFromHex(std::nullopt);
    if (!product.categoryGuid)
        return grey;
    return colors.value(*product.categoryGuid, grey);
}

} // namespace product_card

void startProductSelection(const ScreenContext &context, const QString &productGuid,
                           std::shared_ptr<RetrievalUtility> retrieval, double quantity) {
    // Everything the coroutine needs is passed as a parameter, because parameters are copied into
    // its frame. Captures would live in the temporary lambda, which is gone by the time a
    // suspended coroutine resumes.
    fireAndForget([](ScreenContext context, QString guid, std::shared_ptr<RetrievalUtility> retrieval,
                     double quantity) -> QCoro::Task<> {
        // The retrieval utility is dereferenced here, so the caller must not pass a null pointer.
        co_await handleProductSelection(context, guid, *retrieval, quantity);
    }(context, productGuid, std::move(retrieval), quantity));
}

// ---- ProductImageCache ----

ProductImageCache::ProductImageCache(QObject *parent)
    : QObject(parent)
    , m_alive(std::make_shared<bool>(true)) {}

// Running fetches hold their own share of the flag and look at it after the download. Setting it
// to false keeps them from calling finish() on a destroyed cache.
ProductImageCache::~ProductImageCache() {
    *m_alive = false;
}

// An address moves from m_queued to m_running and ends in m_images or m_failed. Only a miss in all
// four queues a download, so repeated paints of the same tile cost no extra fetches.
std::optional<QPixmap> ProductImageCache::picture(const QString &address, int size) {
    if (address.isEmpty() || m_failed.contains(address))
        return std::nullopt;
    const auto found = m_images.constFind(address);
    if (found == m_images.constEnd()) {
        if (!isPending(address)) {
            m_queued.append(address);
            startNext();
        }
        return std::nullopt;
    }
    // Scaling by expanding makes the shorter side equal to size, and the copy below cuts the
    // middle out. A kept image of 240 x 120 asked for at 120 stays 240 x 120, and the cut starts
    // at x = (240 - 120) / 2 = 60, y = 0.
    const QImage scaled = found->scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return QPixmap::fromImage(
        scaled.copy((scaled.width() - size) / 2, (scaled.height() - size) / 2, size, size));
}

// Fills the free slots in the order the addresses were queued. It runs when an address is queued
// and again whenever a download ends, so the queue drains without a timer.
void ProductImageCache::startNext() {
    while (m_running.size() < kMaxRunning && !m_queued.isEmpty()) {
        const QString address = m_queued.takeFirst();
        // Marked as running before the fetch begins, so the address stays pending without a gap
        // and finish() finds the entry to remove.
        m_running.insert(address);
        fireAndForget([](ProductImageCache *cache, std::shared_ptr<bool> alive, QString address) -> QCoro::Task<> {
            // The cache may be destroyed during this wait; the flag must be checked before the
            // pointer is used.
            const std::optional<QByteArray> bytes = co_await fetchImageAsUint8List(address);
            if (*alive)
                cache->finish(address, bytes.value_or(QByteArray()));
        }(this, m_alive, address));
    }
}

// Ends one download. No bytes and bytes that do not decode are treated alike: the address goes
// into m_failed, from which nothing here removes it.
void ProductImageCache::finish(const QString &address, const QByteArray &bytes) {
    m_running.remove(address);
    QImage image;
    if (bytes.isEmpty() || !image.loadFromData(bytes) || image.isNull()) {
        m_failed.insert(address);
    } else {
        // Kept small: the tiles never draw it larger than the picture box at twice its size.
        m_images.insert(address, image.scaled(2 * ProductCard::kPicture, 2 * ProductCard::kPicture,
                                              Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    }
    // The address is already filed as kept or failed, so a slot is free for the next one, and a
    // receiver of the signal that calls picture() gets the final answer. The signal is sent for
    // failures too.
    startNext();
    Q_EMIT pictureArrived(address);
}

// ---- ProductGridModel ----

ProductGridModel::ProductGridModel(QObject *parent)
    : QAbstractListModel(parent) {}

ProductGridModel::~ProductGridModel() = default;

// Replaces products and colours inside one reset, so the view does not paint new products with old
// colours. The pointers must not be null, since painting and data() dereference them unchecked.
void ProductGridModel::setProducts(Products products, product_card::CategoryColors colors) {
    beginResetModel();
    m_products = std::move(products);
    m_colors = std::move(colors);
    endResetModel();
}

// at() throws std::out_of_range for a bad row; a negative one turns into a huge size_t and is
// caught the same way.
QColor ProductGridModel::colorAt(int row) const {
    return product_card::colorOf(*m_products.at(size_t(row)), m_colors);
}

void ProductGridModel::moveProduct(int from, int to) {
    const int count = int(m_products.size());
    if (from == to || from < 0 || to < 0 || from >= count || to >= count)
        return;
    // Qt's destination is the row before which the moved row lands, counted before the move.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    // Here `to` is the final row, counted after the removal. With A B C D, from 0 to 2: Qt is told
    // 3, erasing leaves B C D, and inserting at 2 gives B C A D.
    auto moved = m_products[size_t(from)];
    m_products.erase(m_products.begin() + from);
    m_products.insert(m_products.begin() + to, std::move(moved));
    endMoveRows();
}

// A flat list: rows have no children, so a valid parent has to report 0.
int ProductGridModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_products.size());
}

QVariant ProductGridModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= int(m_products.size()))
        return {};
    const Product &product = *m_products[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return product_card::title(product);
    case kPriceRole:
        return product_card::priceLine(product);
    case kGuidRole:
        return product.guid.value_or(QString());
    case kIconRole:
        return int(product_card::iconOf(product));
    default:
        return {};
    }
}

// ---- ProductCard ----

namespace product_card_detail {

// The text in at most two lines of `width`, the second cut with an ellipsis when it does not fit.
QStringList twoLines(const QString &text, const QFont &font, int width) {
    // QTextLayout finds the break of the first line. The second line takes all the remaining text
    // rather than just what the layout would fit, so that elidedText can tell whether something
    // has to be cut.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before textLength() is read, as it decides where the line
        // breaks.
        line.setLineWidth(width);
        if (lines.size() == 1) {
            lines.append(QFontMetrics(font).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace product_card_detail

ProductCard::ProductCard(ProductImageCache *images, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_images(images) {}

// The right edge stays 2 pixels inside the cell: in a cell from x = 0 to 299 the button covers 278
// to 297. paint() draws from this rectangle, so hit tests that use it match the picture.
QRect ProductCard::closeButtonRect(const QRect &cell) {
    return QRect(cell.right() - 21, cell.top() + 2, 20, 20);
}

QSize ProductCard::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const {
    return QSize(m_cellWidth, kCellHeight);
}

void ProductCard::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *model = qobject_cast<const ProductGridModel *>(index.model());
    if (!model || index.row() >= model->rowCount())
        return;
    const Product &product = *model->productAt(index.row());
    const Theme &theme = ThemeService::current();
    const QColor categoryColour = model->colorAt(index.row());
    const QRect cell = option.rect;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (index.row() == m_liftedRow) {
        // Moving the origin to the centre, scaling and moving back enlarges the tile around its
        // middle instead of around the viewport's corner.
        const QPointF centre = QRectF(cell).center();
        painter->translate(centre);
        painter->scale(1.05, 1.05);
        painter->translate(-centre);
    }

    QPainterPath outline;
    outline.addRoundedRect(QRectF(cell), 11, 11);
    painter->fillPath(outline, theme.primaryContainer);
    // The clip rounds the stripe's left corners to the outline. The inner save and restore drop it
    // again before the rest of the tile is drawn.
    painter->save();
    painter->setClipPath(outline);
    painter->fillRect(QRect(cell.left(), cell.top(), kStripe, cell.height()), categoryColour);
    painter->restore();

    const QRect pictureBox(cell.left() + kStripe + 8, cell.top() + (cell.height() - kPicture) / 2, kPicture, kPicture);
    QPainterPath pictureShape;
    pictureShape.addRoundedRect(QRectF(pictureBox), 8, 8);
    std::optional<QPixmap> picture;
    // The picture is requested at 120 pixels for a 60 pixel box, which keeps it sharp on dense
    // screens. Since the request comes from painting, tiles that are not painted start no
    // download.
    if (product.imagePath && !product.imagePath->isEmpty() && m_images)
        picture = m_images->picture(*product.imagePath, kPicture * 2);
    if (picture) {
        painter->save();
        painter->setClipPath(pictureShape);
        painter->drawPixmap(pictureBox, *picture);
        painter->restore();
        painter->setPen(QPen(theme.divider, 0.5));
        painter->drawPath(pictureShape);
    } else {
        painter->fillPath(pictureShape, categoryColour);
        QFont letters(ThemeService::fontFamily());
        letters.setPixelSize(20);
        letters.setBold(true);
        painter->setFont(letters);
        painter->setPen(inkOn(categoryColour));
        painter->drawText(pictureBox, Qt::AlignCenter, product_card::tileLetters(product.name));
    }

    const int textLeft = pictureBox.right() + 11;
    const int textWidth = std::max(10, cell.right() - 10 - textLeft);
    QFont nameFont(ThemeService::fontFamily());
    nameFont.setPixelSize(14);
    nameFont.setWeight(QFont::DemiBold);
    const QFontMetrics nameMetrics(nameFont);
    const QStringList lines = product_card_detail::twoLines(product_card::title(product), nameFont, textWidth);
    QFont priceFont(ThemeService::fontFamily());
    priceFont.setPixelSize(13);
    const QFontMetrics priceMetrics(priceFont);
    // Name lines, a 4 pixel gap and the price line are centred as one block, so a one-line name
    // sits lower than the first line of a two-line name.
    const int blockHeight = int(lines.size()) * nameMetrics.height() + 4 + priceMetrics.height();
    int y = cell.top() + (cell.height() - blockHeight) / 2;
    painter->setFont(nameFont);
    painter->setPen(theme.titleText);
    for (const QString &line : lines) {
        painter->drawText(QRect(textLeft, y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += nameMetrics.height();
    }
    y += 4;
    const product_card::Icon icon = product_card::iconOf(product);
    const int iconSize = 16;
    // Room for the 16 pixel icon and a 4 pixel gap is taken from the price. A 300 pixel cell
    // starting at 0 has textLeft 86 and textWidth 299 - 10 - 86 = 203, leaving 183 for the price.
    const int priceWidth = icon == product_card::Icon::none ? textWidth : textWidth - iconSize - 4;
    painter->setFont(priceFont);
    painter->setPen(theme.secondaryText);
    painter->drawText(QRect(textLeft, y, priceWidth, priceMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      priceMetrics.elidedText(product_card::priceLine(product), Qt::ElideRight, priceWidth));
    if (icon != product_card::Icon::none) {
        const QString name = icon == product_card::Icon::composite ? icons::composite : icons::variants;
        const QRect iconBox(textLeft + textWidth - iconSize, y + (priceMetrics.height() - iconSize) / 2, iconSize,
                            iconSize);
        painter->drawPixmap(iconBox, iconPixmap(name, QColor(0x9E, 0x9E, 0x9E), iconSize, painter->device()->devicePixelRatioF()));
    }

    if (m_editing) {
        const QRect close = closeButtonRect(cell);
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme.error);
        painter->drawEllipse(close);
        painter->drawPixmap(close.adjusted(4, 4, -4, -4), iconPixmap(icons::close, Qt::white, 12, painter->device()->devicePixelRatioF()));
    }
    painter->restore();
}

// ---- ProductGridView ----

ProductGridView::ProductGridView(ProductImageCache *images, QWidget *parent)
    : QListView(parent)
    , m_model(new ProductGridModel(this))
    , m_card(new ProductCard(images, this)) {
    setModel(m_model);
    setItemDelegate(m_card);
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    // Holds because ProductCard::sizeHint ignores the index; a tile with a height of its own would
    // break it.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // One arrival repaints the whole viewport, as several tiles may share the address.
    if (images)
        connect(images, &ProductImageCache::pictureArrived, viewport(), [this] { viewport()->update(); });
    updateCells();
}

// The number is a divisor in updateCells(), so it must be at least 1.
void ProductGridView::setColumns(int columns) {
    if (columns == m_columns)
        return;
    m_columns = columns;
    updateCells();
}

void ProductGridView::resizeEvent(QResizeEvent *event) {
    QListView::resizeEvent(event);
    updateCells();
}

void ProductGridView::updateCells() {
    // Each grid cell is a tile and the gap after it, so the row's last gap is the right margin.
    // Room is kept for the vertical scroll bar, which the layout reserves when it may appear, and a
    // few pixels more: the view wraps a row whose cells reach its last pixel.
    const int available = viewport()->width() - verticalScrollBar()->sizeHint().width() - 12;
    // With 630 pixels available and 2 columns, 630 / 2 - 15 gives tiles of 300 in grid cells of
    // 315. The floor of 60 keeps the width positive while the view is still very narrow.
    const int cellWidth = std::max(60, available / m_columns - kGap);
    m_card->setCellWidth(cellWidth);
    setGridSize(QSize(cellWidth + kGap, ProductCard::kCellHeight + kGap));
    doItemsLayout();
}

// Remembers the tile under the press so that the release can tell a tap from a drag to another
// tile.
void ProductGridView::mousePressEvent(QMouseEvent *event) {
    m_pressed = indexAt(event->position().toPoint());
    QListView::mousePressEvent(event);
}

void ProductGridView::mouseReleaseEvent(QMouseEvent *event) {
    const QModelIndex released = indexAt(event->position().toPoint());
    const QModelIndex pressed = m_pressed;
    m_pressed = {};
    QListView::mouseReleaseEvent(event);
    // Two invalid indexes compare equal, so without isValid() a click in the gap would count as a
    // tap. onTap comes last, after m_pressed is cleared and the base class has handled the
    // release.
    if (event->button() == Qt::LeftButton && released.isValid() && released == pressed && onTap)
        onTap(released.row());
}

} // namespace vantro
