// The loading page end to end, from its creation to "/home", over the stand-in back end on
// 127.0.0.1, each run into new, empty box files:
//
//   Demo business: the seed of tools/demo-backend (its catalogue, users, settings and stock).
//   Large catalogue: the demo business with 100,000 further products and their barcodes.
//
// The back end's records are made before the timing starts. The debug log is off.
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "models/company.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/user.h"
#include "net/analytics_service.h"
#include "net/flavor.h"
#include "platform/analytics.h"
#include "platform/json.h"
#include "platform/toasts.h"
#include "quiet_services.h"
#include "root/loading_screen.h"
#include "shell/local_database.h"
#include "shell/placeholder_screen.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "support/backend_data.h"
#include "support/fake_backend.h"
#include "support/platform_fakes.h"

#include <QApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

using namespace vantro;

namespace {

constexpr int kLargeCatalogue = 100000;



class SilentSink final : public ToastSink {
public:
    void present(const Toast &) override {}
};

Json demoSeed() {
    QFile file(QStringLiteral(VANTRO_DEMO_SEED));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("The demo seed is missing");
    return parseJson(file.readAll());
}

// The back end with the demo business, and optionally the large catalogue beside it.
struct Backend {
    test::FakeBackend server;
    QString company;
    QString site;
    QString user;

    explicit Backend(bool large) {
        const Json seed = demoSeed();
        server.data().load(seed);
        company = QString::fromStdString(seed.value("company", std::string()));
        site = QString::fromStdString(seed["collections"]["sites"][0].value("guid", std::string()));
        user = QString::fromStdString(seed["collections"]["users"][0].value("guid", std::string()));
        server.addReadEndpoints();
        server.addWriteEndpoints();
        server.addDeviceStoreEndpoints();
        server.route(QStringLiteral("GET"), QStringLiteral("/health"), test::Answer::json(200, "{}"));
        if (!large)
            return;
        const std::string cguid = company.toStdString();
        for (int i = 0; i < kLargeCatalogue; ++i) {
            const std::string n = std::to_string(i);
            server.data().put(QStringLiteral("products"), Json{{"guid", "bulk-" + n},
                                                               {"cguid", cguid},
                                                               {"name", "Bulk product " + n},
                                                               {"live", 1},
                                                               {"sku", "BULK-" + n},
                                                               {"cost", "10.00"},
                                                               {"sell", "15.00"},
                                                               {"vat", "15.00"},
                                                               {"type", 1},
                                                               {"unit", "each"}});
            server.data().put(QStringLiteral("barcodes"),
                              Json{{"guid", "bulk-code-" + n},
                                   {"cguid", cguid},
                                   {"pguid", "bulk-" + n},
                                   {"barcode", std::to_string(7000000000000LL + i)}});
        }
    }
};

// One till signed in to the demo business, with a root stack whose "/home" is a plain page.
struct Till {
    QTemporaryDir dir;
    db::BoxDatabase database;
    bench::QuietAnalytics analyticsLayer;
    AnalyticsService analytics{analyticsLayer};
    bench::QuietToasts toasts;
    SilentSink sink;
    ToastPresenter presenter{sink};
    test::FakeDeviceInfoService deviceService;
    DeviceInfo deviceInfo{deviceService};
    test::FakeImagePicker imagePicker;
    test::RecordingFileSaver fileSaver;
    test::FixedDocumentsFolder documents{QDir::tempPath()};
    test::RecordingFileOpener fileOpener;
    PlatformServices platform{deviceInfo, imagePicker, fileSaver, documents, fileOpener};
    std::unique_ptr<StoreRegistry> registry;
    QStackedWidget stack;
    std::unique_ptr<Router> router;
    std::unique_ptr<ScreenContext> context;

    explicit Till(const Backend &backend) {
        database.setDirectory(dir.path());
        registerRecordAdapters(database.registry());
        initializeBoxes(database);
        auto company = std::make_shared<Company>();
        company->guid = backend.company;
        company->name = QStringLiteral("Demo");
        company->live = 1;
        company->OnBoarded = 1;
        company->isSignedIn = true;
        database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto site = std::make_shared<Site>();
        site->guid = backend.site;
        site->cguid = backend.company;
        site->name = QStringLiteral("Demo site");
        site->live = 1;
        site->isSignedIn = true;
        database.box<Site>(QStringLiteral("siteBox")).add(site);
        auto user = std::make_shared<User>();
        user->guid = backend.user;
        user->fname = QStringLiteral("Demo");
        user->email = QStringLiteral("demo@example.com");
        user->isSignedIn = true;
        database.box<User>(QStringLiteral("userBox")).add(user);
        registry = std::make_unique<StoreRegistry>(StoreServices{database, analytics, toasts});
        router = std::make_unique<Router>(stack);
        context = std::make_unique<ScreenContext>(ScreenContext{*registry, *router, presenter, platform});
        router->setContext(context.get());
        router->addRoute(QStringLiteral("/home"), [](const ScreenContext &) -> QWidget * {
            return new PlaceholderScreen(QStringLiteral("Home"));
        });
        router->addRoute(QStringLiteral("/loading"),
                         [](const ScreenContext &c) -> QWidget * { return new LoadingScreen(c); });
    }
    ~Till() {
        while (stack.count() > 0)
            delete stack.widget(0);
        QTest::qWait(50);
    }
};

void runLoading(benchmark::State &state, bool large) {
    Backend backend(large);
    for (auto _ : state) {
        state.PauseTiming();
        auto till = std::make_unique<Till>(backend);
        state.ResumeTiming();
        till->router->pushNamed(QStringLiteral("/loading"));
        const bool done = QTest::qWaitFor(
            [&till] { return till->router->routeNames() == QStringList{QStringLiteral("/home")}; }, 600000);
        if (!done)
            state.SkipWithError("the loading page did not reach /home");
        state.PauseTiming();
        till.reset();
        state.ResumeTiming();
    }
}

void BM_LoadingDemoBusiness(benchmark::State &state) {
    runLoading(state, false);
}
BENCHMARK(BM_LoadingDemoBusiness)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LoadingLargeCatalogue(benchmark::State &state) {
    runLoading(state, true);
}
BENCHMARK(BM_LoadingLargeCatalogue)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setCurrentFlavor(Flavor::qa);
    QLoggingCategory::setFilterRules(QStringLiteral("vantro.app.debug=false\nvantro.app.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
