// The stock-take store on a till of 20,000 physical products, each with an on-hand row, whose line
// box already holds an earlier stocktake of 20,000 lines; in release mode:
//
//   Start:            createFullStockTake (20,000 lines in one write).
//   Count one line:   updateStockTakeLine on a stocktake of 20,000 lines, with its figures (the
//                     lines of that stocktake only, through the index).
//   Finalise:         finaliseStockTake of a fresh full stocktake with half its lines counted
//                     (10,000 lines deleted, 10,000 on-hand rows overwritten).
//   Start + finalise: both, with half the lines counted in between (set in memory).
//
// The count screen on a till of 100,000 products (a full stocktake in progress and an earlier
// one), offscreen at 1400 x 900:
//
//   CountScreenOpen:   the screen made with its first page of lines and drawn once.
//   CountPageChange:   the forward arrow (back to the first page at the end), the table drawn.
//   CountScan:         a scanned SKU on another page: counted, the page turned, the table drawn.
//   CountTyped:        a count typed into a quantity field and submitted, the table drawn.
//
// The detail of the earlier stocktake there (completed, 100,000 lines), at 1400 x 900:
//
//   DetailOpen:        the screen made with its first page of lines sorted by name, drawn once.
//   DetailPageChange:  the forward arrow (back to the first page at the end), the table drawn.
#include "blocs/product_bloc.h"
#include "blocs/stock_take_bloc.h"
#include "blocs/store_registry.h"
#include "components/toast_service.h"
#include "components/v_text_fields.h"
#include "db/box_database.h"
#include "models/record_types.h"
#include "net/analytics_service.h"
#include "platform/analytics.h"
#include "platform/toasts.h"
#include "quiet_services.h"
#include "run_folder.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "stocktake/stocktake_count_screen.h"
#include "stocktake/stocktake_detail_screen.h"
#include "stocktake/v_table_stocktake_lines.h"
#include "stocktake/v_table_stocktake_lines_detail.h"
#include "support/platform_fakes.h"
#include "platform/memory_arenas.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

using namespace vantro;

namespace {

constexpr int kProducts = 20000;

template <class T> void finish(QCoro::Task<T> task) {
    QCoro::waitFor(std::move(task));
}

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
        auto products = database.openBox<Product>("productBox");
        auto onhand = database.openBox<Onhand>("onhandBox");
        auto sites = database.openBox<Site>("siteBox");
        database.openBox<StockTake>("stockTakeBox");
        database.openBox<StockTakeLine>("stockTakeLineBox");
        database.openBox<ProductTag>("productTagBox");
        database.openBox<ProductTagJoin>("productTagJoinBox");
        database.openBox<VCategory>("categoryBox");
        database.openBox<Brand>("brandBox");
        database.openBox<Composite>("compositeBox");
        database.openBox<Company>("companyBox");

        auto site = std::make_shared<Site>();
        site->guid = QStringLiteral("s-1");
        site->isSignedIn = true;
        sites.add(site);
        std::vector<std::shared_ptr<Product>> all;
        std::vector<std::shared_ptr<Onhand>> rows;
        for (int i = 0; i < kProducts; ++i) {
            auto p = std::make_shared<Product>();
            p->guid = QStringLiteral("p-%1").arg(i);
            p->live = QStringLiteral("1");
            p->type = kStandardProduct;
            p->isPhysical = 1;
            all.push_back(p);
            auto row = std::make_shared<Onhand>();
            row->sguid = QStringLiteral("s-1");
            row->productGuid = p->guid;
            row->onhandQty = double(i % 50);
            rows.push_back(row);
        }
        products.addAll(all);
        onhand.addAll(rows);

