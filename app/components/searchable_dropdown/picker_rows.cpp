/*
 * Turns product, sale and customer records into dropdown entries and paints those entries as rich
 * rows. Sales and customers carry a finished PickerRow as their data, while products carry a
 * ProductRowRef that builds its row on request. The delegate reads that data from the model index,
 * converts it to a PickerRow and leaves anything that will not convert to the plain delegate.
 * Product rows take their colours and variant names from a PickerCatalog, which must be filled
 * before the entries are built because they keep a copy of it. Pictures are requested during
 * painting, and the arrival of one triggers another paint.
 */
#include "components/searchable_dropdown/picker_rows.h"

#include "blocs/attribute_line_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "blocs/store_registry.h"
#include "components/display_helpers.h"
#include "components/picker_images.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "models/attribute_line.h"
#include "models/basket.h"
#include "models/community.h"
#include "models/product.h"
#include "models/product_variant_attribute_join.h"
#include "models/v_category.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>

namespace vantro {

namespace picker_rows_detail {

// An ordinary row is the picture with one inset above and one below: 40 + 2 * 8 = 56 pixels.
constexpr int kPicture = 40;
constexpr int kInset = 8;
constexpr int kGap = 12;
// Less its two insets this leaves 68 pixels for a wrapping title and two small lines.
constexpr int kSaleRowHeight = 84;

const QString kUnknownProduct = QStringLiteral("Unknown Product");

// Fixed notation, independent of the locale: 12.5 gives "12.50" and 3 gives "3.00".
QString twoDecimals(double value) {
    return QString::number(value, 'f', 2);
}

// "Select Option" / "Configurable" for what needs a further choice, the price otherwise.
QString sellText(const Product &product, const QString &choiceText) {
    const qint64 type = product.type.value_or(0);
    // Type 3 asks for a choice whatever its price; type 2 does so only when its stored price is
    // zero. A type 2 product with no price at all falls through to the next test.
    if (type == 3 || (type == 2 && product.sell && *product.sell == 0.0))
        return choiceText;
    if (!product.sell)
        return QStringLiteral("0.0");
    return twoDecimals(*product.sell);
}

// Fills the part that the product pickers share. Trailing text and badge keep their defaults, so a
// caller sets just what its picker shows in addition.
PickerRow productRow(const Product &product, const PickerCatalog &catalog, const QString &title) {
    PickerRow row;
    row.kind = PickerRow::Kind::product;
    row.title = title;
    row.subtitle = product.sku.value_or(QString());
    row.imagePath = product.imagePath.value_or(QString());
    row.initials = picker_entries::initialsOf(product.name);
    row.tileColor = catalog.categoryColor(product);
    return row;
}

// For rows that are already built. The label doubles as the display text, and a missing guid stays
// a missing value.
SearchableDropdownMenuItem entryOf(const QString &label, const std::optional<QString> &value, const PickerRow &row) {
    return {label, value, label, QVariant::fromValue(row)};
}

// One entry per product, its row made when it is first asked for: a loading names every product
// (the local search reads the names) but a list draws a screenful.
DropdownItems productEntries(const std::vector<std::shared_ptr<Product>> &products, const PickerCatalog &catalog,
                             QString (*titleOf)(const Product &, const PickerCatalog &),
                             PickerRow (*rowOf)(const Product &, const PickerCatalog &)) {
    // Lets a QVariant holding a ProductRowRef answer canConvert<PickerRow>, which the delegate
    // tests before painting. Without it product entries would be drawn as plain ones. The static
    // makes the registration run once, at the first call.
    static const bool converts = QMetaType::registerConverter<ProductRowRef, PickerRow>(&ProductRowRef::row);
    Q_UNUSED(converts);
    // One shared block holds copies of the product list and the catalogue. Each entry adds only a
    // pointer and an index, and the block lives as long as some entry still refers to it.
    auto rows = std::make_shared<ProductRows>(ProductRows{products, catalog, rowOf});
    DropdownItems entries;
    entries.reserve(products.size());
    // The index counts skipped null products too, since it must match the position in the copied
    // list: with a null at 1, the entries refer to 0 and 2. Because nulls get no entry, row() can
    // dereference its product unchecked.
    for (quint32 i = 0; i < quint32(products.size()); ++i) {
        const auto &product = products[i];
        if (!product)
            continue;
        const QString title = titleOf(*product, catalog);
        entries.push_back({title, product->guid, title, QVariant::fromValue(ProductRowRef{rows, i})});
    }
    return entries;
}

// Takes the catalogue without using it, so that it fits the titleOf pointer of productEntries.
QString nameTitle(const Product &product, const PickerCatalog &) {
    return product.name.value_or(QString());
}

QString listedTitle(const Product &product, const PickerCatalog &catalog) {
    return catalog.listedName(product);
}

// Uses the product's own name, so a variant is not renamed after its parent here and a missing
// name stays empty. The title must be the one tillProducts uses for the label, or search and
// display would disagree.
PickerRow tillRow(const Product &product, const PickerCatalog &catalog) {
    PickerRow row = productRow(product, catalog, nameTitle(product, catalog));
    row.trailing = sellText(product, QStringLiteral("Select Option"));
    const qint64 type = product.type.value_or(0);
    // Follows the type alone: a type 2 product keeps its badge even when it has a price and shows
    // that instead of "Select Option".
    row.badge = type == 2 ? PickerRow::Badge::composite
                          : (type == 3 ? PickerRow::Badge::variants : PickerRow::Badge::none);
    return row;
}

PickerRow costRow(const Product &product, const PickerCatalog &catalog) {
    PickerRow row = productRow(product, catalog, catalog.listedName(product));
    // Unlike the selling price, the cost is shown whatever the product's type.
    row.trailing = product.cost ? twoDecimals(*product.cost) : QStringLiteral("0.00");
    return row;
}

// No trailing text, so the title may run to the right edge of the row.
PickerRow promoRow(const Product &product, const PickerCatalog &catalog) {
    return productRow(product, catalog, catalog.listedName(product));
}

// Shares the price rule of the till but words the choice differently and sets no badge.
PickerRow compositeRow(const Product &product, const PickerCatalog &catalog) {
    PickerRow row = productRow(product, catalog, catalog.listedName(product));
    row.trailing = sellText(product, QStringLiteral("Configurable"));
    return row;
}

// Sizes are in pixels, which keeps the text in step with the pixel constants of the row layout.
QFont faceOf(int pixelSize, int weight) {
    QFont font(ThemeService::fontFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace picker_rows_detail

// Builds a new row on each call and caches nothing. It needs a set rows pointer and an index of a
// non-null product, as productEntries guarantees; a default-constructed reference must not be
// asked.
PickerRow ProductRowRef::row() const {
    return rows->rowOf(*rows->products[at], rows->catalog);
}

// --- catalogue --------------------------------------------------------------------------------

PickerCatalog::PickerCatalog(std::vector<std::shared_ptr<VCategory>> categories,
                             std::vector<std::shared_ptr<Product>> products,
                             std::vector<std::shared_ptr<ProductVariantAttributeJoin>> joins,
                             std::vector<std::shared_ptr<AttributeLine>> attributeLines)
    : m_attributeLines(std::move(attributeLines))
    , m_products(std::move(products)) {
    // The first category wins, both for a repeated guid and among those without one, so the order
    // of the given list decides the colour.
    for (const auto &category : categories) {
        if (!category)
            continue;
        if (!category->guid) {
            if (!m_colorWithoutGuid)
                m_colorWithoutGuid = categoryColorFromCategory(*category);
        } else if (!m_categoryColors.contains(*category->guid)) {
            m_categoryColors.insert(*category->guid, categoryColorFromCategory(*category));
        }
    }
    // Indexed once, so that naming every variant of a large catalogue stays linear.
    for (const auto &join : joins)
        if (join && join->variantProductGuid)
            m_joinsByVariant[*join->variantProductGuid].push_back(join);
}

PickerCatalog PickerCatalog::fromStores(StoreRegistry &registry) {
    // The product list is left empty on purpose: with m_productStore set below, productOfGuid
    // never reads it.
    auto &products = registry.get<ProductBloc>();
    // The parents are looked up in the store as they are needed, not read from a copy of the box.
    PickerCatalog catalog(products.categoryBox().values(), {},
                          registry.get<ProductVariantAttributeJoinBloc>().productVariantAttributeJoinBox().values(),
                          registry.get<AttributeLineBloc>().attributeLineBox().values());
    // Held through a QPointer, so it turns null if the store is destroyed. Look-ups then fall back
    // to the empty list and find no parent.
    catalog.m_productStore = &products;
    return catalog;
}

std::shared_ptr<Product> PickerCatalog::productOfGuid(const QString &guid) const {
    if (m_productStore)
        return m_productStore->productByGuid(guid);
    // The index is built at the first look-up, so a catalogue that never names a variant does not
    // pay for it. The flag is separate from the hash because an index may rightly be empty and
    // should not be rebuilt each time.
    if (!m_productsIndexed) {
        m_productsIndexed = true;
        for (const auto &product : m_products)
            if (product && product->guid && !m_productsByGuid.contains(*product->guid))
                m_productsByGuid.insert(*product->guid, product);
    }
    // An unknown guid yields a null pointer, which listedName tests for.
    return m_productsByGuid.value(guid);
}

// A product without a category takes the colour of the first category that has no guid either, if
// there was one. A guid that matches no category gets the default colour.
QColor PickerCatalog::categoryColor(const Product &product) const {
    // As categoryColor() of the display helpers, looked up once per guid instead of per product.
    if (!product.categoryGuid)
        return m_colorWithoutGuid.value_or(colorFromHex(QString()));
    return m_categoryColors.value(*product.categoryGuid, colorFromHex(QString()));
}

QString PickerCatalog::listedName(const Product &product) const {
    // Type 4 is the variant child, whose name is put together from its parent, its joins and the
    // attribute lines.
    if (product.type.value_or(0) == 4) {
        // Static so that the conditional below can bind a reference to it; both branches are then
        // existing vectors and no joins are copied.
        static const std::vector<std::shared_ptr<ProductVariantAttributeJoin>> kNoJoins;
        const auto joins = product.guid ? m_joinsByVariant.constFind(*product.guid) : m_joinsByVariant.cend();
        // Holds one parent or none. Passing just the match spares getVariantProductName a search
        // through the whole catalogue.
        std::vector<std::shared_ptr<Product>> parent;
        if (product.parent)
            if (auto found = productOfGuid(*product.parent))
                parent.push_back(found);
        return getVariantProductName(product, parent, joins == m_joinsByVariant.cend() ? kNoJoins : *joins,
                                     m_attributeLines);
    }
    return product.name.value_or(picker_rows_detail::kUnknownProduct);
}

// --- entries ----------------------------------------------------------------------------------

namespace picker_entries {

// Names of fewer than two characters never reach getInitials: "a" gives "A" and an empty name
// stays empty.
QString initialsOf(const std::optional<QString> &name) {
    if (!name)
        return {};
    if (name->size() < 2)
        return name->toUpper();
    return getInitials(name);
}

// Day comes before month, and neither is padded with zeros. An invalid date-time is treated like a
// missing one.
QString saleDateText(const std::optional<QDateTime> &updatedAt) {
    if (!updatedAt || !updatedAt->isValid())
        return QStringLiteral("Date: No Date");
    const QDate date = updatedAt->date();
    const QTime time = updatedAt->time();
    return QStringLiteral("Date: %1/%2/%3 %4:%5")
        .arg(date.day())
        .arg(date.month())
        .arg(date.year())
        .arg(time.hour())
        .arg(time.minute());
}

// Label and row title both come from nameTitle, so the search matches the text that is drawn. The
// three builders below keep the same pairing with listedTitle.
DropdownItems tillProducts(const std::vector<std::shared_ptr<Product>> &products, const PickerCatalog &catalog) {
    using namespace picker_rows_detail;
    return productEntries(products, catalog, nameTitle, tillRow);
}

DropdownItems costProducts(const std::vector<std::shared_ptr<Product>> &products, const PickerCatalog &catalog) {
    using namespace picker_rows_detail;
    return productEntries(products, catalog, listedTitle, costRow);
}

DropdownItems promoProducts(const std::vector<std::shared_ptr<Product>> &products, const PickerCatalog &catalog) {
    using namespace picker_rows_detail;
    return productEntries(products, catalog, listedTitle, promoRow);
}

DropdownItems compositeProducts(const std::vector<std::shared_ptr<Product>> &products, const PickerCatalog &catalog) {
    using namespace picker_rows_detail;
    return productEntries(products, catalog, listedTitle, compositeRow);
}

// The entries carry no data, so nothing converts to a PickerRow and PickerRowDelegate would draw
// them as plain text.
DropdownItems productTexts(const std::vector<std::shared_ptr<Product>> &products, const PickerCatalog &catalog) {
    DropdownItems entries;
    entries.reserve(products.size());
    for (const auto &product : products) {
        if (!product)
            continue;
        const QString name = catalog.listedName(*product);
        entries.push_back({name, product->guid, name, {}});
    }
    return entries;
}

DropdownItems sales(const std::vector<std::shared_ptr<Basket>> &baskets) {
    DropdownItems entries;
    entries.reserve(baskets.size());
    for (const auto &basket : baskets) {
        if (!basket)
            continue;
        QString label = basket->documentNumber.value_or(QStringLiteral("Sale"));
        const QString note = basket->note.value_or(QString());
        // A note holding the literal text "null" counts as no note. Document "A7" with the note
        // "table 4" gives "A7 - table 4"; without a note it is just "A7".
        if (!note.isEmpty() && note != QLatin1String("null"))
            label += QStringLiteral(" - ") + note;
        PickerRow row;
        row.kind = PickerRow::Kind::sale;
        row.title = label;
        row.subtitle = saleDateText(basket->updatedAt);
        // A missing quantity counts as 0 and a missing total as 0.00, as in "Items: 0, Total:
        // R0.00".
        row.detail = QStringLiteral("Items: %1, Total: R%2")
                         .arg(basket->lineQty.value_or(0))
                         .arg(picker_rows_detail::twoDecimals(basket->incl.value_or(0.0)));
        entries.push_back(picker_rows_detail::entryOf(label, basket->guid, row));
    }
    return entries;
}

// Reorders the caller's vector, so positions in it afterwards match the list except where null
// records are skipped.
DropdownItems customers(std::vector<std::shared_ptr<Community>> &records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const std::shared_ptr<Community> &a, const std::shared_ptr<Community> &b) {
                         // A null record compares as an empty name. That keeps the comparison
                         // valid for every pair, and the loop below drops the nulls.
                         const QString left = a ? a->name.value_or(QString()) : QString();
                         const QString right = b ? b->name.value_or(QString()) : QString();
                         return left < right;
                     });
    DropdownItems entries;
    entries.reserve(records.size());
    for (const auto &record : records) {
        if (!record)
            continue;
        PickerRow row;
        row.kind = PickerRow::Kind::customer;
        row.title = record->name.value_or(QString());
        const QString email = record->email.value_or(QString());
        const QString number = record->number.value_or(QString());
        // The dash appears only between two present parts; with just one of them the subtitle is
        // that part alone.
        row.subtitle = email + (!email.isEmpty() && !number.isEmpty() ? QStringLiteral(" - ") : QString()) + number;
        // Only type "0" shows a balance. For other customers trailing stays unset, so paint()
        // reserves no right-hand column.
        if (record->type.value_or(QString()) == QLatin1String("0")) {
            row.trailingCaption = QStringLiteral("Current Balance");
            row.trailing = picker_rows_detail::twoDecimals(record->currentBalance.value_or(0.0));
        }
        row.imagePath = record->imagePath.value_or(QString());
        row.initials = initialsOf(record->name);
        entries.push_back(picker_rows_detail::entryOf(row.title, record->guid, row));
    }
    return entries;
}

} // namespace picker_entries

// --- painting ---------------------------------------------------------------------------------

void paintPickerPicture(QPainter *painter, const QRect &box, const QString &imagePath, const QString &initials,
                        const QColor &fill, const QColor &textColor, bool round, int pixelSize) {
    // Clip, pen, brush and font all change below; the restore at the end hands the painter back as
    // it came, which the row painting relies on.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    if (round)
        clip.addEllipse(QRectF(box));
    else
        clip.addRoundedRect(QRectF(box), 8, 8);
    QImage image;
    // The request is repeated at each paint. As long as it does not report ready, the initials are
    // drawn, and the delegate repaints when imageReady fires.
    const bool ready = isWebImageAddress(imagePath) &&
                       PickerImageCache::shared().request(imagePath, &image) == PickerImageCache::State::ready;
    if (ready) {
        painter->setClipPath(clip);
        // Covering the box: the picture is scaled to fill it and centred.
        const QSize covered = image.size().scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        // The + 1 makes up for QRect::center() rounding down. For a 40-pixel box at 0 the centre
        // is 19; a 200x100 image is scaled to 80x40 and lands at x = 19 - 40 + 1 = -20, so 20
        // pixels are clipped on each side.
        const QRect target(box.center().x() - covered.width() / 2 + 1, box.center().y() - covered.height() / 2 + 1,
                           covered.width(), covered.height());
        painter->drawImage(target, image);
    } else {
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawPath(clip);
        // A shop's own colour may not take the given text colour: the letters stay readable.
        painter->setPen(contrastRatio(textColor, fill) >= 4.5 ? textColor : inkOn(fill));
        painter->setFont(picker_rows_detail::faceOf(pixelSize, QFont::Bold));
        painter->drawText(box, Qt::AlignCenter, initials);
    }
    painter->restore();
}

PickerRowDelegate::PickerRowDelegate(QObject *parent)
    : DropdownEntryDelegate(parent) {
    // A picture that arrives repaints the list it is shown in.
    if (auto *view = qobject_cast<QAbstractItemView *>(parent)) {
        QPointer<QWidget> viewport = view->viewport();
        // Any arriving picture updates the whole viewport, as the delegate does not track which
        // row asked for it. The QPointer covers a viewport destroyed before the delegate, and the
        // context object ends the connection with the delegate.
        connect(&PickerImageCache::shared(), &PickerImageCache::imageReady, this, [viewport](const QString &) {
            if (viewport)
                viewport->update();
        });
    }
}

// Heights must agree with what paint() lays out: 84 for a sale, 56 for products and customers, and
// the plain height for swatches and entries without a row.
QSize PickerRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    using namespace picker_rows_detail;
    const QVariant data = index.data(DropdownEntryRoles::data);
    if (!data.canConvert<PickerRow>())
        return DropdownEntryDelegate::sizeHint(option, index);
    const PickerRow row = data.value<PickerRow>();
    if (row.kind == PickerRow::Kind::sale)
        return {option.rect.width(), kSaleRowHeight};
    if (row.kind == PickerRow::Kind::swatch)
        return DropdownEntryDelegate::sizeHint(option, index);
    return {option.rect.width(), kPicture + 2 * kInset};
}

void PickerRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const {
    using namespace picker_rows_detail;
    const QVariant data = index.data(DropdownEntryRoles::data);
    // The busy test comes first so that a progress row is drawn plainly whatever data it holds.
    if (index.data(DropdownEntryRoles::busyRow).toBool() || !data.canConvert<PickerRow>()) {
        DropdownEntryDelegate::paint(painter, option, index);
        return;
    }
    const PickerRow row = data.value<PickerRow>();
    const Theme &theme = ThemeService::current();
    const QColor muted = theme.mutedText;
    // Each branch below that returns early has to restore the painter itself, or its pen, font and
    // hints would leak into the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect area = option.rect;
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(withOpacity(theme.onSurface, 0.06));
        painter->drawRoundedRect(QRectF(area), 8, 8);
    }
    const QRect inner = area.adjusted(kInset, kInset, -kInset, -kInset);
    const QFont titleFont = faceOf(14, QFont::DemiBold);
    const QFont smallFont = faceOf(12, QFont::Normal);

