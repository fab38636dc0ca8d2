// The basket panel on a till with a year of sales: basketLineBox holds 200,000 lines of 20,000
// earlier baskets, productBox 2,000 products, and the open basket 30 lines.
//
//   BasketRedraw: one redraw of the panel after a basket-store notification (totals, header,
//                 customer, the 30 line rows, bottom summary).
//   BasketAddLine: one product added to the open basket with the store's add-or-update, and the
//                  redraw that follows; a fresh open basket every 30 lines, outside the timing.
#include "blocs/basket_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/product.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/user.h"
#include "net/analytics_service.h"
#include "platform/analytics.h"
#include "platform/device_info.h"
#include "platform/documents_folder.h"
#include "platform/file_opener.h"
#include "platform/file_saver.h"
#include "platform/image_picker.h"
#include "platform/toasts.h"
#include "quiet_services.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "till/till_basket.h"
#include "platform/memory_arenas.h"

#include <QApplication>
#include <QDir>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

using namespace vantro;

namespace {

// With ten lines for each basket this gives 20,000 × 10 = 200,000 rows in basketLineBox, the
// amount of history that sits behind each timed redraw and add.
constexpr int kEarlierBaskets = 20000;
constexpr int kLinesPerBasket = 10;
constexpr int kProducts = 2000;
// Used both as the size of a fresh basket and as the number of adds between renewals. It must not
// exceed kProducts, because freshBasket indexes the catalogue with it directly.
constexpr int kOpenLines = 30;

QString benchGuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

class QuietSink final : public ToastSink {
public:
    void present(const Toast &) override {}
};
// This stub and the four after it exist to fill the references PlatformServices needs. Each one
// finishes at once with an empty result, so no device query, dialog or disk write enters the
// timings.
class NoDevice final : public DeviceInfoService {
public:
    QCoro::Task<DeviceFacts> deviceFacts() override { co_return DeviceFacts{}; }
};
class NoImages final : public ImagePicker {
public:
    QCoro::Task<std::optional<QByteArray>> pickImage() override { co_return std::nullopt; }
};
class NoSaver final : public FileSaver {
public:
    QCoro::Task<> platformSpecificDownloadFile(QByteArray, QString) override { co_return; }
};
class NoFolder final : public DocumentsFolder {
public:
    QCoro::Task<QString> path() override { co_return QString(); }
};
class NoOpener final : public FileOpener {
public:
    QCoro::Task<> open(QString) override { co_return; }
};

// The till, its stores and a panel on an open basket of 30 lines.
struct Till {
    // Declared first and so destroyed last: the folder is removed only after the database and
    // everything built on it have gone. The same reverse order takes the panel down before the
    // context, registry and router it was built with.
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/till-bench-XXXXXX")};
    db::BoxDatabase database;
    bench::QuietAnalytics quiet;
    AnalyticsService analytics{quiet};
    bench::QuietToasts storeToasts;
    QuietSink sink;
    ToastPresenter toasts{sink};
    NoDevice device;
    DeviceInfo deviceInfo{device};
    NoImages images;
    NoSaver saver;
    NoFolder folder;
    NoOpener opener;
    PlatformServices platform{deviceInfo, images, saver, folder, opener};
    // A widget member, so a Till can only be constructed once the QApplication exists.
    QStackedWidget stack;
    std::unique_ptr<Router> router;
    std::unique_ptr<StoreRegistry> registry;
    std::unique_ptr<ScreenContext> context;
    std::vector<std::shared_ptr<Product>> catalogue;
    std::unique_ptr<VTillBasket> panel;

