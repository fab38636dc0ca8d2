#include "reports/report_split_table.h"

#include "components/column_fit.h"
#include "components/theme/theme_service.h"
#include "reports/report_name_fit.h"
#include "reports/report_parts.h"
#include "reports/report_screen.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextLayout>
#include <algorithm>
#include <numeric>

namespace vantro {

namespace {

// The heading row of a half: as high as the table makes it (a fixed height), so its labels are not
// measured for a height hint each time the view lays itself out.
class SplitTableHeading : public QHeaderView {
public:
    explicit SplitTableHeading(QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent) {
        setSectionsClickable(true); // as a table view's own heading
    }
    QSize sizeHint() const override {
        if (minimumHeight() > 0 && minimumHeight() == maximumHeight())
            return {length(), minimumHeight()};
        return QHeaderView::sizeHint();
    }
};

// A cell as the style draws it, with the text of a cell that fits on one line laid out once: the
// style lays every text out three times (for its size, for the cut and to draw it), which is most
// of the cost of drawing a page of figures. The lines are placed as the style places them; a text
// that wraps or is cut, and any cell with more than a text, is left to the style.
class SplitTableCell : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The lines of a text that needs more lines than its cell holds, the last one cut in its
    // middle; none for a text that fits.
    static QStringList middleCutLines(const QStyleOptionViewItem &opt, int width) {
        const QFontMetrics metrics(opt.font);
        const int room = std::max(1, opt.rect.height() / std::max(metrics.lineSpacing(), 1));
        QTextLayout layout(opt.text, opt.font);
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(wrap);
        std::vector<int> starts;
        bool wider = false; // a word wider than the cell
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            starts.push_back(line.textStart());
            wider = wider || line.naturalTextWidth() > width;
        }
        layout.endLayout();
        if (int(starts.size()) <= room && !wider)
            return {};
        QStringList lines;
        for (int i = 0; i + 1 < room && i + 1 < int(starts.size()); ++i)
            lines << opt.text.mid(starts[size_t(i)], starts[size_t(i) + 1] - starts[size_t(i)]).trimmed();
        const int rest = int(lines.size()) < int(starts.size()) ? starts[lines.size()] : int(opt.text.size());
        lines << metrics.elidedText(opt.text.mid(rest).trimmed(), Qt::ElideMiddle, width);
        return lines;
    }

