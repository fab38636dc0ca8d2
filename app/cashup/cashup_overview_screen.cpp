/*
 * Shows a cash-up waiting at step 2 for the cashier's last look, and completes it, refreshes it,
 * sends it back to counting or discards it. The boxes hold the truth: redraw() looks the cash-up
 * up again whenever the cash-up, user, tender or setting store changes, and works out the figures
 * that completing later stores. Pressed actions go through whenPopulated(), so they run after a
 * refresh has made the lines anew, and the flags for populating, busy and discarding keep two of
 * them from overlapping. The coroutines hold their own pointer to the cash-up and check that the
 * screen still exists after waiting, as it may close meanwhile. Completing stores first and sends
 * afterwards, in a task that outlives the screen.
 */
#include "cashup/cashup_overview_screen.h"

#include "blocs/basket_bloc.h"
#include "blocs/cash_up_bloc.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/tender_bloc.h"
#include "blocs/tender_type_bloc.h"
#include "blocs/user_bloc.h"
#include "blocs/user_permission_bloc.h"
#include "cashup/cashup_mail.h"
#include "cashup/cashup_rules.h"
#include "cashup/cashup_tables.h"
#include "cashup/cashup_text.h"
#include "cashup/cashup_widgets.h"
#include "components/dialog_presenter.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "db/box_database.h"
#include "manage/manage_label.h"
#include "models/cashup.h"
#include "models/cashup_line.h"
#include "models/cents.h"
#include "models/tender.h"
#include "models/user.h"
#include "platform/durations.h"
#include "platform/log.h"
#include "platform/qt_waits.h"
#include "platform/uncaught.h"
#include "sync/http_utility.h"

#include <QDeadlineTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace vantro {

namespace cashup_overview_detail {

// Opaque orange: red 255, green 152, blue 0. QColor ignores the alpha byte of a QRgb, so the
// banner's faint tint has to come from withOpacity.
constexpr QRgb kWarningOrange = 0xFFFF9800;

// One e-mail request to the back end; its failure is only logged, as nobody waits for it.
QCoro::Task<> sendCashUpMail(bool difference, CashUpMailValues values) {
    // The client and the values, taken by copy, live in the coroutine's own frame, so the request
    // can outlast the caller and the screen.
    HttpUtility http;
    try {
        if (difference)
            co_await http.sendCashUpDiffEmail(values.guid, values.email, values.name, values.cashierName,
                                              values.siteName);
        else
            co_await http.sendCashUpCancelledEmail(values.guid, values.email, values.name, values.cashierName,
                                                   values.siteName);
    } catch (...) {
        debugLog(QStringLiteral("Error sending cash-up email: ") + errorText(std::current_exception()));
    }
}

// The least wait on the cash-up's send, however short the durations are made.
constexpr int kLeastSendWaitMs = 2000;

// How a completed cash-up's send stands; the screen looks at it while it waits.
struct CompletionSend {
    // Set once the send of the cash-up itself is over, whether it succeeded or failed. Whether the
    // back end took it is read from the cash-up's isUploaded.
    bool ended = false;
};

// The completed cash-up goes to the back end, then its lines and the difference e-mails, whether
// or not the screen still waits for it: a send the screen stopped waiting for goes on by itself,
// and what it cannot send stays for the upload pass.
QCoro::Task<> sendCompletedCashUp(QPointer<CashUpBloc> cashUps, std::shared_ptr<CashUp> cashUp,
                                  std::vector<CashUpMailValues> recipients,
                                  std::shared_ptr<CompletionSend> send) {
    // The cash-up goes before its lines and e-mails. A failure here is logged and does not stop
    // them: the lines and the difference e-mails are still tried.
    try {
        co_await cashUps->insertCashUpTransporter(cashUp);
    } catch (...) {
        debugLog(QStringLiteral("Error creating cashup in cloud: ") + errorText(std::current_exception()));
    }
    // Set before the lines go out, so the waiting screen is released as soon as the cash-up's own
    // send is over. It is also set after a failure, or the screen would sit out its full wait for
    // nothing.
    send->ended = true;
    // The store may have gone during the wait. Without it the lines cannot be read, so the task
    // ends here and the e-mails are not sent either.
    if (!cashUps)
        co_return;
    try {
        // The line sends are started one after another without waiting for their answers, so a
        // slow line does not hold up the next one or the e-mails.
        for (const auto &line : cashUpLinesOf(cashUps->cashUpLineBox(), *cashUp))
            fireAndForget(cashUps->insertCashUpLineTransporter(line));
    } catch (...) {
        debugLog(QStringLiteral("Error creating cashupLine in cloud: ") +
                 errorText(std::current_exception()));
    }
    for (const CashUpMailValues &values : recipients)
        fireAndForget(sendCashUpMail(true, values));
}

} // namespace cashup_overview_detail

