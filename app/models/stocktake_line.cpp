/*
 * Maps one counted product of a stocktake to its stored fields and its back-end JSON with a table
 * of 15 rows, which the shared record reader and writer follow. The counted flag is a plain bool
 * with no empty state, so it has its own converter that turns the back end's integer, or its
 * absence, into true or false. The counted quantity is read as a Count, while expected and
 * difference use a signed kind: 8 counted against 10 expected is a difference of -2.
 */
#include "models/stocktake_line.h"

namespace vantro {

namespace stocktake_line_fields {

// "counted" comes as a JSON integer: 1 is counted, anything else (missing included) is not.
bool countedFromInteger(const Json &value) {
    // Null has to be handled before the type check below, which would otherwise refuse it with an
    // exception.
    if (value.is_null())
        return false;
    // A JSON true, a text "1" and a fractional 1.0 all end here, because none of them is stored as
    // an integer.
    if (!value.is_number_integer())
        throw TypeError(QStringLiteral("Expected an integer"));
    // Null has already returned, so there is a number to dereference. 1 gives true; 0, 2 and -1
    // give false without an error.
    return *intFromNumber(value) == 1;
}

using Self = StockTakeLine;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<StockTakeLine>>({
    VANTRO_FIELD(0,  id)           .json<intFromNumber>("id"),
    VANTRO_FIELD(1,  guid)         .json<textFromText>("guid"),
    VANTRO_FIELD(2,  stocktakeGuid).json<textFromText>("stocktakeguid"),
    VANTRO_FIELD(3,  productGuid)  .json<textFromText>("pguid"),
    VANTRO_FIELD(4,  expected)     .json<amountFromText, NumberKind::SignedNumber>("expected"),
    VANTRO_FIELD(5,  actual)       .json<amountFromText, NumberKind::Count>("actual"),
    VANTRO_FIELD(6,  difference)   .json<amountFromText, NumberKind::SignedNumber>("difference"),
    VANTRO_FIELD(7,  note)         .json<textFromText>("note"),
    VANTRO_FIELD(8,  checked)      .json<intFromNumber>("checked"),
    VANTRO_FIELD(9,  createdAt)    .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(10, updatedAt)    .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(11, deletedAt)    .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(12, counted)      .json<countedFromInteger>("counted").assigned(),
    VANTRO_FIELD(13, isUploaded)   .setTrue().assigned().leftOut(),
    VANTRO_FIELD(14, isSynced)     .setTrue().assigned().leftOut(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 15);

} // namespace

std::span<const RecordField<StockTakeLine>> StockTakeLine::table() {
    return stocktake_line_fields::kFields;
}

std::shared_ptr<StockTakeLine> StockTakeLine::fromJson(const Json &json) {
    return readRecordJson<StockTakeLine>(json);
}

Json StockTakeLine::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
