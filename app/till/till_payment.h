// The payment dialog of the open sale: the tender grid, one amount field per chosen tender type
// (pre-filled with what is still due), the account customer, the totals and what earlier attempts
// paid, the cashier, the quote, delivery note and pro-forma behind the manager PIN, and the main
// button that runs a payment attempt (sale_completion.h). The back control leaves the payment.
#pragma once

#include "models/number_bounds.h"
#include "till/till_dialogs.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vantro {

class SalePayment;
class StoreRegistry;
class VButtonPrimaryLarge;
class VTextFieldCurrency;
struct Community;
struct TenderType;

// The discount row of a sale's totals: with a minus when the discount or the subtotal is above 0
// (a refund's discount is kept in the sale's sign), as it stands otherwise.
QString discountRowText(qint64 discountCents, qint64 subtotalCents);

// The result the dialog closes with.
enum class PaymentDialogResult { left = 0, completed = 1, reversed = 2 };

class TillPaymentScreen : public QWidget {
    Q_OBJECT
public:
    // The context must outlive the dialog.
    TillPaymentScreen(ScreenContext &context, SaleFigures figures, QWidget *parent = nullptr);
    ~TillPaymentScreen() override;

    SalePayment &payment() const { return *m_payment; }
    const std::vector<std::shared_ptr<TenderType>> &availableTenderTypes() const { return m_available; }
    const std::vector<std::shared_ptr<TenderType>> &selectedTenderTypes() const { return m_selected; }
    bool isProcessing() const { return m_processing; }
    // The amount field of a selected type; none when it is not selected.
    VTextFieldCurrency *amountField(const TenderType &type) const;

    // Selects a type (once) with its pre-filled amount field; removing takes it out again.
    void toggleTenderType(const std::shared_ptr<TenderType> &type);
    void removeTenderType(const std::shared_ptr<TenderType> &type);
    void setCustomer(std::shared_ptr<Community> customer);

    // The main button's label as the amounts stand.
    QString mainButtonLabel() const;
    // What the fields add up to, in cents.
    qint64 enteredCents() const;

    // The main button and the back control.
    QCoro::Task<> runPaymentAttempt();
    QCoro::Task<> leavePayment();

Q_SIGNALS:
    // The dialog is done; its launcher closes it.
    void finished(vantro::PaymentDialogResult result);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void loadTenderTypes();
    QCoro::Task<> checkConnectionAtOpen();
    void buildLayout();
    void rebuildGrid();
    void rebuildSelectedRows();
    QWidget *customerBlock();
    void refreshTotals();
    void rebuildPaidBlock();
    void recalcTenderTotal();
    // What a tender's field takes: 0.00 and more on a sale, either sign on a refund.
    NumberKind tenderKind() const;
    void chooseCashier(int index);
    QCoro::Task<> runDocumentAction(int action);
    QCoro::Task<> printProForma();

    ScreenContext &m_context;
    std::shared_ptr<SalePayment> m_payment;
    std::vector<std::shared_ptr<TenderType>> m_available;
    std::vector<std::shared_ptr<TenderType>> m_selected;
    std::vector<VTextFieldCurrency *> m_fields; // by selection
    // By selection: the amount each field's rule last took, in cents; a refused text keeps it.
    std::vector<qint64> m_acceptedCents;
    bool m_processing = false;
    bool m_narrow = false;

    QComboBox *m_cashier = nullptr;
    QGridLayout *m_grid = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_rowsBox = nullptr;
    QWidget *m_paidBlock = nullptr;
    QVBoxLayout *m_paidRows = nullptr;
    QLabel *m_subtotal = nullptr;
    QLabel *m_discount = nullptr;
    QLabel *m_tip = nullptr;
    QLabel *m_vat = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_totalPaid = nullptr;
    QLabel *m_outstandingLabel = nullptr;
    QLabel *m_outstanding = nullptr;
    VButtonPrimaryLarge *m_mainButton = nullptr;
    QWidget *m_progress = nullptr;
};

// What a till payment dialog is built in: a scrolling body over the whole dialog whose column (with
// the standard margins) starts with the title row: the back control, which runs onBack, and the
// title in 18 pt.
struct TillDialogFrame {
    QWidget *body = nullptr;
    QVBoxLayout *column = nullptr;
    QHBoxLayout *titleRow = nullptr;
    QLabel *title = nullptr;
};
TillDialogFrame buildTillDialogFrame(QWidget *dialog, const QString &title, std::function<void()> onBack);
// The cashier picker: every live user that is not deleted, as "fname sname" with the guid as its
// data, the one with cashierGuid chosen (none when it is not listed).
QComboBox *tillCashierPicker(StoreRegistry &registry, const QString &cashierGuid, QWidget *parent);

// A tile of a payment-method grid: the icon of the type's kind over its name ("Unknown Method"
// without one), in the primary colour when chosen, else grey. Its property "tenderName" holds the name.
QPushButton *tenderTypeTile(const TenderType &type, bool selected, QWidget *parent);

// The host page a till dialog covers: the top page of the screen's tab, or of the root stack.
QWidget *tillDialogHost(ScreenContext &context);

class DialogLayer;

// Carries a dialog's result to the routine awaiting it. It lives in that routine, so the result
// arrives even when the dialog's layer is gone before the routine resumes.
class TillDialogOutcome : public QObject {
    Q_OBJECT
public:
    // Decides with the layer's result, or 0 when the layer goes without one.
    explicit TillDialogOutcome(DialogLayer *layer);
Q_SIGNALS:
    void decided(int result);
};

// The result the layer finishes with (0 when it is destroyed first).
QCoro::Task<int> awaitTillDialog(DialogLayer *layer);

} // namespace vantro
