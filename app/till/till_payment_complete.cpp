/*
 * Shows the outcome of a completed or cancelled sale in a dialog, starts its automatic printing or
 * opens the cash drawer as the settings ask, and ends by closing or by signing out.
 * showPaymentCompleteModal() puts the screen in a layer and waits for its result. The constructor
 * starts the printing and the sign-out timer once, while rebuild() can run many times and replaces
 * the content widget whole. Print jobs report failures into m_failedPrints, which rebuild() reads
 * to choose the buttons and the reprint methods draw from. done() and signOut() share m_leaving,
 * so just the first of them to run has an effect.
 */
#include "till/till_payment_complete.h"

#include "blocs/community_bloc.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/receipt_printer_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/tender_bloc.h"
#include "components/dialog_presenter.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "models/basket.h"
#include "models/community.h"
#include "models/tender.h"
#include "platform/durations.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/manager_pin_dialog.h"
#include "shell/permissions.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "till/sale_completion.h"
#include "till/till_payment.h"
#include "till/till_payment_complete_printing.h"
#include "till/till_payment_email.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vantro {

namespace till_payment_complete_detail {

// Both the sign-out timer and the countdown rings take their length from these two values, in
// seconds before scaledMs(), so what a ring counts down and what the timer waits for stay the
// same.
constexpr int kShortSignOutSeconds = 5;
constexpr int kLongSignOutSeconds = 300;

// A missing amount is shown as 0 cents, not as an empty text.
QString amountText(const std::optional<double> &amount) {
    return centsText(amount ? toCents(*amount) : 0);
}

QLabel *boldLabel(const QString &text, int pointSize, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // font() hands out a copy, so the changes take effect only through setFont() below.
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace till_payment_complete_detail

using namespace till_payment_complete_detail; // NOLINT: this file's own helpers

// Printing and the sign-out timer are started here and not in rebuild(): a rebuild follows each
// width change, permission change or failed print, and would otherwise print the receipt again or
// start the wait anew. The receipt and the kitchen order have a press guard each, with its own
// message.
TillPaymentCompleteScreen::TillPaymentCompleteScreen(ScreenContext &context, std::shared_ptr<Basket> basket,
                                                     bool skipKitchenOrder, bool reversed, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_basket(std::move(basket))
    , m_skipKitchenOrder(skipKitchenOrder)
    , m_reversed(reversed)
    , m_receiptPress(context.toasts, QStringLiteral("Printing"),
                     QStringLiteral("The receipt is still being printed."))
    , m_kitchenPress(context.toasts, QStringLiteral("Printing"),
                     QStringLiteral("The kitchen order is still being printed.")) {
    setObjectName(QStringLiteral("TillPaymentCompleteScreen"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(20, 20, 20, 20);
    startAutoPrint();
    startAutoSignOutTimer();
    connect(&context.registry.get<CommunityBloc>(), &Bloc::changed, this,
            &TillPaymentCompleteScreen::rebuild);
    rebuild();
}

TillPaymentCompleteScreen::~TillPaymentCompleteScreen() = default;

// Either prints the receipt or opens the drawer, never both from here. With auto_print_receipts
// on, the drawer setting is not looked at and printReceipt() is told whether cash was involved.
// With just auto_open_cash_drawer on, a sale that has neither a "Cash" nor a "Change" tender
// starts nothing.
void TillPaymentCompleteScreen::startAutoPrint() {
    StoreRegistry &registry = m_context.registry;
    bool hasCashTender = false;
    // The box holds tenders of other sales too, so the basket's guid has to match as well as the
    // title. One hit is enough to settle the question.
    for (const auto &tender : registry.get<TenderBloc>().tenderBox().values()) {
        if (tender->basketGuid == m_basket->guid &&
            (tender->title == QStringLiteral("Cash") || tender->title == QStringLiteral("Change"))) {
            hasCashTender = true;
            break;
        }
    }
    const auto &settings = registry.get<GeneralSettingBloc>();
    if (settings.isSettingEnabled(QStringLiteral("auto_print_receipts")))
        fireAndForget(
            printReceipt(m_context, m_basket, m_skipKitchenOrder, hasCashTender, failedPrintHandler()));
    else if (settings.isSettingEnabled(QStringLiteral("auto_open_cash_drawer")) && hasCashTender)
        fireAndForget(sendCashDrawerCommand(m_context));
}

// Gives a print job a callback that files its failure in m_failedPrints. The job can outlive the
// screen, so the callback holds a QPointer and drops the report once the screen is gone. The
// reprint methods pass the same callback on, which puts a job that fails again back on the list.
std::function<void(const FailedSalePrint &)> TillPaymentCompleteScreen::failedPrintHandler() {
    QPointer<TillPaymentCompleteScreen> self(this);
    return [self](const FailedSalePrint &failed) {
        if (!self)
            return;
        self->m_failedPrints.push_back(failed);
        // A job may fail before the first build: the buttons follow on the next turn.
        QMetaObject::invokeMethod(self, &TillPaymentCompleteScreen::rebuild, Qt::QueuedConnection);
    };
}

std::size_t TillPaymentCompleteScreen::failedPrintCount() const {
    return m_failedPrints.size();
}

// Moves the failures of one sort out of m_failedPrints and leaves the rest: from receipt,
// kitchenOrder, receipt, a call with true returns the two receipts and keeps the kitchen order.
// With false it takes whatever is not a receipt. Taking them out before the retry means a job that
// fails again is listed once, not twice.
std::vector<FailedSalePrint> TillPaymentCompleteScreen::takeFailed(bool receipts) {
    std::vector<FailedSalePrint> taken;
    // The predicate copies an element before erase_if() drops it, so one pass both collects and
    // removes.
    std::erase_if(m_failedPrints, [&](const FailedSalePrint &failed) {
        if ((failed.job == SalePrintJob::receipt) != receipts)
            return false;
        taken.push_back(failed);
        return true;
    });
    return taken;
}

// Retries the receipts that failed, if there are some; otherwise prints the whole receipt again.
// The failure list is read at the press, so the same button does either job.
void TillPaymentCompleteScreen::reprintReceipt() {
    // Called at once, before the guard returns: the screen is there.
    m_receiptPress.start([this]() -> QCoro::Task<> {
        std::vector<FailedSalePrint> failed = takeFailed(true);
        if (!failed.empty()) {
            // Only where it did not print; the buttons go back to what the permission shows.
            QMetaObject::invokeMethod(this, &TillPaymentCompleteScreen::rebuild, Qt::QueuedConnection);
            return printFailedAgain(m_context, m_basket, std::move(failed), failedPrintHandler());
        }
        // Statuses 5 and 6 go through printReceipt() with the kitchen order skipped and no cash
        // tender reported, so a reprint does not repeat the kitchen order. Other statuses, and a
        // missing one read as 0, print the tax invoice.
        const qint64 status = m_basket->status.value_or(0);
        if (status == 5 || status == 6)
            return printReceipt(m_context, m_basket, true, false, failedPrintHandler());
        return printTaxInvoiceAll(m_context, m_basket, failedPrintHandler());
    });
}

// Failed kitchen prints are sent again without further questions; a repeat of an order that did
// print needs the manager PIN first, and a refused PIN prints nothing.
void TillPaymentCompleteScreen::reprintKitchenOrder() {
    m_kitchenPress.start([this]() -> QCoro::Task<> {
        std::vector<FailedSalePrint> failed = takeFailed(false);
        if (!failed.empty()) {
            // The kitchen never had these: no manager PIN for the first print.
            QMetaObject::invokeMethod(this, &TillPaymentCompleteScreen::rebuild, Qt::QueuedConnection);
            return printFailedAgain(m_context, m_basket, std::move(failed), failedPrintHandler());
        }
        ScreenContext &context = m_context;
        std::shared_ptr<Basket> sale = m_basket;
        std::function<void(const FailedSalePrint &)> onFailed = failedPrintHandler();
        // The coroutine takes its values as parameters and not as captures: the lambda is a
        // temporary that is gone once the call returns, while parameters are kept in the
        // coroutine's frame across the wait for the PIN. Only the context stays a reference and
        // has to outlive the wait.
        return [](ScreenContext &context, std::shared_ptr<Basket> sale,
                  std::function<void(const FailedSalePrint &)> onFailed) -> QCoro::Task<> {
            const bool allowed = co_await showManagerPINDialog(context);
            if (allowed)
                co_await printKitchenOrderAll(context, sale, std::move(onFailed));
        }(context, sale, std::move(onFailed));
    });
}

void TillPaymentCompleteScreen::startAutoSignOutTimer() {
    const auto &settings = m_context.registry.get<GeneralSettingBloc>();
    auto start = [this](int seconds) {
        // Replaces a timer set by an earlier call, so there is one at most; deleting null on the
        // first call does nothing.
        delete m_autoSignOutTimer;
        m_autoSignOutTimer = new QTimer(this);
        m_autoSignOutTimer->setSingleShot(true);
        m_autoSignOutTimer->setInterval(scaledMs(seconds * 1000));
        connect(m_autoSignOutTimer, &QTimer::timeout, this, &TillPaymentCompleteScreen::signOut);
        m_autoSignOutTimer->start();
    };
    // The order decides when both settings are on: the 300-second timer is created first, then
    // deleted and replaced by the 5-second one, so the shorter wait wins.
    if (settings.isSettingEnabled(QStringLiteral("sign_out_after_5_min")))
        start(kLongSignOutSeconds);
    if (settings.isSettingEnabled(QStringLiteral("sign_out_after_5_sec")))
        start(kShortSignOutSeconds);
}

// The full interval of the running timer after scaledMs(), not the time left. It is 0 when no
// setting started a timer, and once the timer has fired or been stopped.
int TillPaymentCompleteScreen::signOutTimerMs() const {
    return m_autoSignOutTimer && m_autoSignOutTimer->isActive() ? m_autoSignOutTimer->interval() : 0;
}

void TillPaymentCompleteScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Only crossing the 700 limit rebuilds, not each resize. m_narrow is set first because
    // rebuild() reads it to stack the buttons or put them in a row. A width of exactly 700 still
    // counts as wide.
    const bool narrow = event->size().width() < 700;
    if (narrow != m_narrow) {
        m_narrow = narrow;
        rebuild();
    }
}

// Builds the content anew from the basket, the settings, the permission and the failed prints. It
// deletes the buttons too, so code that runs inside a button's click must queue this call instead
// of making it directly, or the button would be destroyed while its click is still being handled.
void TillPaymentCompleteScreen::rebuild() {
    const Basket &basket = *m_basket;
    debugLog(QStringLiteral("=====> status: ") + QString::number(basket.status.value_or(0)) +
             QStringLiteral(" excl: ") + QString::number(basket.excl.value_or(0)) +
             QStringLiteral(" tenderTotal: ") + QString::number(basket.tenderTotal.value_or(0)) +
             QStringLiteral(" incl: ") + QString::number(basket.incl.value_or(0)));
    debugLog(QStringLiteral("=====> reversal: ") +
             (m_reversed ? QStringLiteral("true") : QStringLiteral("false")));
    delete m_content;
    m_content = new QWidget(this);
    m_layout->addWidget(m_content);
    auto *column = new QVBoxLayout(m_content);
    column->setSpacing(12);
    const Theme &theme = ThemeService::current();
    StoreRegistry &registry = m_context.registry;
    const qint64 status = basket.status.value_or(0);
    // For these two statuses the change, email and kitchen parts are left out, and the receipt
    // button is the only action beside Done.
    const bool transfer = status == 5 || status == 6;

    // The rings sit in the top-right corner, the 5-second one on top.
    auto *corner = new QHBoxLayout;
    corner->addStretch(1);
    auto *rings = new QVBoxLayout;
    const auto &settings = registry.get<GeneralSettingBloc>();
    // With both settings on, both rings are shown although only one timer runs. Each ring is also
    // given signOut(), and m_leaving lets the first caller through. A rebuild creates new rings,
    // but the timer keeps counting from the opening of the screen.
    if (settings.isSettingEnabled(QStringLiteral("sign_out_after_5_sec"))) {
        auto *ring = new CountdownRing(
            kShortSignOutSeconds, scaledMs(kShortSignOutSeconds * 1000), [this] { signOut(); }, m_content);
        ring->setObjectName(QStringLiteral("signOutRing5s"));
        rings->addWidget(ring);
    }
    if (settings.isSettingEnabled(QStringLiteral("sign_out_after_5_min"))) {
        auto *ring = new CountdownRing(
            kLongSignOutSeconds, scaledMs(kLongSignOutSeconds * 1000), [this] { signOut(); }, m_content);
        ring->setObjectName(QStringLiteral("signOutRing300s"));
        rings->addWidget(ring);
    }
    corner->addLayout(rings);
    column->addLayout(corner);

    auto *icon = new QLabel(m_content);
    icon->setObjectName(QStringLiteral("resultIcon"));
    icon->setProperty("iconName",
                      m_reversed ? QStringLiteral("warningTriangle") : QStringLiteral("doubleTick"));
    icon->setPixmap(iconPixmap(m_reversed ? QStringLiteral("warningTriangle") : QStringLiteral("doubleTick"),
                               m_reversed ? theme.error : theme.primary, 60));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);

    QString title;
    // A reversal comes before the status, whatever the basket says. For statuses 3 and 4 the sign
    // of excl decides in cents: 12.50 is a sale, -12.50 a refund, and 0 or a missing value leaves
    // the title empty, which hides the label below. Statuses not listed here end up without a
    // title as well.
    if (m_reversed) {
        title = QStringLiteral("Cancelled");
    } else if (status == 5) {
        title = QStringLiteral("Account Payment Complete");
    } else if (status == 6) {
        title = QStringLiteral("Complete");
    } else if (status == 3 || status == 4) {
        const qint64 excl = basket.excl ? toCents(*basket.excl) : 0;
        title = excl > 0   ? QStringLiteral("Sale Complete")
                : excl < 0 ? QStringLiteral("Refund Complete")
                           : QString();
    }
    auto *titleLabel = boldLabel(title, 20, m_content);
    titleLabel->setObjectName(QStringLiteral("resultTitle"));
    titleLabel->setVisible(!title.isEmpty());
    column->addWidget(titleLabel);
    auto *amount = boldLabel(m_reversed ? QStringLiteral("0.00") : amountText(basket.incl), 40, m_content);
    amount->setObjectName(QStringLiteral("resultAmount"));
    column->addWidget(amount);

    QPointer<TillPaymentCompleteScreen> self(this);
    // The callback queues the rebuild, as it would otherwise delete the content while this call or
    // a notification is still running. The QPointer covers a permission change that arrives after
    // the screen is gone.
    const bool reprint = checkPermissionUpdateLive(registry, QStringLiteral("Allow Reprint"), this, [self] {
        if (self)
            QMetaObject::invokeMethod(self, &TillPaymentCompleteScreen::rebuild, Qt::QueuedConnection);
    });
    auto *actions = m_narrow ? static_cast<QBoxLayout *>(new QVBoxLayout) : new QHBoxLayout;
    actions->addStretch(1);
    // A printout that did not print is offered again whoever is signed in.
    const bool receiptFailed =
        std::any_of(m_failedPrints.begin(), m_failedPrints.end(),
                    [](const FailedSalePrint &f) { return f.job == SalePrintJob::receipt; });
    const bool kitchenFailed =
        std::any_of(m_failedPrints.begin(), m_failedPrints.end(),
                    [](const FailedSalePrint &f) { return f.job == SalePrintJob::kitchenOrder; });
    if (!transfer) {
        auto *changeLabel = new QLabel(QStringLiteral("Change Due"), m_content);
        changeLabel->setAlignment(Qt::AlignCenter);
        column->addWidget(changeLabel);
        // The sign is dropped for display: a stored change of -2.50 is shown as 250 cents, the
        // same as 2.50. A missing change shows as zero.
        const qint64 change = std::llabs(basket.tenderChange ? toCents(*basket.tenderChange) : 0);
        auto *changeValue = boldLabel(centsText(change), 20, m_content);
        changeValue->setObjectName(QStringLiteral("changeDue"));
        column->addWidget(changeValue);
        if (reprint || receiptFailed) {
            auto *again = new VSecondaryButton(
                QStringLiteral("Reprint Receipt"), [this] { reprintReceipt(); }, m_content);
            again->setObjectName(QStringLiteral("reprintReceipt"));
            actions->addWidget(again);
        }
        if (reprint) {
            auto *email = new VSecondaryButton(
                QStringLiteral("Email Receipt"),
                [this] {
                    // The address is looked up at the click, so a customer edited since the last
                    // rebuild is read as it is now. It stays empty when the sale has no customer,
                    // the customer is not in the box or has no email, and the dialog opens all the
                    // same.
                    QString mail;
                    for (const auto &community :
                         m_context.registry.get<CommunityBloc>().communityBox().values()) {
                        if (m_basket->communityGuid && community->guid == m_basket->communityGuid) {
                            mail = community->email.value_or(QString());
                            break;
                        }
                    }
                    showReceiptEmailModal(m_context, m_basket, QStringLiteral("Tax Invoice"), QString(),
                                          mail);
                },
                m_content);
            email->setObjectName(QStringLiteral("emailReceipt"));
            actions->addWidget(email);
        }
        // A repeat needs the permission and at least one printer in the box; a kitchen order that
        // failed shows the button without either.
        if ((reprint && !registry.get<ReceiptPrinterBloc>().receiptPrinterBox().isEmpty()) || kitchenFailed) {
            auto *kitchen = new VSecondaryButton(
                QStringLiteral("Reprint Kitchen Order"), [this] { reprintKitchenOrder(); }, m_content);
            kitchen->setObjectName(QStringLiteral("reprintKitchenOrder"));
            actions->addWidget(kitchen);
        }
    } else if (reprint || receiptFailed) {
        auto *again = new VSecondaryButton(
            QStringLiteral("Reprint Receipt"), [this] { reprintReceipt(); }, m_content);
        again->setObjectName(QStringLiteral("reprintReceipt"));
        actions->addWidget(again);
    }
    actions->addStretch(1);
    column->addLayout(actions);

    auto *doneButton = new VButtonPrimaryLarge(
        QStringLiteral("Done"), [this] { fireAndForget(done()); }, m_content);
    doneButton->setObjectName(QStringLiteral("doneButton"));
    column->addWidget(doneButton);
}

// Leaves by the Done button. On a reversed sale the tenders are deleted before closed() goes out,
// so whoever waits for the dialog resumes after the deletion has ended.
QCoro::Task<> TillPaymentCompleteScreen::done() {
    if (m_leaving)
        co_return;
    // Set before the first wait: a second click, the timer or a ring could otherwise get in while
    // the tenders are being deleted.
    m_leaving = true;
    if (m_autoSignOutTimer)
        m_autoSignOutTimer->stop();
    QPointer<TillPaymentCompleteScreen> self(this);
    if (m_reversed) {
        co_await deleteSaleTenders(m_context.registry, m_basket);
    }
    // The screen may have been destroyed during the wait above, so no member may be touched before
    // this test.
    if (self)
        Q_EMIT closed();
}

// Reached from the timer and from the rings, which can come at nearly the same moment; m_leaving
// keeps signedOut() from being emitted twice or after done() has begun.
void TillPaymentCompleteScreen::signOut() {
    if (m_leaving)
        return;
    m_leaving = true;
    if (m_autoSignOutTimer)
        m_autoSignOutTimer->stop();
    Q_EMIT signedOut();
}

// Returns once the dialog is over, or at once when there is no page to cover. The basket is shared
// with the screen, so it lives as long as the screen needs it.
QCoro::Task<> showPaymentCompleteModal(ScreenContext &context, std::shared_ptr<Basket> basket,
                                       bool skipKitchenOrder, bool reversed) {
    QWidget *host = tillDialogHost(context);
    if (!host) {
        debugLog(QStringLiteral("No page to show the payment result on"));
        co_return;
    }
    auto *screen = new TillPaymentCompleteScreen(context, std::move(basket), skipKitchenOrder, reversed);
    // Narrow hosts leave 30 pixels free but never go below 200: a host of 600 gives 570, one of
    // 220 gives 200 and not 190, and one of 700 or more gives 700. Anything under 700 makes the
    // screen stack its buttons.
    screen->setFixedWidth(host->width() < 700 ? std::max(200, host->width() - 30) : 700);
    DialogLayer *layer = DialogLayer::present(host, screen);
    // The layer's result tells the two ways out apart: 0 for closed, 1 for signed out. A layer
    // destroyed without a result also yields 0, so it does not sign anyone out.
    QObject::connect(screen, &TillPaymentCompleteScreen::closed, layer, [layer] { layer->finish(0); });
    QObject::connect(screen, &TillPaymentCompleteScreen::signedOut, layer, [layer] { layer->finish(1); });
    const int result = co_await awaitTillDialog(layer);
    // The route changes only after the dialog has finished, not from within the screen's own
    // signal.
    if (result == 1)
        context.router.replaceNamed(QStringLiteral("/sign-out"));
}

} // namespace vantro
