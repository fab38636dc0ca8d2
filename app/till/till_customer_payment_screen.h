// The account payment: a customer pays towards the balance of the customer account. The payment
// is a basket of status 5 without lines and with exactly one tender of the chosen payment method;
// the customer's balance goes down by the amount, the tender, the customer and the record go to the
// back end in that order, and the payment-complete dialog follows. A "PAX" method is authorised on
// the card terminal first when the terminal is configured and the till was online at opening.
//
// An attempt that fails before it is finalised leaves nothing behind: its record and tender are
// deleted (the tender at the back end too), an approved card authorisation is reversed, and the
// balance is unchanged. Amounts are held and compared in whole cents.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace vantro {

class NUEFTBloc;
class ProductImageCache;
class VButtonPrimaryLarge;
class VTextField;
class VTextFieldCurrency;
struct Basket;
struct Community;
struct ScreenContext;
struct Tender;
struct TenderType;
struct User;

// What one Complete Payment is made of, read from the dialog's fields at that moment.
struct CustomerPaymentInput {
    std::shared_ptr<Community> customer;
    std::shared_ptr<TenderType> method;
    qint64 amountCents = 0;
    QString reference;
    std::shared_ptr<User> cashier;
};

enum class CustomerPaymentOutcome {
    refused,   // a field is missing; nothing was stored
    declined,  // the card terminal did not approve; the attempt is discarded
    failed,    // an error before finalising; the attempt is discarded
    completed, // the balance is lowered and the record sent: close into the payment-complete dialog
};

// The money side of the dialog. The dialog owns it through a shared pointer and every task keeps
// it alive, so a failed-payment receipt still printing when the dialog closes finishes on its own.
class CustomerPayment : public std::enable_shared_from_this<CustomerPayment> {
public:
    // The context must outlive every task.
    explicit CustomerPayment(ScreenContext &context);
    ~CustomerPayment();
    CustomerPayment(const CustomerPayment &) = delete;
    CustomerPayment &operator=(const CustomerPayment &) = delete;

    bool terminalConfigured() const { return m_terminalConfigured; }
    bool onlineAtOpen() const { return m_onlineAtOpen; }
    void setOnlineAtOpen(bool online) { m_onlineAtOpen = online; }
    NUEFTBloc *terminal() const { return m_terminal.get(); }
    // "PAX" goes through the card terminal only with a client while online at opening.
    bool usesTerminal() const { return m_terminal && m_terminalConfigured && m_onlineAtOpen; }

    // The record of the latest attempt; none before the first.
    const std::shared_ptr<Basket> &record() const { return m_record; }

    // One attempt: checks, the record, the tender (through the card terminal for "PAX"), then the
    // finalisation. Shows its own messages.
    QCoro::Task<CustomerPaymentOutcome> complete(CustomerPaymentInput input);
    // The back control: a record that an attempt left stored is deleted.
    QCoro::Task<> leave();
    // The failed-payment receipt on every printer in turn, or its document without printers.
    QCoro::Task<> printUnsuccessfulReceipt(QString replyDocument, QString amountText, Basket record);

private:
    std::shared_ptr<Basket> createCustomerPayment(const CustomerPaymentInput &input);
    // The record, its tender and the customer's balance, written at once.
    std::shared_ptr<Tender> storePayment(const CustomerPaymentInput &input, qint64 category,
                                         const std::function<void(Tender &)> &fill = {});
    QCoro::Task<CustomerPaymentOutcome> payByCard(const CustomerPaymentInput &input, qint64 category);
    // The balance, the record, then its tender, to the back end.
    QCoro::Task<> sendPayment(std::shared_ptr<Community> customer);
    // Deletes the attempt's tender (here and at the back end) and record.
    QCoro::Task<> discardAttempt();
    void showFailure();

    ScreenContext &m_context;
    bool m_terminalConfigured = false;
    bool m_onlineAtOpen = true;
    std::unique_ptr<NUEFTBloc> m_terminal;
    std::shared_ptr<Basket> m_record;
    std::shared_ptr<Tender> m_tender; // the latest attempt's, once made
};

class TillCustomerPaymentScreen : public QWidget {
    Q_OBJECT
public:
    // The context must outlive the dialog.
    explicit TillCustomerPaymentScreen(ScreenContext &context, QWidget *parent = nullptr);
    ~TillCustomerPaymentScreen() override;

    CustomerPayment &payment() const { return *m_payment; }
    bool isBusy() const { return m_busy; }
    const std::vector<std::shared_ptr<TenderType>> &paymentMethods() const { return m_methods; }
    const std::shared_ptr<TenderType> &chosenMethod() const { return m_method; }
    const std::shared_ptr<Community> &customer() const { return m_customer; }
    const std::shared_ptr<User> &cashier() const { return m_cashier; }
    // The account customers the search offers: type "0" and live "1".
    std::vector<std::shared_ptr<Community>> offeredCustomers() const;

    void toggleTenderType(const std::shared_ptr<TenderType> &method);
    // The stored customer with this guid; an unknown guid changes nothing.
    void chooseCustomer(const QString &guid);
    void clearCustomer();

    // Complete Payment and the back control.
    QCoro::Task<> completePayment();
    QCoro::Task<> leave();

Q_SIGNALS:
    // completed: the payment went through; the launcher closes the dialog.
    void finished(bool completed);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void loadTenderTypes();
    void pickCashier();
    QCoro::Task<> checkConnectionAtOpen();
    void buildLayout();
    void rebuildHeader();
    void rebuildCustomer();
    void rebuildFields();
    void rebuildGrid();
    void refreshButton();
    void addCustomer();

    ScreenContext &m_context;
    std::shared_ptr<CustomerPayment> m_payment;
    std::vector<std::shared_ptr<TenderType>> m_methods;
    std::shared_ptr<TenderType> m_method;
    std::shared_ptr<Community> m_customer;
    std::shared_ptr<User> m_cashier;
    bool m_busy = false;
    bool m_narrow = false;

    ProductImageCache *m_images = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_headerBox = nullptr;
    QComboBox *m_cashierPicker = nullptr;
    QVBoxLayout *m_customerBox = nullptr;
    QWidget *m_customerContent = nullptr;
    QVBoxLayout *m_fieldsBox = nullptr;
    VTextFieldCurrency *m_amount = nullptr;
    VTextField *m_reference = nullptr;
    QGridLayout *m_grid = nullptr;
    VButtonPrimaryLarge *m_completeButton = nullptr;
    QWidget *m_progress = nullptr;
};

} // namespace vantro
