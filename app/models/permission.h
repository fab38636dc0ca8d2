// One entry of the back end's catalogue of named permissions ("Allow Sale", "Manager Actions", ...).
// Stored in permissionBox under type number 27; fetched whole and never changed on the till.
#pragma once

#include "models/record.h"

namespace vantro {

// Field number 2 has never been used by this kind.
struct PermissionFields {
    OptionalInteger id{};
    OptionalText guid{};
    OptionalText name{}; // the permission checks find a permission by it
    OptionalInteger live{};
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};

    bool operator==(const PermissionFields &) const = default;
};

struct Permission : db::BoxObject, PermissionFields {
    using Fields = PermissionFields;

    Permission() = default;
    explicit Permission(PermissionFields fields)
        : PermissionFields(std::move(fields)) {}

    static std::span<const RecordField<Permission>> table();

    static std::shared_ptr<Permission> fromJson(const Json &json);
    Json toJson() const;
};

class PermissionAdapter final : public RecordAdapter<Permission, 27> {};

} // namespace vantro
