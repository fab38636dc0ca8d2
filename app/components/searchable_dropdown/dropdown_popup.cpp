/*
 * Shows a dropdown's choices over its window: it works out where the box goes, lists the
 * controller's shown entries and hands clicks, settled search text and closing back to the owner.
 * The placement comes first and fixes the side, and with it the order of the model's rows and the
 * end at which the search bar sits. After that the controller's signals drive both the model,
 * which takes over the entries and resets, and the popup, which picks one of four contents and
 * fits the card to it. The popup is a child of the window, not of the owner, so it follows the
 * window's size.
 */
#include "components/searchable_dropdown/dropdown_popup.h"

#include "components/searchable_dropdown/custom_search_bar.h"
#include "components/searchable_dropdown/searchable_dropdown.h"
#include "components/theme/theme_service.h"
#include "components/v_busy_indicator.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QTimer>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace vantro {

namespace dropdown_popup_detail {

constexpr int kSearchBlock = 60; // the 40-high bar with 10 on every side
constexpr int kInset = 10;
constexpr int kEdgeGap = 5;
constexpr double kHeightShare = 0.35;

// The card: corners of 11 and a faint outline; it keeps presses on its empty parts to itself.
class DropdownCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        paintDropdownCard(painter, rect());
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};

} // namespace dropdown_popup_detail

// The rectangle shrinks by half a pixel on each side so that the 1-wide outline falls on whole
// pixels inside it instead of being cut at the widget's edge. A theme without a valid card colour
// falls back to its surface colour. The painter's state is saved and put back for the caller.
void paintDropdownCard(QPainter &painter, const QRect &rect) {
    const Theme &theme = ThemeService::current();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(theme.onSurface, 0.1), 1));
    painter.setBrush(theme.cardColor.isValid() ? theme.cardColor : theme.surface);
    painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
    painter.restore();
}

// Measuring and drawing both take the font from here. If one of them used another font, row and
// tile heights would no longer fit their text.
QFont dropdownTextFont() {
    QFont font(ThemeService::fontFamily());
    font.setPixelSize(14);
    return font;
}

// --- placement --------------------------------------------------------------------------------

DropdownPlacement DropdownPlacement::place(QSize window, const QRect &field, const SearchableDropdownSettings &settings,
                                           int keyboardHeight) {
    using namespace dropdown_popup_detail;
    // In a window 1000 high the box is 350 high. A field at y 100, 40 high, ends at 140: 860 - 350
    // = 510 is left, so the box opens downwards, room becomes 505 and the box starts at 1000 - 505
    // - 350 = 145. A field at y 700 ends at 740: 260 - 350 = -90, so it opens upwards, room
    // becomes -90 + 350 + 40 - 5 = 295 and the box ends at 705.
    const double h = window.height();
    const double maxHeight = kHeightShare * h;
    const double fieldBottom = field.y() + field.height();
    double room = (h - fieldBottom) - maxHeight;
    const bool downward = room > 0;
    // From here on room is the distance from the window's bottom edge to the bottom of the box,
    // whichever side it opens to. A room of exactly 0 counts as upward.
    if (downward)
        room -= kEdgeGap;
    else
        room += maxHeight + field.height() - kEdgeGap;
    // A keyboard at least as high as the room below lifts the box onto it; the desktop has none.
    const double bottomDistance = keyboardHeight >= room ? keyboardHeight : room;

    DropdownPlacement placement;
    placement.upward = !downward;
    placement.maxHeight = int(std::lround(maxHeight));
    const int bottom = int(std::lround(h - bottomDistance));
    // Without a fixed width the extension is added to the width as well as taken off the left, so
    // the right edge stays in line with the field's.
    int left = field.x() - settings.popupLeftExtension;
    int width = settings.popupWidth ? *settings.popupWidth : field.width() + settings.popupLeftExtension;
    // A window of no width skips the sideways limits. In one 400 wide, a box of 200 at x 300 would
    // end at 500, past 395, so it moves to 195.
    if (window.width() > 0) {
        width = std::min(width, std::max(0, window.width() - 2 * kEdgeGap));
        if (left + width > window.width() - kEdgeGap)
            left = window.width() - kEdgeGap - width;
        // This comes after the shift from the right edge, so it has the last word on the left
        // side. The smaller value matters just for a window narrower than the gap itself.
        if (left < 0)
            left = std::min(kEdgeGap, window.width() - width);
    }
    // The box always has the full height. layoutCard() makes the card shorter when the content
    // needs less.
    placement.box = QRect(left, bottom - placement.maxHeight, width, placement.maxHeight);
    return placement;
}

// --- model ------------------------------------------------------------------------------------

