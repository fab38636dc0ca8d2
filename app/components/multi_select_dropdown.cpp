/*
 * Draws a field of chips for the chosen entries and a searchable list over the window for changing
 * them. The controller's entries are the one state both parts share: a tap on a row, a chip's
 * close mark or the clear mark changes the flags there, and the changed signal then makes the
 * field rebuild its chips and the open list's model filter again. A user's change is reported
 * after that signal, so its listener finds both views up to date. The popup is a child of the
 * window, not of the field, so the field has to close it.
 */
#include "components/multi_select_dropdown.h"

#include "components/searchable_dropdown/dropdown_popup.h"
#include "components/searchable_dropdown/searchable_dropdown_controller.h"
#include "components/theme/icons.h"
#include "components/theme/theme_service.h"
#include "components/v_input_chip.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace vantro {

namespace multi_select_detail {

constexpr int kSideInset = 12;
constexpr int kVerticalInset = 8;
constexpr int kChipHeight = VInputChip::kHeight;
constexpr int kChipGap = 4;
// Width kept free at the right end for the arrow or the clear mark; chips wrap before they reach
// it.
constexpr int kTrailing = 24;
constexpr int kListHeight = 300;
constexpr int kSearchHeight = 40;

QFont rowFont() {
    QFont font(ThemeService::fontFamily());
    font.setPixelSize(14);
    return font;
}

// The entries that match the search text, as rows.
class MultiSelectModel : public QAbstractListModel {
public:
    MultiSelectModel(MultiSelectController &controller, QObject *parent)
        : QAbstractListModel(parent)
        , m_controller(controller) {
        // Fills the rows before any view is attached, so no model reset is needed here.
        refilter();
        // Every change of the controller's entries is announced at once, so the row numbers in
        // m_rows are renewed before the list reads them again. Passing this as context ends the
        // connection with the model.
        connect(&controller, &MultiSelectController::changed, this, [this] {
            beginResetModel();
            refilter();
            endResetModel();
        });
    }
    // The filter runs between the begin and end of a reset because m_rows may grow, shrink or
    // shift, and the view must drop its old indexes.
    void setQuery(const QString &query) {
        beginResetModel();
        m_query = query;
        refilter();
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || index.row() >= int(m_rows.size()))
            return {};
        const MultiSelectEntry &entry = m_controller.entries()[size_t(m_rows[size_t(index.row())])];
        switch (role) {
        case Qt::DisplayRole:
            return entry.label;
        case Qt::CheckStateRole:
            return entry.selected ? Qt::Checked : Qt::Unchecked;
        case Qt::UserRole:
            // Gives the row in the controller's entries, not the row in the list. If the search
            // leaves entries 2 and 5, the second shown row yields 5, which is what toggle()
            // expects.
            return m_rows[size_t(index.row())];
        default:
            return {};
        }
    }
    const std::vector<int> &rows() const { return m_rows; }

private:
    // Keeps entry order and stores positions rather than copies, so labels and flags are read live
    // from the controller. An empty query keeps every entry.
    void refilter() {
        m_rows.clear();
        const auto &entries = m_controller.entries();
        for (int i = 0; i < int(entries.size()); ++i)
            if (m_query.isEmpty() || containsWithTurkishChars(entries[size_t(i)].label, m_query))
                m_rows.push_back(i);
    }
    MultiSelectController &m_controller;
    QString m_query;
    std::vector<int> m_rows;
};

// A selected row is filled with the primary colour, with white text and a white tick.
class MultiSelectRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const Theme &theme = ThemeService::current();
        const bool selected = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // One pixel off the top and bottom leaves a gap of two pixels between the fills of
        // neighbouring rows.
        const QRect area = option.rect.adjusted(0, 1, 0, -1);
        if (selected || (option.state & QStyle::State_MouseOver)) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(selected ? theme.primary : withOpacity(theme.onSurface, 0.06));
            painter->drawRoundedRect(QRectF(area), 8, 8);
        }
        painter->setFont(rowFont());
        painter->setPen(selected ? QColor(Qt::white) : theme.onSurface);
        // The 36 pixels cut from the right keep long labels clear of the tick, which starts 28
        // pixels before the right edge and is 18 wide. Longer text ends in an ellipsis.
        const QRect text = area.adjusted(12, 0, -36, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        if (selected)
            painter->drawPixmap(area.right() - 28, area.center().y() - 9,
                                iconPixmap(icons::tick, Qt::white, 18, painter->device()->devicePixelRatioF()));
        painter->restore();
    }
    // Every row has the same height, which the list's uniform item sizes rely on.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override {
        return {option.rect.width(), 40};
    }
};

class ListCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        paintDropdownCard(painter, rect());
    }
    // Accepting the press ends it at the card; a plain QWidget would pass it on to its parent, the
    // popup.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};

} // namespace multi_select_detail

// --- controller ---------------------------------------------------------------------------------

MultiSelectController::MultiSelectController(QObject *parent)
    : QObject(parent) {}

// Replaces the selection along with the entries, since the flags live in them. Row numbers taken
// earlier no longer hold afterwards.
void MultiSelectController::setEntries(std::vector<MultiSelectEntry> entries) {
    m_entries = std::move(entries);
    Q_EMIT changed();
}

// Clears disabled entries too, unlike toggle(), and signals even when nothing was selected.
void MultiSelectController::clearSelection() {
    for (auto &entry : m_entries)
        entry.selected = false;
    Q_EMIT changed();
}

// Adds to the present selection: entries that fail the test keep their flag, so call
// clearSelection() first to replace it. Disabled entries are skipped.
void MultiSelectController::selectWhere(const std::function<bool(const MultiSelectEntry &)> &test) {
    for (auto &entry : m_entries)
        if (!entry.disabled && test(entry))
            entry.selected = true;
    Q_EMIT changed();
}

std::vector<int> MultiSelectController::selectedRows() const {
    std::vector<int> rows;
    for (int i = 0; i < int(m_entries.size()); ++i)
        if (m_entries[size_t(i)].selected)
            rows.push_back(i);
    return rows;
}

// Rows outside the entries and disabled rows are ignored without a signal or a report, so the chip
// of a disabled entry stays when its close mark is clicked.
void MultiSelectController::toggle(int row) {
    if (row < 0 || row >= int(m_entries.size()) || m_entries[size_t(row)].disabled)
        return;
    m_entries[size_t(row)].selected = !m_entries[size_t(row)].selected;
    // The signal comes before the report, so the chips and the open list already show the new
    // state when the callback runs.
    Q_EMIT changed();
    reportUserChange();
}

void MultiSelectController::unselectAll() {
    clearSelection();
    reportUserChange();
}

void MultiSelectController::reportUserChange() {
    if (m_onUserChange)
        m_onUserChange(selectedRows());
}

// --- field --------------------------------------------------------------------------------------

