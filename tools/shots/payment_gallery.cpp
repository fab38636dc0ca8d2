// Shots of the payment dialog and the payment-complete dialog, over a small till of their own.
#include "components/v_text_fields.h"
#include "gallery.h"
#include "shot_till.h"
#include "till/email_receipt_screen.h"
#include "till/till_dialogs.h"
#include "till/till_payment.h"
#include "till/till_payment_complete.h"

namespace vantro::shots {

void addPaymentShots(std::vector<Shot> &shots) {
    shots.push_back({QStringLiteral("till_payment_split"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *till = new ShotTill(toasts);
                         SaleFigures figures;
                         figures.basket = till->sale;
                         figures.subtotal = 86.96;
                         figures.discount = 5;
                         figures.vat = 13.04;
                         figures.total = 100;
                         auto *screen = new TillPaymentScreen(*till->context, figures);
                         const auto &types = screen->availableTenderTypes();
                         screen->toggleTenderType(types[0]);
                         screen->amountField(*types[0])->setText(QStringLiteral("40.00"));
                         screen->toggleTenderType(types[1]);
                         return framed(screen, till, {900, 760});
                     }});
    // The e-mail dialog as the payment-complete screen (address only) and the payment screen (name
    // and address) open it.
    shots.push_back({QStringLiteral("till_email_receipt"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *till = new ShotTill(toasts);
                         auto *screen = new EmailReceiptScreen(*till->context, QStringLiteral("Tax Invoice"),
                                                               till->sale, QString(),
                                                               QStringLiteral("cara@example.test"));
                         return framed(screen, till, {700, 420});
                     }});
    shots.push_back({QStringLiteral("till_email_pro_forma"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *till = new ShotTill(toasts);
                         auto *screen = new EmailReceiptScreen(*till->context, QStringLiteral("Pro Forma"),
                                                               till->sale, QStringLiteral("Cara Client"),
                                                               QStringLiteral("cara@example.test"));
                         return framed(screen, till, {700, 420});
                     }});
    shots.push_back({QStringLiteral("till_payment_complete_sale"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *till = new ShotTill(toasts);
                         till->sale->status = 3;
                         till->sale->tenderTotal = 120;
                         till->sale->tenderChange = -20;
                         auto *screen = new TillPaymentCompleteScreen(*till->context, till->sale, false);
                         return framed(screen, till, {700, 420});
                     }});
    shots.push_back({QStringLiteral("till_payment_complete_cancelled"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *till = new ShotTill(toasts);
                         till->sale->tenderTotal = 0;
                         auto *screen = new TillPaymentCompleteScreen(*till->context, till->sale, false, true);
                         return framed(screen, till, {700, 420});
                     }});
}

} // namespace vantro::shots
