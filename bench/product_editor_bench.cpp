// The product editor's barcode section over 100,000 stored barcodes, in release mode, offscreen.
//
//   BarcodeKeystroke: a keystroke in one of the product's ten rows: the record written, the store
//                     notifying, the duplicate warnings counted for every row through the code
//                     index and the section drawn. The typed codes alternate between one that
//                     another product holds (a warning shows) and a fresh one (it goes again).
//   BarcodeKeystrokeUndrawn: the same without the drawing: the write, the notification and the
//                     warnings alone.
//
// The panels of the product types, over 100,000 products:
//   CompositeQuantityKeystroke: a quantity typed into one of a composite's 50 component rows: the
//                     line written, the totals of all lines worked out (each component's cost by
//                     the product store's guid index) and the pricing block drawn. Goal: 16 ms.
//   VariantPanelOpen: the panel of a product with 500 variants (5 x 10 x 10) made and shown with
//                     its rows (closed) and the attribute panel in the editor's scroll area, and
//                     its first screenful drawn once. Goal: 300 ms.
//   VariantRowKeystroke: a name typed into the open editor of one of those 500 rows: the variant
//                     and its parent written and the row drawn. Goal: 16 ms.
//   ChooseAttributeOfTen: an attribute of ten options chosen for a parent of 50 variants: its 450
//                     new variants with their links made, and the panel redrawn, once (counter
//                     "redraws"). Goal: 1 s.
#include "blocs/barcode_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/toast_service.h"
#include "components/v_text_fields.h"
#include "db/box_database.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/barcode.h"
#include "models/company.h"
#include "models/composite.h"
#include "models/product.h"
#include "models/product_variant_attribute_join.h"
#include "models/record_types.h"
#include "models/site.h"
#include "net/analytics_service.h"
#include "platform/durations.h"
#include "products/attribute_selector.h"
#include "products/barcode_editor.h"
#include "products/composite_editor.h"
#include "products/composite_row.h"
#include "products/panel_parts.h"
#include "products/variant_row.h"
#include "quiet_services.h"
#include "run_folder.h"
#include "root/app_main.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "support/platform_fakes.h"
#include "platform/memory_arenas.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace vantro;

namespace {

constexpr int kBarcodes = 100000;
constexpr int kProducts = 20000;
constexpr int kRows = 10;

class SilentToastSink final : public ToastSink {
public:
    void present(const Toast &) override {}
};

// The boxes in the folder, with company "c-1" and site "s-1" signed in.
std::shared_ptr<Company> openBenchTill(db::BoxDatabase &database, const QString &folder) {
    database.setDirectory(folder);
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
    return company;
}

struct BenchProducts {
    BenchProducts() {
        qputenv("VANTRO_BACKEND_URL", "http://127.0.0.1:9");
        const auto company = openBenchTill(database, dir.path());
        std::vector<std::shared_ptr<Product>> products;
        for (int p = 0; p < kProducts; ++p) {
            auto product = std::make_shared<Product>();
            product->guid = QStringLiteral("product-%1").arg(p);
            product->name = QStringLiteral("Product %1").arg(p);
            product->sku = QStringLiteral("SKU-%1").arg(p);
            product->type = 1;
            products.push_back(product);
        }
        database.box<Product>(QStringLiteral("productBox")).addAll(products);
        edited = products.front();
        // The edited product holds the first ten; the rest spread over the others.
        std::vector<std::shared_ptr<Barcode>> barcodes;
        for (int b = 0; b < kBarcodes; ++b) {
            auto barcode = std::make_shared<Barcode>();
            barcode->guid = QStringLiteral("barcode-%1").arg(b);
            barcode->cguid = company->guid;
            barcode->productGuid = b < kRows ? edited->guid : products[size_t(1 + b % (kProducts - 1))]->guid;
            barcode->barcode = QStringLiteral("600%1").arg(b, 7, 10, QLatin1Char('0'));
            barcode->isSynced = barcode->isUploaded = true;
            barcodes.push_back(barcode);
        }
        database.box<Barcode>(QStringLiteral("barcodeBox")).addAll(barcodes);
        registry = std::make_unique<StoreRegistry>(StoreServices(database, analytics, toasts));
        router = std::make_unique<Router>(stack);
        context = std::make_unique<ScreenContext>(
            ScreenContext{*registry, *router, toastPresenter, fakes.platform});
        router->setContext(context.get());
        stack.resize(1000, 900);
        stack.show();
    }

