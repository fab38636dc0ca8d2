// The till's product search and scanner look-ups over a catalogue of 100,000 products (with 50
// categories, 40 brands, 100 tags linked to every fifth product twice, and an extra barcode per
// product), in release mode:
//
//   Keystroke/N:   filterProducts for the first N letters of the ten-letter query "coffee bag", as
//                  the search runs it after each keystroke (lookup tables current, the text before
//                  it searched just before, nothing else remembered). Goal: < 16 ms.
//   Backspace/N:   the first N letters after the first N + 1: the whole catalogue again.
//   Word/N:        the first N letters searched from scratch, as a pasted word is.
//   AfterChange:   one letter right after a product write, so the tables catch up by that product.
//   AfterWrites/N: the next letter typed right after N products were saved, one write each, as a
//                  delta fetch or an import writes them (the text before it searched before the
//                  writes), each with a new sell price and SKU. Goal: < 16 ms after 5,000 writes,
//                  < 100 ms after 20,000.
//   AfterRenames/N: the same with writes that change each product's name (by turns a word more or
//                  less), so that every written product is found by other texts and moves in the order.
//                  Goal: < 16 ms after 5,000 writes. write_us gives the time of one write, untimed,
//                  which takes up the tables' catch-up but for the order.
//   FirstWrite:    one letter right after the first product write since the tables were made (a
//                  store registry of its own each time, its tables made first). Goal: < 16 ms.
//   AfterRename:   one letter right after a category write, which many products' texts share, so
//                  every table is made again from the boxes.
//   Scan:          getProductFromBarcode for a price-embedded code, an extra barcode and a product
//                  code, in turn. Goal: < 1 ms per scan.
//   FirstScan/K:   the first scan of a fresh store registry after the loading page made its scan
//                  tables (as after a start): K 0 a price-embedded code, 1 an extra barcode, 2 a
//                  product code. Goal: < 16 ms. page_products_ms and page_barcodes_ms give the
//                  longest of the loading page's turns that make the tables (a step a turn).
//
// VANTRO_BENCH_PRODUCTS sets the number of products (1000000 for the catalogue of a million).
#include "blocs/barcode_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "db/box_database.h"
#include "models/barcode.h"
#include "models/brand.h"
#include "models/product.h"
#include "models/product_tag.h"
#include "models/product_tag_join.h"
#include "models/record_types.h"
#include "models/v_category.h"
#include "net/analytics_service.h"
#include "platform/analytics.h"
#include "platform/toasts.h"
#include "quiet_services.h"
#include "shell/local_database.h"
#include "shell/scanned_codes.h"
#include "shell/search_filters.h"
#include "world_size.h"
#include "platform/memory_arenas.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <thread>

using namespace vantro;

namespace {

const int kProducts = bench::worldSize("VANTRO_BENCH_PRODUCTS", 100000);
constexpr int kCategories = 50;
constexpr int kBrands = 40;
constexpr int kTags = 100;
const QString kQuery = QStringLiteral("coffee bag");



struct Catalogue {
    QTemporaryDir dir;
    db::BoxDatabase database;
    bench::QuietAnalytics analyticsLayer;
    AnalyticsService analytics{analyticsLayer};
    bench::QuietToasts toasts;
    std::unique_ptr<StoreRegistry> registry;

