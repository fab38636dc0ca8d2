/*
 * Lets the user choose between a cash-up of the whole store and one of a single cashier, then
 * starts it. Store notifications and finished fetches lead to redraw(), which has workOut() gather
 * the facts from the boxes and shows either one notice or the choice. Continue checks the
 * connection, fetches again, decides on fresh facts, creates the cash-up, opens the cash drawers
 * and calls the owner's callback. The fetches and Continue are coroutines that the screen may not
 * outlive, so they hold a QPointer to it and test it after waiting.
 */
#include "cashup/cashup_type_screen.h"

#include "blocs/basket_bloc.h"
#include "blocs/cash_up_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/receipt_printer_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/tender_bloc.h"
#include "blocs/tender_type_bloc.h"
#include "blocs/user_bloc.h"
#include "cashup/cashup_text.h"
#include "cashup/cashup_widgets.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "manage/manage_label.h"
#include "models/cashup.h"
#include "models/local_config.h"
#include "models/receipt_printer.h"
#include "models/tender.h"
#include "models/user.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "printing/cash_drawer.h"
#include "printing/extension_service.h"
#include "shell/connection_check.h"
#include "shell/invalid_session.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace vantro {

namespace cashup_type_detail {

// The first match in box order wins. Null entries are skipped and an unset flag counts as false;
// with liveToo the user must be live as well as signed in. Null when nobody matches.
std::shared_ptr<User> firstSignedInUser(const std::vector<std::shared_ptr<User>> &users, bool liveToo) {
    for (const auto &user : users)
        if (user && user->isSignedIn.value_or(false) && (!liveToo || user->live.value_or(false)))
            return user;
    return nullptr;
}

// Looks at the first stored configuration only. An empty box or a null first entry reads as
// offline.
bool readOnline(StoreRegistry &registry) {
    const auto configs = registry.get<LocalConfigBloc>().localConfigBox().values();
    return !configs.empty() && configs.front() && configs.front()->isOnline;
}

void showStartFailure(ToastPresenter &toasts) {
    VToastError::showToast(toasts, QStringLiteral("Something went wrong, please try again."),
                           QStringLiteral("Failed to start Cash Up"));
}

} // namespace cashup_type_detail

// Sends the open-drawer command to the printers one after another. The list is taken by value
// because the coroutine can still be suspended after its caller's list is gone; the environment is
// only pointed to and must outlive the run. No printers, or no environment, ends it without an
// error for the caller.
QCoro::Task<> kickCashDrawers(const PrinterEnvironment *environment,
                              std::vector<std::shared_ptr<ReceiptPrinter>> printers) {
    if (printers.empty())
        co_return;
    if (!environment) {
        debugLog(QStringLiteral("Printer extension failed: no printer services on this till"));
        co_return;
    }
    const QByteArray commands = openCashDrawer();
    ExtensionService service(*environment);
    for (const auto &printer : printers) {
        if (!printer)
            continue;
        // Caught inside the loop, so a printer that fails is logged and the next one still gets
        // its command. Nothing reaches runContinue(), where an exception would leave m_continuing
        // set and block later presses.
        try {
            co_await service.printReceipt(*printer, commands);
        } catch (...) {
            debugLog(QStringLiteral("Printer extension failed: ") + errorText(std::current_exception()));
        }
    }
}

