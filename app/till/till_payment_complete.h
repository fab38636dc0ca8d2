// The dialog that ends every money transaction of the till: the result and the amount, the change
// due, the reprint and e-mail actions and "Done". While it opens it prints the receipt or kicks the
// drawer as the general settings ask, and starts the automatic sign-out with its countdown rings.
#pragma once

#include "components/countdown_ring.h"
#include "components/press_guard.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

class QTimer;
class QVBoxLayout;

namespace vantro {

struct Basket;
struct FailedSalePrint;
struct ScreenContext;

class TillPaymentCompleteScreen : public QWidget {
    Q_OBJECT
public:
    // reversed: the payment screen reversed the sale's payments. The context must outlive the screen.
    TillPaymentCompleteScreen(ScreenContext &context, std::shared_ptr<Basket> basket, bool skipKitchenOrder,
                              bool reversed = false, QWidget *parent = nullptr);
    ~TillPaymentCompleteScreen() override;
    // A reprint of the receipt runs: a further press of Reprint Receipt is refused.
    bool isReprinting() const { return m_receiptPress.isRunning(); }
    // A press of Reprint Receipt now would print: no reprint runs, and the last one ended longer ago
    // than the settle time.
    bool takesReprint() const { return m_receiptPress.takesPress(); }

    bool isReversed() const { return m_reversed; }
    // The pending automatic sign-out and its time; none pending: 0.
    int signOutTimerMs() const;

    // "Done": a reversed sale first deletes its tenders here and at the back end.
    QCoro::Task<> done();
    // The automatic or tapped sign-out.
    void signOut();

    // The printouts that did not print and are offered again (by "Reprint Receipt" and "Reprint
    // Kitchen Order", without the reprint permission and the manager PIN, on those printers only).
    std::size_t failedPrintCount() const;
    // "Reprint Receipt" and "Reprint Kitchen Order".
    void reprintReceipt();
    void reprintKitchenOrder();

Q_SIGNALS:
    void closed();
    void signedOut();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void startAutoPrint();
    // Keeps a printout that did not print, for the reprint to offer (this screen may be gone).
    std::function<void(const FailedSalePrint &)> failedPrintHandler();
    // Takes out the failed printouts of a kind.
    std::vector<FailedSalePrint> takeFailed(bool receipts);
    void startAutoSignOutTimer();
    void rebuild();

    ScreenContext &m_context;
    std::shared_ptr<Basket> m_basket;
    bool m_skipKitchenOrder;
    bool m_reversed;
    bool m_narrow = false;
    bool m_leaving = false;
    QTimer *m_autoSignOutTimer = nullptr;
    std::vector<FailedSalePrint> m_failedPrints;
    // A reprint runs once per press burst: a double or triple tap never prints the set twice.
    PressGuard m_receiptPress;
    PressGuard m_kitchenPress;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_layout = nullptr;
};

// Shows the screen as a dialog over the till's page and returns once it has closed.
QCoro::Task<> showPaymentCompleteModal(ScreenContext &context, std::shared_ptr<Basket> basket,
                                       bool skipKitchenOrder, bool reversed = false);

} // namespace vantro
