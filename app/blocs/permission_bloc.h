// The named rights a user can hold ("Allow Sale", "Manager Actions", ...), fetched from the back
// end. The till never changes or sends a permission.
#pragma once

#include "blocs/bloc.h"
#include "models/permission.h"

namespace vantro {

class PermissionBloc : public Bloc {
    Q_OBJECT
public:
    explicit PermissionBloc(const StoreServices &services);

    db::Box<Permission> permissionBox() const { return m_permissionBox; }

    // Adds a fetched permission as it is; nobody is told.
    QCoro::Task<> createPermission(std::shared_ptr<Permission> permission);
    // Overwrites the fetched fields and saves; nobody is told.
    QCoro::Task<> updatePermissionFromDB(std::shared_ptr<Permission> permission, std::optional<QString> name,
                                         std::optional<qint64> live, std::optional<QDateTime> createdAt,
                                         std::optional<QDateTime> updatedAt);

private:
    db::Box<Permission> m_permissionBox;
};

} // namespace vantro