    Catalogue() {
        database.setDirectory(dir.path());
        registerRecordAdapters(database.registry());
        initializeBoxes(database);
        const char *words[] = {"Coffee", "Tea",  "Muffin", "Bagel", "Juice",
                               "Water",  "Cola", "Scone",  "Bean",  "Milk"};
        std::vector<std::shared_ptr<VCategory>> categories;
        for (int i = 0; i < kCategories; ++i) {
            auto c = std::make_shared<VCategory>();
            c->guid = QStringLiteral("c-%1").arg(i);
            c->name = QStringLiteral("Category %1 %2").arg(QString::fromLatin1(words[i % 10])).arg(i);
            categories.push_back(c);
        }
        database.box<VCategory>("categoryBox").addAll(categories);
        std::vector<std::shared_ptr<Brand>> brands;
        for (int i = 0; i < kBrands; ++i) {
            auto b = std::make_shared<Brand>();
            b->guid = QStringLiteral("b-%1").arg(i);
            b->name = QStringLiteral("Brand %1").arg(i);
            brands.push_back(b);
        }
        database.box<Brand>("brandBox").addAll(brands);
        std::vector<std::shared_ptr<ProductTag>> tags;
        for (int i = 0; i < kTags; ++i) {
            auto t = std::make_shared<ProductTag>();
            t->guid = QStringLiteral("t-%1").arg(i);
            t->name = QStringLiteral("Tag %1 %2").arg(QString::fromLatin1(words[(i / 10) % 10])).arg(i);
            tags.push_back(t);
        }
        database.box<ProductTag>("productTagBox").addAll(tags);

        std::vector<std::shared_ptr<Product>> products;
        std::vector<std::shared_ptr<ProductTagJoin>> links;
        std::vector<std::shared_ptr<Barcode>> barcodes;
        products.reserve(kProducts);
        barcodes.reserve(kProducts);
        for (int i = 0; i < kProducts; ++i) {
            auto p = std::make_shared<Product>();
            p->guid = QStringLiteral("p-%1").arg(i);
            p->sku = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
            p->name = QStringLiteral("%1 %2 %3")
                          .arg(QString::fromLatin1(words[i % 10]), QString::fromLatin1(words[(i / 10) % 10]))
                          .arg(i);
            p->categoryGuid = QStringLiteral("c-%1").arg(i % kCategories);
            p->brandGuid = QStringLiteral("b-%1").arg(i % kBrands);
            p->sell = 25.0;
            p->live = QStringLiteral("1");
            p->type = 1;
            if (i % 5 == 0)
                for (int t = 0; t < 2; ++t) {
                    auto link = std::make_shared<ProductTagJoin>();
                    link->productGuid = p->guid;
                    link->tagGuid = QStringLiteral("t-%1").arg((i / 5 + t * 37) % kTags);
                    links.push_back(link);
                }
            auto code = std::make_shared<Barcode>();
            code->guid = QStringLiteral("bc-%1").arg(i);
            code->productGuid = p->guid;
            code->barcode = QStringLiteral("600%1").arg(i, 10, 10, QLatin1Char('0'));
            barcodes.push_back(code);
            products.push_back(std::move(p));
        }
        database.box<Product>("productBox").addAll(products);
        database.box<ProductTagJoin>("productTagJoinBox").addAll(links);
        database.box<Barcode>("barcodeBox").addAll(barcodes);
        registry = std::make_unique<StoreRegistry>(StoreServices{database, analytics, toasts});
    }
};

Catalogue &catalogue() {
    static Catalogue c;
    return c;
}

// One keystroke: the search for the text before it is run first, unmeasured, as the field ran it
// when that text was typed. Typing a letter (`before` one shorter) lets the filter narrow its last
// result; a backspace (`before` one longer) searches the whole catalogue again.
void measureKeystroke(benchmark::State &state, const QString &before, const QString &text) {
    StoreRegistry &registry = *catalogue().registry;
    size_t hits = 0;
    const Receiver<Product> receiver = [&hits](std::vector<std::shared_ptr<Product>> found) {
        hits = found.size();
    };
    filterProducts(registry, receiver, text); // the tables are built before the first keystroke
    for (auto _ : state) {
        state.PauseTiming();
        forgetRecentProductSearches(registry);
        filterProducts(registry, receiver, before);
        state.ResumeTiming();
        filterProducts(registry, receiver, text);
    }
    state.counters["hits"] = double(hits);
}

void BM_Keystroke(benchmark::State &state) {
    const int length = int(state.range(0));
    measureKeystroke(state, kQuery.left(length - 1), kQuery.left(length));
}

void BM_Backspace(benchmark::State &state) {
    const int length = int(state.range(0));
    measureKeystroke(state, kQuery.left(length + 1), kQuery.left(length));
}

void BM_Word(benchmark::State &state) {
    StoreRegistry &registry = *catalogue().registry;
    const QString text = kQuery.left(int(state.range(0)));
    size_t hits = 0;
    const Receiver<Product> receiver = [&hits](std::vector<std::shared_ptr<Product>> found) {
        hits = found.size();
    };
    filterProducts(registry, receiver, text);
    for (auto _ : state) {
        state.PauseTiming();
        forgetRecentProductSearches(registry);
        state.ResumeTiming();
        filterProducts(registry, receiver, text);
    }
    state.counters["hits"] = double(hits);
}

void BM_AfterChange(benchmark::State &state) {
    Catalogue &c = catalogue();
    auto product = c.database.box<Product>("productBox").values().front();
    size_t hits = 0;
    const Receiver<Product> receiver = [&hits](std::vector<std::shared_ptr<Product>> found) {
        hits = found.size();
    };
    for (auto _ : state) {
        state.PauseTiming();
        product->save();
        state.ResumeTiming();
        filterProducts(*c.registry, receiver, QStringLiteral("c"));
    }
    state.counters["hits"] = double(hits);
}

void BM_AfterRename(benchmark::State &state) {
    Catalogue &c = catalogue();
    auto category = c.database.box<VCategory>("categoryBox").values().front();
    size_t hits = 0;
    const Receiver<Product> receiver = [&hits](std::vector<std::shared_ptr<Product>> found) {
        hits = found.size();
    };
    for (auto _ : state) {
        state.PauseTiming();
        category->save();
        state.ResumeTiming();
        filterProducts(*c.registry, receiver, QStringLiteral("c"));
    }
    state.counters["hits"] = double(hits);
}

// The next keystroke after state.range(0) writes made by write(product) between keystrokes.
template <class Write> void keystrokeAfterWrites(benchmark::State &state, Write write) {
    Catalogue &c = catalogue();
    const auto products = c.database.box<Product>("productBox").values();
    const size_t writes = size_t(state.range(0));
    size_t next = 0;
    size_t hits = 0;
    const Receiver<Product> receiver = [&hits](std::vector<std::shared_ptr<Product>> found) {
        hits = found.size();
    };
    filterProducts(*c.registry, receiver, QStringLiteral("c"));
    const int buildsBefore = productSearchBuilds(*c.registry);
    int typed = 0;
    qint64 writingNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The text so far was searched when it was typed, before the writes; the timed search is
        // the next letter, as a cashier types it ("co" after "c", ... "coffee bag" after
        // "coffee ba", then from "co" again).
        const int length = 1 + typed++ % int(kQuery.size() - 1);
        forgetRecentProductSearches(*c.registry);
        filterProducts(*c.registry, receiver, kQuery.left(length));
        QElapsedTimer writing;
        writing.start();
        for (size_t n = 0; n < writes; ++n)
            write(*products[next++ % products.size()]);
        writingNs += writing.nsecsElapsed();
        const QString nextLetter = kQuery.left(length + 1);
        state.ResumeTiming();
        filterProducts(*c.registry, receiver, nextLetter);
    }
    state.counters["hits"] = double(hits);
    state.counters["rebuilds"] = benchmark::Counter(double(productSearchBuilds(*c.registry) - buildsBefore),
                                                    benchmark::Counter::kAvgIterations);
    state.counters["write_us"] = double(writingNs) / 1e3 / double(std::max<size_t>(1, writes * state.iterations()));
}

