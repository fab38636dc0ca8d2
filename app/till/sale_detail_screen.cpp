/*
 * Shows one stored sale as a card and runs the actions offered on it: email, reprint, refund and
 * void. rebuild() throws the widget tree away and makes it anew from the stores; store changes,
 * arriving pictures and fetch progress reach it through scheduleRebuild(), which folds a burst
 * into one pass. The actions are coroutines that copy the context and the basket first, because
 * the card can close while they wait. A void has two halves: zeroSale() writes the zeros to the
 * local stores in one go, then voidBasket() sends them. After that the cashier is asked about
 * stock, and a yes runs returnLinesToStock().
 */
#include "till/sale_detail_screen.h"

#include "models/basket_line_rules.h"
#include "blocs/attribute_line_bloc.h"
#include "blocs/basket_bloc.h"
#include "blocs/sale_ledger.h"
#include "blocs/community_bloc.h"
#include "blocs/doc_numbers.h"
#include "blocs/local_config_bloc.h"
#include "blocs/onhand_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "blocs/receipt_printer_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/tender_bloc.h"
#include "blocs/user_bloc.h"
#include "components/dialog_presenter.h"
#include "components/display_helpers.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_popup_menu.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/community.h"
#include "models/onhand.h"
#include "models/product.h"
#include "models/tender.h"
#include "models/user.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/connection_check.h"
#include "shell/invalid_session.h"
#include "shell/manager_pin_dialog.h"
#include "shell/permissions.h"
#include "shell/tab_host.h"
#include "shell/tab_navigator.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"
#include "till/product_card.h"
#include "till/sale_completion.h"
#include "till/sale_detail.h"
#include "till/till_payment.h"
#include "till/till_payment_complete_printing.h"
#include "till/till_payment_email.h"
#include "till/till_screen.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vantro {

