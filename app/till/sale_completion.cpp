#include "till/sale_completion.h"

#include "blocs/basket_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/doc_numbers.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/receipt_printer_bloc.h"
#include "blocs/sale_ledger.h"
#include "blocs/send_claim.h"
#include "blocs/sends_in_flight.h"
#include "blocs/store_registry.h"
#include "blocs/tender_bloc.h"
#include "blocs/tender_type_bloc.h"
#include "cardterminal/approval_advices.h"
#include "cardterminal/nueft_bloc.h"
#include "cardterminal/soap_reply.h"
#include "cardterminal/terminal_settings.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "models/basket.h"
#include "models/cents.h"
#include "models/community.h"
#include "models/number_bounds.h"
#include "models/receipt_printer.h"
#include "models/tender.h"
#include "models/tender_type.h"
#include "models/tender_type_enum.h"
#include "pdfs/document_sources.h"
#include "pdfs/pdf_viewer.h"
#include "pdfs/sale_documents.h"
#include "pdfs/tax_invoice_data.h"
#include "platform/durations.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "printing/socket_connect.h"
#include "printing/unsuccessful_receipt.h"
#include "shell/sale_write_failure.h"
#include "shell/screen_context.h"
#include "till/till_payment_complete_printing.h"
#include "till/till_payment_sources.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <cmath>

namespace vantro {

namespace sale_completion_detail {

const QString kPax = QStringLiteral("PAX");
const QString kAccount = QStringLiteral("Account");
const QString kChange = QStringLiteral("Change");
const QString kPaymentNotStoredTitle = QStringLiteral("Payment Not Stored");
const QString kSaleNotCompletedTitle = QStringLiteral("Sale Not Completed");

// A failure of this till's boxes, not of a request.
bool isLocalWriteFailure(const std::exception_ptr &failure) {
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const DbError &) {
        return true;
    } catch (...) {
        return false;
    }
}

QString nameOf(const TenderType &type) {
    return type.name.value_or(QString());
}

TenderTypeEnum kindOf(const TenderType &type) {
    return TenderTypeEnumExtension::fromValue(type.category.value_or(0));
}

qint64 centsOr0(const std::optional<double> &amount) {
    return amount ? toCents(*amount) : 0;
}

double amountOf(qint64 cents) {
    return double(cents) / 100.0;
}

QString guidOf(const Basket &basket) {
    return basket.guid.value_or(QString());
}

} // namespace sale_completion_detail

using namespace sale_completion_detail; // NOLINT: this file's own helpers

qint64 toCents(double amount) {
    if (!std::isfinite(amount))
        return 0;
    return centsOf(amount);
}

qint64 centsOfText(const QString &text) {
    QString normal = text.trimmed();
    normal.replace(QLatin1Char(','), QLatin1Char('.'));
    // Plain decimals only: "1e2" is no amount, never 100.00.
    const std::optional<double> value = plainDecimalOf(normal);
    return value ? toCents(*value) : 0;
}

QString centsText(qint64 cents) {
    return centsAmountText(cents);
}

QString cardAmountText(qint64 cents) {
    return QString::number(cents);
}

void takeTerminalFields(Tender &tender, const SoapDocument &reply) {
    tender.mid = reply.text(u"MerchantID");
    tender.tid = reply.text(u"TerminalID");
    tender.rrn = reply.text(u"RRN");
    tender.authId = reply.text(u"AuthID");
    tender.cardMasked = reply.text(u"CardNoMasked");
    tender.resCode = reply.text(u"ResponseCode");
    tender.resDesc = reply.text(u"ResponseDesc");
    tender.posEntryCode = reply.text(u"POSEntry");
    tender.cvr = reply.text(u"CVR");
    tender.identifier = reply.text(u"Identifier");
    tender.tvr = reply.text(u"TVR");
    tender.statusinfo = reply.text(u"StatusInfo");
    tender.certificate = reply.text(u"Certificate");
    tender.cvmresults = reply.text(u"CVMResults");
    tender.budgetperiod = reply.text(u"BudgetPeriod");
    tender.eftuuid = reply.text(u"UUID");
}

namespace sale_completion_detail {

// A reply that cannot be read leaves every field empty, as a reply without the elements does.
SoapDocument readReply(const QString &document) {
    try {
        return SoapDocument::parse(document);
    } catch (...) {
        debugLog(QStringLiteral("Unreadable card terminal reply: ") + errorText(std::current_exception()));
        return SoapDocument::parse(QStringLiteral("<Reply/>"));
    }
}

void copyTerminalFields(Tender &to, const Tender &from) {
    to.mid = from.mid;
    to.tid = from.tid;
    to.rrn = from.rrn;
    to.authId = from.authId;
    to.cardMasked = from.cardMasked;
    to.resCode = from.resCode;
    to.resDesc = from.resDesc;
    to.posEntryCode = from.posEntryCode;
    to.cvr = from.cvr;
    to.identifier = from.identifier;
    to.tvr = from.tvr;
    to.statusinfo = from.statusinfo;
    to.certificate = from.certificate;
    to.cvmresults = from.cvmresults;
    to.budgetperiod = from.budgetperiod;
    to.transactionType = from.transactionType;
    to.eftuuid = from.eftuuid;
}

} // namespace sale_completion_detail

SoapDocument readTerminalReply(const QString &document) {
    return readReply(document);
}

Tender failedPaymentTender(const QString &replyDocument, const GeneralSettingBloc &settings) {
    Tender tender;
    takeTerminalFields(tender, readReply(replyDocument));
    if (tender.mid.value_or(QString()).trimmed().isEmpty())
        tender.mid = firstSettingValue(settings, terminal_setting::kMerchantId).value_or(QString()).trimmed();
    if (tender.tid.value_or(QString()).trimmed().isEmpty())
        tender.tid = firstSettingValue(settings, terminal_setting::kTerminalId).value_or(QString()).trimmed();
    return tender;
}

