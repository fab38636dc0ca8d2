// The products list over 100,000 products (50 categories, 40 brands, 20 tags with two links per
// tenth product, a barcode each), in release mode, offscreen, at 1400 x 900; its refresh is held
// back by a long pause (the clean-up that starts it runs, as it does on every opening).
//
//   FirstPage:       the list made (the clean-up's look at the box, the count and the first 50
//                    listed) and drawn once, the list having been opened before since the start
//                    (the search's tables made once its first page was drawn, as the screen does).
//   FirstPageAfterStart: the same with stores made afresh, as after a start: the first opening,
//                    before the search's tables are made (the box filtered and sorted as far as
//                    the first page).
//   PageChange:      the forward arrow (back at the first page after the last), and the table drawn.
//   SearchKeystroke: one settled search (the debounce over): the products filtered by name, SKU,
//                    category, brand, tags and barcodes, sorted, and the first page of the result
//                    drawn. The texts cycle, each a fresh search.
//   FirstKeystroke/K: the first settled search after a cold opening (stores made afresh, as after a
//                    start; the list opened, drawn, and the search's tables made once the first page
//                    is on screen, as the screen does before a search can settle), for text K of
//                    SearchKeystroke's ("r", "ro", "rooibos t"), and the first page of the result
//                    drawn. Goal: < 16 ms.
// VANTRO_BENCH_PRODUCTS sets the number of products (1000000 for the catalogue of a million).
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "manage/list_frame.h"
#include "models/barcode.h"
#include "models/brand.h"
#include "models/company.h"
#include "models/onhand.h"
#include "models/product.h"
#include "models/product_tag.h"
#include "models/product_tag_join.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/user.h"
#include "models/v_category.h"
#include "net/analytics_service.h"
#include "platform/durations.h"
#include "products/products_manage_screen.h"
#include "products/v_table_products.h"
#include "list_bench_world.h"
#include "world_size.h"
#include "root/app_main.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "support/platform_fakes.h"
#include "platform/memory_arenas.h"

#include <QApplication>
#include <QDir>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace vantro;

