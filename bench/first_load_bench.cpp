// Filling the till from the stand-in back end over HTTP on 127.0.0.1, in release mode:
//
//   First load:  100,000 products, their 100,000 barcodes and 100,000 on-hand rows into empty
//                boxes: the product fetch (a whole list, the box being empty), the barcode list and
//                the on-hand fetch (a whole list, copied onto the products). Each run starts from
//                new, empty box files.
//   Delta fetch: 100 changed products into the full boxes: the change stamps, the changed records
//                and their merge (the products are matched through the store's index).
//
// The back end answers from bodies prepared before the timing starts, so that the figures are the
// till's: requests, reading the answers, matching and writing the boxes. The debug log is off.
// The first load's counters give the longest turn of the event loop during the load
// (longest_turn_ms, and busiest_turn_cpu_ms, the UI thread's own processor time in its busiest
// turn; the stand-in back end sends its answers from this thread too) and the peak
// memory of the process during it (peak_mb, from the memory resident as the load starts). VANTRO_BENCH_PRODUCTS sets the number of products.
//
// With VANTRO_BENCH_APART_BACKEND=1 the stand-in back end runs in a process of its own (forked
// before anything else starts), so that peak_mb is the till's memory alone and not the back end's
// prepared answers and send buffers beside it; the delta fetch, which changes the back end's
// answers between runs, is then skipped.
#include "blocs/check_sum_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "db/box_database.h"
#include "models/barcode.h"
#include "models/check_sum.h"
#include "models/onhand.h"
#include "models/record_types.h"
#include "net/analytics_service.h"
#include "net/flavor.h"
#include "platform/analytics.h"
#include "platform/json.h"
#include "platform/toasts.h"
#include "root/app_main.h"
#include "load_watch.h"
#include "quiet_services.h"
#include "world_size.h"
#include "support/backend_data.h"
#include "support/fake_backend.h"
#include "sync/retrieval_utility.h"
#include "platform/memory_arenas.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <csignal>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantro;

namespace {

const int kProducts = bench::worldSize("VANTRO_BENCH_PRODUCTS", 100000);
constexpr int kChanged = 100;



QByteArray bodyOf(const Json &value) {
    return QByteArray::fromStdString(value.dump());
}

Json productJson(int i, const QString &name, const QDateTime &changed) {
    const std::string stamp = toStd(test::rfc1123Text(changed));
    return Json{{"id", i},
                {"guid", "p-" + std::to_string(i)},
                {"cguid", "c-1"},
                {"name", name.toStdString()},
                {"description", "A product of the catalogue"},
                {"live", 1},
                {"sku", "SKU-" + std::to_string(i)},
                {"cost", "10.00"},
                {"sell", "15.00"},
                {"vat", "15.00"},
                {"tax_id", "1"},
                {"weight", 0.5},
                {"type", 1},
                {"favourite", 0},
                {"print_label", 0},
                {"unit", "each"},
                {"is_physical", 1},
                {"qty", 0},
                {"low_stock_warning_amount", 2},
                {"ecommerce_manage_stock", 0},
                {"ecommerce", 0},
                {"created_at", stamp},
                {"updated_at", stamp}};
}

// The back end's side: the prepared answers and the current change stamps.
struct Backend {
    test::FakeBackend server;
    QDateTime loaded = QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);
    QDateTime productsChanged = loaded;
    QByteArray products;
    QByteArray changedProducts;
    QByteArray barcodes;
    QByteArray onhand;