QCoro::Task<> deleteSaleTenders(StoreRegistry &registry, std::shared_ptr<Basket> basket) {
    const QString basketGuid = guidOf(*basket);
    SaleLedger ledger(registry);
    // An approval goes only with its reversal queued: the customer's card is never left held.
    ledger.giveUpApprovals(basketGuid);
    settleAdvicesOf(registry, basket);
    auto &tenders = registry.get<TenderBloc>();
    for (const auto &tender : ledger.tendersOf(basketGuid)) {
        if (SaleLedger::owesAdvice(*tender)) {
            debugLog(QStringLiteral("A card tender whose reversal could not be queued stays with its sale"));
            continue;
        }
        bool failed = false;
        QString error;
        try {
            co_await tenders.removeTender(tender);
        } catch (...) {
            failed = true;
            error = errorText(std::current_exception());
        }
        if (failed)
            debugLog(error);
    }
}

struct SalePayment::Attempt {
    std::vector<TenderChoice> choices;
    QString reply;             // the approved card reply of this attempt
    bool approvalStored = false; // the reply is kept on its stored tender
    std::shared_ptr<Tender> pendingCard; // the card tender stored with the authorisation request
    bool completedSale = false; // completeSale has saved the sale as a sale
    bool accountCharged = false; // the customer's charge is written
};

SalePayment::SalePayment(ScreenContext &context, SaleFigures figures)
    : m_context(context)
    , m_figures(std::move(figures)) {
    m_terminalConfigured = checkNUEFTIntegration(context.registry);
    if (m_terminalConfigured)
        m_terminal = std::make_unique<NUEFTBloc>(context.registry.services());
    // What the sale holds already (a payment left by a tab, a restart or a fault) is paid: it is
    // counted, never taken again.
    const QString guid = basket() ? basket()->guid.value_or(QString()) : QString();
    SaleLedger ledger(context.registry);
    m_amountPaid = ledger.paidCents(guid);
    // An account tender whose charge was never made (a kill or a full disk came between the two
    // writes) is charged with the next attempt; the others' charges are the sale's to take back.
    for (const auto &tender : ledger.tendersOf(guid))
        if (tender->title == kAccount)
            (tender->accountCharge == 0 && !chargeApplied(*tender) ? m_accountOwed : m_charged) +=
                centsOr0(tender->amount);
}

std::shared_ptr<Community> SalePayment::saleCustomer() const {
    const QString owner = basket() ? basket()->communityGuid.value_or(QString()) : QString();
    if (owner.isEmpty())
        return nullptr;
    for (const auto &community : m_context.registry.get<CommunityBloc>().communityBox().values())
        if (community && community->guid == owner)
            return community;
    return nullptr;
}

bool SalePayment::chargeApplied(const Tender &tender) const {
    const auto customer = saleCustomer();
    return customer && tender.guid && customer->appliedCharges.value_or(QStringList()).contains(*tender.guid);
}

std::vector<std::shared_ptr<Tender>> SalePayment::tendersOwingCharge() const {
    auto owing = SaleLedger(m_context.registry).tendersOf(guidOf(*basket()));
    std::erase_if(owing, [](const auto &tender) { return tender->title != kAccount || tender->accountCharge != 0; });
    return owing;
}

void SalePayment::markAccountCharged(const std::shared_ptr<Community> &customer) {
    const auto owing = tendersOwingCharge();
    for (const auto &tender : owing) {
        tender->accountCharge = 1;
        tender->save();
    }
    if (owing.empty())
        return;
    Q_EMIT m_context.registry.get<TenderBloc>().changed();
    // The tenders say it now: the customer's note of them goes.
    if (!customer || !customer->appliedCharges || !customer->isInBox())
        return;
    QStringList applied = *customer->appliedCharges;
    for (const auto &tender : owing)
        applied.removeAll(tender->guid.value_or(QString()));
    customer->appliedCharges = applied.isEmpty() ? std::nullopt : std::optional<QStringList>(applied);
    customer->save();
}

SalePayment::~SalePayment() = default;

qint64 SalePayment::dueCents() const {
    return toCents(m_figures.total) - m_amountPaid;
}

bool SalePayment::paidInFull() const {
    const qint64 total = toCents(m_figures.total);
    return m_amountPaid != 0 && (total >= 0 ? m_amountPaid >= total : m_amountPaid <= total);
}

std::vector<std::shared_ptr<Tender>> SalePayment::saleTenders() const {
    // An authorisation still waiting for its reply is no payment yet.
    auto tenders = SaleLedger(m_context.registry).tendersOf(basket()->guid.value_or(QString()));
    std::erase_if(tenders, [](const auto &tender) {
        return TenderAdvice(tender->advice.value_or(0)) == TenderAdvice::authorising;
    });
    return tenders;
}

std::shared_ptr<TenderType> SalePayment::tenderTypeOf(const Tender &tender) const {
    for (const auto &type : m_context.registry.get<TenderTypeBloc>().tenderTypeBox().values()) {
        if (type->guid && type->guid == tender.tenderTypeGuid)
            return type;
    }
    return nullptr;
}

void SalePayment::refuse(const QString &message, const QString &title) {
    VToastError::showToast(m_context.toasts, message, title);
}

