// The product store over a catalogue of 100,000 products (with 20,000 variants of 2,000 parents,
// a variant link per variant and a few thousand tag links), in release mode:
//
//   Look-up:        productByGuid and productBySku of a random product (index current).
//   First look-up:  the same right after an unreported write, so the index catches up by it.
//   AfterForeignWrites/N: a look-up by guid right after N products were saved behind the store's
//                   back, one write each (N = the catalogue: every product). Goal: < 16 ms.
//   Fetched adds:   1,000 fetched products, each looked up by guid first and then added, as the
//                   synchronisation does; the index is kept without a rebuild.
//   Variant names:  updateVariantNames of one parent with 10 variants (one pass over the 20,000
//                   variant links and the options, which the caller hands in; none over products).
//   Cascade:        cascadeInactiveToChildVariants of one parent with 10 variants.
//   Tag walk:       updateProduct with a list of 5 tag names, all linked already.
//
// VANTRO_BENCH_PRODUCTS sets the number of products (1000000 for the catalogue of a million).
#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "db/box_database.h"
#include "models/attribute_line.h"
#include "models/product_variant_attribute_join.h"
#include "models/record_types.h"
#include "net/analytics_service.h"
#include "platform/analytics.h"
#include "platform/toasts.h"
#include "quiet_services.h"
#include "world_size.h"
#include "platform/memory_arenas.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

using namespace vantro;

namespace {

const int kProducts = bench::worldSize("VANTRO_BENCH_PRODUCTS", 100000);
constexpr int kParents = 2000;
constexpr int kVariantsPerParent = 10;



// Runs a store routine that completes without waiting on anything (no back end is involved).
template <class T> void finish(QCoro::Task<T> task) {
    QCoro::waitFor(std::move(task));
}

struct Catalogue {
    QTemporaryDir dir;
    db::BoxDatabase database;
    bench::QuietAnalytics analyticsLayer;
    AnalyticsService analytics{analyticsLayer};
    bench::QuietToasts toasts;
    std::unique_ptr<StoreRegistry> registry;
    db::Box<AttributeLine> options;
    db::Box<ProductVariantAttributeJoin> joins;
    std::vector<std::shared_ptr<Product>> parents;
    std::shared_ptr<Product> tagged;

    Catalogue() {
        database.setDirectory(dir.path());
        registerRecordAdapters(database.registry());
        auto products = database.openBox<Product>("productBox");
        auto tags = database.openBox<ProductTag>("productTagBox");
        auto tagLinks = database.openBox<ProductTagJoin>("productTagJoinBox");
        database.openBox<VCategory>("categoryBox");
        database.openBox<Brand>("brandBox");
        database.openBox<Composite>("compositeBox");
        database.openBox<Company>("companyBox");
        database.openBox<Site>("siteBox");
        options = database.openBox<AttributeLine>("attributeLineBox");
        joins = database.openBox<ProductVariantAttributeJoin>("productVariantAttributeJoinBox");

        auto option = std::make_shared<AttributeLine>();
        option->guid = QStringLiteral("o-1");
        option->name = QStringLiteral("Red");
        options.add(option);
        for (int t = 0; t < 5; ++t) {
            auto tag = std::make_shared<ProductTag>();
            tag->guid = QStringLiteral("t-%1").arg(t);
            tag->name = QStringLiteral("Tag %1").arg(t);
            tags.add(tag);
        }

        std::vector<std::shared_ptr<Product>> all;
        std::vector<std::shared_ptr<ProductVariantAttributeJoin>> links;
        std::vector<std::shared_ptr<ProductTagJoin>> tagJoins;
        all.reserve(kProducts);
        for (int i = 0; i < kProducts; ++i) {
            auto p = std::make_shared<Product>();
            p->guid = QStringLiteral("p-%1").arg(i);
            p->sku = QStringLiteral("SKU-%1").arg(i);
            p->name = QStringLiteral("Product %1").arg(i);
            p->live = QStringLiteral("1");
            p->type = kStandardProduct;
            if (i < kParents) {
                p->type = kVariantParent;
                parents.push_back(p);
            } else if (i < kParents * (1 + kVariantsPerParent)) {
                p->type = kVariantChild;
                p->parent = QStringLiteral("p-%1").arg((i - kParents) / kVariantsPerParent);
                auto link = std::make_shared<ProductVariantAttributeJoin>();
                link->variantProductGuid = p->guid;
                link->attributeLineGuid = QStringLiteral("o-1");
                links.push_back(link);
            }
            if (i % 20 == 0)
                for (int t = 0; t < 5; ++t) {
                    auto join = std::make_shared<ProductTagJoin>();
                    join->productGuid = p->guid;
                    join->tagGuid = QStringLiteral("t-%1").arg(t);
                    tagJoins.push_back(join);
                }
            all.push_back(std::move(p));
        }
        products.addAll(all);
        joins.addAll(links);
        tagLinks.addAll(tagJoins);
        tagged = all[kProducts - 20];

        registry = std::make_unique<StoreRegistry>(StoreServices{database, analytics, toasts});
    }