namespace sale_detail_screen_detail {

// The values are written as 0xAARRGGBB. QColor's constructor from such a number ignores the alpha
// byte and gives an opaque colour, so a translucent tint has to be made from the separate
// components, as the refund notices do.
const QColor kDetailGrey(0xFF9E9E9E);
const QColor kDetailBlue(0xFF2196F3);
const QColor kDetailGreen(0xFF4CAF50);
const QColor kDetailDeepOrange(0xFFFF5722);
const QColor kDetailTeal(0xFF009688);
const QColor kDetailIndigo(0xFF3F51B5);
const QColor kDetailOrange(0xFFFF9800);
const QColor kDetailBlueGrey(0xFF546E7A); // under white text at 5.4:1
const QColor kDetailRed(0xFFF44336);

const QString kIconCloudUpload = QStringLiteral("saleCloudUpload");
const QString kIconMail = QStringLiteral("saleMail");
const QString kIconChefHat = QStringLiteral("saleKitchen");
const QString kIconRefund = QStringLiteral("saleRefund");
const QString kIconTag = QStringLiteral("saleTag");
const QString kIconTip = QStringLiteral("strokeRoundedTips");

// Absent text has three forms here: no value, an empty string, and the four letters "null" stored
// as text. The comparison is case-sensitive, so "Null" counts as real text.
bool textPresent(const std::optional<QString> &text) {
    return text && !text->isEmpty() && *text != QStringLiteral("null");
}

// A missing amount shows as zero. The value goes through whole cents, so the text is made from the
// same rounding that the comparisons in this screen use.
QString money(std::optional<double> amount) {
    return centsText(toCents(amount.value_or(0.0)));
}

// A real number with at least one decimal: 2 shows as 2.0, 2.5 as 2.5.
QString realText(double value) {
    // Whole numbers below 1e15 are printed in fixed notation with one decimal. Everything else
    // gets at most 12 significant digits, which hides binary noise: 0.1 + 0.2 prints as 0.3. From
    // 1e15 upwards the text turns to exponent form, such as 1e+15.
    if (value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(value, 'f', 1);
    return QString::number(value, 'g', 12);
}

QLabel *textLabel(const QString &text, int pointSize, QWidget *parent, QFont::Weight weight = QFont::Normal,
                  const QString &name = {}) {
    // The font starts as a copy of the label's own, so family and style are kept and just the size
    // and weight differ. An empty name leaves the label without an object name.
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setWeight(weight);
    label->setFont(font);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

QLabel *iconLabel(const QString &icon, const QColor &color, int size, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setPixmap(iconPixmap(icon, color, size));
    // A pixmap does not remember which icon it was drawn from, so the name is kept as a property
    // where it can still be read from the finished label.
    label->setProperty("iconName", icon);
    label->setFixedSize(size, size);
    return label;
}

// A round picture: the image, or the letters on a coloured circle.
QPixmap roundPicture(const std::optional<QPixmap> &image, const QString &letters, const QColor &fill, int size) {
    QPixmap pixmap(size, size);
    // A new pixmap holds undefined pixels. Without this fill the corners outside the circle would
    // show whatever was in memory.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(0, 0, size, size);
    // The clip is set before either branch draws, so the image and the plain fill are both cut to
    // the same circle.
    painter.setClipPath(circle);
    if (image) {
        // Drawn from the top left corner without scaling, so the caller must pass a picture that
        // already has the wanted size. The calls in rebuild() ask the picture cache for 30 and
        // pass 30 as the size here.
        painter.drawPixmap(0, 0, *image);
    } else {
        painter.fillRect(pixmap.rect(), fill);
        QFont font = painter.font();
        font.setPointSize(10);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(inkOn(fill));
        painter.drawText(pixmap.rect(), Qt::AlignCenter, letters);
    }
    return pixmap;
}

// Takes the first character of each name and upper-cases the pair. A missing name adds nothing:
// "jo" without a surname gives "J", and two missing names give an empty string, on which the
// callers leave the picture out unless there is an image.
QString nameLetters(const std::optional<QString> &fname, const std::optional<QString> &sname) {
    return (fname.value_or(QString()).left(1) + sname.value_or(QString()).left(1)).toUpper();
}

// One confirmation card: a title, a text, and a quiet and a main action. While its step runs the
// main action shows a progress indicator.
class ConfirmCard : public QFrame {
public:
    ConfirmCard(const QString &title, const QString &text, const QString &cancelLabel, const QString &confirmLabel,
                const QString &name, QWidget *parent = nullptr)
        : QFrame(parent) {
        setObjectName(name);
        setFixedWidth(420);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, ThemeService::current().cardColor);
        setPalette(palette);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(16);
        auto *heading = textLabel(title, 18, this, QFont::DemiBold, QStringLiteral("confirmTitle"));
        heading->setWordWrap(true);
        column->addWidget(heading);
        auto *body = textLabel(text, 13, this, QFont::Normal, QStringLiteral("confirmText"));
        body->setWordWrap(true);
        column->addWidget(body);
        auto *actions = new QHBoxLayout;
        // The handlers look up onCancel and onConfirm when pressed, not when built. That lets
        // presentConfirmCard() assign them after construction, and a press with nothing assigned
        // does nothing.
        m_cancel = new VSecondaryButton(cancelLabel, [this] {
            if (onCancel)
                onCancel();
        }, this);
        m_cancel->setObjectName(QStringLiteral("cancelButton"));
        m_confirm = new VPrimaryButton(confirmLabel, [this] {
            if (onConfirm)
                onConfirm();
        }, this);
        m_confirm->setObjectName(QStringLiteral("confirmButton"));
        actions->addWidget(m_cancel);
        actions->addStretch(1);
        actions->addWidget(m_confirm);
        column->addLayout(actions);
    }

    void setRunning(bool running) {
        // No separate flag is kept: the main button having a content widget is the running state.
        // A repeated call with the same value returns here, before it can build a second
        // indicator.
        if (running == (m_confirm->contentWidget() != nullptr))
            return;
        if (running) {
            auto *progress = new VBusyIndicator(24, VBusyIndicator::Tone::OnPrimary);
            progress->setObjectName(QStringLiteral("runningIndicator"));
            m_confirm->setContentWidget(progress);
        } else {
            m_confirm->setContentWidget(nullptr);
        }
    }

    std::function<void()> onCancel;
    std::function<void()> onConfirm;

private:
    VButton *m_cancel;
    VButton *m_confirm;
};

// Shows the card over the host; a tap beside it or its quiet action closes it. Its main action
// starts `step` once and shows the progress indicator; later presses do nothing (the void logs
// every press, the return to stock only the one that counts).
void presentConfirmCard(QWidget *host, ConfirmCard *card, std::function<QCoro::Task<>(QPointer<DialogLayer>)> step,
                        const QString &pressLog, bool logEveryPress) {
    DialogOptions options;
    options.dismissOnTapOutside = true;
    // The dialog can be closed and destroyed while a step is still waiting, so the handlers and
    // the step get a guarded pointer that turns null instead of a plain one.
    QPointer<DialogLayer> layer = DialogLayer::present(host, card, options);
    // The flag sits behind a shared pointer because a std::function copies its lambda, and every
    // copy has to see the same state. Nothing sets it back to false, so one card serves for one
    // run.
    auto running = std::make_shared<bool>(false);
    card->onCancel = [layer] {
        if (layer)
            layer->finish(0);
    };
    card->onConfirm = [card, layer, running, step = std::move(step), pressLog, logEveryPress] {
        if (logEveryPress)
            debugLog(pressLog);
        if (*running)
            return;
        *running = true;
        if (!logEveryPress)
            debugLog(pressLog);
        // The indicator goes up before the step starts, because the step may close the layer and
        // with it the card.
        card->setRunning(true);
        fireAndForget(step(layer));
    };
}

// Declared ahead because runVoid() ends by opening this question, while its definition needs
// runStockReturn() from further down.
void showOnhandReturnDialog(ScreenContext context, std::vector<std::shared_ptr<BasketLine>> lines);

QCoro::Task<> runVoid(ScreenContext context, std::shared_ptr<Basket> basket, QPointer<DialogLayer> layer) {
    std::vector<std::shared_ptr<Tender>> tenders;
    std::shared_ptr<Community> credited;
    // The stores are zeroed before the first wait, so the sale is void on this till whether or not
    // the requests below succeed. The tenders and the credited customer come back through the out
    // parameters, since voidBasket() has to send exactly the records that were changed.
    std::vector<std::shared_ptr<BasketLine>> lines = zeroSale(context.registry, basket, tenders, &credited);
    // The lines are copied into the call and not moved, because the stock question below still
    // needs them.
    co_await voidBasket(context.registry, basket, lines, tenders, std::move(credited));
    // A card that was dismissed while the requests ran ends the flow here: the void stands and the
    // stock question is not asked. Otherwise this card is finished first, so that the next one
    // does not open on top of it.
    if (layer && !layer->isFinished()) {
        layer->finish(1);
        showOnhandReturnDialog(context, std::move(lines));
    }
}

void showVoidConfirmationDialog(ScreenContext context, std::shared_ptr<Basket> basket) {
    QWidget *host = tillDialogHost(context);
    if (!host) {
        debugLog(QStringLiteral("No page to show the void confirmation on"));
        return;
    }
    // Decides the wording only; both kinds run the same steps. An excl of 12.50 is 1250 cents and
    // reads as a sale, while -12.50 is -1250 and reads as a refund. A missing or zero amount gets
    // the refund text as well.
    const bool sale = toCents(basket->excl.value_or(0.0)) > 0;
    auto *card = new ConfirmCard(
        sale ? QStringLiteral("Confirm Void Sale") : QStringLiteral("Confirm Void Refund"),
        sale ? QStringLiteral("Are you sure you want to void this sale? This will change the sale to 0.00. This "
                              "action cannot be undone.")
             : QStringLiteral("Are you sure you want to void this refund? This will change the refund to 0.00. "
                              "This action cannot be undone."),
        QStringLiteral("Cancel"), QStringLiteral("Void"), QStringLiteral("voidConfirmation"));
    // The lambda is not a coroutine itself. It passes its captures by value to runVoid(), whose
    // frame then holds its own context and basket, so the run does not depend on the card that
    // started it.
    presentConfirmCard(
        host, card, [context, basket](QPointer<DialogLayer> layer) { return runVoid(context, basket, layer); },
        QStringLiteral("Void button pressed."), true);
}

QCoro::Task<> runStockReturn(ScreenContext context, std::vector<std::shared_ptr<BasketLine>> lines,
                             QPointer<DialogLayer> layer) {
    // A false result means that at least one stock row was refused or its request failed. It leads
    // to a warning and not to a retry, and the card closes in both cases.
    const bool returned = co_await returnLinesToStock(context.registry, std::move(lines));
    if (!returned) {
        VToastError::showToast(context.toasts,
                               QStringLiteral("Some items could not be returned to stock, please check stock levels."),
                               QStringLiteral("Warning"));
    }
    // The card may have been dismissed during the wait. The warning above goes through the toasts
    // and not through this layer, so it is shown even then.
    if (layer)
        layer->finish(1);
}

// Runs after the sale has been zeroed, so neither answer changes the sale any more. The quiet
// action just closes the card and leaves the stock figures alone; the main action adds the
// quantities back.
void showOnhandReturnDialog(ScreenContext context, std::vector<std::shared_ptr<BasketLine>> lines) {
    QWidget *host = tillDialogHost(context);
    if (!host)
        return;
    auto *card = new ConfirmCard(QStringLiteral("Would you like to return these items to stock?"),
                                 QStringLiteral("The items will be returned to stock and the sale will be voided."),
                                 QStringLiteral("No, discard items"), QStringLiteral("Yes, return items"),
                                 QStringLiteral("stockReturnQuestion"));
    presentConfirmCard(
        host, card, [context, lines](QPointer<DialogLayer> layer) { return runStockReturn(context, lines, layer); },
        QStringLiteral("Return stock button pressed."), false);
}

// The Till tab's stack: the main navigator's first tab when the screen lives under one, else the
// screen's own tab.
TabNavigator *tillTab(const ScreenContext &context) {
    if (!context.tab)
        return nullptr;
    // Walks up the parents, starting with the tab itself, to the nearest TabHost. If that host has
    // no first navigator the search stops there instead of trying hosts further out, and the
    // screen's own tab is used.
    for (QObject *node = context.tab; node; node = node->parent()) {
        if (auto *main = dynamic_cast<TabHost *>(node)) {
            if (TabNavigator *first = main->tabNavigator(0))
                return first;
            break;
        }
    }
    return context.tab;
}

// A fresh till page in place of the Till tab's top page; it opens on the most recent open basket.
void openFreshTill(const ScreenContext &context) {
    TabNavigator *tab = tillTab(context);
    if (!tab)
        return;
    // Read before the push, because afterwards the top is the new page.
    QWidget *old = tab->top();
    ScreenContext pageContext = context;
    // The new page must carry the Till tab in its context, not the tab the sale was opened from;
    // otherwise whatever it opens later would go to the wrong stack.
    pageContext.tab = tab;
    auto *page = new TillScreen(pageContext);
    // The new page goes in before the old one comes out, so the stack is not empty in between.
    tab->push(page);
    if (old && old != page) {
        tab->removeWidget(old);
        old->hide();
        // Deletion waits for the event loop, so a handler of the old page that is still on the
        // call stack can return first.
        old->deleteLater();
    }
}

} // namespace sale_detail_screen_detail

using namespace sale_detail_screen_detail; // NOLINT: this file's own helpers

SaleDetailScreen::SaleDetailScreen(const ScreenContext &context, std::shared_ptr<Basket> basket, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_basket(std::move(basket))
    , m_retrieval(std::make_shared<RetrievalUtility>())
    , m_images(new ProductImageCache(this))
    , m_printPress(m_context.toasts, QStringLiteral("Printing"), QStringLiteral("The receipt is still being printed."))
    , m_kitchenPress(m_context.toasts, QStringLiteral("Printing"),
                     QStringLiteral("The kitchen order is still being printed.")) {
    setObjectName(QStringLiteral("SaleDetailScreen"));
    setAutoFillBackground(true);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(20, 20, 20, 20);
    setFixedWidth(kCardWidth);

    StoreRegistry &registry = m_context.registry;
    // Changes from elsewhere reach the card through the same path as its own. A void, for
    // instance, does not tell the card anything: zeroSale() emits changed() on the stores it
    // touched, and the card redraws with the new status and amounts.
    const auto watch = [this](Bloc &store) { connect(&store, &Bloc::changed, this, &SaleDetailScreen::scheduleRebuild); };
    watch(registry.get<BasketBloc>());
    watch(registry.get<TenderBloc>());
    watch(registry.get<ProductBloc>());
    watch(registry.get<CommunityBloc>());
    watch(registry.get<UserBloc>());
    watch(registry.get<LocalConfigBloc>());
    // Refusals have their own signal beside changed(). The notice that gives the back end's reason
    // is built from them, so it needs this connection to appear or go away while the card is open.
    connect(&registry.get<LocalConfigBloc>(), &LocalConfigBloc::refusalsChanged, this,
            &SaleDetailScreen::scheduleRebuild);
    connect(m_images, &ProductImageCache::pictureArrived, this, &SaleDetailScreen::scheduleRebuild);
    // Built at once from what the stores already hold, so the card has content while fetchData()
    // waits for the connection check and the lines.
    rebuild();
    fireAndForget(fetchData());
}

SaleDetailScreen::~SaleDetailScreen() = default;

// Maps the stored status number to a label and a colour. A missing status is read as 0 and lands
// in the default branch together with unknown numbers: the label is "Basket", as for 1, but in
// black instead of grey.
StatusInfo SaleDetailScreen::statusInfo(std::optional<qint64> status) {
    switch (status.value_or(0)) {
    case 1:
        return {QStringLiteral("Basket"), kDetailGrey};
    case 2:
        return {QStringLiteral("Parked"), kDetailBlue};
    case 3:
        return {QStringLiteral("Complete"), kDetailGreen};
    case 4:
        return {QStringLiteral("Void"), kDetailDeepOrange};
    case 5:
        return {QStringLiteral("Account Payment"), kDetailTeal};
    case 6:
        return {QStringLiteral("Petty Cash"), kDetailIndigo};
    default:
        return {QStringLiteral("Basket"), QColor(Qt::black)};
    }
}

// A refund has no status number of its own: it is a completed basket with a negative amount.
// Status 3 with an excl of -25.00 is -2500 cents and shows "Refund" in orange; the same basket
// after a void has status 4 and shows "Void". An amount of zero stays "Complete".
StatusInfo SaleDetailScreen::pillInfo(const Basket &basket) {
    if (basket.status == 3 && basket.excl && toCents(*basket.excl) < 0)
        return {QStringLiteral("Refund"), kDetailOrange};
    return statusInfo(basket.status);
}

void SaleDetailScreen::fitTo(int hostWidth, int windowWidth) {
    // In a narrow host the card leaves 30 pixels free but does not go below 200: where a width of
    // 360 counts as narrow the card is 330 wide, and at 210 it is 200, not 180.
    setFixedWidth(hostWidth < kNarrowHostWidth ? std::max(200, hostWidth - 30) : kCardWidth);
    const bool compact = windowWidth < kCompactWindowWidth;
    // The compact layout depends on the window and the card width on the host, so they can change
    // apart from each other. The content is rebuilt only when the mode flips; a plain change of
    // width is left to the layouts, which spares a full rebuild at every step of a resize.
    if (compact != m_compact) {
        m_compact = compact;
        rebuild();
    }
}

QCoro::Task<> SaleDetailScreen::fetchData() {
    // Each wait below can outlast the card. The guarded pointer is tested after a wait before any
    // member is touched, and the basket and the retrieval object are held by shared pointers of
    // this coroutine, so the fetches can finish without the card.
    QPointer<SaleDetailScreen> self(this);
    StoreRegistry &registry = m_context.registry;
    const std::shared_ptr<Basket> basket = m_basket;
    const std::shared_ptr<RetrievalUtility> retrieval = m_retrieval;
    auto hooks = sessionHooksFor(m_context.router);
    co_await checkConnection(registry, this, std::move(hooks), false);
    if (!self)
        co_return;
    // Known offline: the sale shows the lines the box has instead of waiting out the fetches.
    if (registry.get<LocalConfigBloc>().knownOffline()) {
        // No rebuild is asked for on this path: the busy indicator is driven by m_loading, which
        // is set further down.
        m_fetching = false;
        co_return;
    }
    m_loading = true;
    scheduleRebuild();
    // The fetches complete into the stores even when the dialog has closed meanwhile.
    const SyncContext sync(registry);
    const qint64 status = basket->status.value_or(0);
    const qint64 incl = toCents(basket->incl.value_or(0.0));
    // A completed sale with a positive total fetches its own lines. A voided one does so whatever
    // its total, because zeroSale() sets incl to 0.0 and a test on the amount would leave it out.
    // Baskets of other statuses, and completed ones with a total of zero, fetch nothing and show
    // the lines already stored.
    if ((status == 3 && incl > 0) || status == 4) {
        const QString guid = basket->guid.value_or(QString());
        co_await retrieval->fetchUpsertBasketLines(sync, guid);
    } else if (status == 3 && incl < 0) {
        // A completed basket with a negative total is a refund: -25.00 gives -2500 cents and comes
        // here. The lines of the sale it refunds are fetched first, then its own.
        const QString originalGuid = basket->originalGuid.value_or(QString());
        co_await retrieval->fetchUpsertBasketLines(sync, originalGuid);
        const QString guid = basket->guid.value_or(QString());
        co_await retrieval->fetchUpsertBasketLines(sync, guid);
    }
    if (!self)
        co_return;
    m_loading = false;
    m_fetching = false;
    scheduleRebuild();
}

void SaleDetailScreen::scheduleRebuild() {
    // One pending pass is enough, since rebuild() reads the stores afresh. A void of an account
    // sale emits changed() on the customer, basket and tender stores in one go, and the three
    // signals end in a single pass.
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    // The zero timer runs the pass from the event loop, not from inside the signal. That matters
    // because rebuild() deletes the buttons, and one of them may be the sender of the click being
    // handled. With the card as context object, a pending pass is dropped when the card is
    // destroyed.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the pass, so a change reported during rebuild() still schedules another
        // one.
        m_rebuildScheduled = false;
        rebuild();
    });
}

