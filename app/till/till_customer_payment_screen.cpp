/*
 * Takes a payment onto a customer's account, from the dialog to the stored and sent records. The
 * modal function shows the screen, which gathers customer, amount, reference and method and hands
 * them to the payment object. That object builds a record, charges the terminal when the method
 * calls for it, stores record, tender and balance, and sends them after success. A failed or
 * declined attempt is removed again. The record and tender members describe one attempt at a time,
 * so the screen's busy flag must keep a second from starting. Coroutines hold the payment object
 * alive even if the screen goes.
 */
#include "till/till_customer_payment_screen.h"

#include "blocs/basket_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/doc_numbers.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/receipt_printer_bloc.h"
#include "blocs/sale_ledger.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/tender_bloc.h"
#include "blocs/tender_type_bloc.h"
#include "blocs/user_bloc.h"
#include "cardterminal/approval_advices.h"
#include "cardterminal/nueft_bloc.h"
#include "cardterminal/soap_reply.h"
#include "cardterminal/terminal_settings.h"
#include "components/dialog_presenter.h"
#include "components/theme/font_scale.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "models/basket.h"
#include "models/cents.h"
#include "models/community.h"
#include "models/local_config.h"
#include "models/number_bounds.h"
#include "models/receipt_printer.h"
#include "models/site.h"
#include "models/tender.h"
#include "models/tender_type.h"
#include "models/tender_type_enum.h"
#include "models/user.h"
#include "pdfs/document_sources.h"
#include "pdfs/pdf_viewer.h"
#include "pdfs/unsuccessful_account_payment_data.h"
#include "pdfs/unsuccessful_account_payment_pdf.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "printing/unsuccessful_receipt.h"
#include "shell/connection_check.h"
#include "shell/invalid_session.h"
#include "shell/product_pickers.h"
#include "shell/screen_context.h"
#include "till/customer_editor_hook.h"
#include "till/product_card.h"
#include "till/sale_completion.h"
#include "till/till_dialogs.h"
#include "till/till_payment.h"
#include "till/till_payment_complete.h"
#include "till/till_payment_complete_printing.h"
#include "till/till_payment_sources.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