    if (row.kind == PickerRow::Kind::swatch) {
        const QRect square(inner.left(), inner.center().y() - 7, 15, 15);
        painter->setPen(Qt::NoPen);
        painter->setBrush(row.tileColor);
        // The radius of 10 exceeds half the 15-pixel side, so Qt limits it and the swatch comes
        // out round.
        painter->drawRoundedRect(QRectF(square), 10, 10);
        painter->setPen(theme.onSurface);
        painter->setFont(dropdownTextFont());
        // The swatch's own 15 pixels plus a gap of 15.
        const QRect text = inner.adjusted(15 + 15, 0, 0, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(row.title, Qt::ElideRight, text.width()));
        painter->restore();
        return;
    }
    if (row.kind == PickerRow::Kind::sale) {
        const QRect icon(inner.left(), inner.top() + 2, 24, 24);
        painter->drawPixmap(icon.topLeft(), iconPixmap(icons::cart, theme.onSurface, 24, painter->device()->devicePixelRatioF()));
        QRect text = inner.adjusted(24 + kGap, 0, 0, 0);
        painter->setPen(theme.onSurface);
        painter->setFont(faceOf(14, QFont::Bold));
        const QFontMetrics titleMetrics(painter->font());
        const QFontMetrics small(smallFont);
        // The label wraps onto as many lines as the row leaves it; the two small lines follow it
        // at once, and the block stands in the row's middle.
        const int titleRoom = std::max(titleMetrics.height(), text.height() - 2 * small.height());
        const QRect wrapped = titleMetrics.boundingRect(QRect(text.left(), 0, text.width(), titleRoom),
                                                        Qt::AlignLeft | Qt::TextWordWrap, row.title);
        // Clamped between one line, which also covers an empty title, and the room available.
        const int titleHeight = std::min(titleRoom, std::max(titleMetrics.height(), wrapped.height()));
        // Continuing that example, a title of 34 gives a block of 64 and an offset of (68 - 64) /
        // 2 = 2. The max keeps an oversized block from starting above the text area.
        const int blockTop = text.top() + std::max(0, (text.height() - titleHeight - 2 * small.height()) / 2);
        const QRect titleBox(text.left(), blockTop, text.width(), titleHeight);
        painter->drawText(titleBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, row.title);
        painter->setFont(smallFont);
        const int dateTop = blockTop + titleHeight;
        painter->drawText(QRect(text.left(), dateTop, text.width(), small.height()), Qt::AlignLeft, row.subtitle);
        painter->drawText(QRect(text.left(), dateTop + small.height(), text.width(), small.height()), Qt::AlignLeft,
                          row.detail);
        painter->restore();
        return;
    }