QCoro::Task<AttemptOutcome> SalePayment::completeNUEFTTransaction(std::vector<TenderChoice> choices) {
    auto self = shared_from_this();
    Attempt attempt;
    attempt.choices = std::move(choices);
    m_sendPatience.reset();
    bool failed = false;
    QString error;
    std::exception_ptr failure;
    AttemptOutcome outcome = AttemptOutcome::refused;
    const db::BoxDatabase &database = m_context.registry.services().database;
    const quint64 failedWritesBefore = database.failedWrites();
    m_choicesTaken = 0;
    QSet<QString> heldBefore;
    for (const auto &tender : SaleLedger(m_context.registry).tendersOf(guidOf(*basket())))
        heldBefore.insert(tender->guid.value_or(QString()));
    try {
        outcome = co_await runAttempt(attempt);
    } catch (...) {
        failed = true;
        failure = std::current_exception();
        error = errorText(failure);
    }
    // A write of the till's own records may fail where nothing stops the sale (the marks after a
    // send): the sale is complete at the back end or in memory, but not all of it is on this till.
    const auto tellUnstored = [&] {
        if (database.failedWrites() == failedWritesBefore)
            return;
        VToastError::showToast(
            m_context.toasts,
            QStringLiteral("The sale is complete, but this till could not store all of it (") +
                database.lastWriteFailure() +
                QStringLiteral("). Free space on the till's disk before the next sale."),
            QStringLiteral("Sale Not Stored"),
            ToastOptions{Qt::AlignCenter, scaledMs(durations().storageFailureToastMs), ToastType::Error});
    };
    if (!failed) {
        if (outcome == AttemptOutcome::completed)
            tellUnstored();
        co_return outcome;
    }

    // A write of this till's boxes that failed (a full disk) is no fault of the back end's: the
    // cashier and the log are told that the payment could not be stored here.
    const bool storedLocally = !isLocalWriteFailure(failure) && database.failedWrites() == failedWritesBefore;
    if (storedLocally)
        debugLog(QStringLiteral("An error occurred taking the payment: ") + error);
    else
        debugLog(QStringLiteral("The payment could not be stored on this till (local write failed): ") + error);
    // An approval the till could not keep on any tender is reversed from the reply at once (one
    // whose request's tender is stored is reversed from that below).
    if (!attempt.reply.isEmpty() && !attempt.approvalStored &&
        !(attempt.pendingCard && attempt.pendingCard->isInBox())) {
        const SoapDocument reply = readReply(attempt.reply);
        fireAndForget(buildAdviseReqAndSaf(m_context.registry.services(), AdvType::reverse, attempt.reply,
                                           std::nullopt, reply.text(u"RRN"), QDateTime::currentDateTime()));
    }
    // A sale saved as a sale stands: what did not reach the back end goes with the next upload
    // pass, and its card payments are finalised. Nothing of it is reversed for a send.
    if (attempt.completedSale) {
        settleAdvicesOf(m_context.registry, basket());
        m_charged = 0;
        tellUnstored();
        co_return AttemptOutcome::completed;
    }
    // The sale is still open: its payments are reversed, the card's whenever the terminal approved
    // one, whatever the health check of the opening has said since.
    const bool owesCard = !SaleLedger(m_context.registry).owedAdvicesOf(guidOf(*basket())).empty();
    // What the box holds of the payment, told before anything else: the amount it pays, and whether
    // the sale was left without it.
    const auto localCause = [&] {
        return isLocalWriteFailure(failure) ? failure
                                            : std::make_exception_ptr(DbError(database.lastWriteFailure()));
    };
    const auto tellHeld = [&](const std::exception_ptr &cause) {
        const qint64 due = dueCents();
        const QString held =
            centsText(m_amountPaid) + QStringLiteral(" is paid and stored") +
            (due > 0 ? QStringLiteral(" and ") + centsText(due) + QStringLiteral(" is still due")
                     : QStringLiteral(", but the sale was not completed"));
        tellSaleNotStored(m_context.toasts, kSaleNotCompletedTitle, held, cause);
    };
    if (usesTerminal() || holdsApprovals() || owesCard) {
        debugLog(QStringLiteral("Sending Reversal!!!!"));
        // A reversal the boxes cannot take (a full disk) leaves the payment standing as they hold it:
        // it is paid, its approvals are kept and finalised with the sale, and nothing is taken back.
        std::exception_ptr unreversed;
        try {
            co_await reverseTenders();
        } catch (...) {
            unreversed = std::current_exception();
            debugLog(QStringLiteral("Error reversing the payment: ") + errorText(unreversed));
        }
        const bool standing = takeStoredTenders(attempt, heldBefore);
        const bool writeFailed = isLocalWriteFailure(failure) || isLocalWriteFailure(unreversed) ||
                                 database.failedWrites() != failedWritesBefore;
        if (unreversed || (standing && writeFailed)) {
            tellHeld(unreversed && (isLocalWriteFailure(unreversed) || !writeFailed) ? unreversed
                                                                                     : localCause());
            co_return AttemptOutcome::failed;
        }
        co_await takeBackAccountCharge();
        if (storedLocally)
            VToastError::showToast(m_context.toasts, QStringLiteral("Sending Reversal!"),
                                   QStringLiteral("Error Syncing to the cloud"),
                                   ToastOptions{Qt::AlignCenter, 15000, ToastType::Error});
        else
            VToastError::showToast(m_context.toasts,
                                   QStringLiteral("Sending Reversal! The payment could not be stored on this "
                                                  "till (") +
                                       error + QStringLiteral(")."),
                                   kPaymentNotStoredTitle, ToastOptions{Qt::AlignCenter, 15000, ToastType::Error});
        co_return AttemptOutcome::reversed;
    }
    // The sale is still open and keeps the tenders taken so far: what they are is read from the box,
    // not from the failure, before the cashier is told anything.
    takeStoredTenders(attempt, heldBefore);
    if (!storedLocally) {
        // Nothing of this attempt's money is stored; a sale completed with what it held is told so below.
        if (m_choicesTaken == 0 && !attempt.choices.empty())
            tellSaleNotStored(m_context.toasts, kPaymentNotStoredTitle,
                              QStringLiteral("The payment was not stored"), localCause());
        else
            tellHeld(localCause());
        co_return AttemptOutcome::failed;
    }
    refuse(QStringLiteral("Something went wrong, please try again."), QStringLiteral("Error Processing Transaction"));
    co_return AttemptOutcome::failed;
}

bool SalePayment::takeStoredTenders(const Attempt &attempt, const QSet<QString> &heldBefore) {
    // The choices are stored in order, one payment tender each: those the box holds, not reversed,
    // are paid (a card tender once its approval is on it).
    bool standing = false;
    std::size_t taken = 0;
    qint64 paid = 0;
    qint64 account = 0;
    for (const auto &tender : saleTenders()) {
        const QString guid = tender->guid.value_or(QString());
        if (m_reversalGuids.contains(guid))
            continue;
        standing = true;
        if (SaleLedger::isChange(*tender))
            continue;
        paid += centsOr0(tender->amount);
        if (heldBefore.contains(guid))
            continue;
        ++taken;
        if (tender->title == kAccount)
            account += centsOr0(tender->amount);
    }
    m_amountPaid = paid;
    m_choicesTaken = std::min(taken, attempt.choices.size());
    // An account tender stored without its charge: the charge goes with the next attempt.
    if (!attempt.accountCharged)
        m_accountOwed += account;
    return standing;
}