    // A text cell's width on one line from cached letter advances (components/column_fit.h), as
    // the style measures it (its text's lines and a margin each side): the columns are measured
    // over many rows, and the style lays every text out to measure it. Any cell with more than a
    // text is left to the style.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        if (index.data(Qt::DecorationRole).isValid() || index.data(Qt::CheckStateRole).isValid())
            return QStyledItemDelegate::sizeHint(option, index);
        const QVariant fontValue = index.data(Qt::FontRole);
        const QFont font = fontValue.canConvert<QFont>() ? fontValue.value<QFont>().resolve(option.font) : option.font;
        const Face &face = faceOf(font);
        const QString text = index.data(Qt::DisplayRole).toString();
        int widest = 0;
        int lines = 1;
        if (!text.contains(u'\n')) {
            widest = face.widths.width(text);
        } else {
            const QStringList parts = text.split(u'\n');
            for (const QString &line : parts)
                widest = std::max(widest, face.widths.width(line));
            lines = int(parts.size());
        }
        const QWidget *widget = option.widget;
        const QStyle *style = widget ? widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, widget) + 1;
        return {widest + 2 * margin, lines * face.lineSpacing};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : nullptr;
        constexpr auto others = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration;
        if (!style || opt.text.isEmpty() || (opt.features & others) ||
            !(opt.features & QStyleOptionViewItem::WrapText) ||
            (opt.state & (QStyle::State_Editing | QStyle::State_HasFocus)) ||
            opt.text.contains(QChar::LineSeparator)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // Left or right: a text the style sets in a rect of its own size lands where it lands in the
        // whole cell; a centred one may not, and is left to the style.
        const Qt::Alignment across = opt.displayAlignment & Qt::AlignHorizontal_Mask;
        if (across & (Qt::AlignHCenter | Qt::AlignJustify)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &opt, widget) + 1;
        const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
        QTextOption textOption;
        textOption.setWrapMode(QTextOption::WordWrap);
        textOption.setTextDirection(opt.direction);
        textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
        QTextLayout layout(opt.text, opt.font);
        layout.setTextOption(textOption);
        // One line within the cell's width less the margins, as the style measures a wrapping text.
        layout.beginLayout();
        QTextLine line = layout.createLine();
        bool oneLine = line.isValid();
        if (oneLine) {
            line.setLineWidth(textRect.width());
            line.setPosition(QPointF(0, 0));
            oneLine = line.naturalTextWidth() <= textRect.width() && !layout.createLine().isValid();
        }
        layout.endLayout();
        if (!oneLine) {
            // A text cut in the middle keeps both its ends in sight: its first lines wrap as the
            // style wraps them, and the last line the row has room for holds the rest cut in its
            // middle (the style would cut what follows the last line's first words).
            if (opt.textElideMode == Qt::ElideMiddle) {
                if (const QStringList lines = middleCutLines(opt, textRect.width()); !lines.isEmpty()) {
                    opt.text = lines.join(QChar::LineSeparator);
                    opt.features &= ~QStyleOptionViewItem::WrapText;
                    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
                    return;
                }
            }
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QRect bounds = QStyle::alignedRect(Qt::LeftToRight, opt.displayAlignment,
                                                 layout.boundingRect().size().toSize(), textRect);

        painter->save();
        painter->setClipRegion(painter->hasClipping() ? (painter->clipRegion() & opt.rect)
                                                      : QRegion(opt.rect));
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        QPalette::ColorGroup group =
            opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->setPen(opt.palette.color(
            group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        layout.draw(painter, QPointF(textRect.x(), bounds.top()));
        painter->restore();
    }

private:
    struct Face {
        QFont font;
        TextWidths widths;
        int lineSpacing;
    };

    const Face &faceOf(const QFont &font) const {
        for (const Face &face : m_faces)
            if (face.font == font)
                return face;
        return m_faces.emplace_back(Face{font, TextWidths(font), QFontMetrics(font).lineSpacing()});
    }

    mutable std::vector<Face> m_faces; // a face or two: plain and bold
};

// A half of the table: its rows take the heights the table gives them.
class SplitTableHalf : public QTableView {
public:
    SplitTableHalf(const ReportSplitTable *owner, QWidget *parent)
        : QTableView(parent)
        , m_owner(owner) {
        setHorizontalHeader(new SplitTableHeading(this));
    }
    int sizeHintForRow(int row) const override { return m_owner->rowHeight(row); }

private:
    const ReportSplitTable *m_owner;
};

// The least and greatest height of a row at the window's width: the report rows' limits, or from
// 1200 the plain height, up to two lines for a table whose names wrap (a name gives way to its
// second line before it is cut); none where every row takes the plain height.
std::optional<ReportScreen::RowHeights> splitRowLimits(int windowWidth, int wrappedColumn) {
    if (const std::optional<ReportScreen::RowHeights> limits = ReportScreen::rowHeightsAt(windowWidth))
        return limits;
    if (wrappedColumn < 0)
        return std::nullopt;
    const QFontMetrics metrics(reportFont(12));
    constexpr int plain = ReportSplitTable::kPlainRowHeight;
    return ReportScreen::RowHeights{plain, std::max(plain, 2 * metrics.lineSpacing() + 16)};
}

QTableView *splitTableView(const ReportSplitTable *owner, ReportTableModel *model, QWidget *parent) {
    auto *view = new SplitTableHalf(owner, parent);
    view->setItemDelegate(new SplitTableCell(view));
    view->verticalHeader()->hide();
    // The rows take the heights the table sets (applyHeights), never their contents' hints.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setMinimumSectionSize(1);
    view->verticalHeader()->setMaximumSectionSize(1 << 16);
    view->verticalHeader()->setDefaultSectionSize(ReportSplitTable::kPlainRowHeight);
    view->horizontalHeader()->setFixedHeight(ReportScreen::kHeadingRowHeight);
    view->horizontalHeader()->setHighlightSections(false);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFocusPolicy(Qt::NoFocus);
    view->setFrameShape(QFrame::NoFrame);
    view->setWordWrap(true);
    view->setTextElideMode(Qt::ElideRight);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The model last, so that the view lays itself out once with its headers as they stay.
    view->setModel(model);
    return view;
}

} // namespace

ReportSplitTable::ReportSplitTable(ReportTableModel *model, int fixedColumns, QWidget *parent)
    : QFrame(parent)
    , m_model(model)
    , m_fixedColumns(fixedColumns) {
    model->setParent(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    if (s_onSight > 0) {
        // The halves come when first needed; until then the rows' heights are kept here alone.
        m_reset = connect(model, &QAbstractItemModel::modelReset, this, [this] { applyHeights(); });
        applyHeights();
        return;
    }
    buildHalves();
}

void ReportSplitTable::makeHalves() const {
    if (!m_figures)
        const_cast<ReportSplitTable *>(this)->buildHalves();
}

void ReportSplitTable::buildHalves() {
    ReportTableModel *model = m_model;
    const int fixedColumns = m_fixedColumns;
    auto *layout = static_cast<QHBoxLayout *>(this->layout());
    // The halves take the model's resets before this table does (their rows are there by then).
    disconnect(m_reset);
    // Without fixed columns there is no fixed half: one view is all the table has.
    if (fixedColumns > 0) {
        m_fixed = splitTableView(this, model, this);
        m_fixed->setObjectName(QStringLiteral("reportSplitFixed"));
        m_fixed->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The fixed columns keep their widths: a heading wider than its column wraps in the
        // heading row, never cut.
        m_fixed->horizontalHeader()->setTextElideMode(Qt::ElideNone);
    }
    m_figures = splitTableView(this, model, this);
    m_figures->setObjectName(QStringLiteral("reportSplitFigures"));

    const std::vector<ReportColumn> &columns = model->columns();
    int fixedWidth = 0;
    for (int column = 0; column < int(columns.size()); ++column) {
        const ReportColumn &spec = columns[size_t(column)];
        const bool fixed = column < fixedColumns;
        if (m_fixed)
            m_fixed->setColumnHidden(column, !fixed);
        m_figures->setColumnHidden(column, fixed);
        if (fixed) {
            m_fixed->setColumnWidth(column, spec.width);
            fixedWidth += spec.width;
        }
    }
    if (m_fixed)
        m_fixed->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The figures by their content (never narrower than their heading), the free width shared
    // out; names give way, to their least width, when there is none. Beyond that the half scrolls.
    m_fit = new ColumnFit(*m_figures, true);
    for (int column = fixedColumns; column < int(columns.size()); ++column) {
        const ReportColumn &spec = columns[size_t(column)];
        m_fit->setMayCut(column, spec.mayCut);
        m_fit->setLeast(column, std::max(spec.mayCut ? spec.width : 0, reportHeadingWidth(*model, column)));
    }
    // A wrapped text takes its lines in the width its column is given.
    connect(m_figures->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int) {
                if (column == m_heightColumn && splitRowLimits(m_windowWidth, m_heightColumn)) {
                    m_wrappedColumn = m_heightColumn;
                    applyHeights();
                }
            });
    if (m_fixed) {
        m_fixed->setFixedWidth(fixedWidth);
        layout->addWidget(m_fixed);
    }
    layout->addWidget(m_figures, 1);
    // The figures' bar shows only when their columns need more than the width, and the table grows
    // by the bar while it shows.
    m_figures->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(m_figures->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (m_sizedToRows)
            setFixedHeight(tableHeight());
        else
            setMaximumHeight(tableHeight());
    });
    m_reset = connect(model, &QAbstractItemModel::modelReset, this, [this] { applyHeights(); });
    if (!m_floors.empty())
        m_fit->setContentFloors(m_floors);
    // The names give way only while that brings the figures into sight, else they stand whole on
    // their two lines.
    std::vector<ReportNameFit::Name> names;
    for (int column = fixedColumns; column < int(columns.size()); ++column)
        if (columns[size_t(column)].mayCut)
            names.push_back(
                {column, std::max(columns[size_t(column)].width, reportHeadingWidth(*model, column))});
    if (!names.empty())
        m_names = new ReportNameFit(*m_figures, *m_fit, std::move(names), 2);
    m_twin = nullptr;
    m_twinContent.clear();
    if (m_heightColumn >= 0 && splitRowLimits(m_windowWidth, m_heightColumn))
        m_wrappedColumn = m_heightColumn; // measured again in the width the fit gives
    applyHeights();
    // Added to a table on screen, the halves show now, not a turn later.
    if (isVisible()) {
        if (m_fixed)
            m_fixed->show();
        m_figures->show();
    }
}

