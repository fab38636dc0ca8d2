/*
 * Shows records as a table whose cells are painted, not built from widgets. Rows go in through
 * setRows; the model serves the fields of each cell under its own roles, and the delegate reads
 * them back both to paint the cell and to tell how wide it would like to be. Painting and
 * measuring must therefore use the same fonts, gaps and paddings, or a column sized to its content
 * would cut it. On show and resize the table hides the columns its window is too narrow for, then
 * has the rest fitted. A click passes a permission check before the row's number reaches the
 * callback.
 */
#include "manage/manage_table.h"

#include "components/column_fit.h"
#include "components/picker_images.h"
#include "components/searchable_dropdown/picker_rows.h"
#include "components/status_chip.h"
#include "components/theme/font_scale.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "shell/permissions.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <algorithm>
#include <map>

namespace vantro {

namespace manage_table_detail {

constexpr int kRowHeight = 50;
constexpr int kHeadingHeight = 44;
constexpr int kCellPadding = 12;
constexpr QRgb kActiveGreen = 0xFF4CAF50;
constexpr QRgb kInactiveOrange = 0xFFFF9800;

// Up to two lines of the text in the area from its top, the second cut with an ellipsis; the height
// taken.
int paintTwoLines(QPainter *painter, const QRect &area, const QString &text, const QFont &font) {
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The line has no text range until its width is set, so this must come before textStart
        // and textLength are read.
        line.setLineWidth(area.width());
        if (i == 1) {
            // The second line is given all the text that remains, not just what wraps onto it.
            // That is how elidedText knows whether to add the ellipsis: a rest that fits is drawn
            // as it is.
            lines << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, area.width());
            break;
        }
        // Wrapping leaves the space at the break on the end of the line; trimming drops it.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    int y = area.top();
    for (const QString &line : lines) {
        // Drawn with the painter's own font and pen. The caller must have set the same font it
        // passes in, since wrapping and line height are measured with that one.
        painter->drawText(QRect(area.left(), y, area.width(), metrics.height()),
                          int(Qt::AlignLeft | Qt::AlignVCenter), line);
        y += metrics.height();
    }
    return y - area.top();
}

// Paints each cell by its style; the text is cut with an ellipsis where the cell is too narrow.
class ManageCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        const Theme &theme = ThemeService::current();
        // The view uses one painter for its cells, so pen, font and antialiasing are put back by
        // the restore at the end. A return before that would leak them into the next cell.
        painter->save();
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(option.rect, withOpacity(QColor(kGrey), 0.05));
        painter->setPen(theme.divider);
        // The view's grid is switched off; the cells side by side each draw their part of the line
        // under the row.
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        QRect area = option.rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
        const QString text = index.data(Qt::DisplayRole).toString();
        const auto style = CellStyle(index.data(ManageTableModel::StyleRole).toInt());
        // A name cell's mark stands before the name, level with the name's line.
        constexpr int kMarkSize = 18;
        QPixmap mark;
        // Taken before area is moved right to make room for the mark, so the mark still lands at
        // the cell's padded left edge.
        const int markLeft = area.left();
        // The centre is passed in because a name with lines under it stands above the middle of
        // the cell. Without a mark the call does nothing, so the branches need not test for one.
        const auto drawMark = [&](int nameCentre) {
            if (!mark.isNull())
                painter->drawPixmap(QRect(markLeft, nameCentre - kMarkSize / 2, kMarkSize, kMarkSize), mark);
        };
        if (const QString icon = index.data(ManageTableModel::MarkRole).toString();
            style == CellStyle::name && !icon.isEmpty()) {
            // Rendered for the device's pixel ratio, so the icon stays sharp on a scaled display.
            mark = iconPixmap(icon, QColor(0xFFFF9800), kMarkSize, painter->device()->devicePixelRatioF());
            // 18 for the mark and 6 for the gap; cellWidth adds the same 24.
            area.setLeft(area.left() + kMarkSize + 6);
        }
        if (style == CellStyle::picture) {
            const auto *model = qobject_cast<const ManageTableModel *>(index.model());
            // The look belongs to the column, not the cell, and is read from the model directly.
            // Another kind of model, or a column out of range, gets the default look.
            const PictureLook look = model && size_t(index.column()) < model->columns().size()
                                         ? model->columns()[size_t(index.column())].picture
                                         : PictureLook{};
            const QString address = index.data(ManageTableModel::ImagePathRole).toString();
            // The picture's clip once it is there, the tile's until then.
            const bool ready = isWebImageAddress(address) &&
                               PickerImageCache::shared().request(address) == PickerImageCache::State::ready;
            // Width and height are limited separately: a look of 40 by 60 in a cell 50 high
            // becomes 40 by 50. The floor of 0 covers a cell narrower than its paddings.
            const QSize box = look.size.boundedTo(QSize(std::max(area.width(), 0), area.height()));
            // In a cell from y 0 to 49 the centre is 24, rounded down. A picture 40 high then
            // starts at 24 - 20 + 1 = 5, which leaves 5 pixels above and 5 below.
            const QRect picture(area.left(), area.center().y() - box.height() / 2 + 1, box.width(),
                                box.height());
            // The last argument follows the height of the box: 40 gives 16, while 20 would give 8
            // and is raised to 10.
            paintPickerPicture(
                painter, picture, address, index.data(ManageTableModel::InitialsRole).toString(), look.tile,
                Qt::white, ready ? look.roundPicture : look.roundTile, std::max(10, box.height() * 2 / 5));
            const QFont font = kitFont(14, QFont::Medium);
            // The text starts 12 pixels after the picture, the gap cellWidth counts too. In a very
            // narrow cell this width turns negative, hence the floor of 0 when the text is cut.
            const QRect line = area.adjusted(box.width() + 12, 0, 0, 0);
            painter->setFont(font);
            painter->setPen(theme.onSurface);
            painter->drawText(line, int(Qt::AlignLeft | Qt::AlignVCenter),
                              QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(line.width(), 0)));
        } else if (style == CellStyle::pill) {
            const QColor color = index.data(ManageTableModel::PillColorRole).value<QColor>();
            const QFont font = kitFont(12, QFont::Medium);
            const QFontMetrics metrics(font);
            const int height = metrics.height() + 8;
            // The text plus 10 pixels on each side, but no wider than the cell.
            const int width = std::min(metrics.horizontalAdvance(text) + 20, std::max(area.width(), 0));
            // A one pixel outline is centred on its path. Moving the path in by half a pixel keeps
            // the stroke on whole pixels, which antialiasing would otherwise blur over two.
            const QRectF pill(area.left() + 0.5, area.center().y() - height / 2.0 + 0.5, width - 1.0,
                              height - 1.0);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(color, 1.0));
            painter->drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
            painter->setFont(font);
            painter->setPen(textTone(color, theme));
            // The text may use all but 16 of the width. A text of 50 gets a pill of 70 and has 54
            // to stand in, so it is whole; if the cell holds the pill to 60, 44 are left and the
            // text is cut.
            painter->drawText(pill, Qt::AlignCenter,
                              metrics.elidedText(text, Qt::ElideRight, std::max(width - 16, 0)));
        } else if (style == CellStyle::lines ||
                   (style == CellStyle::name &&
                    (!index.data(ManageTableModel::SubTextRole).toString().isEmpty() ||
                     !index.data(ManageTableModel::BadgeRole).toString().isEmpty()))) {
            // A name comes here when it has a sub text or a badge; a bare name is painted by the
            // last branch.
            const QFont font = kitFont(14, QFont::Normal);
            const QFontMetrics metrics(font);
            if (style == CellStyle::lines) {
                // Decides the height of the block before anything is drawn, so that one line or
                // two stand centred in the row.
                const int lines = metrics.horizontalAdvance(text) > area.width() ? 2 : 1;
                painter->setFont(font);
                painter->setPen(theme.onSurface);
                const int height = lines * metrics.height();
                paintTwoLines(painter,
                              QRect(area.left(), area.center().y() - height / 2, area.width(), height), text,
                              font);
            } else {
                const QFont bold = kitFont(14, QFont::Bold);
                const QString sub = index.data(ManageTableModel::SubTextRole).toString();
                const QString badge = index.data(ManageTableModel::BadgeRole).toString();
                // The 6 is the gap above the badge; the same 6 is added again where the badge is
                // painted.
                const int badgeHeight = badge.isEmpty() ? 0 : statusPillHeight() + 6;
                // Lines split by "\n" stand one to a line; one text takes up to two.
                const QStringList given = sub.split(QLatin1Char('\n'));
                const bool split = given.size() > 1;
                // Must agree with what is drawn below, since the block is centred by this count.
                // For example "a\nb\nc" counts 3 however short the lines are, and a single text
                // wider than the cell counts 2.
                const int subLines = sub.isEmpty()                                   ? 0
                                     : split                                         ? int(given.size())
                                     : metrics.horizontalAdvance(sub) > area.width() ? 2
                                                                                     : 1;
                const int height =
                    QFontMetrics(bold).height() + 2 + subLines * metrics.height() + badgeHeight;
                int top = area.center().y() - height / 2;
                // Waits until top is known, because the mark is centred on the name's line and not
                // on the whole block.
                drawMark(top + QFontMetrics(bold).height() / 2);
                painter->setFont(bold);
                painter->setPen(theme.onSurface);
                painter->drawText(QRect(area.left(), top, area.width(), QFontMetrics(bold).height()),
                                  int(Qt::AlignLeft | Qt::AlignVCenter),
                                  QFontMetrics(bold).elidedText(text, Qt::ElideRight, area.width()));
                top += QFontMetrics(bold).height() + 2;
                painter->setFont(font);
                painter->setPen(theme.secondaryText);
                // Either this or the loop after it draws the sub text, depending on split.
                if (!split)
                    paintTwoLines(painter, QRect(area.left(), top, area.width(), subLines * metrics.height()),
                                  sub, font);
                for (qsizetype i = 0; split && i < given.size(); ++i)
                    painter->drawText(
                        QRect(area.left(), top + int(i) * metrics.height(), area.width(), metrics.height()),
                        int(Qt::AlignLeft | Qt::AlignVCenter),
                        metrics.elidedText(given[i], Qt::ElideRight, area.width()));
                // In a name cell the pill colour serves the badge.
                if (!badge.isEmpty())
                    paintStatusPill(painter, QPoint(area.left(), top + subLines * metrics.height() + 6),
                                    {badge, index.data(ManageTableModel::PillColorRole).value<QColor>()});
            }
        } else {
            // Plain texts and bare names share this branch. The mark is drawn for a name alone,
            // because the pixmap stays null for any other style.
            const QFont font = kitFont(14, style == CellStyle::name ? QFont::Bold : QFont::Normal);
            drawMark(area.center().y());
            const bool numeric = index.data(ManageTableModel::NumericRole).toBool();
            painter->setFont(font);
            painter->setPen(theme.onSurface);
            painter->drawText(area, int((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter),
                              QFontMetrics(font).elidedText(text, Qt::ElideRight, area.width()));
        }
        painter->restore();
    }

    // The width that shows the cell whole on one line (the column sizing reads it), and the row's
    // height.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override {
        // The vertical header holds the rows at a fixed size, so setDefaultRowHeight, not this
        // height, changes them on screen.
        return {cellWidth(index), kRowHeight};
    }

