/*
 * Shows one page of products as table rows and paints the first column itself. setProducts stores
 * the page, refreshes the category colours and hands the cell texts to the base table; the
 * delegate then reads the same products by row index to paint and measure, so the stored list and
 * the rows must stay in step. A change of window width picks a layout, and facts whose columns are
 * gone move under the name, which changes both the painted cell and the row height. Stock changes
 * run setProducts again with the current page.
 */
#include "products/v_table_products.h"

#include "blocs/onhand_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "components/display_helpers.h"
#include "components/picker_images.h"
#include "components/searchable_dropdown/picker_rows.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "models/onhand.h"
#include "models/product.h"
#include "models/v_category.h"
#include "net/text_form.h"

#include <QHeaderView>
#include <optional>
#include <algorithm>
#include <QPainter>
#include <QStyledItemDelegate>

namespace vantro {

namespace products_table_detail {

// Stands left and right of the thumbnail and at the right edge of the cell: 3 * 12 plus the
// thumbnail's 40 makes 76 pixels of the column that hold no text.
constexpr int kPadding = 12;
constexpr int kHeadingHeight = 50;

constexpr int kTopPadding = 10;

// The rows' heights: from their content, between these.
int minRowHeight(VTableProducts::Layout layout) {
    return layout == VTableProducts::Layout::wide ? 50 : 60;
}

int maxRowHeight(VTableProducts::Layout layout) {
    switch (layout) {
    case VTableProducts::Layout::wide:
        return 50;
    case VTableProducts::Layout::compact:
        return 90;
    case VTableProducts::Layout::small:
        return 110;
    case VTableProducts::Layout::narrow:
        return 145;
    }
    return 50;
}

// The fonts of the "Product" cell with their metrics, made once for every cell drawn and measured.
struct CellFonts {
    QFont name, line;
    QFontMetrics nameMetrics, lineMetrics;
};

// Whether nothing in the text can break its line but its width.
bool breaksOnlyByWidth(const QString &text) {
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
}

// The name over at most two lines of `width`: a name narrower than the width is its own line,
// without laying it out.
QStringList linesOfName(const QString &name, const CellFonts &fonts, int width) {
    // The short cut needs the name strictly narrower than the width; a name of exactly that width,
    // an empty one or one with a line break goes through the full layout.
    if (width > 0 && !name.isEmpty() && breaksOnlyByWidth(name) && fonts.nameMetrics.horizontalAdvance(name) < width)
        return {name.trimmed()};
    return wrappedCellLines(name, fonts.name, width, 2);
}

// The "Product" cell: the thumbnail, the name in bold over at most two lines, and in compact
// layouts the lines under it (and in narrow ones the status chip). Other cells are the scaffold's.
class ProductCellDelegate final : public QStyledItemDelegate {
public:
    // Takes the view's general delegate as others and hands it the cells it does not draw. The
    // table becomes the QObject parent and so destroys this delegate; the const_cast is there
    // because a parent must be non-const.
    ProductCellDelegate(const VTableProducts &table, QAbstractItemDelegate *others)
        : QStyledItemDelegate(const_cast<VTableProducts *>(&table))
        , m_table(table)
        , m_others(others) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        const auto &products = m_table.products();
        // A negative row turns into a huge size_t and fails the same test as a row past the end,
        // so the products are not read out of range.
        if (index.column() != 0 || size_t(index.row()) >= products.size()) {
            m_others->paint(painter, option, index);
            return;
        }
        const Product &product = *products[size_t(index.row())];
        const Theme &theme = ThemeService::current();
        painter->save();
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(option.rect, withOpacity(QColor(kGrey), 0.05));
        painter->setPen(theme.divider);
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());

        const bool wide = m_table.layout() == VTableProducts::Layout::wide;
        const int size = VTableProducts::kThumbnail;
        const QRect area = option.rect.adjusted(kPadding, 0, -kPadding, 0);
        const int top = wide ? area.center().y() - size / 2 : area.top() + kTopPadding;
        const QRect thumbnail(area.left(), top, size, size);
        const QString address = product.imagePath.value_or(QString());
        paintPickerPicture(painter, thumbnail, isWebImageAddress(address) ? address : QString(),
                           VTableProducts::thumbnailText(product), m_table.thumbnailColor(product), Qt::white,
                           false, 14);

