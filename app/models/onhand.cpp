/*
 * Ties each stock field to its box number, its JSON key and the routine that reads it, in one
 * table that reading and writing share. Some keys differ from the field names, such as "pguid" for
 * productGuid.
 */
#include "models/onhand.h"

namespace vantro {

namespace onhand_fields {

using Self = Onhand;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<Onhand>>({
    VANTRO_FIELD(0,  id)         .json<intFromNumber>("id"),
    VANTRO_FIELD(1,  sguid)      .json<textFromText>("sguid"),
    VANTRO_FIELD(2,  productGuid).json<textFromText>("pguid"),
    VANTRO_FIELD(3,  onhandQty)  .json<amountFromText, NumberKind::SignedNumber>("onhand"),
    VANTRO_FIELD(4,  checked)    .json<intFromNumber>("checked"),
    VANTRO_FIELD(5,  createdAt)  .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(6,  updatedAt)  .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(7,  deletedAt)  .notRead(),
    VANTRO_FIELD(8,  isUploaded) .setTrue().assigned(),
    VANTRO_FIELD(9,  isSynced)   .setTrue().assigned(),
    VANTRO_FIELD(10, sell)       .json<amountFromText, NumberKind::SignedMoney>("sell"),
    VANTRO_FIELD(11, cost)       .json<amountFromText, NumberKind::SignedMoney>("cost"),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 12);

} // namespace

std::span<const RecordField<Onhand>> Onhand::table() {
    return onhand_fields::kFields;
}

// An amount text such as "abc" makes amountFromText throw, whereas an unreadable date only leaves
// its field none.
std::shared_ptr<Onhand> Onhand::fromJson(const Json &json) {
    return readRecordJson<Onhand>(json);
}

// The result is no input for fromJson: it holds amounts as numbers, which amountFromText rejects.
Json Onhand::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
