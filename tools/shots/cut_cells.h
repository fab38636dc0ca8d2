// The gallery's check of cut texts: in every shown table of a shot, a cell's or a heading's text
// that does not fit its column (it is cut with an ellipsis) while the table has the width to show
// it whole (free width beside its columns, or room to spare in its other columns) is a fault. A
// table that paints its own cells (PaintedCells) faces the same check, and a text of it that stands
// past the edge of its view while its columns have the room to bring it in is cut too.
#pragma once

class QString;
class QTextStream;
class QWidget;

namespace vantro::shots {

// Prints one line per cut text (naming the shot, the table, the column and the text) and returns
// how many there are.
int reportCutCells(const QString &shot, const QWidget *root, QTextStream &out);

} // namespace vantro::shots
