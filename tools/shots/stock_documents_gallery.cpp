// The stock order, return, transfer and received-stock editors: new (empty) at three widths, with
// lines and an open row, processed (read-only; scrolled to its lines when narrow), (the order) with
// the discard dialog, and the received stock's label dialog at both label sizes; over a small till
// of its own (boxes in a temporary folder) and the stand-in back end, which answers the opening's
// health check and line fetch.
#include "blocs/doc_numbers.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "blocs/supplier_order_bloc.h"
#include "components/barcode_label_dialog.h"
#include "components/dialog_presenter.h"
#include "components/page_stack.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "gallery.h"
#include "support/event_wait.h"
#include "models/barcode.h"
#include "models/community.h"
#include "models/company.h"
#include "models/local_config.h"
#include "models/product.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"
#include "models/user.h"
#include "net/analytics_service.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shot_fakes.h"
#include "suppliers/order_line.h"
#include "suppliers/stock_documents_manage_screen.h"
#include "suppliers/stock_transfer_editor_screen.h"
#include "suppliers/supplier_invoices_editor_screen.h"
#include "suppliers/supplier_order_editor_screen.h"
#include "suppliers/supplier_return_editor_screen.h"
#include "support/fake_backend.h"
#include "support/platform_fakes.h"

#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace vantro::shots {

namespace {

// What the picture shows. The first four are states of an editor, the two labels values add the
// label dialog to one, and the two list values open the list of documents, with no editor at all.
enum class OrderShot { empty, lines, readOnly, discarding, labels29, labels17, list, listEmpty };
// Which document is shown. The last two, received and incoming, share one editor and one list;
// they differ in type, number series and locations.
enum class DocumentShot { order, supplierReturn, transfer, received, incoming };

// What openEditor() needs to know about a kind: the type stored in the record, the series its
// number is drawn from and the reference written on it.
struct DocumentKindShot {
    qint64 type;
    const char *numberKind;
    const char *reference;
};

// The switch has no default, so a compiler can warn when a new kind is left out. Transfer leaves
// the switch and takes the final return, which also gives the function a value on every path.
DocumentKindShot documentKindShot(DocumentShot kind) {
    switch (kind) {
    case DocumentShot::order:
        return {kSupplierOrder, "Order", "PO-2024-118"};
    case DocumentShot::supplierReturn:
        return {kSupplierReturn, "Return", "RTN-0042"};
    case DocumentShot::received:
        return {kSupplierReceived, "Received", "INV-88213"};
    case DocumentShot::incoming:
        return {kBackEndReceived, "Transfer", "FM-STB-0611"};
    case DocumentShot::transfer:
        break;
    }
    return {kStockTransfer, "Transfer", "TRF-0007"};
}

// One shot's whole till and the page over it. The constructor fills the boxes, builds the stores
// and pushes either an editor or a list. whenReady() is called later and brings the page to the
// state the shot asks for, since rows and dialogs can be opened only once the editor has loaded.
// m_kind picks the document and the screen, m_shot the state; both are fixed at construction and
// read in both phases.
class StockDocumentsWorld : public QWidget {
public:
    // The supplier chooser shots are the ones that pass the last two arguments: a height of 800
    // and true. The others take the defaults.
    StockDocumentsWorld(DocumentShot kind, OrderShot shot, int width, ToastPresenter &toasts,
                        int height = 900, bool chooseSupplier = false)
        : m_kind(kind)
        , m_shot(shot)
        , m_chooseSupplier(chooseSupplier)
        , m_toasts(toasts) {
        // The answers are in place before a store or a page exists, so the first request already
        // finds them.
        m_backend.route(QStringLiteral("GET"), QStringLiteral("/health"), test::Answer::json(200, "{}"));
        m_backend.route(QStringLiteral("GET"), QStringLiteral("/validation"), test::Answer::json(200, "{}"));
        m_backend.addReadEndpoints();
        m_database.setDirectory(m_dir.path());
        registerRecordAdapters(m_database.registry());
        initializeBoxes(m_database);
        // Runs once the boxes are initialised and before the stores are built over them, so the
        // stores start with the site, user, suppliers and products in place.
        fill();
        m_registry = std::make_unique<StoreRegistry>(StoreServices(m_database, m_analytics, m_quiet));
        // A child of this widget, and the widget the router works on. The destructor deletes it by
        // hand, ahead of the router.
        m_stack = new PageStack(this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_stack);
        m_router = std::make_unique<Router>(*m_stack);
        m_context = std::make_unique<ScreenContext>(
            ScreenContext{*m_registry, *m_router, m_toasts, m_fakes.platform});
        m_router->setContext(m_context.get());
        // Sized before the page is made, so a page that looks at the available width finds the
        // shot's own width and not a default.
        resize(width, height);
        openEditor();
    }
    // Deleting the stack deletes its pages while the context, router and stores they use are still
    // alive. As an ordinary child it would go only after the members had been destroyed.
    ~StockDocumentsWorld() override {
        delete m_stack;
        m_router.reset();
        m_registry.reset();
    }