    Till() {
        // The folder and the record adapters have to be in place before the boxes are opened, and
        // the boxes opened before records are added below.
        database.setDirectory(dir.path());
        registerRecordAdapters(database.registry());
        initializeBoxes(database);
        auto site = std::make_shared<Site>();
        site->guid = benchGuid();
        site->name = QStringLiteral("Main");
        site->isSignedIn = true;
        database.box<Site>(QStringLiteral("siteBox")).add(site);
        auto user = std::make_shared<User>();
        user->guid = benchGuid();
        user->fname = QStringLiteral("Thandi");
        user->isSignedIn = true;
        user->technician = true; // every control of the panel is drawn
        database.box<User>(QStringLiteral("userBox")).add(user);
        for (int i = 0; i < kProducts; ++i) {
            auto product = std::make_shared<Product>();
            product->guid = benchGuid();
            product->name = QStringLiteral("Product %1").arg(i);
            // Prices run from 15.99 to 64.99 and repeat every 50 products.
            product->sell = 15.99 + i % 50;
            product->vat = 15.0;
            product->type = 1;
            catalogue.push_back(product);
        }
        database.box<Product>(QStringLiteral("productBox")).addAll(catalogue);
        std::vector<std::shared_ptr<Basket>> earlier;
        std::vector<std::shared_ptr<BasketLine>> lines;
        for (int b = 0; b < kEarlierBaskets; ++b) {
            auto basket = std::make_shared<Basket>();
            basket->guid = benchGuid();
            basket->status = 3;
            earlier.push_back(basket);
            for (int l = 0; l < kLinesPerBasket; ++l) {
                auto line = std::make_shared<BasketLine>();
                line->guid = benchGuid();
                line->basketGuid = basket->guid;
                // Walks the catalogue in order and wraps: basket 0 takes products 0 to 9, basket
                // 199 takes 1990 to 1999, and basket 200 starts again at 0. Each product ends up
                // on 100 earlier lines.
                line->productGuid = catalogue[(b * kLinesPerBasket + l) % kProducts]->guid;
                line->qty = 1.0;
                line->sell = 20.0;
                line->vat = 15.0;
                lines.push_back(line);
            }
        }
        database.box<BasketLine>(QStringLiteral("basketLineBox")).addAll(lines);
        database.box<Basket>(QStringLiteral("basketBox")).addAll(earlier);

        // Built only after the history is stored, and in this order: the context dereferences the
        // registry and router, and freshBasket, called for the panel's second argument, already
        // needs the registry.
        router = std::make_unique<Router>(stack);
        registry = std::make_unique<StoreRegistry>(StoreServices(database, analytics, storeToasts));
        context = std::make_unique<ScreenContext>(ScreenContext{*registry, *router, toasts, platform});
        panel = std::make_unique<VTillBasket>(*context, freshBasket());
        panel->resize(1300, 900);
        panel->show();
        // Handles the events left by showing the panel here, so that they are not charged to the
        // first timed iteration.
        QCoreApplication::processEvents();
    }

    BasketBloc &baskets() { return registry->get<BasketBloc>(); }

    // Waits for each store task in turn, so the basket is complete on return. It holds products 0
    // to 29, all different, and BM_BasketAddLine relies on that to pick products not yet in the
    // basket.
    std::shared_ptr<Basket> freshBasket() {
        auto basket = QCoro::waitFor(baskets().createBasket());
        for (int i = 0; i < kOpenLines; ++i)
            QCoro::waitFor(baskets().addOrUpdateBasketLine(basket, catalogue[i], 1));
        return basket;
    }
};

// Held in a pointer rather than a function-local static so that main can destroy it while the
// QApplication is still alive.
std::unique_ptr<Till> g_till;

Till &till() {
    if (!g_till)
        g_till = std::make_unique<Till>();
    return *g_till;
}

void BM_BasketRedraw(benchmark::State &state) {
    Till &t = till();
    for (auto _ : state) {
        // Raises the store's signal without changing any data, so every iteration redraws the same
        // basket. Processing events inside the timed loop brings in work the panel has queued.
        Q_EMIT t.baskets().changed();
        QCoreApplication::processEvents();
    }
}

void BM_BasketAddLine(benchmark::State &state) {
    Till &t = till();
    auto basket = t.panel->basket();
    int added = 0;
    for (auto _ : state) {
        // The first basket takes 29 adds, because the counter is raised before the test; later
        // ones take 30, growing from 30 to 60 lines. The renewing iteration still times one add,
        // onto the fresh basket.
        if (++added % kOpenLines == 0) {
            state.PauseTiming();
            QCoro::waitFor(t.baskets().storeSale(basket, QString()));
            basket = t.freshBasket();
            t.panel->setBasket(basket);
            // Drains the redraw caused by the basket swap while the clock is stopped; otherwise
            // the next timed add would pay for it.
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        // Starting past the first 30 products keeps each add a new line: when added is 30 the
        // index is 60. At 200 iterations the index peaks at 230; from 1,970 it would wrap to
        // product 0, already in the basket, and time an update instead.
        QCoro::waitFor(t.baskets().addOrUpdateBasketLine(basket, t.catalogue[(kOpenLines + added) % kProducts], 1));
        QCoreApplication::processEvents();
    }
}

} // namespace

// Registered first and so run first, while the panel still shows its initial 30 lines; the add
// benchmark leaves a longer basket behind.
BENCHMARK(BM_BasketRedraw)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_BasketAddLine)->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    // Has to come before the QApplication is constructed, since Qt chooses its platform plugin
    // there. It replaces any value already set, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The panel and stores go before the application.
    g_till.reset();
    return 0;
}
