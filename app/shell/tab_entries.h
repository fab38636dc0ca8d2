// The tab buttons the main navigator's two bars show: Till, Cash Up and Inventory always,
// Suppliers with "Allow Supplier Management", Reports with "Allow Reports" while the till is
// online. Settings has no tab button; the navigation bar's settings button serves it.
#pragma once

#include <QString>
#include <functional>
#include <vector>

class QColor;
class QLabel;
class QObject;
class QWidget;

namespace vantro {

class StoreRegistry;

struct TabEntry {
    int index;
    QString label;
    QString iconName;
};

// The tabs to show now. `caller` is subscribed to the user's permission links, so `redraw` runs
// when they change (see checkPermissionUpdateLive).
std::vector<TabEntry> visibleTabs(StoreRegistry &registry, bool isOnline, QObject *caller,
                                  std::function<void()> redraw);

// Takes a bar's old content out of sight: hidden, out of its parent's layout, its object names
// cleared so that look-ups find the new content, and deleted once control returns to the event
// loop (a click of one of its buttons may be what led to the redraw).
void retireBarContent(QWidget *content);

// A label of the bars and the pending-uploads dialog: the text in the face at `pixelSize` and
// `weight` (a QFont::Weight), in `colour` (the palette's when invalid).
QLabel *shellLabel(const QString &text, int pixelSize, int weight, const QColor &colour, QWidget *parent);

// isOnline of the till's local configuration record; false when there is none.
bool tillIsOnline(StoreRegistry &registry);

} // namespace vantro