DropdownEntryModel::DropdownEntryModel(const SearchableDropdownController &controller, bool reversed,
                                       QObject *parent)
    : QAbstractListModel(parent)
    , m_controller(controller)
    , m_reversed(reversed) {
    // The same count as in refresh(), but without a reset, as no view can be attached yet. The
    // controller is held by reference and must outlive the model.
    m_shown = controller.shownItems();
    m_busy = controller.loadStatus() == SearchableDropdownStatus::busy;
    m_rows = m_shown.isEmpty() ? 0 : int(m_shown.size()) + (m_busy ? 1 : 0);
    connect(&controller, &SearchableDropdownController::shownItemsChanged, this,
            &DropdownEntryModel::refresh);
    connect(&controller, &SearchableDropdownController::loadStatusChanged, this,
            &DropdownEntryModel::refresh);
}

// Entries, busy flag and row count change together between the two reset calls, so a view never
// sees a count that belongs to older entries. Pointers from entryAt() and plain indexes do not
// survive this. Three entries during a load make 4 rows; no entries make 0, with no progress row
// either.
void DropdownEntryModel::refresh() {
    beginResetModel();
    m_shown = m_controller.shownItems();
    m_busy = m_controller.loadStatus() == SearchableDropdownStatus::busy;
    m_rows = m_shown.isEmpty() ? 0 : int(m_shown.size()) + (m_busy ? 1 : 0);
    endResetModel();
}

int DropdownEntryModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_rows;
}

QModelIndex DropdownEntryModel::index(int row, int column, const QModelIndex &parent) const {
    if (parent.isValid() || column != 0 || row < 0 || row >= m_rows)
        return {};
    return createIndex(row, column);
}

// Upside down with 3 entries and a progress row, entry 0 is in row 3, entry 2 in row 1, and row 0
// is the progress row. The argument is not checked against the entry count.
int DropdownEntryModel::rowOfEntry(qsizetype n) const {
    if (!m_reversed)
        return int(n);
    return rowCount() - 1 - int(n);
}

const SearchableDropdownMenuItem *DropdownEntryModel::entryAt(int row) const {
    const int entries = int(m_shown.size());
    if (row < 0 || row >= rowCount())
        return nullptr;
    // The progress row is the last one, or the first in an upside-down list.
    const int n = m_reversed ? rowCount() - 1 - row : row;
    // With 3 entries, a progress row and the order reversed, row 0 gives n = 3, which is past the
    // last entry and so means the progress row. The pointer returned below points into m_shown and
    // holds until the next refresh().
    if (n >= entries)
        return nullptr;
    return &m_shown.at(n);
}

QVariant DropdownEntryModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return {};
    const SearchableDropdownMenuItem *entry = entryAt(index.row());
    // Answered before the null check below, since a missing entry is exactly what this role
    // reports. The index is valid here, so null means the progress row and not a row out of range.
    if (role == DropdownEntryRoles::busyRow)
        return entry == nullptr;
    if (!entry)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return entry->shownText();
    case DropdownEntryRoles::data:
        return entry->data;
    case DropdownEntryRoles::label:
        return entry->label;
    case DropdownEntryRoles::value:
        // An entry without a value gives an invalid QVariant, so a delegate can tell it from an
        // entry whose value is empty.
        return entry->value ? QVariant(*entry->value) : QVariant();
    default:
        return {};
    }
}

// --- delegate ---------------------------------------------------------------------------------

void DropdownEntryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const {
    const Theme &theme = ThemeService::current();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect area = option.rect;
    if (index.data(DropdownEntryRoles::busyRow).toBool()) {
        const int side = 18;
        const QRect ring(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
        painter->setPen(QPen(theme.primary, 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, and a negative span runs clockwise: three
        // quarters of a circle from twelve o'clock.
        painter->drawArc(ring, 90 * 16, -270 * 16);
        painter->restore();
        return;
    }
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(withOpacity(theme.onSurface, 0.06));
        painter->drawRoundedRect(QRectF(area), 8, 8);
    }
    painter->setFont(dropdownTextFont());
    painter->setPen(theme.onSurface);
    // The 8 above and below are the 16 that sizeHint() adds to the line height, so the two must
    // change together.
    const QRect text = area.adjusted(8, 8, -8, -8);
    painter->drawText(
        text, Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width()));
    painter->restore();
}

// The height does not depend on the index, which the list's uniform item sizes rely on. A line
// height of 17 gives rows of 33.
QSize DropdownEntryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    const QFontMetrics metrics(dropdownTextFont());
    return {option.rect.width(), metrics.height() + 16};
}

// --- add tile ---------------------------------------------------------------------------------

DropdownAddTile::DropdownAddTile(QWidget *parent)
    : QAbstractButton(parent) {
    setObjectName(QStringLiteral("dropdownAddTile"));
    setCursor(Qt::PointingHandCursor);
    setFont(dropdownTextFont());
}

