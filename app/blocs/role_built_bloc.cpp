/*
 * Keeps fetched role links in their local box: one coroutine adds a link, the other overwrites a
 * link's fields and saves it. Neither awaits anything, so the work is done within the call itself.
 * An exception from the box or the save is caught and handed to logFailure with its own message.
 */
#include "blocs/role_built_bloc.h"

namespace vantro {

RoleBuiltBloc::RoleBuiltBloc(const StoreServices &services)
    : Bloc(services, BackEnd::none)
    , m_roleBuiltBox(lookUpBox<RoleBuilt>(QStringLiteral("roleBuiltBox"))) {}

QCoro::Task<> RoleBuiltBloc::createRoleBuilt(std::shared_ptr<RoleBuilt> link) {
    try {
        m_roleBuiltBox.add(std::move(link));
    } catch (...) {
        logFailure(QStringLiteral("Error creating role_built: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<>
RoleBuiltBloc::updateRoleBuiltFromDB(std::shared_ptr<RoleBuilt> link, std::optional<QString> name,
                                     std::optional<QString> permissionGuid, std::optional<QString> roleGuid,
                                     std::optional<QString> sguid, std::optional<qint64> live,
                                     std::optional<QDateTime> createdAt, std::optional<QDateTime> updatedAt) {
    try {
        // Assigned without testing for a value: a field passed as nullopt clears the stored one,
        // so the caller has to pass the full set.
        link->name = std::move(name);
        link->permissionGuid = std::move(permissionGuid);
        link->roleGuid = std::move(roleGuid);
        link->sguid = std::move(sguid);
        link->live = live;
        link->createdAt = std::move(createdAt);
        link->updatedAt = std::move(updatedAt);
        link->save();
    } catch (...) {
        logFailure(QStringLiteral("Error updating role built from DB: "), std::current_exception());
    }
    co_return;
}

} // namespace vantro
