/*
 * Connects a searchable dropdown to the store's products. When the dropdown asks for its items,
 * entries() awaits the product loader and packs what each row draws into a list of five values,
 * which ProductRowDelegate reads back by position. Typed text goes through StoreRecordSearch to
 * the shell's filters, which answer with guids, the same key that identifies the entries.
 * VDropdownProducts sets all this up and passes a chosen guid or a text to be added on to its
 * callbacks.
 */
#include "till/product_search_field.h"

#include "blocs/store_registry.h"
#include "components/searchable_dropdown/dropdown_popup.h"
#include "components/searchable_dropdown/searchable_dropdown.h"
#include "components/theme/icons.h"
#include "components/theme/theme_service.h"
#include "models/community.h"
#include "models/product.h"
#include "shell/search_filters.h"
#include "till/product_card.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace vantro {

namespace product_search_field_detail {

// The shell's record filters, handing back the guids of what they found.
class StoreRecordSearch final : public DropdownRecordSearch {
public:
    explicit StoreRecordSearch(StoreRegistry &registry)
        : m_registry(registry) {}

    // The shell's filter delivers records, while the dropdown's receiver takes guids, so a small
    // lambda converts between them. The receiver is captured by reference and has to stay alive
    // until the filter has called back. The two methods below work the same way.
    void filterProducts(const QString &text, const Receiver &receiver) const override {
        vantro::filterProducts(m_registry, [&receiver](auto found) { receiver(guidsOf(found)); }, text);
    }
    void filterProductsWithVariants(const QString &text, const Receiver &receiver) const override {
        vantro::filterProductsWithVariants(m_registry, [&receiver](auto found) { receiver(guidsOf(found)); }, text);
    }
    void filterCustomers(const QString &text, const Receiver &receiver) const override {
        vantro::filterCustomers(m_registry, [&receiver](auto found) { receiver(guidsOf(found)); }, text);
    }

private:
    // Null records and records without a guid are left out, so the list can be shorter than what
    // was found.
    template <class R> static QStringList guidsOf(const std::vector<std::shared_ptr<R>> &records) {
        QStringList guids;
        guids.reserve(qsizetype(records.size()));
        for (const auto &record : records) {
            if (record && record->guid)
                guids.append(*record->guid);
        }
        return guids;
    }
    StoreRegistry &m_registry;
};

// What a row draws besides the name: initials, SKU, price line, tile colour and icon.
struct RowFacts {
    QString letters;
    QString sku;
    QString price;
    QColor color;
    int icon = 0;
};

// Relies on the order in which entries() fills the list: letters, SKU, price text, colour, icon.
// Both places have to change together.
class ProductRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The 40 pixel tile with 8 pixels above and below it, matching the offsets in paint().
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override {
        return QSize(option.rect.width(), 56);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const QVariant data = index.data(DropdownEntryRoles::data);
        // Busy rows and rows without a list of facts get the standard look.
        if (!data.canConvert<QVariantList>() || index.data(DropdownEntryRoles::busyRow).toBool()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QVariantList facts = data.toList();
        // at() must not be called past the end of a list, so a shorter one also falls back to the
        // standard look.
        if (facts.size() < 5) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const Theme &theme = ThemeService::current();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(option.rect, withOpacity(theme.primary, 0.08));
        const QRect tile(option.rect.left() + 10, option.rect.top() + 8, 40, 40);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(tile), 8, 8);
        painter->fillPath(shape, facts.at(3).value<QColor>());
        QFont bold(ThemeService::fontFamily());
        bold.setPixelSize(14);
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(Qt::white);
        painter->drawText(tile, Qt::AlignCenter, facts.at(0).toString());
        const int left = tile.right() + 12;
        const int right = option.rect.right() - 10;
        QFont plain(ThemeService::fontFamily());
        plain.setPixelSize(13);
        const QFontMetrics metrics(plain);
        const QString price = facts.at(2).toString();
        const int priceWidth = metrics.horizontalAdvance(price) + 4;
        // Icon::none has the value 0, so any other value means an icon and reserves 20 pixels.
        // That enumerator has to stay 0 for this test to work.
        const int iconRoom = facts.at(4).toInt() ? 20 : 0;
        // Name and SKU get what price and icon leave over. In a 400 pixel row starting at 0, left
        // is 61 and right is 389; a price 46 wide takes 50 and an icon 20, leaving 389 - 61 - 50 -
        // 20 - 8 = 250. The price itself is not shortened.
        const int textWidth = std::max(10, right - left - priceWidth - iconRoom - 8);
        QFont nameFont = plain;
        nameFont.setPixelSize(14);
        nameFont.setWeight(QFont::DemiBold);
        painter->setFont(nameFont);
        painter->setPen(theme.titleText);
        painter->drawText(QRect(left, tile.top(), textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(nameFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                            textWidth));
        painter->setFont(plain);
        painter->setPen(theme.secondaryText);
        painter->drawText(QRect(left, tile.top() + 20, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(facts.at(1).toString(), Qt::ElideRight, textWidth));
        painter->drawText(QRect(right - priceWidth, option.rect.top(), priceWidth, option.rect.height()),
                          Qt::AlignRight | Qt::AlignVCenter, price);
        if (iconRoom) {
            const QString icon = facts.at(4).toInt() == int(product_card::Icon::composite) ? icons::composite
                                                                                          : icons::variants;
            // The icon is 16 wide in its 20 pixel room, which leaves 4 pixels before the price.
            painter->drawPixmap(QRect(right - priceWidth - 20, option.rect.center().y() - 8, 16, 16),
                                iconPixmap(icon, QColor(0x9E, 0x9E, 0x9E), 16));
        }
        painter->restore();
    }
};

// The entries of the loaded products; the arguments live in the coroutine's frame.
QCoro::Task<std::optional<DropdownItems>> entries(StoreRegistry &registry, RecordLoader<Product> loadItems) {
    const std::vector<std::shared_ptr<Product>> products = co_await loadItems();
    // Read once, after the products have arrived, so all rows share one state of the category
    // colours.
    const product_card::CategoryColors colors = product_card::categoryColors(registry);
    DropdownItems items;
    items.reserve(products.size());
    for (const auto &product : products) {
        // The guid is the entry's value and what the search results are matched by, so a product
        // without one could not be chosen.
        if (!product || !product->guid)
            continue;
        // A nameless product gets an empty text here, not the "My Product" that its tile in the
        // grid shows.
        const QString name = product->name.value_or(QString());
        items.push_back({name, product->guid, name,
                         QVariantList{product_card::tileLetters(product->name), product->sku.value_or(QString()),
                                      product_card::priceLine(*product), product_card::colorOf(*product, colors),
                                      int(product_card::iconOf(*product))}});
    }
    co_return items;
}

} // namespace product_search_field_detail

VDropdownProducts::VDropdownProducts(StoreRegistry &registry, RecordLoader<Product> loadItems, Chosen onChosen,
                                     Add onAdd, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("VDropdownProducts"));
    // This lambda is no coroutine itself: it passes a copy of loadItems to entries(), whose frame
    // keeps it, so a load that is under way does not depend on the lambda.
    SearchableDropdown::Loader loader = [&registry, loadItems]() {
        return product_search_field_detail::entries(registry, loadItems);
    };
    m_dropdown = new SearchableDropdown(SearchableDropdownSettings::of(SearchableDropdownVariant::clearableProduct),
                                        std::move(loader), this);
    m_dropdown->setObjectName(QStringLiteral("productSearch"));
    m_dropdown->setHint(QString::fromLatin1(kHint));
    m_dropdown->setFieldLook(DropdownFieldLook::filled);
    // The registry is held by reference in the search object too, which ties it to the registry's
    // lifetime.
    m_dropdown->setRecordSearch(std::make_shared<product_search_field_detail::StoreRecordSearch>(registry));
    m_dropdown->setItemDelegateFactory(
        [](QObject *parent) -> QAbstractItemDelegate * { return new product_search_field_detail::ProductRowDelegate(parent); });
    // Clearing the field reports no value. That is not a choice, so onChosen is not called for it;
    // an empty callback is skipped as well.
    m_dropdown->setOnChanged([onChosen](const std::optional<QString> &value) {
        if (value && onChosen)
            onChosen(*value);
    });
    m_dropdown->setAllowAdd(true);
    // The typed text is passed on as the dropdown delivers it; creating the product is left to the
    // callback.
    m_dropdown->setOnAdd([onAdd](const QString &text) {
        if (onAdd)
            onAdd(text);
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_dropdown);
    setFixedHeight(40);
}

} // namespace vantro