QCoro::Task<AttemptOutcome> SalePayment::runAttempt(Attempt &attempt) {
    Basket &sale = *basket();
    if (!sale.tenderTotal || !sale.incl) {
        refuse(QStringLiteral("Something went wrong, please try again."), QStringLiteral("Error Processing Transaction"));
        co_return AttemptOutcome::refused;
    }
    // A refund line changed past what the sale sold (by an editor, or in the box) pays out no money.
    BasketBloc &baskets = m_context.registry.get<BasketBloc>();
    if (const auto excess = baskets.lineReturningTooMuch(sale)) {
        const double most = std::max(baskets.refundableQty(sale, *excess).value_or(0.0), 0.0);
        // Within its quantity, the line pays back more money than the sale took for it.
        const QString money =
            baskets.refundAmountRefusal(sale, *excess, excess->qty.value_or(0), excess->sell.value_or(0));
        if (!money.isEmpty() && std::abs(excess->qty.value_or(0)) <= most + 1e-9) {
            refuse(money, QStringLiteral("Refund Exceeds the Sale"));
            co_return AttemptOutcome::refused;
        }
        refuse(QStringLiteral(
                   "A refund can return at most %1 of line %2, as much as was sold and not yet refunded.")
                   .arg(QString::number(most), QString::number(excess->lineNumber.value_or(0))),
               QStringLiteral("Refund Exceeds the Sale"));
        co_return AttemptOutcome::refused;
    }
    // A sale whose stored tenders cover it already (its payment was left unfinished) is completed
    // with them, and nothing is taken again.
    const qint64 totalCents = toCents(*sale.incl);
    if (attempt.choices.empty() && !paidInFull()) {
        refuse(QStringLiteral("Please select a Payment Method to complete the transaction."),
               QStringLiteral("No Payment Method Selected"));
        co_return AttemptOutcome::refused;
    }
    // Amounts in their direction: a sale is paid with tenders of 0.00 or more (the card terminal is
    // never asked for a refund while selling), a refund only pays out.
    for (const auto &choice : attempt.choices) {
        const qint64 amount = centsOfText(choice.amountText);
        if (totalCents >= 0 && amount < 0) {
            refuse(QStringLiteral("A payment cannot be negative. Enter an amount of 0.00 or more for ") +
                       nameOf(*choice.type) + QLatin1Char('.'),
                   QStringLiteral("Invalid Payment Amount"));
            co_return AttemptOutcome::refused;
        }
        if (totalCents < 0 && amount > 0) {
            refuse(QStringLiteral("A refund pays money out. Enter the amount for ") + nameOf(*choice.type) +
                       QStringLiteral(" as a negative number."),
                   QStringLiteral("Invalid Payment Amount"));
            co_return AttemptOutcome::refused;
        }
    }

    qint64 cardEntry = 0;
    qint64 accountAmount = 0;
    bool hasAccount = false;
    const TenderChoice *card = nullptr;
    for (const auto &choice : attempt.choices) {
        const QString name = nameOf(*choice.type);
        if (name == kPax) {
            cardEntry += centsOfText(choice.amountText);
            card = &choice;
        } else if (name == kAccount) {
            hasAccount = true;
            accountAmount += centsOfText(choice.amountText);
        }
    }
    // A sale emptied of its goods while it held money completes nothing: what it holds goes back
    // by leaving the payment.
    if (totalCents == 0 && m_amountPaid != 0 && baskets.basketLines(guidOf(sale)).empty()) {
        refuse(QStringLiteral("This sale has no products. Leave the payment to reverse the ") +
                   centsText(m_amountPaid) + QStringLiteral(" it holds."),
               QStringLiteral("No products in basket"));
        co_return AttemptOutcome::refused;
    }
    // Card money is never handed out as change: card payments of earlier attempts that the total
    // no longer covers (a total lowered since) go back to the card by leaving the payment.
    const auto refuseCardChange = [this](const QString &message) {
        VToastError::showToast(m_context.toasts, message, QStringLiteral("Tendered Amount Exceeds Transaction Total"),
                               ToastOptions{Qt::AlignTop | Qt::AlignRight, 15000, ToastType::Error});
    };
    const qint64 storedCard = SaleLedger(m_context.registry).paidCents(guidOf(sale), kPax);
    if (totalCents >= 0 && addCents(storedCard, cardEntry) > totalCents && storedCard > 0) {
        refuseCardChange(QStringLiteral("The card payments of this sale (") + centsText(addCents(storedCard, cardEntry)) +
                         QStringLiteral(") exceed its total (") + centsText(totalCents) +
                         QStringLiteral("). PAX payments cannot include change. Add products, or leave the payment "
                                        "to reverse the card payments."));
        co_return AttemptOutcome::refused;
    }
    if (m_accountOwed != 0) {
        hasAccount = true;
        accountAmount += m_accountOwed;
    }
    const qint64 remaining = std::max<qint64>(0, toCents(*sale.incl) - m_amountPaid);
    if (cardEntry > remaining) {
        refuseCardChange(QStringLiteral("The amount entered (") + centsText(cardEntry) +
                         QStringLiteral(") exceeds the total due (") + centsText(remaining) +
                         QStringLiteral("). PAX payments cannot include change. Please reduce the amount or split "
                                        "with another payment method."));
        co_return AttemptOutcome::refused;
    }
    // A card tender without a terminal reply would be a card payment nobody authorised.
    if (card && (!usesTerminal() || card->amountText.trimmed().isEmpty())) {
        refuse(QStringLiteral("The card terminal is not available. Please choose another payment method."),
               QStringLiteral("Card Terminal Unavailable"));
        co_return AttemptOutcome::refused;
    }
    if (hasAccount) {
        if (!m_customer || !m_customer->isInBox()) {
            refuse(QStringLiteral("Please select a customer for account payment."),
                   QStringLiteral("No Customer Selected"));
            co_return AttemptOutcome::refused;
        }
        const qint64 balance = centsOr0(m_customer->currentBalance);
        const qint64 limit = centsOr0(m_customer->creditLimit);
        const bool limitOn = m_customer->dailyLimit && toCents(*m_customer->dailyLimit) == 100;
        if (limitOn && accountAmount > 0 && balance + accountAmount > limit) {
            refuse(QStringLiteral("Transaction exceeds the customer's credit limit."),
                   QStringLiteral("Credit Limit Exceeded"));
            co_return AttemptOutcome::refused;
        }
        // Without a limit, the balance still holds no more than money does: a balance beyond it
        // would be refused when read back, and the customer's account lost.
        const QString beyond =
            derivedAmountRefusal(QStringLiteral("account balance"), amountOfCents(addCents(balance, accountAmount)));
        if (!beyond.isEmpty()) {
            refuse(beyond, QStringLiteral("Credit Limit Exceeded"));
            co_return AttemptOutcome::refused;
        }
    }

    if (card) {
        const QString amountText = cardAmountText(centsOfText(card->amountText));
        // The request is in the box before it goes: a till that dies before the reply reverses
        // whatever the terminal approved at its next start.
        std::shared_ptr<TenderType> cardType = card->type;
        m_terminal->setBeforeAuthorisation([this, &attempt, cardType](const QString &request, const QString &rrn) {
            // No money and no change until the terminal approves.
            attempt.pendingCard = m_context.registry.get<TenderBloc>().addPaymentTender(
                guidOf(*basket()), cardType->guid.value_or(QString()),
                TenderTypeEnumExtension::value(kindOf(*cardType)), nameOf(*cardType), 0.0,
                [&](Tender &tender) { SaleLedger::holdAuthorisation(tender, request, rrn); });
        });
        const NuEFTResponse response = co_await m_terminal->nueftAuth(amountText);
        m_terminal->setBeforeAuthorisation({});
        const SoapDocument reply = readReply(response.document);
        debugLog(QStringLiteral("ResponseCode: ") + reply.text(u"ResponseCode") + QStringLiteral(" : ResponseDesc: ") +
                 reply.text(u"ResponseDesc"));
        if (!response.approved) {
            // A terminal that cannot be reached is said so in words; the codes go on the slip.
            const QString message =
                !response.unreachable.isEmpty()
                    ? response.unreachable
                    : reply.text(u"ResponseCode") + QStringLiteral(" - ") + reply.text(u"ResponseDesc");
            VToastError::showToast(m_context.toasts, message,
                                   (amountText.startsWith(QLatin1Char('-')) ? QStringLiteral("Refund")
                                                                            : QStringLiteral("Payment")) +
                                       QStringLiteral(" Failed"),
                                   ToastOptions{Qt::AlignCenter, 10000, ToastType::Error});
            // Declined: nothing was taken, and the request's tender goes (the terminal's own
            // reversal of a reply on its reverse list is queued by the client).
            if (attempt.pendingCard && attempt.pendingCard->isInBox()) {
                attempt.pendingCard->remove();
                Q_EMIT m_context.registry.get<TenderBloc>().changed();
            }
            attempt.pendingCard.reset();
            fireAndForget(printUnsuccessfulReceipt(response.document, amountText));
            co_return AttemptOutcome::declined;
        }
        attempt.reply = response.document;
    }

    // Everything the attempt takes is written before anything waits: the tenders (a card tender
    // with the terminal's reply and the advice it is owed), the account charge, and a sale that is
    // paid, finished in the box with its finalising advices queued. A till killed at any moment
    // from here on leaves what its next start can finish.
    qint64 paidBefore = m_amountPaid;
    for (const auto &choice : attempt.choices) {
        const qint64 amount = centsOfText(choice.amountText);
        auto kind = kindOf(*choice.type);
        // A card tender is written once, with the terminal's reply and the advice it is owed.
        std::function<void(Tender &)> approval;
        if (nameOf(*choice.type) == kPax && !attempt.reply.isEmpty())
            approval = [this, &attempt, amount](Tender &tender) {
                takeTerminalFields(tender, readReply(attempt.reply));
                tender.transactionType = amount > 0 ? QStringLiteral("00") : QStringLiteral("20");
                if (tender.rrn.value_or(QString()).isEmpty() && holdsApprovals())
                    tender.rrn = m_terminal->approvedReplies().back().first;
                SaleLedger::holdApproval(tender, attempt.reply);
            };
        if (approval && attempt.pendingCard && attempt.pendingCard->isInBox()) {
            // The request's tender takes the amount and the reply in one write.
            Tender &pending = *attempt.pendingCard;
            pending.amount = amountOf(amount);
            approval(pending);
            pending.updatedAt = QDateTime::currentDateTime();
            pending.save();
            Q_EMIT m_context.registry.get<TenderBloc>().changed();
        } else {
            // An account tender is written owing its charge; the charge below settles it.
            std::function<void(Tender &)> fill = approval;
            if (nameOf(*choice.type) == kAccount)
                fill = [](Tender &tender) { tender.accountCharge = 0; };
            storeTender(choice.type, std::move(kind), nullptr, amount, paidBefore, fill);
        }
        if (approval)
            attempt.approvalStored = true;
        paidBefore += amount;
        m_amountPaid += amount;
        sale.tenderTotal = amountOf(m_amountPaid);
    }
    sale.tenderTotal = amountOf(m_amountPaid);
    // Charged only once the checks and the authorisation have passed.
    if (hasAccount) {
        // The balance and the note of the tenders it now holds go in one write.
        QStringList applied = m_customer->appliedCharges.value_or(QStringList());
        for (const auto &tender : tendersOwingCharge())
            if (!applied.contains(tender->guid.value_or(QString())))
                applied.append(tender->guid.value_or(QString()));
        m_customer->appliedCharges = applied.isEmpty() ? std::nullopt : std::optional<QStringList>(applied);
        chargeAccountLocally(m_customer, accountAmount);
        m_accountOwed = 0;
        attempt.accountCharged = true;
    }
    // Every account tender of the sale holds its charge now (one whose balance note came before a
    // kill was not charged again): marked.
    markAccountCharged(hasAccount ? m_customer : saleCustomer());

    const bool paid = m_amountPaid >= toCents(m_figures.total);
    if (paid) {
        // What the tenders hold beyond the total is handed back: also the change of a payment
        // whose change tender a kill kept from being written.
        const qint64 total = toCents(m_figures.total);
        const qint64 excess = SaleLedger(m_context.registry).heldCents(guidOf(sale)) - total;
        if (total >= 0 && excess > 0)
            m_context.registry.get<TenderBloc>().addChangeTender(guidOf(sale), amountOf(excess));
        co_await completeSale();
        attempt.completedSale = true;
        settleAdvicesOf(m_context.registry, basket());
    }

    // Then the back end, each send waited for no longer than the attempt's patience.
    if (hasAccount)
        co_await sendAccountCharge();
    if (paid) {
        // The sale is complete in the box: a send that fails leaves it for the next upload pass.
        bool unsent = false;
        QString why;
        try {
            co_await postBasket();
            co_await sendSaleTenders();
        } catch (...) {
            unsent = true;
            why = errorText(std::current_exception());
        }
        if (unsent)
            debugLog(QStringLiteral("An error occurred saving to the cloud: ") + why);
        m_charged = 0; // the sale keeps its account charge
        co_return AttemptOutcome::completed;
    }
    VToastError::showSuccessToast(m_context.toasts,
                                  centsText(m_amountPaid) + QStringLiteral(" processed successfully, ") +
                                      centsText(dueCents()) +
                                      QStringLiteral(" is still outstanding. Please continue with another "
                                                     "payment method to complete the sale."),
                                  QStringLiteral("Payment Success"));
    co_return AttemptOutcome::partPaid;
}

