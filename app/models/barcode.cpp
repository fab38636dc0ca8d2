/*
 * Maps a barcode's members to stored indexes and JSON keys for the shared record templates that
 * read and write it. The product's guid goes by the shorter key "pguid", so the member name cannot
 * be used to look it up in the JSON. Both flags are set true without a key, and isUploaded comes
 * before isSynced in the stored order.
 */
#include "models/barcode.h"

namespace vantro {

namespace barcode_fields {

using Self = Barcode;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<Barcode>>({
    VANTRO_FIELD(0, guid)       .json<textFromText>("guid"),
    VANTRO_FIELD(1, cguid)      .json<textFromText>("cguid"),
    VANTRO_FIELD(2, sguid)      .json<textFromText>("sguid"),
    VANTRO_FIELD(3, productGuid).json<textFromText>("pguid"),
    VANTRO_FIELD(4, barcode)    .json<textFromText>("barcode"),
    VANTRO_FIELD(5, createdAt)  .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(6, updatedAt)  .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(7, deletedAt)  .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(8, isUploaded) .setTrue().assigned(),
    VANTRO_FIELD(9, isSynced)   .setTrue().assigned(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 10);

} // namespace

std::span<const RecordField<Barcode>> Barcode::table() {
    return barcode_fields::kFields;
}

std::shared_ptr<Barcode> Barcode::fromJson(const Json &json) {
    return readRecordJson<Barcode>(json);
}

Json Barcode::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
