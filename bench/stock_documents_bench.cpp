// The stock-document editors and lists on a till of 100,000 products and 2,000 suppliers whose
// boxes already hold 50,000 other documents of every type with 200,000 lines, offscreen at
// 1400 x 900, in release mode:
//
//   OrderOpen, TransferOpen:         the editor of a document of 100 lines made and drawn once
//                                    (the goal: under 300 ms).
//   LineEdit, TransferLineEdit:      a line's unit cost typed into its open row, the editor drawn
//                                    (under 16 ms).
//   Scan:       a product code typed by the wedge scanner and Enter: the product's line raised by
//               one and the editor drawn (under 16 ms).
//   ListOpen/<member>:  a list made with its first page drawn, its refresh held back (under 300 ms).
//   ListOpenAfterChange: the same right after a document was written, which makes the search
//                       texts again.
//   ListPage:   the next (or previous) page of the orders list drawn (under 16 ms).
//   ListSearch: a settled search of the orders list (the debounce over) and the page drawn (under
//               16 ms).
// The back end is an address nobody answers on (127.0.0.1:9), so the opening's health check fails
// at once and the lines come from the till.
#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/supplier_order_bloc.h"
#include "components/toast_service.h"
#include "components/v_text_fields.h"
#include "db/box_database.h"
#include "manage/list_frame.h"
#include "models/community.h"
#include "models/record_types.h"
#include "net/analytics_service.h"
#include "quiet_services.h"
#include "run_folder.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "suppliers/order_line.h"
#include "suppliers/stock_documents_manage_screen.h"
#include "suppliers/stock_transfer_editor_screen.h"
#include "suppliers/supplier_order_editor_screen.h"
#include "support/platform_fakes.h"
#include "platform/memory_arenas.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

using namespace vantro;

