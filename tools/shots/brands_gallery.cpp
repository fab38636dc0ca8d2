// The brands list (with rows, loading and empty, at three widths), the brand editor (new and
// stored, wide and narrow) and its delete dialog, over a small till of their own (boxes in a
// temporary folder). The shots are taken before the refresh's 2-second pause ends.
#include "blocs/brand_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "catalogue/brand_editor_screen.h"
#include "catalogue/brands_manage_screen.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "gallery.h"
#include "manage/list_frame.h"
#include "models/brand.h"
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
#include <QTest>
#include <QVBoxLayout>

namespace vantro::shots {

namespace {

class BrandsWorld : public QWidget {
public:
    BrandsWorld(bool withBrands, int width, ToastPresenter &toasts)
        : m_toasts(toasts) {
        qputenv("VANTRO_BACKEND_URL", "http://127.0.0.1:9");
        m_database.setDirectory(m_dir.path());
        registerRecordAdapters(m_database.registry());
        initializeBoxes(m_database);
        fill(withBrands);
        m_registry = std::make_unique<StoreRegistry>(StoreServices(m_database, m_analytics, m_quiet));
        m_stack = new QStackedWidget(this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_stack);
        m_router = std::make_unique<Router>(*m_stack);
        m_context = std::make_unique<ScreenContext>(
            ScreenContext{*m_registry, *m_router, m_toasts, m_fakes.platform});
        m_router->setContext(m_context.get());
        resize(width, 760);
    }
    ~BrandsWorld() override {
        delete m_stack;
        m_router.reset();
        m_registry.reset();
    }

    BrandsManageScreen *openList() {
        auto *screen = new BrandsManageScreen(*m_context, {}, {});
        m_router->push(screen);
        return screen;
    }
    BrandEditorScreen *openEditor(bool stored) {
        std::shared_ptr<Brand> brand;
        if (stored) {
            for (const auto &each : m_registry->get<BrandBloc>().brandBox().values())
                if (each->name == QLatin1String("Mountain Roast"))
                    brand = each;
        } else {
            brand = std::make_shared<Brand>();
            m_registry->get<BrandBloc>().brandBox().add(brand);
        }
        editor = new BrandEditorScreen(
            *m_context, brand, [] {}, [] {});
        m_router->push(editor);
        return editor;
    }

    BrandEditorScreen *editor = nullptr;

private:
    void fill(bool withBrands) {
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c1");
        company->isSignedIn = true;
        m_database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto user = std::make_shared<User>();
        user->guid = QStringLiteral("u1");
        user->isSignedIn = true;
        user->technician = true;
        m_database.box<User>(QStringLiteral("userBox")).add(user);
        if (!withBrands)
            return;
        const char *names[] = {"Mountain Roast",   "Karoo Farms",
                               "Blue Crane Dairy", "Cape Bakery",
                               "Sunny Citrus",     "Umhlanga Spice Company of Fine Blends and Rubs",
                               "artisan bites",    "Zebra Snacks"};
        int i = 0;
        for (const char *name : names) {
            auto brand = std::make_shared<Brand>();
            brand->guid = QStringLiteral("b%1").arg(i);
            brand->cguid = company->guid;
            brand->name = QString::fromLatin1(name);
            brand->live = i++ % 4 == 3 ? QStringLiteral("0") : QStringLiteral("1");
            brand->isSynced = brand->isUploaded = true;
            brand->createdAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
            m_database.box<Brand>(QStringLiteral("brandBox")).add(brand);
        }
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

} // namespace

void addBrandShots(std::vector<Shot> &shots) {
    for (const int width : {1400, 1100, 560}) {
        shots.push_back(
            {QStringLiteral("brands-list-%1").arg(width), [width](ToastPresenter &toasts) -> QWidget * {
                 auto *world = new BrandsWorld(true, width, toasts);
                 world->openList();
                 return world;
             }});
        shots.push_back({QStringLiteral("brands-list-loading-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new BrandsWorld(true, width, toasts);
                             world->openList()->frame().setLoading(true);
                             return world;
                         }});
        shots.push_back(
            {QStringLiteral("brands-list-empty-%1").arg(width), [width](ToastPresenter &toasts) -> QWidget * {
                 auto *world = new BrandsWorld(false, width, toasts);
                 world->openList();
                 return world;
             }});
    }
    for (const int width : {1400, 560}) {
        for (const bool stored : {false, true}) {
            shots.push_back({QStringLiteral("brand-editor-%1-%2").arg(stored ? "stored" : "new").arg(width),
                             [width, stored](ToastPresenter &toasts) -> QWidget * {
                                 auto *world = new BrandsWorld(true, width, toasts);
                                 world->openEditor(stored);
                                 return world;
                             }});
        }
    }
    shots.push_back({QStringLiteral("brand-delete-dialog"),
                     [](ToastPresenter &toasts) -> QWidget * {
                         auto *world = new BrandsWorld(true, 1100, toasts);
                         world->openEditor(true);
                         return world;
                     },
                     [](QWidget *built) -> QWidget * {
                         auto *world = static_cast<BrandsWorld *>(built);
                         world->editor->askToDelete();
                         QTest::qWait(600);
                         return world;
                     }});
}

} // namespace vantro::shots