void SaleDetailScreen::emailReceipt() {
    QString name;
    QString email;
    for (const auto &community : m_context.registry.get<CommunityBloc>().communityBox().values()) {
        // The first test is needed because two missing optionals compare equal: without it, a sale
        // with no customer would match a customer record that has no guid. If nothing matches, the
        // email dialog opens with an empty name and address.
        if (m_basket->communityGuid && community->guid == m_basket->communityGuid) {
            name = community->name.value_or(QString());
            email = community->email.value_or(QString());
            break;
        }
    }
    showReceiptEmailModal(m_context, m_basket, QStringLiteral("Tax Invoice"), name, email);
}

QCoro::Task<> SaleDetailScreen::reprintReceipt() {
    // The context and the basket are copied into the coroutine's frame, so the printing does not
    // work through the card's members.
    ScreenContext context = m_context;
    std::shared_ptr<Basket> basket = m_basket;
    co_await printTaxInvoiceAll(context, basket);
}

QCoro::Task<> SaleDetailScreen::reprintKitchenOrder() {
    ScreenContext context = m_context;
    std::shared_ptr<Basket> basket = m_basket;
    // The manager's PIN comes first. After this wait just the two local copies are used, because
    // the card may have closed while the PIN dialog was open.
    const bool allowed = co_await showManagerPINDialog(context);
    if (allowed)
        co_await printKitchenOrderAll(context, basket);
}

