// A long day at one till: 1,000 cash sales rung through the basket panel, the basket store and the
// payment's completion, on boxes that already hold a year of sales (20,000 baskets of 10 lines,
// 2,000 products), opened afresh from their files as a till starts. The till is offline (the back
// end refuses), so every sale completes from the box as it does when the back end is away.
//
//   SaleDay: prints the resident memory per sale over the last 500 sales (and the heap in use
//            per sale over the same stretch), and the time of the first sale after opening the
//            boxes (after what the loading page reads and waits for, and the till tab opened on
//            its basket) against the median of the later ones.
//
// Goals: under 10 KB per sale; the first sale within 1.5 times the later ones.
#include "blocs/basket_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "blocs/tender_bloc.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/local_config.h"
#include "models/product.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/tender_type.h"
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
#include "run_folder.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "till/sale_completion.h"
#include "till/till_basket.h"
#include "till/till_dialogs.h"
#include "platform/memory_arenas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QStackedWidget>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <qcoro/qcorotask.h>
#include <unistd.h>

using namespace vantro;

namespace {

constexpr int kEarlierBaskets = 20000;
constexpr int kLinesPerBasket = 10;
constexpr int kProducts = 2000;
constexpr int kSales = 1000;
constexpr int kLinesPerSale = 3;

QString dayGuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

qint64 heapInUse() {
    return qint64(mallinfo2().uordblks);
}

// The year of sales in box files, written once and closed, as a till finds them at start.
void writeTheYear(const QString &folder, std::vector<QString> &productGuids, QString &cashGuid) {
    db::BoxDatabase database;
    database.setDirectory(folder);
    registerRecordAdapters(database.registry());
    initializeBoxes(database);
    auto site = std::make_shared<Site>();
    site->guid = dayGuid();
    site->name = QStringLiteral("Main");
    site->isSignedIn = true;
    database.box<Site>(QStringLiteral("siteBox")).add(site);
    auto user = std::make_shared<User>();
    user->guid = dayGuid();
    user->fname = QStringLiteral("Thandi");
    user->sname = QStringLiteral("Mokoena");
    user->isSignedIn = true;
    user->technician = true;
    database.box<User>(QStringLiteral("userBox")).add(user);
    auto config = std::make_shared<VLocalConfig>();
    config->guid = dayGuid();
    config->isOnline = false;
    database.box<VLocalConfig>(QStringLiteral("localConfigBox")).add(config);
    auto cash = std::make_shared<TenderType>();
    cash->guid = cashGuid = dayGuid();
    cash->name = QStringLiteral("Cash");
    cash->category = 0;
    cash->live = QStringLiteral("1");
    database.box<TenderType>(QStringLiteral("tenderTypeBox")).add(cash);
    std::vector<std::shared_ptr<Product>> catalogue;
    for (int i = 0; i < kProducts; ++i) {
        auto product = std::make_shared<Product>();
        product->guid = dayGuid();
        product->name = QStringLiteral("Product %1").arg(i);
        product->sku = QStringLiteral("SKU%1").arg(i);
        product->sell = 15.0 + i % 50;
        product->cost = 7.0;
        product->vat = 15.0;
        product->type = 1;
        product->live = QStringLiteral("1");
        catalogue.push_back(product);
        productGuids.push_back(*product->guid);
    }
    database.box<Product>(QStringLiteral("productBox")).addAll(catalogue);
    std::vector<std::shared_ptr<Basket>> earlier;
    std::vector<std::shared_ptr<BasketLine>> lines;
    for (int b = 0; b < kEarlierBaskets; ++b) {
        auto basket = std::make_shared<Basket>();
        basket->guid = dayGuid();
        basket->status = 3;
        basket->documentNumber = QStringLiteral("S-MTL-%1").arg(b + 1);
        basket->incl = 200.0;
        basket->isSynced = true;
        basket->isUploaded = true;
        earlier.push_back(basket);
        for (int l = 0; l < kLinesPerBasket; ++l) {
            auto line = std::make_shared<BasketLine>();
            line->guid = dayGuid();
            line->basketGuid = basket->guid;
            line->productGuid = catalogue[(b * kLinesPerBasket + l) % kProducts]->guid;
            line->qty = 1.0;
            line->sell = 20.0;
            line->vat = 15.0;
            line->isSynced = true;
            lines.push_back(line);
        }
    }
    database.box<BasketLine>(QStringLiteral("basketLineBox")).addAll(lines);
    database.box<Basket>(QStringLiteral("basketBox")).addAll(earlier);
}

// The till over the boxes opened afresh, with its basket panel.
struct DayTill {
    bench::RunFolder folder{QStringLiteral("sale-day-bench")};
    std::vector<QString> productGuids;
    QString cashGuid;
    db::BoxDatabase database;
    bench::QuietScreenServices services;
    QStackedWidget stack;
    std::unique_ptr<Router> router;
    std::unique_ptr<StoreRegistry> registry;
    std::unique_ptr<ScreenContext> context;
    std::unique_ptr<VTillBasket> panel;
    double prepareMs = 0; // the loading page's reading of the sales

