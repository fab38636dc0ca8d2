// Ties one variant to the option it takes for one attribute of its parent product; a variant has
// one join per attribute of its parent. Stored in productVariantAttributeJoinBox under type
// number 14.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order (the encoder's order, which is not the order of the numbers:
// guid is number 11 but written second). Callers that make a join give cguid, the four guids,
// live, createdAt and updatedAt (each may be none); id, guid and deletedAt are none unless given.
struct ProductVariantAttributeJoinFields {
    OptionalInteger id{};                  // none on joins made on the till
    OptionalText guid{};               // given by the back end; none on joins made on the till
    OptionalText cguid{};              // "0000" when the company has none
    OptionalText parentProductGuid{};  // the product with variants
    OptionalText variantProductGuid{}; // the variant
    OptionalText attributeGuid{};
    OptionalText attributeLineGuid{}; // the option the variant takes for the attribute
    OptionalText live{};              // "1" active, "0" inactive
    bool isSynced = false;
    std::optional<QDateTime> createdAt{}; // none: never accepted by the back end
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    bool isUploaded = false;

    bool operator==(const ProductVariantAttributeJoinFields &) const = default;
};

struct ProductVariantAttributeJoin : db::BoxObject, ProductVariantAttributeJoinFields {
    using Fields = ProductVariantAttributeJoinFields;

    ProductVariantAttributeJoin() = default;
    explicit ProductVariantAttributeJoin(ProductVariantAttributeJoinFields fields)
        : ProductVariantAttributeJoinFields(std::move(fields)) {}

    static std::span<const RecordField<ProductVariantAttributeJoin>> table();

    // Reads one join of the back end, which must carry its "guid" as text (TypeError otherwise);
    // both sync flags end up true.
    static std::shared_ptr<ProductVariantAttributeJoin> fromJson(const Json &json);
    Json toJson() const;
};

class ProductVariantAttributeJoinAdapter final : public RecordAdapter<ProductVariantAttributeJoin, 14> {};

} // namespace vantro
