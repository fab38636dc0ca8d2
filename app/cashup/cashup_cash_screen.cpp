/*
 * Lets the user count the till for the cash-up at step 1, either per note and coin or as one typed
 * total, and then continue or discard it. Submitted counts become subtotals in cents, and their
 * sum is written into the total field; touching that field by hand wipes the counts, so the two
 * ways of entry do not mix. Continue reads the total field alone, whichever way it was filled.
 * Storing and discarding run as coroutines that may outlive the screen, so they hold the cash-up
 * themselves and check a guarded pointer before they touch the screen again.
 */
#include "cashup/cashup_cash_screen.h"

#include "blocs/cash_up_bloc.h"
#include "blocs/store_registry.h"
#include "cashup/cashup_text.h"
#include "cashup/cashup_widgets.h"
#include "components/dialog_presenter.h"
#include "components/theme/icons.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "db/box_database.h"
#include "manage/manage_label.h"
#include "models/cashup.h"
#include "models/cents.h"
#include "models/number_bounds.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/uncaught.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vantro {

CashUpCashScreen::CashUpCashScreen(const ScreenContext &context, CashUpCashActions actions, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("CashUpCashScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    // No cash-up being counted: the notice alone.
    m_notice = addNoCashUpPage(m_pages);

    // This page goes into the stack after the notice and so has index 1; redraw() selects the
    // pages by these numbers.
    auto *page = new QWidget(m_pages);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    m_menu = addCashUpHeaderMenu(header, QStringLiteral("cashMenu"), m_actions.menu, page);
    auto *back = new VBackIcon([this] { openDiscardDialog(); }, page);
    back->setObjectName(QStringLiteral("cashBack"));
    header->addWidget(back);
    QLabel *title = manageLabel(QStringLiteral("Count the cash in your till"), 20, QFont::DemiBold, page);
    // On narrow windows the title takes two lines rather than widening the screen.
    title->setWordWrap(true);
    header->addWidget(title, 1);
    auto *next = new VPrimaryButton(
        QStringLiteral("Continue"), [this] { pressContinue(); }, page);
    next->setObjectName(QStringLiteral("cashContinue"));
    header->addWidget(next);
    layout->addLayout(header);

    auto *scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *scrolled = new QWidget(scroll);
    auto *scrolledLayout = new QVBoxLayout(scrolled);
    scrolledLayout->setContentsMargins(0, 0, 0, 0);
    scrolledLayout->setSpacing(10);

    auto *panel = new QFrame(scrolled);
    panel->setObjectName(QStringLiteral("cashPanel"));
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, ThemeService::current().cardColor);
    panel->setPalette(palette);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(manageLabel(QStringLiteral("Cash Notes"), 16, QFont::DemiBold, panel));
    m_notes = new QBoxLayout(QBoxLayout::LeftToRight);
    m_notes->setSpacing(14);
    column->addLayout(m_notes);
    column->addWidget(cashUpDivider(Qt::Horizontal, panel));
    column->addWidget(manageLabel(QStringLiteral("Coins"), 16, QFont::DemiBold, panel));
    m_coins = new QBoxLayout(QBoxLayout::LeftToRight);
    m_coins->setSpacing(14);
    column->addLayout(m_coins);
    // The index counts through notes and coins together, and the same index finds the field,
    // subtotal and label of a denomination later on.
    for (int i = 0; i < int(kCashDenominations.size()); ++i)
        (kCashDenominations[size_t(i)].coin ? m_coins : m_notes)->addWidget(buildTenderInput(i, panel));
    column->addWidget(cashUpDivider(Qt::Horizontal, panel));
    auto *totalRow = new QHBoxLayout;
    totalRow->setSpacing(12);
    totalRow->addStretch(1);
    totalRow->addWidget(manageLabel(QStringLiteral("Cash Total"), 16, QFont::DemiBold, panel));
    m_total = new VTextFieldCurrency(panel);
    m_total->setNumberKind(NumberKind::SignedMoney);
    m_total->setObjectName(QStringLiteral("cashTotalField"));
    m_total->setPlaceholderText(QStringLiteral("0.00"));
    m_total->setFixedWidth(170);
    totalRow->addWidget(m_total);
    column->addLayout(totalRow);
    scrolledLayout->addWidget(panel);

    m_started = manageLabel(QString(), 11, QFont::Normal, scrolled);
    m_started->setObjectName(QStringLiteral("cashStarted"));
    QPalette grey = m_started->palette();
    grey.setColor(QPalette::WindowText, ThemeService::current().mutedText);
    m_started->setPalette(grey);
    scrolledLayout->addWidget(m_started, 0, Qt::AlignHCenter);
    scrolledLayout->addStretch(1);
    scroll->setWidget(scrolled);
    layout->addWidget(scroll, 1);
    m_pages->addWidget(page);

    // The total starts at "0.00"; from then on every change the user makes to it counts.
    m_total->setText(QStringLiteral("0.00"));
    // Three signals lead to the same slot, so moving the cursor or selecting text in the total is
    // enough to clear the counts, even before a digit changes. They are connected after the field
    // got its first text and all count fields exist, because clearCounts() uses each of them
    // without a null check.
    connect(m_total, &QLineEdit::textChanged, this, &CashUpCashScreen::totalEdited);
    connect(m_total, &QLineEdit::cursorPositionChanged, this, &CashUpCashScreen::totalEdited);
    connect(m_total, &QLineEdit::selectionChanged, this, &CashUpCashScreen::totalEdited);
    m_total->setOnSubmitted([this](const QString &) { totalEdited(); });

    // Changes to the stored cash-ups can swap the page while the screen is open; the direct call
    // below sets up the first view.
    connect(&m_context.registry.get<CashUpBloc>(), &Bloc::changed, this, &CashUpCashScreen::redraw);
    redraw();
}