namespace vantro {

namespace till_customer_payment_detail {

// This name and the next are compared with the tender type's own name, case included, so they must
// match the stored names exactly.
const QString kPaxMethod = QStringLiteral("PAX");
const QString kAccountMethod = QStringLiteral("Account");
const QString kFailedMessage = QStringLiteral("Failed to process Customer Account Payment, please try again");
constexpr int kNarrowWidth = 700;

// Turns whole cents back into the stored form: 1250 becomes 12.5.
double moneyOf(qint64 cents) {
    return double(cents) / 100.0;
}

// A missing amount counts as zero, so a customer without a balance starts from 0.
qint64 centsOf(const std::optional<double> &amount) {
    return amount ? toCents(*amount) : 0;
}

// An empty text is treated like a missing one, and both give the fallback.
QString textOr(const std::optional<QString> &text, const QString &fallback) {
    return text && !text->isEmpty() ? *text : fallback;
}

// Logs the error of a routine that must not stop what follows; what it returns is not needed.
template <class T> QCoro::Task<> loggedOnFailure(QCoro::Task<T> task, QString prefix) {
    bool failed = false;
    QString error;
    try {
        co_await std::move(task);
    } catch (...) {
        // The text has to be taken here, while the exception is still the current one; the
        // caller's next step then runs as if the task had succeeded.
        failed = true;
        error = errorText(std::current_exception());
    }
    if (failed)
        debugLog(prefix + error);
}

QLabel *sectionLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

} // namespace till_customer_payment_detail

using namespace till_customer_payment_detail; // NOLINT: this file's own helpers

// ---- The payment ----

CustomerPayment::CustomerPayment(ScreenContext &context)
    : m_context(context) {
    m_terminalConfigured = checkNUEFTIntegration(context.registry);
    // Made at opening, while the online flag still holds its opening value.
    if (m_terminalConfigured && m_onlineAtOpen)
        m_terminal = std::make_unique<NUEFTBloc>(context.registry.services());
}

// Defined here, where NUEFTBloc is a complete type, because destroying the owning pointer to it
// needs the full definition.
CustomerPayment::~CustomerPayment() = default;

// The cashier sees the same words whatever went wrong; complete() and payByCard() write the actual
// error to the log before calling this.
void CustomerPayment::showFailure() {
    VToastError::showToast(m_context.toasts, kFailedMessage, QStringLiteral("Error"),
                           ToastOptions{Qt::AlignTop | Qt::AlignRight, 4000, ToastType::Warning});
}

// Builds the record in memory only; storePayment() puts it in the box. Without a signed-in site it
// throws, which complete() turns into a failed outcome. The customer must not be null, which
// complete() has checked by then.
std::shared_ptr<Basket> CustomerPayment::createCustomerPayment(const CustomerPaymentInput &input) {
    StoreRegistry &registry = m_context.registry;
    std::shared_ptr<Site> site;
    for (const auto &candidate : registry.get<SiteBloc>().siteBox().values()) {
        if (candidate->isSignedIn == true) {
            site = candidate;
            break;
        }
    }
    if (!site)
        throw NoElementError(QString::fromLatin1(kNoElementText));
    // The dialog may pass a blank user when nobody was signed in at opening, so an empty guid is
    // handled like a missing cashier and the current user is asked for instead.
    QString cashierGuid = input.cashier ? input.cashier->guid.value_or(QString()) : QString();
    if (cashierGuid.isEmpty())
        cashierGuid = currentUser(registry.get<UserBloc>().userBox())->guid.value_or(QString());

    auto record = std::make_shared<Basket>();
    record->id = newLocalId();
    // The guid is set before anything is stored because the tender refers to its record by it, and
    // discardAttempt() finds leftover tenders the same way.
    record->guid = newGuid();
    record->sguid = textOr(site->guid, QStringLiteral("0000"));
    record->status = 5;
    record->documentNumber = generateDocNumber(registry, QStringLiteral("Account Payment"));
    const double amount = moneyOf(input.amountCents);
    // The three totals get the same figure, so 15000 cents gives 150.0 in each and the single
    // tender covers the record in full.
    record->excl = amount;
    record->incl = amount;
    record->tenderTotal = amount;
    record->note = input.reference;
    record->communityGuid = input.customer->guid.value_or(QString());
    record->cashierGuid = cashierGuid;
    record->updatedAt = QDateTime::currentDateTime();
    return record;
}

// Needs m_record to be set. The fill callback lets the card path add the terminal's fields to the
// tender as part of storing it; other methods leave it out.
std::shared_ptr<Tender> CustomerPayment::storePayment(const CustomerPaymentInput &input, qint64 category,
                                                      const std::function<void(Tender &)> &fill) {
    auto &tenders = m_context.registry.get<TenderBloc>();
    // The record, its tender (a card's with the terminal's reply and the advice it is owed) and the
    // customer's balance are written together, before anything is sent: an upload pass never finds
    // an account payment whose money was not taken, and a kill leaves all three or the first two.
    std::shared_ptr<Basket> record = m_record;
    m_context.registry.get<BasketBloc>().basketBox().add(record);
    Q_EMIT m_context.registry.get<BasketBloc>().changed();
    const QString guid = record->guid.value_or(QString());
    const QString methodGuid = input.method->guid.value_or(QString());
    const QString name = input.method->name.value_or(QString());
    std::shared_ptr<Tender> tender =
        tenders.addPaymentTender(guid, methodGuid, category, name, record->incl.value_or(0), fill);
    // Set only once the tender call has returned. If that call throws, m_tender stays null, and
    // payByCard() uses this to choose how the money is given back.
    m_tender = tender;
    if (const auto &customer = input.customer) {
        // The subtraction is done in cents to keep binary fractions out of the balance: 200.00
        // less a payment of 50.00 is 20000 - 5000 = 15000, stored as 150.0. A negative payment
        // raises the balance.
        customer->currentBalance = moneyOf(centsOf(customer->currentBalance) - centsOf(record->incl));
        // The flags are cleared before save(), so the stored customer is already marked as changed
        // and still to be sent.
        customer->isSynced = false;
        customer->isUploaded = false;
        customer->save();
    }
    return tender;
}

// Runs one attempt from checks to sending. A refused input writes nothing, a declined card or an
// error ends with the attempt discarded, and a completed payment is stored before any of it is
// sent. The input is taken by value, as it must last through the waits.
QCoro::Task<CustomerPaymentOutcome> CustomerPayment::complete(CustomerPaymentInput input) {
    // Keeps this object alive across the waits, which requires it to be owned by a shared_ptr; the
    // screen makes it with make_shared.
    auto self = shared_from_this();
    // Dropped so that a failure before storing is not taken to have a tender from an earlier
    // attempt.
    m_tender = nullptr;
    // Zero is refused but a negative amount passes, matching the signed amount field. The customer
    // must still be in its box, since storePayment() saves the new balance there.
    if (!input.method || input.amountCents == 0 || !input.customer || !input.customer->isInBox()) {
        VToastError::showToast(m_context.toasts, kFailedMessage, QStringLiteral("Check that all fields are filled"),
                               ToastOptions{Qt::AlignTop | Qt::AlignRight, 4000, ToastType::Warning});
        co_return CustomerPaymentOutcome::refused;
    }

    bool failed = false;
    QString error;
    CustomerPaymentOutcome outcome = CustomerPaymentOutcome::failed;
    try {
        m_record = createCustomerPayment(input);
        const TenderTypeEnum kind = TenderTypeEnumExtension::fromValue(input.method->category.value_or(0));
        const qint64 category = TenderTypeEnumExtension::value(kind);
        // Both conditions are needed for the card path. With any other method, or without a usable
        // terminal, the payment is recorded directly.
        if (usesTerminal() && input.method->name == kPaxMethod) {
            outcome = co_await payByCard(input, category);
        } else {
            storePayment(input, category);
            outcome = CustomerPaymentOutcome::completed;
        }
    } catch (...) {
        // Only noted here, because a coroutine cannot await inside a catch handler and
        // discardAttempt() has to be awaited.
        failed = true;
        error = errorText(std::current_exception());
    }
    if (failed) {
        debugLog(QStringLiteral("Error generating customer payment tender: ") + error);
        co_await discardAttempt();
        showFailure();
        co_return CustomerPaymentOutcome::failed;
    }
    // Sending comes last and cannot change the outcome: a send that throws is logged, and the
    // payment stays completed in the local store.
    if (outcome == CustomerPaymentOutcome::completed)
        co_await sendPayment(input.customer);
    co_return outcome;
}

// Asks the terminal first and stores afterwards, so a decline leaves no record behind. The input
// is a reference into the frame of complete(), which stays suspended on this call until it ends.
QCoro::Task<CustomerPaymentOutcome> CustomerPayment::payByCard(const CustomerPaymentInput &input, qint64 category) {
    auto self = shared_from_this();
    const QString amountText = cardAmountText(input.amountCents);
    const NuEFTResponse response = co_await m_terminal->nueftAuth(amountText);
    const SoapDocument reply = readTerminalReply(response.document);
    const QString code = reply.text(u"ResponseCode");
    const QString description = reply.text(u"ResponseDesc");
    debugLog(QStringLiteral("ResponseCode: ") + code + QStringLiteral(" : ResponseDesc: ") + description);
    if (!response.approved) {
        // A terminal that cannot be reached is said so in words; the codes go on the slip.
        const QString message = !response.unreachable.isEmpty() ? response.unreachable
                                                                : code + QStringLiteral(" - ") + description;
        VToastError::showToast(m_context.toasts, message, QStringLiteral("Payment Failed"),
                               ToastOptions{Qt::AlignCenter, 10000, ToastType::Error});
        // Started before discardAttempt(), which empties m_record. The slip's coroutine takes its
        // own copy of the record, so it can print on while the attempt is being removed.
        fireAndForget(printUnsuccessfulReceipt(response.document, amountText, *m_record));
        co_await discardAttempt();
        co_return CustomerPaymentOutcome::declined;
    }

    bool failed = false;
    QString error;
    const QString approved = response.document;
    // The first part of the newest approved reply, or nothing when the terminal object holds none.
    // It fills in for a reply that carries no reference of its own and goes along when the money
    // is given back.
    const std::optional<QString> fallbackRrn =
        m_terminal->approvedReplies().empty() ? std::nullopt : std::optional(m_terminal->approvedReplies().back().first);
    try {
        // The callback captures locals by reference, and this call is not awaited, so they are all
        // still there while it runs.
        storePayment(input, category, [&](Tender &tender) {
            takeTerminalFields(tender, reply);
            // The code follows the sign of the amount: 50.00 is 5000 cents and gives 00, while
            // -50.00 gives 20. Zero does not get this far, as complete() refuses it.
            tender.transactionType = centsOf(tender.amount) > 0 ? QStringLiteral("00") : QStringLiteral("20");
            // The reply's own value wins; the fallback is used only where that is missing or
            // empty.
            if (tender.rrn.value_or(QString()).isEmpty() && fallbackRrn)
                tender.rrn = *fallbackRrn;
            SaleLedger::holdApproval(tender, approved);
        });
    } catch (...) {
        failed = true;
        error = errorText(std::current_exception());
    }
    StoreRegistry &registry = m_context.registry;
    if (failed) {
        // The money was authorised but no payment can be recorded: give it back, from the stored
        // tender when it is there, else from the reply.
        debugLog(QStringLiteral("Error storing the account payment: ") + error);
        // This branch covers a failure after the tender was stored, for instance while saving the
        // customer's balance. If storing the tender itself threw, m_tender is null and the reply
        // is used instead.
        if (m_tender && m_tender->isInBox() && m_record) {
            SaleLedger(registry).giveUpApprovals(m_record->guid.value_or(QString()));
            settleAdvicesOf(registry, m_record);
        } else {
            fireAndForget(buildAdviseReqAndSaf(registry.services(), AdvType::reverse, approved, std::nullopt,
                                               fallbackRrn.value_or(QString()), QDateTime::currentDateTime()));
        }
        // Must follow the steps above, since they work from the stored tender and record that this
        // call removes.
        co_await discardAttempt();
        showFailure();
        co_return CustomerPaymentOutcome::failed;
    }
    // The account payment is finished in the box: its approval is finalised.
    settleAdvicesOf(registry, m_record);
    co_return CustomerPaymentOutcome::completed;
}

// Sends the customer, then the record, then the tender. A step that throws is logged and the next
// is still tried, but the tender goes only if tenderSendable() accepts it with its record.
QCoro::Task<> CustomerPayment::sendPayment(std::shared_ptr<Community> customer) {
    auto self = shared_from_this();
    StoreRegistry &registry = m_context.registry;
    // Local copies, so that the sends below keep to this attempt whatever happens to the members
    // during the waits.
    std::shared_ptr<Basket> record = m_record;
    std::shared_ptr<Tender> tender = m_tender;
    // Known offline: the balance and the record wait for the next upload pass.
    if (registry.get<LocalConfigBloc>().knownOffline()) {
        debugLog(QStringLiteral("Device offline: the account payment waits for the next upload"));
        co_return;
    }
    if (customer) {
        QCoro::Task<> update = registry.get<CommunityBloc>().updateCustomerTransporter(customer);
        const QString message = QStringLiteral("An error occurred updating community balance in cloud: ");
        co_await loggedOnFailure(std::move(update), message);
    }
    // An upload pass may have sent the record while the customer was being updated; either mark
    // then prevents a second insert.
    if (!record->createdAt && !record->isSynced) {
        QCoro::Task<> insert = registry.get<BasketBloc>().insertBasketTransporter(record);
        const QString message = QStringLiteral("An error occurred storing the basket to the cloud: ");
        co_await loggedOnFailure(std::move(insert), message);
    }
    // The tender goes with its record: once the back end holds it (else with a later upload pass).
    if (tender && tender->isInBox() && !tender->isSynced && SaleLedger::tenderSendable(*tender, record.get())) {
        QCoro::Task<> send = registry.get<TenderBloc>().insertTenderTransporter(tender);
        const QString prefix = QStringLiteral("Error saving tender to the cloud: ");
        co_await loggedOnFailure(std::move(send), prefix);
    }
}

// Removes what the current attempt stored, tenders first and their record last. Errors are logged
// and the removal goes on.
QCoro::Task<> CustomerPayment::discardAttempt() {
    auto self = shared_from_this();
    // Both members are emptied before the first wait, so a second call finds no record and returns
    // at once instead of removing the same things twice.
    std::shared_ptr<Basket> record = std::exchange(m_record, nullptr);
    std::shared_ptr<Tender> own = std::exchange(m_tender, nullptr);
    if (!record)
        co_return;
    StoreRegistry &registry = m_context.registry;
    auto &tenderStore = registry.get<TenderBloc>();
    // The attempt's tender, also when it is no longer in its box, and any other of the record.
    std::vector<std::shared_ptr<Tender>> tenders;
    if (own)
        tenders.push_back(own);
    for (const auto &tender : tenderStore.tenderBox().values()) {
        // The attempt's own tender is already in the list, so it is passed over here and not
        // removed twice.
        if (tender != own && tender->basketGuid == record->guid)
            tenders.push_back(tender);
    }
    for (const auto &tender : tenders) {
        // One the back end may hold stays marked until it has taken the removal.
        QCoro::Task<bool> removal = tenderStore.removeTender(tender);
        const QString prefix = QStringLiteral("Error deleting customer payment tender: ");
        co_await loggedOnFailure(std::move(removal), prefix);
    }
    // After a declined card the record was never put in the box, so there is nothing to delete.
    if (!record->isInBox())
        co_return;
    // An upload pass may have sent the record in the meantime.
    const QString prefix = QStringLiteral("Error deleting customer payment basket: ");
    // The back end is asked first and the local record goes next, even when that request threw.
    if (record->isSynced) {
        QCoro::Task<bool> send = registry.get<BasketBloc>().deleteBasketTransporter(record);
        co_await loggedOnFailure(std::move(send), prefix);
    }
    QCoro::Task<StoreWrite> removal = registry.get<BasketBloc>().deleteBasket(record);
    co_await loggedOnFailure(std::move(removal), prefix);
}

// Called when the cashier closes the dialog; after a failed or declined attempt the record is
// already gone and this does nothing.
QCoro::Task<> CustomerPayment::leave() {
    co_await discardAttempt();
}

// Puts the failed payment on paper when receipt printers are set up, and otherwise shows it as a
// PDF. It runs beside the caller, so the arguments are copies that do not depend on the attempt.
QCoro::Task<> CustomerPayment::printUnsuccessfulReceipt(QString replyDocument, QString amountText, Basket record) {
    auto self = shared_from_this();
    StoreRegistry &registry = m_context.registry;
    // This tender is made from the terminal's reply just for the slip and is not added to the box.
    const Tender reply = failedPaymentTender(replyDocument, registry.get<GeneralSettingBloc>());
    const auto printers = registry.get<ReceiptPrinterBloc>().receiptPrinterBox().values();
    std::shared_ptr<const DocumentListSources> sources = saleDocumentSources(registry);
    if (!printers.empty()) {
        // The builder captures locals by reference, which holds because the printing is awaited
        // below before they go out of scope.
        PrinterStreamBuilder build = [&](const ReceiptPrinter &printer) {
            const RecordListSources &records = sources->records();
            return buildUnsuccessfulAccountPaymentReceipt(amountText, record, printer, records, records,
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
        const BasketFields &basketFields = record;
        const auto documentStores = sources->stores();
        UnsuccessfulAccountPaymentDTO data =
            co_await prepareUnsuccessfulAccountPaymentData(basketFields, documentStores);
        // The name is made before the next line moves the data away, as it needs the document
        // number.
        const QString fileName = numberedPdfName(QStringLiteral("unsuccessful_account_payment"), data.documentNumber);
        QByteArray bytes = co_await generateUnsuccessfulAccountPaymentPdf(std::move(data), reply, amountText);
        // Awaited here, so that the viewer outlives the showing.
        PdfViewer viewer(m_context.platform.documentsFolder, m_context.platform.fileOpener);
        co_await viewer.platformSpecificViewPdf(std::move(bytes), fileName);
    } catch (...) {
        failed = true;
        error = errorText(std::current_exception());
    }
    if (failed)
        reportDocumentFailure(m_context.toasts,
                              QStringLiteral("Error showing the unsuccessful account payment: "), error);
}

// ---- The dialog ----

TillCustomerPaymentScreen::TillCustomerPaymentScreen(ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context) {
    setObjectName(QStringLiteral("TillCustomerPaymentScreen"));
    // The order matters: buildLayout() reads the cashier and the payment methods, and the
    // connection check takes its own hold on m_payment, so these must be set first.
    loadTenderTypes();
    pickCashier();
    m_payment = std::make_shared<CustomerPayment>(context);
    fireAndForget(checkConnectionAtOpen());
    m_images = new ProductImageCache(this);
    // A picture may not be at hand when the card is first built; the card then shows initials and
    // is rebuilt once the picture arrives.
    connect(m_images, &ProductImageCache::pictureArrived, this, [this] { rebuildCustomer(); });
    buildLayout();
}

TillCustomerPaymentScreen::~TillCustomerPaymentScreen() = default;

// Read once at opening, so the tiles keep the same payment methods for as long as the dialog is
// open.
void TillCustomerPaymentScreen::loadTenderTypes() {
    m_methods = m_context.registry.get<TenderTypeBloc>().tenderTypeBox().values();
}

void TillCustomerPaymentScreen::pickCashier() {
    for (const auto &user : m_context.registry.get<UserBloc>().userBox().values()) {
        if (user->isSignedIn == true) {
            m_cashier = user;
            return;
        }
    }
    // A blank user keeps m_cashier from being null, which buildLayout() relies on when it reads
    // the guid.
    m_cashier = std::make_shared<User>();
}

// The payment is held separately from the screen. If the screen is closed during the check, the
// result is dropped.
QCoro::Task<> TillCustomerPaymentScreen::checkConnectionAtOpen() {
    QPointer<TillCustomerPaymentScreen> self(this);
    StoreRegistry &registry = m_context.registry;
    std::shared_ptr<CustomerPayment> payment = m_payment;
    auto hooks = sessionHooksFor(m_context.router);
    co_await checkConnection(registry, this, std::move(hooks));
    if (!self)
        co_return;
    const auto configs = registry.get<LocalConfigBloc>().localConfigBox().values();
    // A store without any local config counts as offline.
    payment->setOnlineAtOpen(configs.empty() ? false : configs.front()->isOnline);
}

// Both fields are compared as text, so a community with either one unset is not offered.
std::vector<std::shared_ptr<Community>> TillCustomerPaymentScreen::offeredCustomers() const {
    std::vector<std::shared_ptr<Community>> offered;
    for (const auto &community : m_context.registry.get<CommunityBloc>().communityBox().values()) {
        if (community->type == QStringLiteral("0") && community->live == QStringLiteral("1"))
            offered.push_back(community);
    }
    return offered;
}

void TillCustomerPaymentScreen::buildLayout() {
    const TillDialogFrame frame =
        buildTillDialogFrame(this, QStringLiteral("Account Payment"), [this] { fireAndForget(leave()); });
    QWidget *body = frame.body;
    QVBoxLayout *column = frame.column;
    m_body = body;
    frame.title->setObjectName(QStringLiteral("customerPaymentTitle"));

    // The cashier moves below the title on narrow windows.
    column->removeItem(frame.titleRow);
    // A layout that still has a parent cannot be added to another one, so the title row is
    // released before it goes into the header box.
    frame.titleRow->setParent(nullptr);
    m_headerBox = new QVBoxLayout;
    // The title row has to stay the first item here, because rebuildHeader() fetches it by
    // position.
    m_headerBox->addLayout(frame.titleRow);
    column->addLayout(m_headerBox);
    m_cashierPicker = tillCashierPicker(m_context.registry, m_cashier->guid.value_or(QString()), body);
    // The activated signal comes from the user's choice, not from setting the index in code. An
    // entry without a guid, or one no longer in the box, leaves the cashier as it was.
    connect(m_cashierPicker, &QComboBox::activated, this, [this](int index) {
        const QString guid = m_cashierPicker->itemData(index).toString();
        for (const auto &user : m_context.registry.get<UserBloc>().userBox().values()) {
            if (!guid.isEmpty() && user->guid == guid) {
                m_cashier = user;
                return;
            }
        }
    });

    column->addWidget(sectionLabel(QStringLiteral("Select Customer"), body));
    m_customerBox = new QVBoxLayout;
    column->addLayout(m_customerBox);

    // Amount and reference, side by side or one above the other.
    auto *fields = new QWidget(body);
    // A box layout is used because its direction can be switched in place, so rebuildFields()
    // needs no new widgets and typed text survives a resize.
    auto *fieldsLayout = new QBoxLayout(QBoxLayout::LeftToRight, fields);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    auto *amountColumn = new QVBoxLayout;
    amountColumn->addWidget(sectionLabel(QStringLiteral("Amount"), fields));
    m_amount = new VTextFieldCurrency(fields);
    // The signed kind lets a negative amount be entered, which raises the customer's balance
    // instead of lowering it.
    m_amount->setNumberKind(NumberKind::SignedMoney);
    m_amount->setObjectName(QStringLiteral("amountField"));
    m_amount->setPlaceholderText(QStringLiteral("0.00"));
    m_amount->setText(QStringLiteral("0.00"));
    amountColumn->addWidget(m_amount);
    auto *referenceColumn = new QVBoxLayout;
    referenceColumn->addWidget(sectionLabel(QStringLiteral("Reference"), fields));
    m_reference = new VTextField(fields);
    m_reference->setObjectName(QStringLiteral("referenceField"));
    m_reference->setPlaceholderText(QStringLiteral("Enter..."));
    referenceColumn->addWidget(m_reference);
    fieldsLayout->addLayout(amountColumn, 1);
    fieldsLayout->addLayout(referenceColumn, 1);
    m_fieldsBox = new QVBoxLayout;
    m_fieldsBox->addWidget(fields);
    column->addLayout(m_fieldsBox);

    column->addWidget(sectionLabel(QStringLiteral("Select Payment Method"), body));
    auto *gridBox = new QWidget(body);
    m_grid = new QGridLayout(gridBox);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(10);
    column->addWidget(gridBox);

    m_completeButton =
        new VButtonPrimaryLarge(QStringLiteral("Complete Payment"), [this] { fireAndForget(completePayment()); }, body);
    m_completeButton->setObjectName(QStringLiteral("completePaymentButton"));
    column->addWidget(m_completeButton);
    m_progress = newBusyIndicator(body);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // These fill the boxes made above, so they come last. They use the opening value of m_narrow,
    // and resizeEvent() rearranges things if the real width disagrees.
    rebuildHeader();
    rebuildCustomer();
    rebuildFields();
    rebuildGrid();
    refreshButton();
}

void TillCustomerPaymentScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const bool narrow = event->size().width() < kNarrowWidth;
    // Work is done only when the limit is crossed: going from 720 to 690 rearranges the dialog,
    // going on to 650 does not.
    if (narrow != m_narrow) {
        m_narrow = narrow;
        rebuildHeader();
        rebuildFields();
        rebuildGrid();
    }
}

void TillCustomerPaymentScreen::rebuildHeader() {
    auto *titleRow = qobject_cast<QHBoxLayout *>(m_headerBox->itemAt(0)->layout());
    // The picker is taken out of both places, whichever it was in; removing it from a layout that
    // does not hold it has no effect.
    titleRow->removeWidget(m_cashierPicker);
    m_headerBox->removeWidget(m_cashierPicker);
    if (m_narrow) {
        // Undoes setFixedWidth(), which had pinned both the minimum and the maximum, so that the
        // picker can fill the narrow row.
        m_cashierPicker->setMinimumWidth(0);
        m_cashierPicker->setMaximumWidth(QWIDGETSIZE_MAX);
        m_headerBox->addWidget(m_cashierPicker);
    } else {
        m_cashierPicker->setFixedWidth(250);
        titleRow->addWidget(m_cashierPicker);
    }
}

void TillCustomerPaymentScreen::rebuildFields() {
    auto *fields = m_fieldsBox->itemAt(0)->widget();
    static_cast<QBoxLayout *>(fields->layout())
        ->setDirection(m_narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

// Shows one of two things in the same place: a picker while no customer is chosen, or a card with
// the chosen customer. The old content is replaced as a whole each time.
void TillCustomerPaymentScreen::rebuildCustomer() {
    if (m_customerContent) {
        m_customerContent->hide();
        // Deleted later, not at once, because the call may come from a control inside this widget;
        // hiding it keeps it from showing beside its successor.
        m_customerContent->deleteLater();
        m_customerContent = nullptr;
    }
    QWidget *parent = m_body;
    if (!m_customer) {
        QPointer<TillCustomerPaymentScreen> self(this);
        // The customers are read when the picker asks for them, not when it is built. If the
        // screen has gone by then, the list is empty.
        RecordLoader<Community> loader = [self]() -> QCoro::Task<std::vector<std::shared_ptr<Community>>> {
            co_return self ? self->offeredCustomers() : std::vector<std::shared_ptr<Community>>();
        };
        auto *picker = new VDropdownCustomerDetailed(
            m_context.registry, std::move(loader),
            [self](const std::optional<QString> &guid) {
                if (!self || !guid || guid->isEmpty())
                    return;
                const QString chosen = *guid;
                // Not while the dropdown that calls is still running its callback.
                QMetaObject::invokeMethod(
                    self, [self, chosen] { if (self) self->chooseCustomer(chosen); }, Qt::QueuedConnection);
            },
            [self](const QString &) {
                if (self)
                    self->addCustomer();
            },
            parent);
        picker->setObjectName(QStringLiteral("customerPicker"));
        m_customerContent = picker;
        m_customerBox->addWidget(picker);
        return;
    }
    const Community &customer = *m_customer;
    auto *card = new QWidget(parent);
    card->setObjectName(QStringLiteral("customerCard"));
    auto *layout = new QHBoxLayout(card);
    auto *avatar = new QLabel(card);
    avatar->setObjectName(QStringLiteral("customerInitials"));
    avatar->setFixedSize(30, 30);
    avatar->setAlignment(Qt::AlignCenter);
    std::optional<QPixmap> picture;
    if (customer.imagePath && !customer.imagePath->isEmpty())
        picture = m_images->picture(*customer.imagePath, 30);
    if (picture) {
        avatar->setPixmap(*picture);
    } else {
        // Ann Berg gives AB; a missing first or last name leaves out its letter, and without both
        // the circle stays empty.
        QString initials;
        if (customer.fname && !customer.fname->isEmpty())
            initials += customer.fname->left(1).toUpper();
        if (customer.sname && !customer.sname->isEmpty())
            initials += customer.sname->left(1).toUpper();
        avatar->setText(initials);
        avatar->setStyleSheet(QStringLiteral("background: #2196f3; color: white; border-radius: 15px;"));
    }
    layout->addWidget(avatar);
    auto *names = new QVBoxLayout;
    auto *name = new QLabel(textOr(customer.name, QStringLiteral("Unknown Customer")), card);
    name->setObjectName(QStringLiteral("customerName"));
    names->addWidget(name);
    const QString mail = customer.email.value_or(QString());
    const QString number = customer.number.value_or(QString());
    // The dash appears only between two values, so a customer with just a number does not get a
    // leading separator.
    auto *contact =
        new QLabel(mail + (mail.isEmpty() || number.isEmpty() ? QString() : QStringLiteral(" - ")) + number, card);
    contact->setObjectName(QStringLiteral("customerContact"));
    contact->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeService::current().mutedText.name()));
    QFont small = contact->font();
    small = scaledFont(small, 0.85);
    contact->setFont(small);
    names->addWidget(contact);
    layout->addLayout(names, 1);
    auto *balance = new QVBoxLayout;
    balance->addWidget(new QLabel(QStringLiteral("Current Balance"), card));
    auto *amount = new QLabel(centsText(centsOf(customer.currentBalance)), card);
    amount->setObjectName(QStringLiteral("customerBalance"));
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    balance->addWidget(amount);
    layout->addLayout(balance);
    QPointer<TillCustomerPaymentScreen> self(this);
    auto *clear = new VButtonIcon(
        QStringLiteral("close"),
        [self] {
            // Queued so that the card, which contains this button, is replaced after the button's
            // own handler has returned.
            QMetaObject::invokeMethod(self, [self] { if (self) self->clearCustomer(); }, Qt::QueuedConnection);
        },
        card);
    clear->setObjectName(QStringLiteral("clearCustomer"));
    layout->addWidget(clear);
    m_customerContent = card;
    m_customerBox->addWidget(card);
}

void TillCustomerPaymentScreen::rebuildGrid() {
    // A tile may be the one whose click is being handled: it goes later.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        item->widget()->hide();
        // The old tiles live on until the event loop deletes them; without their names a lookup by
        // object name finds the new ones.
        item->widget()->setObjectName(QString());
        item->widget()->deleteLater();
        // takeAt() hands the layout item to the caller, so it is freed here, separately from its
        // widget.
        delete item;
    }
    const int columns = m_narrow ? 3 : 4;
    int index = 0;
    for (const auto &method : m_methods) {
        // Left out so that a payment onto the account cannot be paid from the account itself.
        if (method->name == kAccountMethod)
            continue;
        auto *tile = tenderTypeTile(*method, method == m_method, m_grid->parentWidget());
        connect(tile, &QPushButton::clicked, this, [this, method] { toggleTenderType(method); });
        // The index counts only the tiles shown, so a skipped method leaves no gap. Index 5 lands
        // in row 1, column 1 with four columns, and in row 1, column 2 with three.
        m_grid->addWidget(tile, index / columns, index % columns);
        ++index;
    }
}

void TillCustomerPaymentScreen::refreshButton() {
    // Without a method the button turns grey but can still be pressed; complete() then refuses the
    // payment with a message.
    m_completeButton->setBackgroundColor(m_method ? ThemeService::current().primary : ThemeService::current().greyFill);
    m_completeButton->setVisible(!m_busy);
    m_progress->setVisible(m_busy);
}

// Pressing the selected tile again keeps it selected, and a method can be changed but not unset.
// The grid is rebuilt to move the highlight.
void TillCustomerPaymentScreen::toggleTenderType(const std::shared_ptr<TenderType> &method) {
    m_method = method;
    rebuildGrid();
    refreshButton();
}

// A guid that is no longer in the box leaves the current choice and the display unchanged.
void TillCustomerPaymentScreen::chooseCustomer(const QString &guid) {
    for (const auto &community : m_context.registry.get<CommunityBloc>().communityBox().values()) {
        if (community->guid == guid) {
            m_customer = community;
            rebuildCustomer();
            return;
        }
    }
}

void TillCustomerPaymentScreen::clearCustomer() {
    m_customer = nullptr;
    rebuildCustomer();
}

void TillCustomerPaymentScreen::addCustomer() {
    // The screen is passed as a parameter and not captured, because a lambda's captures go with
    // the lambda object while the coroutine may still be waiting.
    fireAndForget([](QPointer<TillCustomerPaymentScreen> self) -> QCoro::Task<> {
        auto customer = co_await self->m_context.registry.get<CommunityBloc>().createAndRetreiveCustomer();
        if (!self)
            co_return;
        // The new customer is not chosen.
        const QPointer<VPickerDropdown> list = qobject_cast<VPickerDropdown *>(self->m_customerContent);
        // The dropdown is tracked by a guarded pointer, as it may have been replaced by the time
        // the editor calls back to close its popup.
        openCustomerEditor(self->m_context, self, std::move(customer), [list] {
            if (list)
                list->dropdown().closePopup();
        });
    }(this));
}

// Checks the amount at its field, then locks the dialog and hands the inputs to the payment
// object. A missing customer or method is not caught here but by complete().
QCoro::Task<> TillCustomerPaymentScreen::completePayment() {
    if (m_busy)
        co_return;
    // An amount beyond what a money field takes, or a text that is no amount ("1e2"), is refused
    // at its field.
    m_amount->readNumberForAction(NumberKind::SignedMoney, &m_context.toasts);
    if (m_amount->isMarkedRefused())
        co_return;
    // So is one that would take the customer's balance past what money holds (a balance beyond it
    // would be refused when read back, and the account lost).
    if (m_customer) {
        // The same sum as storePayment() makes: a balance of 100.00 and an amount of 30.00 leave
        // 7000 cents. The two must stay in step, or this check would judge a different balance
        // from the one stored.
        const qint64 balance = subtractCents(centsOf(m_customer->currentBalance),
                                             centsOfText(m_amount->text()));
        const QString beyond = derivedAmountRefusal(QStringLiteral("account balance"), amountOfCents(balance));
        if (!beyond.isEmpty()) {
            m_amount->markRefused(beyond, &m_context.toasts);
            co_return;
        }
    }
    QPointer<TillCustomerPaymentScreen> self(this);
    std::shared_ptr<CustomerPayment> payment = m_payment;
    // Set before the first wait, so another press or an attempt to close finds the dialog busy and
    // does nothing.
    m_busy = true;
    refreshButton();
    CustomerPaymentInput input;
    input.customer = m_customer;
    input.method = m_method;
    // Text that reads as no number (a cleared field, a lone "-") is 0.
    input.amountCents = centsOfText(m_amount->text());
    input.reference = m_reference->text();
    input.cashier = m_cashier;
    const CustomerPaymentOutcome outcome = co_await payment->complete(std::move(input));
    if (!self)
        co_return;
    m_busy = false;
    if (outcome == CustomerPaymentOutcome::completed) {
        // The button is not brought back on this path, because the dialog is about to close.
        Q_EMIT finished(true);
        co_return;
    }
    // After any other outcome the dialog stays open with its entries, ready for another try.
    refreshButton();
}

QCoro::Task<> TillCustomerPaymentScreen::leave() {
    // An attempt in flight owns its record until it ends.
    if (m_busy)
        co_return;
    QPointer<TillCustomerPaymentScreen> self(this);
    std::shared_ptr<CustomerPayment> payment = m_payment;
    // Blocks a new payment while the old attempt is being removed.
    m_busy = true;
    refreshButton();
    co_await payment->leave();
    if (!self)
        co_return;
    m_busy = false;
    Q_EMIT finished(false);
}

QCoro::Task<> showCustomerPaymentModal(ScreenContext &context) {
    QWidget *host = tillDialogHost(context);
    if (!host) {
        debugLog(QStringLiteral("No page to show the account payment on"));
        co_return;
    }
    auto *screen = new TillCustomerPaymentScreen(context);
    // A host 600 wide gives 570 and one 220 wide gives the minimum of 200. From 700 up the dialog
    // is 700, which is not below the limit and so gets the wide arrangement.
    screen->setFixedWidth(host->width() < kNarrowWidth ? std::max(200, host->width() - 30) : kNarrowWidth);
    screen->setMinimumHeight(std::min(host->height() - 30, 640));
    // Held before the dialog runs, since the record is read after it has closed, when the screen
    // may no longer exist.
    std::shared_ptr<CustomerPayment> payment = screen->payment().shared_from_this();
    DialogLayer *layer = DialogLayer::present(host, screen);
    QObject::connect(screen, &TillCustomerPaymentScreen::finished, layer,
                     [layer](bool completed) { layer->finish(completed ? 1 : 0); });
    const int result = co_await awaitTillDialog(layer);
    // Only a completed payment finishes with 1, so leaving or dismissing the dialog does not bring
    // up the completion view.
    if (result != 1 || !payment->record())
        co_return;
    const auto record = payment->record();
    co_await showPaymentCompleteModal(context, record, true);
}

} // namespace vantro
