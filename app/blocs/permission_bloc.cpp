/*
 * Stores the rights fetched from the back end in their box; a failed write is logged and does not
 * reach the caller, so the awaiting code goes on with the next permission.
 */
#include "blocs/permission_bloc.h"

namespace vantro {

PermissionBloc::PermissionBloc(const StoreServices &services)
    : Bloc(services, BackEnd::none)
    , m_permissionBox(lookUpBox<Permission>(QStringLiteral("permissionBox"))) {}

QCoro::Task<> PermissionBloc::createPermission(std::shared_ptr<Permission> permission) {
    try {
        m_permissionBox.add(std::move(permission));
    } catch (...) {
        logFailure(QStringLiteral("Error creating permission: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> PermissionBloc::updatePermissionFromDB(std::shared_ptr<Permission> permission,
                                                     std::optional<QString> name, std::optional<qint64> live,
                                                     std::optional<QDateTime> createdAt,
                                                     std::optional<QDateTime> updatedAt) {
    try {
        // Each value is assigned as given, so an empty argument clears the stored field. Any field
        // not passed in, the guid among them, stays as it is.
        permission->name = std::move(name);
        permission->live = live;
        permission->createdAt = std::move(createdAt);
        permission->updatedAt = std::move(updatedAt);
        // Saved on every call, whether or not a value changed.
        permission->save();
    } catch (...) {
        logFailure(QStringLiteral("Error updating permission from DB: "), std::current_exception());
    }
    co_return;
}

} // namespace vantro
