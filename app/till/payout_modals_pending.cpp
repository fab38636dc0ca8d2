#include "till/till_dialogs.h"

#include "platform/log.h"

namespace vantro {

// Stand in until the pay-out and account-payment screens exist.
QCoro::Task<> showPayoutModal(ScreenContext &) {
    debugLog(QStringLiteral("The pay-out screen is not built yet"));
    co_return;
}

QCoro::Task<> showCustomerPaymentModal(ScreenContext &) {
    debugLog(QStringLiteral("The account payment screen is not built yet"));
    co_return;
}

} // namespace vantro
