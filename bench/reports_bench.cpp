// The report screens over a year of a busy shop (50,000 baskets of one to four lines and two
// tenders each), in release mode, offscreen, at 1400 x 900; the first load's wait is held back so
// that only the answer's own work is timed.
//
//   AuditFirstFrame:       the decoded audit answer (two stores) taken in (checked, each store's
//                          baskets sorted, the flat rows built) and the screen drawn once.
//   PerCustomerFirstFrame: the same for the per-customer answer (500 customers).
//   SummaryFirstFrame:     the summary answer (the year's stores and totals) taken in and drawn.
//   AuditPageScroll:       the audit body scrolled by one page and drawn (back to the top at the end).
//
// And the report client against the stand-in back end holding a year of a busy shop
// (support/backend_busy_year.h: 50,000 sales at two stores, 125,000 lines, 60,000 tenders), which
// runs on a thread of its own, as a back end runs apart from the till:
//
//   YearSummary:           the year's Sales Summary of every store asked for and answered: the
//                          query, the stand-in's figures, the transfer and the decoding.
//   YearAuditDecode:       the year's Sales Audit of every store asked for and decoded; the counters
//                          give the longest turn of the UI thread's event loop from the request to
//                          the decoded answer (the goal: under 16 ms), of the first answer and of the
//                          later ones, as wall time and as the UI thread's own CPU time (the wall
//                          time also holds the turns the machine gave to other threads);
//                          answer_mb is the answer's size.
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
#include "platform/durations.h"
#include "platform/json.h"
#include "quiet_services.h"
#include "reports/report_utility.h"
#include "reports/sales_audit_body.h"
#include "reports/sales_audit_screen.h"
#include "reports/sales_per_customer_screen.h"
#include "reports/sales_summary_screen.h"
#include "root/app_main.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "support/backend_busy_year.h"
#include "support/backend_data.h"
#include "support/fake_backend.h"
#include "support/platform_fakes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <ctime>
#include <mutex>

using namespace vantro;

namespace {

constexpr int kBaskets = 50000;
constexpr int kCustomers = 500;

class SilentToastSink final : public ToastSink {
public:
    void present(const Toast &) override {}
};

Json benchBasket(int b) {
    Json lines = Json::array();
    for (int i = 0; i < 1 + b % 4; ++i)
        lines.push_back(Json{{"sku", "SKU-" + std::to_string(1000 + (b * 7 + i) % 900)},
                             {"product_name", "Product " + std::to_string((b * 13 + i) % 2000)},
                             {"discount", i == 1 ? 10 : 0},
                             {"line_note", i == 2 ? "Extra hot" : "null"},
                             {"qty", 1 + i},
                             {"cost", 8.5},
                             {"sell_excl", 20.0},
                             {"vat", 3.0},
                             {"sell", 23.0},
                             {"gp_amount", 11.5},
                             {"gp_percent", 57.5}});
    // Numbered out of order, so that the sort has work to do.
    return Json{{"document_number", "S-MAIN-" + std::to_string((b * 7919) % kBaskets)},
                {"created_at", "2025-03-30 08:15:00"},
                {"cashier", "Thandi Mokoena"},
                {"note", b % 10 ? "null" : "Collect at 5pm"},
                {"customer_name", b % 5 ? "" : "Zanele Dlamini"},
                {"customer_number", "082 555 0101"},
                {"customer_email", "zanele@example.com"},
                {"basket_lines", std::move(lines)},
                {"basket_line_totals", Json{{"qty", 3},
                                            {"discount", 0},
                                            {"cost", 25.5},
                                            {"sell_excl", 60},
                                            {"vat", 9},
                                            {"sell", 69},
                                            {"gp_amount", 34.5},
                                            {"gp_percent", 57.5}}},
                {"incl", 69},
                {"tenders", Json::array({Json{{"title", "Cash"}, {"amount", 50}},
                                         Json{{"title", "Card"}, {"amount", 20}}})},
                {"tender_total", 70},
                {"tender_change", 1}};
}

Json auditAnswer() {
    Json sites = Json::array();
    for (int s = 0; s < 2; ++s) {
        Json baskets = Json::array();
        for (int b = s; b < kBaskets; b += 2)
            baskets.push_back(benchBasket(b));
        sites.push_back(Json{{"site_name", "Store " + std::to_string(s)},
                             {"site_totals", Json{{"qty", 75000}, {"discount", 1200}, {"cost", 637500}}},
                             {"baskets", std::move(baskets)}});
    }
    return Json{{"sites", std::move(sites)}};
}

Json perCustomerAnswer() {
    std::vector<Json> baskets(kCustomers, Json::array());
    for (int b = 0; b < kBaskets; ++b)
        baskets[size_t(b % kCustomers)].push_back(benchBasket(b));
    Json customers = Json::array();
    for (int c = 0; c < kCustomers; ++c)
        customers.push_back(Json{{"customer_name", "Customer " + std::to_string(c)},
                                 {"account_sale_total", 1250.5},
                                 {"baskets", std::move(baskets[size_t(c)])}});
    return Json{{"customers", std::move(customers)}};
}

Json summaryAnswer() {
    Json sites = Json::array();
    for (int s = 0; s < 2; ++s)
        sites.push_back(Json{{"site_name", "Store " + std::to_string(s)},
                             {"total_sales", kBaskets / 2},
                             {"discount", 600},
                             {"cost", 318750},
                             {"sell_excl", 750000},
                             {"vat", 112500},
                             {"sell", 862500},
                             {"gp_amount", 431250},
                             {"gp_percent", 57.5}});
    return Json{{"sites", std::move(sites)},
                {"totals", Json{{"total_sales", kBaskets},
                                {"discount", 1200},
                                {"cost", 637500},
                                {"sell_excl", 1500000},
                                {"vat", 225000},
                                {"sell", 1725000},
                                {"gp_amount", 862500},
                                {"gp_percent", 57.5}}}};
}

struct BenchTill {
    BenchTill() {
        qputenv("VANTRO_BACKEND_URL", "http://127.0.0.1:9");
        database.setDirectory(dir.path());
        registerRecordAdapters(database.registry());
        initializeBoxes(database);
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c-1");
        company->isSignedIn = true;
        database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto site = std::make_shared<Site>();
        site->guid = QStringLiteral("s-1");
        site->name = QStringLiteral("Store 0");
        site->live = 1;
        site->isSignedIn = true;
        database.box<Site>(QStringLiteral("siteBox")).add(site);
        auto user = std::make_shared<User>();
        user->guid = QStringLiteral("u-1");
        user->isSignedIn = true;
        database.box<User>(QStringLiteral("userBox")).add(user);
        registry = std::make_unique<StoreRegistry>(StoreServices(database, analytics, toasts));
        router = std::make_unique<Router>(stack);
        context = std::make_unique<ScreenContext>(
            ScreenContext{*registry, *router, toastPresenter, fakes.platform});
        router->setContext(context.get());
        stack.resize(1400, 900);
        stack.show();
        audit = auditAnswer();
        perCustomer = perCustomerAnswer();
        summary = summaryAnswer();
    }

