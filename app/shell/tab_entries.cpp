/*
 * Works out which tabs the bars show, and holds small helpers for building and replacing their
 * content. visibleTabs adds the permitted tabs to three fixed ones and passes the redraw on to the
 * permission checks; retireBarContent then clears the old content away for the new.
 */
#include "shell/tab_entries.h"

#include "blocs/local_config_bloc.h"
#include "blocs/store_registry.h"
#include "shell/permissions.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>

namespace vantro {

std::vector<TabEntry> visibleTabs(StoreRegistry &registry, bool isOnline, QObject *caller,
                                  std::function<void()> redraw) {
    std::vector<TabEntry> tabs{{0, QStringLiteral("Till"), QStringLiteral("shopFront")},
                               {1, QStringLiteral("Cash Up"), QStringLiteral("piggyBank")},
                               {2, QStringLiteral("Inventory"), QStringLiteral("package")}};
    // `redraw` is passed as a copy, because the second check below needs it as well.
    if (checkPermissionUpdateLive(registry, QStringLiteral("Allow Supplier Management"), caller, redraw))
        tabs.push_back({3, QStringLiteral("Suppliers"), QStringLiteral("people")});
    // Asked even while offline, so that the caller hears of a change to this permission too.
    const bool reports = checkPermissionUpdateLive(registry, QStringLiteral("Allow Reports"), caller, redraw);
    if (isOnline && reports)
        tabs.push_back({4, QStringLiteral("Reports"), QStringLiteral("chart")});
    return tabs;
}

void retireBarContent(QWidget *content) {
    if (!content)
        return;
    content->hide();
    // Out of the layout at once, so that it takes no space beside its successor until it is
    // deleted.
    if (QWidget *parent = content->parentWidget(); parent && parent->layout())
        parent->layout()->removeWidget(content);
    content->setObjectName(QString());
    // findChildren searches all levels, so nested buttons and labels lose their names too.
    for (QObject *child : content->findChildren<QObject *>())
        child->setObjectName(QString());
    content->deleteLater();
}

QLabel *shellLabel(const QString &text, int pixelSize, int weight, const QColor &colour, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    // An invalid colour leaves the label's palette untouched.
    if (colour.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
    return label;
}

bool tillIsOnline(StoreRegistry &registry) {
    // Only the first record counts, and a null one gives false.
    const auto configs = registry.get<LocalConfigBloc>().localConfigBox().values();
    return !configs.empty() && configs.front() && configs.front()->isOnline;
}

} // namespace vantro
