/*
 * Sets up table views that only display, and answers a model's header requests for them from a
 * fixed list of headings.
 */
#include "components/page_table.h"

#include "components/theme/font_scale.h"

#include <QHeaderView>
#include <QTableView>

namespace vantro {

void setPaintedTableLook(QTableView &view) {
    view.setSelectionMode(QAbstractItemView::NoSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setFocusPolicy(Qt::NoFocus);
    view.setShowGrid(false);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.verticalHeader()->hide();
    view.horizontalHeader()->setHighlightSections(false);
    view.horizontalHeader()->setFixedHeight(44);
}

QVariant pageTableHeading(std::initializer_list<const char *> headings, int columns, int firstRightAligned,
                          int section, Qt::Orientation orientation, int role) {
    // The section must lie within both the layout's columns and the list, which may differ in
    // length. The negative test comes first because a cast to size_t would turn -1 into a huge
    // number.
    if (orientation != Qt::Horizontal || section < 0 || section >= columns ||
        size_t(section) >= headings.size())
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(headings.begin()[section]);
    // With firstRightAligned 2, sections 0 and 1 stand left and those from 2 on stand right. The
    // flags are stored as a plain int in the variant.
    if (role == Qt::TextAlignmentRole)
        return int((section >= firstRightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role == Qt::FontRole)
        return kitFont(15, QFont::Medium);
    return {};
}

} // namespace vantro
