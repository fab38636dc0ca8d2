// The dialog that ends every money transaction of the till: the result and the amount, the change
// due, the reprint and e-mail actions and "Done". While it opens it prints the receipt or kicks the
// drawer as the general settings ask, and starts the automatic sign-out with its countdown rings.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

class QTimer;
class QVBoxLayout;

namespace vantro {

struct Basket;
struct ScreenContext;

// A ring that empties over its duration, with the remaining whole seconds in its centre. A tap
// runs its action.
class CountdownRing : public QWidget {
    Q_OBJECT
public:
    CountdownRing(int totalSeconds, int durationMs, std::function<void()> onTap, QWidget *parent = nullptr);
    int remainingSeconds() const;
    double remainingFraction() const;
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_totalSeconds;
    int m_durationMs;
    qint64 m_startedMs;
    std::function<void()> m_onTap;
    QTimer *m_tick;
};

class TillPaymentCompleteScreen : public QWidget {
    Q_OBJECT
public:
    // reversed: the payment screen reversed the sale's payments. The context must outlive the screen.
    TillPaymentCompleteScreen(ScreenContext &context, std::shared_ptr<Basket> basket, bool skipKitchenOrder,
                              bool reversed = false, QWidget *parent = nullptr);
    ~TillPaymentCompleteScreen() override;

    bool isReversed() const { return m_reversed; }
    // The pending automatic sign-out and its time; none pending: 0.
    int signOutTimerMs() const;

    // "Done": a reversed sale first deletes its tenders here and at the back end.
    QCoro::Task<> done();
    // The automatic or tapped sign-out.
    void signOut();

Q_SIGNALS:
    void closed();
    void signedOut();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void startAutoPrint();
    void startAutoSignOutTimer();
    void rebuild();

    ScreenContext &m_context;
    std::shared_ptr<Basket> m_basket;
    bool m_skipKitchenOrder;
    bool m_reversed;
    bool m_narrow = false;
    bool m_leaving = false;
    QTimer *m_autoSignOutTimer = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_layout = nullptr;
};

// Shows the screen as a dialog over the till's page and returns once it has closed.
QCoro::Task<> showPaymentCompleteModal(ScreenContext &context, std::shared_ptr<Basket> basket,
                                       bool skipKitchenOrder, bool reversed = false);

} // namespace vantro
