/*
 * Answers permission questions from the user, permission and user-permission boxes, read afresh at
 * each call. A name is resolved to its permission record, and that record's guid is then looked
 * for among the links to users; a missing user, permission or link means no. validateManagerPIN
 * works in three stages: it gathers the managers' stored PINs from the boxes, compares them on a
 * pool thread, and then returns to the boxes to store a renewed hash.
 */
#include "shell/permissions.h"

#include "blocs/permission_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "blocs/user_permission_bloc.h"
#include "models/permission.h"
#include "models/pin_hash.h"
#include "models/pin_pool.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "platform/log.h"
#include "platform/uncaught.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <qcoro/qcorofuture.h>

namespace vantro {

namespace permissions_detail {

// A dynamic property on the caller that marks it as subscribed, so that no list of callers has to
// be kept and cleaned up.
constexpr char kSubscribedProperty[] = "vantroPermissionSubscribed";

// The first match in box order wins, should more than one user be marked as signed in.
std::shared_ptr<User> signedInUser(StoreRegistry &registry) {
    for (const auto &user : registry.get<UserBloc>().userBox().values())
        if (user && user->isSignedIn == true)
            return user;
    return nullptr;
}

std::shared_ptr<Permission> permissionNamed(StoreRegistry &registry, const QString &name) {
    for (const auto &permission : registry.get<PermissionBloc>().permissionBox().values())
        if (permission && permission->name == name)
            return permission;
    return nullptr;
}

// Links refer to the permission by guid, so the name has to be resolved first. A name without a
// record ends in no, even if links remain.
bool holds(StoreRegistry &registry, const User &user, const QString &name) {
    const auto permission = permissionNamed(registry, name);
    if (!permission)
        return false;
    for (const auto &link : registry.get<UserPermissionBloc>().userPermissionBox().values())
        if (link && link->userGuid == user.guid && link->permissionGuid == permission->guid)
            return true;
    return false;
}

} // namespace permissions_detail

bool checkPermission(StoreRegistry &registry, const QString &name) {
    const auto user = permissions_detail::signedInUser(registry);
    if (!user)
        return false;
    // Technicians skip the link look-up for every name but this one, which for them too depends on
    // a link.
    if (user->technician && name != QLatin1String(kRequireManagerPin))
        return true;
    return permissions_detail::holds(registry, *user, name);
}

bool checkPermissionUpdateLive(StoreRegistry &registry, const QString &name, QObject *caller,
                               std::function<void()> redraw) {
    // Subscribing comes before the answer, so a caller that is refused now still redraws when the
    // links change later. The property is set at the first call because redraws may well call this
    // again, and each extra connection would run the redraw once more. With the caller as context
    // object, Qt drops the connection when the caller is destroyed.
    if (caller && redraw && !caller->property(permissions_detail::kSubscribedProperty).toBool()) {
        caller->setProperty(permissions_detail::kSubscribedProperty, true);
        QObject::connect(&registry.get<UserPermissionBloc>(), &Bloc::changed, caller, std::move(redraw));
    }
    const auto user = permissions_detail::signedInUser(registry);
    if (!user)
        return false;
    if (user->technician)
        return true;
    return permissions_detail::holds(registry, *user, name);
}

QCoro::Task<bool> validateManagerPIN(StoreRegistry &registry, QString pin, QThreadPool *pool) {
    if (pin.isEmpty()) {
        debugLog(QStringLiteral("validateManagerPIN: PIN is empty"));
        co_return false;
    }
    const auto manager = permissions_detail::permissionNamed(registry, QLatin1String(kManagerActions));
    if (!manager) {
        debugLog(QStringLiteral("validateManagerPIN: Manager Actions permission not found"));
        co_return false;
    }
    // A set, so that several links of one user to the permission give one candidate and one hash
    // check.
    QSet<QString> managers;
    for (const auto &link : registry.get<UserPermissionBloc>().userPermissionBox().values())
        if (link && link->permissionGuid == manager->guid && link->userGuid)
            managers.insert(*link->userGuid);
    if (managers.isEmpty()) {
        debugLog(QStringLiteral("validateManagerPIN: No users found with Manager Actions permission"));
        co_return false;
    }
    // storedPin is a copy taken before the wait; comparing it with the user's PIN afterwards shows
    // whether the PIN was changed in between.
    struct Candidate {
        QString name;
        QString storedPin;
        std::shared_ptr<User> user;
    };
    QList<Candidate> candidates;
    for (const auto &user : registry.get<UserBloc>().userBox().values()) {
        if (!user || !user->guid || !managers.contains(*user->guid) || !user->pin)
            continue;
        candidates.append(
            {user->fname.value_or(QString()) + QLatin1Char(' ') + user->sname.value_or(QString()), *user->pin,
             user});
    }
    // Each hash check costs a PIN derivation: they run off the event loop, side by side, so that a
    // few managers still answer about as fast as one. A PIN stored in an earlier form that matches
    // is derived in the present form there as well.
    struct Found {
        // A position in the stored list, which has the same order as candidates; -1 means no
        // match.
        qsizetype index = -1;
        QString rehashed;
    };
    auto promise = std::make_shared<QPromise<Found>>();
    QFuture<Found> future = promise->future();
    promise->start();
    // Only plain strings go to the pool thread; the user records stay with the coroutine.
    QList<QString> stored;
    for (const Candidate &candidate : candidates)
        stored.append(candidate.storedPin);
    startPinWork(
        [promise, pin, stored] {
            Found found;
            try {
                found.index = firstMatchingPin(pin, stored);
                if (found.index >= 0 && pinNeedsRehash(stored[found.index]))
                    found.rehashed = hashPin(pin);
            } catch (...) {
                // A derivation that fails matches nothing, or leaves the earlier form in place.
            }
            // Outside the try block, so that a failed derivation also delivers a result. Without
            // it the waiting coroutine would not get its answer.
            promise->addResult(found);
            promise->finish();
        },
        PinWork::awaited, pool);
    const Found found = co_await future;
    if (found.index >= 0) {
        const Candidate &candidate = candidates[found.index];
        debugLog(QStringLiteral("validateManagerPIN: PIN authorized for user ") + candidate.name);
        // Unless the PIN changed meanwhile, the user keeps it in the present form from now on.
        if (!found.rehashed.isEmpty() && candidate.user->pin == candidate.storedPin &&
            candidate.user->isInBox()) {
            // The entered PIN has already matched, so a save that fails is logged and the answer
            // remains yes.
            candidate.user->pin = found.rehashed;
            try {
                candidate.user->save();
            } catch (...) {
                debugLog(QStringLiteral("validateManagerPIN: the PIN stays in its earlier form: ") +
                         errorText(std::current_exception()));
            }
        }
        co_return true;
    }
    debugLog(QStringLiteral("validateManagerPIN: PIN not found for any user with manager permissions"));
    co_return false;
}

// Finding one link is enough; whether its user still exists or has a PIN is not looked at, so a
// yes here does not promise that validateManagerPIN can succeed.
bool hasUsersWithManagerPermission(StoreRegistry &registry) {
    const auto manager = permissions_detail::permissionNamed(registry, QLatin1String(kManagerActions));
    if (!manager)
        return false;
    for (const auto &link : registry.get<UserPermissionBloc>().userPermissionBox().values())
        if (link && link->permissionGuid == manager->guid)
            return true;
    return false;
}

} // namespace vantro