QCoro::Task<> SaleDetailScreen::askVoid() {
    ScreenContext context = m_context;
    std::shared_ptr<Basket> basket = m_basket;
    const bool allowed = co_await showManagerPINDialog(context);
    // The question is shown on the till's dialog host and not on this card, so it can still appear
    // when the card has closed during the PIN entry.
    if (allowed)
        showVoidConfirmationDialog(context, basket);
}

QCoro::Task<> SaleDetailScreen::refund() {
    QPointer<SaleDetailScreen> self(this);
    ScreenContext context = m_context;
    std::shared_ptr<Basket> sale = m_basket;
    const bool allowed = co_await showManagerPINDialog(context);
    if (!allowed)
        co_return;
    StoreRegistry &registry = context.registry;
    // The refund takes the open sale's place: an open sale that holds money keeps it, and the
    // cashier gives that back (or completes the sale) first.
    for (const auto &open : SaleLedger(registry).unfinishedPayments()) {
        if (open->status != 1)
            continue;
        VToastError::showToast(context.toasts,
                               QStringLiteral("The open sale holds payments. Complete it, or open Pay and leave "
                                              "the payment to give them back, before refunding a sale."),
                               QStringLiteral("Refund Not Started"));
        co_return;
    }
    BasketBloc &baskets = registry.get<BasketBloc>();
    // Read from the store after the PIN entry, so lines that fetchData() brought in meanwhile are
    // included.
    BasketBloc::Lines lines = baskets.basketLines(sale->guid.value_or(QString()));
    const DocNumberGenerator numbers = [&registry](const QString &kind) { return generateDocNumber(registry, kind); };
    try {
        co_await baskets.refundBasket(numbers, sale, std::move(lines));
    } catch (...) {
        debugLog(QStringLiteral("Error refunding basket: ") + errorText(std::current_exception()));
    }
    // The refund can take longer than the card lives, so the signal goes out only if the card
    // still exists. The till page below is opened from the copied context and does not need the
    // card.
    if (self)
        Q_EMIT self->closeRequested();
    openFreshTill(context);
}