std::shared_ptr<Tender> SalePayment::storeTender(const std::shared_ptr<TenderType> &type, TenderTypeEnum kind,
                                                 const std::shared_ptr<Tender> &reversing, qint64 amountCents,
                                                 qint64 paidBeforeCents, const std::function<void(Tender &)> &fill) {
    auto &tenders = m_context.registry.get<TenderBloc>();
    const QString basketGuid = basket()->guid.value_or(QString());
    const qint64 outstanding = toCents(m_figures.total) - paidBeforeCents;
    const qint64 change = amountCents > outstanding ? amountCents - outstanding : 0;
    const QString guid = type->guid.value_or(QString());
    auto title = TenderTypeEnumExtension::value(kind);
    auto name = nameOf(*type);
    const bool reversesCard = reversing && name == kPax;
    std::shared_ptr<Tender> tender = tenders.addPaymentTender(
        basketGuid, guid, title, std::move(name), amountOf(amountCents), [&](Tender &stored) {
            if (reversesCard)
                copyTerminalFields(stored, *reversing);
            if (fill)
                fill(stored);
        });
    if (change > 0)
        tenders.addChangeTender(basketGuid, amountOf(change));
    if (reversesCard) {
        debugLog(QStringLiteral("Generate new Reversal Tender: resCode:") + tender->resCode.value_or(QString()) +
                 QStringLiteral(" rrn:") + tender->rrn.value_or(QString()));
    }
    return tender;
}