VMultiSelectDropdown::VMultiSelectDropdown(const QString &emptyText, const QString &searchHint, QWidget *parent)
    : QWidget(parent)
    , m_controller(new MultiSelectController(this))
    , m_emptyText(emptyText)
    , m_searchHint(searchHint)
    , m_clear(new VMarkButton(icons::close, ThemeService::current().onSurface, 24, this)) {
    setObjectName(QStringLiteral("multiSelectDropdown"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_clear->setObjectName(QStringLiteral("multiSelectClear"));
    // m_clear is held as a plain QWidget, so the cast is needed to reach the clicked signal.
    connect(static_cast<QAbstractButton *>(m_clear), &QAbstractButton::clicked, this,
            [this] { m_controller->unselectAll(); });
    connect(m_controller, &MultiSelectController::changed, this, &VMultiSelectDropdown::rebuildChips);
    // Runs once for the empty selection, which hides the clear mark before the field is first
    // shown.
    rebuildChips();
}

VMultiSelectDropdown::~VMultiSelectDropdown() {
    // The popup belongs to the window and would otherwise stay open after its field is gone.
    closeList();
}

QStringList VMultiSelectDropdown::chipTexts() const {
    QStringList texts;
    for (QWidget *chip : m_chips)
        texts.append(static_cast<VInputChip *>(chip)->text());
    return texts;
}

QWidget *VMultiSelectDropdown::chipCloseMark(int n) const {
    if (n < 0 || n >= int(m_chips.size()))
        return nullptr;
    return static_cast<VInputChip *>(m_chips[size_t(n)])->closeMark();
}

// isVisible() also depends on the parents, so this is null while the field itself is not on
// screen, even with entries chosen.
QWidget *VMultiSelectDropdown::clearMark() const {
    return m_clear->isVisible() ? m_clear : nullptr;
}

void VMultiSelectDropdown::rebuildChips() {
    // Deletion is deferred because this often runs inside the clicked signal of one of these
    // chips: close mark, toggle(), changed, then here. Deleting at once would destroy the button
    // that is still emitting.
    for (QWidget *chip : m_chips)
        chip->deleteLater();
    m_chips.clear();
    for (int row : m_controller->selectedRows()) {
        auto *chip = new VInputChip(m_controller->entries()[size_t(row)].label,
                                    QStringLiteral("multiSelectChip"), this);
        // The chip stands for its row; a close mark unselects that row.
        connect(chip->closeMark(), &QAbstractButton::clicked, this, [this, row] { m_controller->toggle(row); });
        // A child made after its parent is on screen stays hidden until it is shown explicitly.
        chip->show();
        m_chips.push_back(chip);
    }
    m_clear->setVisible(!m_chips.empty());
    layoutChips(width(), true);
    // The number of chip lines may have changed, so the parent layout has to ask for the height
    // again.
    updateGeometry();
    update();
}

// Runs the chips from left to right, wrapping as needed, and returns the height they take. With
// place false it only measures, so heightForWidth() can try a width without moving anything.
int VMultiSelectDropdown::layoutChips(int width, bool place) const {
    using namespace multi_select_detail;
    // At a width of 260 the limit is 260 - 12 - 24 - 8 = 216. Two chips 100 wide sit at 12 and
    // 116, the second ending exactly at 216; a third would start at 220 and goes to the next line.
    const int right = width - kSideInset - kTrailing - 8;
    int x = kSideInset;
    int y = kVerticalInset;
    for (QWidget *chip : m_chips) {
        // The first chip of a line is never wrapped, so one wider than the field takes a line of
        // its own and causes no empty line before it.
        if (x > kSideInset && x + chip->width() > right) {
            x = kSideInset;
            y += kChipHeight + kChipGap;
        }
        if (place)
            chip->move(x, y);
        x += chip->width() + kChipGap;
    }
    const int lines = y + kChipHeight + kVerticalInset;
    // 48 is the least height, also with no chips, and matches minimumSizeHint().
    return std::max(lines, 48);
}

int VMultiSelectDropdown::heightForWidth(int width) const {
    return layoutChips(width, false);
}

QSize VMultiSelectDropdown::sizeHint() const {
    return {260, heightForWidth(260)};
}

QSize VMultiSelectDropdown::minimumSizeHint() const {
    return {120, 48};
}

void VMultiSelectDropdown::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Chips are placed again for the real width, since the height asked for earlier only measured
    // them.
    layoutChips(width(), true);
    m_clear->move(width() - multi_select_detail::kSideInset - m_clear->width(), (height() - m_clear->height()) / 2);
}

void VMultiSelectDropdown::paintEvent(QPaintEvent *) {
    using namespace multi_select_detail;
    const Theme &theme = ThemeService::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.tertiaryContainer);
    painter.drawRoundedRect(QRectF(rect()), 11, 11);
    // The text and the arrow appear only without chips; otherwise the chips and the clear mark are
    // child widgets that draw themselves.
    if (m_chips.empty()) {
        painter.setFont(rowFont());
        painter.setPen(withOpacity(theme.onSurface, 0.7));
        painter.drawText(rect().adjusted(kSideInset, 0, -kSideInset - kTrailing, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         m_emptyText);
        const QString arrow = m_popup ? icons::chevronUp : icons::arrowDropDown;
        painter.drawPixmap(width() - kSideInset - kTrailing, (height() - kTrailing) / 2,
                           iconPixmap(arrow, theme.onSurface, kTrailing, devicePixelRatioF()));
    }
}

void VMultiSelectDropdown::mouseReleaseEvent(QMouseEvent *event) {
    // Opening on release, and only inside the field, lets the user cancel by dragging off before
    // letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openList();
}

void VMultiSelectDropdown::openList() {
    // Closes a list that is still open first, so the field never has two popups.
    closeList();
    if (!window())
        return;
    // Made a child of the window so that the list can reach beyond the field's own rectangle and
    // lie over its neighbours.
    m_popup = new MultiSelectPopup(this, *m_controller, m_searchHint, window());
    m_popup->show();
    m_popup->searchBox()->setFocus(Qt::PopupFocusReason);
    // Repaints because the arrow of an empty field points up while m_popup is set.
    update();
}

void VMultiSelectDropdown::closeList() {
    if (!m_popup)
        return;
    MultiSelectPopup *popup = m_popup;
    // Cleared before hiding, so list() and the arrow count the list as closed from here on, and a
    // nested call returns at once.
    m_popup = nullptr;
    popup->hide();
    // Deferred because the call can come from the popup's own mousePressEvent(), which still has
    // to return.
    popup->deleteLater();
    update();
}

// --- list ---------------------------------------------------------------------------------------

MultiSelectPopup::MultiSelectPopup(VMultiSelectDropdown *owner, MultiSelectController &controller,
                                   const QString &searchHint, QWidget *window)
    : QWidget(window)
    , m_owner(owner)
    , m_card(new multi_select_detail::ListCard(this))
    , m_search(new QLineEdit(m_card))
    , m_list(new QListView(m_card)) {
    using namespace multi_select_detail;
    setObjectName(QStringLiteral("multiSelectList"));
    setAttribute(Qt::WA_NoSystemBackground);
    m_search->setObjectName(QStringLiteral("multiSelectSearch"));
    m_search->setPlaceholderText(searchHint);
    m_search->setFont(rowFont());
    m_search->addAction(iconOf(icons::search, withOpacity(ThemeService::current().onSurface, 0.6), 18),
                        QLineEdit::LeadingPosition);
    auto *model = new MultiSelectModel(controller, this);
    m_list->setModel(model);
    m_list->setItemDelegate(new MultiSelectRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // The view keeps no selection of its own; what is chosen lives only in the entries' flags,
    // which the delegate reads through CheckStateRole.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(m_search, &QLineEdit::textChanged, model, &MultiSelectModel::setQuery);
    connect(m_list, &QListView::clicked, this, [&controller](const QModelIndex &index) {
        controller.toggle(index.data(Qt::UserRole).toInt());
    });
    // Covers the whole window from its origin, so presses outside the card land here, and the
    // window coordinates that place() computes also serve for the card.
    setGeometry(window->rect());
    place();
    raise();
}

std::vector<int> MultiSelectPopup::shownRows() const {
    return static_cast<const multi_select_detail::MultiSelectModel *>(m_list->model())->rows();
}

QRect MultiSelectPopup::cardGeometry() const {
    return m_card->geometry();
}

void MultiSelectPopup::place() {
    using namespace multi_select_detail;
    if (!m_owner)
        return;
    // The field may be nested deep in the window, so its corner is mapped to window coordinates.
    const QRect field(m_owner->mapTo(parentWidget(), QPoint(0, 0)), m_owner->size());
    const int height = kListHeight;
    // Below the field, or above it when there is less room than the list needs below.
    m_upward = parentWidget()->height() - (field.bottom() + 4) < height && field.top() - 4 >= height;
    const int top = m_upward ? field.top() - 4 - height : field.bottom() + 4;
    m_card->setGeometry(field.left(), top, field.width(), height);
    m_search->setGeometry(8, 8, field.width() - 16, kSearchHeight);
    // The list starts at 54, below the search box and a gap of 6, and is 300 - 40 - 22 = 238 high,
    // which leaves 8 at the bottom of the card.
    m_list->setGeometry(8, 8 + kSearchHeight + 6, field.width() - 16, height - kSearchHeight - 22);
}

void MultiSelectPopup::mousePressEvent(QMouseEvent *event) {
    // Accepted even outside the card, so the press that closes the list does not also act on the
    // window behind it.
    event->accept();
    if (!m_card->geometry().contains(event->position().toPoint()) && m_owner)
        m_owner->closeList();
}

} // namespace vantro
