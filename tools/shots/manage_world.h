// A small signed-in till for the shots of the list and editor screens: boxes in a temporary folder,
// company "c1" and a technician (who holds every right) signed in, the stores, a router over a
// stack that fills the window, and a back end address on 127.0.0.1 that answers nothing, so the
// screens' refreshes stay in their pause while the shot is taken.
#pragma once

#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/page_stack.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "models/company.h"
#include "models/record_types.h"
#include "models/user.h"
#include "net/analytics_service.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shot_fakes.h"
#include "support/platform_fakes.h"

#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace vantro::shots {

class ManageWorld : public QWidget {
public:
    // `fill` stores the shot's records before the stores are made.
    ManageWorld(int width, ToastPresenter &toasts, const std::function<void(db::BoxDatabase &)> &fill = {})
        : m_toasts(toasts) {
        qputenv("VANTRO_BACKEND_URL", "http://127.0.0.1:9");
        m_database.setDirectory(m_dir.path());
        registerRecordAdapters(m_database.registry());
        initializeBoxes(m_database);
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c1");
        company->isSignedIn = true;
        m_database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto user = std::make_shared<User>();
        user->guid = QStringLiteral("u1");
        user->isSignedIn = true;
        user->technician = true;
        m_database.box<User>(QStringLiteral("userBox")).add(user);
        if (fill)
            fill(m_database);
        m_registry = std::make_unique<StoreRegistry>(StoreServices(m_database, m_analytics, m_quiet));
        m_stack = new PageStack(this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_stack);
        m_router = std::make_unique<Router>(*m_stack);
        m_context = std::make_unique<ScreenContext>(
            ScreenContext{*m_registry, *m_router, m_toasts, m_fakes.platform});
        m_router->setContext(m_context.get());
        resize(width, 760);
    }
    ~ManageWorld() override {
        delete m_stack;
        m_router.reset();
        m_registry.reset();
    }

    StoreRegistry &registry() const { return *m_registry; }
    const ScreenContext &context() const { return *m_context; }
    Router &router() const { return *m_router; }
    template <class W> W *push(W *screen) {
        m_router->push(screen);
        return screen;
    }

private:
    ToastPresenter &m_toasts;
    QTemporaryDir m_dir;
    db::BoxDatabase m_database;
    ShotAnalytics m_silent;
    AnalyticsService m_analytics{m_silent};
    ShotToasts m_quiet;
    test::FakePlatformServices m_fakes{m_dir.path()};
    std::unique_ptr<StoreRegistry> m_registry;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ScreenContext> m_context;
    QStackedWidget *m_stack = nullptr;
};

} // namespace vantro::shots