        registry = std::make_unique<StoreRegistry>(StoreServices{database, analytics, toasts});
        finish(store().createFullStockTake()); // an earlier stocktake, kept on the till
    }

    StockTakeBloc &store() { return registry->get<StockTakeBloc>(); }
    std::shared_ptr<StockTake> latest() { return store().stockTakeBox().values().back(); }

    // Half the lines of the stocktake counted, in memory.
    void countHalf(const StockTake &stockTake) {
        bool count = false;
        for (const auto &line : store().linesOf(stockTake)) {
            count = !count;
            if (!count)
                continue;
            line->counted = true;
            line->actual = line->expected.value_or(0.0) + 1.0;
        }
    }
};

Till &till() {
    static Till t;
    return t;
}

void BM_StartFullStockTake(benchmark::State &state) {
    Till &t = till();
    for (auto _ : state)
        finish(t.store().createFullStockTake());
    state.counters["lines"] = double(kProducts);
}

void BM_CountOneLine(benchmark::State &state) {
    Till &t = till();
    finish(t.store().createFullStockTake());
    const auto stockTake = t.latest();
    const auto lines = t.store().linesOf(*stockTake);
    std::size_t i = 0;
    for (auto _ : state) {
        finish(t.store().updateStockTakeLine(stockTake, lines[i], 3.0));
        i = (i + 7919) % lines.size();
    }
    QCoreApplication::processEvents(); // the pushed figures
}

void BM_Finalise(benchmark::State &state) {
    Till &t = till();
    for (auto _ : state) {
        state.PauseTiming();
        finish(t.store().createFullStockTake());
        const auto stockTake = t.latest();
        t.countHalf(*stockTake);
        state.ResumeTiming();
        finish(t.store().finaliseStockTake(stockTake));
    }
}

void BM_StartAndFinalise(benchmark::State &state) {
    Till &t = till();
    for (auto _ : state) {
        finish(t.store().createFullStockTake());
        const auto stockTake = t.latest();
        t.countHalf(*stockTake);
        finish(t.store().finaliseStockTake(stockTake));
    }
}

// ---- The count screen ----

constexpr int kScreenProducts = 100000;

class SilentToastSink final : public ToastSink {
public:
    void present(const Toast &) override {}
};

struct CountTill {
    CountTill() {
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
        site->isSignedIn = true;
        database.box<Site>(QStringLiteral("siteBox")).add(site);
        std::vector<std::shared_ptr<Product>> all;
        std::vector<std::shared_ptr<Onhand>> rows;
        for (int i = 0; i < kScreenProducts; ++i) {
            auto p = std::make_shared<Product>();
            p->guid = QStringLiteral("p-%1").arg(i);
            p->name =
                QStringLiteral("Product %1").arg(qint64(i) * 7919 % kScreenProducts, 6, 10, QLatin1Char('0'));
            p->sku = QStringLiteral("SKU%1").arg(i);
            p->live = QStringLiteral("1");
            p->type = kStandardProduct;
            p->isPhysical = 1;
            all.push_back(p);
            auto row = std::make_shared<Onhand>();
            row->sguid = QStringLiteral("s-1");
            row->productGuid = p->guid;
            row->onhandQty = double(i % 50);
            rows.push_back(row);
        }
        database.box<Product>(QStringLiteral("productBox")).addAll(all);
        database.box<Onhand>(QStringLiteral("onhandBox")).addAll(rows);
        registry = std::make_unique<StoreRegistry>(StoreServices(database, analytics, toasts));
        auto &stocks = registry->get<StockTakeBloc>();
        finish(stocks.createFullStockTake()); // an earlier one, completed
        stocks.stockTakeBox().values().back()->status = kStockTakeComplete;
        finish(stocks.createFullStockTake());
        router = std::make_unique<Router>(stack);
        context = std::make_unique<ScreenContext>(
            ScreenContext{*registry, *router, toastPresenter, fakes.platform});
        router->setContext(context.get());
        stack.resize(1400, 900);
        stack.show();
    }

