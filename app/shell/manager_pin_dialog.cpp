#include "shell/manager_pin_dialog.h"

#include "shell/permissions.h"
#include "shell/screen_context.h"

namespace vantro {

// Until the PIN dialog exists, an action that needs a manager is refused.
QCoro::Task<bool> showManagerPINDialog(ScreenContext &context) {
    co_return !checkPermission(context.registry, QLatin1String(kRequireManagerPin));
}

} // namespace vantro
