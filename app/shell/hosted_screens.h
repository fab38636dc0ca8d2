// Screens that a section home hosts inside itself rather than on the route stack, registered by
// name on the router beside the routes, so that a screen folder can show the lists and editors
// of another folder without including it. The root registers them; a home builds them by name.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace vantro {

namespace db {
class BoxObject;
}
class Router;
struct ScreenContext;

// What a home hands a hosted list or editor: the record to edit or show (none: a new one, or
// none kept) and the callbacks the screen may call. A builder passes on those its screen takes.
struct HostedScreenArgs {
    std::shared_ptr<db::BoxObject> record;
    std::function<void(const std::shared_ptr<db::BoxObject> &)> onSelect;
    std::function<void()> onToggleSidebar;
    std::function<void()> onBack;
    std::function<void()> onStartCount;
};

using HostedScreenBuilder =
    std::function<QWidget *(const ScreenContext &context, const HostedScreenArgs &args)>;

// Registers (or replaces) the builder of that name; it lives as long as the router.
void addHostedScreen(Router &router, const QString &name, HostedScreenBuilder builder);
bool hasHostedScreen(const Router &router, const QString &name);
// The screen, built with the context (on whose router it was registered); none for a name that
// nobody registered.
QWidget *buildHostedScreen(const ScreenContext &context, const QString &name, const HostedScreenArgs &args);

} // namespace vantro