CashUpCashScreen::~CashUpCashScreen() {
    // The dialog stands over the window, not over this screen: it goes with the screen.
    if (m_discardLayer && !m_discardLayer->isFinished())
        m_discardLayer->finish(0);
}

// Builds the column of one denomination and files its label and field under the index. The
// constructor has to call it for each denomination before anything can reach submitCount() or
// clearCounts().
QWidget *CashUpCashScreen::buildTenderInput(int index, QWidget *parent) {
    const CashDenomination &denomination = kCashDenominations[size_t(index)];
    const QString name = QString::fromLatin1(denomination.image);
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *picture = new QLabel(box);
    picture->setObjectName(QStringLiteral("picture_") + name);
    picture->setPixmap(denominationPicture(name, 65, devicePixelRatioF()));
    column->addWidget(picture, 0, Qt::AlignLeft);
    auto *subtotal = manageLabel(cashUpAmountText(0), 14, QFont::DemiBold, box);
    subtotal->setObjectName(QStringLiteral("subtotal_") + name);
    m_subtotalLabels[size_t(index)] = subtotal;
    column->addWidget(subtotal);
    auto *count = new VTextField(box);
    count->setNumberKind(NumberKind::Count);
    count->setObjectName(QStringLiteral("count_") + name);
    count->setPlaceholderText(denomination.coin ? QStringLiteral("0 coins") : QStringLiteral("0 notes"));
    count->setMinimumWidth(90);
    // The subtotal follows a submitted count, not each key, so a half-typed number does not reach
    // the total.
    count->setOnSubmitted([this, index](const QString &text) { submitCount(index, text); });
    m_counts[size_t(index)] = count;
    column->addWidget(count);
    // A refused count's message under its field, in the column: the rows below make room for it.
    auto *refusal = manageLabel(QString(), 12, QFont::Normal, box);
    refusal->setObjectName(QStringLiteral("refusal_") + name);
    count->setRefusalLabel(refusal);
    column->addWidget(refusal);
    // The columns of a row keep their tops in line while one of them shows a message.
    column->addStretch(1);
    return box;
}

// Looks up the cash-up being counted afresh each time, taking the first one at step 1. Since
// m_cashUp is emptied first, a cash-up that was deleted or has moved on to another step leaves the
// notice page showing. The typed counts and the total are not touched here.
void CashUpCashScreen::redraw() {
    m_cashUp.reset();
    for (const auto &cashUp : m_context.registry.get<CashUpBloc>().cashUpBox().values())
        if (cashUp && cashUp->step == 1) {
            m_cashUp = cashUp;
            break;
        }
    m_pages->setCurrentIndex(m_cashUp ? 1 : 0);
    if (m_cashUp)
        m_started->setText(m_cashUp->createdAt
                               ? QStringLiteral("Started cash up on ") + cashUpDateText(*m_cashUp->createdAt)
                               : QString());
    applyWidth();
}

