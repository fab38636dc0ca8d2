// The products table of the products list: one page of products as painted rows (no widget per
// row). Columns by window width: "Product" (thumbnail and name, and in compact windows the lines
// under it) always; "SKU" and "Inventory" from 1200; "Status" from 580; "Price" from 600. The
// inventory is the on-hand quantity of physical products that are neither composite nor with
// variants; the price "Configurable" for a product with variants or a composite without a price.
// A row tap reaches the list only with "Allow Edit or Delete Products".
#pragma once

#include "manage/manage_table.h"

#include <QHash>
#include <memory>

namespace vantro {

struct Product;

class VTableProducts : public ManageTable {
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 1200;
    static constexpr int kSmallBelow = 600;
    static constexpr int kNarrowBelow = 580;
    static constexpr int kThumbnail = 40;

    enum class Layout { wide, compact, small, narrow };
    using OnTap = std::function<void(const std::shared_ptr<Product> &)>;

    VTableProducts(StoreRegistry &registry, OnTap onTap, QWidget *parent = nullptr);

    // The products of the current page, in the order given.
    void setProducts(std::vector<std::shared_ptr<Product>> products);
    const std::vector<std::shared_ptr<Product>> &products() const { return m_products; }
    Layout layout() const { return m_layout; }

    // What the cells show (tests read them as the painter does).
    QString skuText(const Product &product) const;
    // Empty when the product keeps no stock.
    QString inventoryText(const Product &product) const;
    QString priceText(const Product &product) const;
    // The thumbnail's stand-in text.
    static QString thumbnailText(const Product &product);
    QColor thumbnailColor(const Product &product) const;
    // The lines under the name in this layout.
    QStringList linesUnderName(const Product &product) const;

protected:
    void windowWidthChanged(int width) override;

private:
    double onhandOf(const Product &product) const;

    StoreRegistry &m_registry;
    std::vector<std::shared_ptr<Product>> m_products;
    Layout m_layout = Layout::wide;
    QHash<QString, QColor> m_categoryColors;
    quint64 m_categoriesChange = 0;
    bool m_categoriesRead = false;
};

} // namespace vantro
