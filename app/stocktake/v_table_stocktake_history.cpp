/*
 * Draws one page of stock takes as a table whose columns and row height follow the width of the
 * window. The table widget picks a layout, hands it to its model, which derives the column count
 * from it, and then sets the row height and shares out the column widths. For each cell a delegate
 * reads that same layout back from the model and paints the text, chips and figures itself. What
 * leaves the columns in a tighter layout is stacked inside the first cell, so the column count,
 * the row height and the painting have to be changed together. The layout must be set before the
 * widths are fitted, because the fitting asks the model how many columns there are.
 */
#include "stocktake/v_table_stocktake_history.h"

#include "components/status_chip.h"
#include "components/theme/font_scale.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "models/stocktake.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace vantro {

namespace stocktake_history_detail {

constexpr QRgb kProgressOrange = 0xFFFF9800;
constexpr QRgb kPausedBlue = 0xFF2196F3;
constexpr QRgb kCompleteGreen = 0xFF4CAF50;
constexpr int kPadding = 12;

// A missing figure reads "0.00", the same as a counted zero.
QString twoDecimals(const std::optional<double> &value) {
    return QString::number(value.value_or(0.0), 'f', 2);
}

// Paints cells entirely by itself and never calls the base class's paint, so no selection or focus
// frame is drawn. The model's layout decides what column 0 stacks.
class HistoryCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        const Theme &theme = ThemeService::current();
        // The cast is unchecked: the view must hold a StockTakeHistoryModel directly. With a proxy
        // model in between, index.model() would be the proxy and this pointer would be wrong.
        const auto *model = static_cast<const StockTakeHistoryModel *>(index.model());
        const auto layout = model->layout();
        painter->save();
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(option.rect, withOpacity(QColor(kGrey), 0.05));
        painter->setPen(theme.divider);
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        const QRect area = option.rect.adjusted(kPadding, 0, -kPadding, 0);
        const QString text = index.data().toString();
        const QFont plain = kitFont(14, QFont::Normal);
        const QFontMetrics plainMetrics(plain);
        switch (index.column()) {
        case 0: {
            const QFont bold = kitFont(14, QFont::Bold);
            const QFontMetrics boldMetrics(bold);
            const bool chips = layout == StockTakeHistoryModel::Layout::narrow;
            const bool figures = layout != StockTakeHistoryModel::Layout::wide;
            const int chipHeight = statusChipHeight();
            // The block's full height is needed first, to centre it in the row. The terms must
            // match the steps below: with text lines of 20 and chips of 24, narrow gives 20 + 30 +
            // 44 = 94, medium 20 + 44 = 64, and wide just the title's 20.
            const int height = boldMetrics.height() + (chips ? 6 + chipHeight : 0) +
                               (figures ? 4 + 2 * plainMetrics.height() : 0);
            int top = area.center().y() - height / 2;
            painter->setFont(bold);
            painter->setPen(theme.onSurface);
            painter->drawText(QRect(area.left(), top, area.width(), boldMetrics.height()),
                              int(Qt::AlignLeft | Qt::AlignVCenter),
                              boldMetrics.elidedText(text, Qt::ElideRight, area.width()));
            top += boldMetrics.height();
            if (chips) {
                top += 6;
                // The first chip's painted width places the second one, 8 pixels to its right.
                const int width =
                    paintStatusChip(painter, {area.left(), top},
                                    index.data(StockTakeHistoryModel::TypeRole).value<StatusInfo>());
                paintStatusChip(painter, {area.left() + width + 8, top},
                                index.data(StockTakeHistoryModel::StatusRole).value<StatusInfo>());
                top += chipHeight;
            }
            if (figures) {
                top += 4;
                painter->setFont(plain);
                painter->setPen(theme.secondaryText);
                for (const auto role :
                     {StockTakeHistoryModel::ExpectedRole, StockTakeHistoryModel::ActualRole}) {
                    painter->drawText(
                        QRect(area.left(), top, area.width(), plainMetrics.height()),
                        int(Qt::AlignLeft | Qt::AlignVCenter),
                        plainMetrics.elidedText(index.data(role).toString(), Qt::ElideRight, area.width()));
                    top += plainMetrics.height();
                }
            }
            break;
        }
        case 1:
        case 2: {
            // These columns exist only in the medium and wide layouts, where column 0 leaves the
            // chips out. Status comes first in both arrangements.
            const auto info = index
                                  .data(index.column() == 1 ? StockTakeHistoryModel::StatusRole
                                                            : StockTakeHistoryModel::TypeRole)
                                  .value<StatusInfo>();
            const int chipHeight = statusChipHeight();
            paintStatusChip(painter, {area.left(), area.center().y() - chipHeight / 2}, info);
            break;
        }
        default:
            painter->setFont(plain);
            painter->setPen(theme.onSurface);
            painter->drawText(area, int(Qt::AlignRight | Qt::AlignVCenter),
                              plainMetrics.elidedText(text, Qt::ElideLeft, area.width()));
            break;
        }
        // Pairs with the save above, so that this cell's font and pen do not carry over into the
        // next one.
        painter->restore();
    }
};