void ReportSplitTable::setTwin(ReportSplitTable *twin) {
    if (m_figures)
        return;
    const auto sameColumns = [&] {
        const std::vector<ReportColumn> &mine = m_model->columns();
        const std::vector<ReportColumn> &theirs = twin->m_model->columns();
        if (mine.size() != theirs.size() || twin->m_fixedColumns != m_fixedColumns)
            return false;
        for (size_t i = 0; i < mine.size(); ++i)
            if (mine[i].heading != theirs[i].heading || mine[i].numeric != theirs[i].numeric ||
                mine[i].width != theirs[i].width || mine[i].mayCut != theirs[i].mayCut)
                return false;
        return true;
    };
    if (!twin || twin == this || !twin->m_figures || !sameColumns() || m_fixedRowHeight) {
        makeHalves();
        return;
    }
    m_twin = twin;
    m_twinContent = twin->m_fit->measureOther(*m_model);
    if (m_heightColumn >= 0)
        m_wrappedColumn = m_heightColumn;
    applyHeights();
}

std::vector<int> ReportSplitTable::contentWidths() const {
    if (m_figures)
        return m_fit->contentWidths();
    if (m_twin)
        return m_twinContent;
    return columnFit().contentWidths();
}

void ReportSplitTable::setContentFloors(std::vector<int> floors) {
    m_floors = std::move(floors);
    if (m_figures) {
        m_fit->setContentFloors(m_floors);
        if (m_names)
            m_names->refit();
        return;
    }
    if (m_heightColumn >= 0)
        m_wrappedColumn = m_heightColumn;
    applyHeights();
}