// Each write changes the product for real: its sell price, which no search reads, and its SKU, which
// every search reads (by turns a suffix more or less), so that the written products are found by
// other texts while their names and places in the order stay.
void BM_AfterWrites(benchmark::State &state) {
    const QString suffix = QStringLiteral("-B");
    keystrokeAfterWrites(state, [&suffix](Product &p) {
        QString sku = p.sku.value_or(QString());
        const bool marked = sku.endsWith(suffix);
        if (marked)
            sku.chop(suffix.size());
        else
            sku.append(suffix);
        p.sku = sku;
        p.sell = marked ? 25.0 : 27.5;
        p.save();
    });
}

void BM_AfterRenames(benchmark::State &state) {
    const QString word = QStringLiteral(" renamed");
    keystrokeAfterWrites(state, [&word](Product &p) {
        QString name = p.name.value_or(QString());
        if (name.endsWith(word))
            name.chop(word.size());
        else
            name.append(word);
        p.name = name;
        p.save();
    });
}

// A store registry of its own, as the till makes at a start, over the catalogue's boxes.
std::unique_ptr<StoreRegistry> freshRegistry() {
    Catalogue &c = catalogue();
    return std::make_unique<StoreRegistry>(StoreServices{c.database, c.analytics, c.toasts});
}

