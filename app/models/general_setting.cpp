/*
 * Describes a site setting's stored fields in one table, which the shared record code uses for
 * both directions of JSON. The dates are read from RFC 1123 texts, where an unreadable text gives
 * none and not an error. They name their snake-case key twice, once for reading and once through
 * writtenAs for writing, so a renamed key must be changed in both places. The two sync flags
 * become true on reading and are left out of the written JSON.
 */
#include "models/general_setting.h"

namespace vantro {

namespace general_setting_fields {

using Self = GeneralSetting;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<GeneralSetting>>({
    VANTRO_FIELD(0,  guid)      .json<textFromText>("guid"),
    VANTRO_FIELD(1,  cguid)     .json<textFromText>("cguid"),
    VANTRO_FIELD(2,  sguid)     .json<textFromText>("sguid"),
    VANTRO_FIELD(3,  setting)   .json<textFromText>("setting"),
    VANTRO_FIELD(4,  value)     .json<textFromText>("value"),
    VANTRO_FIELD(5,  active)    .json<intFromNumber>("active"),
    VANTRO_FIELD(6,  createdAt) .json<dateFromRfc1123>("created_at").writtenAs("created_at"),
    VANTRO_FIELD(7,  updatedAt) .json<dateFromRfc1123>("updated_at").writtenAs("updated_at"),
    VANTRO_FIELD(8,  deletedAt) .json<dateFromRfc1123>("deleted_at").writtenAs("deleted_at"),
    VANTRO_FIELD(9,  isUploaded).setTrue().assigned().leftOut(),
    VANTRO_FIELD(10, isSynced)  .setTrue().assigned().leftOut(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 11);

} // namespace

std::span<const RecordField<GeneralSetting>> GeneralSetting::table() {
    return general_setting_fields::kFields;
}

std::shared_ptr<GeneralSetting> GeneralSetting::fromJson(const Json &json) {
    return readRecordJson<GeneralSetting>(json);
}

Json GeneralSetting::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
