// Shots of the petty-cash dialog, wide and narrow, over a small till of its own (shot_till.h).
#include "gallery.h"
#include "models/community.h"
#include "shot_till.h"
#include "till/till_payout_screen.h"

#include <QLineEdit>

namespace vantro::shots {

// Registers two shots as pairs of a name and a builder. A builder gets the toast presenter when
// its shot is made and creates its own till first, because the screen is constructed on that
// till's context. The customer stored for the narrow shot therefore never reaches the wide one.
void addPayoutShots(std::vector<Shot> &shots) {
    shots.push_back({QStringLiteral("till_payout"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *till = new ShotTill(toasts);
                         auto *screen = new TillPayoutScreen(*till->context);
                         screen->setFixedWidth(700);
                         return framed(screen, till, {700, 520});
                     }});
    shots.push_back(
        {QStringLiteral("till_payout_customer_narrow"), [](ToastPresenter &toasts) -> QWidget * {
             auto *till = new ShotTill(toasts);
             auto customer = std::make_shared<Community>();
             customer->guid = QStringLiteral("k-1");
             customer->name = QStringLiteral("Corner Dairy");
             customer->fname = QStringLiteral("Dan");
             customer->sname = QStringLiteral("Dairy");
             customer->email = QStringLiteral("orders@dairy.test");
             customer->number = QStringLiteral("021 555 0100");
             customer->type = QStringLiteral("0");
             customer->live = QStringLiteral("1");
             // The customer is in the till's box before the screen is constructed, and the same
             // record is handed to setCustomer below.
             till->database.box<Community>(QStringLiteral("communityBox")).add(customer);
             auto *screen = new TillPayoutScreen(*till->context);
             screen->setFixedWidth(420);
             // findChild matches on the object name and gives null when nothing matches, so both
             // names here must stay equal to the ones the screen gives its fields.
             screen->findChild<QLineEdit *>(QStringLiteral("amountField"))->setText(QStringLiteral("-20.00"));
             screen->findChild<QLineEdit *>(QStringLiteral("reasonField"))
                 ->setText(QStringLiteral("Float returned"));
             screen->setCustomer(customer);
             return framed(screen, till, {420, 560});
         }});
}

} // namespace vantro::shots
