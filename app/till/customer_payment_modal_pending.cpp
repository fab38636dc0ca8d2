#include "till/till_dialogs.h"

#include "platform/log.h"

namespace vantro {

// Stands in until the account payment screen exists.
QCoro::Task<> showCustomerPaymentModal(ScreenContext &) {
    debugLog(QStringLiteral("The account payment screen is not built yet"));
    co_return;
}

} // namespace vantro
