// The stock-take store on a till of 20,000 physical products, each with an on-hand row, whose line
// box already holds an earlier stocktake of 20,000 lines; in release mode:
//
//   Start:            createFullStockTake (20,000 lines in one write).
//   Count one line:   updateStockTakeLine on a stocktake of 20,000 lines, with its figures (the
//                     lines of that stocktake only, through the index).
//   Finalise:         finaliseStockTake of a fresh full stocktake with half its lines counted
//                     (10,000 lines deleted, 10,000 on-hand rows overwritten).
//   Start + finalise: both, with half the lines counted in between (set in memory).
#include "blocs/product_bloc.h"
#include "blocs/stock_take_bloc.h"
#include "blocs/store_registry.h"
#include "db/box_database.h"
#include "models/record_types.h"
#include "net/analytics_service.h"
#include "platform/analytics.h"
#include "platform/toasts.h"
#include "quiet_services.h"

#include <QCoreApplication>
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

} // namespace

BENCHMARK(BM_StartFullStockTake)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CountOneLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Finalise)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartAndFinalise)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