namespace {

// Fills one in-memory till once and times the stock-document editors and lists against it.
// documentTill() builds the data, the registry, the router and one shown stack, and every
// benchmark shares them. openDocument() and openList() put a new screen on that stack and draw it,
// and the benchmark deletes the screen when done. Loading and clean-up are kept out of the timed
// part by settle(), drain() and the pauses. The product numbers and codes follow fixed formulas,
// so the scan benchmark can work out which codes are already on the order.
constexpr int kProducts = 100000;
constexpr int kOtherDocuments = 50000;
constexpr int kLinesPerOtherDocument = 4;
constexpr int kSuppliers = 2000;
constexpr int kOrderLines = 100;

class SilentToastSink final : public ToastSink {
public:
    void present(const Toast &) override {}
};

std::shared_ptr<SupplierOrderLine> benchLine(const QString &order, int product, int number) {
    auto line = std::make_shared<SupplierOrderLine>();
    line->guid = QStringLiteral("%1-l%2").arg(order).arg(number);
    line->orderGuid = order;
    line->lineNumber = number;
    line->productGuid = QStringLiteral("p-%1").arg(product);
    line->qty = 1.0;
    line->sell = line->cost = 10.0;
    line->vat = 1.5;
    return line;
}

// Members are built in the order declared: dir comes before fakes, which takes its path, and sink
// before toastPresenter. The constructor body then fills the boxes before it makes the registry,
// router and context.
struct DocumentTill {
    DocumentTill() {
        // Set before the registry is made further down, so the stores are created with the silent
        // address already in place.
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
        std::vector<std::shared_ptr<Product>> all;
        // The same index goes into the guid and the sku. benchLine() names products by "p-<i>" and
        // BM_Scan types "SKU<i>", so the two patterns must keep matching.
        for (int i = 0; i < kProducts; ++i) {
            auto p = std::make_shared<Product>();
            p->guid = QStringLiteral("p-%1").arg(i);
            p->name = QStringLiteral("Product %1").arg(i);
            p->sku = QStringLiteral("SKU%1").arg(i);
            p->live = QStringLiteral("1");
            p->type = 1;
            p->isPhysical = 1;
            p->cost = 10.0;
            p->vat = 15.0;
            all.push_back(p);
        }
        database.box<Product>(QStringLiteral("productBox")).addAll(all);
        std::vector<std::shared_ptr<SupplierOrder>> documents;
        std::vector<std::shared_ptr<SupplierOrderLine>> lines;
        std::vector<std::shared_ptr<Community>> suppliers;
        for (int i = 0; i < kSuppliers; ++i) {
            auto supplier = std::make_shared<Community>();
            supplier->guid = QStringLiteral("sup-%1").arg(i);
            supplier->type = QStringLiteral("1");
            supplier->live = QStringLiteral("1");
            supplier->name = QStringLiteral("Supplier %1 Wholesale").arg(i);
            suppliers.push_back(supplier);
        }
        database.box<Community>(QStringLiteral("communityBox")).addAll(suppliers);
        // The second site is not marked as signed in, which leaves s-1 as the till's own. It
        // serves as the receiving end of the documents below.
        auto other = std::make_shared<Site>();
        other->guid = QStringLiteral("s-2");
        other->name = QStringLiteral("Harbour");
        other->live = 1;
        database.box<Site>(QStringLiteral("siteBox")).add(other);
        // Documents lie ten minutes apart, 144 a day, so 50,000 of them run from 1 January to
        // mid-December 2023. That gives the "2023-06" search a whole month of documents.
        const QDateTime first(QDate(2023, 1, 1), QTime(8, 0));
        for (int d = 0; d < kOtherDocuments; ++d) {
            auto document = std::make_shared<SupplierOrder>();
            document->guid = QStringLiteral("d-%1").arg(d);
            document->sguid = QStringLiteral("s-1");
            // Types 1 to 5 take turns, which gives 10,000 documents of each. The 7 in the status
            // rule shares no factor with 5, so each type gets both statuses.
            document->type = 1 + d % 5;
            document->status = d % 7 == 0 ? 0 : 1;
            document->name = QStringLiteral("DOC-%1").arg(d);
            document->docNumber = QStringLiteral("REF-%1").arg(d * 7);
            document->note = d % 3 == 0 ? QStringLiteral("Delivered to the back door") : QString();
            // Each supplier gets 25 documents. As 2,000 is a multiple of 5, the documents of one
            // supplier all have the same type: sup-3 has only type 4.
            document->supplierGuid = QStringLiteral("sup-%1").arg(d % kSuppliers);
            document->sendingLocationGuid = QStringLiteral("s-1");
            document->receivingLocationGuid = QStringLiteral("s-2");
            document->updatedAt = first.addSecs(600 * d);
            // Only documents with status 1 get a creation time. The choice between a value and
            // nullopt compiles because updatedAt is itself an optional.
            document->createdAt = document->status == 1 ? document->updatedAt : std::nullopt;
            documents.push_back(document);
            for (int l = 0; l < kLinesPerOtherDocument; ++l)
                lines.push_back(benchLine(*document->guid, (d * 131 + l * 7) % kProducts, l + 1));
        }
        order = std::make_shared<SupplierOrder>();
        order->guid = QStringLiteral("order");
        order->type = kSupplierOrder;
        order->status = kSupplierOrderDraft;
        order->name = QStringLiteral("SO-BENCH-1");
        documents.push_back(order);
        transfer = std::make_shared<SupplierOrder>();
        transfer->guid = QStringLiteral("transfer");
        transfer->type = kStockTransfer;
        transfer->status = kSupplierOrderDraft;
        transfer->name = QStringLiteral("TR-BENCH-1");
        transfer->sendingLocationGuid = QStringLiteral("s-1");
        documents.push_back(transfer);
        for (int l = 0; l < kOrderLines; ++l) {
            // Steps of 997 and 991 reach at most 98,703 and 98,109 for 100 lines, so no product
            // occurs twice in a document. BM_Scan repeats the 997 formula to find these products
            // again; change both together.
            lines.push_back(benchLine(QStringLiteral("order"), l * 997 % kProducts, l + 1));
            lines.push_back(benchLine(QStringLiteral("transfer"), l * 991 % kProducts, l + 1));
        }
        database.box<SupplierOrder>(QStringLiteral("supplierOrderBox")).addAll(documents);
        database.box<SupplierOrderLine>(QStringLiteral("supplierOrderLineBox")).addAll(lines);
        registry = std::make_unique<StoreRegistry>(StoreServices(database, analytics, toasts));
        router = std::make_unique<Router>(stack);
        // The context is built from the router, so the router can only be given its context
        // afterwards, through setContext().
        context = std::make_unique<ScreenContext>(
            ScreenContext{*registry, *router, toastPresenter, fakes.platform});
        router->setContext(context.get());
        stack.resize(1400, 900);
        stack.show();
    }

