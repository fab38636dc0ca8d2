// The gallery's checks of a shot's layout (main.cpp calls them for every shot).
#pragma once

#include <QStringList>

class QWidget;

namespace vantro::shots {

// Pairs of visible controls that a layout set side by side and that cover each other: siblings in
// the layout of their parent whose rectangles intersect. What a widget places by hand over the
// others (popups, dialogs, toasts, badges, a stack's pages) is an overlay and does not count. One
// line per pair, "A and B in C".
QStringList overlappingControls(const QWidget *root);

// How a widget is named in a check's message: its object name, else its class, and the same of
// its nearest named parent.
QString describeWidget(const QWidget *widget);

} // namespace vantro::shots