namespace {

const int kProducts = bench::worldSize("VANTRO_BENCH_PRODUCTS", 100000);
constexpr int kCategories = 50;
constexpr int kBrands = 40;
constexpr int kTags = 20;

struct BenchCatalogue : bench::ListBenchWorld {
    BenchCatalogue()
        : ListBenchWorld(QStringLiteral("products-bench")) {
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c-1");
        company->isSignedIn = true;
        database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto site = std::make_shared<Site>();
        site->guid = QStringLiteral("s-1");
        site->isSignedIn = true;
        database.box<Site>(QStringLiteral("siteBox")).add(site);
        auto user = std::make_shared<User>();
        user->guid = QStringLiteral("u-1");
        user->isSignedIn = true;
        user->technician = true;
        database.box<User>(QStringLiteral("userBox")).add(user);

        const char *words[] = {"Rooibos", "coffee", "Bread", "rusk", "Biltong", "tea", "Cheese", "jam"};
        std::vector<std::shared_ptr<VCategory>> categories;
        for (int c = 0; c < kCategories; ++c) {
            auto category = std::make_shared<VCategory>();
            category->guid = QStringLiteral("category-%1").arg(c);
            category->name = QStringLiteral("Category %1").arg(c);
            category->color = QStringLiteral("%1").arg((c * 0x3A5F17) & 0xFFFFFF, 6, 16, QLatin1Char('0'));
            category->live = QStringLiteral("1");
            categories.push_back(category);
        }
        database.box<VCategory>(QStringLiteral("categoryBox")).addAll(categories);
        std::vector<std::shared_ptr<Brand>> brands;
        for (int b = 0; b < kBrands; ++b) {
            auto brand = std::make_shared<Brand>();
            brand->guid = QStringLiteral("brand-%1").arg(b);
            brand->name = QStringLiteral("%1 Brand %2").arg(QString::fromLatin1(words[b % 8])).arg(b);
            brand->live = QStringLiteral("1");
            brands.push_back(brand);
        }
        database.box<Brand>(QStringLiteral("brandBox")).addAll(brands);
        std::vector<std::shared_ptr<ProductTag>> tags;
        for (int t = 0; t < kTags; ++t) {
            auto tag = std::make_shared<ProductTag>();
            tag->guid = QStringLiteral("tag-%1").arg(t);
            tag->name = QStringLiteral("Tag %1").arg(t);
            tag->live = QStringLiteral("1");
            tags.push_back(tag);
        }
        database.box<ProductTag>(QStringLiteral("productTagBox")).addAll(tags);

        std::vector<std::shared_ptr<Product>> products;
        std::vector<std::shared_ptr<Barcode>> barcodes;
        std::vector<std::shared_ptr<ProductTagJoin>> links;
        std::vector<std::shared_ptr<Onhand>> stock;
        products.reserve(kProducts);
        for (int p = 0; p < kProducts; ++p) {
            auto product = std::make_shared<Product>();
            product->guid = QStringLiteral("product-%1").arg(p);
            product->cguid = company->guid;
            product->name =
                QStringLiteral("%1 %2 %3")
                    .arg(QString::fromLatin1(words[p % 8]), QString::fromLatin1(words[(p * 5 + 1) % 8]))
                    .arg(qint64(p) * 7919 % kProducts);
            product->sku = QStringLiteral("SKU%1").arg(p);
            product->type = p % 31 == 0 ? 3 : p % 37 == 0 ? 2 : p % 29 == 0 ? 4 : 1;
            product->live = p % 17 == 0 ? QStringLiteral("0") : QStringLiteral("1");
            product->categoryGuid = QStringLiteral("category-%1").arg(p % kCategories);
            product->brandGuid = QStringLiteral("brand-%1").arg(p % kBrands);
            product->isPhysical = p % 11 == 0 ? 0 : 1;
            product->cost = 5.0 + p % 50;
            product->sell = 10.0 + p % 90;
            product->createdAt = QDateTime::currentDateTime();
            product->isSynced = product->isUploaded = true;
            products.push_back(product);
            auto barcode = std::make_shared<Barcode>();
            barcode->guid = QStringLiteral("barcode-%1").arg(p);
            barcode->productGuid = product->guid;
            barcode->barcode = QStringLiteral("600%1").arg(p, 9, 10, QLatin1Char('0'));
            barcodes.push_back(barcode);
            auto row = std::make_shared<Onhand>();
            row->productGuid = product->guid;
            row->onhandQty = double(p % 40);
            stock.push_back(row);
            if (p % 10 == 0)
                for (int t : {p % kTags, (p / 10) % kTags}) {
                    auto link = std::make_shared<ProductTagJoin>();
                    link->productGuid = product->guid;
                    link->tagGuid = QStringLiteral("tag-%1").arg(t);
                    links.push_back(link);
                }
        }
        database.box<Product>(QStringLiteral("productBox")).addAll(products);
        database.box<Barcode>(QStringLiteral("barcodeBox")).addAll(barcodes);
        database.box<ProductTagJoin>(QStringLiteral("productTagJoinBox")).addAll(links);
        database.box<Onhand>(QStringLiteral("onhandBox")).addAll(stock);
        start();
    }
};

BenchCatalogue &catalogue() {
    static BenchCatalogue *instance = new BenchCatalogue; // lives for the run
    return *instance;
}

ProductsManageScreen *openProducts() {
    return bench::openListScreen<ProductsManageScreen>(catalogue());
}

const char *firstPageWrong(ProductsManageScreen &screen) {
    return screen.table().products().size() != size_t(kListPageSize) ? "the first page is not full" : nullptr;
}

// The list opened once and left open for a few turns, as a user opens it after a start.
void openedOnceSinceTheStart() {
    ProductsManageScreen *screen = openProducts();
    for (int turn = 0; turn < 3; ++turn)
        bench::drainEvents(); // the search's tables among it
    delete screen;
    bench::drainEvents();
}

void BM_FirstPage(benchmark::State &state) {
    openedOnceSinceTheStart();
    bench::measureOpening<ProductsManageScreen>(state, catalogue(), firstPageWrong);
}

void BM_FirstPageAfterStart(benchmark::State &state) {
    BenchCatalogue &world = catalogue();
    for (auto _ : state) {
        state.PauseTiming();
        world.restartStores();
        state.ResumeTiming();
        ProductsManageScreen *screen = openProducts();
        state.PauseTiming();
        if (const char *error = firstPageWrong(*screen))
            state.SkipWithError(error);
        delete screen;
        bench::drainEvents();
        state.ResumeTiming();
    }
    world.restartStores();
}

void BM_PageChange(benchmark::State &state) {
    ProductsManageScreen *screen = openProducts();
    bench::drainEvents();
    bench::pageThrough(state, screen);
    delete screen;
    bench::drainEvents();
}

const QStringList kSearches{QStringLiteral("r"),
                            QStringLiteral("ro"),
                            QStringLiteral("rooibos t"),
                            QStringLiteral("sku123"),
                            QStringLiteral("600000012345"),
                            QStringLiteral("tag 7"),
                            QStringLiteral("category 4"),
                            QStringLiteral("")};

void BM_SearchKeystroke(benchmark::State &state) {
    ProductsManageScreen *screen = openProducts();
    bench::drainEvents();
    const QStringList &searches = kSearches;
    qsizetype next = 0;
    qint64 listed = 0;
    for (auto _ : state) {
        const QString text = searches[next++ % searches.size()];
        screen->filter(text); // what the debounce timer runs
        screen->table().viewport()->grab();
        listed += qint64(screen->shownCount());
    }
    state.counters["listed"] = benchmark::Counter(double(listed), benchmark::Counter::kAvgIterations);
    delete screen;
    bench::drainEvents();
}

void BM_FirstKeystroke(benchmark::State &state) {
    BenchCatalogue &world = catalogue();
    const QString text = kSearches[qsizetype(state.range(0))];
    qint64 listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.restartStores();
        ProductsManageScreen *screen = openProducts();
        bench::drainEvents(); // what the opening leaves queued: the search's tables among it
        state.ResumeTiming();
        screen->filter(text);
        screen->table().viewport()->grab();
        state.PauseTiming();
        listed += qint64(screen->shownCount());
        delete screen;
        bench::drainEvents();
        state.ResumeTiming();
    }
    state.counters["listed"] = benchmark::Counter(double(listed), benchmark::Counter::kAvgIterations);
    world.restartStores();
}

} // namespace

BENCHMARK(BM_FirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPageAfterStart)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PageChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstKeystroke)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    qputenv("QT_QPA_PLATFORM", "offscreen");
    useSystemZoneFile(); // as the App does when it starts
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    catalogue();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
