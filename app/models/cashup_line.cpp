/*
 * Maps the rows of a cash-up to their stored numbers and JSON keys through one constant table of
 * 13 entries, used by the shared record templates in both directions.
 */
#include "models/cashup_line.h"

namespace vantro {

namespace cashup_line_fields {

using Self = CashUpLine;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<CashUpLine>>({
    VANTRO_FIELD(0,  id)            .json<intFromNumber>("id"),
    VANTRO_FIELD(1,  guid)          .json<textFromText>("guid"),
    VANTRO_FIELD(2,  cashupGuid)    .json<textFromText>("cashup_guid"),
    VANTRO_FIELD(3,  tenderTypeGuid).json<textFromText>("tender_type_guid"),
    VANTRO_FIELD(4,  tenderName)    .json<textFromText>("tender_name"),
    VANTRO_FIELD(5,  declared)      .json<amountFromText, NumberKind::SignedMoney>("declared"),
    VANTRO_FIELD(6,  calculated)    .json<amountFromText, NumberKind::SignedMoney>("calculated"),
    VANTRO_FIELD(7,  index)         .json<intFromNumber>("index"),
    VANTRO_FIELD(8,  createdAt)     .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(9,  updatedAt)     .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(10, deletedAt)     .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(11, isUploaded)    .setTrue().assigned().leftOut(),
    VANTRO_FIELD(12, isSynced)      .setTrue().assigned().leftOut(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 13);

} // namespace

std::span<const RecordField<CashUpLine>> CashUpLine::table() {
    return cashup_line_fields::kFields;
}

// Declared and calculated are read as signed money, each from its own key; nothing here derives
// one from the other or checks the difference.
std::shared_ptr<CashUpLine> CashUpLine::fromJson(const Json &json) {
    return readRecordJson<CashUpLine>(json);
}

// The sync flags are marked leftOut because they describe this till's own state, so the JSON does
// not carry them.
Json CashUpLine::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
