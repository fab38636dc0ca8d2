// A table that paints its cells itself (no item view over a model) lists what it shows, so that the
// layout checks read its texts as they read an item view's: each text in sight, the box it is
// drawn in (in its view's coordinates), how it stands in that box and the width it needs whole.
#pragma once

#include <QRect>
#include <QString>
#include <vector>

namespace vantro {

struct PaintedCell {
    QString column; // the heading of the column the text stands in; empty outside the columns
    QString text;
    QRect box;
    Qt::Alignment alignment = Qt::AlignLeft;
    int need = 0;            // the width of the whole text
    bool fixedWidth = false; // cut to a width of its own whatever the room (an ellipsis by design)
    int least = 0;           // the narrowest box the table's layout gives the column
    bool mayCut = false;     // a name that gives way (down to the kit's cut floor) before a figure is cut
};

class PaintedCells {
public:
    virtual ~PaintedCells() = default;
    // The texts in sight, in painting order.
    virtual std::vector<PaintedCell> paintedCells() const = 0;
    // The width of the view the texts are seen through.
    virtual int paintedViewWidth() const = 0;
};

} // namespace vantro
