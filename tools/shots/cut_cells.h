// The gallery's check of cut texts: in every shown table of a shot, a cell's or a heading's text
// that does not fit its column (it is cut with an ellipsis) while the table has the width to show
// it whole (free width beside its columns, or room to spare in its other columns) is a fault. A
// table that paints its own cells (PaintedCells) faces the same check, and a text of it that stands
// past the edge of its view while its columns have the room to bring it in is cut too. A painted
// body that scrolls up and down is read to its end. A column that takes width with neither heading
// nor text is a fault, and so is any table that scrolls sideways on a screen 1440 wide or wider.
// Names give way before figures: a table that scrolls figures out of sight while its cut names
// (texts set to the left) could give that width, down to the least width of a cut name, is a
// fault at any width; and so are two different texts of one column that read the same once cut
// (variants that differ only at their ends).
#pragma once

#include <QStringList>
#include <optional>

class QString;
class QTextStream;
class QWidget;

namespace vantro::shots {

// Prints one line per fault (naming the shot, the table, the column and the text) and returns how
// many there are. `givenWidth`: the width of the screen the shot stands for, when it was given one.
int reportCutCells(const QString &shot, QWidget *root, QTextStream &out, std::optional<int> givenWidth = {});

// Tables that scroll their figures sideways, the bar on show, while they cut a text (a heading, or
// a name with an ellipsis where it could wrap or give way): one line each.
QStringList cutWhileScrolling(const QWidget *root);

} // namespace vantro::shots
