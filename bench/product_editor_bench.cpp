// The product editor's barcode section over 100,000 stored barcodes, in release mode, offscreen.
//
//   BarcodeKeystroke: a keystroke in one of the product's ten rows: the record written, the store
//                     notifying, the duplicate warnings counted for every row through the code
//                     index and the section drawn. The typed codes alternate between one that
//                     another product holds (a warning shows) and a fresh one (it goes again).
//   BarcodeKeystrokeUndrawn: the same without the drawing: the write, the notification and the
//                     warnings alone.
#include "blocs/barcode_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/toast_service.h"
#include "components/v_text_fields.h"
#include "db/box_database.h"
#include "models/barcode.h"
#include "models/company.h"
#include "models/product.h"
#include "models/record_types.h"
#include "models/site.h"
#include "net/analytics_service.h"
#include "platform/durations.h"
#include "products/barcode_editor.h"
#include "quiet_services.h"
#include "root/app_main.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "support/platform_fakes.h"

#include <QApplication>
#include <QDir>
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

struct BenchProducts {
    BenchProducts() {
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

    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/product-editor-bench-XXXXXX")};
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

} // namespace

BENCHMARK(BM_BarcodeKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarcodeKeystrokeUndrawn)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    useSystemZoneFile(); // as the App does when it starts
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    world();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
