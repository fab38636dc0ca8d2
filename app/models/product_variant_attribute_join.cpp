/*
 * Reads and writes the joins between variants and their attribute options from one table of
 * thirteen fields. The entries follow the declared order of the fields, not their numbers, so guid
 * stands second with number 11 and must not be sorted down. The guid has a stricter converter than
 * the other texts.
 */
#include "models/product_variant_attribute_join.h"

namespace vantro {

namespace product_variant_attribute_join_fields {

// The back end always sends a join's guid; the field itself stays optional for joins made here.
OptionalText guidFromRequiredText(const Json &value) {
    // Nothing here catches the TypeError of a missing or non-text guid, so it ends fromJson and no
    // join comes back.
    return requiredTextFromText(value);
}

using Self = ProductVariantAttributeJoin;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<ProductVariantAttributeJoin>>({
    VANTRO_FIELD(0,  id)                .json<intFromNumber>("id"),
    VANTRO_FIELD(11, guid)              .json<guidFromRequiredText>("guid"),
    VANTRO_FIELD(1,  cguid)             .json<textFromText>("cguid"),
    VANTRO_FIELD(2,  parentProductGuid) .json<textFromText>("parent_product_guid"),
    VANTRO_FIELD(3,  variantProductGuid).json<textFromText>("product_guid"),
    VANTRO_FIELD(4,  attributeGuid)     .json<textFromText>("attribute_guid"),
    VANTRO_FIELD(5,  attributeLineGuid) .json<textFromText>("attribute_line_guid"),
    VANTRO_FIELD(6,  live)              .json<textFromInteger>("live"),
    VANTRO_FIELD(7,  isSynced)          .setTrue().assigned(),
    VANTRO_FIELD(8,  createdAt)         .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(9,  updatedAt)         .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(10, deletedAt)         .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(12, isUploaded)        .setTrue().assigned().leftOut(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 13);

} // namespace

std::span<const RecordField<ProductVariantAttributeJoin>> ProductVariantAttributeJoin::table() {
    return product_variant_attribute_join_fields::kFields;
}

// Both flags are set by the table's setTrue, so a join just received counts as synced and
// uploaded.
std::shared_ptr<ProductVariantAttributeJoin> ProductVariantAttributeJoin::fromJson(const Json &json) {
    return readRecordJson<ProductVariantAttributeJoin>(json);
}

Json ProductVariantAttributeJoin::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
