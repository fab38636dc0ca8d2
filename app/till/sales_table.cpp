/*
 * Draws finished baskets as a table whose columns depend on the width of the window. A new list
 * goes through VTableSales::setBaskets to the model, which turns each basket into ready texts
 * inside a model reset; the reset signal then makes the view set its row heights. SalesRowDelegate
 * paints and measures cells from the model's roles, so neither needs the basket itself. A change
 * of layout resets the model without making the texts again. A click is turned back into a basket
 * by its row number, so rows and baskets must stay in the same order.
 */
#include "till/sales_table.h"

#include "blocs/community_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "components/column_fit.h"
#include "components/theme/font_scale.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "models/basket.h"
#include "models/community.h"
#include "models/user.h"
#include "till/sale_detail.h"

#include <QEvent>
#include <QHash>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QWindow>

namespace vantro {

namespace sales_table {

// Both limits belong to the wider layout: a window exactly kWideWidth wide is wide, one pixel less
// is narrow.
Layout layoutFor(int windowWidth) {
    if (windowWidth >= kWideWidth)
        return Layout::wide;
    return windowWidth >= kNarrowWidth ? Layout::narrow : Layout::veryNarrow;
}

// The number of headings is also the model's column count. The column positions are written as
// plain numbers in the delegate, in data(), in headerData() and in fitFor(), so moving or adding a
// heading means changing those too.
QStringList headings(Layout layout) {
    switch (layout) {
    case Layout::wide:
        return {QStringLiteral("Sale ID"),  QStringLiteral("Sale Date"),   QStringLiteral("Cashier"),
                QStringLiteral("Customer"), QStringLiteral("Transaction"), QStringLiteral("Incl. Total")};
    case Layout::narrow:
        return {QStringLiteral("Sale"), QStringLiteral("Transaction")};
    case Layout::veryNarrow:
        break;
    }
    return {QStringLiteral("Sale")};
}

// No status counts as 0 and, like any number outside 1 to 6, ends in the black "Basket"; status 1
// has the same label in grey.
StatusInfo statusInfo(std::optional<qint64> status) {
    switch (status.value_or(0)) {
    case 1:
        return {QStringLiteral("Basket"), QColor(0xFF9E9E9E)};
    case 2:
        return {QStringLiteral("Parked"), QColor(0xFF2196F3)};
    case 3:
        return {QStringLiteral("Sale"), QColor(0xFF4CAF50)};
    case 4:
        return {QStringLiteral("Void"), QColor(0xFFFF5722)};
    case 5:
        return {QStringLiteral("Account Payment"), QColor(0xFF009688)};
    case 6:
        return {QStringLiteral("Petty Cash"), QColor(0xFF3F51B5)};
    default:
        return {QStringLiteral("Basket"), QColor(Qt::black)};
    }
}

// Only status 3 can become a refund, and only with a total below zero: an excl of -12.50 gives
// "Refund", while 0 or no excl stays "Sale". A void with a negative excl stays "Void".
StatusInfo transactionInfo(const Basket &basket) {
    if (basket.status == 3 && basket.excl && *basket.excl < 0)
        return {QStringLiteral("Refund"), QColor(0xFFFF9800)};
    return statusInfo(basket.status);
}

// A time stored in another time spec is converted first: 10:00 UTC reads 12:00:00 on a till two
// hours ahead. A missing or invalid time gives an empty text.
QString dateText(const Basket &basket) {
    if (!basket.updatedAt || !basket.updatedAt->isValid())
        return QString();
    const QDateTime local =
        basket.updatedAt->timeSpec() == Qt::LocalTime ? *basket.updatedAt : basket.updatedAt->toLocalTime();
    return local.toString(QStringLiteral("yyyy-MM-dd 'at' HH:mm:ss"));
}

// A total of 12.5 reads "12.50" and a zero total "0.00"; "0.0" therefore shows only when the
// basket has no total.
QString inclText(const Basket &basket) {
    return basket.incl ? QString::number(*basket.incl, 'f', 2) : QStringLiteral("0.0");
}

} // namespace sales_table

namespace sales_table_detail {

constexpr int kHeadingHeight = 50;
constexpr int kWideRowHeight = 50;
constexpr int kMaxRowHeight = 135;
// Used both by fitRows() to size a row and by paintFirst() to place the lines in it; the two must
// agree, or the lines no longer fill the row evenly.
constexpr int kLineHeight = 21;
constexpr int kCellPadding = 12;
constexpr int kMarkSize = 16;
inline const QString kUnsyncedIcon = QStringLiteral("historyUnsynced");

// The outlined kind with fully curved ends, drawn at the left of `area`, vertically centred
// around `centreY`. Returns its width.
int paintPill(QPainter &painter, const QRect &area, int centreY, const QString &text, const QColor &color) {
    const QFont font = kitFont(12, QFont::Medium);
    const QFontMetrics metrics(font);
    const int height = metrics.height() + 8;
    // Ten pixels on each side of the text, never more than the area offers. The same text width
    // plus 20 is worked out in sizeHint() and paintFirst(), so a change here must be made there as
    // well.
    const int width = std::min(metrics.horizontalAdvance(text) + 20, std::max(area.width(), 0));
    // The half-pixel shift and the one pixel less in size put the middle of the 1-pixel pen on
    // pixel centres, so the straight edges stay sharp under antialiasing.
    const QRectF pill(area.left() + 0.5, centreY - height / 2.0 + 0.5, width - 1.0, height - 1.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
    painter.setFont(font);
    painter.setPen(textTone(color, ThemeService::current()));
    // Cut only when the cell is too narrow for the whole pill.
    painter.drawText(pill, Qt::AlignCenter, metrics.elidedText(text, Qt::ElideRight, std::max(width - 16, 0)));
    painter.restore();
    return width;
}

// Paints every cell itself and measures it for the column sizing. paint() and sizeHint() must use
// the same fonts, gaps and paddings; otherwise columns come out too narrow and texts are cut
// although there was room. The table is also the parent, so the reference held here stays valid
// for the delegate's life.
class SalesRowDelegate final : public QStyledItemDelegate {
public:
    explicit SalesRowDelegate(VTableSales &table)
        : QStyledItemDelegate(&table)
        , m_table(table) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const Theme &theme = ThemeService::current();
        painter->save();
        if (index.row() == m_table.hoveredRow())
            painter->fillRect(option.rect, withOpacity(QColor(kGrey), 0.05));
        // Drawn after the hover tint so that the line between rows stays visible on a hovered row.
        painter->setPen(theme.divider);
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        const QRect area = option.rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
        const auto layout = m_table.layoutMode();
        const bool first = index.column() == 0;
        // Only cells that hold nothing but the pill. In the very narrow layout the pill shares
        // column 0 with the sale number, and paintFirst() draws it.
        const bool pillCell = (layout == sales_table::Layout::wide && index.column() == 4) ||
                              (layout == sales_table::Layout::narrow && index.column() == 1);
        if (first)
            paintFirst(*painter, area, index, layout, theme);
        else if (pillCell)
            paintPill(*painter, area, area.center().y(), index.data(sales_table::PillTextRole).toString(),
                      index.data(sales_table::PillColorRole).value<QColor>());
        else
            paintText(*painter, area, index, theme);
        painter->restore();
    }

    // The width that shows the cell whole, each line on one line (the column sizing reads it).
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const auto layout = m_table.layoutMode();
        const auto advance = [](const QString &text, int size, QFont::Weight weight) {
            return text.isEmpty() ? 0 : QFontMetrics(kitFont(size, weight)).horizontalAdvance(text);
        };
        const auto pill = [&] {
            const QString text = index.data(sales_table::PillTextRole).toString();
            return text.isEmpty() ? 0 : advance(text, 12, QFont::Medium) + 20;
        };
        int width = 0;
        if (index.column() == 0) {
            // Adds up the first line as paintFirst() lays it out: the mark with its 6-pixel gap,
            // the number, then 8 pixels and the pill. The detail lines stand below it, so the
            // widest line decides and not the sum.
            width = advance(index.data(sales_table::DocumentRole).toString(), 14, QFont::DemiBold);
            if (index.data(sales_table::UnsyncedRole).toBool())
                width += kMarkSize + 6;
            if (layout == sales_table::Layout::veryNarrow)
                width += 8 + pill();
            for (const QString &line : index.data(sales_table::DetailLinesRole).toStringList())
                width = std::max(width, advance(line, 13, QFont::Normal));
        } else if ((layout == sales_table::Layout::wide && index.column() == 4) ||
                   (layout == sales_table::Layout::narrow && index.column() == 1)) {
            width = pill();
        } else {
            width = advance(index.data().toString(), 14, QFont::Normal);
        }
        // The extra pixel makes up for QRect::right(), which is left + width - 1. paintFirst()
        // measures its space up to right(), so without it a number that just fits would be elided.
        return {width + 2 * kCellPadding + 1, QStyledItemDelegate::sizeHint(option, index).height()};
    }

private:
    static void paintText(QPainter &painter, const QRect &area, const QModelIndex &index, const Theme &theme) {
        const QFont font = kitFont(14, QFont::Normal);
        painter.setFont(font);
        painter.setPen(theme.onSurface);
        // The model gives no alignment except for the wide layout's total; the missing value reads
        // as 0 and becomes left.
        const int align = index.data(Qt::TextAlignmentRole).toInt();
        painter.drawText(area, (align ? align : int(Qt::AlignLeft)) | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, area.width()));
    }

