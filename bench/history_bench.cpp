// The sales history on a busy till, in release mode, offscreen: basketBox holds 50,000 finished
// baskets (sales, refunds, voids, account payments and pay-outs over two years, five cashiers,
// 2,000 customers) and one open basket. VANTRO_BENCH_BASKETS sets the number of finished baskets
// (1000000 for twenty years of a busy shop). The boxes are written to their files and opened
// afresh, as the program finds them when it starts, and every basket is read once as the loading
// page does before the till is shown.
//
//   FirstPage:       the page made, its first 50 baskets listed, laid out at 1400 x 900 and drawn
//                    once (its refresh is held back by a long pause), the page having been opened
//                    before since the start (its index kept beside the basket store).
//   FirstPageAfterStart: the same with stores made afresh and readied as the loading page readies
//                    them (the history's index read there): the first opening after a start.
//   FirstPageAfterSales: the same after 1,000 sales were written since the start: the opening
//                    catches the index up with them.
//   ListedIndex:     the part of FirstPage that reads the box: every finished basket read, the
//                    newest page picked (the whole order is sorted on a thread of its own).
//   FirstSearch:     the first settled search on a page just opened: typed, the 300 ms of the
//                    debounce with the event loop turning (the page makes its search texts in idle
//                    steps meanwhile), then the search timed and its first page drawn.
//   FirstSearchAtOnce: the same with no idle moment before the search (every text made by it).
//   SearchKeystroke: one settled search (the debounce over): the search text changed, the whole
//                    box filtered and the first page of the result drawn. The texts cycle through
//                    numbers, dates, times and totals, each a fresh search.
//   StatusChoice:    a status button pressed (filtered from the whole box), drawn.
#include "blocs/basket_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/toast_service.h"
#include "components/v_text_fields.h"
#include "db/box_database.h"
#include "models/basket.h"
#include "models/community.h"
#include "models/company.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/user.h"
#include "net/analytics_service.h"
#include "quiet_services.h"
#include "run_folder.h"
#include "root/app_main.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "support/platform_fakes.h"
#include "till/sales_history_index.h"
#include "till/sales_history_screen.h"
#include "till/sales_table.h"
#include "world_size.h"
#include "platform/memory_arenas.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

using namespace vantro;

namespace {

const int kBaskets = bench::worldSize("VANTRO_BENCH_BASKETS", 50000);
constexpr int kCashiers = 5;
constexpr int kCustomers = 2000;

class SilentToastSink final : public ToastSink {
public:
    void present(const Toast &) override {}
};

// One till's boxes, stores and screen context, filled once for all the benchmarks.
struct BenchTill {
    BenchTill() {
        qputenv("VANTRO_BACKEND_URL", "http://127.0.0.1:9");
        {
            db::BoxDatabase filling;
            filling.setDirectory(dir.path());
            registerRecordAdapters(filling.registry());
            initializeBoxes(filling);
            fill(filling);
            filling.closeAll();
        }
        database.setDirectory(dir.path());
        registerRecordAdapters(database.registry());
        initializeBoxes(database);

        registry = std::make_unique<StoreRegistry>(StoreServices(database, analytics, toasts));
        readyForSelling(*registry);
        router = std::make_unique<Router>(stack);
        context = std::make_unique<ScreenContext>(ScreenContext{*registry, *router, toastPresenter, fakes.platform});
        router->setContext(context.get());
        salesHistoryTimings().fetchDelayMs = 3600 * 1000;
        salesHistoryTimings().searchDebounceMs = 3600 * 1000; // the benchmarks run the search themselves
        stack.resize(1400, 900);
        stack.show();
    }

    // Stores made afresh over the same boxes, as after a start of the till. No screen may be open.
    void restartStores() {
        auto fresh = std::make_unique<StoreRegistry>(StoreServices(database, analytics, toasts));
        readyForSelling(*fresh);
        auto freshContext =
            std::make_unique<ScreenContext>(ScreenContext{*fresh, *router, toastPresenter, fakes.platform});
        router->setContext(freshContext.get());
        context = std::move(freshContext);
        registry = std::move(fresh);
    }

