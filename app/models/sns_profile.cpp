/*
 * Lists the numbered fields of a messaging profile without JSON keys or converters, as records are
 * only written to JSON here. The two fields marked assigned, cguid and sguid, are filled in after
 * the record is built.
 */
#include "models/sns_profile.h"

namespace vantro {

namespace sns_profile_fields {

using Self = SNSProfile;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<SNSProfile>>({
    VANTRO_FIELD(0, id),
    VANTRO_FIELD(1, guid),
    VANTRO_FIELD(2, cguid).assigned(),
    VANTRO_FIELD(3, sguid).assigned(),
    VANTRO_FIELD(4, fcmGuid),
    VANTRO_FIELD(5, createdAt),
    VANTRO_FIELD(6, updatedAt),
    VANTRO_FIELD(7, deletedAt),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 8);

} // namespace

std::span<const RecordField<SNSProfile>> SNSProfile::table() {
    return sns_profile_fields::kFields;
}

Json SNSProfile::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