    static void paintFirst(QPainter &painter, const QRect &area, const QModelIndex &index, sales_table::Layout layout,
                           const Theme &theme) {
        const QStringList lines = index.data(sales_table::DetailLinesRole).toStringList();
        // The number line and its detail lines are centred as one block. With four detail lines in
        // a row 129 high the block is 5 * 21 = 105, so it starts 12 below the top. Without detail
        // lines, as in the wide layout, the number line alone is centred.
        const int top = lines.isEmpty() ? area.center().y() - kLineHeight / 2
                                        : area.top() + (area.height() - kLineHeight * int(lines.size() + 1)) / 2;
        int x = area.left();
        const int right = area.right();
        const int firstCentre = top + kLineHeight / 2;
        if (index.data(sales_table::UnsyncedRole).toBool()) {
            // Made at the device's pixel ratio, so the mark is not blurred on a scaled screen.
            const QPixmap mark = iconPixmap(kUnsyncedIcon, QColor(0xFFFF9800), kMarkSize, painter.device()->devicePixelRatioF());
            painter.drawPixmap(QRect(x, firstCentre - kMarkSize / 2, kMarkSize, kMarkSize), mark);
            x += kMarkSize + 6;
        }
        QString pillText;
        QColor pillColor;
        int pillWidth = 0;
        const QFont bold = kitFont(14, QFont::DemiBold);
        // The pill is measured before the number is drawn, because the number may use only what
        // the pill leaves.
        if (layout == sales_table::Layout::veryNarrow) {
            pillText = index.data(sales_table::PillTextRole).toString();
            pillColor = index.data(sales_table::PillColorRole).value<QColor>();
            pillWidth = QFontMetrics(kitFont(12, QFont::Medium)).horizontalAdvance(pillText) + 20;
        }
        // When space is short the number is cut first and the pill stays whole. With 200 pixels
        // left and a pill of 60, the number gets 200 - 68 = 132. The floor of 0 covers a cell
        // narrower than the pill.
        const int numberSpace = std::max(right - x - (pillWidth ? pillWidth + 8 : 0), 0);
        const QFontMetrics boldMetrics(bold);
        const QString number =
            boldMetrics.elidedText(index.data(sales_table::DocumentRole).toString(), Qt::ElideRight, numberSpace);
        painter.setFont(bold);
        painter.setPen(theme.onSurface);
        painter.drawText(QRect(x, top, numberSpace, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter, number);
        if (pillWidth) {
            // Placed after the number as drawn, cut or not, so the pill follows a short number
            // closely instead of standing at the right edge.
            const int pillLeft = x + boldMetrics.horizontalAdvance(number) + 8;
            paintPill(painter, QRect(pillLeft, top, std::max(right - pillLeft, 0), kLineHeight), firstCentre, pillText,
                      pillColor);
        }
        const QFont plain = kitFont(13, QFont::Normal);
        const QFontMetrics plainMetrics(plain);
        painter.setFont(plain);
        // The detail lines start at the cell's left edge, under the mark if there is one. They use
        // the pen set for the number, which paintPill() leaves unchanged through its save and
        // restore.
        int y = top + kLineHeight;
        for (const QString &line : lines) {
            painter.drawText(QRect(area.left(), y, area.width(), kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             plainMetrics.elidedText(line, Qt::ElideRight, area.width()));
            y += kLineHeight;
        }
    }

    VTableSales &m_table;
};

} // namespace sales_table_detail

// The texts of one basket, made once per list so that painting and measuring look nothing up.
// Nothing here depends on the layout; data() picks and joins the parts for the current one.
struct SalesTableModel::Row {
    QString document;
    bool unsynced = false;
    QString date;
    QString cashier; // "fname sname", empty when both are
    QString customer;
    StatusInfo kind;
    QString incl;
};

// The cashier and customer names by guid (the first record of each guid), read again when their
// box has changed.
struct SalesTableModel::Names {
    // Starts at the highest possible count, which a real change count will not match, so the first
    // buildRows() reads both boxes.
    quint64 usersSeen = ~quint64(0);
    quint64 communitiesSeen = ~quint64(0);
    QHash<QString, std::pair<QString, QString>> users;
    QHash<QString, QString> communities;
};

SalesTableModel::SalesTableModel(StoreRegistry &registry, QObject *parent)
    : QAbstractTableModel(parent)
    , m_registry(registry)
    , m_names(std::make_unique<Names>()) {}

SalesTableModel::~SalesTableModel() = default;

// The rows are rebuilt between the begin and end of the reset, so views never see new baskets with
// old rows. The end of the reset also makes VTableSales set the row heights.
void SalesTableModel::setBaskets(std::vector<std::shared_ptr<Basket>> baskets) {
    beginResetModel();
    m_baskets = std::move(baskets);
    buildRows();
    endResetModel();
}

// The column count and several roles change with the layout, hence a full reset. The rows are
// kept, as they hold nothing that depends on it. An unchanged layout returns early and spares the
// view the reset.
void SalesTableModel::setLayout(sales_table::Layout layout) {
    if (layout == m_layout)
        return;
    beginResetModel();
    m_layout = layout;
    endResetModel();
}

// Makes one row per basket, in the same order. The name maps are filled again only when their
// box's change count has moved, so listing another page does not walk all users and customers. A
// name changed later shows once the rows are built again.
void SalesTableModel::buildRows() {
    const auto userBox = m_registry.get<UserBloc>().userBox();
    if (userBox.changeCount() != m_names->usersSeen) {
        m_names->users.clear();
        for (const auto &user : userBox.values()) {
            // The first record of a guid wins; without the check a later duplicate would replace
            // it.
            if (user && user->guid && !m_names->users.contains(*user->guid))
                m_names->users.insert(*user->guid, {user->fname.value_or(QString()), user->sname.value_or(QString())});
        }
        m_names->usersSeen = userBox.changeCount();
    }
    const auto communityBox = m_registry.get<CommunityBloc>().communityBox();
    if (communityBox.changeCount() != m_names->communitiesSeen) {
        m_names->communities.clear();
        for (const auto &community : communityBox.values()) {
            if (community && community->guid && !m_names->communities.contains(*community->guid))
                m_names->communities.insert(*community->guid, community->name.value_or(QString()));
        }
        m_names->communitiesSeen = communityBox.changeCount();
    }
    m_rows.clear();
    m_rows.reserve(m_baskets.size());
    for (const auto &basket : m_baskets) {
        Row row;
        if (basket) {
            row.document = basket->documentNumber.value_or(QString());
            row.unsynced = !basket->isSynced;
            row.date = sales_table::dateText(*basket);
            if (basket->cashierGuid) {
                // An unknown guid gives a pair of empty names, so the cashier stays empty and the
                // narrow layouts leave out that line.
                const auto names = m_names->users.value(*basket->cashierGuid);
                if (!names.first.isEmpty() || !names.second.isEmpty())
                    row.cashier = names.first + QLatin1Char(' ') + names.second;
            }
            if (basket->communityGuid)
                row.customer = m_names->communities.value(*basket->communityGuid);
            row.kind = sales_table::transactionInfo(*basket);
            row.incl = sales_table::inclText(*basket);
        } else {
            // A null basket still gets a row. Skipping it would shift every later row against
            // m_baskets, and a click would open the wrong sale.
            row.kind = sales_table::statusInfo(std::nullopt);
            row.incl = QStringLiteral("0.0");
        }
        m_rows.push_back(std::move(row));
    }
}

int SalesTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SalesTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(sales_table::headings(m_layout).size());
}

