/*
 * Shows one page of a stocktake's lines as a painted table: picture and name, then the expected,
 * actual and difference figures. The lines are turned once into ready-made text rows, which the
 * model holds and the delegate both measures and draws. Below a certain window width the figures
 * move out of their own columns into small lines under the name, so rows, heights and columns must
 * all follow the same narrow flag. A width change that crosses that limit therefore makes the rows
 * again from the kept page, while other resizes only share out the columns. A stocktake without
 * lines gets a message panel in the table's place.
 */
#include "stocktake/v_table_stocktake_lines_detail.h"

#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "components/theme/font_scale.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "manage/manage_label.h"
#include "models/product.h"
#include "models/stocktake_line.h"
#include "printing/slip_format.h"
#include "stocktake/stocktake_common.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace vantro {

namespace stocktake_detail_lines_detail {

constexpr int kPadding = 12;
constexpr int kPicture = 40;

// The small lines under the name: the figures below 580, then the note.
QStringList subLines(const StockTakeDetailLinesModel::Row &row, bool narrow) {
    // Painting and measuring both take their lines from here, so the row height matches what is
    // drawn. A narrow row with a note gives four lines, a wide row without one gives none.
    QStringList lines;
    if (narrow)
        lines << QStringLiteral("Expected: ") + row.expected << QStringLiteral("Actual: ") + row.actual
              << QStringLiteral("Difference: ") + row.difference;
    if (!row.note.isEmpty())
        lines << row.note;
    return lines;
}

class DetailCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the whole cell itself without the base paint, so the style's selection and focus look
    // do not appear. The cast needs the view to sit directly on a StockTakeDetailLinesModel; a
    // proxy model between them would break it.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        const Theme &theme = ThemeService::current();
        const auto *model = static_cast<const StockTakeDetailLinesModel *>(index.model());
        const auto &row = model->rows()[size_t(index.row())];
        painter->save();
        painter->setPen(theme.divider);
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        // The 6 pixels above and below come out of the 16 that sizeHint adds to the content
        // height.
        const QRect area = option.rect.adjusted(kPadding, 6, -kPadding, -6);
        const QFont plain = kitFont(14, QFont::Normal);
        const QFontMetrics metrics(plain);
        if (index.column() == 0) {
            // The pixmap is scaled into this square whatever its own size.
            const QRect picture(area.left(), area.center().y() - kPicture / 2, kPicture, kPicture);
            painter->drawPixmap(picture, row.picture);
            const QRect text = area.adjusted(kPicture + 12, 0, 0, 0);
            const QFont bold = kitFont(14, QFont::DemiBold);
            const QFontMetrics boldMetrics(bold);
            const QStringList subs = subLines(row, model->isNarrow());
            const QFont small = kitFont(12, QFont::Normal);
            const QFontMetrics smallMetrics(small);
            const QRect nameBounds = boldMetrics.boundingRect(
                QRect(0, 0, text.width(), 2 * boldMetrics.height()), int(Qt::TextWordWrap), row.name);
            // The bounding rectangle can be taller than the one passed in, so a long name is cut
            // to two lines here, the most that sizeHint leaves room for.
            const int nameHeight = qMin(nameBounds.height(), 2 * boldMetrics.height());
            const int height = nameHeight + int(subs.size()) * smallMetrics.height();
            // Name and small lines are centred as one block, so a one-line name does not stick to
            // the top of the row.
            int top = text.center().y() - height / 2;
            painter->setFont(bold);
            painter->setPen(theme.onSurface);
            painter->drawText(QRect(text.left(), top, text.width(), nameHeight),
                              int(Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop), row.name);
            top += nameHeight;
            painter->setFont(small);
            painter->setPen(theme.secondaryText);
            for (const QString &line : subs) {
                // Each small line is elided to the width and never wraps, because sizeHint counts
                // one text height for each.
                painter->drawText(QRect(text.left(), top, text.width(), smallMetrics.height()),
                                  int(Qt::AlignLeft | Qt::AlignVCenter),
                                  smallMetrics.elidedText(line, Qt::ElideRight, text.width()));
                top += smallMetrics.height();
            }
        } else {
            painter->setFont(plain);
            painter->setPen(theme.onSurface);
            painter->drawText(area, int(Qt::AlignRight | Qt::AlignVCenter), index.data().toString());
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const auto *model = static_cast<const StockTakeDetailLinesModel *>(index.model());
        const auto &row = model->rows()[size_t(index.row())];
        const int subs = int(subLines(row, model->isNarrow()).size());
        // Two name lines are reserved even for a short name. The height thus does not depend on
        // the column width, and columns can be resized without measuring the rows again.
        const int text = 2 * QFontMetrics(kitFont(14, QFont::DemiBold)).height() +
                         subs * QFontMetrics(kitFont(12, QFont::Normal)).height();
        return {QStyledItemDelegate::sizeHint(option, index).width(), qMax(kPicture, text) + 16};
    }
};

} // namespace stocktake_detail_lines_detail

QString stockTakeDetailNumber(double value) {
    return slip::quantity(value);
}

StockTakeDetailLinesModel::StockTakeDetailLinesModel(QObject *parent)
    : PageTableModel(false, parent) {}

