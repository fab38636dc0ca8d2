// The roles of the current site, fetched from the back end; the permission editor reads them to
// pre-fill a user's permissions. The till never changes or sends a role.
#pragma once

#include "blocs/bloc.h"
#include "models/role.h"

namespace vantro {

class RoleBloc : public Bloc {
    Q_OBJECT
public:
    explicit RoleBloc(const StoreServices &services);

    db::Box<Role> roleBox() const { return m_roleBox; }

    // Adds a fetched role as it is; nobody is told.
    QCoro::Task<> createRole(std::shared_ptr<Role> role);
    // Overwrites the fetched fields and saves; nobody is told.
    QCoro::Task<> updateRoleFromDB(std::shared_ptr<Role> role, std::optional<QString> sguid,
                                   std::optional<QString> name, std::optional<qint64> live,
                                   std::optional<QDateTime> createdAt, std::optional<QDateTime> updatedAt);

private:
    db::Box<Role> m_roleBox;
};

} // namespace vantro
