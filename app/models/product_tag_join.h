// One link between a product and a ProductTag, identified by the pair of guids; links are made only
// on the till and have no JSON reader. Stored in productTagJoinBox under type number 25.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order (the encoder's order). Callers give productGuid and tagGuid
// (each may be none); id is never set by the till.
struct ProductTagJoinFields {
    OptionalInteger id{};
    OptionalText productGuid{};
    OptionalText tagGuid{};
    bool isUploaded = false;
    bool isSynced = false;

    bool operator==(const ProductTagJoinFields &) const = default;
};

struct ProductTagJoin : db::BoxObject, ProductTagJoinFields {
    using Fields = ProductTagJoinFields;

    ProductTagJoin() = default;
    explicit ProductTagJoin(ProductTagJoinFields fields)
        : ProductTagJoinFields(std::move(fields)) {}

    static std::span<const RecordField<ProductTagJoin>> table();

    Json toJson() const;
};

class ProductTagJoinAdapter final : public RecordAdapter<ProductTagJoin, 25> {};

} // namespace vantro