// Goes by the width of the whole window, not of this screen. A window of exactly kWideWidth still
// counts as narrow: it shows the menu button and stacks the denominations.
void CashUpCashScreen::applyWidth() {
    const bool wide = window()->width() > kWideWidth;
    m_menu.setShown(!wide);
    const auto direction = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    m_notes->setDirection(direction);
    m_coins->setDirection(direction);
}

void CashUpCashScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

// Checks the count completely before it changes anything, so a refusal leaves the old subtotal,
// its label and the cash total as they were.
void CashUpCashScreen::submitCount(int index, const QString &text) {
    // An empty count is 0; text that is no number ("12abc", "0x10") or a number beyond what a
    // count takes is refused and changes nothing.
    // So is a count that would take the cash total past what money holds.
    const TypedNumber count = readNumber(text, NumberKind::Count);
    QString refusal = count.refused() || count.state == TypedNumber::State::NotNumber ? count.message : QString();
    const qint64 subtotal =
        refusal.isEmpty() ? lineCentsOf(count.value, double(kCashDenominations[size_t(index)].cents) / 100.0) : 0;
    if (refusal.isEmpty()) {
        // The old subtotal of this denomination is taken out before the new one goes in. With a
        // cash total of 100.00, going from three to five notes of 20.00 gives 10000 - 6000 + 10000
        // = 14000 cents.
        const qint64 total = addCents(subtractCents(cashTotalCents(), m_subtotals[size_t(index)]), subtotal);
        refusal = derivedAmountRefusal(QStringLiteral("cash total"), amountOfCents(total));
    }
    // Also reached with an empty refusal when the count is accepted, so this must stay ahead of
    // the return.
    m_counts[size_t(index)]->markRefused(refusal, &m_context.toasts);
    if (!refusal.isEmpty())
        return;
    m_subtotals[size_t(index)] = subtotal;
    m_subtotalLabels[size_t(index)]->setText(cashUpAmountText(m_subtotals[size_t(index)]));
    updateCashTotal();
}

// Sums the subtotals and does not read the total field. While a hand-typed total stands, the
// subtotals are 0 and so is this sum.
qint64 CashUpCashScreen::cashTotalCents() const {
    qint64 total = 0;
    for (qint64 subtotal : m_subtotals)
        total = addCents(total, subtotal);
    return total;
}

// Replaces whatever the total field holds, a hand-typed amount included, as soon as a count is
// accepted.
void CashUpCashScreen::updateCashTotal() {
    // setText() emits the field's signals before it returns. Without the flag they would run
    // totalEdited() and wipe the counts that were just added up.
    m_ownWrite = true;
    m_total->setText(cashUpAmountText(cashTotalCents()));
    m_ownWrite = false;
}

void CashUpCashScreen::totalEdited() {
    if (m_ownWrite)
        return;
    clearCounts();
}

// Resets fields, subtotals and labels together, so that a later count does not add to stale
// amounts. The total field is left alone, since it holds what the user is typing.
void CashUpCashScreen::clearCounts() {
    for (size_t i = 0; i < m_counts.size(); ++i) {
        m_counts[i]->clear();
        m_subtotals[i] = 0;
        m_subtotalLabels[i]->setText(cashUpAmountText(0));
    }
}

// Checks the step again, because the shared cash-up may have moved on since the last redraw().
void CashUpCashScreen::pressContinue() {
    const std::shared_ptr<CashUp> cashUp = m_cashUp;
    if (!cashUp || cashUp->step != 1)
        return;
    // A signed amount: a negative total declares a shortfall, not its absolute value. An empty
    // field declares 0; a total the field refuses declares nothing and the step stays.
    const TypedNumber total = m_total->readNumberForAction(NumberKind::SignedMoney, &m_context.toasts, true);
    if (total.state == TypedNumber::State::NotNumber || total.refused())
        return;
    // The way through cents makes the declared amount a whole number of cents before it is stored.
    const double declared = amountOfCents(centsOf(total.value));
    // A second press while the first is still storing starts nothing.
    if (!m_continuing)
        fireAndForget(continueWith(cashUp, declared));
}

