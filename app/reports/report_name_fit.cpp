/*
 * Decides whether a table's name columns may be cut or stand whole, and hands the outcome to
 * ColumnFit as their least widths. refit() adds up what the visible columns need with the names at
 * their least and compares that with the viewport's width. The last decision and the measured
 * widths are kept, so a resize that leaves the decision as it was sets no widths. A model reset or
 * a new line count clears both, which lets the next refit() apply its result afresh.
 */
#include "reports/report_name_fit.h"

#include "components/column_fit.h"
#include "reports/report_parts.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <algorithm>

namespace vantro {

ReportNameFit::ReportNameFit(QTableView &view, ColumnFit &fit, std::vector<Name> names, int lines)
    : QObject(&view)
    , m_view(view)
    , m_fit(fit)
    , m_names(std::move(names))
    , m_lines(std::max(lines, 1)) {
    view.viewport()->installEventFilter(this);
    // The model must be on the view before this object is made, as only that model's resets are
    // heard.
    if (QAbstractItemModel *model = view.model())
        connect(model, &QAbstractItemModel::modelReset, this, [this] {
            m_wholeWidths.clear();
            m_whole.reset();
            refit();
        });
    refit();
}

void ReportNameFit::setLines(int lines) {
    lines = std::max(lines, 1);
    if (lines == m_lines)
        return;
    m_lines = lines;
    // Widths measured for the old line count no longer hold, and with m_whole empty refit() cannot
    // take its early return.
    m_wholeWidths.clear();
    m_whole.reset();
    refit();
}

int ReportNameFit::wholeWidth(int column) const {
    if (const auto found = m_wholeWidths.find(column); found != m_wholeWidths.end())
        return found->second;
    const QAbstractItemModel *model = m_view.model();
    const int margin = m_view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &m_view) + 1;
    int widest = 0;
    for (const int row : sampledRows(model ? model->rowCount() : 0, ColumnFit::kSampleRows)) {
        const QModelIndex index = model->index(row, column);
        // Runs of white space become single spaces, so each space found below is one possible
        // break.
        const QString text = index.data(Qt::DisplayRole).toString().simplified();
        if (text.isEmpty())
            continue;
        const QVariant font = index.data(Qt::FontRole);
        const QFontMetrics metrics(font.canConvert<QFont>() ? font.value<QFont>() : m_view.font());
        // With words 30, 45 and 35 wide and spaces of 4, one line takes 118; a break after the
        // first word leaves 84, after the second 79, so 79 is kept. A text without spaces keeps
        // its full width.
        int best = metrics.horizontalAdvance(text);
        // On two lines: the break between its words that leaves the longer line shortest.
        if (m_lines > 1)
            for (qsizetype at = text.indexOf(u' '); at > 0; at = text.indexOf(u' ', at + 1))
                best = std::min(best, std::max(metrics.horizontalAdvance(text.left(at)),
                                               metrics.horizontalAdvance(text.mid(at + 1))));
        widest = std::max(widest, best);
    }
    // The cell's margins, and room for the wrapped lines' rounding.
    const int width = widest > 0 ? widest + 2 * margin + 2 * ColumnFit::kRoundingRoom : 0;
    m_wholeWidths[column] = width;
    return width;
}

void ReportNameFit::refit() {
    const QAbstractItemModel *model = m_view.model();
    if (!model || m_names.empty())
        return;
    // What the columns ask for with the names at their least.
    const std::vector<int> &content = m_fit.contentWidths();
    const QVariantList floors = m_view.property(ColumnFit::kLinedUpProperty).toList();
    int needed = 0;
    for (int column = 0; column < model->columnCount(); ++column) {
        if (m_view.isColumnHidden(column))
            continue;
        const QHeaderView &heading = *m_view.horizontalHeader();
        const int own = std::max({size_t(column) < content.size() ? content[size_t(column)] : 0,
                                  column < floors.size() ? floors[column].toInt() : 0,
                                  heading.isHidden() ? 0 : headingNeed(heading, column)});
        const auto name = std::find_if(m_names.begin(), m_names.end(),
                                       [column](const Name &each) { return each.column == column; });
        needed += name != m_names.end() ? std::min(own, name->least) : own;
    }
    // Figures that need 500 beside a name with a least of 120 make 620: in a viewport of 600 the
    // name stands whole, in one of 640 it may shrink to 120.
    const bool whole = needed > m_view.viewport()->width();
    if (m_whole == whole)
        return;
    m_whole = whole;
    for (const Name &name : m_names)
        m_fit.setLeast(name.column, whole ? std::max(name.least, wholeWidth(name.column)) : name.least);
}

bool ReportNameFit::eventFilter(QObject *watched, QEvent *event) {
    // Not while the view is being taken down (it is no longer a table view then).
    if (event->type() == QEvent::Resize && m_view.inherits("QTableView") && watched == m_view.viewport())
        refit();
    return QObject::eventFilter(watched, event);
}

} // namespace vantro
