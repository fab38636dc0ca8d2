#include "shell/scanned_codes.h"

#include "blocs/barcode_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "models/product.h"

#include <algorithm>

namespace vantro {

ScannedProductResult getProductFromBarcode(StoreRegistry &registry, const QString &code) {
    auto &products = registry.get<ProductBloc>();
    // A registered barcode is this product's own: an EAN-13 of another product must not read as
    // a price-embedded code of whichever product's code happens to be digits 2 to 7.
    if (auto product = registry.get<BarcodeBloc>().productForCode(code))
        return {std::move(product), std::nullopt};
    if (code.size() >= 12) {
        const QString sku = code.mid(1, 6);
        // Only five digits carry a price: "1.250" or " 1250" is no amount, and such a code goes on
        // to the barcode records and the product codes.
        const QString amount = code.mid(7, 5);
        const bool isNumber = std::all_of(amount.cbegin(), amount.cend(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        const double cents = amount.toDouble();
        if (isNumber) {
            if (auto product = products.productBySku(sku))
                return {std::move(product), cents / 100.0};
        }
    }
    if (auto product = products.productBySku(code))
        return {std::move(product), std::nullopt};
    return {};
}

double calculateWeightedQty(std::optional<double> price, const Product &product) {
    if (!product.sell || !(*product.sell > 0))
        return 0;
    const double qty = price ? *price / *product.sell : *product.sell / *product.sell;
    return QString::number(qty, 'f', 3).toDouble();
}

} // namespace vantro