// Stores the lines of the count, then moves the cash-up to step 2, and calls onContinue last. The
// screen may be destroyed during the await, so the registry, toasts and database are fetched
// beforehand and members are used afterwards only behind self. The cash-up is passed by value,
// which keeps it alive in the coroutine.
QCoro::Task<> CashUpCashScreen::continueWith(std::shared_ptr<CashUp> cashUp, double declared) {
    QPointer<CashUpCashScreen> self(this);
    StoreRegistry &registry = m_context.registry;
    ToastPresenter &toasts = m_context.toasts;
    CashUpBloc &cashUps = registry.get<CashUpBloc>();
    const db::BoxDatabase &database = registry.services().database;
    // Taken before the first write, so that a later comparison shows whether a write has failed
    // since.
    const quint64 failedBefore = database.failedWrites();
    m_continuing = true;
    // The lines a Continue that the disk could not take left behind go first: the count is whole.
    try {
        cashUps.deleteCashUpLines(*cashUp);
    } catch (...) {
        debugLog(QStringLiteral("Error deleting cash-up lines: ") + errorText(std::current_exception()));
    }
    co_await cashUps.populateCashUpValues(cashUp, declared);
    // A count whose lines are not all stored stays at this step, to be continued again.
    std::exception_ptr unstored;
    // Both signs are needed to stop here: the line set is incomplete and the number of failed
    // writes has changed since the start. If it was 2 before and is 3 now, the last write failure
    // becomes the reason shown.
    if (!cashUps.holdsLineSet(*cashUp) && database.failedWrites() != failedBefore) {
        unstored = std::make_exception_ptr(DbError(database.lastWriteFailure()));
    } else {
        cashUp->step = 2;
        try {
            cashUp->save();
        } catch (...) {
            unstored = std::current_exception();
        }
    }
    if (self)
        m_continuing = false;
    // Told even when the screen has gone, as the failure concerns stored data; moving on to the
    // next step needs the screen.
    if (unstored) {
        tellCashUpNotStored(registry, toasts, QStringLiteral("The count was not stored"), unstored);
        co_return;
    }
    if (self && m_actions.onContinue)
        m_actions.onContinue();
}

// Opens one dialog at a time: a further press on the back button does nothing while the layer is
// unfinished.
void CashUpCashScreen::openDiscardDialog() {
    if (!m_cashUp || (m_discardLayer && !m_discardLayer->isFinished()))
        return;
    // The callback holds a plain this, which is why the destructor finishes an open layer.
    m_discardLayer = presentDiscardCashUpDialog(
        window(), [this](QPointer<DialogLayer> layer, QPointer<QWidget> buttons, QPointer<QWidget> busy) {
            fireAndForget(discard(layer, buttons, busy));
        });
}

// Sends the discard first and deletes the local cash-up only after an answer. The cash-up is
// copied out of m_cashUp because a redraw() during the await may empty that member.
QCoro::Task<> CashUpCashScreen::discard(QPointer<DialogLayer> layer, QPointer<QWidget> buttons,
                                        QPointer<QWidget> busy) {
    const std::shared_ptr<CashUp> cashUp = m_cashUp;
    if (m_discarding || !cashUp)
        co_return;
    // Set before the await, so that a second press cannot send the same discard again.
    m_discarding = true;
    QPointer<CashUpCashScreen> self(this);
    const QPointer<QWidget> screen = this;
    ToastPresenter &toasts = m_context.toasts;
    CashUpBloc &cashUps = m_context.registry.get<CashUpBloc>();
    const bool answered = co_await sendCashUpDiscard(cashUps, cashUp, buttons, busy, screen, toasts);
    // Without an answer nothing is deleted and the dialog is not finished here; clearing the flag
    // allows another try.
    if (!answered) {
        if (self)
            m_discarding = false;
        co_return;
    }
    // A failed deletion is logged and does not stop the rest: the discard has been answered, so
    // the dialog still closes and the action still runs.
    try {
        // With any lines a count left that could not all be stored: none stays behind unsent.
        cashUps.deleteCashUp(cashUp);
    } catch (...) {
        debugLog(QStringLiteral("Error deleting cash-up: ") + errorText(std::current_exception()));
    }
    // If the screen was destroyed meanwhile, its destructor has already finished the layer with 0,
    // so both checks are needed.
    if (layer && !layer->isFinished())
        layer->finish(1);
    if (!self)
        co_return;
    // The flag is cleared before the action runs, and no member is used after it, since the action
    // may take this screen away.
    m_discarding = false;
    if (m_actions.discard)
        m_actions.discard();
}

} // namespace vantro
