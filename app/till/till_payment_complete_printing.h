// What the payment-complete screen prints: the receipt after a transaction, the reprints and the
// drawer kick. Every job is started by the screen and not awaited; a failure is only logged.
#pragma once

#include <memory>
#include <qcoro/qcorotask.h>

namespace vantro {

struct Basket;
struct ScreenContext;

// After a transaction: the receipt on the receipt printers (a lone printer always gets it), with
// the drawer kick when openDrawer is set. Kitchen orders and the document of a till without
// printers are not printed from here yet.
QCoro::Task<> printReceipt(ScreenContext &context, std::shared_ptr<Basket> basket, bool skipKitchenOrder,
                           bool openDrawer);
// "Reprint Receipt" of a sale or refund: the receipts without drawer kick.
QCoro::Task<> printTaxInvoiceAll(ScreenContext &context, std::shared_ptr<Basket> basket);
// "Reprint Kitchen Order": not printed from here yet (logged).
QCoro::Task<> printKitchenOrderAll(ScreenContext &context, std::shared_ptr<Basket> basket);
// The drawer kick on every stored printer in turn.
QCoro::Task<> sendCashDrawerCommand(ScreenContext &context);

} // namespace vantro