// Answers for the current layout: a role that does not apply to a column gives an empty QVariant,
// which the delegate reads as no text, no mark or no lines.
QVariant SalesTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    const int column = index.column();
    const bool wide = m_layout == sales_table::Layout::wide;
    const bool pillCell = (wide && column == 4) || (m_layout == sales_table::Layout::narrow && column == 1) ||
                          (m_layout == sales_table::Layout::veryNarrow && column == 0);
    switch (role) {
    case sales_table::BasketRole:
        // The value is the row number, which is also the basket's position in baskets().
        return index.row();
    case sales_table::UnsyncedRole:
        return column == 0 ? QVariant(row.unsynced) : QVariant();
    case sales_table::DocumentRole:
        return column == 0 ? QVariant(row.document) : QVariant();
    case sales_table::PillTextRole:
        return pillCell ? QVariant(row.kind.label) : QVariant();
    case sales_table::PillColorRole:
        return pillCell ? QVariant(row.kind.color) : QVariant();
    case sales_table::DetailLinesRole: {
        // The wide layout has its own columns for these values. The empty answer also tells
        // paintFirst() to centre the number alone.
        if (column != 0 || wide)
            return {};
        // The date line is there even when its text is empty, and the total is always added. A
        // narrow row so has two to four detail lines, depending on the cashier and the customer.
        QStringList lines{row.date};
        if (!row.cashier.isEmpty())
            lines << QStringLiteral("Cashier: ") + row.cashier;
        if (!row.customer.isEmpty())
            lines << QStringLiteral("Customer: ") + row.customer;
        lines << QStringLiteral("Incl. Total: ") + row.incl;
        return lines;
    }
    case Qt::TextAlignmentRole:
        return wide && column == 5 ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    case Qt::DisplayRole:
        if (column == 0)
            return row.document;
        if (!wide)
            return row.kind.label;
        switch (column) {
        case 1:
            return row.date;
        case 2:
            return row.cashier;
        case 3:
            return row.customer;
        case 4:
            return row.kind.label;
        default:
            return row.incl;
        }
    default:
        return {};
    }
}