int ReportSplitTable::fixedWidth() const {
    int width = 0;
    const std::vector<ReportColumn> &columns = m_model->columns();
    for (int column = 0; column < m_fixedColumns && column < int(columns.size()); ++column)
        width += columns[size_t(column)].width;
    return width;
}

int ReportSplitTable::wholeWidth() const {
    if (!m_figures)
        return 0;
    const std::vector<ReportColumn> &columns = m_model->columns();
    const std::vector<int> &content = m_fit->contentWidths();
    const auto at = [](const std::vector<int> &widths, int column) {
        return size_t(column) < widths.size() ? widths[size_t(column)] : 0;
    };
    int figures = 0;
    for (int column = m_fixedColumns; column < int(columns.size()); ++column) {
        if (m_figures->isColumnHidden(column))
            continue;
        const int heading = reportHeadingWidth(*m_model, column);
        // A name at the width it gives way to; any other figure at its widest text or heading.
        figures += columns[size_t(column)].mayCut
                       ? std::max(columns[size_t(column)].width, heading)
                       : std::max({at(content, column), at(m_floors, column), heading});
    }
    return 2 + (m_fixedColumns > 0 ? fixedWidth() : 0) + figures;
}

std::vector<int> ReportSplitTable::twinWidths() const {
    if (!m_twin || !m_twin->m_fit)
        return {};
    const int viewport = std::max(width() - 2 - (m_fixedColumns > 0 ? fixedWidth() : 0), 0);
    return m_twin->m_fit->widthsAt(viewport, m_twinContent, m_floors);
}

