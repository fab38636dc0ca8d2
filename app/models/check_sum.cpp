/*
 * Maps the change stamps of a company and site to their stored numbers and JSON keys through one
 * constant table. Apart from the id and the two guids, all 21 rows are dates read by the same
 * converter. There are no sync flags, so nothing is set on reading beyond what the JSON gives.
 */
#include "models/check_sum.h"

namespace vantro {

namespace check_sum_fields {

using Self = CheckSum;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<CheckSum>>({
    VANTRO_FIELD(0,  id)             .json<intFromNumber>("id"),
    VANTRO_FIELD(1,  cguid)          .json<textFromText>("cguid"),
    VANTRO_FIELD(2,  sguid)          .json<textFromText>("sguid"),
    VANTRO_FIELD(3,  products)       .json<dateFromRfc1123>("products"),
    VANTRO_FIELD(4,  sites)          .json<dateFromRfc1123>("sites"),
    VANTRO_FIELD(5,  community)      .json<dateFromRfc1123>("community"),
    VANTRO_FIELD(6,  users)          .json<dateFromRfc1123>("users"),
    VANTRO_FIELD(7,  categories)     .json<dateFromRfc1123>("categories"),
    VANTRO_FIELD(8,  brands)         .json<dateFromRfc1123>("brands"),
    VANTRO_FIELD(9,  tenderTypes)    .json<dateFromRfc1123>("tenderTypes"),
    VANTRO_FIELD(10, baskets)        .json<dateFromRfc1123>("baskets"),
    VANTRO_FIELD(11, tags)           .json<dateFromRfc1123>("tags"),
    VANTRO_FIELD(12, attributes)     .json<dateFromRfc1123>("attributes"),
    VANTRO_FIELD(13, cashups)        .json<dateFromRfc1123>("cashups"),
    VANTRO_FIELD(14, images)         .json<dateFromRfc1123>("images"),
    VANTRO_FIELD(15, movements)      .json<dateFromRfc1123>("movements"),
    VANTRO_FIELD(16, roles)          .json<dateFromRfc1123>("roles"),
    VANTRO_FIELD(17, stocktakes)     .json<dateFromRfc1123>("stocktakes"),
    VANTRO_FIELD(18, supplierOrders) .json<dateFromRfc1123>("supplier_orders").writtenAs("supplier_orders"),
    VANTRO_FIELD(19, userPermissions).json<dateFromRfc1123>("user_permissions").writtenAs("user_permissions"),
    VANTRO_FIELD(20, variants)       .json<dateFromRfc1123>("variants"),
    VANTRO_FIELD(21, tenders)        .json<dateFromRfc1123>("tenders"),
    VANTRO_FIELD(22, attributeLines) .json<dateFromRfc1123>("attribute_lines").writtenAs("attribute_lines"),
    VANTRO_FIELD(23, onhand)         .json<dateFromRfc1123>("onhand"),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 24);

} // namespace

// The assertion counts 24 rows, numbers 0 to 23. A stamp for a further kind needs a field, a row
// with the next free number and a new count.
std::span<const RecordField<CheckSum>> CheckSum::table() {
    return check_sum_fields::kFields;
}

// A stamp that cannot be read costs an extra fetch of its kind and does not make the whole record
// fail.
std::shared_ptr<CheckSum> CheckSum::fromJson(const Json &json) {
    return readRecordJson<CheckSum>(json);
}

// Three rows need writtenAs because their member names differ from the keys: supplierOrders, for
// one, is read from "supplier_orders" and has to go back out under it. For the other stamps,
// member name and key are the same, "tenderTypes" included.
Json CheckSum::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