void SaleDetailScreen::rebuild() {
    const Basket &basket = *m_basket;
    StoreRegistry &registry = m_context.registry;
    BasketBloc &baskets = registry.get<BasketBloc>();
    const Theme &theme = ThemeService::current();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.cardColor);
    setPalette(palette);

    // Every widget and layout of the previous pass hangs below m_content, so this one delete
    // clears them all; on the first pass the pointer is null and nothing happens. It also means
    // that rebuild() must not be called straight from a handler of a button in the card. Such
    // callers go through scheduleRebuild().
    delete m_content;
    m_content = new QWidget(this);
    m_layout->addWidget(m_content);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const qint64 status = basket.status.value_or(0);

    // The gates, looked up afresh on every build.
    QPointer<SaleDetailScreen> self(this);
    // The callback can come after the card has closed, hence the guarded pointer. It schedules a
    // pass and does not run one, because a direct rebuild() from within this call would delete the
    // content being built.
    const bool reprint = checkPermissionUpdateLive(registry, QStringLiteral("Allow Reprint"), this, [self] {
        if (self)
            self->scheduleRebuild();
    });
    const bool allowSale = checkPermission(registry, QStringLiteral("Allow Sale"));
    const auto configs = registry.get<LocalConfigBloc>().localConfigBox().values();
    // Read from the first config record. With no record at all the till counts as offline, which
    // hides Refund and Void.
    const bool online = !configs.empty() && configs.front()->isOnline;
    const bool hasPrinters = !registry.get<ReceiptPrinterBloc>().receiptPrinterBox().isEmpty();
    // Refund and Void have different gates. A completed refund has status 3, so while online and
    // with the sale permission it can still be voided, but it cannot be refunded again because
    // isRefundOrHasRefund() holds for it.
    const bool showRefund = online && allowSale && status != 5 && status != 6 && !baskets.isRefundOrHasRefund(basket);
    const bool showVoid = status == 3 && online && allowSale;
    // E-mail and the kitchen order are reprints too.
    const bool showEmail = reprint;
    const bool showPrint = reprint;
    const bool showKitchen = reprint && hasPrinters;

    const auto onEmail = [this] { emailReceipt(); };
    // The press guards for printing belong to the screen and not to the buttons. A rebuild during
    // a print makes a new button, and a press on it still meets the guard that knows about the
    // running print.
    const auto onPrint = [this] { m_printPress.start([this] { return reprintReceipt(); }); };
    const auto onKitchen = [this] { m_kitchenPress.start([this] { return reprintKitchenOrder(); }); };
    const auto onRefund = [this] { fireAndForget(refund()); };
    const auto onVoid = [this] { fireAndForget(askVoid()); };

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *back = new VBackIcon([this] { Q_EMIT closeRequested(); }, m_content);
    back->setObjectName(QStringLiteral("backButton"));
    header->addWidget(back);
    if (!basket.isSynced) {
        auto *cloud = iconLabel(kIconCloudUpload, kDetailOrange, 22, m_content);
        cloud->setObjectName(QStringLiteral("notSyncedIcon"));
        header->addWidget(cloud);
    }
    header->addWidget(textLabel(basket.documentNumber.value_or(QString()), 22, m_content, QFont::DemiBold,
                                QStringLiteral("documentNumber")));
    const StatusInfo pill = pillInfo(basket);
    // A lambda because the pill has two possible places: in the header beside the number, or on a
    // row of its own below the time when the card is compact. Each pass makes it once.
    auto makePill = [&] {
        auto *label = textLabel(pill.label, 13, m_content, QFont::Normal, QStringLiteral("statusLabel"));
        label->setProperty("statusColor", pill.color);
        // The outline in the status's colour, the label in its text tone.
        label->setStyleSheet(QStringLiteral("QLabel { color: %2; border: 1px solid %1; border-radius: 12px; "
                                            "padding: 2px 10px; }")
                                 .arg(pill.color.name(),
                                      textTone(pill.color, ThemeService::current()).name()));
        label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        return label;
    };
    if (!m_compact)
        header->addWidget(makePill());
    // m_loading alone is not enough: fetchData() sets it for baskets of any status, but fetches
    // lines just for statuses 3 and 4, so for others the indicator would announce nothing.
    if (m_loading && (status == 3 || status == 4)) {
        auto *progress = new VBusyIndicator(20, VBusyIndicator::Tone::Primary, m_content);
        progress->setObjectName(QStringLiteral("loadingIndicator"));
        header->addWidget(progress);
    }
    header->addStretch(1);
    if (m_compact) {
        auto *menu = new VPopupMenuButton(icons::moreVertical, QString(), m_content);
        menu->setObjectName(QStringLiteral("actionsMenu"));
        int value = 0;
        auto add = [&](bool shown, const QString &icon, const QString &label, std::function<void()> action,
                       bool destructive = false) {
            // Counted before the visibility test, so each action keeps its number whichever
            // entries are shown: Print is 1, Email 2, the kitchen order 3, Refund 4 and Void 5.
            // Without printers the third entry is missing and Refund is still 4.
            ++value;
            if (!shown)
                return;
            auto *item = new VPopupMenuItem(icon, std::move(action), label, value);
            if (destructive)
                item->setTextColor(kDetailRed);
            menu->addItem(item);
        };
        add(showPrint, icons::receipt, QStringLiteral("Print"), onPrint);
        add(showEmail, kIconMail, QStringLiteral("Email"), onEmail);
        add(showKitchen, kIconChefHat, QStringLiteral("Reprint Kitchen Order"), onKitchen);
        add(showRefund, kIconRefund, QStringLiteral("Refund"), onRefund);
        add(showVoid, icons::deleteItem, QStringLiteral("Void"), onVoid, true);
        // With no permitted action the button would open an empty menu, so it is hidden.
        menu->setVisible(!menu->menu()->items().empty());
        header->addWidget(menu);
    } else {
        // Each icon says what it does, as the compact menu's entries do: on hover, and to a
        // screen reader.
        auto add = [&](bool shown, const QString &icon, const char *name, const QString &label,
                       std::function<void()> action, QColor color = QColor()) {
            if (!shown)
                return;
            auto *button = new VButtonIcon(icon, std::move(action), m_content);
            button->setObjectName(QLatin1String(name));
            button->setToolTip(label);
            button->setAccessibleName(label);
            // An invalid colour, the default of the parameter, stands for the theme's normal icon
            // colour. Void is the one action here that passes its own.
            button->setForegroundColor(color.isValid() ? color : theme.onSurface);
            header->addWidget(button);
        };
        add(showEmail, kIconMail, "emailButton", QStringLiteral("Email"), onEmail);
        add(showPrint, icons::receipt, "printButton", QStringLiteral("Print"), onPrint);
        add(showKitchen, kIconChefHat, "kitchenOrderButton", QStringLiteral("Reprint Kitchen Order"),
            onKitchen);
        add(showRefund, kIconRefund, "refundButton", QStringLiteral("Refund"), onRefund);
        add(showVoid, icons::deleteItem, "voidButton", QStringLiteral("Void"), onVoid, kDetailRed);
    }
    column->addLayout(header);
    if (basket.updatedAt) {
        QString time = basket.updatedAt->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The date takes ten characters, indexes 0 to 9, so index 10 is the space before the time.
        // The word is put in afterwards because letters such as "a" and "t" in a Qt date format
        // are read as codes unless quoted.
        time.replace(10, 1, QStringLiteral(" at "));
        column->addWidget(textLabel(time, 12, m_content, QFont::Normal, QStringLiteral("saleTime")));
    }
    if (m_compact)
        column->addWidget(makePill(), 0, Qt::AlignLeft);
    // A sale whose last write the back end refused says why; it is sent again on the slow schedule.
    const LocalConfigBloc &config = registry.get<LocalConfigBloc>();
    if (basket.guid) {
        if (const auto refusal = config.refusalOf(QStringLiteral("/baskets"), *basket.guid)) {
            auto *refused = textLabel(QStringLiteral("Refused by the back end: ") + refusal->reason, 13,
                                      m_content, QFont::Normal, QStringLiteral("refusedNotice"));
            refused->setWordWrap(true);
            refused->setStyleSheet(
                QStringLiteral("QLabel { color: %1; }").arg(ThemeService::current().errorText.name()));
            column->addWidget(refused);
        }
    }

    // Refund notices.
    const auto storedBaskets = baskets.basketBox().values();
    auto notice = [&](const QString &text, const QString &buttonLabel, const char *name,
                      std::shared_ptr<Basket> other) {
        auto *box = new QFrame(m_content);
        box->setObjectName(QLatin1String(name));
        // An alpha of 30 out of 255 gives a tint of about 12 percent over the card. The colour
        // must be written with HexArgb, since the plain name() drops the alpha and would give
        // solid orange.
        box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; }")
                               .arg(QLatin1String(name), QColor(kDetailOrange.red(), kDetailOrange.green(), kDetailOrange.blue(), 30)
                                                             .name(QColor::HexArgb)));
        auto *row = new QHBoxLayout(box);
        auto *label = textLabel(text, 13, box, QFont::Normal, QStringLiteral("noticeText"));
        label->setWordWrap(true);
        row->addWidget(label, 1);
        ScreenContext context = m_context;
        // The lambda is mutable because showSaleDetailModal() takes the context by non-const
        // reference, and the captured copy would otherwise be const. The request to close this
        // card goes out first, then the other sale is opened.
        auto *button = new VSecondaryButton(buttonLabel, [this, context, other]() mutable {
            Q_EMIT closeRequested();
            showSaleDetailModal(context, other);
        }, box);
        button->setObjectName(QStringLiteral("noticeButton"));
        row->addWidget(button);
        column->addWidget(box);
    };
    // The text test keeps an empty or "null" guid from being looked up. The search stops at the
    // first match, since a refund belongs to one sale.
    if (textPresent(basket.originalGuid)) {
        for (const auto &other : storedBaskets) {
            if (other->guid == basket.originalGuid) {
                notice(QStringLiteral("Refund of Sale (") + other->documentNumber.value_or(QString()) +
                           QStringLiteral(")."),
                       QStringLiteral("View Original"), "refundOfSaleNotice", other);
                break;
            }
        }
    }
    // A sale refunded in parts names each of its refunds.
    if (basket.guid) {
        for (const auto &other : storedBaskets) {
            // The guid test around this loop is essential: ordinary sales have no originalGuid,
            // and for a basket without a guid both sides would be missing and compare equal, so
            // each of those sales would be announced as its refund. There is no break, so several
            // partial refunds each get a notice.
            if (other->originalGuid == basket.guid) {
                notice(QStringLiteral("This sale has been refunded. View Refund (") +
                           other->documentNumber.value_or(QString()) + QStringLiteral(")."),
                       QStringLiteral("View Refund"), "refundedNotice", other);
            }
        }
    }

    // Lines.
    const BasketBloc::Lines lines = baskets.basketLines(basket.guid.value_or(QString()));
    if (!lines.empty()) {
        auto &productStore = registry.get<ProductBloc>();
        const auto products = productStore.productBox().values();
        // Built once per pass, so that finding a line's product does not scan the whole box for
        // every line. For a duplicate guid the first record is kept, as a search from the front
        // would find.
        QHash<QString, std::shared_ptr<Product>> productsByGuid;
        for (const auto &product : products)
            if (product->guid && !productsByGuid.contains(*product->guid))
                productsByGuid.insert(*product->guid, product);
        const auto colors = product_card::categoryColors(registry);
        const auto joins = registry.get<ProductVariantAttributeJoinBloc>().productVariantAttributeJoinBox().values();
        const auto attributeLines = registry.get<AttributeLineBloc>().attributeLineBox().values();
        // Returns an empty Product instead of null when the guid is missing or not stored. The row
        // code can then read its fields without a null test, and the title falls back to "Unknown
        // Product".
        const auto productOf = [&](const std::optional<QString> &guid) {
            const auto found = guid ? productsByGuid.constFind(*guid) : productsByGuid.constEnd();
            return found != productsByGuid.constEnd() ? *found : std::make_shared<Product>();
        };

        auto *scroll = new QScrollArea(m_content);
        scroll->setObjectName(QStringLiteral("linesPanel"));
        // The lines take the room the rest leaves (they scroll); on a short page they give way
        // down to two lines' height rather than run under the cashier row.
        scroll->setMinimumHeight(120);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *list = new QWidget(scroll);
        auto *rows = new QVBoxLayout(list);
        rows->setSpacing(8);
        for (const auto &line : lines) {
            // Lines below another line get no row here. For a product of type 2 they are named in
            // the "Components" text of the parent's row.
            if (!isTopLevelLine(*line))
                continue;
            const std::shared_ptr<Product> product = productOf(line->productGuid);
            auto *row = new QWidget(list);
            row->setObjectName(QStringLiteral("saleLine"));
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            auto *thumb = new QLabel(row);
            thumb->setObjectName(QStringLiteral("lineThumbnail"));
            thumb->setFixedSize(40, 40);
            // Stays empty when the product has no image or the cache has none to give yet, and the
            // tile then shows letters. The pictureArrived signal schedules another pass, which
            // asks the cache again.
            std::optional<QPixmap> picture;
            if (product->imagePath && !product->imagePath->isEmpty())
                picture = m_images->picture(*product->imagePath, 40);
            if (picture) {
                thumb->setPixmap(*picture);
            } else {
                const QString letters = product_card::tileLetters(product->name);
                thumb->setText(letters);
                thumb->setAlignment(Qt::AlignCenter);
                const QColor fill = product_card::colorOf(*product, colors);
                thumb->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; font-weight: bold; "
                                                    "border-radius: 6px; }")
                                         .arg(fill.name(), inkOn(fill).name()));
            }
            rowLayout->addWidget(thumb, 0, Qt::AlignTop);

            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            QString title;
            if (product->type == 4)
                title = getVariantProductName(*product, products, joins, attributeLines);
            else
                title = product->name.value_or(QStringLiteral("Unknown Product"));
            auto *titleLabel = textLabel(title, 14, row, QFont::Medium, QStringLiteral("lineTitle"));
            titleLabel->setMinimumWidth(50);
            // The Ignored policy lets the layout make the label narrower than its text, so a long
            // title cannot push the prices out of the card. As the visible text is cut with an
            // ellipsis, the full title is kept in the tooltip and in a property.
            titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            titleLabel->setText(titleLabel->fontMetrics().elidedText(title, Qt::ElideRight, kCardWidth - 260));
            titleLabel->setToolTip(title);
            titleLabel->setProperty("fullText", title);
            texts->addWidget(titleLabel);
            texts->addWidget(textLabel(QStringLiteral("Quantity: ") + realText(line->qty.value_or(0.0)), 12, row,
                                       QFont::Normal, QStringLiteral("lineQuantity")));
            // The amount decides whether the row appears, but the percentage is what it shows: a
            // discount of 1.50 with a percentage of 10 reads "Discount: 10.0%".
            if (line->discount && *line->discount != 0.0)
                texts->addWidget(textLabel(QStringLiteral("Discount: ") +
                                               realText(line->discountPercentage.value_or(0.0)) + QStringLiteral("%"),
                                           12, row, QFont::Normal, QStringLiteral("lineDiscount")));
            if (product->type == 2) {
                QStringList names;
                for (const auto &child : lines)
                    if (child->parent && child->parent == line->guid)
                        names << QStringLiteral("(") + productOf(child->productGuid)->name.value_or(QString()) +
                                     QStringLiteral(")");
                if (!names.isEmpty())
                    texts->addWidget(textLabel(QStringLiteral("Components: ") + names.join(QStringLiteral(", ")),
                                               12, row, QFont::Normal, QStringLiteral("lineComponents")));
            }
            if (textPresent(line->note))
                texts->addWidget(
                    textLabel(QStringLiteral("Note: ") + *line->note, 12, row, QFont::Normal, QStringLiteral("lineNote")));
            rowLayout->addLayout(texts, 1);

            auto *prices = new QVBoxLayout;
            prices->setSpacing(0);
            const double qty = line->qty.value_or(1.0);
            // Price and quantity are multiplied before the conversion to cents, so a line is
            // rounded once and not per unit: 4.50 at a quantity of 3 gives 13.50, or 1350 cents.
            auto *total = textLabel(centsText(toCents(line->sell.value_or(0.0) * qty)), 14, row, QFont::DemiBold,
                                    QStringLiteral("lineTotal"));
            total->setAlignment(Qt::AlignRight);
            prices->addWidget(total);
            // The list price is struck through below the total when it differs by at least a cent:
            // sold at 9.00 against a list price of 10.00, a quantity of 2 shows 18.00 above 20.00.
            // After a void the line price is 0.0, so what the items would have cost stays
            // readable. Products of type 2 are left out.
            if (product->type != 2 && toCents(line->sell.value_or(0.0)) != toCents(product->sell.value_or(0.0))) {
                auto *before = textLabel(centsText(toCents(product->sell.value_or(0.0) * qty)), 12, row,
                                         QFont::Normal, QStringLiteral("lineListTotal"));
                QFont font = before->font();
                font.setStrikeOut(true);
                before->setFont(font);
                before->setAlignment(Qt::AlignRight);
                prices->addWidget(before);
            }
            prices->addStretch(1);
            rowLayout->addLayout(prices);
            rows->addWidget(row);
        }
        rows->addStretch(1);
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
    }

    // Cashier, customer and note.
    auto *people = new QHBoxLayout;
    people->setSpacing(20);
    // Used for the cashier, the customer and the note. Without an avatar the block is just heading
    // and text, which is how the note uses it.
    auto person = [&](const QString &heading, const char *name, const QString &shownName,
                      std::optional<QPixmap> avatar) {
        auto *block = new QVBoxLayout;
        block->addWidget(textLabel(heading, 12, m_content, QFont::Medium));
        auto *line = new QHBoxLayout;
        if (avatar) {
            auto *picture = new QLabel(m_content);
            picture->setObjectName(QLatin1String(name) + QStringLiteral("Avatar"));
            picture->setPixmap(*avatar);
            picture->setFixedSize(30, 30);
            line->addWidget(picture);
        }
        line->addWidget(textLabel(shownName, 13, m_content, QFont::Normal, QLatin1String(name)), 1);
        block->addLayout(line);
        people->addLayout(block);
    };
    std::shared_ptr<User> cashier;
    for (const auto &user : registry.get<UserBloc>().userBox().values()) {
        if (basket.cashierGuid && user->guid == basket.cashierGuid) {
            cashier = user;
            break;
        }
    }
    {
        std::optional<QPixmap> avatar;
        QString shownName;
        // When the cashier is not in the store the heading is still shown, with an empty name. The
        // customer block below is different: it is left out altogether when no record matches.
        if (cashier) {
            shownName = cashier->fname.value_or(QString()) + QStringLiteral(" ") + cashier->sname.value_or(QString());
            std::optional<QPixmap> image;
            if (cashier->imagePath && !cashier->imagePath->isEmpty())
                image = m_images->picture(*cashier->imagePath, 30);
            const QString letters = nameLetters(cashier->fname, cashier->sname);
            if (image || !letters.isEmpty())
                avatar = roundPicture(image, letters, kDetailBlueGrey, 30);
        }
        person(QStringLiteral("Cashier"), "cashierName", shownName, avatar);
    }
    for (const auto &customer : registry.get<CommunityBloc>().communityBox().values()) {
        if (basket.communityGuid && customer->guid == basket.communityGuid) {
            std::optional<QPixmap> image;
            if (customer->imagePath && !customer->imagePath->isEmpty())
                image = m_images->picture(*customer->imagePath, 30);
            const QString letters = nameLetters(customer->fname, customer->sname);
            std::optional<QPixmap> avatar;
            if (image || !letters.isEmpty())
                avatar = roundPicture(image, letters, kDetailBlue, 30);
            person(QStringLiteral("Customer"), "customerName",
                   customer->name.value_or(QStringLiteral("Unknown Customer")), avatar);
            break;
        }
    }
    if (textPresent(basket.note))
        person(QStringLiteral("Note"), "saleNote", *basket.note, std::nullopt);
    people->addStretch(1);
    column->addLayout(people);

    // Totals and tenders.
    auto *totals = new QVBoxLayout;
    totals->setSpacing(5);
    // One name serves two labels: the value gets it as it is and the caption gets it with "Title"
    // added, so both can be found separately. The name is copied into the object names, so the
    // pointer need not outlive the call.
    auto amountRow = [&](const QString &label, const QString &value, const char *name, const QString &icon = {},
                         bool bold = false) {
        auto *row = new QHBoxLayout;
        if (!icon.isEmpty())
            row->addWidget(iconLabel(icon, theme.onSurface, 16, m_content));
        auto *title = textLabel(label, 13, m_content, bold ? QFont::DemiBold : QFont::Normal);
        title->setObjectName(QLatin1String(name) + QStringLiteral("Title"));
        row->addWidget(title);
        row->addStretch(1);
        row->addWidget(textLabel(value, 13, m_content, bold ? QFont::DemiBold : QFont::Normal, QLatin1String(name)));
        totals->addLayout(row);
    };
    amountRow(QStringLiteral("Subtotal"), money(basket.excl), "subtotal");
    const qint64 discount = toCents(basket.discount.value_or(0.0));
    // Tested in cents, so a leftover of a fraction of a cent, such as 0.001, does not produce a
    // discount row of zero.
    if (discount != 0) {
        amountRow(QStringLiteral("Discount"), discountRowText(discount, toCents(basket.excl.value_or(0.0))),
                  "discount", kIconTag);
    }
    if (toCents(basket.tip.value_or(0.0)) != 0)
        amountRow(QStringLiteral("Tip"), money(basket.tip), "tip", kIconTip);
    amountRow(QStringLiteral("VAT"), money(basket.vat), "vat");
    amountRow(QStringLiteral("Total"), money(basket.incl), "total", {}, true);
    auto *divider = new QFrame(m_content);
    divider->setFrameShape(QFrame::HLine);
    totals->addWidget(divider);
    int tenderIndex = 0;
    for (const auto &tender : registry.get<TenderBloc>().tenderBox().values()) {
        // Without the first test, a basket that has no guid would collect every tender that has no
        // basket guid either, because two missing values compare equal.
        if (!basket.guid || tender->basketGuid != basket.guid)
            continue;
        const QString title = tender->title.value_or(QStringLiteral("Tender")) + QStringLiteral(" Tendered");
        // The index counts just the tenders of this sale, giving tender0, tender1 and so on. The
        // temporary byte array behind constData() lives until the call returns, which is long
        // enough as amountRow() does not keep the pointer.
        amountRow(title, money(tender->amount), QStringLiteral("tender%1").arg(tenderIndex++).toLatin1().constData());
    }
    amountRow(QStringLiteral("Tendered Total"), money(basket.tenderTotal), "tenderTotal");
    amountRow(QStringLiteral("Change"), money(basket.tenderChange), "tenderChange");
    column->addLayout(totals);
    // A child widget created under a parent that is already visible starts out hidden, so the new
    // content is shown explicitly once it is complete.
    m_content->show();
}

