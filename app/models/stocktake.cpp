/*
 * Ties the stocktake record to its stored form and its back-end JSON through one compile-time
 * table: a row gives a field's number and member and, for all but the two sync flags, the JSON key
 * and the converter that reads it. table() hands the rows out, while fromJson and toJson leave the
 * work to the shared record reader and writer. A change to a field is therefore made in its row,
 * and the static_assert's count of 18 has to follow when a row is added.
 */
#include "models/stocktake.h"

namespace vantro {

namespace stocktake_fields {

using Self = StockTake;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<StockTake>>({
    VANTRO_FIELD(0,  id)          .json<intFromNumber>("id"),
    VANTRO_FIELD(1,  guid)        .json<textFromText>("guid"),
    VANTRO_FIELD(2,  sguid)       .json<textFromText>("sguid"),
    VANTRO_FIELD(3,  type)        .json<intFromNumber>("type"),
    VANTRO_FIELD(4,  expected)    .json<amountFromText, NumberKind::SignedNumber>("expected"),
    VANTRO_FIELD(5,  actual)      .json<amountFromText, NumberKind::SignedNumber>("actual"),
    VANTRO_FIELD(6,  difference)  .json<amountFromText, NumberKind::SignedNumber>("difference"),
    VANTRO_FIELD(7,  total)       .json<amountFromText, NumberKind::SignedMoney>("total"),
    VANTRO_FIELD(8,  status)      .json<intFromNumber>("status"),
    VANTRO_FIELD(9,  deviceId)    .json<textFromText>("device_id"),
    VANTRO_FIELD(10, createdAt)   .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(11, updatedAt)   .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(12, deletedAt)   .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(13, supplierGuid).json<textFromText>("supplier_guid"),
    VANTRO_FIELD(14, brandGuid)   .json<textFromText>("brand_guid"),
    VANTRO_FIELD(15, categoryGuid).json<textFromText>("category_guid"),
    VANTRO_FIELD(16, isUploaded)  .setTrue().assigned().leftOut(),
    VANTRO_FIELD(17, isSynced)    .setTrue().assigned().leftOut(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 18);

} // namespace

std::span<const RecordField<StockTake>> StockTake::table() {
    // The array is constexpr at namespace scope and lives as long as the program, so the returned
    // span does not dangle.
    return stocktake_fields::kFields;
}

// The difference is taken from its own key, not worked out here from expected and actual.
std::shared_ptr<StockTake> StockTake::fromJson(const Json &json) {
    return readRecordJson<StockTake>(json);
}

Json StockTake::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