    // What the loading page reads of the sales before the till is shown, and waits for.
    static void readyForSelling(StoreRegistry &stores) {
        BasketBloc &baskets = stores.get<BasketBloc>();
        baskets.prepareForSelling();
        SalesHistoryIndex::keptBeside(baskets, baskets.basketBox())->prepare();
        while (baskets.preparingForSelling())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    static void fill(db::BoxDatabase &database) {
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c-1");
        company->isSignedIn = true;
        database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto site = std::make_shared<Site>();
        site->guid = QStringLiteral("s-1");
        site->name = QStringLiteral("Main");
        site->isSignedIn = true;
        database.box<Site>(QStringLiteral("siteBox")).add(site);
        const char *names[][2] = {{"Thandi", "Mokoena"}, {"Pieter", "Botha"}, {"Aisha", "Patel"},
                                  {"Sipho", "Dlamini"},  {"Mary", "Jones"}};
        std::vector<std::shared_ptr<User>> users;
        for (int u = 0; u < kCashiers; ++u) {
            auto user = std::make_shared<User>();
            user->guid = QStringLiteral("user-%1").arg(u);
            user->fname = QString::fromLatin1(names[u][0]);
            user->sname = QString::fromLatin1(names[u][1]);
            user->live = true;
            user->isSignedIn = u == 0;
            user->technician = u == 0;
            users.push_back(user);
        }
        database.box<User>(QStringLiteral("userBox")).addAll(users);
        std::vector<std::shared_ptr<Community>> customers;
        for (int c = 0; c < kCustomers; ++c) {
            auto customer = std::make_shared<Community>();
            customer->guid = QStringLiteral("cust-%1").arg(c);
            customer->name = QStringLiteral("Customer %1").arg(c);
            customer->type = QStringLiteral("2");
            customer->live = QStringLiteral("1");
            customers.push_back(customer);
        }
        database.box<Community>(QStringLiteral("communityBox")).addAll(customers);

        std::vector<std::shared_ptr<Basket>> baskets;
        // One basket every 20 minutes up to now: two years at 50,000, 38 at a million.
        const QDateTime start = QDateTime::currentDateTime().addSecs(-qint64(kBaskets) * 1200);
        const qint64 kinds[] = {3, 3, 3, 3, 3, 3, 4, 5, 6, 3};
        for (int b = 0; b < kBaskets; ++b) {
            auto basket = std::make_shared<Basket>();
            basket->guid = QStringLiteral("basket-%1").arg(b);
            basket->status = kinds[b % 10];
            basket->documentNumber = QStringLiteral("S-MTMM-%1").arg(b + 1);
            // Not in box order: a till's fetches add baskets of other days between its own.
            basket->updatedAt = start.addSecs(qint64(b) * 7919 % kBaskets * 1200);
            basket->incl = double((b * 37) % 100000) / 100.0;
            basket->excl = b % 50 == 0 ? -*basket->incl : *basket->incl;
            basket->sguid = site->guid;
            basket->cashierGuid = users[size_t(b % kCashiers)]->guid;
            if (b % 3 == 0)
                basket->communityGuid = customers[size_t(b % kCustomers)]->guid;
            basket->isSynced = b % 97 != 0;
            baskets.push_back(basket);
        }
        auto open = std::make_shared<Basket>();
        open->guid = QStringLiteral("open");
        open->status = 1;
        baskets.push_back(open);
        database.box<Basket>(QStringLiteral("basketBox")).addAll(baskets);
    }

    bench::RunFolder dir{QStringLiteral("history-bench")};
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
};

BenchTill &till() {
    static BenchTill *instance = new BenchTill; // lives for the run
    return *instance;
}

void drain() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

SalesHistoryScreen *openHistory() {
    auto *screen = new SalesHistoryScreen(*till().context);
    till().stack.addWidget(screen);
    till().stack.setCurrentWidget(screen);
    QCoreApplication::sendPostedEvents();
    screen->grab();
    return screen;
}

// Checks that the screen shows a full first page, then closes it and lets its events run out.
void closeFullPage(benchmark::State &state, SalesHistoryScreen *screen) {
    if (screen->table()->salesModel().rowCount() != SalesHistoryScreen::kPageSize)
        state.SkipWithError("the first page is not full");
    drain();
    delete screen;
    drain();
}

void BM_FirstPage(benchmark::State &state) {
    delete openHistory(); // opened once since the start
    drain();
    for (auto _ : state) {
        SalesHistoryScreen *screen = openHistory();
        state.PauseTiming();
        closeFullPage(state, screen);
        state.ResumeTiming();
    }
}

void BM_FirstPageAfterStart(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        till().restartStores();
        state.ResumeTiming();
        SalesHistoryScreen *screen = openHistory();
        state.PauseTiming();
        closeFullPage(state, screen);
        state.ResumeTiming();
    }
    till().restartStores();
}

void BM_FirstPageAfterSales(benchmark::State &state) {
    constexpr int kSales = 1000;
    db::Box<Basket> box = till().database.box<Basket>(QStringLiteral("basketBox"));
    int sold = 0;
    for (auto _ : state) {
        state.PauseTiming();
        till().restartStores();
        std::vector<std::shared_ptr<Basket>> sales;
        for (int s = 0; s < kSales; ++s, ++sold) {
            auto basket = std::make_shared<Basket>();
            basket->guid = QStringLiteral("sale-%1").arg(sold);
            basket->status = 3;
            basket->documentNumber = QStringLiteral("S-MTMM-N%1").arg(sold);
            basket->updatedAt = QDateTime::currentDateTime().addSecs(-s);
            basket->incl = 12.5;
            basket->excl = 12.5;
            basket->sguid = QStringLiteral("s-1");
            basket->cashierGuid = QStringLiteral("user-0");
            sales.push_back(std::move(basket));
        }
        box.addAll(sales);
        state.ResumeTiming();
        SalesHistoryScreen *screen = openHistory();
        state.PauseTiming();
        closeFullPage(state, screen);
        std::vector<db::Key> keys;
        for (const auto &sale : sales)
            keys.push_back(*sale->key());
        box.deleteAll(keys); // the world as the other benchmarks find it
        state.ResumeTiming();
    }
    till().restartStores();
}

// The part of the opening that reads the box: the finished baskets sorted, the first page taken.
void BM_ListedIndex(benchmark::State &state) {
    for (auto _ : state) {
        auto index = std::make_unique<SalesHistoryIndex>(till().registry->get<BasketBloc>().basketBox());
        auto listed = index->listed(SalesHistoryScreen::kPageSize);
        auto page = listed.slice(0, SalesHistoryScreen::kPageSize);
        state.PauseTiming();
        if (page.size() != size_t(SalesHistoryScreen::kPageSize))
            state.SkipWithError("the first page is not full");
        page.clear();
        listed = {};
        index.reset();
        state.ResumeTiming();
    }
}

// A number, a month (this one's: the newest baskets) and a total.
QStringList firstSearches() {
    return {QStringLiteral("s-mtmm-4"), QDate::currentDate().toString(QStringLiteral("yyyy-MM")),
            QStringLiteral("12.3")};
}

// The first search on a page just opened: typed, then the 300 ms of the debounce pass with the
// event loop turning as in the program (the page makes its search texts in idle steps meanwhile),
// then the search that the debounce runs is timed. atOnce: no idle moment before it.
void firstSearch(benchmark::State &state, bool atOnce) {
    const QStringList searches = firstSearches();
    qsizetype next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SalesHistoryScreen *screen = openHistory();
        screen->searchField()->setText(searches[next++ % searches.size()]);
        QElapsedTimer debounce;
        debounce.start();
        while (!atOnce && debounce.elapsed() < 300)
            QCoreApplication::processEvents();
        state.ResumeTiming();
        screen->filterBaskets(); // what the debounce timer runs
        screen->table()->viewport()->grab();
        state.PauseTiming();
        drain();
        delete screen;
        drain();
        state.ResumeTiming();
    }
}

