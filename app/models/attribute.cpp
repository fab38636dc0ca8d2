/*
 * Maps an attribute's members to stored indexes and JSON keys, with the reading and writing left
 * to the shared record templates. The dates use snake_case keys and RFC 1123 texts, unlike the ISO
 * 8601 dates of an advice. Neither sync flag has a JSON key here: both rows set true instead,
 * which marks a record read from the back end as already in step.
 */
#include "models/attribute.h"

namespace vantro {

namespace attribute_fields {

using Self = Attribute;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<Attribute>>({
    VANTRO_FIELD(0,  id)        .json<intFromNumber>("id"),
    VANTRO_FIELD(1,  guid)      .json<textFromText>("guid"),
    VANTRO_FIELD(2,  cguid)     .json<textFromText>("cguid"),
    VANTRO_FIELD(3,  name)      .json<textFromText>("name"),
    VANTRO_FIELD(4,  live)      .json<textFromInteger>("live"),
    VANTRO_FIELD(5,  lines)     .json<textListFromArray>("lines"),
    VANTRO_FIELD(6,  isSynced)  .setTrue().assigned(),
    VANTRO_FIELD(7,  createdAt) .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(8,  updatedAt) .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(9,  deletedAt) .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(10, isUploaded).setTrue().assigned().leftOut(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 11);

} // namespace

std::span<const RecordField<Attribute>> Attribute::table() {
    return attribute_fields::kFields;
}

std::shared_ptr<Attribute> Attribute::fromJson(const Json &json) {
    return readRecordJson<Attribute>(json);
}

Json Attribute::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
