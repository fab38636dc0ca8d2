// The health check: asks the back end whether it answers, records that in the online flag, runs
// the upload pass when it does, and then (outside the loading screen) asks whether the signed-in
// user's session is still valid. A rejected session signs the user out of the customer-messaging
// service and hands over to the hook that shows the invalid-session dialog (shell/invalid_session.h).
//
// Checks may overlap. Each sets the flag as its own answer arrives and may start its own pass.
#pragma once

#include <functional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace vantro {

class StoreRegistry;

struct SessionHooks {
    // The customer-messaging service's sign-out. None: the service is not available here, which
    // counts as a failed sign-out (logged; the check goes on).
    std::function<QCoro::Task<>()> messagingSignOut;
    // Shows the invalid-session dialog for the calling screen (null once it has gone). None: a
    // rejected session is only logged.
    std::function<void(QWidget *caller)> showInvalidSession;
};

// Never fails. `caller` stands for the calling screen: once it is gone, an answered health check
// ends without upload and validation. None: the check belongs to no screen. `isLoading` skips the
// session validation (the loading screen, and sign-in steps that run before anyone is signed in).
QCoro::Task<> checkConnection(StoreRegistry &registry, QWidget *caller, SessionHooks hooks = {},
                              bool isLoading = false);

} // namespace vantro
