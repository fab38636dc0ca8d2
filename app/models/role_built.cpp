/*
 * Maps the link between a role and a permission to numbered fields and JSON keys in a compile-time
 * table, checked for validity and for exactly 10 entries.
 */
#include "models/role_built.h"

namespace vantro {

namespace role_built_fields {

using Self = RoleBuilt;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<RoleBuilt>>({
    VANTRO_FIELD(0, id)            .json<intFromNumber>("id"),
    VANTRO_FIELD(1, guid)          .json<textFromText>("guid"),
    VANTRO_FIELD(2, name)          .json<textFromText>("name"),
    VANTRO_FIELD(3, permissionGuid).json<textFromText>("pguid"),
    VANTRO_FIELD(4, roleGuid)      .json<textFromText>("rguid"),
    VANTRO_FIELD(5, sguid)         .json<textFromText>("sguid"),
    VANTRO_FIELD(6, live)          .json<intFromNumber>("live"),
    VANTRO_FIELD(7, createdAt)     .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(8, updatedAt)     .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(9, deletedAt)     .json<dateFromRfc1123>("deleted_at"),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 10);

} // namespace

std::span<const RecordField<RoleBuilt>> RoleBuilt::table() {
    return role_built_fields::kFields;
}

// Takes the back end's keys, which differ from those toJson writes: the role's guid is looked up
// as "rguid" but written as "roleGuid". Output of toJson is therefore not suitable input here.
std::shared_ptr<RoleBuilt> RoleBuilt::fromJson(const Json &json) {
    return readRecordJson<RoleBuilt>(json);
}

Json RoleBuilt::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