// Each height has to hold what paint stacks in column 0: title, chips and two figure lines in 110,
// title and figure lines in 84, a single line in 56.
int rowHeightFor(StockTakeHistoryModel::Layout layout) {
    switch (layout) {
    case StockTakeHistoryModel::Layout::narrow:
        return 110;
    case StockTakeHistoryModel::Layout::medium:
        return 84;
    case StockTakeHistoryModel::Layout::wide:
        break;
    }
    return 56;
}

} // namespace stocktake_history_detail

StatusInfo stockTakeStatusInfo(std::optional<qint64> status) {
    namespace detail = stocktake_history_detail;
    // An empty optional equals neither 0 nor 2, so a stock take without a status falls through to
    // "Complete".
    if (status == 0)
        return {QStringLiteral("In Progress"), QColor(detail::kProgressOrange)};
    if (status == 2)
        return {QStringLiteral("Paused"), QColor(detail::kPausedBlue)};
    return {QStringLiteral("Complete"), QColor(detail::kCompleteGreen)};
}

StatusInfo stockTakeTypeInfo(std::optional<qint64> type) {
    return {type == 1 ? QStringLiteral("Partial") : QStringLiteral("Full"), QColor(kGrey)};
}

QString stockTakeUpdateTimeText(const std::optional<QDateTime> &updatedAt) {
    if (!updatedAt || !updatedAt->isValid())
        return {};
    // The quotes in the format keep "at" as literal text instead of letting its letters be read as
    // format codes.
    return updatedAt->toLocalTime().toString(QStringLiteral("yyyy-MM-dd 'at' HH:mm:ss"));
}

QString stockTakeTitle(const StockTake &stockTake) {
    const QString time = stockTakeUpdateTimeText(stockTake.updatedAt);
    return time.isEmpty() ? QStringLiteral("Stock Take") : QString(QStringLiteral("Stock Take - ") + time);
}

StockTakeHistoryModel::StockTakeHistoryModel(QObject *parent)
    : PageTableModel(Layout::wide, parent) {}

// Columns are dropped from the end only, so a column number means the same in every layout and
// data() need not ask which one is set.
int StockTakeHistoryModel::columnsIn(Layout layout) const {
    switch (layout) {
    case Layout::narrow:
        return 1;
    case Layout::medium:
        return 3;
    case Layout::wide:
        break;
    }
    return 5;
}

