#include "till/sale_detail.h"

#include "platform/log.h"

namespace vantro {

// Stands in until the sale detail exists.
void showSaleDetailModal(ScreenContext &, std::shared_ptr<Basket>) {
    debugLog(QStringLiteral("The sale detail is not built yet"));
}

} // namespace vantro
