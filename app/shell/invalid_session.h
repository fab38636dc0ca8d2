// The invalid-session dialog of the health check, and the hooks that lead a rejected session to it.
// The dialog stands over the whole window; a tap outside, Escape and every other key leave it up:
// "Sign Out" is the only way out. At most one is shown at a time in the whole application.
#pragma once

#include "shell/connection_check.h"

#include <functional>

class QWidget;

namespace vantro {

class DialogLayer;
class Router;

// The customer-messaging sign-out stays unset. A rejection shows the dialog over the caller's
// window, or over the window of the router's top page when the caller has gone; its "Sign Out"
// opens the route "/sign-out".
SessionHooks sessionHooksFor(Router &router);

// Shows the modal dialog over the window of `over` and returns once it is shown. False (logged)
// while another one is up, or when there is no window to show it over.
bool showInvalidSessionModal(QWidget *over, std::function<void()> onSignOut);
// The layer of the invalid-session dialog now shown; none when there is none.
DialogLayer *invalidSessionModal();

} // namespace vantro