    bench::RunFolder dir{QStringLiteral("stock-documents-bench")};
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
    std::shared_ptr<SupplierOrder> order;
    std::shared_ptr<SupplierOrder> transfer;
};

// Built on the first call, which must come after the QApplication exists because the till holds a
// widget. It is never deleted, so no widget is destroyed after the application object has gone.
DocumentTill &documentTill() {
    static DocumentTill *instance = new DocumentTill; // lives for the run
    return *instance;
}

// Delivers the posted events first, then handles whatever else is ready. It does not wait, so work
// still under way elsewhere needs repeated calls, as in settle().
void drain() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The stack becomes the screen's parent, but the caller deletes the screen, which also takes it
// off the stack. Only posted events are delivered here, not timers or network replies, and grab()
// draws at once, so the time covers making and drawing.
template <class Screen> Screen *openDocument(const std::shared_ptr<SupplierOrder> &document) {
    DocumentTill &till = documentTill();
    auto *screen = new Screen(
        *till.context, document, [] {}, [] {});
    till.stack.addWidget(screen);
    till.stack.setCurrentWidget(screen);
    QCoreApplication::sendPostedEvents();
    screen->grab();
    return screen;
}

SupplierOrderEditorScreen *openOrder() {
    return openDocument<SupplierOrderEditorScreen>(documentTill().order);
}

// The opening's failed health check and line fetch end before the timing starts.
void settle(StockDocumentFrame *screen) {
    // Sleeps 5 ms a round for at most 200 rounds, so it gives up after about a second and returns
    // even if the screen is still loading.
    for (int i = 0; i < 200 && screen->isLoading(); ++i) {
        drain();
        QThread::msleep(5);
    }
    drain();
}

// Times only openDocument(). The till is already built by then, because the caller reads the
// document from it to pass it in.
template <class Screen>
void benchOpen(benchmark::State &state, const std::shared_ptr<SupplierOrder> &document) {
    for (auto _ : state) {
        Screen *screen = openDocument<Screen>(document);
        state.PauseTiming();
        // SkipWithError only marks the run as failed and does not return, so the settling and the
        // delete below still happen.
        if (screen->lines().size() != size_t(kOrderLines))
            state.SkipWithError("the document has not its 100 lines");
        // Lets this screen's loading finish while the clock is stopped, so that its leftover
        // events do not land in the next timed opening.
        settle(screen);
        delete screen;
        drain();
        state.ResumeTiming();
    }
}

// Opening, settling and expanding the row happen before the loop, so only the edit and the redraw
// are timed.
template <class Screen>
void benchLineEdit(benchmark::State &state, const std::shared_ptr<SupplierOrder> &document) {
    Screen *screen = openDocument<Screen>(document);
    settle(screen);
    const auto lines = screen->lines();
    // Takes the 51st line, in the middle of the document, so the document must hold at least 51
    // lines.
    OrderLine *row = screen->row(*lines[50]->guid);
    row->toggleExpanded();
    drain();
    int i = 0;
    for (auto _ : state) {
        // Counts 10, 11 and on to 59, then starts again at 10, so each pass writes a different
        // cost from the one before.
        row->costField()->setText(QString::number(10 + (i++ % 50)));
        drain();
        screen->grab();
    }
    delete screen;
    drain();
}

void BM_OrderOpen(benchmark::State &state) {
    benchOpen<SupplierOrderEditorScreen>(state, documentTill().order);
}

void BM_TransferOpen(benchmark::State &state) {
    benchOpen<StockTransferEditorScreen>(state, documentTill().transfer);
}

void BM_LineEdit(benchmark::State &state) {
    benchLineEdit<SupplierOrderEditorScreen>(state, documentTill().order);
}

void BM_TransferLineEdit(benchmark::State &state) {
    benchLineEdit<StockTransferEditorScreen>(state, documentTill().transfer);
}

void BM_Scan(benchmark::State &state) {
    SupplierOrderEditorScreen *screen = openOrder();
    settle(screen);
    QWidget *keys = screen->keyTarget();
    int i = 0;
    for (auto _ : state) {
        const QString code = QStringLiteral("SKU%1").arg((i++ % kOrderLines) * 997 % kProducts);
        for (const QChar c : code) {
            // Each character arrives as a key press with text but no key code. sendEvent()
            // delivers it directly to the target, so keyboard focus plays no part.
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(keys, &key);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(keys, &enter);
        drain();
        screen->grab();
    }
    // Every scanned product is already on the order, so the count must still be 100 after any
    // number of passes.
    if (screen->lines().size() != size_t(kOrderLines))
        state.SkipWithError("a scan added a line in place of raising one");
    delete screen;
    drain();
}

// Works like openDocument(). As the event loop is not run here, the list's refresh stays out of
// the measured time.
template <class List> List *openList() {
    DocumentTill &till = documentTill();
    auto *screen = new List(
        *till.context, [](const std::shared_ptr<SupplierOrder> &) {}, [] {});
    till.stack.addWidget(screen);
    till.stack.setCurrentWidget(screen);
    QCoreApplication::sendPostedEvents();
    screen->grab();
    return screen;
}

template <class List> void BM_ListOpen(benchmark::State &state) {
    // Builds the till before the loop; otherwise the first timed opening would include filling all
    // the boxes.
    documentTill();
    for (auto _ : state) {
        List *screen = openList<List>();
        state.PauseTiming();
        // The till holds 10,000 documents of each type, so a filled list passes this limit with
        // room to spare.
        if (screen->shownDocuments().size() < 9000)
            state.SkipWithError("the list is not filled");
        delete screen; // its refresh ends with it
        drain();
        state.ResumeTiming();
    }
}

// The same right after a document was written: the search texts are made again.
void BM_ListOpenAfterChange(benchmark::State &state) {
    DocumentTill &till = documentTill();
    for (auto _ : state) {
        // The write itself is not timed; its cost shows up in the opening that follows.
        state.PauseTiming();
        till.order->save();
        state.ResumeTiming();
        auto *screen = openList<OrdersManageScreen>();
        state.PauseTiming();
        delete screen;
        drain();
        state.ResumeTiming();
    }
}

void BM_ListPage(benchmark::State &state) {
    auto *screen = openList<OrdersManageScreen>();
    int i = 0;
    for (auto _ : state) {
        // Even passes go forward and odd ones back, so the list swaps between its first two pages
        // and never runs off the end, however many passes there are.
        if (i++ % 2 == 0)
            screen->frame().nextPage();
        else
            screen->frame().previousPage();
        screen->grab();
    }
    delete screen;
    drain();
}

void BM_ListSearch(benchmark::State &state) {
    auto *screen = openList<OrdersManageScreen>();
    // Each text is aimed at another part of the test data: document name, supplier name, note,
    // date and reference number.
    const QStringList texts{QStringLiteral("doc-1"), QStringLiteral("supplier 12"),
                            QStringLiteral("back door"), QStringLiteral("2023-06"), QStringLiteral("ref-7")};
    int i = 0;
    for (auto _ : state) {
        // Calls the filter directly, so no typing delay is measured. The five texts take turns, so
        // no search repeats the one before it.
        screen->filter(texts[i++ % texts.size()]);
        screen->grab();
    }
    delete screen;
    drain();
}

} // namespace

// A fixed count of five keeps the slow openings short. Benchmarks without a count may be called
// several times while the library looks for a suitable one, so each call makes and deletes its own
// screen.
BENCHMARK_TEMPLATE(BM_ListOpen, OrdersManageScreen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_TEMPLATE(BM_ListOpen, ReceivedManageScreen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_TEMPLATE(BM_ListOpen, ReturnsManageScreen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_TEMPLATE(BM_ListOpen, TransfersManageScreen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ListOpenAfterChange)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ListPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TransferOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LineEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransferLineEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    // A platform chosen by the caller is kept. This has to come before the QApplication, which
    // reads the variable when it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The benchmarks were registered before main() began but run only here, when the QApplication
    // that their widgets need exists.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
