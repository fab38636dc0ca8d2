// The dialog that edits the receipt's top or bottom lines. Each edit, addition and removal is
// stored on the till at once; Save sends the position's live lines to the back end one after the
// other (a line the back end has not accepted yet is created, the others updated) and deletes
// there the removed lines it had accepted, so that other tills stop printing them. A Save that
// gets no answer stops at that line with a warning and leaves the dialog open; the next Save
// starts again with the first line.
#pragma once

#include "manage/busy_action.h"
#include "shell/screen_context.h"

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QVBoxLayout;

namespace vantro {

class DialogLayer;
class ReceiptLineBloc;
struct ReceiptLine;
class VTextField;

class ManageLinesScreen : public QWidget {
    Q_OBJECT
public:
    // linePosition: "Top" or "Bottom". onClose: closes the dialog (the close icon, a finished Save).
    ManageLinesScreen(const ScreenContext &context, const QString &linePosition,
                      std::function<void()> onClose, QWidget *parent = nullptr);

    QString linePosition() const { return m_position; }
    // The position's lines without deletedAt, in box order.
    std::vector<std::shared_ptr<ReceiptLine>> shownLines() const;
    VTextField *fieldOf(const std::shared_ptr<ReceiptLine> &line) const;
    bool isSaving() const { return m_busy.isBusy(); }

    // Stores the text in the line; a line without index gets the number of live lines of its
    // position, this one included.
    void updateLine(const std::shared_ptr<ReceiptLine> &line, const QString &text);
    void addLine();
    void removeLine(const std::shared_ptr<ReceiptLine> &line);
    void save();

private:
    qint64 topFlag() const { return m_position == QLatin1String("Top") ? 1 : 0; }
    VTextField *attachField(const std::shared_ptr<ReceiptLine> &line);
    void rebuildRows();
    QCoro::Task<> sendLines();

    ScreenContext m_context;
    QString m_position;
    std::function<void()> m_onClose;
    std::map<ReceiptLine *, std::pair<std::shared_ptr<ReceiptLine>, VTextField *>> m_fields;
    std::vector<ReceiptLine *> m_shownRows;
    QWidget *m_rowsHost = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_saveButton = nullptr;
    QWidget *m_saveBusy = nullptr;
    BusyAction m_busy;
};

// Opens the lines dialog of the position over the host's window (700 wide, or the window's width
// less 30), without waiting for it.
DialogLayer *openManageLines(QWidget *host, const ScreenContext &context, const QString &linePosition);

} // namespace vantro
