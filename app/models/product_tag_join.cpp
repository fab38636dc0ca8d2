/*
 * Lists the five fields of a product-to-tag link and writes a link as JSON from that list. The
 * entries name no JSON key or converter, as nothing here reads a link.
 */
#include "models/product_tag_join.h"

namespace vantro {

namespace product_tag_join_fields {

using Self = ProductTagJoin;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<ProductTagJoin>>({
    VANTRO_FIELD(0, id),
    VANTRO_FIELD(1, productGuid),
    VANTRO_FIELD(2, tagGuid),
    VANTRO_FIELD(3, isUploaded).assigned().leftOut(),
    VANTRO_FIELD(4, isSynced)  .assigned().leftOut(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 5);

} // namespace

std::span<const RecordField<ProductTagJoin>> ProductTagJoin::table() {
    return product_tag_join_fields::kFields;
}

// With both flags marked leftOut, id and the two guids remain.
Json ProductTagJoin::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
