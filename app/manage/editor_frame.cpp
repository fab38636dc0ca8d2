/*
 * Lays out an editor page: a header with the title and actions, and below it a scrolled form of
 * headed sections with an optional side column. The actions exist twice, as a row of buttons and
 * as a menu with a save icon, and the window's width picks the set. The setters store their state
 * and leave it to applyWidth() to decide what is visible, so the order in which a screen calls
 * them doesn't matter. Fields are remembered per section, and placeFields() lays them out anew
 * when one is added or the number of columns changes.
 */
#include "manage/editor_frame.h"

#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_popup_menu.h"
#include "manage/manage_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace vantro {

EditorFrame::EditorFrame(const QString &name, EditorActions actions, QWidget *parent)
    : QWidget(parent)
    , m_name(name) {
    setObjectName(child("Editor"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    // Made without an action and hidden; setOnToggleSidebar() supplies the action and applyWidth()
    // decides when the button shows.
    m_menuButton = new VBackIcon({}, this);
    m_menuButton->setObjectName(child("Menu"));
    m_menuButton->setIconName(icons::menu);
    m_menuButton->hide();
    header->addWidget(m_menuButton);
    auto *back = new VBackIcon(actions.cancel, this);
    back->setObjectName(child("Back"));
    header->addWidget(back);
    m_title = manageLabel(QString(), 22, QFont::DemiBold, this);
    m_title->setObjectName(child("Title"));
    // The title gives way to the actions: a long one must not widen the window.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_title, 1);
    m_loadingIndicator = newBusyIndicator(this);
    m_loadingIndicator->setObjectName(child("Loading"));
    m_loadingIndicator->hide();
    header->addWidget(m_loadingIndicator);

    m_wideActions = new QWidget(this);
    auto *wide = new QHBoxLayout(m_wideActions);
    wide->setContentsMargins(0, 0, 0, 0);
    wide->setSpacing(8);
    // The handler looks the action up at the press because setPrintAction() is called after
    // construction. The menu's Print entry does the same.
    m_print = new VSecondaryButton(
        QStringLiteral("Print"),
        [this] {
            if (m_printAction)
                m_printAction();
        },
        m_wideActions);
    m_print->setObjectName(child("Print"));
    wide->addWidget(m_print);
    m_delete = new VSecondaryButton(QStringLiteral("Delete"), actions.remove, m_wideActions);
    m_delete->setObjectName(child("Delete"));
    m_delete->setForegroundColor(QColor(kStandardRed));
    wide->addWidget(m_delete);
    auto *cancel = new VSecondaryButton(QStringLiteral("Cancel"), actions.cancel, m_wideActions);
    cancel->setObjectName(child("Cancel"));
    wide->addWidget(cancel);
    m_save = new VPrimaryButton(QStringLiteral("Add"), actions.save, m_wideActions);
    m_save->setObjectName(child("Save"));
    wide->addWidget(m_save);
    header->addWidget(m_wideActions);

    m_compactActions = new QWidget(this);
    auto *compact = new QHBoxLayout(m_compactActions);
    compact->setContentsMargins(0, 0, 0, 0);
    compact->setSpacing(4);
    auto *menu = new VPopupMenuButton(icons::moreVertical, QString(), m_compactActions);
    menu->setObjectName(child("CompactMenu"));
    // A separate way out for the narrow layout takes precedence when one is set at the time of the
    // press; otherwise the entry does what the Cancel button does.
    auto *cancelItem = new VPopupMenuItem(
        icons::close,
        [this, cancel = actions.cancel] {
            if (m_compactCancel)
                m_compactCancel();
            else if (cancel)
                cancel();
        },
        QStringLiteral("Cancel"), 1, menu);
    cancelItem->setObjectName(child("CancelEntry"));
    menu->addItem(cancelItem);
    m_printItem = new VPopupMenuItem(
        icons::receipt,
        [this] {
            if (m_printAction)
                m_printAction();
        },
        QStringLiteral("Print"), 3, menu);
    m_printItem->setObjectName(child("PrintEntry"));
    menu->addItem(m_printItem);
    m_removeItem = new VPopupMenuItem(icons::deleteItem, actions.remove, QStringLiteral("Delete"), 2, menu);
    m_removeItem->setObjectName(child("DeleteEntry"));
    m_removeItem->setTextColor(QColor(kStandardRed));
    menu->addItem(m_removeItem);
    // An editor may save differently from the narrow layout; without a compactSave the icon shares
    // the button's save.
    compact->addWidget(menu);
    m_saveIcon = new VButtonIcon(icons::plus, actions.compactSave ? actions.compactSave : actions.save,
                                 m_compactActions);
    m_saveIcon->setObjectName(child("SaveIcon"));
    m_saveIcon->setBackgroundColor(QColor(kBrandGreen));
    m_saveIcon->setForegroundColor(Qt::white);
    compact->addWidget(m_saveIcon);
    header->addWidget(m_compactActions);

    m_busyIndicator = newBusyIndicator(this);
    header->addWidget(m_busyIndicator);
    layout->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *body = new QWidget(scroll);
    m_columns = new QBoxLayout(QBoxLayout::TopToBottom, body);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(24);
    auto *sections = new QWidget(body);
    m_form = new QVBoxLayout(sections);
    m_form->setContentsMargins(0, 0, 0, 0);
    m_form->setSpacing(12);
    // The stretch stays the last item and keeps the form at the top. Later rows therefore go in at
    // count() - 1: with just the stretch, the first heading lands at 0 and its grid at 1, which
    // pushes the stretch to 2.
    m_form->addStretch(1);
    m_columns->addWidget(sections, 1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    // Must come last: setNew() and the applyWidth() it calls touch the title, both action sets,
    // the indicators and the column layout.
    setNew(true, QString());
}

void EditorFrame::setOnToggleSidebar(std::function<void()> toggle) {
    m_menuButton->setAction(std::move(toggle));
}

// A wish, not the final state: the button still stays hidden in a window wider than
// kMenuButtonMaxWidth.
void EditorFrame::setMenuButtonShown(bool shown) {
    m_menuShown = shown;
    applyWidth();
}

void EditorFrame::setNew(bool isNew, const QString &title) {
    m_new = isNew;
    m_title->setText(title);
    m_save->setText(isNew ? QStringLiteral("Add") : QStringLiteral("Update"));
    // "Update" is wider than "Add", so the header has to measure the button again.
    m_save->updateGeometry();
    m_saveIcon->setIconName(isNew ? icons::plus : icons::tick);
    applyWidth();
}

// Both action sets give way to the indicator, which keeps save and delete from being pressed again
// during a request. The back arrow stays.
void EditorFrame::setBusy(bool busy) {
    m_busy = busy;
    applyWidth();
}

// An empty function takes Print away again. With one set, Print still shows only where the record
// actions do.
void EditorFrame::setPrintAction(std::function<void()> print) {
    m_printAction = std::move(print);
    applyWidth();
}

// Overrides the default that follows setNew(), where a new record has no Delete or Print. From
// then on setNew() no longer affects them.
void EditorFrame::setRecordActions(bool shown) {
    m_recordActions = shown;
    applyWidth();
}

// Separate from the busy state: the actions stay in place while this indicator runs.
void EditorFrame::setLoading(bool loading) {
    m_loadingIndicator->setVisible(loading);
}

void EditorFrame::addSection(const QString &heading) {
    auto *body = m_form->parentWidget();
    auto *label = manageLabel(heading, 16, QFont::DemiBold, body);
    m_form->insertWidget(m_form->count() - 1, label);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(12);
    m_form->insertLayout(m_form->count() - 1, grid);
    // The section starts with no fields and no forced row starts; addField() and breakRow() work
    // on the section added last.
    m_sections.push_back({grid, {}, {}});
}

void EditorFrame::addField(const QString &caption, QWidget *field, QWidget *besideCaption) {
    // A field added before any section gets one with an empty heading.
    if (m_sections.empty())
        addSection(QString());
    // Caption and field share one box, so they move through the grid together as a single cell.
    auto *box = new QWidget(m_form->parentWidget());
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!caption.isEmpty() && besideCaption) {
        auto *line = new QHBoxLayout;
        line->addWidget(manageLabel(caption, 13, QFont::Medium, box), 1);
        besideCaption->setParent(box);
        line->addWidget(besideCaption);
        column->addLayout(line);
    } else if (!caption.isEmpty()) {
        column->addWidget(manageLabel(caption, 13, QFont::Medium, box));
    }
    field->setParent(box);
    column->addWidget(field);
    m_sections.back().fields.push_back(box);
    placeFields();
}

void EditorFrame::breakRow() {
    if (m_sections.empty())
        addSection(QString());
    // Stores the index the next field will get: after three fields it is 3, so the fourth one
    // opens a new row. In the one-column layout it changes nothing, as each field has its own row
    // there.
    m_sections.back().rowStarts.push_back(m_sections.back().fields.size());
}

// The block goes below what the form holds so far, but fields added afterwards still join the last
// section's grid above it. Start a new section to put fields under a block.
void EditorFrame::addBlock(QWidget *block) {
    block->setParent(m_form->parentWidget());
    m_form->insertWidget(m_form->count() - 1, block);
}

// Index 0 puts the side column left of the form in the wide layout and on top of it in the narrow
// one. Its stretch of 0 leaves the spare width to the form.
void EditorFrame::setSideColumn(QWidget *side) {
    m_side = side;
    side->setParent(m_columns->parentWidget());
    m_columns->insertWidget(0, side, 0, m_twoColumns ? Qt::AlignTop : Qt::AlignTop | Qt::AlignHCenter);
}

void EditorFrame::placeFields() {
    const int columns = m_twoColumns ? 2 : 1;
    for (Section &section : m_sections) {
        // Each field leaves its old cell first, since its place under the other column count is
        // usually a different one.
        for (QWidget *field : section.fields)
            section.grid->removeWidget(field);
        int row = 0;
        int column = 0;
        for (size_t i = 0; i < section.fields.size(); ++i) {
            const bool starts =
                std::find(section.rowStarts.begin(), section.rowStarts.end(), i) != section.rowStarts.end();
            // With two columns, fields A, B and C and a break at index 1, A goes to row 0, column
            // 0, B opens row 1 and C sits beside it at column 1. Testing column > 0 keeps a break
            // before the first field from leaving an empty row, and a break that falls on a full
            // row moves down once, not twice.
            if (column > 0 && (column == columns || starts)) {
                ++row;
                column = 0;
            }
            section.grid->addWidget(section.fields[i], row, column++);
        }
        // Both columns are set even when one is in use: a stretch left over on the second would
        // keep width for an empty column.
        for (int c = 0; c < 2; ++c)
            section.grid->setColumnStretch(c, c < columns ? 1 : 0);
    }
}

void EditorFrame::applyWidth() {
    // The window's width decides, not the frame's own, so a sidebar next to the editor doesn't tip
    // it into the compact layout.
    const QWidget *top = window();
    const int width = top ? top->width() : this->width();
    const bool compact = width < kCompactWidth;
    m_menuButton->setVisible(m_menuShown && width <= kMenuButtonMaxWidth);
    m_wideActions->setVisible(!m_busy && !compact);
    m_compactActions->setVisible(!m_busy && compact);
    // Without an explicit setRecordActions() the answer is whether the record already exists.
    const bool recordActions = m_recordActions.value_or(!m_new);
    m_delete->setVisible(recordActions);
    m_removeItem->setVisible(recordActions);
    m_print->setVisible(m_printAction && recordActions);
    m_printItem->setVisible(m_printAction && recordActions);
    m_busyIndicator->setVisible(m_busy);
    const bool two = width >= kTwoColumnWidth;
    // Resizing calls this constantly, so the columns are rebuilt only when the threshold is
    // crossed.
    if (two != m_twoColumns) {
        m_twoColumns = two;
        m_columns->setDirection(two ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        // The alignment was chosen for the earlier direction: beside the form the side column sits
        // at the top, above the form it is centred as well.
        if (m_side)
            m_columns->setAlignment(m_side, two ? Qt::AlignTop : Qt::AlignTop | Qt::AlignHCenter);
        placeFields();
    }
}

void EditorFrame::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

void EditorFrame::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // By now the frame is in the window it is shown in, whose width may differ from the one
    // measured during construction.
    applyWidth();
}

// For screens to call when their own check before saving fails; nothing in the frame validates
// fields.
void showRequiredFieldsToast(ToastPresenter &toasts) {
    VToastError::showToast(toasts, QStringLiteral("Please check that all required fields are filled."),
                           QStringLiteral("Validation Error"));
}

} // namespace vantro
