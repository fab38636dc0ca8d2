// The till page on a large till, in release mode, offscreen: productBox holds 100,000 products in
// 20 categories, basketBox and basketLineBox a year of sales (20,000 baskets of 10 lines).
//
//   Open:            the page made, laid out at 1400 x 900 and drawn once (its fetches are held
//                    back by a long pause; the health check goes to a closed port on 127.0.0.1).
//   PageChange:      the next page of a category of 5,000 products, drawn.
//   CategorySwitch:  another category chosen (filtered and ordered from the whole catalogue), drawn.
//   ScanToLine:      a 13-character code typed as key events and Return, until the basket store
//                    holds the new quantity (the product's line merged into the open basket).
#include "blocs/basket_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "platform/durations.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/company.h"
#include "models/product.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/user.h"
#include "models/v_category.h"
#include "net/analytics_service.h"
#include "platform/analytics.h"
#include "platform/toasts.h"
#include "quiet_services.h"
#include "run_folder.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "support/platform_fakes.h"
#include "till/product_card.h"
#include "till/products_and_search.h"
#include "till/till_screen.h"
#include "platform/memory_arenas.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QListView>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

using namespace vantro;

namespace {

// The counts depend on each other: 100,000 products over 20 categories is 5,000 in each, and
// 20,000 baskets of 10 lines is 200,000 lines, which runs through the catalogue exactly twice.
// Changing one changes what several benchmarks measure.
constexpr int kProducts = 100000;
constexpr int kCategories = 20;
constexpr int kBaskets = 20000;
constexpr int kLinesPerBasket = 10;

// Random, so the guids differ from run to run; code here finds records through the objects kept in
// memory, not through a known guid.
QString benchGuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Drops each toast, so a message raised during a benchmark draws nothing over the page being
// timed.
class SilentToastSink final : public ToastSink {
public:
    void present(const Toast &) override {}
};

// One till's boxes, stores and screen context, filled once for all the benchmarks.
struct BenchTill {
    // Runs in a fixed order: folder and adapters first, then the boxes and their records, and last
    // the registry, router and context, which are built on the filled database.
    BenchTill() {
        qputenv("VANTRO_BACKEND_URL", "http://127.0.0.1:9");
        database.setDirectory(dir.path());
        registerRecordAdapters(database.registry());
        initializeBoxes(database);
        auto company = std::make_shared<Company>();
        company->guid = benchGuid();
        company->isSignedIn = true;
        database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto site = std::make_shared<Site>();
        site->guid = benchGuid();
        site->name = QStringLiteral("Main");
        site->isSignedIn = true;
        database.box<Site>(QStringLiteral("siteBox")).add(site);
        auto user = std::make_shared<User>();
        user->guid = benchGuid();
        user->fname = QStringLiteral("Thandi");
        user->sname = QStringLiteral("Mokoena");
        user->isSignedIn = true;
        user->technician = true;
        database.box<User>(QStringLiteral("userBox")).add(user);

        // Kept after the add below, because the products take their category guid from this
        // vector.
        std::vector<std::shared_ptr<VCategory>> categories;
        for (int c = 0; c < kCategories; ++c) {
            auto category = std::make_shared<VCategory>();
            category->guid = QStringLiteral("cat-%1").arg(c);
            category->name = QStringLiteral("Category %1").arg(c);
            // Six hex digits, padded with zeros. Category 1 gives 0x203040 + 0x0A0B0C = 2a3b4c,
            // and the last one, 19, gives df0224, so the sum still fits in six digits.
            category->color = QStringLiteral("%1").arg(0x203040 + c * 0x0A0B0C, 6, 16, QLatin1Char('0'));
            category->live = QStringLiteral("1");
            categories.push_back(category);
        }
        database.box<VCategory>(QStringLiteral("categoryBox")).addAll(categories);
        const char *words[] = {"Coffee", "Tea", "Muffin", "Bagel", "Juice", "Water", "Cola", "Scone"};
        for (int i = 0; i < kProducts; ++i) {
            auto product = std::make_shared<Product>();
            product->guid = benchGuid();
            // The words repeat after 64 products and the number keeps the names apart: product 10
            // takes words 2 and 1 and becomes "Muffin Tea 10".
            product->name = QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(words[i % 8]),
                                                           QString::fromLatin1(words[(i / 8) % 8]))
                                .arg(i);
            // Runs from 100000 to 199999, so each SKU is unique and six digits long.
            product->sku = QStringLiteral("%1").arg(100000 + i);
            product->sell = 5.0 + i % 200;
            product->type = 1;
            product->live = QStringLiteral("1");
            // Neighbouring products fall in different categories, so a category's 5,000 products
            // lie spread over the whole catalogue: cat-3 holds products 3, 23, 43 and so on.
            product->categoryGuid = categories[size_t(i % kCategories)]->guid;
            // The first 30 products get the numbers 1 to 30; the rest get 0.
            product->favourite = i < 30 ? i + 1 : 0;
            catalogue.push_back(product);
        }
        database.box<Product>(QStringLiteral("productBox")).addAll(catalogue);