    // Once the lines are in: the open row or the dialog of the shot.
    QWidget *whenReady() {
        // The list shots must leave here: they never set m_editor, and the rest of the method uses
        // it.
        if (m_shot == OrderShot::list || m_shot == OrderShot::listEmpty) {
            // Before the refresh's pause ends: the stored documents under the loading line.
            pause(300);
            return this;
        }
        (void)test::waitFor([this] { return m_editor && !m_editor->isLoading(); }, 5000);
        // Opens the first line's row in both the draft and the processed shots. A line's guid is
        // optional, and row() may find nothing, so a missing row leaves the page as it is.
        if (m_shot == OrderShot::lines || m_shot == OrderShot::readOnly) {
            const auto lines = m_editor->lines();
            if (!lines.empty())
                if (OrderLine *row = m_editor->row(lines.front()->guid.value_or(QString())))
                    row->toggleExpanded();
            // A narrow processed document scrolled down to its lines: the long name cut, its
            // figures in sight.
            if (m_shot == OrderShot::readOnly && width() < 580 && !lines.empty()) {
                // The row opened just above changes the height of the page, so it gets time to
                // settle before the scroll position is worked out.
                pause(400);
                auto *scroll = m_editor->findChild<QScrollArea *>();
                // Scrolls only when both the last row and a scroll area were found. The margin of
                // 120 keeps some space above or below the row in view. Of the fixed widths in the
                // table, 560 falls under the 580 limit, while 1280 and 1400 do not.
                if (OrderLine *last = m_editor->row(lines.back()->guid.value_or(QString())); scroll && last)
                    scroll->ensureWidgetVisible(last, 0, 120);
            }
        }
        if (m_shot == OrderShot::discarding)
            m_editor->askToDiscard();
        // The chooser is found by its object name, which must match the one the order editor sets.
        // With no match the shot shows the plain editor.
        if (m_chooseSupplier)
            if (auto *chooser = m_editor->findChild<VDropdownCommunities *>(QStringLiteral("orderSupplier")))
                chooser->dropdown().showDropdownDialog();
        if (m_shot == OrderShot::labels29 || m_shot == OrderShot::labels17) {
            // The cast is unchecked. It holds because the table pairs the label shots with
            // DocumentShot::received, for which openEditor() builds this type; a label shot of
            // another kind would need a different editor here.
            auto *received = static_cast<SupplierInvoicesEditorScreen *>(m_editor.data());
            // Both the layer and its content are tested, so if no dialog opens, the shot goes on
            // with the editor alone.
            if (DialogLayer *layer = received->printBarcodes())
                if (auto *labels = qobject_cast<BarcodeLabelDialog *>(layer->content())) {
                    // Letters cannot be an EAN-13: the SKU's card says so.
                    labels->chooseSymbology(QStringLiteral("EAN-13 (Weighted Barcode)"));
                    // The 29x90 shot makes no choice of size and so shows the one the dialog
                    // starts with.
                    if (m_shot == OrderShot::labels17)
                        labels->chooseLabelSize(QStringLiteral("17x54"));
                }
        }
        // The editor shots all end with this pause, so a row or dialog opened above has time to
        // finish moving.
        pause(400);
        return this;
    }

private:
    // A few documents of the list's kind, as a fetch stores them.
    void openList() {
        // Documents are put straight into the store's box, and only then is the list pushed, so it
        // finds them when it opens.
        auto &store = m_registry->get<SupplierOrderBloc>();
        // Only what differs between rows. Supplier and location fields hold guids made in fill(),
        // and an empty text means the document has none.
        struct Row {
            qint64 type;
            qint64 status;
            const char *reference;
            const char *supplier;
            const char *sending;
            const char *receiving;
        };
        // Filled for listEmpty too. The loop below decides whether the rows are stored, and their
        // number is used for the document names.
        std::vector<Row> rows;
        switch (m_kind) {
        case DocumentShot::order:
            rows = {{1, 0, "PO-2024-121", "sup-1", "", ""},
                    {1, 1, "PO-2024-120", "sup-2", "", ""},
                    {1, 1, "PO-2024-119 for the long weekend's extra dairy", "sup-1", "", ""},
                    {1, 1, "PO-2024-118", "", "", ""}};
            break;
        case DocumentShot::received:
        case DocumentShot::incoming:
            // Both kinds of received stock appear in this one list: the first row comes from the
            // other location and has no supplier, the two after it come from suppliers.
            rows = {{5, 0, "FM-STB-0611", "", "s2", "s1"},
                    {2, 1, "INV-88213", "sup-1", "", "s1"},
                    {2, 1, "INV-88190", "sup-2", "", "s1"}};
            break;
        case DocumentShot::transfer:
            rows = {{4, 0, "TRF-0008", "", "s1", "s2"},
                    {4, 1, "TRF-0007 muffins for the market stall", "", "s1", "s2"},
                    {4, 1, "TRF-0006", "", "s2", "s1"}};
            break;
        case DocumentShot::supplierReturn:
            rows = {{3, 1, "RTN-0042", "sup-1", "s1", ""}};
            break;
        }
        // Indexed by a row's type, so a type must lie between 0 and 5: type 1 gives SO, and types
        // 4 and 5 both give TR. No row uses type 0; its empty entry keeps the others in their
        // places.
        const char *prefixes[] = {"", "SO", "IN", "RE", "TR", "TR"};
        int n = 0;
        // For an empty list the loop runs over a temporary empty vector, which lives until the
        // loop ends, and nothing is stored.
        for (const Row &row : m_shot == OrderShot::list ? rows : std::vector<Row>{}) {
            auto document = std::make_shared<SupplierOrder>();
            document->guid = QStringLiteral("doc-%1").arg(n);
            document->sguid = QStringLiteral("s1");
            document->type = row.type;
            document->status = row.status;
            // Numbers count down as the rows go on, so the first row has the highest. With four
            // orders, n = 0 gives SO-KABL-4 and n = 3 gives SO-KABL-1.
            document->name =
                QStringLiteral("%1-KABL-%2").arg(QLatin1String(prefixes[row.type])).arg(rows.size() - n);
            document->docNumber = QString::fromUtf8(row.reference);
            document->supplierGuid = QLatin1String(row.supplier);
            document->sendingLocationGuid = QLatin1String(row.sending);
            document->receivingLocationGuid = QLatin1String(row.receiving);
            // Each row is three days older than the one before: n = 0, 1, 2 and 3 lie 0, 3, 6 and
            // 9 days back. The rows are therefore stored newest first.
            document->updatedAt = QDateTime(QDate(2024, 7, 12), QTime(16, 40)).addDays(-3 * n);
            // Only rows with status 1 get a creation time, equal to their last update. The others
            // have none.
            document->createdAt = row.status == 1 ? document->updatedAt : std::nullopt;
            // Both flags start as true, and the second row then loses isSynced. The returns have
            // one row only, so their list shows no unsent mark.
            document->isSynced = document->isUploaded = true;
            // The newest completed one waits for Send Again: its row carries the unsent mark.
            if (n == 1)
                document->isSynced = false;
            store.supplierOrderBox().add(document);
            ++n;
        }
        const StockDocumentsManageScreen::OnSelect none;
        // Picks the list screen for the kind; received and incoming share one. The callbacks do
        // nothing, because no row is opened from these lists.
        switch (m_kind) {
        case DocumentShot::order:
            m_router->push(new OrdersManageScreen(*m_context, none, [] {}));
            break;
        case DocumentShot::received:
        case DocumentShot::incoming:
            m_router->push(new ReceivedManageScreen(*m_context, none, [] {}));
            break;
        case DocumentShot::supplierReturn:
            m_router->push(new ReturnsManageScreen(*m_context, none, [] {}));
            break;
        case DocumentShot::transfer:
            m_router->push(new TransfersManageScreen(*m_context, none, [] {}));
            break;
        }
    }

