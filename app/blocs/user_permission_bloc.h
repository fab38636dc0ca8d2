// The links that give a user a permission (one user, one permission each). The permission checks
// read them; the permission editor makes them, and a user's save replaces the user's links at the
// back end as a whole: one delete for the user, then one create per link.
#pragma once

#include "blocs/bloc.h"
#include "models/user.h"
#include "models/user_permission.h"

#include <vector>

namespace vantro {

class UserPermissionBloc : public Bloc {
    Q_OBJECT
public:
    explicit UserPermissionBloc(const StoreServices &services);

    db::Box<UserPermission> userPermissionBox() const { return m_userPermissionBox; }

    // Adds a fetched link as it is; nobody is told.
    QCoro::Task<> createUserPermission(std::shared_ptr<UserPermission> link);
    // A new link (local id 0 to 99, new guid, both stamps now) of the user to the permission, added
    // and notified. The same pair twice makes two links.
    QCoro::Task<> createUserPermissionEditor(QString userGuid, QString permissionGuid);
    // Removes the links from the box (the editor's unticks and a role's replacement) and notifies
    // once; nothing is sent.
    void removeUserPermissions(const std::vector<std::shared_ptr<UserPermission>> &links);
    // Overwrites the fetched fields and saves; nobody is told.
    QCoro::Task<> updateUserPermissionFromDB(std::shared_ptr<UserPermission> link,
                                             std::optional<QString> userGuid,
                                             std::optional<QString> permissionGuid,
                                             std::optional<QDateTime> createdAt,
                                             std::optional<QDateTime> updatedAt);

    // POST /userpermissions with uguid and pguid; links carry no flags, so nothing changes locally.
    QCoro::Task<> insertUserPermissionTransporter(std::shared_ptr<UserPermission> link);
    // DELETE /userpermissions with the user's guid as uguid: every link of the user at the back end.
    // Any status up to 299 counts; the local links stay. No answer: fails to the caller.
    QCoro::Task<> deleteUserPermissionForUserTransporter(std::shared_ptr<User> user);

private:
    db::Box<UserPermission> m_userPermissionBox;
};

} // namespace vantro