    Backend() {
        Json list = Json::array();
        Json codes = Json::array();
        Json rows = Json::array();
        for (int i = 0; i < kProducts; ++i) {
            const std::string n = std::to_string(i);
            list.push_back(productJson(i, QStringLiteral("Product %1").arg(i), loaded));
            codes.push_back(Json{{"guid", "b-" + n},
                                 {"cguid", "c-1"},
                                 {"sguid", "s-1"},
                                 {"pguid", "p-" + n},
                                 {"barcode", std::to_string(6000000000000LL + i)}});
            rows.push_back(Json{{"id", i},
                                {"sguid", "s-1"},
                                {"pguid", "p-" + n},
                                {"onhand", "5"},
                                {"sell", "15.00"},
                                {"cost", "10.00"},
                                {"checked", 0}});
        }
        products = bodyOf(Json{{"products", list}});
        barcodes = bodyOf(Json{{"barcodes", codes}});
        onhand = bodyOf(Json{{"onhand", rows}});

        const auto fixed = [](const QByteArray &body) {
            return [body](const test::RecordedRequest &) { return test::Answer::json(200, body); };
        };
        server.route(
            QStringLiteral("GET"), QStringLiteral("/products"), [this](const test::RecordedRequest &r) {
                return test::Answer::json(
                    200, r.queryValue(QStringLiteral("updated_at")).isNull() ? products : changedProducts);
            });
        server.route(QStringLiteral("GET"), QStringLiteral("/barcodes"), fixed(barcodes));
        server.route(QStringLiteral("GET"), QStringLiteral("/onhand"), fixed(onhand));
        server.route(QStringLiteral("GET"), QStringLiteral("/checksums"),
                     [this](const test::RecordedRequest &r) {
                         Json stamps{{"id", 1}, {"cguid", "c-1"}};
                         if (r.queryValue(QStringLiteral("sguid")).isNull())
                             stamps["products"] = toStd(test::rfc1123Text(productsChanged));
                         else
                             stamps["sguid"] = "s-1", stamps["onhand"] = toStd(test::rfc1123Text(loaded));
                         return test::Answer::json(200, bodyOf(Json{{"CheckSum", Json::array({stamps})}}));
                     });
    }

    // The next round of changes: 100 products renamed, one second later than the last.
    void changeProducts(int round) {
        productsChanged = productsChanged.addSecs(1);
        Json list = Json::array();
        for (int k = 0; k < kChanged; ++k) {
            const int i = int((qint64(round) * 7919 + qint64(k) * 997) % kProducts);
            list.push_back(
                productJson(i, QStringLiteral("Product %1, round %2").arg(i).arg(round), productsChanged));
        }
        changedProducts = bodyOf(Json{{"products", list}});
    }
};

Backend &backend() {
    static Backend b;
    return b;
}

// The back end's process, when it runs apart; 0 when it lives in this one.
pid_t backendProcess = 0;

// A till with its boxes in a directory of its own, signed in to company c-1 and site s-1.
struct Till {
    QTemporaryDir dir;
    db::BoxDatabase database;
    bench::QuietAnalytics analyticsLayer;
    AnalyticsService analytics{analyticsLayer};
    bench::QuietToasts toasts;
    std::unique_ptr<StoreRegistry> registry;

    Till() {
        database.setDirectory(dir.path());
        registerRecordAdapters(database.registry());
        for (const RecordType &type : recordTypes()) {
            const QString name = QString::fromLatin1(type.boxName);
            if (name == QLatin1String("productBox"))
                database.openBox<Product>(name, type.writeSync);
            else if (name == QLatin1String("barcodeBox"))
                database.openBox<Barcode>(name, type.writeSync);
            else if (name == QLatin1String("onhandBox"))
                database.openBox<Onhand>(name, type.writeSync);
        }
        database.openBox<ProductTag>("productTagBox");
        database.openBox<ProductTagJoin>("productTagJoinBox");
        database.openBox<VCategory>("categoryBox");
        database.openBox<Brand>("brandBox");
        database.openBox<Composite>("compositeBox");
        auto companies = database.openBox<Company>("companyBox");
        auto sites = database.openBox<Site>("siteBox");
        auto stamps = database.openBox<CheckSum>("checkSumBox");
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c-1");
        company->isSignedIn = true;
        companies.add(company);
        auto site = std::make_shared<Site>();
        site->guid = QStringLiteral("s-1");
        site->cguid = QStringLiteral("c-1");
        site->isSignedIn = true;
        sites.add(site);
        auto checkSum = std::make_shared<CheckSum>();
        checkSum->cguid = QStringLiteral("c-1");
        checkSum->sguid = QStringLiteral("s-1");
        stamps.add(checkSum);
        registry = std::make_unique<StoreRegistry>(StoreServices{database, analytics, toasts});
    }

    QCoro::Task<> firstLoad() {
        RetrievalUtility retrieval;
        co_await retrieval.fetchData(QStringLiteral("product"), SyncContext(*registry));
        co_await retrieval.fetchUpsertBarcodes(SyncContext(*registry));
        co_await retrieval.fetchData(QStringLiteral("onhand"), SyncContext(*registry));
    }
};

