// The "Petty Cash" dialog: cash taken out of the drawer for a small expense (a positive amount) or
// put back into it (a negative amount). Complete stores a basket of status 6 without lines, paid by
// one "Cash" tender of the opposite sign, sends the tender and then the basket, and closes; its
// launcher then shows the payment-complete dialog for the record. The dialog never touches the
// open sale.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace vantro {

class VButtonPrimaryLarge;
class VDropdownPlainUsers;
class VTextField;
class VTextFieldCurrency;
struct Basket;
struct Community;
struct ScreenContext;
struct TenderType;
struct User;

class TillPayoutScreen : public QWidget {
    Q_OBJECT
public:
    // The context must outlive the dialog.
    explicit TillPayoutScreen(ScreenContext &context, QWidget *parent = nullptr);
    ~TillPayoutScreen() override;

    bool isBusy() const { return m_busy; }
    // The amount field read as money: 0 when it is empty or holds no number.
    qint64 amountCents() const;
    const std::shared_ptr<User> &cashier() const { return m_cashier; }
    const std::shared_ptr<Community> &customer() const { return m_customer; }
    // The stored pay-out; none until Complete has stored it.
    const std::shared_ptr<Basket> &payout() const { return m_payout; }

    // None clears the choice and brings the customer search back.
    void setCustomer(std::shared_ptr<Community> customer);

    // The Complete button: checks, stores the record and its tender, sends both, then finishes.
    QCoro::Task<> complete();

    QSize sizeHint() const override;

Q_SIGNALS:
    // completed: the pay-out was stored; the launcher shows its payment-complete dialog.
    void finished(bool completed);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildLayout();
    void placeCashierPicker();
    void rebuildCustomer();
    void refreshButton();
    void setBusy(bool busy);
    void chooseCustomerGuid(const QString &guid);
    QCoro::Task<> addCustomer();
    // The record as Complete stores it, not yet stored.
    std::shared_ptr<Basket> newPayoutRecord(qint64 cents) const;
    std::shared_ptr<TenderType> cashTenderType() const;

    ScreenContext &m_context;
    bool m_busy = false;
    bool m_narrow = false;
    std::shared_ptr<User> m_cashier;
    std::shared_ptr<Community> m_customer;
    std::shared_ptr<Basket> m_payout;

    QWidget *m_body = nullptr;
    QBoxLayout *m_headerRow = nullptr;
    QVBoxLayout *m_headerColumn = nullptr;
    VDropdownPlainUsers *m_cashierPicker = nullptr;
    VTextFieldCurrency *m_amount = nullptr;
    VTextField *m_reason = nullptr;
    QVBoxLayout *m_customerSlot = nullptr;
    QPointer<QWidget> m_customerWidget;
    VButtonPrimaryLarge *m_complete = nullptr;
    QWidget *m_progress = nullptr;
};

} // namespace vantro