    // Builds the document in the order a user would: a stored draft, then its lines, then its
    // details, then its completion. The editor is made last, over the document in its final state.
    void openEditor() {
        if (m_shot == OrderShot::list || m_shot == OrderShot::listEmpty) {
            openList();
            return;
        }
        auto &store = m_registry->get<SupplierOrderBloc>();
        const DocumentKindShot kind = documentKindShot(m_kind);
        const auto order = std::make_shared<SupplierOrder>();
        order->guid = QStringLiteral("doc-1");
        order->sguid = QStringLiteral("s1");
        order->type = kind.type;
        order->status = kSupplierOrderDraft;
        // The number is drawn before this document is added to the box, so the document is not yet
        // among those stored when its own number is made.
        order->name = generateDocNumber(*m_registry, QString::fromLatin1(kind.numberKind));
        store.supplierOrderBox().add(order);
        // The guids are those of the products stored by fill(). The document is already in its
        // box, and still a draft, when its lines are created.
        if (m_shot != OrderShot::empty)
            for (const char *guid : {"p-1", "p-2", "p-3"})
                (void)store.createStockOrderLine(order, QString::fromLatin1(guid));
        if (m_shot != OrderShot::empty) {
            order->docNumber = QString::fromLatin1(kind.reference);
            // Documents between locations name two sites and no supplier. A transfer goes from s1,
            // the signed-in site, to s2; an incoming one goes from s2 to s1.
            if (m_kind == DocumentShot::transfer || m_kind == DocumentShot::incoming) {
                order->sendingLocationGuid =
                    m_kind == DocumentShot::incoming ? QStringLiteral("s2") : QStringLiteral("s1");
                order->receivingLocationGuid =
                    m_kind == DocumentShot::incoming ? QStringLiteral("s1") : QStringLiteral("s2");
            } else {
                // The remaining kinds have a supplier with an address. A return then also names s1
                // as the sender and a received document names s1 as the receiver, while an order
                // names no location.
                order->supplierGuid = QStringLiteral("sup-1");
                order->address1 = QStringLiteral("12 Voortrekker Road");
                order->city = QStringLiteral("Beaufort West");
            }
            if (m_kind == DocumentShot::supplierReturn)
                order->sendingLocationGuid = QStringLiteral("s1");
            if (m_kind == DocumentShot::received)
                order->receivingLocationGuid = QStringLiteral("s1");
            // The document was added to the box before these fields were set, so it is saved again
            // to store them.
            order->save();
        }
        // Completion comes after the lines and details, so these were added while the document was
        // a draft. The document and each of its lines are marked as uploaded and synced, and each
        // is saved by itself.
        if (m_shot == OrderShot::readOnly) {
            order->createdAt = QDateTime(QDate(2024, 7, 1), QTime(9, 15));
            order->status = kSupplierOrderCompleted;
            order->isUploaded = order->isSynced = true;
            order->save();
            for (const auto &line : store.linesOf(*order)) {
                line->isUploaded = line->isSynced = true;
                line->save();
            }
        }
        // The two empty callbacks stand where the application would react to the editor. Whichever
        // case runs, m_editor is set, and whenReady() depends on that for the shots that are not
        // lists.
        switch (m_kind) {
        case DocumentShot::order:
            m_editor = new SupplierOrderEditorScreen(
                *m_context, order, [] {}, [] {});
            break;
        case DocumentShot::supplierReturn:
            m_editor = new SupplierReturnEditorScreen(
                *m_context, order, [] {}, [] {});
            break;
        case DocumentShot::transfer:
            m_editor = new StockTransferEditorScreen(
                *m_context, order, [] {}, [] {});
            break;
        case DocumentShot::received:
        case DocumentShot::incoming:
            m_editor = new SupplierInvoicesEditorScreen(
                *m_context, order, [] {}, [] {});
            break;
        }
        m_router->push(m_editor);
    }

