/*
 * Keeps a table of screen builders by name as a child object of the router. Registering creates
 * the table when it is first needed, and the other functions look it up again on each call, so
 * there is no global state and two routers do not share entries.
 */
#include "shell/hosted_screens.h"

#include "shell/router.h"
#include "shell/screen_context.h"

#include <QObject>
#include <map>

namespace vantro {

namespace hosted_screens_detail {

const QString kTableName = QStringLiteral("hostedScreens");

// The builders of one router, held as its child.
class HostedScreenTable final : public QObject {
public:
    explicit HostedScreenTable(QObject *parent)
        : QObject(parent) {
        setObjectName(kTableName);
    }
    std::map<QString, HostedScreenBuilder> builders;
};

// Looks up by object name and then casts, because the table class has no Q_OBJECT for findChild()
// to match its type by. Just the router's direct children are searched.
HostedScreenTable *tableOf(const Router &router) {
    return dynamic_cast<HostedScreenTable *>(
        router.findChild<QObject *>(kTableName, Qt::FindDirectChildrenOnly));
}

} // namespace hosted_screens_detail

namespace hsd = hosted_screens_detail;

void addHostedScreen(Router &router, const QString &name, HostedScreenBuilder builder) {
    hsd::HostedScreenTable *table = hsd::tableOf(router);
    // The router becomes the parent, so it deletes the table and the builders with it.
    if (!table)
        table = new hsd::HostedScreenTable(&router);
    table->builders[name] = std::move(builder);
}

bool hasHostedScreen(const Router &router, const QString &name) {
    const hsd::HostedScreenTable *table = hsd::tableOf(router);
    return table && table->builders.contains(name);
}

QWidget *buildHostedScreen(const ScreenContext &context, const QString &name, const HostedScreenArgs &args) {
    const hsd::HostedScreenTable *table = hsd::tableOf(context.router);
    if (!table)
        return nullptr;
    const auto builder = table->builders.find(name);
    // An empty builder is treated like an unknown name, since calling an empty std::function
    // throws. hasHostedScreen() still answers true for such an entry.
    if (builder == table->builders.end() || !builder->second)
        return nullptr;
    return builder->second(context, args);
}

} // namespace vantro
