// The answer of the barcode look-up: the product a scanned code finds and, for a code with an
// embedded price, that price. Lives only while one scan is handled; never stored.
#pragma once

#include <memory>
#include <optional>

namespace vantro {

struct Product;

struct ScannedProductResult {
    // The stored product itself, so the caller can change it in place; null when nothing matched.
    std::shared_ptr<Product> product{};
    // For a code with an embedded price: characters 8 to 12 (counting from 1) read as a number and
    // divided by 100; none otherwise.
    std::optional<double> price{};
};

} // namespace vantro
