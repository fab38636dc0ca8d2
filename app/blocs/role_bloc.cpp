/*
 * Adds and updates roles through coroutines that log exceptions instead of passing them on, so an
 * awaiting caller can't tell success from failure.
 */
#include "blocs/role_bloc.h"

namespace vantro {

RoleBloc::RoleBloc(const StoreServices &services)
    : Bloc(services, BackEnd::none)
    , m_roleBox(lookUpBox<Role>(QStringLiteral("roleBox"))) {}

QCoro::Task<> RoleBloc::createRole(std::shared_ptr<Role> role) {
    try {
        m_roleBox.add(std::move(role));
    } catch (...) {
        logFailure(QStringLiteral("Error creating role: "), std::current_exception());
    }
    // Nothing here awaits; this statement alone makes the function a coroutine.
    co_return;
}

QCoro::Task<> RoleBloc::updateRoleFromDB(std::shared_ptr<Role> role, std::optional<QString> sguid,
                                         std::optional<QString> name, std::optional<qint64> live,
                                         std::optional<QDateTime> createdAt,
                                         std::optional<QDateTime> updatedAt) {
    try {
        // All five fields are overwritten, so an empty optional replaces the old value rather than
        // keeping it.
        role->sguid = std::move(sguid);
        role->name = std::move(name);
        role->live = live;
        role->createdAt = std::move(createdAt);
        role->updatedAt = std::move(updatedAt);
        // If this throws, the shared role still holds the values assigned above.
        role->save();
    } catch (...) {
        logFailure(QStringLiteral("Error updating role from DB: "), std::current_exception());
    }
    co_return;
}

} // namespace vantro