void BM_FirstLoad(benchmark::State &state) {
    if (!backendProcess)
        backend();
    // What the back end freed as it made its answers (their documents, several times the answers'
    // size) goes back to the system, so that the peak from the first load's start is the load's
    // own and not what the heap kept. A later run reuses what the run before it let go.
    ::malloc_trim(0);
    bench::LoadWatch watch;
    double longestTurnMs = 0;
    double busiestTurnCpuMs = 0;
    double peakMb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto till = std::make_unique<Till>();
        state.ResumeTiming();
        watch.start();
        QCoro::waitFor(till->firstLoad());
        watch.stop();
        state.PauseTiming();
        longestTurnMs = std::max(longestTurnMs, watch.longestTurnMs());
        busiestTurnCpuMs = std::max(busiestTurnCpuMs, watch.busiestTurnCpuMs());
        peakMb = std::max(peakMb, bench::LoadWatch::peakMemoryMb());
        if (till->database.box<Product>(QStringLiteral("productBox")).length() != kProducts ||
            till->database.box<Barcode>(QStringLiteral("barcodeBox")).length() != kProducts ||
            till->database.box<Onhand>(QStringLiteral("onhandBox")).length() != kProducts ||
            till->database.box<Product>(QStringLiteral("productBox")).valueAt(0)->qty != 5.0)
            state.SkipWithError("The first load did not fill the boxes");
        till.reset();
        state.ResumeTiming();
    }
    state.counters["longest_turn_ms"] = longestTurnMs;
    state.counters["busiest_turn_cpu_ms"] = busiestTurnCpuMs;
    state.counters["peak_mb"] = peakMb;
}

void BM_DeltaFetch(benchmark::State &state) {
    if (backendProcess) {
        state.SkipWithError("The back end runs apart; its answers cannot be changed from here");
        return;
    }
    Backend &b = backend();
    static Till till;
    static bool loaded = false;
    if (!loaded) {
        QCoro::waitFor(till.firstLoad());
        loaded = true;
    }
    ProductBloc &products = till.registry->get<ProductBloc>();
    static int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.changeProducts(++round);
        const QString expected =
            QStringLiteral("Product %1, round %2").arg(qint64(round) * 7919 % kProducts).arg(round);
        state.ResumeTiming();
        RetrievalUtility retrieval;
        QCoro::waitFor(retrieval.fetchData(QStringLiteral("product"), SyncContext(*till.registry)));
        state.PauseTiming();
        const auto changed =
            products.productByGuid(QStringLiteral("p-%1").arg(qint64(round) * 7919 % kProducts));
        if (!changed || changed->name != expected)
            state.SkipWithError("The delta fetch did not reach the product");
        state.ResumeTiming();
    }
}

BENCHMARK(BM_FirstLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeltaFetch)->Unit(benchmark::kMillisecond);

// Forks the back end's process, which serves until this one ends, and points the till at it.
void startBackendApart(int argc, char **argv) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        qFatal("No pipe for the back end's process");
    const pid_t child = ::fork();
    if (child < 0)
        qFatal("The back end's process could not be started");
    if (child == 0) {
        ::close(pipeEnds[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        QCoreApplication app(argc, argv);
        setCurrentFlavor(Flavor::qa);
        const QByteArray url = backend().server.baseUrl().toUtf8() + '\n';
        if (::write(pipeEnds[1], url.constData(), std::size_t(url.size())) != url.size())
            ::_exit(1);
        ::close(pipeEnds[1]);
        app.exec();
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    QByteArray url;
    char c = 0;
    while (::read(pipeEnds[0], &c, 1) == 1 && c != '\n')
        url += c;
    ::close(pipeEnds[0]);
    if (url.isEmpty())
        qFatal("The back end's process did not start");
    qputenv("VANTRO_BACKEND_URL", url);
    backendProcess = child;
}

} // namespace

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    useSystemZoneFile(); // as the App does when it starts
    if (qEnvironmentVariableIntValue("VANTRO_BENCH_APART_BACKEND") == 1)
        startBackendApart(argc, argv);
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("vantro.app.debug=false"));
    setCurrentFlavor(Flavor::qa);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (backendProcess) {
        ::kill(backendProcess, SIGTERM);
        ::waitpid(backendProcess, nullptr, 0);
    }
    return 0;
}