    ProductBloc &store() { return registry->get<ProductBloc>(); }
};

Catalogue &catalogue() {
    static Catalogue c;
    return c;
}

void BM_LookUp(benchmark::State &state) {
    ProductBloc &store = catalogue().store();
    // The tables of both keys made first, so that the look-ups alone are timed.
    benchmark::DoNotOptimize(store.productByGuid(QStringLiteral("p-0")));
    benchmark::DoNotOptimize(store.productBySku(QStringLiteral("SKU-0")));
    int i = 0;
    for (auto _ : state) {
        i = int((qint64(i) * 7919 + 13) % kProducts);
        benchmark::DoNotOptimize(store.productByGuid(QStringLiteral("p-%1").arg(i)));
        benchmark::DoNotOptimize(store.productBySku(QStringLiteral("SKU-%1").arg(i)));
    }
}

void BM_FirstLookUpAfterAForeignWrite(benchmark::State &state) {
    ProductBloc &store = catalogue().store();
    auto product = store.productByGuid(QStringLiteral("p-5"));
    for (auto _ : state) {
        state.PauseTiming();
        product->save(); // written behind the store's back
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.productByGuid(QStringLiteral("p-99999")));
    }
}

void BM_LookUpAfterForeignWrites(benchmark::State &state) {
    Catalogue &c = catalogue();
    const auto products = c.store().productBox().values();
    const size_t writes = state.range(0) > 0 ? size_t(state.range(0)) : products.size();
    size_t next = 0;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t n = 0; n < writes; ++n)
            products[next++ % products.size()]->save(); // behind the store's back
        i = int((qint64(i) * 7919 + 13) % kProducts);
        const QString guid = QStringLiteral("p-%1").arg(i);
        state.ResumeTiming();
        benchmark::DoNotOptimize(c.store().productByGuid(guid));
    }
}

void BM_FetchedAdds(benchmark::State &state) {
    ProductBloc &store = catalogue().store();
    int next = 0;
    for (auto _ : state) {
        for (int n = 0; n < 1000; ++n) {
            const QString guid = QStringLiteral("f-%1").arg(next++);
            if (!store.productByGuid(guid)) {
                auto p = std::make_shared<Product>();
                p->guid = guid;
                p->sku = guid;
                finish(store.createProductFromDB(p));
            }
        }
    }
}

void BM_VariantNames(benchmark::State &state) {
    Catalogue &c = catalogue();
    int i = 0;
    for (auto _ : state)
        finish(c.store().updateVariantNames(c.options, c.parents[i++ % kParents], c.joins));
}

void BM_Cascade(benchmark::State &state) {
    Catalogue &c = catalogue();
    int i = 0;
    for (auto _ : state)
        finish(c.store().cascadeInactiveToChildVariants(c.parents[i++ % kParents]));
}

void BM_TagWalk(benchmark::State &state) {
    Catalogue &c = catalogue();
    auto names =
        std::make_shared<const QStringList>(QStringList{"Tag 0", "Tag 1", "Tag 2", "Tag 3", "Tag 4"});
    for (auto _ : state)
        finish(c.store().updateProduct(c.tagged, std::nullopt, std::nullopt, std::nullopt, names));
}

} // namespace

BENCHMARK(BM_LookUp);
BENCHMARK(BM_FirstLookUpAfterAForeignWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookUpAfterForeignWrites)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_FetchedAdds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VariantNames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Cascade)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TagWalk)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