namespace {

// The customer whose account the sale charged, with the charge taken back and saved unsynced; none
// when the sale put nothing on an account or was voided already (its account tenders are 0.0).
std::shared_ptr<Community> voidedAccountCustomer(StoreRegistry &registry, const Basket &basket,
                                                 const std::vector<std::shared_ptr<Tender>> &tenders) {
    // Must run while the basket still has status 3. This test is also what keeps a second void
    // from crediting the customer twice, since zeroSale() leaves the status at 4.
    if (basket.status != 3 || !basket.communityGuid || basket.communityGuid->isEmpty())
        return nullptr;
    // Adds up the tenders titled "Account" in whole cents; cash and card parts of a split payment
    // do not count. The sum is negative if the account was credited by a refund.
    qint64 charged = 0;
    for (const auto &tender : tenders)
        if (tender->title == QStringLiteral("Account"))
            charged += toCents(tender->amount.value_or(0.0));
    if (charged == 0)
        return nullptr;
    CommunityBloc &communities = registry.get<CommunityBloc>();
    for (const auto &customer : communities.communityBox().values()) {
        if (customer->guid != basket.communityGuid)
            continue;
        // Worked in cents so that repeated changes do not build up floating-point drift: a balance
        // of 120.00 and a charge of 45.50 give 12000 - 4550 = 7450, stored as 74.50. A negative
        // charge of -20.00 raises the balance by 20.00.
        customer->currentBalance = double(toCents(customer->currentBalance.value_or(0.0)) - charged) / 100.0;
        customer->isSynced = false;
        customer->isUploaded = false;
        customer->save();
        Q_EMIT communities.changed();
        return customer;
    }
    // The sale did charge an account, but its customer is not in the box. The void goes on without
    // a local credit, and the caller gets no customer to send.
    debugLog(QStringLiteral("Voided account sale without its customer: ") + *basket.communityGuid);
    return nullptr;
}

} // namespace