    // Products and customers share the layout from here on; customers differ in the round picture,
    // its tint and the muted subtitle.
    const bool customer = row.kind == PickerRow::Kind::customer;
    const QRect picture(inner.left(), inner.center().y() - kPicture / 2, kPicture, kPicture);
    const QColor fill = customer ? withOpacity(theme.primary, 0.25) : row.tileColor;
    paintPickerPicture(painter, picture, row.imagePath, row.initials, fill, customer ? theme.onSurface : Qt::white,
                       customer, 14);

    // The right-hand column, at its own width.
    int right = inner.right();
    if (row.trailing) {
        const QFontMetrics trailingMetrics(titleFont);
        int width = trailingMetrics.horizontalAdvance(*row.trailing);
        // The column is as wide as the wider of amount and caption, so neither is cut off.
        if (!row.trailingCaption.isEmpty())
            width = std::max(width, QFontMetrics(smallFont).horizontalAdvance(row.trailingCaption));
        const QRect column(inner.right() - width, inner.top(), width, inner.height());
        if (row.trailingCaption.isEmpty()) {
            painter->setFont(titleFont);
            painter->setPen(theme.onSurface);
            painter->drawText(column, Qt::AlignRight | Qt::AlignVCenter, *row.trailing);
        } else {
            painter->setFont(smallFont);
            painter->setPen(muted);
            painter->drawText(column, Qt::AlignRight | Qt::AlignTop, row.trailingCaption);
            painter->setFont(titleFont);
            painter->setPen(theme.onSurface);
            painter->drawText(column, Qt::AlignRight | Qt::AlignBottom, *row.trailing);
        }
        right = column.left() - kGap;
    }