private:
    // The metrics of the cells' faces, made again when the theme's family changes.
    const TextWidths &metricsOf(int size, QFont::Weight weight) const {
        const QString family = ThemeService::fontFamily();
        // The cached widths belong to the old family's faces; keeping them would size columns for
        // a font that is no longer painted.
        if (family != m_family) {
            m_family = family;
            m_metrics.clear();
        }
        // Size and weight in one number: 14 at weight 500 gives 14500, and 12 at the same weight
        // gives 12500.
        const int key = size * 1000 + int(weight);
        auto found = m_metrics.find(key);
        if (found == m_metrics.end())
            found = m_metrics.emplace(key, TextWidths(kitFont(size, weight))).first;
        // A std::map keeps its entries in place as others are added, so the reference holds until
        // the next clear. Use it at once rather than store it.
        return found->second;
    }

    int cellWidth(const QModelIndex &index) const {
        // A text longer than this is wider than any table: its tail is not measured.
        constexpr qsizetype kMeasuredLength = 160;
        const QString text = index.data(Qt::DisplayRole).toString();
        const auto style = CellStyle(index.data(ManageTableModel::StyleRole).toInt());
        const auto advance = [this](const QString &line, int size, QFont::Weight weight) {
            // An empty text is 0 wide and needs no metrics made for it.
            return line.isEmpty() ? 0 : metricsOf(size, weight).width(line.left(kMeasuredLength));
        };
        int width = 0;
        switch (style) {
        case CellStyle::picture: {
            const auto *model = qobject_cast<const ManageTableModel *>(index.model());
            const PictureLook look = model && size_t(index.column()) < model->columns().size()
                                         ? model->columns()[size_t(index.column())].picture
                                         : PictureLook{};
            // Counts the look's full width whether or not the picture has arrived, so a late
            // picture does not ask for a wider column.
            width = look.size.width() + 12 + advance(text, 14, QFont::Medium);
            break;
        }
        case CellStyle::pill:
            width = text.isEmpty() ? 0 : advance(text, 12, QFont::Medium) + 20;
            break;
        case CellStyle::lines:
            width = advance(text, 14, QFont::Normal);
            break;
        case CellStyle::name: {
            width = advance(text, 14, QFont::Bold);
            for (const QString &line : index.data(ManageTableModel::SubTextRole).toString().split(QLatin1Char('\n')))
                width = std::max(width, advance(line, 14, QFont::Normal));
            if (const QString badge = index.data(ManageTableModel::BadgeRole).toString(); !badge.isEmpty())
                width = std::max(width, advance(badge, 12, QFont::Medium) + 20);
            if (!index.data(ManageTableModel::MarkRole).toString().isEmpty())
                width += 18 + 6;
            break;
        }
        case CellStyle::text:
            width = advance(text, 14, QFont::Normal);
            break;
        }
        return width + 2 * kCellPadding + 1;
    }

    mutable QString m_family;
    // Mutable because sizeHint is const, yet fills this cache as it measures.
    mutable std::map<int, TextWidths> m_metrics;
};

} // namespace manage_table_detail

