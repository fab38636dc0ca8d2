// The application component: the root navigation stack with the table of named routes, the home
// page (sign-in) at its bottom, the back request, and in the production flavour the screen-view
// reporter that tells analytics about each named page that comes to the top.
#pragma once

#include "net/flavor.h"
#include "shell/screen_context.h"

#include <QWidget>
#include <memory>

class QStackedWidget;

namespace vantro {

class AnalyticsService;

class AppComponent : public QWidget {
    Q_OBJECT
public:
    // The home route, the first page of the root stack.
    static const QString homeRoute;

    // Everything given must outlive the component.
    AppComponent(StoreRegistry &registry, ToastPresenter &toasts, PlatformServices &platform,
                 AnalyticsService &analytics, Flavor flavor, QWidget *parent = nullptr);
    ~AppComponent() override;

    Router &router() const { return *m_router; }
    const ScreenContext &context() const { return *m_context; }
    QStackedWidget &rootStack() const { return *m_stack; }

    // The named routes and the screens they build.
    static void addRoutes(Router &router);
    // The screens that the Inventory home hosts from the catalogue, product and stock-take
    // folders, and the statement reports of the settings' customers list (part of addRoutes).
    static void addScreenBuilders(Router &router);

private:
    QStackedWidget *m_stack;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ScreenContext> m_context;
};

// "Vantro 2.0", or "Vantro 2.0 QA" in the qa flavour.
QString windowTitle(Flavor flavor);

} // namespace vantro