QVariant StockTakeHistoryModel::data(const QModelIndex &index, int role) const {
    namespace detail = stocktake_history_detail;
    const std::shared_ptr<StockTake> *shown = rowAt(index);
    // Covers both an index without a row and a row holding a null stock take; either gives an
    // empty value.
    if (!shown || !*shown)
        return {};
    const StockTake &stockTake = **shown;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return stockTakeTitle(stockTake);
        case 1:
            return stockTakeStatusInfo(stockTake.status).label;
        case 2:
            return stockTakeTypeInfo(stockTake.type).label;
        case 3:
            return detail::twoDecimals(stockTake.expected);
        case 4:
            return detail::twoDecimals(stockTake.actual);
        default:
            return {};
        }
    case StatusRole:
        return QVariant::fromValue(stockTakeStatusInfo(stockTake.status));
    case TypeRole:
        return QVariant::fromValue(stockTakeTypeInfo(stockTake.type));
    case ExpectedRole:
        return QString(QStringLiteral("Expected: ") + detail::twoDecimals(stockTake.expected));
    case ActualRole:
        return QString(QStringLiteral("Actual: ") + detail::twoDecimals(stockTake.actual));
    default:
        return {};
    }
}

QVariant StockTakeHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return pageTableHeading({"Stock Take", "Status", "Type", "Expected", "Actual"}, columnCount(), 3, section,
                            orientation, role);
}

VTableStockTakeHistory::VTableStockTakeHistory(OnTap onTap, QWidget *parent)
    : QTableView(parent)
    , m_onTap(std::move(onTap))
    , m_model(new StockTakeHistoryModel(this)) {
    setObjectName(QStringLiteral("stockTakeHistoryTable"));
    setModel(m_model);
    // The view does not take ownership of its delegate, so the table is made its parent.
    setItemDelegate(new stocktake_history_detail::HistoryCellDelegate(this));
    setPaintedTableLook(*this);
    setMouseTracking(true);
    // Rows take their height from the default section size alone, which updateLayout sets, and
    // cannot be dragged.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        const auto &page = m_model->stockTakes();
        if (index.isValid() && size_t(index.row()) < page.size() && m_onTap)
            m_onTap(page[size_t(index.row())]);
    });
    updateLayout();
}

void VTableStockTakeHistory::setStockTakes(std::vector<std::shared_ptr<StockTake>> page) {
    m_model->setStockTakes(std::move(page));
    fitColumns();
}

// Measures the window, not the table, so a table in a slim pane of a wide window still gets the
// wide layout. The limits belong to the larger layout: 599 is narrow, 600 medium, 1200 wide.
void VTableStockTakeHistory::updateLayout() {
    const QWidget *top = window();
    const int width = top ? top->width() : this->width();
    const auto layout = width < kMediumFromWidth ? StockTakeHistoryModel::Layout::narrow
                        : width < kWideFromWidth ? StockTakeHistoryModel::Layout::medium
                                                 : StockTakeHistoryModel::Layout::wide;
    m_model->setLayout(layout);
    verticalHeader()->setDefaultSectionSize(stocktake_history_detail::rowHeightFor(layout));
    fitColumns();
}

// Fits the columns to the viewport. At 1200 wide with five columns the shares are 192, 144, 168
// and 168, leaving 528 for the title. Fractions cut off by int() also go to the title, so the
// widths add up exactly. The shares need an entry for every column that columnsIn can return.
void VTableStockTakeHistory::fitColumns() {
    const int columns = m_model->columnCount();
    const int width = viewport()->width();
    // The first column takes what the others leave.
    static const double shares[] = {0.0, 0.16, 0.12, 0.14, 0.14};
    int rest = width;
    for (int column = 1; column < columns; ++column) {
        const int share = int(width * shares[column]);
        setColumnWidth(column, share);
        rest -= share;
    }
    // The title keeps at least 120 even if the sum then exceeds the viewport: at 150 with three
    // columns, 24 and 18 leave 108, which is raised to 120.
    setColumnWidth(0, qMax(rest, 120));
}

void VTableStockTakeHistory::resizeEvent(QResizeEvent *event) {
    QTableView::resizeEvent(event);
    updateLayout();
}

// The constructor may have measured before the table was placed in its final window, so the width
// is read again on showing.
void VTableStockTakeHistory::showEvent(QShowEvent *event) {
    QTableView::showEvent(event);
    updateLayout();
}

} // namespace vantro