        // QRect::right() is the last pixel inside, hence the + 1: in a cell that starts at x 0 the
        // thumbnail covers 12 to 51 and the text starts at 64.
        const int textLeft = thumbnail.right() + 1 + kPadding;
        const int textWidth = std::max(area.right() - textLeft, 0);
        const CellFonts &fonts = cellFonts();
        const QFont &nameFont = fonts.name;
        const QFontMetrics &nameMetrics = fonts.nameMetrics;
        const QString name = product.name.value_or(QStringLiteral("Unknown Product"));
        const QStringList nameLines = linesOfName(name, fonts, textWidth);
        const QFont &lineFont = fonts.line;
        const QFontMetrics &lineMetrics = fonts.lineMetrics;
        const QStringList under = m_table.linesUnderName(product);
        const bool chip = m_table.layout() == VTableProducts::Layout::narrow;
        // Adds up the block the way sizeHint does: name lines, 2 pixels and the lines under them,
        // then 4 pixels and the chip. An empty name still takes one line. A change to these gaps
        // has to be made in both methods and in the drawing steps below, or the text no longer
        // matches the row.
        int height = int(std::max<qsizetype>(nameLines.size(), 1)) * nameMetrics.height();
        height += int(under.size()) * lineMetrics.height() + (under.isEmpty() ? 0 : 2);
        if (chip)
            height += 4 + statusPillHeight();
        int y = wide ? area.center().y() - height / 2 : top;
        painter->setPen(theme.onSurface);
        painter->setFont(nameFont);
        for (const QString &line : nameLines) {
            painter->drawText(QRect(textLeft, y, textWidth, nameMetrics.height()),
                              int(Qt::AlignLeft | Qt::AlignVCenter), line);
            y += nameMetrics.height();
        }
        if (nameLines.isEmpty())
            y += nameMetrics.height();
        if (!under.isEmpty())
            y += 2;
        painter->setFont(lineFont);
        painter->setPen(theme.secondaryText);
        for (const QString &line : under) {
            painter->drawText(QRect(textLeft, y, textWidth, lineMetrics.height()),
                              int(Qt::AlignLeft | Qt::AlignVCenter),
                              lineMetrics.elidedText(line, Qt::ElideRight, textWidth));
            y += lineMetrics.height();
        }
        if (chip)
            paintStatusPill(painter, QPoint(textLeft, y + 4), livePill(product.live));
        painter->restore();
    }

    // Gives the width for the whole text and the row's height. In the wide layout and in other
    // columns the height is the layout's minimum, so the name cell decides how tall a row gets.
    // With a name line of 17 and an under line of 16, a two-line name over three lines in the
    // small layout needs 34 + 2 + 48 = 84; 20 of padding makes 104, within 60 to 110.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const VTableProducts::Layout layout = m_table.layout();
        const auto &products = m_table.products();
        int height = minRowHeight(layout);
        if (layout != VTableProducts::Layout::wide && index.column() == 0 &&
            size_t(index.row()) < products.size()) {
            const Product &product = *products[size_t(index.row())];
            // The option may carry no rectangle when just a size is asked for; the column's
            // present width is used then, because the wrapping depends on it.
            const int columnWidth = option.rect.width() > 0 ? option.rect.width() : m_table.columnWidth(0);
            const int textWidth = std::max(columnWidth - 3 * kPadding - VTableProducts::kThumbnail, 0);
            const CellFonts &fonts = cellFonts();
            const qsizetype lines = std::max<qsizetype>(
                linesOfName(product.name.value_or(QStringLiteral("Unknown Product")), fonts, textWidth).size(), 1);
            int content = int(lines) * fonts.nameMetrics.height();
            const QStringList under = m_table.linesUnderName(product);
            if (!under.isEmpty())
                content += 2 + int(under.size()) * fonts.lineMetrics.height();
            if (layout == VTableProducts::Layout::narrow)
                content += 4 + statusPillHeight();
            height = std::clamp(content + 2 * kTopPadding, minRowHeight(layout), maxRowHeight(layout));
        }
        return {nameWidth(index), height};
    }