QCoro::Task<> SalePayment::sendSaleTenders() {
    auto self = shared_from_this();
    const std::shared_ptr<Basket> sale = basket();
    for (const auto &tender : saleTenders()) {
        if (tender->isSynced || !SaleLedger::tenderSendable(*tender, sale.get()))
            continue;
        QCoro::Task<> send = sendTender(tender);
        co_await awaitSend(std::move(send));
    }
}

QCoro::Task<> SalePayment::completeSale() {
    Basket &sale = *basket();
    sale.excl = m_figures.subtotal;
    sale.discount = m_figures.discount;
    sale.tip = m_figures.tip;
    sale.vat = m_figures.vat;
    sale.incl = m_figures.total;
    sale.tenderChange = amountOf(toCents(m_figures.total) - centsOr0(sale.tenderTotal));
    // Counted while the sale is still open, so that it does not count itself; a number already
    // printed for it (an unsuccessful payment's slip) is its number.
    BasketBloc &baskets = m_context.registry.get<BasketBloc>();
    const QString guid = sale.guid.value_or(QString());
    const std::optional<QString> printed = baskets.reservedSaleNumber(guid);
    sale.documentNumber = printed ? *printed : generateDocNumber(m_context.registry, QStringLiteral("Sale"));
    // The number is kept for the sale until the back end holds it (BasketBloc::releaseSaleNumbers),
    // written before the sale is: a sale whose completion a damaged box takes back completes again
    // under the number on its receipt.
    if (!printed)
        baskets.reserveSaleNumber(guid, *sale.documentNumber);
    sale.status = 3;
    sale.updatedAt = QDateTime::currentDateTime();
    sale.isSynced = false;
    sale.isUploaded = false;
    sale.save();
    Q_EMIT m_context.registry.get<BasketBloc>().changed();
    co_return;
}

QCoro::Task<> SalePayment::sendTender(std::shared_ptr<Tender> tender) {
    auto self = shared_from_this();
    // A pass that started beside the sale may be sending the new tender already.
    const QString key = inFlightKey(QStringLiteral("tenderBox"), *tender);
    const SendsInFlight::Claim claim = co_await m_context.registry.sendsInFlight().claim(key);
    if (tender->isSynced)
        co_return;
    requireBackEnd(m_context.registry, QStringLiteral("the tender"));
    lendClaim(key);
    co_await m_context.registry.get<TenderBloc>().insertTenderTransporter(tender);
}

QCoro::Task<> SalePayment::postBasket() {
    auto self = shared_from_this();
    if (basket()->isSynced)
        co_return;
    // Known offline: the sale is complete in the box and goes with the next upload pass.
    requireBackEnd(m_context.registry, QStringLiteral("the sale"));
    QCoro::Task<> send = sendSale();
    co_await awaitSend(std::move(send));
}

QCoro::Task<> SalePayment::sendSale() {
    auto self = shared_from_this();
    QPointer<BasketBloc> baskets = &m_context.registry.get<BasketBloc>();
    std::shared_ptr<Basket> sale = basket();
    const BasketBloc::Lines lines = baskets->basketLines(sale->guid.value_or(QString()));
    // The whole sale is claimed before its first record goes out, so that a pass started beside it
    // sends none of them; a send of one already under way is waited for. The claims go with this
    // task, which may outlive the attempt that started it.
    SendsInFlight &sends = m_context.registry.sendsInFlight();
    std::vector<SendsInFlight::Claim> claims;
    for (const auto &line : lines) {
        const QString key = inFlightKey(QStringLiteral("basketLineBox"), *line);
        SendsInFlight::Claim claim = co_await sends.claim(key);
        claims.push_back(std::move(claim));
    }
    const QString basketKey = inFlightKey(QStringLiteral("basketBox"), *sale);
    SendsInFlight::Claim basketClaim = co_await sends.claim(basketKey);
    claims.push_back(std::move(basketClaim));
    if (sale->isSynced || !baskets)
        co_return;
    const bool created = sale->createdAt.has_value();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto &line = lines[i];
        if (line->isSynced == true)
            continue;
        if (!created && line->createdAt)
            continue;
        // Each send goes under the sale's claim of its record.
        lendClaim(inFlightKey(QStringLiteral("basketLineBox"), *line));
        if (created && line->createdAt)
            co_await baskets->updateBasketLineWBasketTransporter(line, sale);
        else
            co_await baskets->insertBasketLineWBasketTransporter(line, sale);
        if (!baskets)
            co_return;
    }
    lendClaim(basketKey);
    if (created)
        co_await baskets->updateBasketWithCreatedAtTransporter(sale);
    else
        co_await baskets->insertBasketTransporter(sale);
}

