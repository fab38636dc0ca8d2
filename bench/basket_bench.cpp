// The basket store on a till with a year of sales: basketLineBox holds 200,000 lines of 20,000
// earlier baskets and productBox 2,000 products.
//
//   AddLine/durable:    one new line added to the open basket with addOrUpdateBasketLine, the
//                       basket boxes flushed to the disk before each write returns (as the till
//                       keeps its trade boxes); a fresh open basket every 20 lines, outside the
//                       timing.
//   AddLine/unflushed:  the same without the flush: what the store itself costs.
//   AddLine/afterFetch: the same, but each add follows a write to basketLineBox from outside the
//                       store (a fetched line), so the store rebuilds its line index first: the
//                       worst case, paid once after each fetch.
//   AddLine/afterComposite: a component line added to a composite line, the parent line and the
//                       basket stored as the product selection stores them, then a plain line.
//   AddLine/afterProductWrite: with 100,000 products; each add follows a product write through
//                       the product store (outside the timing).
//   MostRecentBasket:   the open basket looked up (each product tap and till redraw) among 50,000
//                       baskets.
#include "blocs/basket_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "db/box_database.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/brand.h"
#include "models/company.h"
#include "models/composite.h"
#include "models/general_setting.h"
#include "models/product.h"
#include "models/product_tag.h"
#include "models/product_tag_join.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/v_category.h"
#include "models/user.h"
#include "net/analytics_service.h"
#include "platform/analytics.h"
#include "platform/toasts.h"
#include "quiet_services.h"
#include "platform/memory_arenas.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

using namespace vantro;

namespace {

constexpr int kEarlierBaskets = 20000;
constexpr int kLinesPerBasket = 10;
constexpr int kProducts = 2000;
constexpr int kLinesPerSale = 20;

QString newBenchGuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

enum class Mode { durable, unflushed, afterFetch, afterComposite, afterProductWrite };

// A till with a year of sales in its boxes and the stores over them.
struct BasketBenchTill {
    BasketBenchTill(db::WriteSync sync, int earlierBaskets, int productCount)
        : dir(QDir::currentPath() + QStringLiteral("/basket-bench-XXXXXX")) {
        // In the working folder rather than /tmp, which may live in memory, where a flush costs nothing.
        database.setDirectory(dir.path());
        registerRecordAdapters(database.registry());
        auto baskets = database.openBox<Basket>(QStringLiteral("basketBox"), sync);
        lines = database.openBox<BasketLine>(QStringLiteral("basketLineBox"), sync);
        auto products = database.openBox<Product>(QStringLiteral("productBox"));
        database.openBox<Composite>(QStringLiteral("compositeBox"));
        // The product store's own boxes: the basket store finds products through it.
        database.openBox<ProductTag>(QStringLiteral("productTagBox"));
        database.openBox<ProductTagJoin>(QStringLiteral("productTagJoinBox"));
        database.openBox<VCategory>(QStringLiteral("categoryBox"));
        database.openBox<Brand>(QStringLiteral("brandBox"));
        database.openBox<GeneralSetting>(QStringLiteral("generalSettingBox"));
        database.openBox<Company>(QStringLiteral("companyBox"));
        auto sites = database.openBox<Site>(QStringLiteral("siteBox"));
        auto users = database.openBox<User>(QStringLiteral("userBox"));

        auto site = std::make_shared<Site>();
        site->guid = newBenchGuid();
        site->name = QStringLiteral("Main");
        site->isSignedIn = true;
        sites.add(site);
        auto user = std::make_shared<User>();
        user->guid = newBenchGuid();
        user->fname = QStringLiteral("Thandi");
        user->sname = QStringLiteral("Mokoena");
        user->isSignedIn = true;
        users.add(user);

        for (int i = 0; i < productCount; ++i) {
            auto product = std::make_shared<Product>();
            product->guid = newBenchGuid();
            product->sku = QStringLiteral("SKU-%1").arg(i, 6, 10, QLatin1Char('0'));
            product->sell = 15.99 + i % 50;
            product->cost = 10.5 + i % 50;
            product->vat = 15.0;
            product->tax = QStringLiteral("VAT15");
            product->type = 1;
            catalogue.push_back(product);
        }
        products.addAll(catalogue);

        // A year of sales, written in batches as a fetch would.
        std::vector<std::shared_ptr<Basket>> batch;
        std::vector<std::shared_ptr<BasketLine>> earlierLines;
        int lineCount = 0;
        for (int b = 0; b < earlierBaskets; ++b) {
            auto basket = std::make_shared<Basket>();
            basket->guid = newBenchGuid();
            basket->status = 3;
            basket->updatedAt = QDateTime::currentDateTime();
            earlier.push_back(basket);
            batch.push_back(basket);
            // Lines for the first 20,000 baskets only: 200,000 lines whatever the basket count.
            for (int l = 0; b < kEarlierBaskets && l < kLinesPerBasket; ++l, ++lineCount) {
                const auto &product = catalogue[lineCount % catalogue.size()];
                auto line = std::make_shared<BasketLine>();
                line->guid = newBenchGuid();
                line->basketGuid = basket->guid;
                line->lineNumber = l + 1;
                line->productGuid = product->guid;
                line->sku = product->sku;
                line->qty = 1.0;
                line->sell = product->sell;
                line->cost = product->cost;
                line->vat = 15.0;
                line->createdAt = QDateTime::currentDateTime();
                earlierLines.push_back(line);
            }
            if (earlierLines.size() >= 10000) {
                lines.addAll(earlierLines);
                earlierLines.clear();
            }
            if (batch.size() >= 10000) {
                baskets.addAll(batch);
                batch.clear();
            }
        }
        lines.addAll(earlierLines);
        baskets.addAll(batch);
        registry = std::make_unique<StoreRegistry>(StoreServices(database, analytics, toasts));
    }

