// What a scanned code finds: a product and, for a code that carries a price, that price; and the
// quantity a scan adds. Look-ups are hash look-ups of the product and barcode stores.
#pragma once

#include "models/scanned_product_result.h"

#include <QString>
#include <optional>

namespace vantro {

class StoreRegistry;
struct Product;

// In this order, all comparisons exact: an extra barcode, a price-embedded code (12 characters or
// more: characters 2 to 7 a product code, 8 to 12 the price in hundredths), a product code. Deleted and inactive products are not left out. Nothing matched: no product.
ScannedProductResult getProductFromBarcode(StoreRegistry &registry, const QString &code);

// price / sell (1 without a price), rounded to 3 decimals; 0 when sell is missing or not above 0.
double calculateWeightedQty(std::optional<double> price, const Product &product);

} // namespace vantro
