// A named role of a site, offered in the permissions editor. Stored in roleBox under type number 26.
// Only read from the back end.
#pragma once

#include "models/record.h"

namespace vantro {

struct RoleFields {
    OptionalInteger id{};
    OptionalText guid{};
    OptionalText sguid{};
    OptionalText name{};
    OptionalInteger live{};
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{}; // a role fetched with this set is removed from the till

    bool operator==(const RoleFields &) const = default;
};

struct Role : db::BoxObject, RoleFields {
    using Fields = RoleFields;

    Role() = default;
    explicit Role(RoleFields fields)
        : RoleFields(std::move(fields)) {}

    static std::span<const RecordField<Role>> table();

    static std::shared_ptr<Role> fromJson(const Json &json);
    Json toJson() const;
};

class RoleAdapter final : public RecordAdapter<Role, 26> {};

} // namespace vantro