    bench::RunFolder dir{QStringLiteral("product-editor-bench")};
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
    std::shared_ptr<Product> edited;
};

BenchProducts &world() {
    static BenchProducts *instance = new BenchProducts; // lives for the run
    return *instance;
}

void drain() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void keystrokes(benchmark::State &state, bool draw) {
    auto *editor = new BarcodeEditor(*world().context, world().edited);
    world().stack.addWidget(editor);
    world().stack.setCurrentWidget(editor);
    drain();
    editor->grab();
    if (editor->rowCount() != kRows)
        state.SkipWithError("the editor does not show its ten rows");
    // Another product's code and a fresh one, in turn, typed into the fifth row.
    const QStringList typed{QStringLiteral("6000050000"), QStringLiteral("7000000001")};
    qsizetype next = 0;
    qint64 warned = 0;
    for (auto _ : state) {
        editor->field(4)->setText(typed[next++ % typed.size()]);
        if (draw)
            editor->grab();
        warned += editor->warnings().size();
    }
    state.counters["warnings"] = benchmark::Counter(double(warned), benchmark::Counter::kAvgIterations);
    delete editor;
    drain();
}

void BM_BarcodeKeystroke(benchmark::State &state) {
    keystrokes(state, true);
}

void BM_BarcodeKeystrokeUndrawn(benchmark::State &state) {
    keystrokes(state, false);
}

// ---- The panels of the product types ----

constexpr int kCatalogue = 100000;
constexpr int kComponents = 50;

// A catalogue of 100,000 products with a composite of 50 components and a product with 500
// variants over three attributes of 5, 10 and 10 options, in boxes of its own.
struct PanelProducts {
    PanelProducts() {
        openBenchTill(database, dir.path());
        std::vector<std::shared_ptr<Product>> products;
        for (int p = 0; p < kCatalogue; ++p) {
            auto product = std::make_shared<Product>();
            product->guid = QStringLiteral("cat-%1").arg(p);
            product->name = QStringLiteral("Catalogue %1").arg(p);
            product->type = 1;
            product->live = QStringLiteral("1");
            product->cost = 10.0 + p % 17;
            product->sell = 23.0 + p % 13;
            product->vat = 15.0;
            products.push_back(product);
        }
        composite = std::make_shared<Product>();
        composite->guid = QStringLiteral("composite");
        composite->name = QStringLiteral("Hamper");
        composite->type = 2;
        composite->live = QStringLiteral("1");
        composite->vat = 15.0;
        products.push_back(composite);
        parent = std::make_shared<Product>();
        parent->guid = QStringLiteral("parent");
        parent->name = QStringLiteral("Shirt");
        parent->type = 3;
        parent->live = QStringLiteral("1");
        parent->cost = 100.0;
        parent->sell = 172.5;
        parent->vat = 15.0;
        products.push_back(parent);
        database.box<Product>(QStringLiteral("productBox")).addAll(products);

        std::vector<std::shared_ptr<Composite>> lines;
        for (int l = 0; l < kComponents; ++l) {
            auto line = std::make_shared<Composite>();
            line->guid = QStringLiteral("line-%1").arg(l);
            line->parentGuid = composite->guid;
            line->productGuid = products[size_t(l * 1999)]->guid;
            line->qty = 1.0;
            line->sell = products[size_t(l * 1999)]->sell;
            line->vat = 15.0;
            line->live = QStringLiteral("1");
            lines.push_back(line);
        }
        database.box<Composite>(QStringLiteral("compositeBox")).addAll(lines);

        // 5 x 10 x 10 variants, each with its three links.
        std::vector<std::vector<std::shared_ptr<AttributeLine>>> axes;
        for (const auto &[name, count] :
             {std::pair{"Fit", 5}, std::pair{"Colour", 10}, std::pair{"Size", 10}})
            axes.push_back(attributeWith(QString::fromLatin1(name), count));
        std::vector<std::shared_ptr<Product>> variants;
        std::vector<std::shared_ptr<ProductVariantAttributeJoin>> links;
        for (const auto &fit : axes[0])
            for (const auto &colour : axes[1])
                for (const auto &size : axes[2]) {
                    auto variant = std::make_shared<Product>(*parent);
                    variant->guid = QStringLiteral("variant-%1").arg(variants.size());
                    variant->type = 4;
                    variant->parent = parent->guid;
                    variants.push_back(variant);
                    for (const auto &option : {fit, colour, size})
                        links.push_back(linkOf(*parent, *variant, *option));
                }
        database.box<Product>(QStringLiteral("productBox")).addAll(variants);
        database.box<ProductVariantAttributeJoin>(QStringLiteral("productVariantAttributeJoinBox"))
            .addAll(links);

        registry = std::make_unique<StoreRegistry>(StoreServices(database, analytics, toasts));
        router = std::make_unique<Router>(stack);
        context = std::make_unique<ScreenContext>(
            ScreenContext{*registry, *router, toastPresenter, fakes.platform});
        router->setContext(context.get());
        stack.resize(1200, 900);
        stack.show();
    }

