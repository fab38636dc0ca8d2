// The delete dialog of the list and editor screens, and its sister for leaving a new or draft
// document. Titled "Delete " and the record's name in double quotation marks and "?" ("Delete
// brand?" and the like when the name is empty), with a text naming the kind of record and the
// buttons "Cancel" and "Delete" (the sister: "Cancel", "Delete" and "Save Draft"). A tap beside the
// dialog or "Cancel" closes it; "Delete" and "Save Draft" run the screen's step with a progress
// indicator in place of the buttons and close the dialog when the step ends.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace vantro {

namespace db {
class BoxObject;
}

enum class DeleteChoice { dismissed, remove, saveDraft };

// `kind` in lower case: "brand".
QString deleteDialogTitle(const QString &kind, const std::optional<QString> &name);

struct DeleteDialogTexts {
    QString title;
    QString text; // "Are you sure you want to delete this brand? This action cannot be undone."
    bool withSaveDraft = false;
    // Asked when "Delete" is pressed, before the step; no leaves the dialog open as it was.
    std::function<QCoro::Task<bool>()> confirmRemove{};
    // The confirming button of a dialog that asks something else ("Skip"), in the primary colour.
    QString removeLabel = QStringLiteral("Delete");
    bool removeInRed = true;
    // The third button's label, where withSaveDraft shows it ("Keep").
    QString saveDraftLabel = QStringLiteral("Save Draft");
};

using DeleteStep = std::function<QCoro::Task<>(DeleteChoice)>;

// Shows the dialog over the host's window and gives the choice once the dialog has closed
// (dismissed when the host went first). A step that throws is reported as uncaught and the dialog
// closes all the same.
QCoro::Task<DeleteChoice> askToDelete(QWidget *host, DeleteDialogTexts texts, DeleteStep step);

// Deleting a stored record from its editor: the dialog for the record's kind ("brand") and name;
// "Delete" runs mark (the deletion on the till), send (the back end's; a failure is logged and the
// record stays deleted here) and afterSend, each where given, and `leave` follows unless the host
// has gone meanwhile.
struct RecordDeletion {
    QString kind;
    std::optional<QString> name;
    std::function<void()> mark{};
    std::function<QCoro::Task<>()> send{};
    std::function<void()> afterSend{};
};
QCoro::Task<> confirmDeleteRecord(QWidget *host, RecordDeletion deletion, std::function<void()> leave);

// Leaving an editor: a record never sent asks first (confirmDiscardNew, `noun` capitalised:
// "Customer"), any other leaves at once.
void leaveOrDiscard(QWidget *host, bool neverSent, QString noun, std::shared_ptr<db::BoxObject> record,
                    std::function<void()> leave);

// Leaving a record that was never sent: "Discard <noun>?" with "Are you sure you want to discard
// this <noun>? This action cannot be undone."; Delete removes the record from its box, and then
// `discarded` runs unless the host has gone meanwhile.
QCoro::Task<> confirmDiscardNew(QWidget *host, QString noun, std::shared_ptr<db::BoxObject> record,
                                std::function<void()> discarded);

} // namespace vantro
