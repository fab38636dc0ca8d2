// One item of a company's catalogue: a standard product, a composite, a product with variants or
// one variant. Stored in productBox under type number 3.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order (the encoder's order). Every field but the two flags is an
// optional constructor parameter that is none unless given.
struct ProductFields {
    OptionalInteger id{}; // the product store gives new products a random number below 100
    OptionalText guid{};
    OptionalText cguid{}; // "0000" when the company has none
    OptionalText name{};
    OptionalText description{};
    OptionalText live{}; // "1" active, "0" inactive
    OptionalText sku{};
    OptionalText categoryGuid{};
    OptionalText brandGuid{};
    OptionalReal cost{}; // excluding tax
    OptionalReal sell{}; // including tax
    OptionalReal markup{};
    OptionalReal vat{};  // per cent
    OptionalText tax{}; // the back end's tax identifier, copied onto basket lines and variants
    OptionalReal weight{};
    OptionalText parent{};     // a variant's parent product guid
    OptionalInteger type{};        // 1 standard, 2 composite, 3 with variants, 4 variant
    OptionalInteger favourite{};   // 0 or none: no favourite; else its place in the favourites grid
    OptionalText printLabel{}; // "0": no label; any other value: print one
    OptionalText unit{};
    OptionalInteger isPhysical{}; // 1: stock is managed
    OptionalReal qty{};
    OptionalInteger lowStockWarningAmount{};
    OptionalInteger ecommerceManageStock{};
    OptionalInteger ecommerce{};
    OptionalText imagePath{};   // none: screens show a tile in the category's colour
    bool isSynced = false;                // the back end holds the last change
    std::optional<QDateTime> createdAt{}; // none: never accepted by the back end
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    bool isUploaded = false; // the upload pass has nothing to send

    bool operator==(const ProductFields &) const = default;
};

struct Product : db::BoxObject, ProductFields {
    using Fields = ProductFields;

    Product() = default;
    explicit Product(ProductFields fields)
        : ProductFields(std::move(fields)) {}

    static std::span<const RecordField<Product>> table();

    // Reads one product of the back end; both sync flags end up true and imagePath none.
    static std::shared_ptr<Product> fromJson(const Json &json);
    Json toJson() const;
};

class ProductAdapter final : public RecordAdapter<Product, 3> {};

} // namespace vantro