namespace sale_completion_detail {

// The least wait on the sends, however short the durations are made.
constexpr int kLeastSendWaitMs = 2000;

// One send a payment waits on. The gate opens when the send ends, when the till comes to know
// that the back end is away, or when the payment's wait is over; the payment goes on on a later
// turn of the event loop.
struct SendWatch {
    AwaitGate gate;
    QObject context; // the connection and the timer of the wait go with the watch
    bool ended = false;
    std::exception_ptr failure;
};

QCoro::Task<> watchSend(QCoro::Task<> send, std::shared_ptr<SendWatch> watch) {
    try {
        co_await std::move(send);
    } catch (...) {
        watch->failure = std::current_exception();
    }
    watch->ended = true;
    watch->gate.open();
}

// The wait resumes inside an event of the watch's own gate, which must not be destroyed under
// it: the payment lets go of the watch on a later turn of the event loop.
void releaseLater(std::shared_ptr<SendWatch> watch) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [kept = std::move(watch)] { Q_UNUSED(kept); }, Qt::QueuedConnection);
}

} // namespace sale_completion_detail

QCoro::Task<> SalePayment::awaitSend(QCoro::Task<> send) {
    auto self = shared_from_this();
    auto watch = std::make_shared<SendWatch>();
    fireAndForget(watchSend(std::move(send), watch));
    if (!m_sendPatience)
        m_sendPatience = QDeadlineTimer(std::max(kLeastSendWaitMs, scaledMs(durations().saleSendWaitMs)));
    LocalConfigBloc &config = m_context.registry.get<LocalConfigBloc>();
    if (!watch->ended && !config.knownOffline() && !m_sendPatience->hasExpired()) {
        SendWatch *waiting = watch.get();
        QObject::connect(&config, &Bloc::changed, &waiting->context, [waiting, &config] {
            if (config.knownOffline())
                waiting->gate.open();
        });
        const int left = int(std::max<qint64>(0, m_sendPatience->remainingTime()));
        QTimer::singleShot(left, &waiting->context, [waiting] { waiting->gate.open(); });
        co_await watch->gate.wait();
    }
    const bool ended = watch->ended;
    const std::exception_ptr failure = watch->failure;
    releaseLater(std::move(watch));
    if (failure)
        std::rethrow_exception(failure);
    if (ended || config.knownOffline()) {
        if (!ended)
            throw NetworkError(QStringLiteral("Device offline: the send goes on by itself"));
        co_return;
    }
    // A back end that does not take a sale in this time is no use for selling: the till counts as
    // offline, so that the next sales complete at once, until a health check finds it again.
    config.noAnswerFromBackEnd();
    throw NetworkError(QStringLiteral("The back end has not answered yet: the send goes on by itself"));
}

bool SalePayment::holdsApprovals() const {
    return m_terminal && !m_terminal->approvedReplies().empty();
}

void SalePayment::chargeAccountLocally(const std::shared_ptr<Community> &customer, qint64 cents) {
    customer->currentBalance = amountOf(centsOr0(customer->currentBalance) + cents);
    customer->isSynced = false;
    customer->isUploaded = false;
    customer->save();
    m_charged += cents;
    m_chargedCustomer = customer;
}

QCoro::Task<> SalePayment::sendAccountCharge() {
    auto self = shared_from_this();
    std::shared_ptr<Community> customer = m_chargedCustomer;
    if (!customer)
        co_return;
    // A pass's send of the customer that was under way when the balance changed carries the old
    // balance and may have marked the record synced: once it has ended the new one is unsent again.
    const QString key = inFlightKey(QStringLiteral("communityBox"), *customer);
    SendsInFlight::Claim claim = co_await m_context.registry.sendsInFlight().claim(key);
    if (customer->isSynced && customer->isInBox()) {
        customer->isSynced = false;
        customer->isUploaded = false;
        customer->save();
    }
    bool failed = false;
    QString error;
    try {
        QCoro::Task<> send = sendCustomer(std::move(claim), key, customer);
        co_await awaitSend(std::move(send));
    } catch (...) {
        failed = true;
        error = errorText(std::current_exception());
    }
    if (failed)
        debugLog(QStringLiteral("An error occurred updating community balance in cloud: ") + error);
}

QCoro::Task<> SalePayment::sendCustomer(SendsInFlight::Claim claim, QString key,
                                        std::shared_ptr<Community> customer) {
    auto self = shared_from_this();
    const SendsInFlight::Claim held = std::move(claim);
    requireBackEnd(m_context.registry, QStringLiteral("the customer's balance"));
    lendClaim(key);
    co_await m_context.registry.get<CommunityBloc>().updateCustomerTransporter(customer);
}

QCoro::Task<> SalePayment::takeBackAccountCharge() {
    if (m_charged == 0)
        co_return;
    // The customer charged: this dialog's, else the sale's (a payment left by an earlier dialog).
    if (!m_chargedCustomer || !m_chargedCustomer->isInBox()) {
        m_chargedCustomer.reset();
        const QString owner = basket()->communityGuid.value_or(QString());
        for (const auto &community : m_context.registry.get<CommunityBloc>().communityBox().values())
            if (!owner.isEmpty() && community->guid == owner) {
                m_chargedCustomer = community;
                break;
            }
        if (!m_chargedCustomer) {
            debugLog(QStringLiteral("The customer of the account charge is not stored: nothing taken back"));
            co_return;
        }
    }
    auto self = shared_from_this();
    chargeAccountLocally(m_chargedCustomer, -m_charged);
    m_charged = 0;
    co_await sendAccountCharge();
}