// Builds both pages, loads the cash-up with its covered tenders, then connects the stores and
// draws. The order matters: redraw() touches widgets of both pages, so it may run only once they
// exist.
CashUpOverviewScreen::CashUpOverviewScreen(const ScreenContext &context, CashUpOverviewActions actions,
                                           QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_actions(std::move(actions))
    , m_newestTender(
          std::make_unique<CashUpNewestTenderStamp>(context.registry.get<TenderBloc>().tenderBox())) {
    namespace detail = cashup_overview_detail;
    setObjectName(QStringLiteral("CashUpOverviewScreen"));
    StoreRegistry &registry = m_context.registry;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // redraw() picks the page by index, so the order of adding counts: the waiting page must be 0
    // and the overview 1.
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    // No cash-up at step 2 (completed, sent back or discarded): the progress indicator alone.
    auto *waiting = new QWidget(m_pages);
    auto *waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addStretch(1);
    auto *spinner = newBusyIndicator(waiting);
    spinner->setObjectName(QStringLiteral("overviewProgress"));
    spinner->show();
    waitingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    // While a completed cash-up is being sent: what that means for the cashier.
    m_sending = new QWidget(waiting);
    m_sending->setObjectName(QStringLiteral("overviewSending"));
    {
        auto *texts = new QVBoxLayout(m_sending);
        texts->setContentsMargins(20, 12, 20, 0);
        texts->setSpacing(6);
        QLabel *sendingTitle = cashUpText(QStringLiteral("Cash Up Complete"), 16, QFont::DemiBold,
                                          "overviewSendingTitle", m_sending);
        sendingTitle->setAlignment(Qt::AlignCenter);
        texts->addWidget(sendingTitle);
        QLabel *sendingText = cashUpText(
            QStringLiteral("It is kept on this till and is being sent now. If it cannot be sent, it shows as "
                           "Not Sent and is sent when the till is online again."),
            13, QFont::Normal, "overviewSendingText", m_sending);
        // The page's width, the text centred in it: a wrapped label given less takes too few lines.
        sendingText->setAlignment(Qt::AlignCenter);
        sendingText->setWordWrap(true);
        texts->addWidget(sendingText);
    }
    m_sending->hide();
    waitingLayout->addWidget(m_sending);
    waitingLayout->addStretch(1);
    m_pages->addWidget(waiting);

    auto *page = new QWidget(m_pages);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    // Header: menu, back, title, then Cancel and Complete (icon buttons on narrow windows).
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    m_menu = addCashUpHeaderMenu(header, QStringLiteral("overviewMenu"), m_actions.menu, page);
    m_back = new VBackIcon([this] { pressBack(); }, page);
    m_back->setObjectName(QStringLiteral("overviewBack"));
    header->addWidget(m_back);
    QLabel *title = manageLabel(QStringLiteral("Cash Up Overview"), 20, QFont::DemiBold, page);
    // The title gives way on narrow windows rather than widening the screen.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setMinimumWidth(0);
    header->addWidget(title, 1);
    // Cancel and Complete exist twice, as text buttons here and as icon buttons below, with the
    // same actions. applyWidth() shows one pair at a time and updateActions() enables or disables
    // both pairs together.
    m_cancel = new VSecondaryButton(
        QStringLiteral("Cancel"), [this] { openDiscardDialog(); }, page);
    m_cancel->setObjectName(QStringLiteral("overviewCancel"));
    header->addWidget(m_cancel);
    m_complete = new VPrimaryButton(
        QStringLiteral("Complete"), [this] { pressComplete(); }, page);
    m_complete->setObjectName(QStringLiteral("overviewComplete"));
    m_complete->setIconName(icons::tick);
    header->addWidget(m_complete);
    m_cancelIcon = new VButtonIcon(
        icons::close, [this] { openDiscardDialog(); }, page);
    m_cancelIcon->setObjectName(QStringLiteral("overviewCancelIcon"));
    header->addWidget(m_cancelIcon);
    m_completeIcon = new VButtonIcon(
        icons::tick, [this] { pressComplete(); }, page);
    m_completeIcon->setObjectName(QStringLiteral("overviewCompleteIcon"));
    header->addWidget(m_completeIcon);
    m_cancelIcon->hide();
    m_completeIcon->hide();
    layout->addLayout(header);

    auto *scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    // The column follows the viewport's width, which lets the labels wrap and the fields shrink
    // instead of the content scrolling sideways.
    scroll->setWidgetResizable(true);
    auto *scrolled = new QWidget(scroll);
    auto *column = new QVBoxLayout(scrolled);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // 1. New sales since the cash-up started.
    m_banner = new QFrame(scrolled);
    m_banner->setObjectName(QStringLiteral("newSalesBanner"));
    // Without this a plain frame does not paint the palette's window colour, and the tint set
    // below would not show.
    m_banner->setAutoFillBackground(true);
    {
        QPalette palette = m_banner->palette();
        palette.setColor(QPalette::Window, withOpacity(QColor(detail::kWarningOrange), 0.15));
        m_banner->setPalette(palette);
        auto *row = new QHBoxLayout(m_banner);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        auto *icon = new QLabel(m_banner);
        icon->setPixmap(
            iconPixmap(icons::warningTriangle, QColor(detail::kWarningOrange), 28, devicePixelRatioF()));
        row->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *bannerTitle = cashUpText(QStringLiteral("New sales were done since this cash up started"), 14,
                                       QFont::DemiBold, "bannerTitle", m_banner);
        bannerTitle->setWordWrap(true);
        texts->addWidget(bannerTitle);
        auto *text = cashUpText(QStringLiteral("Refresh the cash up to include new sales."), 12,
                                QFont::Normal, "bannerText", m_banner);
        text->setWordWrap(true);
        texts->addWidget(text);
        row->addLayout(texts, 1);
        m_refresh = new VPrimaryButton(
            QStringLiteral("Refresh"), [this] { pressRefresh(); }, m_banner);
        m_refresh->setObjectName(QStringLiteral("overviewRefresh"));
        row->addWidget(m_refresh);
    }
    column->addWidget(m_banner);

    // 2. The lines.
    m_lines = new VTableCashUp(m_context,
                               {[this] { resetToCounting(); },
                                [this] {
                                    // Remembered until completion: complete() gathers recipients
                                    // for the difference e-mails only when this is set. A cash-up
                                    // whose amounts were left alone sends none, even if its
                                    // difference is not zero.
                                    m_amountsChanged = true;
                                    redraw();
                                }},
                               scrolled);
    column->addWidget(m_lines);

    // 3. Details.
    column->addWidget(cashUpDivider(Qt::Horizontal, scrolled));
    column->addWidget(cashUpSectionLabel(QStringLiteral("DETAILS"), scrolled));
    QFrame *details = cashUpCard("overviewDetails", scrolled);
    // The direction is not fixed: applyWidth() puts the totals below the fields on narrow windows.
    m_detailsRow = new QBoxLayout(QBoxLayout::LeftToRight, details);
    QBoxLayout *detailsRow = m_detailsRow;
    detailsRow->setContentsMargins(20, 20, 20, 20);
    detailsRow->setSpacing(24);
    auto *left = new QVBoxLayout;
    left->setSpacing(12);
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(manageLabel(QStringLiteral("Type"), 13, QFont::Medium, details));
    m_type = cashUpText(QString(), 13, QFont::DemiBold, "overviewType", details);
    typeRow->addWidget(m_type);
    typeRow->addStretch(1);
    left->addLayout(typeRow);
    m_userDate = new QBoxLayout(QBoxLayout::LeftToRight);
    m_userDate->setSpacing(12);
    // The dropdown serves as a display here: its loader returns no users, its choice does nothing
    // and it is disabled. redraw() shows the name by setting it as the hint.
    m_user = new VDropdownUsers(
        QString(), []() -> QCoro::Task<std::vector<std::shared_ptr<User>>> { co_return {}; },
        [](const std::optional<QString> &) {}, details);
    m_user->setObjectName(QStringLiteral("overviewUser"));
    m_user->setEnabledFlag(false);
    // The fields give way to the window's width instead of widening the screen.
    m_user->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_userDate->addWidget(manageCaptioned(QStringLiteral("Completed By"), m_user, details), 1);
    m_date = new VTextField(details);
    m_date->setObjectName(QStringLiteral("overviewDate"));
    m_date->setReadOnly(true);
    m_date->setEnabled(false);
    m_date->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_userDate->addWidget(manageCaptioned(QStringLiteral("Date"), m_date, details), 1);
    left->addLayout(m_userDate);
    m_note = new VTextField(details);
    m_note->setObjectName(QStringLiteral("overviewNote"));
    m_note->setPlaceholderText(QStringLiteral("Enter..."));
    m_note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Enter also emits editingFinished, and leaving the field emits it again, so storeNote() can
    // run several times for one note. It compares with the stored text, so the repeats write
    // nothing.
    m_note->setOnSubmitted([this](const QString &text) { storeNote(text); });
    // Leaving the field keeps what was typed too.
    connect(m_note, &QLineEdit::editingFinished, this, [this] { storeNote(m_note->text()); });
    left->addWidget(manageCaptioned(QStringLiteral("Note"), m_note, details));
    detailsRow->addLayout(left, 2);
    auto *right = new QVBoxLayout;
    right->setSpacing(6);
    // Caption and value share one widget, so that redraw() can hide both at once in a blind
    // cash-up while the cash in the till beside them stays visible.
    m_differenceBlock = new QWidget(details);
    {
        auto *block = new QVBoxLayout(m_differenceBlock);
        block->setContentsMargins(0, 0, 0, 0);
        block->setSpacing(4);
        const CashUpFigure difference =
            addCashUpFigure(block, QString(), "differenceLabel", "differenceValue", m_differenceBlock);
        m_differenceLabel = difference.caption;
        m_differenceValue = difference.value;
    }
    right->addWidget(m_differenceBlock);
    m_cashInTillValue =
        addCashUpFigure(right, QStringLiteral("Total Cash in Till"), nullptr, "cashInTill", details).value;
    right->addStretch(1);
    detailsRow->addLayout(right, 1);
    column->addWidget(details);

    // 4. The cash breakdown and the transactions.
    m_figures = new CashUpTenderFigures(registry, scrolled);
    m_figures->setObjectName(QStringLiteral("overviewFigures"));
    column->addWidget(m_figures);
    column->addStretch(1);
    scroll->setWidget(scrolled);
    layout->addWidget(scroll, 1);
    m_pages->addWidget(page);

    // Opening: the cash-up, its covered tenders and their cash split.
    m_cashUp = overviewCashUp(registry.get<CashUpBloc>().cashUpBox());
    if (m_cashUp) {
        // The covered tenders are read at opening and again in refresh(), not on store changes. A
        // sale made while the screen is open therefore raises the banner but leaves the breakdown
        // and the transaction list as they were.
        m_covered = registry.get<CashUpBloc>().getCashUpTenders(*m_cashUp);
        // A cash-up left at its overview without any of its lines (its count was not stored).
        m_linesStored = !cashUpLinesOf(registry.get<CashUpBloc>().cashUpLineBox(), *m_cashUp).empty() ||
                        registry.get<CashUpBloc>().holdsLineSet(*m_cashUp);
    }
    updateCashBreakdown();
    m_figures->setTenders(m_covered);

    // The cash-up store feeds the lines and totals, the user store the name, the tender store the
    // banner and the settings store the blind mode. The baskets and tender types are not followed,
    // as the breakdown is worked out only at opening and after a refresh.
    for (Bloc *store :
         std::initializer_list<Bloc *>{&registry.get<CashUpBloc>(), &registry.get<UserBloc>(),
                                       &registry.get<TenderBloc>(), &registry.get<GeneralSettingBloc>()})
        connect(store, &Bloc::changed, this, &CashUpOverviewScreen::redraw);
    redraw();
}

// A discard still waiting for its answer holds its own guarded pointer to the layer. It finds the
// layer gone or finished and does not finish it a second time.
CashUpOverviewScreen::~CashUpOverviewScreen() {
    // The dialog stands over the window, not over this screen: it goes with the screen.
    if (m_discardLayer && !m_discardLayer->isFinished())
        m_discardLayer->finish(0);
}

const ListPager &CashUpOverviewScreen::pager() const {
    return m_figures->pager();
}

VTableCashUpBreakdown *CashUpOverviewScreen::breakdownTable() const {
    return m_figures->breakdownTable();
}

VTableCashUpTenders *CashUpOverviewScreen::tendersTable() const {
    return m_figures->tendersTable();
}

DialogLayer *CashUpOverviewScreen::discardDialog() const {
    return m_discardLayer.data();
}

// Asks whether the banner would show if the screen itself were visible, so the answer does not
// depend on the screen being on display. On the waiting page it is false, because the page holding
// the banner is hidden.
bool CashUpOverviewScreen::showsBanner() const {
    return m_banner->isVisibleTo(const_cast<CashUpOverviewScreen *>(this));
}

// Draws the whole screen from the boxes. It replaces m_cashUp and may clear it, which is why the
// actions copy the pointer before they save anything: a save can lead back here through the
// stores' change signal.
void CashUpOverviewScreen::redraw() {
    StoreRegistry &registry = m_context.registry;
    CashUpBloc &cashUps = registry.get<CashUpBloc>();
    m_cashUp = overviewCashUp(cashUps.cashUpBox());
    m_pages->setCurrentIndex(m_cashUp ? 1 : 0);
    // The sending text needs both conditions: no cash-up at the overview any more, and complete()
    // still waiting. After a discard or a return to counting the spinner stands alone.
    m_sending->setVisible(!m_cashUp && m_sendingCashUp);
    if (!m_cashUp)
        return;
    const CashUp &cashUp = *m_cashUp;

    const std::optional<QDateTime> &newest = m_newestTender->newest();
    // A tender must be strictly later than the cash-up's start to raise the banner; one at the
    // very same instant does not. A cash-up without a start time shows the banner as soon as there
    // is a tender with a time.
    m_banner->setVisible(newest && (!cashUp.createdAt || *newest > *cashUp.createdAt));

    const auto lines = cashUpLinesOf(cashUps.cashUpLineBox(), cashUp);
    m_difference = cashUpLineTotals(lines).difference();
    // Kept in whole cents so that adding does not drift: Cash lines declaring 100.00 and 20.50
    // give 12050. A line without a declared amount counts as zero, and the name must match "Cash"
    // exactly, including its case.
    m_cashInTill = 0;
    for (const auto &line : lines)
        if (line->tenderName == QLatin1String("Cash"))
            m_cashInTill = addCents(m_cashInTill, cashUpCents(line->declared.value_or(0.0)));

    // A missing type counts as 0 and reads as a store cash-up; any other number reads as a
    // cashier's.
    m_type->setText(cashUp.cashupType.value_or(0) != 0 ? QStringLiteral("Cashier Cash Up")
                                                       : QStringLiteral("Store Cash Up"));
    QString userName;
    // The first user with the cash-up's guid wins. Without a match the hint is set to empty text,
    // which also clears a name shown earlier.
    for (const auto &user : registry.get<UserBloc>().userBox().values())
        if (user && cashUp.userGuid && user->guid == cashUp.userGuid) {
            userName = user->fname.value_or(QString()) + QLatin1Char(' ') + user->sname.value_or(QString());
            break;
        }
    m_user->setHint(userName);
    m_date->setText(cashUp.createdAt ? cashUpDateText(*cashUp.createdAt) : QString());
    // What is being typed stays until it is submitted or the field is left.
    if (!m_note->hasFocus())
        m_note->setText(cashUp.note.value_or(QString()));

    // A blind cash-up hides the difference and the tender figures but they are still worked out,
    // because complete() stores m_difference whether or not it was shown.
    const bool blind = registry.get<GeneralSettingBloc>().isSettingEnabled(QStringLiteral("blind_cashup"));
    const CashUpDifference difference = cashUpDifference(m_difference);
    m_differenceBlock->setVisible(!blind);
    m_differenceLabel->setText(difference.label);
    m_differenceValue->setText(difference.value);
    const QColor tone = textTone(difference.color, ThemeService::current());
    QPalette palette = m_differenceValue->palette();
    palette.setColor(QPalette::WindowText, tone);
    m_differenceValue->setPalette(palette);
    // The application's style sheet sets label colours; the value's own colour goes over it.
    m_differenceValue->setStyleSheet(QStringLiteral("color: %1;").arg(tone.name()));
    m_cashInTillValue->setText(cashUpAmountText(m_cashInTill));
    m_figures->setVisible(!blind && !m_covered.empty());
    updateActions();
    applyWidth();
}

// Runs after each full redraw and on resizing. It measures the window rather than this widget, so
// the breakpoints do not shift with the space the screen is given inside the window.
void CashUpOverviewScreen::applyWidth() {
    const int width = window()->width();
    // The menu's limit is inclusive and the other two are not: a window exactly kNarrowWidth wide
    // still gets the text buttons.
    m_menu.setShown(width <= kMenuWidth);
    const bool narrow = width < kNarrowWidth;
    m_cancel->setVisible(!narrow);
    m_complete->setVisible(!narrow);
    m_cancelIcon->setVisible(narrow);
    m_completeIcon->setVisible(narrow);
    m_userDate->setDirection(width < kStackWidth ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_detailsRow->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_lines->readWidth();
    m_figures->readWidth();
}

void CashUpOverviewScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

// The three flags must be set before this is called, as it only reads them. Both forms of the
// buttons and the back arrow are switched together, so a change of width cannot bring up a button
// in another state.
void CashUpOverviewScreen::updateActions() {
    const bool free = !m_populating && !m_busy && !m_discarding;
    for (VButton *button : std::initializer_list<VButton *>{m_refresh, m_complete, m_completeIcon, m_cancel,
                                                            m_cancelIcon, m_back})
        button->setEnabledFlag(free);
}

void CashUpOverviewScreen::nextPage() {
    m_figures->nextPage();
}

void CashUpOverviewScreen::previousPage() {
    m_figures->previousPage();
}

// Works from m_covered, so that must be loaded first; the opening and refresh() both keep to this
// order.
void CashUpOverviewScreen::updateCashBreakdown() {
    StoreRegistry &registry = m_context.registry;
    m_breakdown = cashUpBreakdown(m_covered, registry.get<BasketBloc>().basketBox().values(),
                                  registry.get<TenderTypeBloc>().tenderTypeBox().values(),
                                  BreakdownBaskets::skipUnfinished);
    m_figures->setBreakdown(m_breakdown);
}

// Stores the note trimmed, and only while the cash-up is at step 2. " float short " is kept as
// "float short"; a cleared field against a note that was not set counts as unchanged, because both
// compare as empty text.
void CashUpOverviewScreen::storeNote(const QString &text) {
    const std::shared_ptr<CashUp> cashUp = m_cashUp;
    if (!cashUp || cashUp->step != 2)
        return;
    const QString note = text.trimmed();
    if (cashUp->note.value_or(QString()) == note)
        return;
    cashUp->note = note;
    try {
        m_context.registry.get<CashUpBloc>().saveCashUp(cashUp);
    } catch (...) {
        debugLog(QStringLiteral("Error saving cash-up note: ") + errorText(std::current_exception()));
    }
}

// The recipients are worked out at once from m_cashUp, so this has to run before the cash-up is
// changed or removed. The requests then carry their own copies and need neither the screen nor the
// cash-up.
void CashUpOverviewScreen::sendMails(bool difference) {
    StoreRegistry &registry = m_context.registry;
    if (!m_cashUp)
        return;
    const auto recipients = cashUpMailRecipients(
        *m_cashUp, registry.get<UserPermissionBloc>().userPermissionBox().values(),
        registry.get<UserBloc>().userBox().values(), registry.get<SiteBloc>().siteBox().values());
    for (const CashUpMailValues &values : recipients)
        fireAndForget(cashup_overview_detail::sendCashUpMail(difference, values));
}

// Runs the action now or, during a refresh, keeps it until the new lines are in. One action is
// kept and the first wins: if Complete and then Back arrive during a refresh, Back is dropped.
void CashUpOverviewScreen::whenPopulated(std::function<void()> action) {
    if (!m_populating) {
        action();
        return;
    }
    if (!m_afterPopulate)
        m_afterPopulate = std::move(action);
}

// Sends the cash-up back to counting at the lines table's request. Unlike pressBack() it sends no
// cancellation e-mails.
void CashUpOverviewScreen::resetToCounting() {
    const std::shared_ptr<CashUp> cashUp = m_cashUp;
    if (!cashUp || cashUp->step != 2 || m_busy)
        return;
    m_busy = true;
    try {
        CashUpBloc &cashUps = m_context.registry.get<CashUpBloc>();
        // The lines go before the step changes: if deleting throws, the step is still 2 and
        // nothing is saved.
        cashUps.deleteCashUpLines(*cashUp);
        cashUp->step = 1;
        cashUps.saveCashUp(cashUp);
    } catch (...) {
        debugLog(QStringLiteral("Error resetting cash-up: ") + errorText(std::current_exception()));
    }
    m_busy = false;
    if (m_actions.onBack)
        m_actions.onBack();
}

void CashUpOverviewScreen::pressRefresh() {
    whenPopulated([this] {
        if (!m_busy && !m_discarding)
            fireAndForget(refresh());
    });
}

// Makes the cash-up's lines anew so that they take in later sales, keeping the cash already
// counted. Buttons are disabled from here until the final redraw, and an action arriving meanwhile
// waits in m_afterPopulate.
QCoro::Task<> CashUpOverviewScreen::refresh() {
    const std::shared_ptr<CashUp> cashUp = m_cashUp;
    if (!cashUp || cashUp->step != 2 || m_populating)
        co_return;
    QPointer<CashUpOverviewScreen> self(this);
    CashUpBloc &cashUps = m_context.registry.get<CashUpBloc>();
    m_populating = true;
    updateActions();
    // Read before the lines are deleted, since it lives only in them. The first Cash line's
    // declared amount is handed to populateCashUpValues(); without such a line it is 0.
    double countedCash = 0.0;
    for (const auto &line : cashUpLinesOf(cashUps.cashUpLineBox(), *cashUp))
        if (line->tenderName == QLatin1String("Cash")) {
            countedCash = line->declared.value_or(0.0);
            break;
        }
    const db::BoxDatabase &database = m_context.registry.services().database;
    // Compared after the lines are made: a write that fails without throwing still raises this
    // count, so the cashier hears of it too.
    const quint64 failedBefore = database.failedWrites();
    std::exception_ptr unstored;
    try {
        cashUps.deleteCashUpLines(*cashUp);
        // The start moves to now, which takes the banner down: tenders made up to this moment are
        // no longer later than the cash-up's start.
        cashUp->createdAt = QDateTime::currentDateTime();
        cashUps.saveCashUp(cashUp);
    } catch (...) {
        unstored = std::current_exception();
        debugLog(QStringLiteral("Error refreshing cash-up: ") + errorText(unstored));
    }
    // The screen waits for the new lines, so no action sees half of them.
    co_await cashUps.populateCashUpValues(cashUp, countedCash);
    if (!self)
        co_return;
    // Lines the boxes could not all take (a full disk) keep the cash-up from completing until a
    // Refresh stores them whole.
    m_linesStored = cashUps.holdsLineSet(*cashUp);
    if (unstored || database.failedWrites() != failedBefore)
        tellCashUpNotStored(m_context.registry, m_context.toasts,
                            QStringLiteral("The cash up was not refreshed"), unstored);
    m_covered = cashUps.getCashUpTenders(*cashUp);
    updateCashBreakdown();
    m_figures->setTenders(m_covered);
    // Cleared before redraw(), because updateActions() inside it reads the flag; the other way
    // round the buttons would stay disabled.
    m_populating = false;
    redraw();
    // The slot is emptied before the action runs. If that action is another refresh, a new one can
    // then be kept behind it.
    if (auto next = std::exchange(m_afterPopulate, nullptr))
        next();
}

void CashUpOverviewScreen::pressComplete() {
    whenPopulated([this] {
        if (!m_busy && !m_discarding)
            fireAndForget(complete());
    });
}

// Stores the cash-up as complete and, once that has succeeded, sends it and waits a limited time.
// The local pointer is needed throughout, as the redraw after saving finds no cash-up at step 2
// and clears m_cashUp.
QCoro::Task<> CashUpOverviewScreen::complete() {
    const std::shared_ptr<CashUp> cashUp = m_cashUp;
    if (!cashUp || cashUp->step != 2 || m_busy)
        co_return;
    StoreRegistry &registry = m_context.registry;
    // Nothing goes to the back end without its lines.
    if (!m_linesStored) {
        VToastError::showToast(
            m_context.toasts,
            QStringLiteral("The cash up was not completed: its lines are not all stored on this "
                           "till. Free space on the till's disk, then tap Refresh to make them "
                           "again."),
            QStringLiteral("Cash Up Not Stored"),
            ToastOptions{Qt::AlignTop | Qt::AlignRight, std::nullopt, ToastType::Error});
        co_return;
    }
    // Stays set through the whole wait, so Back, Refresh, Cancel and a second Complete are refused
    // until the send is over or given up.
    m_busy = true;
    QPointer<CashUpOverviewScreen> self(this);
    CashUpBloc &cashUps = registry.get<CashUpBloc>();
    // A note typed without Enter counts too.
    storeNote(m_note->text());
    const bool amountsChanged = m_amountsChanged;
    const auto recipients =
        amountsChanged
            ? cashUpMailRecipients(*cashUp, registry.get<UserPermissionBloc>().userPermissionBox().values(),
                                   registry.get<UserBloc>().userBox().values(),
                                   registry.get<SiteBloc>().siteBox().values())
            : std::vector<CashUpMailValues>{};
    // The figures as shown, each to the cent.
    cashUp->difference = double(m_difference) / 100.0;
    cashUp->total = double(m_cashInTill) / 100.0;
    cashUp->step = 3;
    cashUp->updatedAt = QDateTime::currentDateTime();
    // A completion the boxes cannot take is no completion: the cash-up stays at its overview as
    // stored, and nothing of it is sent.
    std::exception_ptr unstored;
    try {
        cashUps.saveCashUp(cashUp);
    } catch (...) {
        unstored = std::current_exception();
        debugLog(QStringLiteral("Error saving cash-up: ") + errorText(unstored));
    }
    ToastPresenter &toasts = m_context.toasts;
    if (unstored) {
        tellCashUpNotStored(registry, toasts, QStringLiteral("The cash up was not completed"), unstored);
        m_busy = false;
        // Looks the cash-up up again in the box and, with the busy flag already cleared, enables
        // the buttons for another try.
        redraw();
        co_return;
    }
    // The cashier is told at once what is going on, and waits on the send until it ends, until the
    // till knows that the back end is away, or for cashupSendWaitMs at most.
    m_sendingCashUp = true;
    redraw();
    auto send = std::make_shared<cashup_overview_detail::CompletionSend>();
    fireAndForget(cashup_overview_detail::sendCompletedCashUp(&cashUps, cashUp, recipients, send));
    LocalConfigBloc &config = registry.get<LocalConfigBloc>();
    // The longer of the two waits counts: a scaled wait of 500 ms is raised to 2000, while one of
    // 5000 stands.
    const QDeadlineTimer patience(
        std::max(cashup_overview_detail::kLeastSendWaitMs, scaledMs(durations().cashupSendWaitMs)));
    while (!send->ended && !config.knownOffline() && !patience.hasExpired()) {
        // Looks again every 50 ms and sleeps no longer than the time left: with 20 ms to go it
        // pauses 20. The lower bound of 1 keeps the pause above zero when the time runs out
        // between the two checks.
        const int step = int(std::clamp<qint64>(patience.remainingTime(), 1, 50));
        co_await pauseFor(step);
        if (!self)
            co_return;
    }
    // A back end that does not take a cash-up in this time counts as away, as for a sale, until a
    // health check finds it again.
    if (!send->ended)
        config.noAnswerFromBackEnd();
    m_sendingCashUp = false;
    // No redraw follows here, so clearing the flag alone would leave the text standing.
    m_sending->hide();
    // Kept on the till for the next upload pass; the history marks it until then.
    if (!cashUp->isUploaded)
        VToastError::showToast(toasts,
                               QStringLiteral("It is complete on this till and is sent when the till is online again."),
                               QStringLiteral("Cash Up not sent"));
    m_busy = false;
    if (m_actions.onComplete)
        m_actions.onComplete();
}

// Sends the cash-up back to counting and tells its recipients that it was cancelled. The checks
// stand inside the action because it may run later, after a refresh, when the state can have
// changed.
void CashUpOverviewScreen::pressBack() {
    whenPopulated([this] {
        const std::shared_ptr<CashUp> cashUp = m_cashUp;
        if (!cashUp || cashUp->step != 2 || m_busy || m_discarding)
            return;
        // Comes before the change of step, while m_cashUp still points to the cash-up the
        // recipients are worked out from.
        sendMails(false);
        m_busy = true;
        try {
            CashUpBloc &cashUps = m_context.registry.get<CashUpBloc>();
            cashUps.deleteCashUpLines(*cashUp);
            cashUp->step = 1;
            cashUps.saveCashUp(cashUp);
        } catch (...) {
            debugLog(QStringLiteral("Error returning cash-up to counting: ") +
                     errorText(std::current_exception()));
        }
        m_busy = false;
        if (m_actions.onBack)
            m_actions.onBack();
    });
}

void CashUpOverviewScreen::openDiscardDialog() {
    whenPopulated([this] {
        // One dialog at a time: a layer that is still open blocks a second one, while a finished
        // layer that has not yet been destroyed does not.
        if (!m_cashUp || m_busy || m_discarding || (m_discardLayer && !m_discardLayer->isFinished()))
            return;
        m_discardLayer = presentDiscardCashUpDialog(
            window(), [this](QPointer<DialogLayer> layer, QPointer<QWidget> buttons, QPointer<QWidget> busy) {
                fireAndForget(discard(layer, buttons, busy));
            });
    });
}

// Discards at the back end first and deletes on the till only after an answer. Without one the
// cash-up stays and the buttons come back. The references are taken before the wait because the
// screen's own members may be gone after it.
QCoro::Task<> CashUpOverviewScreen::discard(QPointer<DialogLayer> layer, QPointer<QWidget> buttons,
                                            QPointer<QWidget> busy) {
    const std::shared_ptr<CashUp> cashUp = m_cashUp;
    if (m_discarding || m_busy || !cashUp)
        co_return;
    m_discarding = true;
    updateActions();
    QPointer<CashUpOverviewScreen> self(this);
    ToastPresenter &toasts = m_context.toasts;
    StoreRegistry &registry = m_context.registry;
    CashUpBloc &cashUps = registry.get<CashUpBloc>();
    // Worked out before the wait, as the screen may go meanwhile.
    const auto recipients = cashUpMailRecipients(
        *cashUp, registry.get<UserPermissionBloc>().userPermissionBox().values(),
        registry.get<UserBloc>().userBox().values(), registry.get<SiteBloc>().siteBox().values());
    const QPointer<QWidget> screen = this;
    const bool answered = co_await sendCashUpDiscard(cashUps, cashUp, buttons, busy, screen, toasts);
    if (!answered) {
        if (self) {
            m_discarding = false;
            updateActions();
        }
        co_return;
    }
    // The cash-up is gone at the back end (or was never there): now its holders hear of it.
    for (const CashUpMailValues &values : recipients)
        fireAndForget(cashup_overview_detail::sendCashUpMail(false, values));
    // Runs even if the screen has closed, since the back end has already let the cash-up go. Only
    // the screen's own flag and its onDiscard callback depend on the check of self below.
    try {
        cashUps.deleteCashUp(cashUp);
    } catch (...) {
        debugLog(QStringLiteral("Error deleting cash-up: ") + errorText(std::current_exception()));
    }
    if (layer && !layer->isFinished())
        layer->finish(1);
    if (!self)
        co_return;
    m_discarding = false;
    if (m_actions.onDiscard)
        m_actions.onDiscard();
}

} // namespace vantro