void ReportSplitTable::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    if (m_figures || !m_twin)
        return;
    // Without halves the rows and the bar follow the width here, as the fit makes the halves'.
    if (m_heightColumn >= 0 && splitRowLimits(m_windowWidth, m_heightColumn))
        m_wrappedColumn = m_heightColumn;
    applyHeights();
}

// The halves go first: while they go they may still ask this table for their rows' heights.
ReportSplitTable::~ReportSplitTable() {
    delete m_fixed;
    delete m_figures;
}

void ReportSplitTable::setSizedToRows(bool sized) {
    m_sizedToRows = sized;
    if (!sized)
        makeHalves(); // a table that scrolls in its own height is made whole
    m_figures->setVerticalScrollBarPolicy(sized ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (!sized)
        setMinimumHeight(0);
    applyHeights();
}

void ReportSplitTable::setRows(std::vector<ReportTableModel::Row> rows, int wrappedColumn) {
    // The wrapped texts are measured when a width first needs their heights (measureContent).
    m_contentHeights.clear();
    m_wrappedColumn = wrappedColumn >= 0 && wrappedColumn < m_model->columnCount() ? wrappedColumn : -1;
    m_heightColumn = m_wrappedColumn;
    m_model->setRows(std::move(rows)); // the reset applies the heights
}

void ReportSplitTable::setContentHeights(std::vector<int> heights) {
    m_wrappedColumn = m_heightColumn = -1;
    m_contentHeights = std::move(heights);
    applyHeights();
}

void ReportSplitTable::measureContent() {
    if (m_wrappedColumn < 0)
        return;
    const std::vector<ReportTableModel::Row> &rows = m_model->rows();
    m_contentHeights.clear();
    m_contentHeights.reserve(rows.size());
    const QFontMetrics metrics(reportFont(12));
    int shown = 0;
    if (m_figures) {
        const QTableView &view = m_wrappedColumn < m_fixedColumns && m_fixed ? *m_fixed : *m_figures;
        shown = view.columnWidth(m_wrappedColumn);
    } else if (m_wrappedColumn < m_fixedColumns) {
        shown = m_model->columns()[size_t(m_wrappedColumn)].width; // the fixed half's own width
    } else {
        const std::vector<int> widths = twinWidths();
        shown = size_t(m_wrappedColumn) < widths.size() ? std::max(widths[size_t(m_wrappedColumn)], 1) : 0;
    }
    const int width = shown > 1 ? shown : m_model->columns()[size_t(m_wrappedColumn)].width;
    for (const ReportTableModel::Row &row : rows)
        m_contentHeights.push_back(twoLineHeight(metrics, row.cells.value(m_wrappedColumn), width));
    m_wrappedColumn = -1;
}

void ReportSplitTable::setWindowWidth(int width) {
    const auto limits = [](int w) {
        const auto heights = ReportScreen::rowHeightsAt(w);
        return heights ? std::pair{heights->least, heights->most} : std::pair{0, 0};
    };
    const bool same = limits(width) == limits(m_windowWidth);
    m_windowWidth = width;
    if (!same)
        applyHeights();
}

void ReportSplitTable::setFixedRowHeight(int height) {
    makeHalves();
    m_fixedRowHeight = height;
    applyHeights();
}

void ReportSplitTable::setBackground(std::optional<QColor> color) {
    makeHalves();
    m_background = color;
    if (color) {
        const QString css =
            QStringLiteral("QAbstractItemView { background: %1; } QHeaderView::section { background: %1; }")
                .arg(color->name(QColor::HexArgb));
        if (m_fixed)
            m_fixed->setStyleSheet(css);
        m_figures->setStyleSheet(css);
    } else {
        if (m_fixed)
            m_fixed->setStyleSheet(QString());
        m_figures->setStyleSheet(QString());
    }
    update();
}

int ReportSplitTable::twoLineHeight(const QFontMetrics &metrics, const QString &text, int columnWidth) {
    constexpr int padding = 8; // the room above and below the lines
    // The cell's margins at the sides (and the pixels a fitted column keeps for rounding): a text
    // as wide as its column's fit stays on one line.
    constexpr int sides = 4;
    const int width = columnWidth - 2 * sides;
    int lines = 1;
    if (metrics.horizontalAdvance(text) > width) {
        const QRect wrapped = metrics.boundingRect(QRect(0, 0, width, 1 << 16), Qt::TextWordWrap, text);
        lines = wrapped.height() > metrics.lineSpacing() ? 2 : 1;
    }
    return lines * metrics.lineSpacing() + 2 * padding;
}

int ReportSplitTable::rowHeight(int row) const {
    return row >= 0 && size_t(row) < m_heights.size() ? m_heights[size_t(row)] : kPlainRowHeight;
}

void ReportSplitTable::applyHeights() {
    const int rows = m_model->rowCount();
    const std::optional<ReportScreen::RowHeights> limits = splitRowLimits(m_windowWidth, m_heightColumn);
    const int plain = m_fixedRowHeight.value_or(kPlainRowHeight);
    m_heights.assign(size_t(rows), plain);
    if (!m_fixedRowHeight && limits) {
        measureContent();
        for (int row = 0; row < rows; ++row)
            m_heights[size_t(row)] = std::clamp(
                size_t(row) < m_contentHeights.size() ? m_contentHeights[size_t(row)] : kPlainRowHeight,
                limits->least, limits->most);
    }
    // Both halves take the heights worked out here, so that their rows line up: the commonest
    // height as the default, then each row that differs. The headers are hidden and not updated
    // while the rows are set, so that no row's setting walks the rows above it.
    int base = plain;
    if (!m_heights.empty() && std::count(m_heights.begin(), m_heights.end(), plain) * 2 < rows)
        base = m_heights.front();
    for (QTableView *view : {m_fixed, m_figures}) {
        if (!view)
            continue;
        QHeaderView &header = *view->verticalHeader();
        header.setUpdatesEnabled(false);
        header.setDefaultSectionSize(base);
        for (int row = 0; row < rows; ++row)
            if (m_heights[size_t(row)] != base)
                header.resizeSection(row, m_heights[size_t(row)]);
        header.setUpdatesEnabled(true);
    }
    if (m_sizedToRows)
        setFixedHeight(tableHeight());
    else
        setMaximumHeight(tableHeight()); // no empty block under a few rows
}

int ReportSplitTable::tableHeight() const {
    const int rows = std::accumulate(m_heights.begin(), m_heights.end(), 0);
    int bar = 0;
    if (m_figures) {
        const bool barShown = m_figures->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ||
                              m_figures->horizontalScrollBar()->maximum() > 0;
        bar = barShown ? m_figures->horizontalScrollBar()->sizeHint().height() : 0;
    } else if (m_twin && m_twin->m_figures) {
        // The figures' bar shows while their columns need more than the half's width.
        const std::vector<int> widths = twinWidths();
        int needed = 0;
        for (int column = m_fixedColumns; column < int(widths.size()); ++column)
            needed += widths[size_t(column)];
        const int viewport = std::max(width() - 2 - (m_fixedColumns > 0 ? fixedWidth() : 0), 0);
        if (needed > viewport)
            bar = m_twin->m_figures->horizontalScrollBar()->sizeHint().height();
    }
    return ReportScreen::kHeadingRowHeight + rows + bar + 2;
}

QSize ReportSplitTable::sizeHint() const {
    return {QWidget::sizeHint().width(), tableHeight()};
}

void ReportSplitTable::paintEvent(QPaintEvent *) {
    const Theme &theme = ThemeService::current();
    QPainter painter(this);
    painter.setPen(theme.divider);
    painter.setBrush(m_background.value_or(theme.cardColor));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace vantro
