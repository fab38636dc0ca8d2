// The rich rows of the product, sale and customer pickers: what one row shows (PickerRow, carried
// as the entry's data), the entries each picker builds from its records, and the delegate that
// paints the rows. Rows are painted, never built as widgets, so a list of a whole catalogue
// scrolls as fast as a plain one; pictures come from the PickerImageCache.
#pragma once

#include "components/searchable_dropdown/dropdown_popup.h"
#include "components/searchable_dropdown/searchable_dropdown_controller.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace vantro {

class ProductBloc;
class StoreRegistry;
struct AttributeLine;
struct Basket;
struct Community;
struct Product;
struct ProductVariantAttributeJoin;
struct VCategory;

struct PickerRow {
    enum class Kind { product, sale, customer, swatch }; // swatch: a colour square and the title
    enum class Badge { none, composite, variants };

    Kind kind = Kind::product;
    QString title;           // product title, sale label, customer name
    QString subtitle;        // the sku, the sale's date line, the customer's contact line
    QString detail;          // the sale's items line
    std::optional<QString> trailing; // the right-hand text; the customer's balance
    QString trailingCaption;         // "Current Balance" over a customer's balance
    QString imagePath;               // the picture's address; empty: the initials
    QString initials;
    QColor tileColor; // the product tile's fill behind its initials
    Badge badge = Badge::none;
};

// What the product rows read besides the products: category colours and variant names. Taken
// once per loading.
class PickerCatalog {
public:
    PickerCatalog() = default;
    PickerCatalog(std::vector<std::shared_ptr<VCategory>> categories,
                  std::vector<std::shared_ptr<Product>> products,
                  std::vector<std::shared_ptr<ProductVariantAttributeJoin>> joins,
                  std::vector<std::shared_ptr<AttributeLine>> attributeLines);
    static PickerCatalog fromStores(StoreRegistry &registry);

    QColor categoryColor(const Product &product) const;
    // A variant child's variant name; any other product's name, or "Unknown Product".
    QString listedName(const Product &product) const;

private:
    // The colour of the first category of each guid, and of the first one without a guid.
    QHash<QString, QColor> m_categoryColors;
    std::optional<QColor> m_colorWithoutGuid;
    std::vector<std::shared_ptr<AttributeLine>> m_attributeLines;
    // A variant's parent: from the product store's guid look-up when taken from the stores, else
    // from the given products, indexed by guid (the first of each) when first asked for.
    std::shared_ptr<Product> productOfGuid(const QString &guid) const;
    QPointer<ProductBloc> m_productStore;
    std::vector<std::shared_ptr<Product>> m_products;
    mutable QHash<QString, std::shared_ptr<Product>> m_productsByGuid;
    mutable bool m_productsIndexed = false;
    QHash<QString, std::vector<std::shared_ptr<ProductVariantAttributeJoin>>> m_joinsByVariant;
};

// One loading's products and what their rows are made from, shared by its entries.
struct ProductRows {
    std::vector<std::shared_ptr<Product>> products;
    PickerCatalog catalog;
    PickerRow (*rowOf)(const Product &, const PickerCatalog &) = nullptr;
};

// A product entry's data: its row, made when asked for. It converts to a PickerRow, so the
// delegate and whoever reads an entry take it as one.
struct ProductRowRef {
    std::shared_ptr<const ProductRows> rows;
    quint32 at = 0;

    PickerRow row() const;
    bool operator==(const ProductRowRef &) const = default;
};

namespace picker_entries {
// The initials of a picture's stand-in: none for no name, a short name upper-cased, otherwise
// getInitials of the name.
QString initialsOf(const std::optional<QString> &name);
// "Date: 5/3/2024 9:7" from the stored date and time as they are; "Date: No Date" without one.
QString saleDateText(const std::optional<QDateTime> &updatedAt);

DropdownItems tillProducts(const std::vector<std::shared_ptr<Product>> &products, const PickerCatalog &catalog);
DropdownItems costProducts(const std::vector<std::shared_ptr<Product>> &products, const PickerCatalog &catalog);
DropdownItems promoProducts(const std::vector<std::shared_ptr<Product>> &products, const PickerCatalog &catalog);
DropdownItems compositeProducts(const std::vector<std::shared_ptr<Product>> &products,
                                const PickerCatalog &catalog);
// Plain texts: the listed name as label and display.
DropdownItems productTexts(const std::vector<std::shared_ptr<Product>> &products, const PickerCatalog &catalog);
DropdownItems sales(const std::vector<std::shared_ptr<Basket>> &baskets);
// Sorts the records themselves by name (missing: the empty text), by character code.
DropdownItems customers(std::vector<std::shared_ptr<Community>> &records);
} // namespace picker_entries

// Paints PickerRow entries; any other row (the progress row) as the plain delegate does.
class PickerRowDelegate : public DropdownEntryDelegate {
    Q_OBJECT
public:
    explicit PickerRowDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The round or rounded-square picture of a row, or its initials on the fill while there is none.
void paintPickerPicture(QPainter *painter, const QRect &box, const QString &imagePath, const QString &initials,
                        const QColor &fill, const QColor &textColor, bool round, int pixelSize);

} // namespace vantro

Q_DECLARE_METATYPE(vantro::PickerRow)
Q_DECLARE_METATYPE(vantro::ProductRowRef)