    ScopedDurationScale heldBack{10000.0}; // the first load's wait outlasts the run
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/reports-bench-XXXXXX")};
    db::BoxDatabase database;
    bench::QuietAnalytics silent;
    AnalyticsService analytics{silent};
    bench::QuietToasts toasts;
    SilentToastSink sink;
    ToastPresenter toastPresenter{sink};
    QStackedWidget stack;
    test::FakePlatformServices fakes{dir.path()};
    std::unique_ptr<StoreRegistry> registry;
    std::unique_ptr<Router> router;
    std::unique_ptr<ScreenContext> context;
    Json audit, perCustomer, summary;
};

BenchTill &till() {
    static BenchTill *instance = new BenchTill; // lives for the run
    return *instance;
}

void drain() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

template <class S> S *openReport() {
    auto *screen =
        new S(*till().context, QStringLiteral("2025-01-01 00:00:00"), QStringLiteral("2025-12-31 23:59:59"));
    till().stack.addWidget(screen);
    till().stack.setCurrentWidget(screen);
    drain();
    screen->grab();
    return screen;
}

template <class S> void firstFrame(benchmark::State &state, const Json &answer) {
    for (auto _ : state) {
        state.PauseTiming();
        S *screen = openReport<S>();
        Json copy = answer;
        state.ResumeTiming();
        screen->showAnswer(std::move(copy));
        screen->setLoading(false);
        screen->grab();
        state.PauseTiming();
        delete screen;
        drain();
        state.ResumeTiming();
    }
}

void BM_AuditFirstFrame(benchmark::State &state) {
    firstFrame<SalesAuditScreen>(state, till().audit);
}

void BM_PerCustomerFirstFrame(benchmark::State &state) {
    firstFrame<SalesPerCustomerScreen>(state, till().perCustomer);
}

void BM_SummaryFirstFrame(benchmark::State &state) {
    firstFrame<SalesSummaryScreen>(state, till().summary);
}

void BM_AuditPageScroll(benchmark::State &state) {
    auto *screen = openReport<SalesAuditScreen>();
    screen->showAnswer(till().audit);
    screen->setLoading(false);
    drain();
    QScrollBar *bar = screen->body().verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
        screen->body().viewport()->grab();
    }
    state.counters["rows"] = double(screen->body().rows().size());
    delete screen;
    drain();
}

