/*
 * Walks a widget tree and reports widgets that one layout placed but whose rectangles intersect.
 * At each parent the nested layouts are flattened into one list, the widgets on show are compared
 * pair by pair, and the walk then goes down into the child widgets. It reads geometry as it
 * stands, so the root must be shown and settled first.
 */
#include "layout_checks.h"

#include <QLayout>
#include <QStackedLayout>
#include <QWidget>
#include <vector>

namespace vantro::shots {

namespace {

// The widgets that `layout` and the layouts inside it place.
void collectLaidOut(const QLayout *layout, std::vector<QWidget *> &widgets) {
    for (int index = 0; index < layout->count(); ++index) {
        QLayoutItem *item = layout->itemAt(index);
        if (!item)
            continue;
        // Widgets from nested layouts still share one parent, so their rectangles compare
        // directly. A spacer is neither widget nor layout and is passed over.
        if (QWidget *widget = item->widget())
            widgets.push_back(widget);
        else if (const QLayout *inner = item->layout())
            collectLaidOut(inner, widgets);
    }
}

void checkChildren(const QWidget *root, const QWidget *parent, QStringList &found) {
    const QLayout *layout = parent->layout();
    // A stack's pages lie over each other by design; the one on show is checked inside.
    if (layout && !qobject_cast<const QStackedLayout *>(layout)) {
        std::vector<QWidget *> laidOut;
        collectLaidOut(layout, laidOut);
        std::vector<const QWidget *> shown;
        for (const QWidget *widget : laidOut)
            if (widget->isVisibleTo(root) && !widget->isWindow() && widget->width() > 0 &&
                widget->height() > 0)
                shown.push_back(widget);
        // Starting b after a takes each pair once. Rectangles that only touch pass: 10 pixels wide
        // at x 0 and at x 10 is no overlap, at x 9 it is.
        for (std::size_t a = 0; a < shown.size(); ++a)
            for (std::size_t b = a + 1; b < shown.size(); ++b)
                if (shown[a]->geometry().intersects(shown[b]->geometry()))
                    found << QStringLiteral("%1 and %2 in %3")
                                 .arg(describeWidget(shown[a]), describeWidget(shown[b]),
                                      describeWidget(parent));
    }
    // Goes through the children and not the layout's items, so the inside of a widget placed by
    // hand is checked too.
    for (const QObject *child : parent->children()) {
        const auto *widget = qobject_cast<const QWidget *>(child);
        if (widget && !widget->isWindow() && widget->isVisibleTo(root))
            checkChildren(root, widget, found);
    }
}

QString ownName(const QWidget *widget) {
    // A class without Q_OBJECT gives the name of its nearest base that has it.
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

} // namespace

QString describeWidget(const QWidget *widget) {
    QString name = ownName(widget);
    if (widget->objectName().isEmpty())
        for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
            if (!up->objectName().isEmpty()) {
                name += QStringLiteral(" (of %1)").arg(up->objectName());
                break;
            }
    // The position is relative to the parent widget, as in "QLabel (of totals) [8,12 120x24]".
    const QRect at = widget->geometry();
    return name + QStringLiteral(" [%1,%2 %3x%4]").arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
}

QStringList overlappingControls(const QWidget *root) {
    QStringList found;
    checkChildren(root, root, found);
    return found;
}

} // namespace vantro::shots
