// Shots of the payment dialog and the payment-complete dialog, each over a small till of its own
// (shot_till.h).
#include "components/v_text_fields.h"
#include "gallery.h"
#include "shot_till.h"
#include "till/till_dialogs.h"
#include "till/till_payment.h"
#include "till/till_payment_complete.h"

namespace vantro::shots {

void addPaymentShots(std::vector<Shot> &shots) {
    using shot_till::framed;
    using shot_till::ShotTill;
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
