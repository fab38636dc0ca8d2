// A free label given to products through ProductTagJoin links. Stored in productTagBox under type number 7.
#pragma once

#include "models/brand.h"

namespace vantro {

// A tag has exactly a brand's fields, numbers and keys; the kinds differ only in type number and box.
using ProductTagFields = BrandFields;

struct ProductTag : db::BoxObject, ProductTagFields {
    using Fields = ProductTagFields;

    ProductTag() = default;
    explicit ProductTag(ProductTagFields fields)
        : ProductTagFields(std::move(fields)) {}

    static std::span<const RecordField<ProductTag>> table();

    // Reads one tag of the back end; both sync flags end up true.
    static std::shared_ptr<ProductTag> fromJson(const Json &json);
    Json toJson() const;
};

class ProductTagAdapter final : public RecordAdapter<ProductTag, 7> {};

} // namespace vantro
