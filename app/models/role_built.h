// One permission of a role. Stored in roleBuiltBox under type number 28; fetched when a role is
// picked in the permissions editor, which grants the edited user each linked permission.
#pragma once

#include "models/record.h"

namespace vantro {

struct RoleBuiltFields {
    OptionalInteger id{};
    OptionalText guid{};
    OptionalText name{};
    OptionalText permissionGuid{};
    OptionalText roleGuid{};
    OptionalText sguid{};
    OptionalInteger live{};
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{}; // a link fetched with this set is removed from the till

    bool operator==(const RoleBuiltFields &) const = default;
};

struct RoleBuilt : db::BoxObject, RoleBuiltFields {
    using Fields = RoleBuiltFields;

    RoleBuilt() = default;
    explicit RoleBuilt(RoleBuiltFields fields)
        : RoleBuiltFields(std::move(fields)) {}

    static std::span<const RecordField<RoleBuilt>> table();

    // The back end names the two guids "pguid" and "rguid"; toJson writes the field names.
    static std::shared_ptr<RoleBuilt> fromJson(const Json &json);
    Json toJson() const;
};

class RoleBuiltAdapter final : public RecordAdapter<RoleBuilt, 28> {};

} // namespace vantro