QString DropdownAddTile::textFor(const QString &query) {
    return QStringLiteral("Add \"") + query + QStringLiteral("\"...");
}

// The 20 is the inset of 10 on each side that paintEvent() takes off again. Text wider than the
// tile is elided there.
QSize DropdownAddTile::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 20, fontMetrics().height() + 20};
}

void DropdownAddTile::paintEvent(QPaintEvent *) {
    const Theme &theme = ThemeService::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(theme.primary, 0.2));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    painter.setPen(theme.onSurface);
    const QRect inner = rect().adjusted(10, 10, -10, -10);
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, inner.width()));
}

// --- popup ------------------------------------------------------------------------------------

DropdownPopup::DropdownPopup(SearchableDropdown *owner, DropdownPlacement placement, QWidget *window)
    : QWidget(window)
    , m_owner(owner)
    , m_controller(&owner->controller())
    , m_placement(placement)
    , m_card(new dropdown_popup_detail::DropdownCard(this))
    , m_searchBar(new CustomSearchBar(
          [this](const QString &text) {
              // The owner can be destroyed while this popup still stands under the window. The
              // QPointer then reads null and the text is dropped.
              if (m_owner)
                  m_owner->searchSettled(text);
          },
          m_card))
    , m_list(new QListView(m_card))
    , m_model(new DropdownEntryModel(*m_controller, placement.upward, this))
    , m_progress(new VBusyIndicator(32, VBusyIndicator::Tone::Primary, m_card))
    , m_addTile(new DropdownAddTile(m_card))
    , m_emptyLabel(new QLabel(owner->settings().emptyText, m_card)) {
    setObjectName(QStringLiteral("dropdownPopup"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    m_card->setObjectName(QStringLiteral("dropdownCard"));

    m_list->setObjectName(QStringLiteral("dropdownList"));
    // Set before the model: a change of scroll mode lays out every row the model has.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setModel(m_model);
    m_list->setItemDelegate(owner->makeItemDelegate(m_list));
    // The view then measures one row instead of each, which keeps long lists quick to lay out.
    // layoutCard() likewise multiplies the height of row 0.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // Without tracking, the view would get no moves while no button is down, and the highlight
    // could not follow the pointer.
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Its bar shows while the rows need more than the box: a list as tall as its rows has none.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(m_list, &QListView::clicked, this, &DropdownPopup::entryClicked);

    m_progress->setObjectName(QStringLiteral("dropdownProgress"));

    connect(m_addTile, &QAbstractButton::clicked, this, [this] {
        if (m_owner)
            m_owner->addTileTapped();
    });

    m_emptyLabel->setObjectName(QStringLiteral("dropdownEmptyText"));
    m_emptyLabel->setFont(dropdownTextFont());
    // HexArgb keeps the colour's alpha, which the plain name would drop. The colour is read once
    // here, unlike in the paint methods, which ask the theme each time.
    m_emptyLabel->setStyleSheet(
        QStringLiteral("color: %1;").arg(ThemeService::current().onSurface.name(QColor::HexArgb)));

    // The model connected to the same signals in its own constructor, and Qt calls slots in the
    // order they were connected. So the model already has its new rows when refresh() measures
    // them.
    connect(m_controller, &SearchableDropdownController::shownItemsChanged, this, &DropdownPopup::refresh);
    connect(m_controller, &SearchableDropdownController::loadStatusChanged, this, &DropdownPopup::refresh);

    // A child outside any layout is not resized with its parent, so the popup watches the window's
    // events to keep covering it.
    window->installEventFilter(this);
    setGeometry(window->rect());
    refresh();
    raise();
}

DropdownPopup::~DropdownPopup() = default;

QRect DropdownPopup::cardGeometry() const {
    return m_card->geometry();
}

// Chooses the content, then lays out the card, since the height depends on the choice. isNone() is
// asked before isEmpty(), so having no result at all shows the indicator, while an empty result
// shows the add tile or the empty text.
void DropdownPopup::refresh() {
    const DropdownShownItems &shown = m_controller->shownItems();
    if (shown.isNone())
        m_content = Content::progress;
    else if (!shown.isEmpty())
        m_content = Content::list;
    else if (m_owner && m_owner->offersAddTile())
        m_content = Content::addTile;
    else
        m_content = Content::emptyText;
    m_addTile->setText(DropdownAddTile::textFor(m_controller->query()));
    m_progress->setVisible(m_content == Content::progress);
    m_list->setVisible(m_content == Content::list);
    m_addTile->setVisible(m_content == Content::addTile);
    m_emptyLabel->setVisible(m_content == Content::emptyText);
    layoutCard();
    // Upside down, the first entry is the last row, next to the search bar.
    if (m_placement.upward && m_content == Content::list)
        m_list->scrollToBottom();
}

// Fits the card to its content within the placed box. In a box 350 high, 290 is left beside the
// search block: 3 rows of 33 need 99 + 10 = 109, so the card is 169 high. With 20 rows the content
// is cut to 290 and the list, 280 high, scrolls.
void DropdownPopup::layoutCard() {
    using namespace dropdown_popup_detail;
    const QRect box = m_placement.box;
    const int width = box.width();
    const int available = std::max(0, box.height() - kSearchBlock);
    int content = 0;
    switch (m_content) {
    case Content::progress:
        content = 48;
        break;
    case Content::list: {
        const int rows = m_model->rowCount();
        // sizeHintForRow() can return -1, so a row counts as at least 1 high.
        const int rowHeight = rows > 0 ? std::max(1, m_list->sizeHintForRow(0)) : 0;
        // Multiplied in 64 bits, because a very long list would overflow an int before the limit
        // could apply.
        content = int(std::min<qint64>(qint64(rows) * rowHeight, available)) + kInset;
        break;
    }
    case Content::addTile:
        content = kInset + m_addTile->sizeHint().height() + kInset;
        break;
    case Content::emptyText:
        content = kInset + m_emptyLabel->sizeHint().height() + kInset;
        break;
    }
    content = std::min(content, available);
    const int height = kSearchBlock + content;
    // An upward card keeps its bottom edge on the box's bottom, next to the field, and grows
    // towards the top. A downward card hangs from the box's top.
    const int top = m_placement.upward ? box.y() + box.height() - height : box.y();
    m_card->setGeometry(box.x(), top, width, height);

    const int contentTop = m_placement.upward ? 0 : kSearchBlock;
    const int barTop = m_placement.upward ? content + kInset : kInset;
    m_searchBar->setGeometry(kInset, barTop, width - 2 * kInset, 40);
    const int inner = width - 2 * kInset;
    // The list keeps 10 free at its far end: below it, or above it when upside down.
    m_list->setGeometry(kInset, contentTop + (m_placement.upward ? kInset : 0), inner,
                        std::max(0, content - kInset));
    m_addTile->setGeometry(kInset, contentTop + kInset, inner, m_addTile->sizeHint().height());
    m_emptyLabel->setGeometry(kInset, contentTop + kInset, inner, m_emptyLabel->sizeHint().height());
    m_progress->move((width - m_progress->width()) / 2, contentTop + (content - m_progress->height()) / 2);
}

// A click on the progress row finds no entry and does nothing.
void DropdownPopup::entryClicked(const QModelIndex &index) {
    const SearchableDropdownMenuItem *entry = m_model->entryAt(index.row());
    if (!entry || !m_owner)
        return;
    // Choosing may reset the model (and so the entry) or close this popup.
    const SearchableDropdownMenuItem chosen = *entry;
    m_owner->chooseEntry(chosen);
}

// The layer takes presses outside the card as well, so the press that closes the popup does not
// also act on the window beneath.
void DropdownPopup::mousePressEvent(QMouseEvent *event) {
    event->accept();
    if (!m_card->geometry().contains(event->position().toPoint()) && m_owner)
        m_owner->closePopup();
}

// Keys that the focused child leaves unhandled travel up to here. Anything but Escape goes on to
// the base class.
void DropdownPopup::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && m_owner) {
        m_owner->closePopup();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool DropdownPopup::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        // The box stays as far above the window's bottom edge as it was placed.
        const int oldHeight = height();
        // The window already has its new size when this event arrives. Going from 1000 to 900 high
        // moves the box up by 100, which keeps its distance from the bottom edge until the field's
        // new place is known.
        setGeometry(parentWidget()->rect());
        m_placement.box.translate(0, height() - oldHeight);
        layoutCard();
        // Once the window's layouts have placed the field anew, the box follows it (on the side
        // it opened to: the list's order goes with that side).
        QTimer::singleShot(0, this, [this] {
            // The timer is bound to this popup and does not fire once it is destroyed, but the
            // owner needs its own check.
            if (!m_owner)
                return;
            const std::optional<DropdownPlacement> now = m_owner->currentPlacement();
            if (!now)
                return;
            if (now->upward == m_placement.upward) {
                m_placement = *now;
            } else {
                // The field now calls for the other side, but the model's order was fixed when the
                // popup was built. So the box takes over just the left edge and width and keeps
                // its side and height.
                m_placement.box.moveLeft(now->box.left());
                m_placement.box.setWidth(now->box.width());
            }
            layoutCard();
        });
    }
    // The base class returns false, so the window still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

} // namespace vantro