CashUpTypeScreen::CashUpTypeScreen(const ScreenContext &context, CashUpTypeActions actions, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_actions(std::move(actions))
    , m_retrieval(std::make_shared<RetrievalUtility>())
    , m_sales(context.registry.get<TenderBloc>().tenderBox(),
              context.registry.get<BasketBloc>().basketBox()) {
    setObjectName(QStringLiteral("CashUpTypeScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);

    // Header: menu, title over the status line, Continue.
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    m_menu =
        addCashUpHeaderMenu(header, QStringLiteral("cashUpMenu"), m_actions.menu, this, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(manageLabel(QStringLiteral("Cash Up"), 22, QFont::DemiBold, this));
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    m_statusBusy = new VBusyIndicator(14, VBusyIndicator::Tone::Primary, this);
    m_statusBusy->setObjectName(QStringLiteral("cashUpLoading"));
    statusRow->addWidget(m_statusBusy);
    m_status = manageLabel(QString(), 12, QFont::Normal, this);
    m_status->setObjectName(QStringLiteral("cashUpStatus"));
    statusRow->addWidget(m_status);
    statusRow->addStretch(1);
    titles->addLayout(statusRow);
    header->addLayout(titles, 1);
    m_continue = new VPrimaryButton(
        QStringLiteral("Continue"), [this] { pressContinue(); }, this);
    m_continue->setObjectName(QStringLiteral("cashUpContinue"));
    header->addWidget(m_continue, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    // Body: a notice, or the choice.
    m_notice = new CashUpNotice(QStringLiteral("cashUpEmpty"), this);
    // The notice and the choice both get stretch 1 in the same column; redraw() shows one and
    // hides the other, so the visible one takes all the space below the header.
    layout->addWidget(m_notice, 1);

    m_choice = new QWidget(this);
    m_choice->setObjectName(QStringLiteral("cashUpChoice"));
    auto *choice = new QVBoxLayout(m_choice);
    choice->setContentsMargins(0, 0, 0, 0);
    choice->setSpacing(16);
    auto *question = manageLabel(QStringLiteral("What type of Cash Up would you like to do?"), 16,
                                 QFont::Medium, m_choice);
    question->setWordWrap(true);
    choice->addWidget(question);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    // The numbers passed to selectType() are the cash-up types used throughout: 0 for the store, 1
    // for a cashier. The same value is handed to createCashUpBoilerplate().
    m_storeTile = new CashUpTypeTile(
        QStringLiteral("cashUpStore"), QStringLiteral("Store Cash Up"),
        QStringLiteral("I would like to reconcile the cash on-hand for my entire store"),
        [this] { selectType(0); }, m_choice);
    m_storeTile->setObjectName(QStringLiteral("storeTile"));
    tiles->addWidget(m_storeTile);
    m_cashierTile = new CashUpTypeTile(
        QStringLiteral("cashUpCashier"), QStringLiteral("Cashier Cash Up"),
        QStringLiteral("I would like to reconcile my cash on-hand"), [this] { selectType(1); }, m_choice);
    m_cashierTile->setObjectName(QStringLiteral("cashierTile"));
    tiles->addWidget(m_cashierTile);
    choice->addLayout(tiles);

    // Divider, caption and dropdown share one parent widget so that redraw() can show or hide the
    // cashier choice as a whole.
    m_cashierPart = new QWidget(m_choice);
    m_cashierPart->setObjectName(QStringLiteral("cashierPart"));
    auto *cashierColumn = new QVBoxLayout(m_cashierPart);
    cashierColumn->setContentsMargins(0, 0, 0, 0);
    cashierColumn->setSpacing(10);
    cashierColumn->addWidget(cashUpDivider(Qt::Horizontal, m_cashierPart));
    cashierColumn->addWidget(
        manageLabel(QStringLiteral("Select a Cashier"), 14, QFont::Medium, m_cashierPart));
    StoreRegistry *registry = &m_context.registry;
    RecordLoader<User> users = cashUpLiveUsers(*registry);
    m_cashierDropdown = new VDropdownUsers(
        QStringLiteral("Select..."), std::move(users),
        [this](const std::optional<QString> &guid) { selectCashier(guid); }, m_cashierPart);
    m_cashierDropdown->setObjectName(QStringLiteral("cashierDropdown"));
    m_cashierDropdown->setMaximumWidth(400);
    cashierColumn->addWidget(m_cashierDropdown);
    choice->addWidget(m_cashierPart);
    choice->addStretch(1);
    layout->addWidget(m_choice, 1);

    // A single shot of 0 ms fires once control is back in the event loop. Several stores notifying
    // in a row therefore cost one redraw, not one each.
    m_redrawTimer = new QTimer(this);
    m_redrawTimer->setSingleShot(true);
    m_redrawTimer->setInterval(0);
    connect(m_redrawTimer, &QTimer::timeout, this, &CashUpTypeScreen::redraw);
    // These are the stores workOut() reads, plus the printers. A new fact taken from another store
    // needs that store added here, or the screen goes stale.
    for (Bloc *store : std::initializer_list<Bloc *>{
             &registry->get<UserBloc>(), &registry->get<CashUpBloc>(), &registry->get<TenderTypeBloc>(),
             &registry->get<TenderBloc>(), &registry->get<ReceiptPrinterBloc>(),
             &registry->get<LocalConfigBloc>()})
        connect(store, &Bloc::changed, this, &CashUpTypeScreen::scheduleRedraw);

    // Draws from what is already stored before the fetch begins, so the screen has content while
    // the network is slow.
    redraw();
    fireAndForget(fetchData());
}

CashUpTypeScreen::~CashUpTypeScreen() = default;

// Choosing the store puts the user back to the first signed-in one, live or not, which drops a
// cashier picked earlier. Choosing the cashier type keeps the current user until the dropdown
// changes it.
void CashUpTypeScreen::selectType(qint64 type) {
    m_selectedType = type;
    if (type == 0)
        m_selectedUser = cashup_type_detail::firstSignedInUser(
            m_context.registry.get<UserBloc>().userBox().values(), false);
    redraw();
}

// Clears the selection first, so no guid, or one that no stored user has, leaves it empty. The
// redraw then lets workOut() fall back to the first live signed-in user.
void CashUpTypeScreen::selectCashier(const std::optional<QString> &guid) {
    m_selectedUser.reset();
    if (guid)
        for (const auto &user : m_context.registry.get<UserBloc>().userBox().values())
            if (user && user->guid == guid) {
                m_selectedUser = user;
                break;
            }
    redraw();
}

void CashUpTypeScreen::pressContinue() {
    fireAndForget(runContinue());
}

// Stops the pending timer first, since this redraw already covers what it was started for. Used
// where m_facts must be current at once.
void CashUpTypeScreen::redrawNow() {
    m_redrawTimer->stop();
    redraw();
}

// A timer already running is left alone, so a burst of notifications does not restart it.
void CashUpTypeScreen::scheduleRedraw() {
    if (!m_redrawTimer->isActive())
        m_redrawTimer->start();
}

// Gathers everything redraw() and runContinue() decide on. It is more than a reader: it may also
// fill in m_selectedUser.
CashUpTypeFacts CashUpTypeScreen::workOut() {
    StoreRegistry &registry = m_context.registry;
    const auto cashUps = registry.get<CashUpBloc>().cashUpBox().values();
    const auto users = registry.get<UserBloc>().userBox().values();

    CashUpTypeFacts facts;
    facts.lastCashUp = cashup_rules::lastCompletedCashUp(cashUps);
    facts.newestTender = m_sales.newestTender();
    // Without a selected user, or with one that has no guid, the first signed-in live user steps
    // in. This can still be null, and then userStored is false below.
    if (!m_selectedUser || !m_selectedUser->guid)
        m_selectedUser = cashup_type_detail::firstSignedInUser(users, true);
    facts.selectedUser = m_selectedUser;
    // The shared pointer keeps a user object alive after its record has left the box, so being
    // selected does not prove being stored.
    facts.userStored = m_selectedUser && m_selectedUser->isInBox();
    facts.storePossible =
        cashup_rules::isStoreCashUpPossible(facts.lastCashUp.get(), facts.newestTender.get());
    facts.cashierPossible =
        m_sales.isCashierCashUpPossible(m_selectedUser ? m_selectedUser->guid : std::nullopt, cashUps);
    facts.hasPaymentMethods = !registry.get<TenderTypeBloc>().tenderTypeBox().isEmpty();
    facts.hasTenders = !registry.get<TenderBloc>().tenderBox().isEmpty();
    // The chosen type must itself be possible. With type 1 selected, storePossible true and
    // cashierPossible false, the choice is still shown but this is false. Being online is not
    // included; redraw() and runContinue() test that separately.
    facts.continueEnabled =
        facts.userStored && facts.hasPaymentMethods && facts.hasTenders &&
        ((m_selectedType == 0 && facts.storePossible) || (m_selectedType == 1 && facts.cashierPossible));
    facts.online = cashup_type_detail::readOnline(registry);
    facts.severalUsers = users.size() > 1;
    return facts;
}

// Brings every part of the screen in line with fresh facts. It works only from the boxes and the
// selection, so it can be called at any time and repeated without harm.
void CashUpTypeScreen::redraw() {
    ++m_redraws;
    m_facts = workOut();
    const CashUpTypeFacts &facts = m_facts;
    const Theme &theme = ThemeService::current();

    const bool loading = isLoading();
    m_statusBusy->setVisible(loading);
    if (loading)
        m_status->setText(QStringLiteral("Loading New Cash Ups..."));
    else if (!facts.lastCashUp || !facts.lastCashUp->createdAt)
        m_status->setText(QStringLiteral("No Cash Ups"));
    else
        m_status->setText(QStringLiteral("Last Cash Up: ") + cashUpDateText(*facts.lastCashUp->createdAt));

    // Only the colour changes here; a grey button still takes presses. runContinue() then fetches
    // and decides again, as new records may have made a cash-up possible.
    m_continue->setBackgroundColor(facts.online && facts.continueEnabled ? theme.primary : theme.greyFill);

    QString title;
    QString text;
    QString icon;
    // The first obstacle found wins, so a till that is offline and also has no users shows only
    // the offline notice. An empty title after the chain means that nothing stands in the way.
    if (!facts.online) {
        title = QStringLiteral("Your Till is offline");
        text = QStringLiteral("Reconnect to the internet before attempting a Cash Up");
        icon = QStringLiteral("cashUpOffline");
    } else if (!facts.userStored) {
        title = QStringLiteral("Your Till currently has 0 users");
        text = QStringLiteral("Create a user before attempting a Cash Up");
        icon = QStringLiteral("cashUpUsers");
    } else if (!facts.hasPaymentMethods) {
        title = QStringLiteral("Your Till currently has 0 payment methods");
        text = QStringLiteral("Add at least 1 payment method before attempting a Cash Up");
        icon = QStringLiteral("cashUpPayments");
    } else if (!facts.hasTenders || (!facts.storePossible && !facts.cashierPossible)) {
        // One possible type is enough to offer the choice; this notice needs both to be
        // impossible, or no tenders at all.
        title = QStringLiteral("No Sales To Cash Up");
        text = QStringLiteral("Complete at least 1 sale before attempting a Cash Up");
        icon = QStringLiteral("cashUpEmpty");
    }
    if (!title.isEmpty()) {
        // The title serves as the key of the whole notice: each title goes with one fixed text and
        // icon, so an equal title means nothing has to be set again. Two notices must not share a
        // title.
        if (m_notice->title() != title)
            m_notice->setContent(icon, title, text);
        m_choice->hide();
        m_notice->show();
        applyWidth();
        return;
    }
    m_notice->hide();
    m_choice->show();
    // With a single user there is no cashier to choose between, so the tile and the dropdown stay
    // hidden even when a cashier cash-up is possible.
    const bool cashierShown = facts.severalUsers && facts.cashierPossible;
    m_storeTile->setVisible(facts.storePossible);
    m_cashierTile->setVisible(cashierShown);
    m_storeTile->setSelected(m_selectedType == 0);
    m_cashierTile->setSelected(m_selectedType == 1);
    m_cashierPart->setVisible(m_selectedType == 1 && cashierShown);
    const User *selected = facts.selectedUser.get();
    // The hint names the user in effect, including one that workOut() filled in without any pick
    // in the dropdown.
    m_cashierDropdown->setHint(selected && selected->fname
                                   ? *selected->fname + QLatin1Char(' ') + selected->sname.value_or(QString())
                                   : QStringLiteral("Select..."));
    applyWidth();
}

void CashUpTypeScreen::applyWidth() {
    // Measures the window, not this widget, whose own width may be smaller. A width of exactly
    // kMenuWidth still shows the menu button.
    const bool narrow = window()->width() <= kMenuWidth;
    m_menu.setShown(narrow);
}

void CashUpTypeScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

// Checks the connection, then fetches the three kinds of record. It runs once from the constructor
// and again on each Continue, and the runs can overlap; that is why the progress members are
// counters and not flags.
QCoro::Task<> CashUpTypeScreen::fetchData() {
    QPointer<CashUpTypeScreen> self(this);
    // A copy of its own keeps the utility alive while a fetch is suspended, even if the screen and
    // its m_retrieval are destroyed meanwhile.
    const std::shared_ptr<RetrievalUtility> retrieval = m_retrieval;
    StoreRegistry &registry = m_context.registry;
    const SyncContext sync(registry, this);
    ++m_fetchCount;
    auto hooks = sessionHooksFor(m_context.router);
    co_await checkConnection(registry, this, std::move(hooks), false);
    // A closed screen starts no further fetch: the till (and its stores) may be going too.
    if (!self)
        co_return;
    // Raised only after the connection check, while m_fetchCount covers the check as well.
    ++m_loadingCount;
    scheduleRedraw();
    // Each fetch ends before the next begins. The counters are members, so a closed screen returns
    // from the loop without touching them.
    for (const char *kind : {"cashup", "basket", "tender"}) {
        const QString identifier = QString::fromLatin1(kind);
        co_await retrieval->fetchData(identifier, sync);
        if (!self)
            co_return;
    }
    --m_loadingCount;
    --m_fetchCount;
    // The fetched records reach the boxes without a notification.
    scheduleRedraw();
}

// The whole path behind Continue. m_continuing makes further presses return at once while it runs,
// so a double press cannot create two cash-ups; each exit that leaves the screen open must clear
// it again.
QCoro::Task<> CashUpTypeScreen::runContinue() {
    namespace detail = cashup_type_detail;
    if (m_continuing)
        co_return;
    m_continuing = true;
    QPointer<CashUpTypeScreen> self(this);
    StoreRegistry &registry = m_context.registry;
    // References and pointers the later steps need are taken from m_context now, because the
    // member is gone once the screen is closed.
    ToastPresenter &toasts = m_context.toasts;
    const PrinterEnvironment *printers = m_context.platform.printers;

    auto hooks = sessionHooksFor(m_context.router);
    co_await checkConnection(registry, this, std::move(hooks), false);
    if (!self)
        co_return;
    const bool online = detail::readOnline(registry);
    co_await fetchData();
    if (!self)
        co_return;
    // Cleared for the exits below and set again before the creation. Nothing is awaited in
    // between, so no second press can slip in.
    m_continuing = false;
    // No toast when offline: the redraw fetchData() has scheduled puts up the offline notice if
    // the till is still offline.
    if (!online)
        co_return;
    // Decided on what the fetches brought, not on the last redraw.
    redrawNow();
    if (!m_facts.selectedUser || !m_facts.userStored || !m_facts.continueEnabled) {
        detail::showStartFailure(toasts);
        co_return;
    }
    m_continuing = true;
    const QString userGuid = m_facts.selectedUser->guid.value_or(QString());
    CashUpBloc &cashUps = registry.get<CashUpBloc>();
    // Both arguments come from the facts just worked out and the current selection; the user's
    // guid is a copy, so a later redraw replacing m_facts does not affect it.
    co_await cashUps.createCashUpBoilerplate(userGuid, m_selectedType);
    // The store only logs a failed creation: without a cash-up in progress the drawer stays shut.
    const std::shared_ptr<CashUp> started = co_await cashUps.getInProgressCashUp();
    if (!started) {
        // The screen may have closed during the creation, so the flag and the toast are for an
        // open screen only.
        if (self) {
            m_continuing = false;
            detail::showStartFailure(toasts);
        }
        co_return;
    }
    const auto receiptPrinters = registry.get<ReceiptPrinterBloc>().receiptPrinterBox().values();
    // Waits until every printer has been tried before moving on. A drawer that fails to open does
    // not undo the cash-up or stop the callback.
    co_await kickCashDrawers(printers, receiptPrinters);
    if (!self)
        co_return;
    // Cleared before the callback, which runs last because it may lead away from this screen.
    m_continuing = false;
    if (m_actions.onContinue)
        m_actions.onContinue();
}

} // namespace vantro
