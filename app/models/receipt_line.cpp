/*
 * Ties the ten members of a receipt line to their box numbers and JSON keys in one table, which
 * the generic record code walks to read and write both forms.
 */
#include "models/receipt_line.h"

namespace vantro {

namespace receipt_line_fields {

using Self = ReceiptLine;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<ReceiptLine>>({
    VANTRO_FIELD(0, guid)     .json<textFromText>("guid").assigned(),
    VANTRO_FIELD(1, cguid)    .json<textFromText>("cguid"),
    VANTRO_FIELD(2, sguid)    .json<textFromText>("sguid"),
    VANTRO_FIELD(3, index)    .json<intFromNumber>("index"),
    VANTRO_FIELD(4, content)  .json<textFromText>("content"),
    VANTRO_FIELD(5, top)      .json<intFromNumber>("top").assigned(),
    VANTRO_FIELD(6, active)   .json<intFromNumber>("active").assigned(),
    VANTRO_FIELD(7, createdAt).json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(8, updatedAt).json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(9, deletedAt).json<dateFromRfc1123>("deleted_at"),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 10);

} // namespace

std::span<const RecordField<ReceiptLine>> ReceiptLine::table() {
    return receipt_line_fields::kFields;
}

// Throws TypeError when json is no object. A missing key reaches its conversion as a null value.
std::shared_ptr<ReceiptLine> ReceiptLine::fromJson(const Json &json) {
    return readRecordJson<ReceiptLine>(json);
}

// Writes all ten entries, none as null, under member names: "created_at" is read, "createdAt"
// written.
Json ReceiptLine::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