    // The records the pages read: one company, two sites, a user, a local configuration, three
    // suppliers, three products and two barcodes. Other methods refer to them by guid, so a guid
    // changed here must be changed there too.
    void fill() {
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c1");
        company->isSignedIn = true;
        m_database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto site = std::make_shared<Site>();
        site->guid = QStringLiteral("s1");
        site->name = QStringLiteral("Karoo Deli");
        // Only this site is signed in. The second one is live but not signed in, and serves as the
        // other end of transfers.
        site->isSignedIn = true;
        site->live = 1;
        m_database.box<Site>(QStringLiteral("siteBox")).add(site);
        auto second = std::make_shared<Site>();
        second->guid = QStringLiteral("s2");
        second->name = QStringLiteral("Karoo Deli Waterfront");
        second->live = 1;
        m_database.box<Site>(QStringLiteral("siteBox")).add(second);
        auto user = std::make_shared<User>();
        user->guid = QStringLiteral("u1");
        user->fname = QStringLiteral("Anna");
        user->sname = QStringLiteral("Botha");
        user->isSignedIn = true;
        user->technician = true;
        m_database.box<User>(QStringLiteral("userBox")).add(user);
        // One configuration record with its default values, so the box is not empty.
        m_database.box<VLocalConfig>(QStringLiteral("localConfigBox")).add(std::make_shared<VLocalConfig>());
        for (const auto &[guid, name] :
             {std::pair{"sup-1", "Valley Creamery Distribution"},
              std::pair{"sup-2", "Cape Bakehouse Wholesale"}, std::pair{"sup-3", "Karoo Fresh Produce"}}) {
            auto supplier = std::make_shared<Community>();
            supplier->guid = QLatin1String(guid);
            // In a supplier both type and live are strings. A Site has a number for live, and a
            // Product mixes the two: live is a string, type a number.
            supplier->type = QStringLiteral("1");
            supplier->live = QStringLiteral("1");
            supplier->name = QLatin1String(name);
            supplier->isSynced = supplier->isUploaded = true;
            m_database.box<Community>(QStringLiteral("communityBox")).add(supplier);
        }
        struct Row {
            const char *guid;
            const char *sku;
            const char *name;
            double cost;
        };
        for (const Row &row : {Row{"p-1", "MLK-2L", "Full Cream Milk 2 L", 21.5},
                               Row{"p-2", "BTR-500", "Salted Butter 500 g", 48.0},
                               Row{"p-3", "YGT-1KG", "Karoo Provisions Greek Yoghurt - 1 kg / Plain", 39.9}}) {
            auto product = std::make_shared<Product>();
            product->guid = QString::fromLatin1(row.guid);
            product->sku = QString::fromLatin1(row.sku);
            // Names are read as UTF-8, so they may hold characters outside Latin-1. The guid and
            // SKU are read as Latin-1 and should stay plain ASCII.
            product->name = QString::fromUtf8(row.name);
            product->live = QStringLiteral("1");
            product->type = 1;
            product->isPhysical = 1;
            product->cost = row.cost;
            product->vat = 15.0;
            product->isSynced = product->isUploaded = true;
            m_database.box<Product>(QStringLiteral("productBox")).add(product);
        }
        // The butter has two codes of its own; the others print their SKUs.
        for (const char *code : {"6009876543219", "6009876543202"}) {
            auto barcode = std::make_shared<Barcode>();
            // The prefix and the code make the guid, so the two barcodes get different guids
            // although they belong to the same product.
            barcode->guid = QStringLiteral("b-") + QLatin1String(code);
            barcode->productGuid = QStringLiteral("p-2");
            barcode->barcode = QLatin1String(code);
            m_database.box<Barcode>(QStringLiteral("barcodeBox")).add(barcode);
        }
    }

