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
#include "blocs/basket_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "db/box_database.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/company.h"
#include "models/composite.h"
#include "models/general_setting.h"
#include "models/product.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/user.h"
#include "net/analytics_service.h"
#include "platform/analytics.h"
#include "platform/toasts.h"
#include "quiet_services.h"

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



enum class Mode { durable, unflushed, afterFetch };

void addLines(benchmark::State &state, Mode mode) {
    // In the working folder rather than /tmp, which may live in memory, where a flush costs nothing.
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/basket-bench-XXXXXX"));
    db::BoxDatabase database;
    database.setDirectory(dir.path());
    registerRecordAdapters(database.registry());
    const db::WriteSync sync =
        mode == Mode::durable ? db::WriteSync::EveryWrite : db::WriteSync::OnCompaction;
    auto baskets = database.openBox<Basket>(QStringLiteral("basketBox"), sync);
    auto lines = database.openBox<BasketLine>(QStringLiteral("basketLineBox"), sync);
    auto products = database.openBox<Product>(QStringLiteral("productBox"));
    database.openBox<Composite>(QStringLiteral("compositeBox"));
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

    std::vector<std::shared_ptr<Product>> catalogue;
    for (int i = 0; i < kProducts; ++i) {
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
    std::vector<std::shared_ptr<Basket>> earlier;
    std::vector<std::shared_ptr<BasketLine>> earlierLines;
    for (int b = 0; b < kEarlierBaskets; ++b) {
        auto basket = std::make_shared<Basket>();
        basket->guid = newBenchGuid();
        basket->status = 3;
        earlier.push_back(basket);
        for (int l = 0; l < kLinesPerBasket; ++l) {
            const auto &product = catalogue[(b * kLinesPerBasket + l) % kProducts];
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
    }
    lines.addAll(earlierLines);
    baskets.addAll(earlier);

    bench::QuietAnalytics silent;
    AnalyticsService analytics(silent);
    bench::QuietToasts toasts;
    StoreRegistry registry(StoreServices(database, analytics, toasts));
    BasketBloc &store = registry.get<BasketBloc>();

    std::shared_ptr<Basket> basket = QCoro::waitFor(store.getMostRecentBasket());
    // Warm the indexes, as the till's first tap does.
    QCoro::waitFor(store.addOrUpdateBasketLine(basket, catalogue[0], 1));
    int added = 1;
    for (auto _ : state) {
        if (added % kLinesPerSale == 0 || mode == Mode::afterFetch) {
            state.PauseTiming();
            if (added % kLinesPerSale == 0) {
                QCoro::waitFor(store.storeSale(basket, QString()));
                basket = QCoro::waitFor(store.createBasket());
            }
            if (mode == Mode::afterFetch) {
                auto fetched = std::make_shared<BasketLine>();
                fetched->guid = newBenchGuid();
                fetched->basketGuid = earlier[added % kEarlierBaskets]->guid;
                fetched->qty = 1.0;
                lines.add(fetched);
            }
            state.ResumeTiming();
        }
        QCoro::waitFor(store.addOrUpdateBasketLine(basket, catalogue[added % kProducts], 1));
        ++added;
    }
    state.counters["lines"] = double(lines.length());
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

BENCHMARK(BM_AddLineDurable)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_AddLineUnflushed)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_AddLineAfterFetch)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