private:
    // The width that shows the name and the lines under it whole on one line each.
    int nameWidth(const QModelIndex &index) const {
        const auto &products = m_table.products();
        if (index.column() != 0 || size_t(index.row()) >= products.size())
            return m_others->sizeHint(QStyleOptionViewItem(), index).width();
        const Product &product = *products[size_t(index.row())];
        const CellFonts &fonts = cellFonts();
        int text = nameAdvance(product.name.value_or(QStringLiteral("Unknown Product")), fonts);
        for (const QString &line : m_table.linesUnderName(product))
            text = std::max(text, fonts.lineMetrics.horizontalAdvance(line));
        // The 2 extra pixels keep the name on one line. A text of 100 gives 178; painting in a
        // cell that wide leaves 101 for the text, and linesOfName wants the name narrower than
        // that.
        return text + 3 * kPadding + VTableProducts::kThumbnail + 2;
    }

    // The width of a name in the name font; the columns and rows ask for each row's more than once.
    int nameAdvance(const QString &name, const CellFonts &fonts) const {
        if (const auto known = m_advances.constFind(name); known != m_advances.constEnd())
            return *known;
        if (m_advances.size() >= kKeptAdvances)
            m_advances.clear();
        const int advance = fonts.nameMetrics.horizontalAdvance(name);
        m_advances.insert(name, advance);
        return advance;
    }

    // The kit's fonts as they are now: made again when the kit's font family changes.
    const CellFonts &cellFonts() const {
        // The font is asked for on each call, and a difference rebuilds the set. The kept advances
        // go with it because they were measured in the old font. What the returned reference shows
        // holds until the next rebuild.
        const QFont name = manageCellFont(14, QFont::Bold);
        if (!m_fonts || m_fonts->name != name) {
            m_advances.clear();
            const QFont line = manageCellFont(13, QFont::Normal);
            m_fonts.emplace(CellFonts{name, line, QFontMetrics(name), QFontMetrics(line)});
        }
        return *m_fonts;
    }

private:
    const VTableProducts &m_table;
    QAbstractItemDelegate *m_others;
    static constexpr qsizetype kKeptAdvances = 1000; // a few pages' names
    mutable std::optional<CellFonts> m_fonts;
    mutable QHash<QString, int> m_advances;
};

// The flag must be exactly 1, so a product with no flag shows no inventory here. Composites and
// variant parents are left out whatever their flag says.
bool keepsStock(const Product &product) {
    return product.isPhysical == 1 && product.type != kCompositeProduct && product.type != kVariantParent;
}

bool configurable(const Product &product) {
    return product.type == kVariantParent ||
           (product.type == kCompositeProduct && product.sell.value_or(0.0) == 0.0);
}

} // namespace products_table_detail

namespace ptd = products_table_detail;

// The columns stand in the order in which setProducts fills a row's cells, so both lists must
// change together. The minimum window widths are the limits that windowWidthChanged uses too, so a
// column goes away at the width where its content appears under the name.
VTableProducts::VTableProducts(StoreRegistry &registry, OnTap onTap, QWidget *parent)
    : ManageTable(registry, QStringLiteral("Allow Edit or Delete Products"),
                  {{QStringLiteral("Product"), CellStyle::name},
                   {.heading = QStringLiteral("SKU"), .minWindowWidth = kCompactBelow, .whole = true},
                   {QStringLiteral("Status"), CellStyle::pill, kNarrowBelow},
                   {QStringLiteral("Inventory"), CellStyle::text, kCompactBelow, true},
                   {QStringLiteral("Price"), CellStyle::text, kSmallBelow, true}},
                  parent)
    , m_registry(registry) {
    setObjectName(QStringLiteral("VTableProducts"));
    setItemDelegateForColumn(0, new ptd::ProductCellDelegate(*this, itemDelegate()));
    horizontalHeader()->setFixedHeight(ptd::kHeadingHeight);
    // Each row as tall as its content needs, within the layout's bounds (a page holds 50 rows).
    verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setOnRowTap([this, onTap = std::move(onTap)](int row) {
        if (onTap && size_t(row) < m_products.size())
            onTap(m_products[size_t(row)]);
    });
    // A thumbnail that has arrived is drawn at once; stock changes show at once.
    connect(&PickerImageCache::shared(), &PickerImageCache::imageReady, this,
            [this] { viewport()->update(); });
    // A new picture needs just a repaint, as its place has a fixed size, while a stock change
    // alters cell texts, so the rows are built again. The parameter is taken by value, hence
    // m_products is copied before setProducts overwrites it.
    connect(&registry.get<OnhandBloc>(), &Bloc::changed, this, [this] { setProducts(m_products); });
}

