#include "till/till_dialogs.h"

#include "platform/log.h"

namespace vantro {

// Stands in until the payment screen exists.
QCoro::Task<> showSaleModal(ScreenContext &, SaleFigures) {
    debugLog(QStringLiteral("The payment screen is not built yet"));
    co_return;
}

} // namespace vantro