    bench::RunFolder dir{QStringLiteral("stocktake-bench")};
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

CountTill &countTill() {
    static CountTill *instance = new CountTill; // lives for the run
    return *instance;
}

void drain() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

StockTakeCountScreen *openCount() {
    auto *screen = new StockTakeCountScreen(
        *countTill().context, [] {}, [] {}, [](const std::shared_ptr<StockTake> &) {});
    countTill().stack.addWidget(screen);
    countTill().stack.setCurrentWidget(screen);
    QCoreApplication::sendPostedEvents();
    screen->grab();
    return screen;
}

void BM_CountScreenOpen(benchmark::State &state) {
    countTill();
    for (auto _ : state) {
        StockTakeCountScreen *screen = openCount();
        state.PauseTiming();
        if (screen->table().lines().size() != 10u)
            state.SkipWithError("the first page is not full");
        delete screen;
        drain();
        state.ResumeTiming();
    }
}

void BM_CountPageChange(benchmark::State &state) {
    StockTakeCountScreen *screen = openCount();
    drain();
    auto *next = screen->findChild<QAbstractButton *>(QStringLiteral("stockTakeNextPage"));
    for (auto _ : state) {
        next->click();
        screen->table().view()->viewport()->grab();
    }
    delete screen;
    drain();
}

void BM_CountScan(benchmark::State &state) {
    StockTakeCountScreen *screen = openCount();
    drain();
    QTableView *view = screen->table().view();
    QApplication::setActiveWindow(&countTill().stack);
    view->setFocus();
    int i = 0;
    for (auto _ : state) {
        const QString code = QStringLiteral("SKU%1").arg((i++ * 104729) % kScreenProducts);
        for (const QChar c : code) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(view, &key);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(view, &enter);
        drain(); // the store's notice: the counted line drawn again
        view->viewport()->grab();
    }
    delete screen;
    drain();
}

void BM_CountTyped(benchmark::State &state) {
    StockTakeCountScreen *screen = openCount();
    drain();
    int i = 0;
    for (auto _ : state) {
        const auto lines = screen->table().lines();
        auto *field = screen->table().quantityField(*lines[size_t(i % lines.size())]->guid);
        field->setText(QString::number(i++ % 40));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(field, &enter);
        drain();
        screen->table().view()->viewport()->grab();
    }
    delete screen;
    drain();
}

std::shared_ptr<StockTake> completedStockTake() {
    for (const auto &stockTake : countTill().registry->get<StockTakeBloc>().stockTakeBox().values())
        if (stockTake->status == kStockTakeComplete)
            return stockTake;
    return nullptr;
}

StockTakeDetailScreen *openDetail() {
    auto *screen = new StockTakeDetailScreen(
        *countTill().context, completedStockTake(), [] {}, [] {});
    countTill().stack.addWidget(screen);
    countTill().stack.setCurrentWidget(screen);
    QCoreApplication::sendPostedEvents();
    screen->grab();
    return screen;
}

// Lets the screen's fetch (no back end answers here) end before the screen goes.
void settle(StockTakeDetailScreen *screen) {
    for (int i = 0; i < 1000 && screen->isFetching(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_DetailOpen(benchmark::State &state) {
    countTill();
    for (auto _ : state) {
        StockTakeDetailScreen *screen = openDetail();
        state.PauseTiming();
        if (screen->table().model().rowCount() != 10 || screen->lines().size() != size_t(kScreenProducts))
            state.SkipWithError("the first page is not full");
        settle(screen);
        delete screen;
        drain();
        state.ResumeTiming();
    }
}

void BM_DetailPageChange(benchmark::State &state) {
    StockTakeDetailScreen *screen = openDetail();
    settle(screen);
    drain();
    auto *next = screen->findChild<QAbstractButton *>(QStringLiteral("stockTakeDetailNextPage"));
    for (auto _ : state) {
        next->click();
        screen->table().view()->viewport()->grab();
    }
    delete screen;
    drain();
}

} // namespace

BENCHMARK(BM_StartFullStockTake)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CountOneLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Finalise)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartAndFinalise)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CountScreenOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CountPageChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountTyped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DetailPageChange)->Unit(benchmark::kMillisecond)->Iterations(1000); // within the 10,000 pages

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