    std::vector<std::shared_ptr<AttributeLine>> attributeWith(const QString &name, int count) {
        auto attribute = std::make_shared<Attribute>();
        attribute->guid = QStringLiteral("attribute-") + name + QString::number(++made);
        attribute->name = name;
        attribute->live = QStringLiteral("1");
        database.box<Attribute>(QStringLiteral("attributeBox")).add(attribute);
        std::vector<std::shared_ptr<AttributeLine>> options;
        for (int o = 0; o < count; ++o) {
            auto option = std::make_shared<AttributeLine>();
            option->guid = *attribute->guid + QStringLiteral("-%1").arg(o);
            option->attributeGuid = attribute->guid;
            option->name = name + QString::number(o);
            option->live = QStringLiteral("1");
            options.push_back(option);
        }
        database.box<AttributeLine>(QStringLiteral("attributeLineBox")).addAll(options);
        return options;
    }

    static std::shared_ptr<ProductVariantAttributeJoin> linkOf(const Product &parent, const Product &variant,
                                                               const AttributeLine &option) {
        auto link = std::make_shared<ProductVariantAttributeJoin>();
        link->parentProductGuid = parent.guid;
        link->variantProductGuid = variant.guid;
        link->attributeGuid = option.attributeGuid;
        link->attributeLineGuid = option.guid;
        link->live = QStringLiteral("1");
        return link;
    }