QVariant StockTakeDetailLinesModel::data(const QModelIndex &index, int role) const {
    const Row *shown = rowAt(index);
    if (!shown)
        return {};
    const Row &row = *shown;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return row.name;
        case 1:
            return row.expected;
        case 2:
            return row.actual;
        case 3:
            return row.difference;
        default:
            return {};
        }
    case PictureRole:
        return row.picture;
    case NoteRole:
        return row.note;
    // Gives the same strings as are painted under the name: the note is among them, and the
    // figures only when narrow.
    case FiguresRole:
        return stocktake_detail_lines_detail::subLines(row, isNarrow());
    default:
        return {};
    }
}

QVariant StockTakeDetailLinesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return pageTableHeading({"Product", "Expected", "Actual", "Difference"}, columnCount(), 1, section,
                            orientation, role);
}

VTableStockTakeLinesDetail::VTableStockTakeLinesDetail(StoreRegistry &registry, QWidget *parent)
    : QWidget(parent)
    , m_registry(registry) {
    setObjectName(QStringLiteral("stockTakeDetailLines"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    m_model = new StockTakeDetailLinesModel(this);
    m_view = new QTableView(m_stack);
    m_view->setObjectName(QStringLiteral("stockTakeDetailLinesView"));
    m_view->setModel(m_model);
    // The view does not take ownership of its delegate, so the delegate is made the view's child.
    m_view->setItemDelegate(new stocktake_detail_lines_detail::DetailCellDelegate(m_view));
    setPaintedTableLook(*m_view);
    m_stack->addWidget(m_view);

    auto *empty = new QWidget(m_stack);
    empty->setObjectName(QStringLiteral("stockTakeDetailNoLines"));
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch();
    auto *title = manageLabel(QStringLiteral("No Products Counted"), 16, QFont::DemiBold, empty);
    title->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(title);
    auto *hint = new QLabel(QStringLiteral("After you count your first product, it'll appear here."), empty);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    emptyLayout->addWidget(hint);
    emptyLayout->addStretch();
    m_stack->addWidget(empty);
    // The order of adding fixes the page numbers used elsewhere: 0 is the table, 1 the empty
    // panel, which stays up until lines are set.
    m_stack->setCurrentIndex(1);
}

// The flag speaks for the whole stocktake, not for this page: an empty page of a stocktake that
// has lines keeps the table on show without rows. The page is kept because a width change makes
// the rows again from it.
void VTableStockTakeLinesDetail::setLines(Lines page, bool stockTakeHasLines) {
    m_page = std::move(page);
    m_hasLines = stockTakeHasLines;
    rebuildRows();
}

bool VTableStockTakeLinesDetail::isEmptyPanelShown() const {
    return m_stack->currentIndex() == 1;
}

// Measures the window rather than this widget. A width of exactly kColumnsFromWidth still has the
// figure columns.
bool VTableStockTakeLinesDetail::narrowNow() const {
    const QWidget *top = window();
    return (top ? top->width() : width()) < kColumnsFromWidth;
}

void VTableStockTakeLinesDetail::rebuildRows() {
    m_stack->setCurrentIndex(m_hasLines ? 0 : 1);
    const ProductBloc &products = m_registry.get<ProductBloc>();
    StockTakeProductLook look(m_registry);
    std::vector<StockTakeDetailLinesModel::Row> rows;
    rows.reserve(m_page.size());
    for (const auto &line : m_page) {
        // A line without a product guid still gets its row, with a null product passed on for
        // picture and name.
        const auto product = line->productGuid ? products.productByGuid(*line->productGuid) : nullptr;
        StockTakeDetailLinesModel::Row row;
        row.picture = look.pictureOf(product.get());
        row.name = look.nameOf(product.get());
        if (line->note && !line->note->isEmpty())
            row.note = QStringLiteral("Note: ") + *line->note;
        // A missing figure counts as zero, so a line with 5 expected and no actual shows a
        // difference of minus 5.
        const double expected = line->expected.value_or(0.0);
        const double actual = line->actual.value_or(0.0);
        row.expected = stockTakeDetailNumber(expected);
        row.actual = stockTakeDetailNumber(actual);
        // Taken from the unformatted figures; negative means fewer were counted than expected, as
        // 7 against 10 gives minus 3.
        row.difference = stockTakeDetailNumber(actual - expected);
        rows.push_back(std::move(row));
    }
    // Rows and narrow flag go in together and before the heights are measured, since sizeHint
    // reads both from the model.
    m_model->setRows(std::move(rows), narrowNow());
    m_view->resizeRowsToContents();
    fitColumns();
}

void VTableStockTakeLinesDetail::fitColumns() {
    const int width = m_view->viewport()->width();
    if (m_model->isNarrow()) {
        m_view->setColumnWidth(0, width);
        return;
    }
    // A width of 600 gives three figure columns of 100 and 300 for the name. At 400 the minimums
    // of 90 and 160 apply, and the columns add up to 430, wider than the viewport.
    const int figure = qMax(90, width / 6);
    for (int column = 1; column < 4; ++column)
        m_view->setColumnWidth(column, figure);
    m_view->setColumnWidth(0, qMax(160, width - 3 * figure));
}

void VTableStockTakeLinesDetail::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Crossing the limit changes the small lines under each name and so the row heights, which
    // fitting the columns alone would not update.
    if (narrowNow() != m_model->isNarrow())
        rebuildRows();
    else
        fitColumns();
}

void VTableStockTakeLinesDetail::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The window or its width may differ from when the rows were last made, so the form is checked
    // again on showing.
    if (narrowNow() != m_model->isNarrow())
        rebuildRows();
    fitColumns();
}

} // namespace vantro