    DocumentShot m_kind;
    OrderShot m_shot;
    bool m_chooseSupplier = false;
    ToastPresenter &m_toasts;
    // Declared before the database, the stores and the router, so it outlives them and can answer
    // for as long as they exist.
    test::FakeBackend m_backend;
    // Must come before m_fakes, which takes its path when it is constructed. It also outlives the
    // database, whose files are in this folder.
    QTemporaryDir m_dir;
    db::BoxDatabase m_database;
    ShotAnalytics m_silent;
    AnalyticsService m_analytics{m_silent};
    ShotToasts m_quiet;
    test::FakePlatformServices m_fakes{m_dir.path()};
    std::unique_ptr<StoreRegistry> m_registry;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ScreenContext> m_context;
    QStackedWidget *m_stack = nullptr;
    // Stays null in the list shots. The stack owns the editor, and the QPointer turns null by
    // itself when the editor is deleted, so it never points at a page that is gone.
    QPointer<StockDocumentFrame> m_editor;
};

// The cast is unchecked, so this may be listed only with builders that return a
// StockDocumentsWorld, as both builders below do.
QWidget *stockDocumentReady(QWidget *built) {
    return static_cast<StockDocumentsWorld *>(built)->whenReady();
}

} // namespace

// Adds one shot for each pair of entry and width, after the two supplier chooser shots. A new
// picture normally needs only a new row in the table.
void addStockDocumentShots(std::vector<Shot> &shots) {
    struct Entry {
        const char *name;
        DocumentShot kind;
        OrderShot shot;
        std::vector<int> widths;
    };
    // The name is a prefix to which the width is added: order-editor-discarding at 1400 becomes
    // order-editor-discarding-1400. Names must therefore differ between rows, and a width must not
    // appear twice in one row.
    const std::vector<Entry> entries{
        {"order-editor-new", DocumentShot::order, OrderShot::empty, screenWidths({700})},
        {"order-editor-lines", DocumentShot::order, OrderShot::lines, screenWidths({700})},
        {"order-editor-read-only", DocumentShot::order, OrderShot::readOnly, {1400, 1280, 560}},
        {"order-editor-discarding", DocumentShot::order, OrderShot::discarding, {1400}},
        {"return-editor-new", DocumentShot::supplierReturn, OrderShot::empty, screenWidths({768})},
        {"return-editor-lines", DocumentShot::supplierReturn, OrderShot::lines, screenWidths({768})},
        {"return-editor-read-only", DocumentShot::supplierReturn, OrderShot::readOnly, {1400, 1280, 560}},
        {"transfer-editor-new", DocumentShot::transfer, OrderShot::empty, screenWidths({768})},
        {"transfer-editor-lines", DocumentShot::transfer, OrderShot::lines, screenWidths({768})},
        {"transfer-editor-read-only", DocumentShot::transfer, OrderShot::readOnly, screenWidths()},
        {"received-editor-draft", DocumentShot::received, OrderShot::lines, screenWidths()},
        {"received-editor-incoming", DocumentShot::incoming, OrderShot::lines, screenWidths()},
        {"received-editor-completed", DocumentShot::received, OrderShot::readOnly, screenWidths()},
        {"received-labels-29x90", DocumentShot::received, OrderShot::labels29, {1000, 600}},
        {"received-labels-17x54", DocumentShot::received, OrderShot::labels17, {1000, 600}},
        {"orders-list", DocumentShot::order, OrderShot::list, screenWidths({999, 699, 579})},
        {"orders-list-empty", DocumentShot::order, OrderShot::listEmpty, {1400, 579}},
        {"received-list", DocumentShot::received, OrderShot::list, screenWidths({579})},
        {"received-list-empty", DocumentShot::received, OrderShot::listEmpty, {1400}},
        {"returns-list", DocumentShot::supplierReturn, OrderShot::list, screenWidths()},
        {"transfers-list", DocumentShot::transfer, OrderShot::list, screenWidths({999, 799, 579})},
        {"transfers-list-empty", DocumentShot::transfer, OrderShot::listEmpty, {1400, 579}},
    };
    // A new order's "Choose a Supplier" open over the three suppliers, in a window of the opening
    // size and a narrow one: a box as tall as its rows.
    for (const int width : {1280, 560})
        shots.push_back({QStringLiteral("order-editor-supplier-chooser-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             // The order is the empty one, so no supplier is chosen yet when
                             // whenReady() opens the chooser.
                             return new StockDocumentsWorld(DocumentShot::order, OrderShot::empty, width,
                                                            toasts, 800, true);
                         },
                         stockDocumentReady});
    for (const Entry &entry : entries)
        for (const int width : entry.widths)
            shots.push_back(
                {QStringLiteral("%1-%2").arg(QLatin1String(entry.name)).arg(width),
                 [kind = entry.kind, shot = entry.shot, width](ToastPresenter &toasts) -> QWidget * {
                     // The builder holds copies of the kind, shot and width and no reference to
                     // the entry, because the table is gone once this function returns while the
                     // builders live on in shots.
                     return new StockDocumentsWorld(kind, shot, width, toasts);
                 },
                 stockDocumentReady});
}

} // namespace vantro::shots
