// Grants one permission to one user. Stored in userPermissionBox under type number 29. A permission
// check asks whether one of these links the permission to the current user.
#pragma once

#include "models/record.h"

namespace vantro {

struct UserPermissionFields {
    OptionalInteger id{};
    OptionalText guid{};
    OptionalText userGuid{};
    OptionalText permissionGuid{};
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};

    bool operator==(const UserPermissionFields &) const = default;
};

struct UserPermission : db::BoxObject, UserPermissionFields {
    using Fields = UserPermissionFields;

    UserPermission() = default;
    explicit UserPermission(UserPermissionFields fields)
        : UserPermissionFields(std::move(fields)) {}

    static std::span<const RecordField<UserPermission>> table();

    // The back end names the two guids "uguid" and "pguid"; toJson writes the field names.
    static std::shared_ptr<UserPermission> fromJson(const Json &json);
    Json toJson() const;
};

class UserPermissionAdapter final : public RecordAdapter<UserPermission, 29> {};

} // namespace vantro
