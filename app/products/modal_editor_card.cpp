/*
 * Lays out a modal editor's card, sizes it to whatever it sits in and runs one save at a time. The
 * size comes from the host, which is the dialog layer when that is the parent and otherwise the
 * top window. showEvent() starts watching the parent, whose resizes run applyWidth(); that reports
 * a crossing of the narrow limit and has sizeHint() asked again. A save goes through runSave() to
 * m_saving, whose callback setBusy() swaps the buttons for the indicator, and a save that ran to
 * its end leads to closeEditor().
 */
#include "products/modal_editor_card.h"

#include "components/dialog_presenter.h"
#include "components/theme/theme.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "manage/busy_action.h"
#include "manage/manage_label.h"
#include "platform/uncaught.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantro {

namespace modal_editor_detail {

constexpr int kPadding = 24;
// Taken off the host's width once, not per side: a narrow host 390 wide gives a card of 360.
constexpr int kNarrowMargin = 30;
constexpr int kHeightMargin = 40;

} // namespace modal_editor_detail

ModalEditorCard::ModalEditorCard(const QString &name, int width, int narrowBelow, ModalEditorActions actions,
                                 ToastPresenter &toasts, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_width(width)
    , m_narrowBelow(narrowBelow)
    , m_saving(std::make_unique<BusyAction>(this, toasts, [this](bool busy) { setBusy(busy); })) {
    namespace detail = modal_editor_detail;
    setObjectName(name + QStringLiteral("EditorCard"));
    // The dialog layer paints the card (corners of radius 30) under it.

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(detail::kPadding, detail::kPadding - 4, detail::kPadding, detail::kPadding);
    column->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *back = new VBackIcon(actions.cancel, this);
    back->setObjectName(name + QStringLiteral("Back"));
    header->addWidget(back);
    m_title = manageLabel(QString(), 22, QFont::DemiBold, this);
    m_title->setObjectName(name + QStringLiteral("Title"));
    // An ignored width keeps a long title from widening the card; it gets what the buttons leave.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_title, 1);
    m_actions = new QWidget(this);
    auto *buttons = new QHBoxLayout(m_actions);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    m_delete = new VSecondaryButton(QStringLiteral("Delete"), actions.remove, m_actions);
    m_delete->setObjectName(name + QStringLiteral("Delete"));
    m_delete->setForegroundColor(QColor(kStandardRed));
    // Hidden until setDeleteShown(): `remove` is empty by default, and an editor without it need
    // do nothing to keep the button away.
    m_delete->hide();
    buttons->addWidget(m_delete);
    auto *cancel = new VSecondaryButton(QStringLiteral("Cancel"), actions.cancel, m_actions);
    cancel->setObjectName(name + QStringLiteral("Cancel"));
    buttons->addWidget(cancel);
    m_save = new VPrimaryButton(QStringLiteral("Add"), actions.save, m_actions);
    m_save->setObjectName(name + QStringLiteral("Save"));
    buttons->addWidget(m_save);
    header->addWidget(m_actions);
    // Beside m_actions rather than in it, so that setBusy() can show the one while it hides the
    // other.
    m_busyIndicator = newBusyIndicator(this);
    m_busyIndicator->setObjectName(name + QStringLiteral("Busy"));
    m_busyIndicator->hide();
    header->addWidget(m_busyIndicator);
    column->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(name + QStringLiteral("Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card shows through: the layer paints it under the whole editor.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_content = new QWidget(scroll);
    m_body = new QVBoxLayout(m_content);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(12);
    // Set once the content has its layout, as QScrollArea requires.
    scroll->setWidget(m_content);
    column->addWidget(scroll, 1);
}

// Defined here, where BusyAction is a complete type; the header only declares it, and the
// unique_ptr needs the whole type to delete it.
ModalEditorCard::~ModalEditorCard() = default;

void ModalEditorCard::runSave(std::function<QCoro::Task<>()> save) {
    if (m_busy)
        return;
    // The lambda captures nothing on purpose: a coroutine's parameters are copied into its frame,
    // while captures would go with the temporary lambda. The card may be deleted while the save
    // runs, hence the QPointer, tested again before closing.
    fireAndForget([](QPointer<ModalEditorCard> self, std::function<QCoro::Task<>()> save) -> QCoro::Task<> {
        BusyAction::Request request = std::move(save);
        const bool done = co_await self->m_saving->run(std::move(request));
        if (done && self)
            self->closeEditor();
    }(this, std::move(save)));
}

void ModalEditorCard::setFailureText(FailureText text) {
    m_saving->setFailureText(std::move(text));
}

void ModalEditorCard::setTitle(const QString &title) {
    m_title->setText(title);
}

void ModalEditorCard::setPrimaryText(const QString &text) {
    m_save->setText(text);
    m_save->updateGeometry();
}

// The button is hidden by itself, inside m_actions, so the choice outlasts a busy spell, which
// hides the group as a whole.
void ModalEditorCard::setDeleteShown(bool shown) {
    m_deleteShown = shown;
    m_delete->setVisible(shown);
}

void ModalEditorCard::setBusy(bool busy) {
    m_busy = busy;
    m_actions->setVisible(!busy);
    m_busyIndicator->setVisible(busy);
}

int ModalEditorCard::hostWidth() const {
    // On the dialog layer, the layer covers the window's page; elsewhere the window decides.
    if (const QWidget *layer = qobject_cast<const DialogLayer *>(parentWidget()))
        return layer->width();
    const QWidget *top = window();
    // A card without a parent is its own window; measuring that would make its size depend on
    // itself, so it takes m_width.
    return top && top != this ? top->width() : m_width;
}

int ModalEditorCard::hostHeight() const {
    if (const QWidget *layer = qobject_cast<const DialogLayer *>(parentWidget()))
        return layer->height();
    const QWidget *top = window();
    // With no host there is no limit, and sizeHint() gives the body its full height.
    return top && top != this ? top->height() : QWIDGETSIZE_MAX;
}

bool ModalEditorCard::isNarrow() const {
    return hostWidth() < m_narrowBelow;
}

int ModalEditorCard::cardWidth() const {
    return isNarrow() ? std::max(hostWidth() - modal_editor_detail::kNarrowMargin, 0) : m_width;
}

// Measured from the body, as QScrollArea bounds its own hint. A body of 300 under a header of 40
// wants 20 + 40 + 16 + 300 + 24 + 2 = 402; in a host 400 high the card gets 360 and the body
// scrolls. The limit does not drop below 200, even in a very low host.
QSize ModalEditorCard::sizeHint() const {
    namespace detail = modal_editor_detail;
    const int width = cardWidth();
    const QMargins margins = layout()->contentsMargins();
    const int inner = std::max(width - margins.left() - margins.right(), 0);
    const int bodyHeight =
        m_body->hasHeightForWidth() ? m_body->heightForWidth(inner) : m_body->sizeHint().height();
    // The buttons' hint counts while they are hidden too, so going busy does not change the
    // height.
    const int headerHeight = std::max({m_title->sizeHint().height(), m_actions->sizeHint().height(), 40});
    const int wanted = margins.top() + headerHeight + layout()->spacing() + bodyHeight + margins.bottom() + 2;
    return {width, std::min(wanted, std::max(hostHeight() - detail::kHeightMargin, 200))};
}

// Finishes the nearest layer among the ancestors; outside a layer it does nothing.
void ModalEditorCard::closeEditor() {
    for (QWidget *up = parentWidget(); up; up = up->parentWidget())
        if (auto *layer = qobject_cast<DialogLayer *>(up)) {
            layer->finish();
            return;
        }
}

void ModalEditorCard::applyWidth() {
    const bool narrow = isNarrow();
    // Signalled on a crossing, not on each resize. The geometry is refreshed either way, since a
    // narrow card follows the host's width.
    if (narrow != m_narrow) {
        m_narrow = narrow;
        Q_EMIT narrowChanged(narrow);
    }
    updateGeometry();
}

bool ModalEditorCard::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Resize && watched == parentWidget())
        applyWidth();
    return QWidget::eventFilter(watched, event);
}

void ModalEditorCard::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    // Starting from the opposite state makes applyWidth() see a change, so each show emits
    // narrowChanged() and listeners get their first layout that way.
    m_narrow = !isNarrow();
    applyWidth();
}

QWidget *ModalEditorCard::captioned(const QString &caption, QWidget *field, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(manageLabel(caption, 13, QFont::Medium, box));
    field->setParent(box);
    column->addWidget(field);
    return box;
}

QLabel *ModalEditorCard::heading(const QString &text, QWidget *parent) {
    return manageLabel(text, 18, QFont::DemiBold, parent);
}

// Without a host the card is deleted and null returned, so the caller must check the result before
// touching the card again.
DialogLayer *presentModalEditor(QWidget *host, ModalEditorCard *card) {
    QWidget *window = host ? host->window() : nullptr;
    if (!window) {
        delete card;
        return nullptr;
    }
    return DialogLayer::present(window, card);
}

} // namespace vantro
