#include "till/till_dialogs.h"

#include "platform/log.h"

namespace vantro {

// Stands in until the pay-out screen exists.
QCoro::Task<> showPayoutModal(ScreenContext &) {
    debugLog(QStringLiteral("The pay-out screen is not built yet"));
    co_return;
}

} // namespace vantro
