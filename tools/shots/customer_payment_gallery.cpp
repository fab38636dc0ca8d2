// Shots of the account payment dialog: a filled form on a wide window, and the empty form on a
// narrow one, where the cashier stands below the title and the fields stack.
#include "blocs/community_bloc.h"
#include "gallery.h"
#include "models/community.h"
#include "shot_till.h"
#include "till/till_customer_payment_screen.h"

#include <QLineEdit>

namespace vantro::shots {

// Adds two entries whose builders each make a ShotTill of their own, construct the screen on its
// context and pass both to framed with a size. The first drives the screen through its own methods
// and its named fields, in the order a cashier would: customer, payment method, amount, reference.
// The second leaves the screen as constructed.
void addCustomerPaymentShots(std::vector<Shot> &shots) {
    shots.push_back({QStringLiteral("till_customer_payment_filled"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *till = new ShotTill(toasts);
                         auto customer = std::make_shared<Community>();
                         customer->guid = QStringLiteral("k-1");
                         customer->name = QStringLiteral("Cara Client");
                         customer->fname = QStringLiteral("Cara");
                         customer->sname = QStringLiteral("Client");
                         customer->email = QStringLiteral("cara@example.test");
                         customer->number = QStringLiteral("0821234567");
                         customer->type = QStringLiteral("0");
                         customer->live = QStringLiteral("1");
                         customer->currentBalance = 250.0;
                         // Has to come before chooseCustomer, which is given only the guid and so
                         // needs a stored customer to match it.
                         till->database.box<Community>(QStringLiteral("communityBox")).add(customer);
                         auto *screen = new TillCustomerPaymentScreen(*till->context);
                         screen->chooseCustomer(QStringLiteral("k-1"));
                         // Picks whichever method is listed first; front() requires a list that is
                         // not empty.
                         screen->toggleTenderType(screen->paymentMethods().front());
                         // Found by object name, so this string and the one below must match the
                         // names the screen gives its fields.
                         screen->findChild<QLineEdit *>(QStringLiteral("amountField"))->setText(QStringLiteral("100.00"));
                         screen->findChild<QLineEdit *>(QStringLiteral("referenceField"))
                             ->setText(QStringLiteral("INV-1042"));
                         return framed(screen, till, {700, 620});
                     }});
    shots.push_back({QStringLiteral("till_customer_payment_narrow"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *till = new ShotTill(toasts);
                         auto *screen = new TillCustomerPaymentScreen(*till->context);
                         return framed(screen, till, {520, 720});
                     }});
}

} // namespace vantro::shots
