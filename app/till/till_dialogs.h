// The dialogs the basket panel opens: the payment screen for the open sale, the pay-out and the
// account payment. Each returns once its dialog has closed.
#pragma once

#include <QCoro/QCoroTask>
#include <QSize>
#include <functional>
#include <memory>

class QWidget;

namespace vantro {

struct Basket;
struct ScreenContext;

// What the payment screen is opened with, fixed for the life of the dialog.
struct SaleFigures {
    std::shared_ptr<Basket> basket; // the open sale; the dialog writes into this record
    double subtotal = 0;            // excl
    double discount = 0;            // the sale discount plus each line's discount times its quantity
    double tip = 0;
    double vat = 0;
    double total = 0; // incl; negative for a refund
    std::function<void()> onComplete;
    bool skipKitchenOrder = false;
};

QCoro::Task<> showSaleModal(ScreenContext &context, SaleFigures figures);
// The payment card's size over a host of that size: 900 by 700 at most, and 30 less than the host.
void fitPaymentCard(QWidget &card, QSize host);
QCoro::Task<> showPayoutModal(ScreenContext &context);
QCoro::Task<> showCustomerPaymentModal(ScreenContext &context);

} // namespace vantro
