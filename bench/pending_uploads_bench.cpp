// The pending-uploads dialog's recompute over a till whose boxes hold N waiting brands, N/10
// waiting sales with ten waiting lines each, and N uploaded products. The count is one pass over
// each box, so the time per recompute grows linearly with N.
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "db/box_database.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/brand.h"
#include "models/product.h"
#include "models/record_types.h"
#include "net/analytics_service.h"
#include "platform/analytics.h"
#include "platform/toasts.h"
#include "quiet_services.h"
#include "shell/local_database.h"
#include "shell/pending_uploads.h"
#include "sync/unsent_records.h"
#include "platform/memory_arenas.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <optional>
#include <qcoro/qcorotask.h>

using namespace vantro;

namespace {



// shared: the dialog opens on the registry's count, which the retry keeps caught up (it reads what
// was written since); otherwise a count of its own reads every box first, as after a start.
void countPendingUploadsBench(benchmark::State &state, bool shared) {
    const int n = int(state.range(0));
    QTemporaryDir folder;
    db::BoxDatabase database;
    database.setDirectory(folder.path());
    registerRecordAdapters(database.registry());
    initializeBoxes(database);
    bench::QuietAnalytics layer;
    AnalyticsService analytics(layer);
    bench::QuietToasts toasts;
    StoreRegistry registry(StoreServices(database, analytics, toasts));

    std::vector<std::shared_ptr<Brand>> brands;
    std::vector<std::shared_ptr<Product>> products;
    std::vector<std::shared_ptr<Basket>> baskets;
    std::vector<std::shared_ptr<BasketLine>> lines;
    for (int i = 0; i < n; ++i) {
        auto brand = std::make_shared<Brand>();
        brand->guid = QStringLiteral("b-%1").arg(i);
        brands.push_back(brand);
        auto product = std::make_shared<Product>();
        product->guid = QStringLiteral("p-%1").arg(i);
        product->isUploaded = true;
        products.push_back(product);
    }
    for (int i = 0; i < n / 10; ++i) {
        auto sale = std::make_shared<Basket>();
        sale->guid = QStringLiteral("s-%1").arg(i);
        sale->status = 3;
        baskets.push_back(sale);
        for (int j = 0; j < 10; ++j) {
            auto line = std::make_shared<BasketLine>();
            line->basketGuid = sale->guid;
            lines.push_back(line);
        }
    }
    database.box<Brand>(QStringLiteral("brandBox")).addAll(brands);
    database.box<Product>(QStringLiteral("productBox")).addAll(products);
    database.box<Basket>(QStringLiteral("basketBox")).addAll(baskets);
    database.box<BasketLine>(QStringLiteral("basketLineBox")).addAll(lines);

    if (shared)
        UnsentCount::of(registry).count();
    for (auto _ : state) {
        std::optional<UnsentCount> own;
        if (!shared)
            own.emplace(registry);
        const PendingUploads counts = countPendingUploads(registry, shared ? UnsentCount::of(registry) : *own);
        benchmark::DoNotOptimize(counts);
    }
    state.SetComplexityN(n);
}

void BM_CountPendingUploads(benchmark::State &state) {
    countPendingUploadsBench(state, true);
}

void BM_CountPendingUploadsFirstLook(benchmark::State &state) {
    countPendingUploadsBench(state, false);
}

} // namespace

BENCHMARK(BM_CountPendingUploads)
    ->Unit(benchmark::kMillisecond)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(80000)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_CountPendingUploadsFirstLook)
    ->Unit(benchmark::kMillisecond)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(80000)
    ->Complexity(benchmark::oN);

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
