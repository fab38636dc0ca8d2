// The settings screen (wide, at 1200 closed and open, narrow with its panel open; online and
// offline), the account section and the support section at three widths, over a small till of
// their own (boxes in a temporary folder) whose signed-in user may do everything.
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "gallery.h"
#include "models/company.h"
#include "models/local_config.h"
#include "models/record_types.h"
#include "models/user.h"
#include "net/analytics_service.h"
#include "settings/account_settings_screen.h"
#include "settings/settings_screen.h"
#include "settings/support_details_screen.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shot_fakes.h"
#include "support/platform_fakes.h"

#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace vantro::shots {

namespace {

class SettingsWorld : public QWidget {
public:
    SettingsWorld(bool online, int width, ToastPresenter &toasts, int height = 760)
        : m_toasts(toasts) {
        qputenv("VANTRO_BACKEND_URL", "http://127.0.0.1:9");
        m_database.setDirectory(m_dir.path());
        registerRecordAdapters(m_database.registry());
        initializeBoxes(m_database);
        fill(online);
        m_fakes.deviceService.facts = {{QStringLiteral("computerName"), QStringLiteral("Front Counter")},
                                       {QStringLiteral("hostName"), QStringLiteral("till-01")},
                                       {QStringLiteral("arch"), QStringLiteral("x86_64")},
                                       {QStringLiteral("model"), QStringLiteral("OptiPlex 3000")},
                                       {QStringLiteral("kernelVersion"), QStringLiteral("6.1.0-18-amd64")},
                                       {QStringLiteral("activeCPUs"), 4},
                                       {QStringLiteral("memorySize"), qint64(8589934592)},
                                       {QStringLiteral("cpuFrequency"), QVariant()}};
        m_registry = std::make_unique<StoreRegistry>(StoreServices(m_database, m_analytics, m_quiet));
        m_stack = new QStackedWidget(this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_stack);
        m_router = std::make_unique<Router>(*m_stack);
        m_context = std::make_unique<ScreenContext>(
            ScreenContext{*m_registry, *m_router, m_toasts, m_fakes.platform});
        m_router->setContext(m_context.get());
        resize(width, height);
    }
    ~SettingsWorld() override {
        delete m_stack;
        m_router.reset();
        m_registry.reset();
    }

    SettingsScreen *openSettings(std::optional<int> section) {
        settings = new SettingsScreen(*m_context, section);
        m_router->push(settings);
        return settings;
    }
    void openAccount() {
        m_router->push(new AccountSettingsScreen(*m_context, [] {}));
    }
    void openSupport() {
        support = new SupportDetailsScreen(*m_context, [] {});
        m_router->push(support);
    }

    SettingsScreen *settings = nullptr;
    SupportDetailsScreen *support = nullptr;

private:
    void fill(bool online) {
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c1");
        company->name = QStringLiteral("Karoo Farm Stall");
        company->tradingAs = QStringLiteral("Karoo Farms");
        company->countryCode = QStringLiteral("ZA");
        company->isSignedIn = true;
        m_database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto user = std::make_shared<User>();
        user->guid = QStringLiteral("u1");
        user->cguid = company->guid;
        user->isSignedIn = true;
        user->technician = true;
        m_database.box<User>(QStringLiteral("userBox")).add(user);
        auto config = std::make_shared<VLocalConfig>();
        config->isOnline = online;
        m_database.box<VLocalConfig>(QStringLiteral("localConfigBox")).add(config);
    }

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

// Opens the sidebar and waits for its slide.
QWidget *withSidebarOpen(QWidget *built) {
    auto *world = static_cast<SettingsWorld *>(built);
    world->settings->toggleSidebar();
    QTest::qWait(500);
    return world;
}

} // namespace

void addSettingsShots(std::vector<Shot> &shots) {
    for (const bool online : {true, false}) {
        const QString state = online ? QStringLiteral("online") : QStringLiteral("offline");
        struct Layout {
            int width;
            bool open;
        };
        for (const Layout layout :
             {Layout{1300, false}, Layout{1200, false}, Layout{1200, true}, Layout{900, true}}) {
            const QString name = QStringLiteral("settings-%1-%2%3")
                                     .arg(state)
                                     .arg(layout.width)
                                     .arg(layout.open ? QStringLiteral("-open") : QString());
            Shot shot{name, [online, layout](ToastPresenter &toasts) -> QWidget * {
                          auto *world = new SettingsWorld(online, layout.width, toasts);
                          world->openSettings(std::nullopt);
                          return world;
                      }};
            if (layout.open)
                shot.capture = withSidebarOpen;
            shots.push_back(shot);
        }
    }
    shots.push_back({QStringLiteral("settings-account-1300"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *world = new SettingsWorld(true, 1300, toasts);
                         world->openSettings(SettingsScreen::account);
                         return world;
                     }});
    shots.push_back({QStringLiteral("settings-account-900"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *world = new SettingsWorld(true, 900, toasts);
                         world->openAccount();
                         return world;
                     }});
    for (const int width : {1300, 1000, 700}) {
        shots.push_back(
            {QStringLiteral("settings-support-%1").arg(width), [width](ToastPresenter &toasts) -> QWidget * {
                 auto *world = new SettingsWorld(true, width, toasts);
                 world->openSupport();
                 return world;
             }});
    }
    // The whole page, down to the device details.
    shots.push_back({QStringLiteral("settings-support-whole-1000"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *world = new SettingsWorld(true, 1000, toasts, 1500);
                         world->openSupport();
                         return world;
                     }});
    shots.push_back({QStringLiteral("settings-support-share-dialog"),
                     [](ToastPresenter &toasts) -> QWidget * {
                         auto *world = new SettingsWorld(true, 1000, toasts);
                         world->openSupport();
                         return world;
                     },
                     [](QWidget *built) -> QWidget * {
                         auto *world = static_cast<SettingsWorld *>(built);
                         world->support->shareAccess();
                         QTest::qWait(600);
                         return world;
                     }});
    shots.push_back(
        {QStringLiteral("settings-support-in-screen-1300"), [](ToastPresenter &toasts) -> QWidget * {
             auto *world = new SettingsWorld(true, 1300, toasts);
             world->openSettings(SettingsScreen::support);
             return world;
         }});
}

} // namespace vantro::shots
