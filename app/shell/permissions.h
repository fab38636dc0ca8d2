// What the signed-in user may do, from the local stores, so the checks work offline. Permissions
// are found by their exact name; the live flags and deletion stamps of users, permissions and
// links play no part. A technician passes every check (see each routine for "Require Manager PIN").
#pragma once

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

class QObject;
class QThreadPool;

namespace vantro {

class StoreRegistry;

inline constexpr char kRequireManagerPin[] = "Require Manager PIN";
inline constexpr char kManagerActions[] = "Manager Actions";

// Whether the signed-in user holds the permission `name`. No signed-in user, or no permission of
// that name: no. A technician: yes for every name but "Require Manager PIN", which is looked up.
bool checkPermission(StoreRegistry &registry, const QString &name);

// The same answer, except that a technician gets yes for every name; `caller` is also subscribed
// to the user-permission store, so `redraw` runs whenever its links change (until the caller goes).
// A caller is subscribed once: later calls for the same caller keep the first redraw.
bool checkPermissionUpdateLive(StoreRegistry &registry, const QString &name, QObject *caller,
                               std::function<void()> redraw);

// The local manager check: whether `pin` belongs to a user holding "Manager Actions" (any such
// user, the signed-in one included). Compared against the stored PIN hashes on a thread of `pool`
// (the PIN pool unless given, ahead of the derivations queued there), so the slow derivations
// never hold up the event loop. A matching PIN stored in an earlier form is stored in the present
// form (pin_hash.h) from then on.
QCoro::Task<bool> validateManagerPIN(StoreRegistry &registry, QString pin, QThreadPool *pool = nullptr);

// Whether any user holds "Manager Actions" in the local stores.
bool hasUsersWithManagerPermission(StoreRegistry &registry);

} // namespace vantro