void BM_FirstSearch(benchmark::State &state) {
    firstSearch(state, false);
}

void BM_FirstSearchAtOnce(benchmark::State &state) {
    firstSearch(state, true);
}

void BM_SearchKeystroke(benchmark::State &state) {
    SalesHistoryScreen *screen = openHistory();
    for (int i = 0; i < 100; ++i)
        drain(); // the search texts are made in idle steps once the page is up
    const QStringList searches{QStringLiteral("s-mtmm-4"), QStringLiteral("2025-0"), QStringLiteral("at14:2"),
                               QStringLiteral("12.3"),     QStringLiteral("s-mtmm-49"), QStringLiteral("7"),
                               QStringLiteral("")};
    qsizetype next = 0;
    qint64 listed = 0;
    for (auto _ : state) {
        screen->searchField()->setText(searches[next++ % searches.size()]);
        screen->filterBaskets(); // what the debounce timer runs
        screen->table()->viewport()->grab();
        listed += qint64(screen->listedCount());
    }
    state.counters["listed"] = benchmark::Counter(double(listed), benchmark::Counter::kAvgIterations);
    delete screen;
    drain();
}

void BM_StatusChoice(benchmark::State &state) {
    SalesHistoryScreen *screen = openHistory();
    for (int i = 0; i < 100; ++i)
        drain();
    const qint64 statuses[] = {3, 4, 5, 6, 0};
    size_t next = 0;
    for (auto _ : state) {
        screen->setStatusFilter(statuses[next++ % 5]);
        screen->table()->viewport()->grab();
    }
    delete screen;
    drain();
}

} // namespace

BENCHMARK(BM_FirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPageAfterStart)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstPageAfterSales)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ListedIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSearchAtOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusChoice)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    qputenv("QT_QPA_PLATFORM", "offscreen");
    useSystemZoneFile(); // as the App does when it starts
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    till();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