// Gives the face the delegate paints with, so text measured through it matches the cells.
QFont manageCellFont(int pixelSize, QFont::Weight weight) {
    return kitFont(pixelSize, weight);
}

// Wraps like paintTwoLines, but returns the lines instead of drawing them and takes their greatest
// number from the caller. That number must be at least 1 for the cut to apply.
QStringList wrappedCellLines(const QString &text, const QFont &font, int width, int lines) {
    QStringList out;
    // No text or no room gives an empty list, so a caller cannot count on a first line.
    if (text.isEmpty() || width <= 0)
        return out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With lines at 3 this is reached when 2 are stored: the third takes all the remaining
        // text, with an ellipsis if it does not fit.
        if (out.size() == lines - 1) {
            out << QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

int statusPillHeight() {
    return statusChipHeight();
}

// Uses the cell's text and pill colour; its other fields are ignored.
void paintStatusPill(QPainter *painter, const QPoint &topLeft, const ManageCell &pill) {
    paintStatusChip(painter, topLeft, {pill.text, pill.pillColor});
}

ManageCell livePill(const std::optional<QString> &live) {
    // An optional without a value is not equal to "1", so a record with no live text gets the
    // inactive pill.
    if (live == QLatin1String("1"))
        return {QStringLiteral("Active"), QColor(manage_table_detail::kActiveGreen)};
    return {QStringLiteral("Inactive"), QColor(manage_table_detail::kInactiveOrange)};
}

ManageTableModel::ManageTableModel(std::vector<ManageColumn> columns, QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(std::move(columns)) {}

void ManageTableModel::setRows(std::vector<ManageRow> rows) {
    // A full reset: the view drops what it held about the old rows, and indexes kept from before
    // are no longer valid.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void ManageTableModel::setHeading(int column, const QString &heading) {
    // An unknown column is ignored, and an unchanged heading sends no signal, so callers may set
    // it as often as they like.
    if (column < 0 || size_t(column) >= m_columns.size() || m_columns[size_t(column)].heading == heading)
        return;
    m_columns[size_t(column)].heading = heading;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

int ManageTableModel::rowCount(const QModelIndex &parent) const {
    // Rows have no children. Qt asks with a valid parent for those, and a table model has to
    // answer 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ManageTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ManageTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= m_rows.size() ||
        size_t(index.column()) >= m_columns.size())
        return {};
    const ManageRow &row = m_rows[size_t(index.row())];
    // A row may have fewer cells than there are columns; the missing ones read as blank cells
    // instead of running past the row's end.
    const ManageCell cell = size_t(index.column()) < row.size() ? row[size_t(index.column())] : ManageCell{};
    switch (role) {
    case Qt::DisplayRole:
        return cell.text;
    case StyleRole:
        // Style and the numeric flag come from the column, so the cells of one column share them.
        return int(m_columns[size_t(index.column())].style);
    case PillColorRole:
        return cell.pillColor;
    case SubTextRole:
        return cell.subText;
    case NumericRole:
        return m_columns[size_t(index.column())].numeric;
    case BadgeRole:
        return cell.badge;
    case ImagePathRole:
        return cell.imagePath;
    case InitialsRole:
        return cell.initials;
    case MarkRole:
        return cell.mark;
    default:
        return {};
    }
}

QVariant ManageTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // A negative section becomes a huge number in the cast, so the one comparison refuses it as
    // well.
    if (orientation != Qt::Horizontal || size_t(section) >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[size_t(section)].heading;
    if (role == Qt::TextAlignmentRole)
        return int((m_columns[size_t(section)].numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role == Qt::FontRole)
        return kitFont(15, QFont::Medium);
    return {};
}

ManageTable::ManageTable(StoreRegistry &registry, QString tapPermission, std::vector<ManageColumn> columns,
                         QWidget *parent)
    : QTableView(parent)
    , m_registry(registry)
    , m_tapPermission(std::move(tapPermission))
    , m_model(new ManageTableModel(std::move(columns), this)) {
    setModel(m_model);
    setItemDelegate(new manage_table_detail::ManageCellDelegate(this));
    // With no selection, focus or editing, a click has no effect of the view's own beyond the
    // clicked signal.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(manage_table_detail::kRowHeight);
    horizontalHeader()->setFixedHeight(manage_table_detail::kHeadingHeight);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    connect(this, &QAbstractItemView::clicked, this, &ManageTable::tapped);
    const auto &shown = m_model->columns();
    // Columns by their content; no sideways scrolling, so a table that needs more than its width
    // cuts every column alike.
    m_fit = new ColumnFit(*this, false);
    // Numeric and pill columns are never marked as cuttable, nor are those declared whole. The
    // indexes follow the model's columns, hidden ones included.
    for (size_t i = 0; i < shown.size(); ++i)
        m_fit->setMayCut(int(i), !shown[i].whole && !shown[i].numeric && shown[i].style != CellStyle::pill);
    // Tables without pictures are not repainted for images meant for others. The viewport is the
    // connection's context, so the link to the shared cache ends with it.
    if (std::any_of(shown.begin(), shown.end(),
                    [](const ManageColumn &c) { return c.style == CellStyle::picture; }))
        // A picture that arrives repaints the rows that wait for it.
        connect(&PickerImageCache::shared(), &PickerImageCache::imageReady, viewport(),
                [view = viewport()](const QString &) { view->update(); });
}

void ManageTable::setRows(std::vector<ManageRow> rows) {
    m_model->setRows(std::move(rows));
    // The old scroll position belonged to other rows; new ones are read from the first.
    scrollToTop();
}

void ManageTable::updateColumns() {
    const QWidget *top = window();
    // Measured on the window, not the table, since minWindowWidth is a window width. A column
    // asking for 900 is hidden at 899 and shown at 900.
    const int width = top ? top->width() : this->width();
    const auto &columns = m_model->columns();
    for (size_t i = 0; i < columns.size(); ++i)
        setColumnHidden(int(i), width < columns[i].minWindowWidth);
    // The hook runs when the window's width differs from the last one seen, not at each resize. It
    // comes after the hiding and before the fit, so what it changes in the columns is still
    // fitted.
    if (width != m_windowWidth) {
        m_windowWidth = width;
        windowWidthChanged(width);
    }
    m_fit->apply();
}

void ManageTable::setDefaultRowHeight(int height) {
    verticalHeader()->setDefaultSectionSize(height);
}

void ManageTable::resizeEvent(QResizeEvent *event) {
    QTableView::resizeEvent(event);
    updateColumns();
}

void ManageTable::showEvent(QShowEvent *event) {
    // By now the table sits in its window, so window() gives the width the columns are to be
    // chosen by.
    QTableView::showEvent(event);
    updateColumns();
}

void ManageTable::tapped(const QModelIndex &index) {
    if (!index.isValid() || !m_onRowTap)
        return;
    // An empty permission leaves the tap open to all. Otherwise it is checked at each tap, and a
    // refusal ends here without calling the callback.
    if (!m_tapPermission.isEmpty() && !checkPermission(m_registry, m_tapPermission))
        return;
    // The model is neither sorted nor filtered here, so this number is the row's place in the list
    // last given to setRows.
    m_onRowTap(index.row());
}

} // namespace vantro
