/*
 * Keeps the links between users and permissions in the local box and sends their creates and
 * deletes to the back end. The two sides are separate: the methods that touch the box send
 * nothing, and the two request methods change no link, so a caller has to run both. Failures while
 * writing to the box are logged and end here, while the request methods catch nothing, so their
 * failures reach whoever awaits them.
 */
#include "blocs/user_permission_bloc.h"

namespace vantro {

namespace user_permission_bloc_detail {
const QString kUserPermissionsPath = QStringLiteral("/userpermissions");
} // namespace user_permission_bloc_detail

UserPermissionBloc::UserPermissionBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_userPermissionBox(lookUpBox<UserPermission>(QStringLiteral("userPermissionBox"))) {}

QCoro::Task<> UserPermissionBloc::createUserPermission(std::shared_ptr<UserPermission> link) {
    try {
        m_userPermissionBox.add(std::move(link));
    } catch (...) {
        logFailure(QStringLiteral("Error creating user_permission: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> UserPermissionBloc::createUserPermissionEditor(QString userGuid, QString permissionGuid) {
    try {
        auto link = std::make_shared<UserPermission>();
        // With so few possible local ids two links can share one; the new guid is what tells them
        // apart.
        link->id = newLocalId();
        link->guid = newGuid();
        link->userGuid = std::move(userGuid);
        link->permissionGuid = std::move(permissionGuid);
        // One reading of the clock serves both stamps, so a new link starts with createdAt equal
        // to updatedAt.
        const QDateTime now = storeNow();
        link->createdAt = now;
        link->updatedAt = now;
        m_userPermissionBox.add(link);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error creating user_permission: "), std::current_exception());
    }
    co_return;
}

void UserPermissionBloc::removeUserPermissions(const std::vector<std::shared_ptr<UserPermission>> &links) {
    for (const auto &link : links) {
        // The try sits inside the loop, so a link that fails to leave the box is logged and the
        // ones after it are still handled.
        try {
            // Null entries and links already out of the box are skipped, so a link listed twice is
            // removed once.
            if (link && link->isInBox())
                link->remove();
        } catch (...) {
            logFailure(QStringLiteral("Error deleting user_permission: "), std::current_exception());
        }
    }
    notifyListeners();
}

QCoro::Task<> UserPermissionBloc::updateUserPermissionFromDB(std::shared_ptr<UserPermission> link,
                                                             std::optional<QString> userGuid,
                                                             std::optional<QString> permissionGuid,
                                                             std::optional<QDateTime> createdAt,
                                                             std::optional<QDateTime> updatedAt) {
    try {
        // The values are taken as received, stamps included: no local time is put in, and an empty
        // argument clears its field.
        link->userGuid = std::move(userGuid);
        link->permissionGuid = std::move(permissionGuid);
        link->createdAt = std::move(createdAt);
        link->updatedAt = std::move(updatedAt);
        link->save();
    } catch (...) {
        logFailure(QStringLiteral("Error updating user_permission from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> UserPermissionBloc::insertUserPermissionTransporter(std::shared_ptr<UserPermission> link) {
    FormBuilder form;
    form.add(QStringLiteral("uguid"), link->userGuid);
    form.add(QStringLiteral("pguid"), link->permissionGuid);
    // The form lives in the coroutine's frame, so this reference stays valid while the request is
    // awaited.
    const FormFields &fields = form.fields();
    co_await sendCreate(user_permission_bloc_detail::kUserPermissionsPath, fields);
}

QCoro::Task<> UserPermissionBloc::deleteUserPermissionForUserTransporter(std::shared_ptr<User> user) {
    FormBuilder form;
    // No pguid is sent, so a caller that replaces the links has to await this before the creates,
    // or the delete could take the new links too.
    form.add(QStringLiteral("uguid"), user->guid);
    const FormFields &fields = form.fields();
    co_await sendDelete(user_permission_bloc_detail::kUserPermissionsPath, fields, DeleteSuccess::upTo299);
}

} // namespace vantro