void VTableProducts::setProducts(std::vector<std::shared_ptr<Product>> products) {
    // Replaced before setRows, because the delegate looks the products up here when the new rows
    // are measured and painted.
    m_products = std::move(products);
    // The category colours, read again when the categories have changed.
    const auto categories = m_registry.get<ProductBloc>().categoryBox();
    // The separate flag forces the first read, when a change count of 0 would equal the initial
    // value. Of two categories with the same guid the first one gives the colour.
    if (categories.changeCount() != m_categoriesChange || !m_categoriesRead) {
        m_categoryColors.clear();
        for (const auto &category : categories.values())
            if (category && category->guid && !m_categoryColors.contains(*category->guid))
                m_categoryColors.insert(*category->guid, categoryColorFromCategory(*category));
        m_categoriesChange = categories.changeCount();
        m_categoriesRead = true;
    }
    std::vector<ManageRow> rows;
    rows.reserve(m_products.size());
    for (const auto &product : m_products)
        rows.push_back({{product->name.value_or(QStringLiteral("Unknown Product"))},
                        {skuText(*product)},
                        livePill(product->live),
                        {inventoryText(*product)},
                        {priceText(*product)}});
    setRows(std::move(rows));
}

double VTableProducts::onhandOf(const Product &product) const {
    // The store's look-up by product: a page asks for 50 of a catalogue's rows.
    const auto row = product.guid ? m_registry.get<OnhandBloc>().onhandOfProduct(*product.guid) : nullptr;
    return row ? row->onhandQty.value_or(0.0) : 0.0;
}

QString VTableProducts::skuText(const Product &product) const {
    return product.sku.value_or(QStringLiteral("Unknown SKU"));
}

QString VTableProducts::inventoryText(const Product &product) const {
    return ptd::keepsStock(product) ? textForm(onhandOf(product)) : QString();
}

// Two fixed decimals: 12.5 reads 12.50, and a standard product with no price 0.00. A composite
// with no price or a price of 0 reads Configurable instead.
QString VTableProducts::priceText(const Product &product) const {
    if (ptd::configurable(product))
        return QStringLiteral("Configurable");
    return QString::number(product.sell.value_or(0.0), 'f', 2);
}

QString VTableProducts::thumbnailText(const Product &product) {
    return productTileText(product.name);
}

// Grey stands for a missing category and for one that the colour table does not hold. The table is
// as fresh as the last setProducts.
QColor VTableProducts::thumbnailColor(const Product &product) const {
    if (product.categoryGuid)
        if (const auto found = m_categoryColors.find(*product.categoryGuid); found != m_categoryColors.end())
            return *found;
    return QColor(kGrey);
}

// Mirrors the columns that the window width has taken away: SKU and inventory below 1200, and the
// price as well below 600. The delegate uses this list for drawing and for measuring, so a line
// added here also makes the row taller, up to the layout's bound.
QStringList VTableProducts::linesUnderName(const Product &product) const {
    QStringList lines;
    if (m_layout == Layout::wide)
        return lines;
    lines << QStringLiteral("SKU: ") + skuText(product);
    if (ptd::keepsStock(product))
        lines << QStringLiteral("Inventory: ") + inventoryText(product);
    if (m_layout == Layout::small || m_layout == Layout::narrow)
        lines << QStringLiteral("Price: ") + priceText(product);
    return lines;
}

// Tested from the narrowest limit up, so the first match wins: 579 is narrow, 590 small, 800
// compact and 1200 wide. At 590 the status still has its column and the price does not.
void VTableProducts::windowWidthChanged(int width) {
    const Layout layout = width < kNarrowBelow    ? Layout::narrow
                          : width < kSmallBelow   ? Layout::small
                          : width < kCompactBelow ? Layout::compact
                                                  : Layout::wide;
    if (layout == m_layout)
        return;
    // Must change before setProducts, because linesUnderName and the delegate read it.
    m_layout = layout;
    // The rows measure themselves again for the new layout.
    setProducts(m_products);
}

} // namespace vantro