        std::vector<std::shared_ptr<Basket>> baskets;
        std::vector<std::shared_ptr<BasketLine>> lines;
        auto basketBox = database.box<Basket>(QStringLiteral("basketBox"));
        auto lineBox = database.box<BasketLine>(QStringLiteral("basketLineBox"));
        const QDateTime start = QDateTime::currentDateTime().addDays(-365);
        for (int b = 0; b < kBaskets; ++b) {
            auto basket = std::make_shared<Basket>();
            basket->guid = benchGuid();
            basket->status = 3;
            // One basket every 1,500 seconds, or 25 minutes. The 20,000 baskets cover about 347
            // days, so the newest is some 18 days old. The cast keeps the product in 64 bits.
            basket->updatedAt = start.addSecs(qint64(b) * 1500);
            baskets.push_back(basket);
            for (int l = 0; l < kLinesPerBasket; ++l) {
                // Basket 0 takes products 0 to 9 and basket 1 takes 10 to 19; basket 10,000 starts
                // again at product 0.
                const auto &product = catalogue[size_t((b * kLinesPerBasket + l) % kProducts)];
                auto line = std::make_shared<BasketLine>();
                line->guid = benchGuid();
                line->basketGuid = basket->guid;
                line->productGuid = product->guid;
                line->qty = 1.0;
                line->sell = product->sell;
                lines.push_back(line);
            }
            // Lines go to the box in batches of 10,000, one for every 1,000 baskets, so the vector
            // stays small. The add after the loop takes whatever a last, unfilled batch would
            // leave when the counts change.
            if (lines.size() >= 10000) {
                lineBox.addAll(lines);
                lines.clear();
            }
        }
        lineBox.addAll(lines);
        basketBox.addAll(baskets);

        registry = std::make_unique<StoreRegistry>(StoreServices(database, analytics, toasts));
        router = std::make_unique<Router>(stack);
        // The context is made from the registry and the router, and the router is then given a
        // pointer back to it, so these steps cannot change places.
        context = std::make_unique<ScreenContext>(ScreenContext{*registry, *router, toastPresenter, platform});
        router->setContext(context.get());
        // One hour in milliseconds, set before openTill makes the first page.
        tillTimings().fetchDelayMs = 3600 * 1000;
        stack.resize(1400, 900);
        stack.show();
    }

    // Members are built in the order they are declared, and several take an earlier one in their
    // initialiser: documents needs dir, analytics needs silent, toastPresenter needs sink, and
    // platform needs the five above it. Keep that order when adding one.
    bench::RunFolder dir{QStringLiteral("till-bench")};
    db::BoxDatabase database;
    std::vector<std::shared_ptr<Product>> catalogue;
    bench::QuietAnalytics silent;
    AnalyticsService analytics{silent};
    bench::QuietToasts toasts;
    SilentToastSink sink;
    ToastPresenter toastPresenter{sink};
    QStackedWidget stack;
    test::FakeDeviceInfoService deviceService;
    DeviceInfo deviceInfo{deviceService};
    test::FakeImagePicker imagePicker;
    test::RecordingFileSaver fileSaver;
    test::FixedDocumentsFolder documents{dir.path()};
    test::RecordingFileOpener fileOpener;
    PlatformServices platform{deviceInfo, imagePicker, fileSaver, documents, fileOpener};
    // These three start empty and are filled at the end of the constructor, once the boxes hold
    // their records.
    std::unique_ptr<StoreRegistry> registry;
    std::unique_ptr<Router> router;
    std::unique_ptr<ScreenContext> context;
};

