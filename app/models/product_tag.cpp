/*
 * Reads and writes product tags as JSON from one table of ten fields. The struct's fields come
 * from BrandFields, so a field added there is not covered here until it has an entry in this table
 * and the static_assert's count is raised.
 */
#include "models/product_tag.h"

namespace vantro {

namespace product_tag_fields {

using Self = ProductTag;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<ProductTag>>({
    VANTRO_FIELD(0, id)        .json<intFromNumber>("id"),
    VANTRO_FIELD(1, guid)      .json<textFromText>("guid"),
    VANTRO_FIELD(2, cguid)     .json<textFromText>("cguid"),
    VANTRO_FIELD(3, name)      .json<textFromText>("name"),
    VANTRO_FIELD(4, live)      .json<textFromInteger>("live"),
    VANTRO_FIELD(5, createdAt) .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(6, updatedAt) .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(7, deletedAt) .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(8, isUploaded).setTrue().assigned().leftOut(),
    VANTRO_FIELD(9, isSynced)  .setTrue().assigned().leftOut(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 10);

} // namespace

std::span<const RecordField<ProductTag>> ProductTag::table() {
    return product_tag_fields::kFields;
}

std::shared_ptr<ProductTag> ProductTag::fromJson(const Json &json) {
    return readRecordJson<ProductTag>(json);
}

// Both sync flags are marked leftOut in the table, whereas a product has only isUploaded marked
// so.
Json ProductTag::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