    BasketBloc &store() { return registry->get<BasketBloc>(); }

    QTemporaryDir dir;
    db::BoxDatabase database;
    db::Box<BasketLine> lines;
    std::vector<std::shared_ptr<Product>> catalogue;
    std::vector<std::shared_ptr<Basket>> earlier;
    bench::QuietAnalytics silent;
    AnalyticsService analytics{silent};
    bench::QuietToasts toasts;
    std::unique_ptr<StoreRegistry> registry;
};

void addLines(benchmark::State &state, Mode mode) {
    const db::WriteSync sync =
        mode == Mode::durable ? db::WriteSync::EveryWrite : db::WriteSync::OnCompaction;
    BasketBenchTill till(sync, kEarlierBaskets, mode == Mode::afterProductWrite ? 100000 : kProducts);
    BasketBloc &store = till.store();
    const auto &catalogue = till.catalogue;
    const int products = int(catalogue.size());

    std::shared_ptr<Basket> basket = QCoro::waitFor(store.getMostRecentBasket());
    // Warm the indexes, as the till's first tap does.
    QCoro::waitFor(store.addOrUpdateBasketLine(basket, catalogue[0], 1));
    std::shared_ptr<BasketLine> parentLine;
    if (mode == Mode::afterComposite)
        parentLine = QCoro::waitFor(store.addAndRetreiveCompositeBasketLine(basket, catalogue[1], 1));
    int added = 1;
    for (auto _ : state) {
        if (added % kLinesPerSale == 0 || mode == Mode::afterFetch || mode == Mode::afterProductWrite) {
            state.PauseTiming();
            if (added % kLinesPerSale == 0) {
                QCoro::waitFor(store.storeSale(basket, QString()));
                basket = QCoro::waitFor(store.createBasket());
                if (mode == Mode::afterComposite)
                    parentLine =
                        QCoro::waitFor(store.addAndRetreiveCompositeBasketLine(basket, catalogue[1], 1));
            }
            if (mode == Mode::afterFetch) {
                auto fetched = std::make_shared<BasketLine>();
                fetched->guid = newBenchGuid();
                fetched->basketGuid = till.earlier[added % kEarlierBaskets]->guid;
                fetched->qty = 1.0;
                till.lines.add(fetched);
            }
            if (mode == Mode::afterProductWrite)
                QCoro::waitFor(till.registry->get<ProductBloc>().updateProductImage(
                    QStringLiteral("img-%1.png").arg(added), catalogue[(added * 7) % products]));
            state.ResumeTiming();
        }
        if (mode == Mode::afterComposite) {
            QCoro::waitFor(store.addOrUpdateCompositeBasketLine(basket, catalogue[(added + 2) % products],
                                                                parentLine, 1));
            store.storeLineAndBasket(parentLine, basket);
        }
        QCoro::waitFor(store.addOrUpdateBasketLine(basket, catalogue[added % products], 1));
        ++added;
    }
    state.counters["lines"] = double(till.lines.length());
}

void BM_AddLineDurable(benchmark::State &state) {
    addLines(state, Mode::durable);
}
void BM_AddLineUnflushed(benchmark::State &state) {
    addLines(state, Mode::unflushed);
}
void BM_AddLineAfterFetch(benchmark::State &state) {
    addLines(state, Mode::afterFetch);
}
void BM_AddLineAfterComposite(benchmark::State &state) {
    addLines(state, Mode::afterComposite);
}
void BM_AddLineAfterProductWrite(benchmark::State &state) {
    addLines(state, Mode::afterProductWrite);
}

void BM_MostRecentBasket(benchmark::State &state) {
    BasketBenchTill till(db::WriteSync::OnCompaction, 50000, kProducts);
    BasketBloc &store = till.store();
    std::shared_ptr<Basket> open = QCoro::waitFor(store.getMostRecentBasket());
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(store.getMostRecentBasket()));
    state.counters["baskets"] = double(store.basketBox().length());
}

BENCHMARK(BM_AddLineDurable)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_AddLineUnflushed)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_AddLineAfterFetch)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_AddLineAfterComposite)->Unit(benchmark::kMicrosecond)->Iterations(40);
BENCHMARK(BM_AddLineAfterProductWrite)->Unit(benchmark::kMicrosecond)->Iterations(40);
BENCHMARK(BM_MostRecentBasket)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