// Voids the sale in the local stores without sending anything. There is no wait inside, so no
// other event is handled between the first change and the last. The tenders list is an output and
// is emptied first; credited may be null when the caller does not need the customer. Returns the
// changed lines, which the caller sends and may later return to stock.
std::vector<std::shared_ptr<BasketLine>> zeroSale(StoreRegistry &registry, const std::shared_ptr<Basket> &basket,
                                                  std::vector<std::shared_ptr<Tender>> &tenders,
                                                  std::shared_ptr<Community> *credited) {
    BasketBloc &baskets = registry.get<BasketBloc>();
    TenderBloc &tenderStore = registry.get<TenderBloc>();
    const QString guid = basket->guid.value_or(QString());
    BasketBloc::Lines lines = baskets.basketLines(guid);
    tenders.clear();
    for (const auto &tender : tenderStore.tenderBox().values())
        if (basket->guid && tender->basketGuid == basket->guid)
            tenders.push_back(tender);
    // Before the tenders are zeroed and the status changes: they tell what the sale charged.
    std::shared_ptr<Community> customer = voidedAccountCustomer(registry, *basket, tenders);
    if (credited)
        *credited = customer;
    // One time for all records, so the lines, the basket and the tenders of a void carry the same
    // stamp.
    const QDateTime now = storeNow();
    for (const auto &line : lines) {
        // Only the price is zeroed. The quantity must stay, because returnLinesToStock() later
        // adds it back to the stock figures.
        line->sell = 0.0;
        line->updatedAt = now;
        line->isSynced = false;
        line->save();
    }
    basket->incl = 0.0;
    basket->tenderTotal = 0.0;
    basket->tenderChange = 0.0;
    basket->status = 4;
    basket->updatedAt = now;
    basket->isSynced = false;
    basket->save();
    // Emitted after the lines and the basket are saved, so a listener that reads the store at once
    // finds the voided state.
    Q_EMIT baskets.changed();
    for (const auto &tender : tenders) {
        tender->amount = 0.0;
        tender->updatedAt = now;
        tender->isSynced = false;
        tender->save();
    }
    Q_EMIT tenderStore.changed();
    return lines;
}

