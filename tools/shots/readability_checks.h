// The gallery's checks of what a reader meets on a shot (main.cpp calls them for every shot), each
// fault one line:
// - a scroll bar on show with under 8 px of travel: its range (maximum - minimum, a bar of range 0
//   counted too) mapped to the bar's length as its handle moves along it;
// - a text under 4.5:1 of contrast, read from the painted picture (textContrastFaults);
// - a notice (a toast, the bottom message bar, a notice or banner) lying over a figure of its window
//   (an amount or a count in a label or a number field, or the rows of a table) that is in sight
//   beneath it;
// - a report's table body under 40 % of the height of its page at the window's opening width.
#pragma once

#include <QStringList>
#include <optional>

class QImage;
class QWidget;

namespace vantro::shots {

QStringList shortScrollBars(const QWidget *root);

// Every text in sight of `target` as `painted` shows it (`target` rendered at its top left): the
// texts of labels, buttons, fields (text or placeholder), and the cells and headings of tables.
// Each text's colour is read from its pixels: the most frequent colour of its box is the
// background; the box is cut at its blank rows and columns into single texts (a chip or pill
// inside is read against its own fill), and a text's colour is the pixel farthest in contrast from
// the background among its strokes, a fiftieth of the farthest passed over so that a stray pixel
// does not decide. The kit's texts hold their full colour in the cores of their strokes, so that a
// text reads the colour it is set in. The brand green keeps its contrast (keptColours in the .cpp).
// Disabled and read-only texts count: a user must read them.
// The check is made to miss rather than to invent: what cannot be told from a text is passed over
// (an icon beside it, a picture, a rule or a dash, a button's outline and rounded corners, the
// half-seen rows at a table's edge), and so is a text that another widget covers (a dialog's veil,
// a notice) where it stands, and the part of a box that another widget covers.
struct ContrastFaults {
    QStringList faults;
    // Texts on a colour a shop picks for its categories and records (a product's tile, a
    // record's picture): the shop's colours, not the theme's.
    QStringList onRecordColours;
};
ContrastFaults textContrastFaults(const QWidget *target, const QImage &painted);

QStringList noticesOverFigures(const QWidget *root);

// Only at the window's opening width (1280); a report without rows has no body to weigh.
QStringList shortReportBodies(const QWidget *root, std::optional<int> givenWidth);

} // namespace vantro::shots
