// The links that name the permissions a role grants, fetched from the back end. The till never
// changes or sends one.
#pragma once

#include "blocs/bloc.h"
#include "models/role_built.h"

namespace vantro {

class RoleBuiltBloc : public Bloc {
    Q_OBJECT
public:
    explicit RoleBuiltBloc(const StoreServices &services);

    db::Box<RoleBuilt> roleBuiltBox() const { return m_roleBuiltBox; }

    // Adds a fetched link as it is; nobody is told.
    QCoro::Task<> createRoleBuilt(std::shared_ptr<RoleBuilt> link);
    // Overwrites the fetched fields and saves; nobody is told.
    QCoro::Task<> updateRoleBuiltFromDB(std::shared_ptr<RoleBuilt> link, std::optional<QString> name,
                                        std::optional<QString> permissionGuid,
                                        std::optional<QString> roleGuid, std::optional<QString> sguid,
                                        std::optional<qint64> live, std::optional<QDateTime> createdAt,
                                        std::optional<QDateTime> updatedAt);

private:
    db::Box<RoleBuilt> m_roleBuiltBox;
};

} // namespace vantro