// The stand-in back end on a thread of its own, holding the year; VANTRO_BACKEND_URL points at it
// while it runs.
class YearBackendThread final : public QThread {
public:
    ~YearBackendThread() override {
        quit();
        wait();
    }
    // Starts the thread and returns once the stand-in listens.
    void startAndWait() {
        start();
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return m_listening; });
    }
    QString periodStart, periodEnd;

protected:
    void run() override {
        test::FakeBackend backend;
        backend.addReportEndpoints();
        test::BusyShopShape shape;
        shape.sites = 2;
        const test::BusyShopYear year = test::makeBusyShopYear(shape);
        test::putBusyShopYear(backend.data(), year);
        {
            std::lock_guard lock(m_mutex);
            periodStart = year.start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            periodEnd = shape.end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            m_listening = true;
        }
        m_ready.notify_all();
        exec();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_listening = false;
};

YearBackendThread &yearBackend() {
    static YearBackendThread *instance = [] {
        auto *thread = new YearBackendThread; // lives for the run
        thread->startAndWait();
        return thread;
    }();
    return *instance;
}

// The longest turn of this thread's event loop while it runs: a zero timer fires once a turn, and
// the longest gap between two firings is the longest turn.
class TurnWatch {
public:
    TurnWatch() {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { note(); });
    }
    void start() {
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuNs();
        m_timer.start();
    }
    void stop() {
        note();
        m_timer.stop();
    }
    double longestMs() const { return double(m_longest) / 1e6; }
    double longestCpuMs() const { return double(m_longestCpu) / 1e6; }
    void forget() {
        m_longest = 0;
        m_longestCpu = 0;
    }

private:
    void note() {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        const qint64 cpu = threadCpuNs();
        m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
        m_last = now;
        m_lastCpu = cpu;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    static qint64 threadCpuNs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longestCpu = 0;
};

// Runs the report task to its end on a nested event loop; the run stops when it fails or takes
// longer than two minutes.
Json awaitReport(ReportUtility::Result task) {
    QEventLoop loop;
    bool done = false;
    std::optional<Json> answer;
    QString failure;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            answer = co_await std::move(task);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) {
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done)
        qFatal("The report did not come in two minutes");
    if (!failure.isEmpty() || !answer)
        qFatal("The report failed: %s", qPrintable(failure));
    return std::move(*answer);
}

void BM_YearSummary(benchmark::State &state) {
    YearBackendThread &backend = yearBackend();
    test::RecordingFileSaver saver;
    ReportUtility reports(saver);
    for (auto _ : state) {
        const Json answer = awaitReport(reports.getSaleSummary(QStringLiteral("c-1"), QStringLiteral("s-1"),
                                                               backend.periodStart, backend.periodEnd));
        if (answer.value("totals", Json::object()).value("total_sales", 0) != 50000) {
            state.SkipWithError(("not the year's 50,000 sales: " + answer.dump()).c_str());
            break;
        }
    }
}

void BM_YearAuditDecode(benchmark::State &state) {
    YearBackendThread &backend = yearBackend();
    test::RecordingFileSaver saver;
    ReportUtility reports(saver);
    TurnWatch watch;
    double bytes = 0;
    double firstMs = 0;
    double firstCpuMs = 0;
    bool first = true;
    for (auto _ : state) {
        watch.start();
        Json answer = awaitReport(reports.getSaleAudit(QStringLiteral("c-1"), QStringLiteral("s-1"),
                                                       backend.periodStart, backend.periodEnd));
        watch.stop();
        state.PauseTiming();
        const Json sites = answer.value("sites", Json::array());
        if (sites.size() != 2 || sites[0].value("baskets", Json::array()).size() != 25000) {
            state.SkipWithError("not the year's two stores of 25,000 sales");
            break;
        }
        bytes = double(answer.dump().size());
        answer = Json();
        if (first) {
            firstMs = watch.longestMs();
            firstCpuMs = watch.longestCpuMs();
            watch.forget();
            first = false;
        }
        state.ResumeTiming();
    }
    state.counters["first_longest_turn_ms"] = firstMs;
    state.counters["first_longest_turn_cpu_ms"] = firstCpuMs;
    state.counters["later_longest_turn_ms"] = watch.longestMs();
    state.counters["later_longest_turn_cpu_ms"] = watch.longestCpuMs();
    state.counters["answer_mb"] = bytes / 1e6;
}

} // namespace

BENCHMARK(BM_AuditFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerCustomerFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditPageScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YearSummary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_YearAuditDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    useSystemZoneFile(); // as the App does when it starts
    setCurrentFlavor(Flavor::qa);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    till();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
