// The money side of the payment screen: one payment attempt at a time over the open sale (card
// authorisation, account charge, tenders and change), the completion and upload of the sale, the
// finalising or reversing advices of the card terminal, and leaving the payment before it is done.
//
// Money is held and compared in whole cents; amounts reach the records as cents / 100. The screen
// owns a SalePayment through a shared pointer and every task it starts keeps it alive, so a task
// that outlives the dialog (a reversal started on leaving, a failed-payment receipt) finishes on
// its own.
#pragma once

#include "cardterminal/terminal_integration.h"

#include "blocs/sends_in_flight.h"
#include "till/till_dialogs.h"

#include <QDeadlineTimer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

class GeneralSettingBloc;
class NUEFTBloc;
class SoapDocument;
class StoreRegistry;
class ToastPresenter;
struct Community;
struct PlatformServices;
struct Tender;
struct TenderType;
enum class TenderTypeEnum;

// Whole cents of an amount, to the nearest cent (half away from zero).
qint64 toCents(double amount);
// The amount of a field's text read as a decimal number (a comma counts as a point), to the
// nearest cent; 0 when the text is no number.
qint64 centsOfText(const QString &text);
// Cents with two decimals ("-20.50").
QString centsText(qint64 cents);
// The card terminal's amount: whole cents as decimal digits, "-" first for a refund.
QString cardAmountText(qint64 cents);

// The sixteen reply fields of the card terminal (MerchantID to UUID) written into the tender, each
// the empty text when the reply has no such element.
void takeTerminalFields(Tender &tender, const SoapDocument &reply);
// A tender that only carries the reply to a failed-payment receipt; never stored. A reply without
// a merchant or terminal ID (an error document, a declined network check) takes the till's own
// from the card-terminal settings, so the slip still names the terminal it was meant for.
Tender failedPaymentTender(const QString &replyDocument, const GeneralSettingBloc &settings);
// The card terminal's reply document; one that cannot be read counts as a reply without elements.
SoapDocument readTerminalReply(const QString &document);

// One selected tender type and the text of its amount field.
struct TenderChoice {
    std::shared_ptr<TenderType> type;
    QString amountText;
};

// How a payment attempt ended, for the screen.
enum class AttemptOutcome {
    refused,   // a check failed; nothing was written
    declined,  // the card terminal did not approve
    partPaid,  // tenders taken, something is still due
    completed, // the sale is complete: close into the payment-complete screen
    reversed,  // a failure before the sale was complete; every tender was reversed, the dialog stays open
    failed,    // an error before the sale was complete; the tenders taken so far stay
};

// What leaving the payment dialog asks of the screen.
enum class LeaveOutcome {
    closed,   // tenders deleted, the sale is open again: just close
    reversed, // tenders reversed: close into the payment-complete screen of the cancelled sale
};

class SalePayment : public std::enable_shared_from_this<SalePayment> {
public:
    // The context must outlive every task; the figures hold the sale the dialog writes into.
    SalePayment(ScreenContext &context, SaleFigures figures);
    ~SalePayment();
    SalePayment(const SalePayment &) = delete;
    SalePayment &operator=(const SalePayment &) = delete;

    const SaleFigures &figures() const { return m_figures; }
    const std::shared_ptr<Basket> &basket() const { return m_figures.basket; }

    // The customer an "Account" tender charges.
    const std::shared_ptr<Community> &customer() const { return m_customer; }
    void setCustomer(std::shared_ptr<Community> customer) { m_customer = std::move(customer); }

    // What the sale's stored tenders paid (earlier attempts, earlier dialogs), without change tenders.
    qint64 amountPaidCents() const { return m_amountPaid; }
    // total - amountPaid.
    qint64 dueCents() const;
    // Whether the stored tenders cover the sale already (a payment left unfinished): it completes
    // with them, nothing taken again.
    bool paidInFull() const;

    // Whether the card terminal is configured (every one of its nine settings has a value).
    bool terminalConfigured() const { return m_terminalConfigured; }
    // The online state after the health check of the opening; true until it has ended.
    bool onlineAtOpen() const { return m_onlineAtOpen; }
    void setOnlineAtOpen(bool online) { m_onlineAtOpen = online; }
    // The client of this dialog; none without a configured terminal.
    NUEFTBloc *terminal() const { return m_terminal.get(); }
    // Card authorisation runs only with a client while online at open; the finalising or reversing
    // advice of an approval is queued whatever the online state has become since.
    bool usesTerminal() const { return m_terminal && m_terminalConfigured && m_onlineAtOpen; }

    // One payment attempt over the selected types, in selection order. Shows its own messages.
    QCoro::Task<AttemptOutcome> completeNUEFTTransaction(std::vector<TenderChoice> choices);
    // How many of the last attempt's choices, from the first, a failed attempt stored the tenders
    // of: they are paid, and a retry must not take them again.
    std::size_t choicesTaken() const { return m_choicesTaken; }

