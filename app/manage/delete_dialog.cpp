/*
 * Asks before a record is deleted or discarded, and runs the work while the dialog is still open.
 * askToDelete() builds the card, presents it on a DialogLayer and waits for the layer's result; a
 * button press starts the caller's step, and the end of the step finishes the layer with the
 * choice. confirmDiscardNew() and confirmDeleteRecord() supply the texts and the step, then call
 * the screen's way back once the answer was remove. The button handlers outlive the statements
 * that make them, so they share their flags through shared pointers and check the layer before
 * each use.
 */
#include "manage/delete_dialog.h"

#include "components/dialog_card.h"
#include "components/dialog_presenter.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "db/box_object.h"
#include "manage/manage_label.h"
#include "platform/log.h"
#include "platform/uncaught.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vantro {

namespace delete_dialog_detail {

QLabel *dialogLabel(const QString &text, int pointSize, QFont::Weight weight, const QString &name,
                    QWidget *parent) {
    QLabel *label = manageLabel(text, pointSize, weight, parent);
    label->setObjectName(name);
    // Wrapping makes the label's height depend on its width, which the card's height fit in
    // askToDelete() relies on.
    label->setWordWrap(true);
    return label;
}

// The step is taken by value because the coroutine it returns may read the closure's captures;
// this frame keeps them alive until it ends. Without a step the dialog simply closes with the
// choice.
QCoro::Task<> runDeleteStep(QPointer<DialogLayer> layer, DeleteStep step, DeleteChoice choice) {
    try {
        if (step)
            co_await step(choice);
    } catch (...) {
        reportUncaught(std::current_exception());
    }
    // The layer may have closed or gone while the step ran, and it must not be finished a second
    // time.
    if (layer && !layer->isFinished())
        layer->finish(int(choice));
}

// "Delete" of a dialog that asks first: the step starts only once the answer is yes, and only
// while the dialog is still open.
QCoro::Task<> confirmDeleteStep(QPointer<DialogLayer> layer, std::function<QCoro::Task<bool>()> confirm,
                                std::function<void()> run, std::shared_ptr<bool> asking) {
    *asking = true;
    // Stays false when confirm throws, so a failed question counts as a no and nothing is deleted.
    bool yes = false;
    try {
        yes = co_await confirm();
    } catch (...) {
        reportUncaught(std::current_exception());
    }
    *asking = false;
    if (yes && layer && !layer->isFinished())
        run();
}

} // namespace delete_dialog_detail

// A name gives the quoted form, Delete "Shoes"?; a missing or empty one falls back to the kind,
// Delete brand?
QString deleteDialogTitle(const QString &kind, const std::optional<QString> &name) {
    if (!name || name->isEmpty())
        return QStringLiteral("Delete %1?").arg(kind);
    return QStringLiteral("Delete \"%1\"?").arg(*name);
}

// The host is used before the first suspension and not after it, so it may go while the dialog is
// open; texts and step are held by value in the coroutine's frame.
QCoro::Task<DeleteChoice> askToDelete(QWidget *host, DeleteDialogTexts texts, DeleteStep step) {
    namespace detail = delete_dialog_detail;
    const DialogContent content = newDialogContent(QStringLiteral("deleteDialog"), 420);
    QFrame *const card = content.card;
    QVBoxLayout *const column = content.column;
    column->addWidget(
        detail::dialogLabel(texts.title, 18, QFont::DemiBold, QStringLiteral("deleteDialogTitle"), card));
    column->addWidget(
        detail::dialogLabel(texts.text, 13, QFont::Normal, QStringLiteral("deleteDialogText"), card));
    auto *buttons = new QWidget(card);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    auto *busy = newBusyIndicator(card);
    column->addWidget(buttons);
    column->addWidget(busy, 0, Qt::AlignRight);

    DialogOptions options;
    options.dismissOnTapOutside = true;
    // Presented before the buttons are made, since their handlers capture the layer. Once the
    // layer has gone the pointer reads as null and the handlers do nothing.
    QPointer<DialogLayer> layer = DialogLayer::present(host->window(), card, options);
    // Shared because start is copied into several handlers: whichever copy runs first blocks the
    // others, so the step runs once at most.
    auto started = std::make_shared<bool>(false);
    auto start = [layer, buttons, busy, step, started](DeleteChoice choice) {
        if (!layer || layer->isFinished() || *started)
            return;
        *started = true;
        buttons->hide();
        busy->show();
        // Detached from the button handler; the wait at the end of askToDelete() is released when
        // runDeleteStep() finishes the layer.
        fireAndForget(detail::runDeleteStep(layer, step, choice));
    };
    auto *cancel = new VSecondaryButton(
        QStringLiteral("Cancel"),
        [layer] {
            if (layer && !layer->isFinished())
                layer->finish(int(DeleteChoice::dismissed));
        },
        buttons);
    cancel->setObjectName(QStringLiteral("deleteDialogCancel"));
    row->addWidget(cancel);
    row->addStretch(1);
    // True while the confirming question is open, so that a second press of the button doesn't ask
    // twice. It is cleared after a no, and the button works again.
    auto asking = std::make_shared<bool>(false);
    auto *remove = new VPrimaryButton(
        texts.removeLabel,
        [start, layer, asking, confirm = texts.confirmRemove] {
            if (*asking)
                return;
            if (!confirm) {
                start(DeleteChoice::remove);
                return;
            }
            fireAndForget(detail::confirmDeleteStep(
                layer, confirm, [start] { start(DeleteChoice::remove); }, asking));
        },
        buttons);
    remove->setObjectName(QStringLiteral("deleteDialogDelete"));
    if (texts.removeInRed)
        remove->setBackgroundColor(ThemeService::current().error);
    row->addWidget(remove);
    if (texts.withSaveDraft) {
        auto *draft = new VPrimaryButton(
            texts.saveDraftLabel, [start] { start(DeleteChoice::saveDraft); }, buttons);
        draft->setObjectName(texts.saveDraftName);
        row->addWidget(draft);
    }
    // The wrapped texts need the height their lines take at the card's width, not one line's.
    // Again once the card is shown and styled, when the texts have their final fonts.
    auto fitHeight = [card, column] { card->setFixedHeight(column->totalHeightForWidth(card->width())); };
    fitHeight();
    // The card is the timer's context, so the call is dropped if the card is destroyed first.
    QTimer::singleShot(0, card, fitHeight);
    const int result = co_await DialogLayer::awaitResult(layer);
    // The layer carries the choice as an int: remove travels as 1 and saveDraft as 2, so the order
    // of DeleteChoice matters to both ends of the cast.
    co_return DeleteChoice(result);
}

