// What the stock-take screens share: the online flag the last health check left in the local
// configuration and the toast of a stock take begun offline; how a line's product is named and
// pictured in the tables; and the stock-take documents' sources and their failure toast.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <exception>
#include <memory>
#include <vector>

namespace vantro {

class DocumentListSources;
class StoreRegistry;
class ToastPresenter;
struct AttributeLine;
struct Product;
struct ProductVariantAttributeJoin;
struct VCategory;

inline const QString kStockTakeOfflineTitle = QStringLiteral("Offline");
inline const QString kStockTakeOfflineText =
    QStringLiteral("Please connect to the internet to create a stock take.");
// The start dialog's "Check that all fields are filled" toast closes sooner than the usual 5 s.
inline constexpr int kStockTakeFormCheckToastMs = 4000;

// isOnline of the first local configuration; no configuration counts as offline.
bool stockTakeTillOnline(StoreRegistry &registry);

// Names and pictures of the products of a table's page. The catalogue needed for variant names is
// read only once a variant is met. The registry must outlive it.
class StockTakeProductLook {
public:
    explicit StockTakeProductLook(StoreRegistry &registry);
    ~StockTakeProductLook();

    // A variant child's name with its attribute values; the name; "Unknown Product" without one.
    QString nameOf(const Product *product);
    // The 40 x 40 picture: the product's image, or its tile text on its category's colour (a grey
    // square without letters for a line without product).
    QPixmap pictureOf(const Product *product);
    // The letters of a product without a picture, as every product list shows them.
    static QString tileTextOf(const Product *product);

private:
    StoreRegistry &m_registry;
    std::vector<std::shared_ptr<VCategory>> m_categories;
    bool m_variantsRead = false;
    std::vector<std::shared_ptr<Product>> m_allProducts;
    std::vector<std::shared_ptr<ProductVariantAttributeJoin>> m_joins;
    std::vector<std::shared_ptr<AttributeLine>> m_attributeLines;
};

// The sites, products and settings, as they are now, for a stock-take document.
std::unique_ptr<DocumentListSources> stockTakeDocumentSources(StoreRegistry &registry);
// Logs a document that could not be made or shown and tells the user.
void reportStockTakeDocumentError(ToastPresenter &toasts, std::exception_ptr error);

} // namespace vantro
