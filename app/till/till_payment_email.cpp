#include "till/till_payment_email.h"

#include "platform/log.h"

namespace vantro {

// Stands in until the e-mail dialog exists.
void showReceiptEmailModal(ScreenContext &, std::shared_ptr<Basket>, const QString &documentType,
                           const QString &, const QString &) {
    debugLog(QStringLiteral("The e-mail dialog is not built yet: ") + documentType);
}

} // namespace vantro
