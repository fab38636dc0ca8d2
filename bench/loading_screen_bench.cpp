// The loading page end to end, from its creation to "/home", over the stand-in back end on
// 127.0.0.1, each run into new, empty box files:
//
//   Demo business: the seed of tools/demo-backend (its catalogue, users, settings and stock).
//   Large catalogue: the demo business with 100,000 further products and their barcodes.
//   Restart/<staff>: a start of the till after its first load (new stores over the box files the
//   first load left, nothing kept in memory), up to "/home", with <staff> users beside the demo
//   business's three, each with a PIN that did not change since. Its counters: users_step_ms, the
//   "users" step of the page, and derivations, the PINs derived during the start.
//   Demo back end: the demo back end program itself, started with generated products, in a process
//   of its own, as a till meets it: the figure of the first load of a large catalogue end to end,
//   up to the App's own main navigator (its Till tab) made and drawn at 1400 x 900. Its counters
//   give the longest turn of the UI thread during the load (longest_turn_ms: the window neither
//   paints nor answers for that long; busiest_turn_cpu_ms, the most processor time the UI thread
//   spent in one turn, which a busy machine does not lengthen) and the process's peak memory during
//   it (peak_mb, MiB), with what was resident as the load started (resident_before_mb: the bench's
//   own till and Qt, which the real program's differ from) and the peak less that (load_growth_mb,
//   what the load itself adds: the real program's peak is about its resident memory at the sign-in
//   screen plus this).
//   It runs at 100,000 and at 1,000,000 generated products (DemoBackEnd/100000 and /1000000);
//   VANTRO_BENCH_PRODUCTS sets the one number to run instead (VANTRO_BENCH_PRODUCTS=1000000
//   build-bench/bench/loading_screen_bench --benchmark_filter=DemoBackEnd).
//   First load with staff/<staff>: the demo back end program seeded with the demo business, whose
//   users have no PIN, and <staff> users beside them with one each, and 10,000 generated products
//   (VANTRO_BENCH_STAFF_PRODUCTS), loaded as above up to the App's main navigator, which is then
//   drawn again every 16 ms (as a window the cashier works in) until every PIN the load brought is
//   derived, and for at least a second. Its counters: longest_turn_ms and busiest_turn_cpu_ms from
//   the load's start until then, after_home_longest_turn_ms of the time after "/home" alone (the
//   PINs still being derived beside the drawing), pins_settled_ms from "/home" until the last PIN
//   is stored, derivations, and peak_mb, the till's peak memory over all of it (to hold against
//   the first load without staff, /0).
//   Restart of a large catalogue: a start of the till after a first load from the demo back end
//   program with the generated products (VANTRO_BENCH_PRODUCTS, 100,000 unless set), up to "/home".
//   Its counters: longest_turn_ms and busiest_turn_cpu_ms of the restart; bar_still_ms, the longest
//   the loading bar stood still during it, and first_load_bar_still_ms the same of the first load;
//   then, with the retry's watch started as the main screen starts it and the loop left to run for
//   VANTRO_BENCH_UNSENT_WAIT_MS (5,000 unless set; the till waits 30 s), waiting_longest_turn_ms,
//   the longest turn meanwhile, and unsent_count_ms, the first count of the unsent records (one
//   turn of the retry); then refetch_writes_ms, the writes of a large re-fetch (six in ten of the
//   products stored again, 500 a write), and unsent_after_refetch_ms, the count after it.
//   VANTRO_BENCH_TELL_TURNS set: every turn over 40 ms and every stretch over 0.7 s in which the
//   bar stood still are told on stderr, with the step they fell in.
//
// The back end's records are made before the timing starts. The debug log is off.
#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "support/async.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"
#include "blocs/store_services.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "models/company.h"
#include "models/product.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/user.h"
#include "net/analytics_service.h"
#include "net/flavor.h"
#include "platform/analytics.h"
#include "platform/json.h"
#include "platform/toasts.h"
#include "load_watch.h"
#include "quiet_services.h"
#include "root/app_main.h"
#include "world_size.h"
#include "root/app_component.h"
#include "root/loading_screen.h"
#include "shell/local_database.h"
#include "shell/offline_recheck.h"
#include "shell/placeholder_screen.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shell/transition_page.h"
#include "support/backend_data.h"
#include "support/event_wait.h"
#include "support/fake_backend.h"
#include "support/platform_fakes.h"
#include "sync/unsent_records.h"
#include "platform/memory_arenas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QLoggingCategory>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace vantro;

