/*
 * Ties each field of a user permission to its box field number, its back-end key and the reader
 * that converts it, and leaves the reading and writing to the shared record functions.
 */
#include "models/user_permission.h"

namespace vantro {

namespace user_permission_fields {

using Self = UserPermission;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<UserPermission>>({
    VANTRO_FIELD(0, id)            .json<intFromNumber>("id"),
    VANTRO_FIELD(1, guid)          .json<textFromText>("guid"),
    VANTRO_FIELD(2, userGuid)      .json<textFromText>("uguid"),
    VANTRO_FIELD(3, permissionGuid).json<textFromText>("pguid"),
    VANTRO_FIELD(4, createdAt)     .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(5, updatedAt)     .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(6, deletedAt)     .json<dateFromRfc1123>("deleted_at"),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 7);

} // namespace

std::span<const RecordField<UserPermission>> UserPermission::table() {
    return user_permission_fields::kFields;
}

std::shared_ptr<UserPermission> UserPermission::fromJson(const Json &json) {
    return readRecordJson<UserPermission>(json);
}

// Not the inverse of fromJson: this writes "userGuid" and "permissionGuid", while the table reads
// those two from "uguid" and "pguid".
Json UserPermission::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
