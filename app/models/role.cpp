/*
 * Describes the stored fields of a role in one compile-time table that pairs each field number
 * with a member, a JSON key and a converter. The static_assert pins the count at 8, so adding a
 * field means changing that number too.
 */
#include "models/role.h"

namespace vantro {

namespace role_fields {

using Self = Role;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<Role>>({
    VANTRO_FIELD(0, id)       .json<intFromNumber>("id"),
    VANTRO_FIELD(1, guid)     .json<textFromText>("guid"),
    VANTRO_FIELD(2, sguid)    .json<textFromText>("sguid"),
    VANTRO_FIELD(3, name)     .json<textFromText>("name"),
    VANTRO_FIELD(4, live)     .json<intFromNumber>("live"),
    VANTRO_FIELD(5, createdAt).json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(6, updatedAt).json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(7, deletedAt).json<dateFromRfc1123>("deleted_at"),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 8);

} // namespace

std::span<const RecordField<Role>> Role::table() {
    return role_fields::kFields;
}

// Timestamps are expected as RFC 1123 text under snake_case keys such as "created_at".
std::shared_ptr<Role> Role::fromJson(const Json &json) {
    return readRecordJson<Role>(json);
}

Json Role::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