void BM_FirstWrite(benchmark::State &state) {
    Catalogue &c = catalogue();
    auto product = c.database.box<Product>("productBox").values().back();
    size_t hits = 0;
    const Receiver<Product> receiver = [&hits](std::vector<std::shared_ptr<Product>> found) {
        hits = found.size();
    };
    for (auto _ : state) {
        state.PauseTiming();
        auto registry = freshRegistry();
        filterProducts(*registry, receiver, QStringLiteral("c")); // the tables made
        product->save();
        state.ResumeTiming();
        filterProducts(*registry, receiver, QStringLiteral("c"));
        state.PauseTiming();
        registry.reset();
        state.ResumeTiming();
    }
    state.counters["hits"] = double(hits);
}

void BM_FirstScan(benchmark::State &state) {
    const int kind = int(state.range(0));
    int i = 4242 % kProducts;
    int found = 0;
    double productsMs = 0;
    double barcodesMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto registry = freshRegistry();
        // What the loading page makes after its steps, before the till opens.
        for (const bool products : {true, false}) {
            bool more = true;
            while (more) {
                QElapsedTimer step;
                step.start();
                more = products ? registry->get<ProductBloc>().prepareLookUps()
                                : registry->get<BarcodeBloc>().prepareForScanning();
                double &longest = products ? productsMs : barcodesMs;
                longest = std::max(longest, double(step.nsecsElapsed()) / 1e6);
                if (more) // the page's pause between steps, while threads make the tables
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        i = int((qint64(i) * 7919 + 13) % kProducts);
        const QString code = kind == 0   ? QStringLiteral("2%1012505").arg(i, 6, 10, QLatin1Char('0'))
                             : kind == 1 ? QStringLiteral("600%1").arg(i, 10, 10, QLatin1Char('0'))
                                         : QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
        state.ResumeTiming();
        const ScannedProductResult result = getProductFromBarcode(*registry, code);
        found += result.product ? 1 : 0;
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        registry.reset();
        state.ResumeTiming();
    }
    state.counters["found"] = benchmark::Counter(double(found) / double(state.iterations()));
    state.counters["page_products_ms"] = productsMs;
    state.counters["page_barcodes_ms"] = barcodesMs;
}

void BM_Scan(benchmark::State &state) {
    StoreRegistry &registry = *catalogue().registry;
    // The indexes of every kind of code built first, so that the scans alone are timed.
    getProductFromBarcode(registry, QStringLiteral("0"));
    getProductFromBarcode(registry, QStringLiteral("2000000012505"));
    getProductFromBarcode(registry, QStringLiteral("6000000000000"));
    int i = 0;
    int found = 0;
    for (auto _ : state) {
        i = int((qint64(i) * 7919 + 13) % kProducts);
        QString code;
        switch (i % 3) {
        case 0: // price-embedded: "2", the six-character code, the price in cents, a check digit
            code = QStringLiteral("2%1012505").arg(i, 6, 10, QLatin1Char('0'));
            break;
        case 1:
            code = QStringLiteral("600%1").arg(i, 10, 10, QLatin1Char('0'));
            break;
        default:
            code = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
            break;
        }
        const ScannedProductResult result = getProductFromBarcode(registry, code);
        found += result.product ? 1 : 0;
        benchmark::DoNotOptimize(result);
    }
    state.counters["found"] = benchmark::Counter(double(found) / double(state.iterations()));
}

} // namespace

BENCHMARK(BM_Keystroke)->DenseRange(1, 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Backspace)->DenseRange(1, 9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Word)->Arg(1)->Arg(3)->Arg(6)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AfterChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AfterRename)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AfterWrites)->Arg(1)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AfterRenames)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FirstWrite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Scan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstScan)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
