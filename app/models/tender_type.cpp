/*
 * Maps a payment method to its stored fields and its back-end JSON with a table of 12 rows, which
 * the shared record reader and writer follow. The kind changes form on the way: it arrives as a
 * category text, is stored as a number, and leaves with its member name added under "tenderType".
 */
#include "models/tender_type.h"

namespace vantro {

namespace tender_type_fields {

using Self = TenderType;

// The back end sends the kind as its category text ("Cash", "Vantro Pay"); the record keeps the
// kind's number.
std::optional<qint64> categoryFromText(const Json &value) {
    const std::optional<QString> text = textFromText(value);
    // A null category stays none and does not fail; tenderType() later treats it as 0, which is
    // cash.
    if (!text)
        return std::nullopt;
    return TenderTypeEnumExtension::fromString(*text);
}

// clang-format off
constexpr auto kFields = std::to_array<RecordField<TenderType>>({
    VANTRO_FIELD(0,  id)        .json<intFromNumber>("id"),
    VANTRO_FIELD(1,  guid)      .json<textFromText>("guid"),
    VANTRO_FIELD(2,  cguid)     .json<textFromText>("cguid"),
    VANTRO_FIELD(3,  name)      .json<textFromText>("name"),
    VANTRO_FIELD(4,  category)  .json<categoryFromText>("category"),
    VANTRO_FIELD(5,  index)     .json<intFromNumber>("index"),
    VANTRO_FIELD(6,  live)      .json<textFromText>("live"),
    VANTRO_FIELD(7,  createdAt) .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(8,  updatedAt) .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(9,  deletedAt) .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(10, isUploaded).setTrue().assigned().leftOut(),
    VANTRO_FIELD(11, isSynced)  .setTrue().assigned().leftOut(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 12);

} // namespace

std::span<const RecordField<TenderType>> TenderType::table() {
    return tender_type_fields::kFields;
}

std::shared_ptr<TenderType> TenderType::fromJson(const Json &json) {
    return readRecordJson<TenderType>(json);
}

Json TenderType::toJson() const {
    Json out = writeRecordJson(*this);
    // No row covers this key, so it is added after the shared writer has run, and fromJson does
    // not read it back. A stored category of 14 throws here, and the caller gets no partial
    // object.
    out["tenderType"] = TenderTypeEnumExtension::name(tenderType());
    return out;
}

} // namespace vantro
