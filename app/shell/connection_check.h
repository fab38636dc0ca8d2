// The health check: asks the back end whether it answers, records that in the online flag, runs
// the upload pass when it does, and then (outside the loading screen) asks whether the signed-in
// user's session is still valid. A rejected session signs the user out of the customer-messaging
// service and shows the invalid-session dialog, whose one button leads to the sign-out screen.
//
// Checks may overlap. Each sets the flag as its own answer arrives and may start its own pass; at
// most one invalid-session dialog is shown at a time, and a rejection while it is up only logs.
#pragma once

#include <functional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace vantro {

class Router;
class StoreRegistry;

struct SessionHooks {
    // The customer-messaging service's sign-out. None: the service is not available here, which
    // counts as a failed sign-out (logged; the check goes on).
    std::function<QCoro::Task<>()> messagingSignOut;
    // What "Sign Out" opens once the dialog has closed. None: the dialog only closes.
    std::function<void()> openSignOut;
};

// "Sign Out" opens the route "/sign-out" on the router.
SessionHooks sessionHooksFor(Router &router);

// Never fails. `caller` stands for the calling screen: once it is gone, an answered health check
// ends without upload and validation. None: the check belongs to no screen.
QCoro::Task<> checkConnection(StoreRegistry &registry, QWidget *caller, SessionHooks hooks = {},
                              bool isLoading = false);

// Shows the modal dialog over the caller's window and returns once it is shown. While a dialog
// is up, another call only logs and returns false.
bool showInvalidSessionModal(QWidget *caller, std::function<void()> onSignOut);
// The invalid-session dialog now shown; none when there is none.
QWidget *invalidSessionModal();

} // namespace vantro