QVariant SalesTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    // value() gives an empty text for a section beyond the headings instead of failing.
    if (role == Qt::DisplayRole)
        return sales_table::headings(m_layout).value(section);
    // Right-aligned over the total, to match the alignment data() gives the cells of that column.
    if (role == Qt::TextAlignmentRole)
        return int((m_layout == sales_table::Layout::wide && section == 5 ? Qt::AlignRight : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    if (role == Qt::FontRole)
        return kitFont(16, QFont::Medium); // 12 points
    return {};
}

VTableSales::VTableSales(const ScreenContext &context, QWidget *parent)
    : QTableView(parent)
    , m_context(context)
    , m_model(new SalesTableModel(context.registry, this)) {
    setObjectName(QStringLiteral("VTableSales"));
    setModel(m_model);
    // The view does not take ownership of a delegate; this one is deleted with the table because
    // the table is its parent.
    setItemDelegate(new sales_table_detail::SalesRowDelegate(*this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    // Without tracking, mouse moves arrive only while a button is held, and the row under the
    // pointer would not be tinted.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->hide();
    // Heights come from fitRows() alone; the header neither fits rows to their content nor lets
    // them be dragged.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setFixedHeight(sales_table_detail::kHeadingHeight);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    // Columns by their content; the cashier's and customer's names (and the narrow layouts'
    // lines) give way when there is no width to spare.
    m_fit = new ColumnFit(*this, false);
    fitFor(m_model->layout());
    connect(this, &QAbstractItemView::clicked, this, &VTableSales::open);
    // Connected after setModel(), so the view's own handling of the reset runs first. That
    // handling sets the row sections up anew and would otherwise undo the heights set here.
    connect(m_model, &QAbstractItemModel::modelReset, this, &VTableSales::fitRows);
}

VTableSales::~VTableSales() = default;

void VTableSales::setBaskets(std::vector<std::shared_ptr<Basket>> baskets) {
    // The old row number means nothing in the new list; the tint returns with the next mouse move.
    m_hoveredRow = -1;
    m_model->setBaskets(std::move(baskets));
}

// Goes by the width of the whole window and not of the table, so a table that fills only part of a
// wide window keeps the wide columns.
void VTableSales::updateLayout() {
    const QWidget *top = window();
    const sales_table::Layout layout = sales_table::layoutFor(top ? top->width() : width());
    if (layout != m_model->layout()) {
        // Set before the model changes, so that the new layout's rules already hold when the reset
        // reaches its listeners.
        fitFor(layout);
        m_model->setLayout(layout);
    }
}

// In the wide layout column 0 holds only the sale number and stays whole, while the cashier (2)
// and customer (3) may be cut. In the narrow layouts column 0 carries the detail lines and is the
// one to give way.
void VTableSales::fitFor(sales_table::Layout layout) {
    const bool wide = layout == sales_table::Layout::wide;
    m_fit->setMayCut(0, !wide);
    m_fit->setMayCut(2, wide);
    m_fit->setMayCut(3, wide);
}

void VTableSales::resizeEvent(QResizeEvent *event) {
    QTableView::resizeEvent(event);
    updateLayout();
}

// Until the table stands in its final window, window() can be another widget, so the layout is
// checked again when it is shown.
void VTableSales::showEvent(QShowEvent *event) {
    QTableView::showEvent(event);
    updateLayout();
}

// Follows the pointer for the delegate's row tint. The event is passed on in every case, because
// clicks and scrolling depend on the base class.
bool VTableSales::viewportEvent(QEvent *event) {
    int hovered = m_hoveredRow;
    // rowAt() gives -1 below the last row, so empty space clears the tint just as leaving the
    // table does.
    if (event->type() == QEvent::MouseMove)
        hovered = rowAt(static_cast<QMouseEvent *>(event)->position().toPoint().y());
    else if (event->type() == QEvent::Leave)
        hovered = -1;
    if (hovered != m_hoveredRow) {
        m_hoveredRow = hovered;
        // Repaints the whole viewport, since both the row left and the row entered change across
        // all their columns.
        viewport()->update();
    }
    return QTableView::viewportEvent(event);
}

// Wide rows are 50 high; in the narrow layouts each row is as high as its lines, from 50 to 135.
void VTableSales::fitRows() {
    const bool wide = m_model->layout() == sales_table::Layout::wide;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        int height = sales_table_detail::kWideRowHeight;
        if (!wide) {
            // One more for the line with the sale number. With 21 per line and 12 of padding above
            // and below, two detail lines give 3 * 21 + 24 = 87, three give 108 and four give 129.
            const int lines = int(m_model->index(row, 0).data(sales_table::DetailLinesRole).toStringList().size()) + 1;
            height = std::clamp(lines * sales_table_detail::kLineHeight + 2 * sales_table_detail::kCellPadding,
                                sales_table_detail::kWideRowHeight, sales_table_detail::kMaxRowHeight);
        }
        setRowHeight(row, height);
    }
}

// Works because row n of the model is basket n of the list. A row without a basket is listed but
// opens nothing.
void VTableSales::open(const QModelIndex &index) {
    if (!index.isValid())
        return;
    const auto &baskets = m_model->baskets();
    const size_t row = size_t(index.row());
    if (row < baskets.size() && baskets[row])
        showSaleDetailModal(m_context, baskets[row]);
}

} // namespace vantro