QCoro::Task<> confirmDiscardNew(QWidget *host, QString noun, std::shared_ptr<db::BoxObject> record,
                                std::function<void()> discarded) {
    // The host can be destroyed while the dialog is awaited, and `discarded` usually reaches back
    // into it.
    const QPointer<QWidget> alive = host;
    DeleteDialogTexts texts{QStringLiteral("Discard ") + noun + u'?',
                            QStringLiteral("Are you sure you want to discard this ") + noun +
                                QStringLiteral("? This action cannot be undone.")};
    // The record is held by the closure until the step has run. One that was never put in its box
    // has nothing to remove, and the dialog just closes.
    DeleteStep step = [record](DeleteChoice) -> QCoro::Task<> {
        // Nothing was sent for it.
        if (record->isInBox())
            record->remove();
        co_return;
    };
    // Awaited into a local from named arguments: g++ 12 mishandles temporaries in a co_await.
    const DeleteChoice choice = co_await askToDelete(host, std::move(texts), std::move(step));
    if (choice == DeleteChoice::remove && alive && discarded)
        discarded();
}

QCoro::Task<> confirmDeleteRecord(QWidget *host, RecordDeletion deletion, std::function<void()> leave) {
    const QPointer<QWidget> alive = host;
    DeleteDialogTexts texts{deleteDialogTitle(deletion.kind, deletion.name),
                            QStringLiteral("Are you sure you want to delete this ") + deletion.kind +
                                QStringLiteral("? This action cannot be undone.")};
    // The order matters: the till's own deletion comes first, so it doesn't wait for the back end,
    // and the inner catch lets afterSend run even when the request fails. An exception from mark
    // isn't caught here: it skips the other two and reaches runDeleteStep().
    DeleteStep step = [mark = std::move(deletion.mark), send = std::move(deletion.send),
                       afterSend = std::move(deletion.afterSend)](DeleteChoice) -> QCoro::Task<> {
        if (mark)
            mark();
        if (send) {
            try {
                co_await send();
            } catch (...) {
                debugLog(QStringLiteral("Error deleting in cloud: ") + errorText(std::current_exception()));
            }
        }
        if (afterSend)
            afterSend();
    };
    // Awaited into a local from named arguments: g++ 12 mishandles temporaries in a co_await.
    const DeleteChoice choice = co_await askToDelete(host, std::move(texts), std::move(step));
    // Reached after the dialog has closed, so the editor isn't left while the step is still at
    // work.
    if (choice == DeleteChoice::remove && alive && leave)
        leave();
}

void leaveOrDiscard(QWidget *host, bool neverSent, QString noun, std::shared_ptr<db::BoxObject> record,
                    std::function<void()> leave) {
    // The never-sent path returns to the caller at once, with the dialog still open; `leave` then
    // runs later, or not at all if the user cancels.
    if (neverSent)
        fireAndForget(confirmDiscardNew(host, std::move(noun), std::move(record), std::move(leave)));
    else if (leave)
        leave();
}

} // namespace vantro