    // The + 1 is there because QRect::right() is the last pixel inside. In a row 400 wide the
    // picture ends at 47 and the text starts at 60; a trailing text 60 wide puts the column at 331
    // and right at 319, so the width is 319 - 47 - 12 = 260. The max keeps a narrow row from
    // giving a negative width.
    const QRect text(picture.right() + 1 + kGap, inner.top(), std::max(0, right - picture.right() - kGap), inner.height());
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics smallMetrics(smallFont);
    painter->setPen(theme.onSurface);
    painter->setFont(titleFont);
    // The title takes at most two lines and ends in an ellipsis when it needs more.
    const int titleLines = row.kind == PickerRow::Kind::product &&
                                   titleMetrics.horizontalAdvance(row.title) > text.width() && text.height() >
                                       titleMetrics.height() * 2 + smallMetrics.height() - 4
                               ? 2
                               : 1;
    QString title = row.title;
    if (titleLines == 1)
        title = titleMetrics.elidedText(row.title, Qt::ElideRight, text.width());
    const int titleHeight = titleMetrics.height() * titleLines;
    // Centres title and subtitle as one block: heights 17 and 15 in 40 pixels give an offset of
    // (40 - 32) / 2 = 4.
    const int blockTop = text.top() + (text.height() - titleHeight - smallMetrics.height()) / 2;
    painter->drawText(QRect(text.left(), blockTop, text.width(), titleHeight),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title);
    painter->setFont(smallFont);
    painter->setPen(customer ? muted : theme.onSurface);
    const QRect subtitle(text.left(), blockTop + titleHeight, text.width(), smallMetrics.height());
    // The 18 pixels are the 14-pixel badge and its gap of 4, kept free even when there is no
    // badge.
    const QString subtitleText = smallMetrics.elidedText(row.subtitle, Qt::ElideRight, text.width() - 18);
    painter->drawText(subtitle, Qt::AlignLeft | Qt::AlignVCenter, subtitleText);
    if (row.badge != PickerRow::Badge::none) {
        // Measured from the shortened text, so the badge follows its last letter instead of
        // standing at the right edge.
        const int left = subtitle.left() + smallMetrics.horizontalAdvance(subtitleText) + 4;
        const QString name = row.badge == PickerRow::Badge::composite ? icons::composite : icons::layers;
        painter->drawPixmap(left, subtitle.center().y() - 7,
                            iconPixmap(name, muted, 14, painter->device()->devicePixelRatioF()));
    }
    painter->restore();
}

} // namespace vantro