    // A new tender of the type (and its change tender when the amount is more than is outstanding
    // after paidBefore), stored at once; a reversal copies the reversed card tender's reply. It is
    // sent with its sale (sendSaleTenders, or the upload pass once the sale is at the back end).
    std::shared_ptr<Tender> storeTender(const std::shared_ptr<TenderType> &type, TenderTypeEnum kind,
                                        const std::shared_ptr<Tender> &reversing, qint64 amountCents,
                                        qint64 paidBeforeCents, const std::function<void(Tender &)> &fill = {});
    // The totals, status 3 and the sale's number onto the sale; saved.
    QCoro::Task<> completeSale();
    // The unsynced lines, then the sale, waited for as awaitSend says. A back end that cannot be
    // reached fails the task; so does one that has not answered in time, whose sends go on.
    QCoro::Task<> postBasket();
    // The back control: reverse (terminal configured and something paid) or delete the tenders.
    QCoro::Task<LeaveOutcome> leave();
    // The payment is given up whole: approvals reversed at the card terminal, every tender of the
    // sale removed and an account charge taken back. The sale's status is the caller's.
    QCoro::Task<> giveUp();

    // The failed-payment receipt on every printer in turn, or its document without printers.
    QCoro::Task<> printUnsuccessfulReceipt(QString replyDocument, QString amountText);

    // The sale's tenders in box order.
    std::vector<std::shared_ptr<Tender>> saleTenders() const;

private:
    struct Attempt;
    QCoro::Task<AttemptOutcome> runAttempt(Attempt &attempt);
    // After a failed attempt: what it stored, as the box holds it, is paid and its choices taken.
    // Whether any tender of the sale stands unreversed.
    bool takeStoredTenders(const Attempt &attempt, const QSet<QString> &heldBefore);
    // The customer's balance moved by the cents, written at once; sendAccountCharge sends it.
    void chargeAccountLocally(const std::shared_ptr<Community> &customer, qint64 cents);
    QCoro::Task<> sendAccountCharge();
    // The sale's account tenders still owing their charge (their mark not written yet).
    std::vector<std::shared_ptr<Tender>> tendersOwingCharge() const;
    // Those hold their charge now: marked, and dropped from the customer's note of applied charges.
    void markAccountCharged(const std::shared_ptr<Community> &customer);
    // The sale's customer as stored; none without one.
    std::shared_ptr<Community> saleCustomer() const;
    // Whether the customer's balance holds the tender's charge although its mark was not written.
    bool chargeApplied(const Tender &tender) const;
    QCoro::Task<> takeBackAccountCharge();
    // The sale's tenders that may go now (the sale is at the back end), each waited for as
    // awaitSend says.
    QCoro::Task<> sendSaleTenders();
    // Every tender of the sale gets its reversal; the approvals are given up and their reversing
    // advices queued.
    QCoro::Task<> reverseTenders();
    // The attempt waits on a send until it ends, until the till knows that the back end is away,
    // or until the attempt has waited saleSendWaitMs on its sends in all (the till then counts as
    // offline); a send not waited for to its end goes on by itself (it holds the claims of its
    // records) and this fails with NetworkError, as it does with the send's own failure.
    QCoro::Task<> awaitSend(QCoro::Task<> send);
    QCoro::Task<> sendTender(std::shared_ptr<Tender> tender);
    QCoro::Task<> sendSale();
    QCoro::Task<> sendCustomer(SendsInFlight::Claim claim, QString key, std::shared_ptr<Community> customer);
    // Whether the terminal approved a payment of this dialog.
    bool holdsApprovals() const;
    std::shared_ptr<TenderType> tenderTypeOf(const Tender &tender) const;
    void refuse(const QString &message, const QString &title);

    ScreenContext &m_context;
    SaleFigures m_figures;
    std::shared_ptr<Community> m_customer;
    qint64 m_amountPaid = 0;
    qint64 m_charged = 0; // the account charge of this dialog not yet taken back
    std::shared_ptr<Community> m_chargedCustomer;
    bool m_terminalConfigured = false;
    bool m_onlineAtOpen = true;
    std::unique_ptr<NUEFTBloc> m_terminal;
    std::optional<QDeadlineTimer> m_sendPatience; // the end of the attempt's wait on its sends
    QSet<QString> m_reversalGuids;       // tenders reversed by this dialog, and their reversals
    std::size_t m_choicesTaken = 0;      // of the last attempt, when it failed
    qint64 m_accountOwed = 0;            // account tenders stored whose charge could not be written
};

// Every tender of the sale goes: approvals still held are given up and their reversals queued
// first; a tender the back end may hold stays marked until the back end has taken its removal (the
// upload pass asks again).
QCoro::Task<> deleteSaleTenders(StoreRegistry &registry, std::shared_ptr<Basket> basket);


// A sign-out or a location switch ends every unfinished payment of the till: the money a sale
// holds is that sale's, and the cashier who took it is leaving with the sale, so each payment is
// given up (SalePayment::giveUp) before the site's records are cleared; none is carried to the next
// cashier's sale. What was given up, in cents, for the cashier to be told.
QCoro::Task<qint64> giveUpUnfinishedPayments(ScreenContext context);

} // namespace vantro