// Sends what zeroSale() changed, in the order lines, basket, tenders, customer. Each request has
// its own try block, so a failure is logged and the next record is still sent. The parameters are
// taken by value because a coroutine outlives the expression that called it.
QCoro::Task<> voidBasket(StoreRegistry &registry, std::shared_ptr<Basket> basket,
                         std::vector<std::shared_ptr<BasketLine>> lines, std::vector<std::shared_ptr<Tender>> tenders,
                         std::shared_ptr<Community> credited) {
    BasketBloc &baskets = registry.get<BasketBloc>();
    TenderBloc &tenderStore = registry.get<TenderBloc>();
    // A request without an answer is logged here; an error answer is logged by the store.
    const auto failed = [] { debugLog(QStringLiteral("Error: ") + errorText(std::current_exception())); };
    for (const auto &line : lines) {
        try {
            co_await baskets.updateBasketLineWBasketTransporter(line, basket);
        } catch (...) {
            failed();
        }
    }
    try {
        // Success is not read from this call but from basket->isSynced afterwards, since an error
        // answer does not throw. That works only because zeroSale() set the flag to false
        // beforehand.
        co_await baskets.updateBasketTransporter(basket);
    } catch (...) {
        failed();
    }
    // Zeroed tenders beside a sale the back end still holds as a sale would take its money away.
    if (!basket->isSynced)
        tenders.clear();
    // The list is empty if the basket was not accepted. Clearing it touched this coroutine's own
    // copy: the tenders in the store stay zeroed and marked as unsynced.
    for (const auto &tender : tenders) {
        try {
            co_await tenderStore.updateTenderTransporter(tender);
        } catch (...) {
            failed();
        }
    }
    if (!credited)
        co_return;
    try {
        co_await registry.get<CommunityBloc>().updateCustomerTransporter(credited);
    } catch (...) {
        debugLog(QStringLiteral("An error occurred updating community balance in cloud: ") +
                 errorText(std::current_exception()));
    }
}

QCoro::Task<bool> returnLinesToStock(StoreRegistry &registry, std::vector<std::shared_ptr<BasketLine>> lines) {
    RetrievalUtility retrieval;
    const SyncContext sync(registry);
    // The current stock is fetched first, so the quantities are added to fresh figures and not to
    // ones that may have changed since this till last looked.
    co_await retrieval.fetchOnhand(sync);
    OnhandBloc &onhands = registry.get<OnhandBloc>();
    // Keeps one stock row per product, the first in the box. Lines of the same product therefore
    // share a row and add up: with 10 on hand, lines of 2 and 3 send 12 and then 15.
    QHash<QString, std::shared_ptr<Onhand>> byProduct;
    for (const auto &row : onhands.onhandBox().values())
        if (row->productGuid && !byProduct.contains(*row->productGuid))
            byProduct.insert(*row->productGuid, row);
    bool allReturned = true;
    for (const auto &line : lines) {
        const auto found = line->productGuid ? byProduct.constFind(*line->productGuid) : byProduct.constEnd();
        // A line without a product, or whose product has no stock row, is skipped and does not
        // count as a failure. An empty list of lines returns true.
        if (found == byProduct.constEnd())
            continue;
        const std::shared_ptr<Onhand> row = *found;
        row->onhandQty = row->onhandQty.value_or(0.0) + line->qty.value_or(0.0);
        // Saved before the request, so the local figure includes the returned items even when the
        // back end refuses or cannot be reached.
        row->save();
        try {
            const bool accepted = co_await onhands.updateOnhandTransporter(row);
            // A refusal and a thrown error both turn the result to false, and the loop goes on, so
            // one bad row does not keep the others from being returned.
            if (!accepted)
                allReturned = false;
        } catch (...) {
            debugLog(QStringLiteral("Error: ") + errorText(std::current_exception()));
            allReturned = false;
        }
    }
    co_return allReturned;
}

} // namespace vantro