    DayTill() {
        writeTheYear(folder.path(), productGuids, cashGuid);
        database.setDirectory(folder.path());
        registerRecordAdapters(database.registry());
        initializeBoxes(database);
        router = std::make_unique<Router>(stack);
        registry = std::make_unique<StoreRegistry>(StoreServices(database, services.analytics, services.storeToasts));
        context = std::make_unique<ScreenContext>(ScreenContext{*registry, *router, services.toasts, services.platform});
        // As the loading page ends: the sales read once, before the till opens; and the products
        // indexed, as the product panel does when it first shows.
        QElapsedTimer clock;
        clock.start();
        baskets().prepareForSelling();
        (void)registry->get<TenderBloc>().tenderBox().values();
        (void)registry->get<ProductBloc>().productByGuid(QString());
        // The page ends once the look-ups for the first writes, made on threads, are made.
        while (baskets().preparingForSelling() || registry->get<TenderBloc>().preparingForSelling())
            QThread::msleep(1);
        prepareMs = double(clock.nsecsElapsed()) / 1e6;
        panel = std::make_unique<VTillBasket>(*context);
        panel->resize(1300, 900);
        panel->show();
        QCoreApplication::processEvents();
        // As the till tab opens: on the most recent open basket, made when there is none.
        panel->setBasket(QCoro::waitFor(baskets().getMostRecentBasket()));
        QCoreApplication::processEvents();
    }

    BasketBloc &baskets() { return registry->get<BasketBloc>(); }

    std::shared_ptr<TenderType> cash() {
        for (const auto &type : database.box<TenderType>(QStringLiteral("tenderTypeBox")).values())
            if (type->guid == cashGuid)
                return type;
        return nullptr;
    }

    // One sale from its empty basket to the next one: three products into the basket, paid in
    // cash to the cent, completed, and the panel on the next open basket.
    void ringSale(int number) {
        std::shared_ptr<Basket> basket = QCoro::waitFor(baskets().getMostRecentBasket());
        panel->setBasket(basket);
        QCoreApplication::processEvents();
        for (int i = 0; i < kLinesPerSale; ++i) {
            const QString &guid = productGuids[(number * kLinesPerSale + i) % kProducts];
            std::shared_ptr<Product> product = registry->get<ProductBloc>().productByGuid(guid);
            QCoro::waitFor(baskets().addOrUpdateBasketLine(basket, product, 1));
            QCoreApplication::processEvents();
        }
        double total = 0;
        for (const auto &line : baskets().basketLines(basket->guid.value_or(QString())))
            total += line->qty.value_or(0) * line->sell.value_or(0);
        basket->incl = total;
        basket->tenderTotal = 0;
        SaleFigures figures;
        figures.basket = basket;
        figures.total = total;
        figures.subtotal = total / 1.15;
        figures.vat = total - figures.subtotal;
        auto payment = std::make_shared<SalePayment>(*context, std::move(figures));
        std::vector<TenderChoice> choices{{cash(), QString::number(total, 'f', 2)}};
        const AttemptOutcome outcome = QCoro::waitFor(payment->completeNUEFTTransaction(std::move(choices)));
        if (outcome != AttemptOutcome::completed)
            std::fprintf(stderr, "sale %d did not complete\n", number);
        QCoreApplication::processEvents();
    }
};

void BM_SaleDay(benchmark::State &state) {
    for (auto _ : state) {
        auto till = std::make_unique<DayTill>();
        std::vector<double> times;
        qint64 residentAtHalf = 0;
        qint64 heapAtHalf = 0;
        for (int sale = 0; sale < kSales; ++sale) {
            if (sale == kSales / 2) {
                residentAtHalf = residentBytes();
                heapAtHalf = heapInUse();
            }
            QElapsedTimer clock;
            clock.start();
            till->ringSale(sale);
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        const double residentPerSale = double(residentBytes() - residentAtHalf) / (kSales / 2) / 1024.0;
        const double heapPerSale = double(heapInUse() - heapAtHalf) / (kSales / 2) / 1024.0;
        std::vector<double> later(times.begin() + 1, times.end());
        std::nth_element(later.begin(), later.begin() + later.size() / 2, later.end());
        const double median = later[later.size() / 2];
        std::printf("resident memory per sale over the last %d sales: %.2f KB (goal < 10 KB); heap in use %.2f KB\n",
                    kSales / 2, residentPerSale, heapPerSale);
        std::printf("first sale after opening the boxes: %.2f ms; later sales (median): %.2f ms; ratio %.2f "
                    "(goal <= 1.5); the sales read at loading: %.2f ms\n",
                    times.front(), median, times.front() / median, till->prepareMs);
        state.counters["KB_per_sale"] = residentPerSale;
        state.counters["heap_KB_per_sale"] = heapPerSale;
        state.counters["first_ms"] = times.front();
        state.counters["later_ms"] = median;
        till.reset();
    }
}

} // namespace

BENCHMARK(BM_SaleDay)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The back end refuses (nothing listens there); the till knows it is offline anyway.
    qputenv("VANTRO_BACKEND_URL", "http://127.0.0.1:9");
    QLoggingCategory::setFilterRules(QStringLiteral("vantro.app.debug=false"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