QCoro::Task<> SalePayment::reverseTenders() {
    auto self = shared_from_this();
    const QString basketGuid = guidOf(*basket());
    SaleLedger ledger(m_context.registry);
    // Decided before anything is written: a till killed on the way reverses on its next start.
    ledger.giveUpApprovals(basketGuid);
    // A tender reversed by an earlier failure, and the reversal itself, are not reversed again.
    const auto tenders = saleTenders();
    for (const auto &tender : tenders) {
        const QString guid = tender->guid.value_or(QString());
        if (m_reversalGuids.contains(guid))
            continue;
        debugLog(QStringLiteral("Create reverse tender: ") + tender->title.value_or(QString()) +
                 QStringLiteral(" - ") + tender->tenderTypeGuid.value_or(QString()) + QStringLiteral(" - ") +
                 QString::number(tender->amount.value_or(0)));
        std::shared_ptr<TenderType> type = tenderTypeOf(*tender);
        bool failed = false;
        QString error;
        try {
            if (!type)
                throw NoElementError(QStringLiteral("Tender type not found"));
            const TenderTypeEnum kind = kindOf(*type);
            const qint64 reversedCents = -centsOr0(tender->amount);
            std::shared_ptr<Tender> reversal = storeTender(type, kind, tender, reversedCents, 0);
            m_reversalGuids.insert(reversal->guid.value_or(QString()));
        } catch (...) {
            failed = true;
            error = errorText(std::current_exception());
        }
        if (failed) {
            debugLog(QStringLiteral("Error reversing tender: ") + error);
            continue;
        }
        m_reversalGuids.insert(guid);
    }
    // What stays paid: the tenders that are neither reversed nor reversals, change left out. A
    // tender stored by an attempt that failed before it counted the tender is reversed as well.
    qint64 standing = 0;
    for (const auto &tender : saleTenders()) {
        if (!m_reversalGuids.contains(tender->guid.value_or(QString())) && tender->title != kChange)
            standing += centsOr0(tender->amount);
    }
    m_amountPaid = standing;
    m_accountOwed = 0;
    basket()->tenderTotal = amountOf(m_amountPaid);
    settleAdvicesOf(m_context.registry, basket());
    co_return;
}

QCoro::Task<LeaveOutcome> SalePayment::leave() {
    auto self = shared_from_this();
    m_sendPatience.reset();
    const bool owesCard = !SaleLedger(m_context.registry).owedAdvicesOf(guidOf(*basket())).empty();
    if (m_amountPaid != 0 && (m_terminalConfigured || owesCard)) {
        basket()->status = 1;
        basket()->save();
        co_await reverseTenders();
        co_await takeBackAccountCharge();
        co_return LeaveOutcome::reversed;
    }
    co_await giveUp();
    basket()->status = 1;
    basket()->save();
    co_return LeaveOutcome::closed;
}

QCoro::Task<> SalePayment::giveUp() {
    auto self = shared_from_this();
    std::shared_ptr<Basket> sale = basket();
    co_await deleteSaleTenders(m_context.registry, std::move(sale));
    m_amountPaid = 0;
    m_accountOwed = 0;
    co_await takeBackAccountCharge();
}

QCoro::Task<qint64> giveUpUnfinishedPayments(ScreenContext context) {
    qint64 given = 0;
    for (const auto &sale : SaleLedger(context.registry).unfinishedPayments()) {
        SaleFigures figures;
        figures.basket = sale;
        figures.total = sale->incl.value_or(0);
        auto payment = std::make_shared<SalePayment>(context, std::move(figures));
        debugLog(QStringLiteral("Giving up the unfinished payment of ") + guidOf(*sale) +
                 QStringLiteral(": ") + centsText(payment->amountPaidCents()));
        given = addCents(given, payment->amountPaidCents());
        co_await payment->giveUp();
    }
    co_return given;
}

QCoro::Task<> SalePayment::printUnsuccessfulReceipt(QString replyDocument, QString amountText) {
    auto self = shared_from_this();
    StoreRegistry &registry = m_context.registry;
    const BasketBloc::Lines lines = registry.get<BasketBloc>().basketLines(basket()->guid.value_or(QString()));
    const Tender reply = failedPaymentTender(replyDocument, registry.get<GeneralSettingBloc>());
    const auto printers = registry.get<ReceiptPrinterBloc>().receiptPrinterBox().values();
    std::shared_ptr<const DocumentListSources> sources = saleDocumentSources(registry);
    Basket sale = *basket();
    // The open basket's number is only the till's count of open sales (every first basket is -1):
    // the slip carries the number the sale is to have, so that it can be found again. That number
    // is kept for the sale, parked or not (stored, so across a restart too), and a second slip
    // carries it again. A number that could not be stored is not printed.
    BasketBloc &baskets = registry.get<BasketBloc>();
    const QString guid = sale.guid.value_or(QString());
    try {
        const std::optional<QString> printed = baskets.reservedSaleNumber(guid);
        sale.documentNumber = printed ? *printed : generateDocNumber(registry, QStringLiteral("Sale"));
        baskets.reserveSaleNumber(guid, *sale.documentNumber);
    } catch (...) {
        reportDocumentFailure(m_context.toasts, QStringLiteral("Error numbering the unsuccessful transaction: "),
                              errorText(std::current_exception()));
        co_return;
    }
    if (!printers.empty()) {
        PrinterStreamBuilder build = [&](const ReceiptPrinter &printer) {
            const RecordListSources &records = sources->records();
            return buildUnsuccessfulReceipt(amountText, sale, lines, printer, records, records, records,
                                            reply, records);
        };
        QString errorPrefix = QStringLiteral("Error printing receipt: ");
        PrintFailureNotice notice{&m_context.toasts, QStringLiteral("unsuccessful payment receipt")};
        co_await printOnEachPrinter(m_context.platform.printers, printers, std::move(build),
                                    std::move(errorPrefix), std::move(notice));
        co_return;
    }
    bool failed = false;
    QString error;
    try {
        const auto documentStores = sources->stores();
        TaxInvoiceDTO data = co_await prepareTaxInvoiceData(sale, lines, documentStores);
        PdfViewer viewer(m_context.platform.documentsFolder, m_context.platform.fileOpener);
        co_await viewUnsuccessfulTransactionPdf(viewer, std::move(data), reply, amountText);
    } catch (...) {
        failed = true;
        error = errorText(std::current_exception());
    }
    if (failed)
        reportDocumentFailure(m_context.toasts,
                              QStringLiteral("Error showing the unsuccessful transaction: "), error);
}

} // namespace vantro