    bench::RunFolder dir{QStringLiteral("product-panels-bench")};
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
    std::shared_ptr<Product> composite;
    std::shared_ptr<Product> parent;
    int made = 0;
};

PanelProducts &panels() {
    static PanelProducts *instance = new PanelProducts; // lives for the run
    return *instance;
}

template <class Panel> Panel *showPanel(Panel *panel) {
    panels().stack.addWidget(panel);
    panels().stack.setCurrentWidget(panel);
    drain();
    return panel;
}

// The variants panel as the product editor shows it: in the editor's scroll area, so that the
// window keeps its size however long the list of variants is. Deleting the panel takes the scroll
// area with it.
AttributeSelector *showSelector(const std::shared_ptr<Product> &parent) {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *selector = new AttributeSelector(*panels().context, parent);
    scroll->setWidget(selector);
    QObject::connect(selector, &QObject::destroyed, scroll, &QObject::deleteLater);
    showPanel(scroll);
    return selector;
}

void BM_CompositeQuantityKeystroke(benchmark::State &state) {
    auto *editor = showPanel(new CompositeEditor(*panels().context, panels().composite));
    if (editor->rows().size() != size_t(kComponents))
        state.SkipWithError("the composite does not show its 50 rows");
    QWidget *pricing = editor->findChild<QWidget *>(QStringLiteral("compositePricing"));
    CompositeRow *row = editor->rows()[size_t(kComponents / 2)];
    const QStringList typed{QStringLiteral("2"), QStringLiteral("3")};
    qsizetype next = 0;
    for (auto _ : state) {
        row->quantityField()->setText(typed[next++ % typed.size()]);
        pricing->grab();
    }
    delete editor;
    drain();
}

void BM_VariantPanelOpen(benchmark::State &state) {
    for (auto _ : state) {
        auto *selector = showSelector(panels().parent);
        selector->grab(QRect(0, 0, selector->width(), 900));
        state.PauseTiming();
        if (selector->rows().size() != 500)
            state.SkipWithError("the panel does not show its 500 rows");
        delete selector;
        drain();
        state.ResumeTiming();
    }
}

void BM_VariantRowKeystroke(benchmark::State &state) {
    auto *selector = showSelector(panels().parent);
    VariantRow2 *row = selector->rows()[250];
    row->toggleAccordion();
    drain();
    const QStringList typed{QStringLiteral("Shirt A"), QStringLiteral("Shirt B")};
    qsizetype next = 0;
    for (auto _ : state) {
        row->nameField()->setText(typed[next++ % typed.size()]);
        drain();
        row->grab();
    }
    delete selector;
    drain();
}

void BM_ChooseAttributeOfTen(benchmark::State &state) {
    // Parents are numbered over every repetition: the world outlives one, and a repetition that
    // named its parents as the first did would find that one's variants under them.
    static int parentsMade = 0;
    int redraws = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh parent of 50 variants (5 x 10) and an attribute of ten options for it.
        PanelProducts &world = panels();
        auto parent = std::make_shared<Product>(*world.parent);
        parent->guid = QStringLiteral("parent-%1").arg(parentsMade++);
        world.database.box<Product>(QStringLiteral("productBox")).add(parent);
        const auto fits = world.attributeWith(QStringLiteral("Fit"), 5);
        const auto colours = world.attributeWith(QStringLiteral("Colour"), 10);
        std::vector<std::shared_ptr<Product>> variants;
        std::vector<std::shared_ptr<ProductVariantAttributeJoin>> links;
        for (const auto &fit : fits)
            for (const auto &colour : colours) {
                auto variant = std::make_shared<Product>(*parent);
                variant->guid = parent->guid.value() + QStringLiteral("-%1").arg(variants.size());
                variant->type = 4;
                variant->parent = parent->guid;
                variants.push_back(variant);
                links.push_back(PanelProducts::linkOf(*parent, *variant, *fit));
                links.push_back(PanelProducts::linkOf(*parent, *variant, *colour));
            }
        world.database.box<Product>(QStringLiteral("productBox")).addAll(variants);
        world.database.box<ProductVariantAttributeJoin>(QStringLiteral("productVariantAttributeJoinBox"))
            .addAll(links);
        const auto sizes = world.attributeWith(QStringLiteral("Size"), 10);
        auto *selector = showSelector(parent);
        const int before = selector->redrawCount();
        state.ResumeTiming();

        QCoro::Task<> choosing = selector->chooseAttribute(*sizes.front()->attributeGuid);
        drain();

        state.PauseTiming();
        redraws += selector->redrawCount() - before;
        if (selector->rows().size() != 500)
            state.SkipWithError("the choice did not make 450 variants");
        delete selector;
        drain();
        ++runs;
        state.ResumeTiming();
    }
    state.counters["redraws"] = benchmark::Counter(double(redraws) / std::max(runs, 1));
}

} // namespace

BENCHMARK(BM_CompositeQuantityKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VariantPanelOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VariantRowKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseAttributeOfTen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BarcodeKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarcodeKeystrokeUndrawn)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    qputenv("QT_QPA_PLATFORM", "offscreen");
    useSystemZoneFile(); // as the App does when it starts
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    world();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