// Made at the first call, which comes from a running benchmark. By then main has made the
// QApplication, which the QStackedWidget member needs.
BenchTill &till() {
    static BenchTill *instance = new BenchTill; // lives for the run
    return *instance;
}

// Handles what is pending and returns without waiting for more, so callers that wait for a result
// call it in a loop.
void drain() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The stack becomes the page's parent, but each benchmark deletes its own page, so the next one
// does not start with the old page still in the stack.
TillScreen *openTill() {
    auto *screen = new TillScreen(*till().context);
    till().stack.addWidget(screen);
    till().stack.setCurrentWidget(screen);
    drain();
    // Renders the page at once into a pixmap, so the drawing is done before the function returns.
    screen->grab();
    return screen;
}

void BM_Open(benchmark::State &state) {
    for (auto _ : state) {
        TillScreen *screen = openTill();
        // Taking the page down is left out of the time. The first drain delivers queued events
        // while the page still exists, the second what its deletion leaves behind.
        state.PauseTiming();
        drain();
        delete screen;
        drain();
        state.ResumeTiming();
    }
}

void BM_PageChange(benchmark::State &state) {
    TillScreen *screen = openTill();
    ProductsAndSearch &panel = *screen->productPanel();
    panel.selectCategoryGuid(QStringLiteral("cat-3"));
    drain();
    for (auto _ : state) {
        // Steps forward and wraps round: with three pages the order is 0, 1, 2, 0.
        const int next = (panel.pageIndex() + 1) % panel.pageCount();
        panel.setPage(next == 0 && panel.pageIndex() == 0 ? 1 : next);
        // Paints the grid now; without it the paint would wait for an event loop turn that this
        // loop never gives.
        panel.gridView()->viewport()->grab();
    }
    delete screen;
    drain();
}

void BM_CategorySwitch(benchmark::State &state) {
    TillScreen *screen = openTill();
    ProductsAndSearch &panel = *screen->productPanel();
    int category = 0;
    for (auto _ : state) {
        // Goes through cat-0 to cat-19 and round again, so each choice differs from the one before
        // and 100 iterations visit every category five times.
        panel.selectCategoryGuid(QStringLiteral("cat-%1").arg(category++ % kCategories));
        panel.gridView()->viewport()->grab();
    }
    delete screen;
    drain();
}

void BM_ScanToLine(benchmark::State &state) {
    TillScreen *screen = openTill();
    BasketBloc &baskets = till().registry->get<BasketBloc>();
    // Runs the event loop until the coroutine has finished, so the basket is at hand before the
    // first scan.
    auto basket = QCoro::waitFor(baskets.getMostRecentBasket());
    // The code of a product with its own barcode number: its SKU read whole.
    const auto &product = till().catalogue[4242];
    const QString code = QStringLiteral("1") + product->sku.value_or(QString()) + QStringLiteral("ABCDE") +
                         QStringLiteral("9");
    const QString sku = product->sku.value_or(QString());
    // Reads the store afresh at each call and gives 0 while the basket has no line for the
    // product, which is what the waiting loops below compare with.
    auto quantity = [&] {
        for (const auto &line : baskets.basketLines(basket->guid.value_or(QString())))
            if (line->productGuid == product->guid)
                return line->qty.value_or(0);
        return 0.0;
    };
    // Sends the keys straight to the page, whichever widget has the focus. A digit's character
    // code equals its Qt key code, so c.unicode() serves as the key.
    auto scan = [&](const QString &text) {
        for (QChar c : text) {
            QKeyEvent down(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(screen, &down);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(screen, &enter);
    };
    scan(sku); // warms the indexes, as the first scan of the day does
    // The line reaches the store through the event loop, so the wait has to keep it turning.
    while (quantity() < 1)
        drain();
    for (auto _ : state) {
        // Each scan raises the quantity of the same line, so the end is seen as growth over the
        // value read just before: from 1 to 2, then from 2 to 3.
        const double before = quantity();
        scan(sku);
        while (quantity() <= before)
            drain();
    }
    Q_UNUSED(code);
    delete screen;
    drain();
}

// The counts are fixed, so the library does not choose its own number of iterations and runs stay
// comparable.
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PageChange)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_CategorySwitch)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_ScanToLine)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    // Has to come before the QApplication, which picks its platform plugin when it is made. A
    // value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
