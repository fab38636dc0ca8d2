/*
 * Edits one position's receipt lines while keeping three things in step: the records in the
 * store's box, one text field per record in m_fields, and the visible rows. Typing goes through
 * updateLine() into the record; adding and removing change the records and then call
 * rebuildRows(), which derives the rows from the box. A line gets a row when it is live, belongs
 * to the position and has a field, so the field must be attached before the rows are rebuilt.
 * save() runs sendLines() under m_busy and closes the dialog after a success.
 */
#include "settings/manage_lines_screen.h"

#include "blocs/receipt_line_bloc.h"
#include "blocs/store_registry.h"
#include "components/dialog_presenter.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "models/receipt_line.h"
#include "platform/uncaught.h"
#include "settings/settings_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantro {

ManageLinesScreen::ManageLinesScreen(const ScreenContext &context, const QString &linePosition,
                                     std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_position(linePosition)
    , m_onClose(std::move(onClose))
    , m_busy(this, context.toasts, [this](bool busy) {
        // Both widgets are still null while m_busy is constructed, so it must not report a change
        // before the constructor has made them.
        m_saveButton->setVisible(!busy);
        m_saveBusy->setVisible(busy);
    }) {
    setObjectName(QStringLiteral("ManageLinesScreen"));
    const bool top = topFlag() == 1;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(10);
    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    auto *close = new VBackIcon(m_onClose, this);
    close->setObjectName(QStringLiteral("linesClose"));
    close->setIconName(icons::close);
    closeRow->addWidget(close);
    column->addLayout(closeRow);

    auto *icon = new QLabel(this);
    icon->setPixmap(iconPixmap(top ? QStringLiteral("receiptLinesTop") : QStringLiteral("receiptLinesBottom"),
                               ThemeService::current().primary, 32, devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title =
        settingsLabel(top ? QStringLiteral("Manage Top Lines") : QStringLiteral("Manage Bottom Lines"), 20,
                      QFont::DemiBold, this);
    title->setObjectName(QStringLiteral("linesTitle"));
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto *note = settingsLabel(
        top ? QStringLiteral("Add and edit reciept lines that display at the top of your receipt")
            : QStringLiteral("Add and edit reciept lines that display at the bottom of your receipt"),
        13, QFont::Normal, this, ThemeService::current().mutedText);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);
    column->addSpacing(6);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("linesScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_rowsHost = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    // This stretch stays the last item of m_rows: it holds the rows at the top, and rebuildRows()
    // counts on it when it clears down to one item.
    m_rows->addStretch(1);
    scroll->setWidget(m_rowsHost);
    // The rows stand on the dialog's card, not on the page colour.
    scroll->viewport()->setAutoFillBackground(false);
    m_rowsHost->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    auto *add = new VSecondaryButton(
        QStringLiteral("Add Line"), [this] { addLine(); }, this);
    add->setObjectName(QStringLiteral("linesAdd"));
    add->setIconName(icons::plus);
    column->addWidget(add);
    auto *saveButton = new VButtonPrimaryLarge(
        QStringLiteral("Save"), [this] { save(); }, this);
    saveButton->setObjectName(QStringLiteral("linesSave"));
    m_saveButton = saveButton;
    column->addWidget(saveButton);
    m_saveBusy = newBusyIndicator(this);
    m_saveBusy->hide();
    column->addWidget(m_saveBusy, 0, Qt::AlignHCenter);

    for (const auto &line : shownLines())
        attachField(line);
    ReceiptLineBloc &lines = m_context.registry.get<ReceiptLineBloc>();
    // With this as context object the connection ends with the dialog, so a later store change
    // cannot reach a destroyed screen.
    connect(&lines, &ReceiptLineBloc::changed, this, [this] { rebuildRows(); });
    rebuildRows();
}

std::vector<std::shared_ptr<ReceiptLine>> ManageLinesScreen::shownLines() const {
    std::vector<std::shared_ptr<ReceiptLine>> shown;
    const qint64 top = topFlag();
    for (const auto &line : m_context.registry.get<ReceiptLineBloc>().receiptLineBox().values())
        if (line && line->top == top && !line->deletedAt)
            shown.push_back(line);
    return shown;
}

VTextField *ManageLinesScreen::fieldOf(const std::shared_ptr<ReceiptLine> &line) const {
    const auto found = m_fields.find(line.get());
    return found == m_fields.end() ? nullptr : found->second.second;
}

// Makes a hidden field for the line and enters it in m_fields. The entry holds a shared_ptr beside
// the raw key, so the address cannot pass to another line while the entry exists.
VTextField *ManageLinesScreen::attachField(const std::shared_ptr<ReceiptLine> &line) {
    auto *field = new VTextField(m_rowsHost);
    field->setPlaceholderText(QStringLiteral("Receipt line..."));
    field->setText(line->content.value_or(QString()));
    field->hide();
    std::weak_ptr<ReceiptLine> weak = line;
    // Connected after setText(), so filling in the stored content does not count as an edit and
    // leaves updatedAt alone.
    connect(field, &QLineEdit::textChanged, this, [this, weak](const QString &text) {
        if (const std::shared_ptr<ReceiptLine> edited = weak.lock())
            updateLine(edited, text);
    });
    m_fields[line.get()] = {line, field};
    return field;
}

void ManageLinesScreen::rebuildRows() {
    std::vector<ReceiptLine *> rows;
    const auto shown = shownLines();
    for (const auto &line : shown)
        if (m_fields.count(line.get()))
            rows.push_back(line.get());
    // A store change that leaves the same lines in the same order ends here, so the field being
    // typed in keeps its row and its focus.
    if (rows == m_shownRows)
        return;
    m_shownRows = rows;
    // The fields live as long as the dialog; only their rows are made again.
    while (m_rows->count() > 1) {
        QLayoutItem *item = m_rows->takeAt(0);
        if (QWidget *row = item->widget()) {
            for (auto &[key, entry] : m_fields)
                if (entry.second->parentWidget() == row) {
                    // The field is a child of its row and would be destroyed with it, leaving a
                    // dangling pointer in m_fields, so it moves back to m_rowsHost first.
                    entry.second->hide();
                    entry.second->setParent(m_rowsHost);
                }
            // Not deleted at once, because the call may come from this row's own remove button,
            // whose click handler is still running.
            row->deleteLater();
        }
        delete item;
    }
    int number = 0;
    for (ReceiptLine *raw : rows) {
        const auto &[line, field] = m_fields.at(raw);
        auto *row = new QWidget(m_rowsHost);
        row->setObjectName(QStringLiteral("linesRow%1").arg(number));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        field->setParent(row);
        field->setObjectName(QStringLiteral("linesField%1").arg(number));
        rowLayout->addWidget(field, 1);
        field->show();
        std::weak_ptr<ReceiptLine> weak = line;
        auto *remove = new VButtonIcon(
            icons::close,
            [this, weak] {
                if (const std::shared_ptr<ReceiptLine> removed = weak.lock())
                    removeLine(removed);
            },
            row);
        remove->setObjectName(QStringLiteral("linesRemove%1").arg(number));
        rowLayout->addWidget(remove);
        // The index is the place just before the stretch: with two rows in, the stretch is at 2
        // and the third row goes in at 2.
        m_rows->insertWidget(number, row);
        ++number;
    }
}

void ManageLinesScreen::updateLine(const std::shared_ptr<ReceiptLine> &line, const QString &text) {
    line->content = text;
    // An index is given once and then kept. The count runs over the box, so a stored line with two
    // other live lines of its position gets 3.
    if (!line->index) {
        qint64 live = 0;
        for (const auto &each : m_context.registry.get<ReceiptLineBloc>().receiptLineBox().values())
            if (each && each->top == line->top && !each->deletedAt)
                ++live;
        line->index = live;
    }
    line->updatedAt = QDateTime::currentDateTime();
    try {
        if (line->isInBox())
            line->save();
    } catch (...) {
        reportUncaught(std::current_exception());
    }
}

void ManageLinesScreen::addLine() {
    // The pointer is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, while captures would go with the temporary lambda when this statement ends.
    fireAndForget([](QPointer<ManageLinesScreen> self) -> QCoro::Task<> {
        ReceiptLineBloc &lines = self->m_context.registry.get<ReceiptLineBloc>();
        auto line = std::make_shared<ReceiptLine>();
        // The field is there before the store notifies, so the new row shows with it.
        self->attachField(line);
        const auto top = self->topFlag();
        co_await lines.createReceiptLine(line, top);
        if (!self)
            co_return;
        if (!line->isInBox()) {
            // Not stored (nobody signed in): the store has logged it; no row.
            if (VTextField *field = self->fieldOf(line))
                field->deleteLater();
            self->m_fields.erase(line.get());
        }
        self->rebuildRows();
    }(this));
}

// Marks the line and keeps its record in the box, because sendLines() looks there for the removed
// lines that the back end must still delete.
void ManageLinesScreen::removeLine(const std::shared_ptr<ReceiptLine> &line) {
    line->deletedAt = QDateTime::currentDateTime();
    try {
        if (line->isInBox())
            line->save();
    } catch (...) {
        reportUncaught(std::current_exception());
    }
    rebuildRows();
}

void ManageLinesScreen::save() {
    // A second tap during the sending is dropped, so that a line without createdAt is not created
    // twice.
    if (m_busy.isBusy())
        return;
    fireAndForget([](QPointer<ManageLinesScreen> self) -> QCoro::Task<> {
        ManageLinesScreen *screen = self;
        BusyAction::Request request = [screen]() -> QCoro::Task<> { co_await screen->sendLines(); };
        const bool done = co_await self->m_busy.run(std::move(request));
        if (done && self)
            self->m_onClose();
    }(this));
}

QCoro::Task<> ManageLinesScreen::sendLines() {
    // The lines and the store are taken before the first request: the dialog may close meanwhile.
    ReceiptLineBloc &lines = m_context.registry.get<ReceiptLineBloc>();
    const qint64 top = topFlag();
    const std::vector<std::shared_ptr<ReceiptLine>> shown = shownLines();
    std::vector<std::shared_ptr<ReceiptLine>> removed;
    for (const auto &line : lines.receiptLineBox().values())
        if (line && line->top == top && line->deletedAt && line->createdAt)
            removed.push_back(line);
    // Requests go out one at a time. An exception from one of them leaves the coroutine at once,
    // so the lines after it and the deletions below wait for the next Save.
    for (const auto &line : shown) {
        if (!line->createdAt)
            co_await lines.insertReceiptLineTransporter(line);
        else
            co_await lines.updateReceiptLineTransporter(line);
    }
    // Removed lines the back end holds go there too, so that no other till prints them.
    for (const auto &line : removed)
        co_await lines.deleteReceiptLineTransporter(line);
}

// The height leaves 30 pixels of the window free and stops at 620: a window 600 high gives 570,
// one 768 high gives 620.
DialogLayer *openManageLines(QWidget *host, const ScreenContext &context, const QString &linePosition) {
    const int height = std::min(host->window()->height() - 30, 620);
    return presentSettingsDialog(
        host,
        [&context, &linePosition](std::function<void()> close) {
            // context and linePosition are captured by reference, so this must run before
            // openManageLines() returns; the screen keeps its own copies.
            return new ManageLinesScreen(context, linePosition, std::move(close));
        },
        height);
}

} // namespace vantro