namespace {

constexpr int kLargeCatalogue = 100000;
constexpr int kMillion = 1000000;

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

// A seed's first site and first user.
std::pair<QString, QString> siteAndUserOf(const Json &seed) {
    return {QString::fromStdString(seed["collections"]["sites"][0].value("guid", std::string())),
            QString::fromStdString(seed["collections"]["users"][0].value("guid", std::string()))};
}

std::pair<QString, QString> demoSiteAndUser() {
    return siteAndUserOf(demoSeed());
}

// The back end with the demo business, and optionally the large catalogue beside it.
struct Backend {
    test::FakeBackend server;
    QString company;
    QString site;
    QString user;

    explicit Backend(bool large, int staff = 0) {
        const Json seed = demoSeed();
        server.data().load(seed);
        company = QString::fromStdString(seed.value("company", std::string()));
        std::tie(site, user) = siteAndUserOf(seed);
        server.addReadEndpoints();
        server.addWriteEndpoints();
        server.addDeviceStoreEndpoints();
        server.route(QStringLiteral("GET"), QStringLiteral("/health"), test::Answer::json(200, "{}"));
        for (int i = 0; i < staff; ++i)
            server.data().put(QStringLiteral("users"), Json{{"guid", "staff-" + std::to_string(i)},
                                                            {"cguid", company.toStdString()},
                                                            {"fname", "Staff " + std::to_string(i)},
                                                            {"email", "staff" + std::to_string(i) + "@example.com"},
                                                            {"live", 1},
                                                            {"login_pin", std::to_string(5000 + i)}});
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

// One till signed in to the demo business, with a root stack whose "/home" is a plain page, or
// with the App's own routes.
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

    explicit Till(const Backend &backend)
        : Till(backend.company, backend.site, backend.user) {}

    // boxesIn: the directory of the box files (none: a new one of its own); restart: they hold an
    // earlier till's records, opened as they are.
    Till(const QString &companyGuid, const QString &siteGuid, const QString &userGuid, bool appRoutes = false,
         const QString &boxesIn = {}, bool restart = false) {
        database.setDirectory(boxesIn.isEmpty() ? dir.path() : boxesIn);
        registerRecordAdapters(database.registry());
        initializeBoxes(database);
        if (restart) {
            makeStores(appRoutes);
            return;
        }
        auto company = std::make_shared<Company>();
        company->guid = companyGuid;
        company->name = QStringLiteral("Demo");
        company->live = 1;
        company->OnBoarded = 1;
        company->isSignedIn = true;
        database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto site = std::make_shared<Site>();
        site->guid = siteGuid;
        site->cguid = companyGuid;
        site->name = QStringLiteral("Demo site");
        site->live = 1;
        site->isSignedIn = true;
        database.box<Site>(QStringLiteral("siteBox")).add(site);
        auto user = std::make_shared<User>();
        user->guid = userGuid;
        user->fname = QStringLiteral("Demo");
        user->email = QStringLiteral("demo@example.com");
        user->isSignedIn = true;
        database.box<User>(QStringLiteral("userBox")).add(user);
        makeStores(appRoutes);
    }

    void makeStores(bool appRoutes) {
        registry = std::make_unique<StoreRegistry>(StoreServices{database, analytics, toasts});
        router = std::make_unique<Router>(stack);
        context = std::make_unique<ScreenContext>(ScreenContext{*registry, *router, presenter, platform});
        router->setContext(context.get());
        if (appRoutes) {
            AppComponent::addRoutes(*router);
            stack.resize(1400, 900);
            return;
        }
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

// The demo back end program with the generated products; VANTRO_BACKEND_URL points at it while
// it runs.
class DemoBackendProcess {
public:
    // seed: a business in the form of the demo seed, in place of the built-in one.
    explicit DemoBackendProcess(int products, const QString &seed = {}) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--products"),
                              QString::number(products)};
        if (!seed.isEmpty())
            arguments << QStringLiteral("--seed") << seed;
        m_process.start(QStringLiteral(VANTRO_DEMO_BACKEND), arguments);
        // The address, then the company.
        QStringList lines;
        (void)QTest::qWaitFor(
            [&] {
                while (m_process.canReadLine())
                    lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
                return lines.size() >= 2 || m_process.state() == QProcess::NotRunning;
            },
            120000);
        if (lines.size() < 2)
            qFatal("The demo back end did not start");
        baseUrl = lines[0];
        company = lines[1];
        m_previousUrl = qgetenv(kBackendUrlVariable);
        qputenv(kBackendUrlVariable, baseUrl.toUtf8());
    }
    ~DemoBackendProcess() {
        qputenv(kBackendUrlVariable, m_previousUrl);
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

    QString baseUrl;
    QString company;

private:
    QProcess m_process;
    QByteArray m_previousUrl;
};

// Handles every event as it comes (QTest::qWaitFor sleeps between turns) until the loading page has
// led to /home.
bool reachesHome(Till &till, int limitMs = 600000) {
    return test::waitFor(
        [&till] { return till.router->routeNames() == QStringList{QStringLiteral("/home")}; }, limitMs);
}

void BM_LoadingFromTheDemoBackEnd(benchmark::State &state) {
    const auto [site, user] = demoSiteAndUser();
    DemoBackendProcess backend(int(state.range(0)));
    bench::LoadWatch watch;
    for (auto _ : state) {
        state.PauseTiming();
        auto till = std::make_unique<Till>(backend.company, site, user, true);
        till->stack.show();
        state.ResumeTiming();
        const double residentBeforeMb = bench::LoadWatch::residentMemoryMb();
        watch.start();
        till->router->pushNamed(QStringLiteral("/loading"));
        const bool done = reachesHome(*till, 1800000);
        watch.stop();
        if (!done)
            state.SkipWithError("the loading page did not reach /home");
        state.counters["longest_turn_ms"] = watch.longestTurnMs();
        state.counters["busiest_turn_cpu_ms"] = watch.busiestTurnCpuMs();
        state.counters["peak_mb"] = bench::LoadWatch::peakMemoryMb();
        state.counters["resident_before_mb"] = residentBeforeMb;
        state.counters["load_growth_mb"] = bench::LoadWatch::peakMemoryMb() - residentBeforeMb;
        QCoreApplication::sendPostedEvents();
        till->stack.grab(); // the main navigator's first frame
        state.PauseTiming();
        state.counters["products"] = double(till->database.box<Product>(QStringLiteral("productBox")).length());
        till.reset();
        state.ResumeTiming();
    }
}
// At the catalogue's size, and at a million products (its peak memory and longest turn) unless
// VANTRO_BENCH_PRODUCTS names the one size to run.
BENCHMARK(BM_LoadingFromTheDemoBackEnd)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime()
    ->Apply([](benchmark::internal::Benchmark *b) {
        const int products = bench::worldSize("VANTRO_BENCH_PRODUCTS", kLargeCatalogue);
        b->Arg(products);
        if (!qEnvironmentVariableIsSet("VANTRO_BENCH_PRODUCTS") && products != kMillion)
            b->Arg(kMillion);
    });

// The demo seed with its users' PINs taken away and `staff` users beside them, each with a PIN,
// written to a file of `dir`; returns the file's path.
QString staffSeed(const QTemporaryDir &dir, int staff) {
    Json seed = demoSeed();
    Json &users = seed["collections"]["users"];
    const std::string company = seed.value("company", std::string());
    for (Json &user : users)
        user.erase("login_pin");
    const int first = int(users.size());
    for (int i = 0; i < staff; ++i)
        users.push_back(Json{{"id", first + i + 1},
                             {"guid", "staff-" + std::to_string(i)},
                             {"cguid", company},
                             {"fname", "Staff " + std::to_string(i)},
                             {"sname", "Member"},
                             {"email", "staff" + std::to_string(i) + "@example.com"},
                             {"live", 1},
                             {"isSignedIn", false},
                             {"login_pin", std::to_string(5000 + i)},
                             {"created_at", "Mon, 06 May 2024 07:30:00 GMT"},
                             {"updated_at", "Mon, 06 May 2024 07:30:00 GMT"},
                             {"deleted_at", nullptr}});
    const QString path = dir.filePath(QStringLiteral("staff_seed.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::fromStdString(seed.dump())) < 0)
        qFatal("The seed with staff cannot be written");
    return path;
}

void BM_FirstLoadWithStaff(benchmark::State &state) {
    const int staff = int(state.range(0));
    const auto [site, user] = demoSiteAndUser();
    QTemporaryDir seedDir;
    DemoBackendProcess backend(bench::worldSize("VANTRO_BENCH_STAFF_PRODUCTS", 10000),
                               staffSeed(seedDir, staff));
    bench::LoadWatch watch;
    bench::LoadWatch afterHome;
    for (auto _ : state) {
        state.PauseTiming();
        auto till = std::make_unique<Till>(backend.company, site, user, true);
        till->stack.show();
        state.ResumeTiming();
        watch.start();
        till->router->pushNamed(QStringLiteral("/loading"));
        const bool done = reachesHome(*till, 1800000);
        if (!done)
            state.SkipWithError("the loading page did not reach /home");
        // The window is drawn again and again while the PINs are derived, as one in use would be.
        const double loadPeakMb = bench::LoadWatch::peakMemoryMb(); // the second watch starts afresh
        afterHome.start();
        QElapsedTimer sinceHome;
        sinceHome.start();
        QTimer frames;
        frames.setTimerType(Qt::PreciseTimer);
        QObject::connect(&frames, &QTimer::timeout, &till->stack, [&till] { till->stack.update(); });
        frames.start(16);
        test::runTask(till->registry->get<UserBloc>().pins().settled());
        const double settledMs = double(sinceHome.nsecsElapsed()) / 1e6;
        (void)test::waitFor([&sinceHome] { return sinceHome.elapsed() >= 1000; }, 5000);
        frames.stop();
        afterHome.stop();
        watch.stop();
        state.counters["longest_turn_ms"] = watch.longestTurnMs();
        state.counters["busiest_turn_cpu_ms"] = watch.busiestTurnCpuMs();
        state.counters["after_home_longest_turn_ms"] = afterHome.longestTurnMs();
        state.counters["pins_settled_ms"] = settledMs;
        state.counters["derivations"] = till->registry->get<UserBloc>().pins().derivations();
        state.counters["peak_mb"] = std::max(loadPeakMb, bench::LoadWatch::peakMemoryMb());
        state.PauseTiming();
        till.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstLoadWithStaff)
    ->Arg(0)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_LoadingDemoBusiness(benchmark::State &state) {
    runLoading(state, false);
}
BENCHMARK(BM_LoadingDemoBusiness)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LoadingLargeCatalogue(benchmark::State &state) {
    runLoading(state, true);
}
BENCHMARK(BM_LoadingLargeCatalogue)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();


void BM_Restart(benchmark::State &state) {
    Backend backend(false, int(state.range(0)));
    QTemporaryDir boxes;
    {
        // The first load, whose PINs are all derived and stored before the restarts.
        Till first(backend.company, backend.site, backend.user, false, boxes.path());
        // The change stamps, as the sign-in stores them before the first load.
        RetrievalUtility retrieval;
        test::runTask(retrieval.fetchCompanyCheckSum(SyncContext(*first.registry)));
        test::runTask(retrieval.fetchSiteCheckSum(SyncContext(*first.registry)));
        first.router->pushNamed(QStringLiteral("/loading"));
        if (!reachesHome(first)) {
            state.SkipWithError("the first load did not reach /home");
            return;
        }
        test::runTask(first.registry->get<UserBloc>().pins().settled());
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto till = std::make_unique<Till>(backend.company, backend.site, backend.user, false, boxes.path(), true);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        till->router->pushNamed(QStringLiteral("/loading"));
        auto *page = qobject_cast<LoadingScreen *>(till->router->top());
        qint64 usersFrom = -1;
        qint64 usersTo = -1;
        if (page)
            QObject::connect(page, &LoadingScreen::progressChanged, page, [&, page] {
                const bool users = page->currentStep() == QStringLiteral("users");
                if (users && usersFrom < 0)
                    usersFrom = clock.nsecsElapsed();
                else if (!users && usersFrom >= 0 && usersTo < 0)
                    usersTo = clock.nsecsElapsed();
            });
        if (!reachesHome(*till))
            state.SkipWithError("the restart did not reach /home");
        state.PauseTiming();
        state.counters["users_step_ms"] = usersTo > usersFrom ? double(usersTo - usersFrom) / 1e6 : -1;
        state.counters["derivations"] = till->registry->get<UserBloc>().pins().derivations();
        test::runTask(till->registry->get<UserBloc>().pins().settled());
        till.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Restart)->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();


// The longest time the loading bar's value stood still while a page loaded, and the step it stood
// in (told on stderr).
class BarWatch {
public:
    explicit BarWatch(LoadingScreen *page)
        : m_page(page)
        , m_track(page ? page->findChild<ProgressTrack *>() : nullptr) {
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(bench::LoadWatch::kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }
    // Ends the watch; the stretch up to now counts.
    double stop(const char *what) {
        tick();
        m_timer.stop();
        std::fprintf(stderr, "%s: the bar stood still longest (%.0f ms) in \"%s\"\n", what,
                     double(m_longestNs) / 1e6, qPrintable(m_longestStep));
        return double(m_longestNs) / 1e6;
    }

private:
    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        if (qEnvironmentVariableIsSet("VANTRO_BENCH_TELL_TURNS") && now - m_lastTick > 40000000)
            std::fprintf(stderr, "turn of %.0f ms at %.0f ms, in \"%s\" (%d)\n",
                         double(now - m_lastTick) / 1e6, double(now) / 1e6,
                         m_page ? qPrintable(m_page->currentStep()) : "-",
                         m_page ? m_page->completedSteps() : -1);
        m_lastTick = now;
        const std::optional<double> target = m_track ? m_track->target() : std::nullopt;
        if (m_track && target != m_target) {
            if (qEnvironmentVariableIsSet("VANTRO_BENCH_TELL_TURNS") && now - m_since > 700000000)
                std::fprintf(stderr, "still %.0f ms from %.0f ms, in \"%s\" at %.4f\n",
                             double(now - m_since) / 1e6, double(m_since) / 1e6, qPrintable(m_step),
                             m_target.value_or(-1));
            m_target = target;
            m_since = now;
            m_step = m_page ? m_page->currentStep() : QString();
        }
        if (now - m_since > m_longestNs) {
            m_longestNs = now - m_since;
            m_longestStep = m_step;
        }
    }

    QPointer<LoadingScreen> m_page;
    QPointer<ProgressTrack> m_track;
    QElapsedTimer m_clock;
    QTimer m_timer;
    std::optional<double> m_target;
    qint64 m_since = 0;
    qint64 m_lastTick = 0;
    qint64 m_longestNs = 0;
    QString m_step;
    QString m_longestStep;
};

void BM_RestartLargeCatalogue(benchmark::State &state) {
    const Json seed = demoSeed();
    const QString site = QString::fromStdString(seed["collections"]["sites"][0].value("guid", std::string()));
    const QString user = QString::fromStdString(seed["collections"]["users"][0].value("guid", std::string()));
    DemoBackendProcess backend(bench::worldSize("VANTRO_BENCH_PRODUCTS", kLargeCatalogue));
    const int unsentWaitMs = bench::worldSize("VANTRO_BENCH_UNSENT_WAIT_MS", 5000);
    QTemporaryDir boxes;
    double firstLoadBarStillMs = 0;
    {
        Till first(backend.company, site, user, false, boxes.path());
        // The change stamps, as the sign-in stores them before the first load.
        RetrievalUtility retrieval;
        test::runTask(retrieval.fetchCompanyCheckSum(SyncContext(*first.registry)));
        test::runTask(retrieval.fetchSiteCheckSum(SyncContext(*first.registry)));
        first.router->pushNamed(QStringLiteral("/loading"));
        BarWatch bar(qobject_cast<LoadingScreen *>(first.router->top()));
        const bool home = test::waitFor(
            [&first] { return first.router->routeNames() == QStringList{QStringLiteral("/home")}; }, 1800000);
        firstLoadBarStillMs = bar.stop("first load");
        if (!home) {
            state.SkipWithError("the first load did not reach /home");
            return;
        }
        test::runTask(first.registry->get<UserBloc>().pins().settled());
    }
    bench::LoadWatch watch;
    bench::LoadWatch waiting;
    for (auto _ : state) {
        state.PauseTiming();
        auto till = std::make_unique<Till>(backend.company, site, user, false, boxes.path(), true);
        state.ResumeTiming();
        watch.start();
        till->router->pushNamed(QStringLiteral("/loading"));
        BarWatch bar(qobject_cast<LoadingScreen *>(till->router->top()));
        const bool home = test::waitFor(
            [&till] { return till->router->routeNames() == QStringList{QStringLiteral("/home")}; }, 1800000);
        watch.stop();
        state.counters["bar_still_ms"] = bar.stop("restart");
        if (!home)
            state.SkipWithError("the restart did not reach /home");
        state.PauseTiming();
        state.counters["longest_turn_ms"] = watch.longestTurnMs();
        state.counters["busiest_turn_cpu_ms"] = watch.busiestTurnCpuMs();
        state.counters["first_load_bar_still_ms"] = firstLoadBarStillMs;
        // The retry's watch, as the main screen starts it; its first count comes a while later.
        StoreRegistry &registry = *till->registry;
        OfflineRecheck::ensureFor(registry);
        waiting.start();
        QElapsedTimer clock;
        clock.start();
        (void)test::waitFor([&clock, unsentWaitMs] { return clock.elapsed() >= unsentWaitMs; },
                            unsentWaitMs + 60000);
        waiting.stop();
        state.counters["waiting_longest_turn_ms"] = waiting.longestTurnMs();
        clock.start();
        const qsizetype unsent = UnsentCount::of(registry).count();
        state.counters["unsent_count_ms"] = double(clock.nsecsElapsed()) / 1e6;
        state.counters["unsent"] = double(unsent);
        // A large re-fetch: most of the catalogue stored again, as a fetch stores what it read.
        db::Box<Product> products = till->database.box<Product>(QStringLiteral("productBox"));
        const qsizetype refetched = products.length() * 6 / 10;
        db::Box<Product>::Entries batch;
        qint64 writesNs = 0;
        for (qsizetype i = 0; i < refetched; ++i) {
            batch.emplace_back(products.keyAt(i), products.valueAt(i));
            if (batch.size() == 500 || i + 1 == refetched) {
                clock.start();
                products.putAll(batch);
                writesNs += clock.nsecsElapsed();
                batch.clear();
            }
        }
        state.counters["refetch_writes_ms"] = double(writesNs) / 1e6;
        clock.start();
        (void)UnsentCount::of(registry).count();
        state.counters["unsent_after_refetch_ms"] = double(clock.nsecsElapsed()) / 1e6;
        state.counters["products"] = double(products.length());
        till.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RestartLargeCatalogue)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    useSystemZoneFile(); // as the App does when it starts
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setCurrentFlavor(Flavor::qa);
    QLoggingCategory::setFilterRules(QStringLiteral("vantro.app.debug=false\nvantro.app.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
