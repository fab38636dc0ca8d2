// The manager's authorisation for actions that need one. Asks for a PIN only when the signed-in
// user holds "Require Manager PIN".
#pragma once

#include <QCoro/QCoroTask>

namespace vantro {

struct ScreenContext;

// Yes when the action may go ahead: no PIN needed, or a manager's PIN was accepted. No when the
// dialog was cancelled or closed. Callers go ahead only on yes.
QCoro::Task<bool> showManagerPINDialog(ScreenContext &context);

} // namespace vantro
