/*
 * Maps cash-up headers to their stored numbers and JSON keys through one constant table that the
 * shared record templates read and write by. The step has a converter of its own, since an entry
 * without one still means something: the cash-up is completed.
 */
#include "models/cashup.h"

namespace vantro {

namespace cashup_fields {

// "step" must be a JSON integer; the back end leaves it out on cash-ups it only knows as completed.
qint64 stepFromInteger(const Json &value) {
    // Gives 3, completed, and not the struct's default of 1, which would show a finished cash-up
    // as just started.
    if (value.is_null())
        return 3;
    // A fraction or a text is refused even when it looks whole: 3.0 and "3" both throw, 3 passes.
    if (!value.is_number_integer())
        throw TypeError(QStringLiteral("Expected an integer"));
    // The checks above leave just integers here, so there is a value to unwrap; step is a plain
    // number and cannot be none.
    return *intFromNumber(value);
}

using Self = CashUp;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<CashUp>>({
    VANTRO_FIELD(0,  id)          .json<intFromNumber>("id"),
    VANTRO_FIELD(1,  guid)        .json<textFromText>("guid"),
    VANTRO_FIELD(2,  sguid)       .json<textFromText>("sguid"),
    VANTRO_FIELD(3,  userGuid)    .json<textFromText>("user_id"),
    VANTRO_FIELD(4,  cashupType)  .json<intFromNumber>("cashup_type"),
    VANTRO_FIELD(5,  difference)  .json<amountFromText, NumberKind::SignedMoney>("difference"),
    VANTRO_FIELD(6,  total)       .json<amountFromText, NumberKind::SignedMoney>("total"),
    VANTRO_FIELD(7,  checked)     .json<intFromNumber>("checked"),
    VANTRO_FIELD(8,  deviceName)  .json<textFromText>("devicename"),
    VANTRO_FIELD(9,  deviceGuid)  .json<textFromText>("deviceguid"),
    VANTRO_FIELD(10, note)        .json<textFromText>("note"),
    VANTRO_FIELD(11, createdAt)   .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(12, updatedAt)   .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(13, deletedAt)   .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(14, step)        .json<stepFromInteger>("step").assigned(),
    VANTRO_FIELD(15, isUploaded)  .setTrue().assigned().leftOut(),
    VANTRO_FIELD(16, isSynced)    .setTrue().assigned().leftOut(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 17);

} // namespace

std::span<const RecordField<CashUp>> CashUp::table() {
    return cashup_fields::kFields;
}

// The constructor resets step and both flags, so values passed through it would be lost. These
// three have to be set on the finished object, and their rows are marked assigned.
std::shared_ptr<CashUp> CashUp::fromJson(const Json &json) {
    return readRecordJson<CashUp>(json);
}

Json CashUp::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
