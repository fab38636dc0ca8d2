/*
 * Shows the stored stock documents of one kind as a searchable, paged list and hands a tapped or
 * newly created one to the select handler. A kind record supplies the texts, the document types,
 * what to fetch and how a draft is made, so the four screens at the end differ only in that record
 * and their object name. The constructor lists what is stored, then starts a refresh that fetches
 * and reads the store again. Both loading and searching replace m_shown and give the frame its
 * size; the frame's page callback then passes a slice to the table. Creating stays shut until the
 * first refresh ends.
 */
#include "suppliers/stock_documents_manage_screen.h"

#include "blocs/doc_numbers.h"
#include "blocs/local_config_bloc.h"
#include "blocs/store_registry.h"
#include "manage/list_refresh.h"
#include "models/supplier_order.h"
#include "platform/uncaught.h"
#include "shell/supplier_order_search.h"
#include "suppliers/v_table_supplier_orders.h"
#include "suppliers/v_table_transfers.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vantro {

namespace stock_documents_manage_detail {

// Builds the wording from four phrases: the plural for the title, loading and empty texts, the
// singular for the hint to create a first one, and separate words for the button and the search
// hint. For returns this gives "Loading New Stock Returns..." and "Create your first Stock Return,
// or reload the Till to get the latest data."
ListFrameTexts listTexts(const char *name, const QString &plural, const QString &one, const QString &create,
                         const QString &searched) {
    // Filled by position, so the order here must follow the members of ListFrameTexts; several are
    // strings, and swapping two would still compile.
    return {QLatin1String(name),
            plural,
            QStringLiteral("Loading New ") + plural + QStringLiteral("..."),
            QStringLiteral("Search ") + searched +
                QStringLiteral(" by Doc. No., Date, Supplier Name, Reference..."),
            create,
            QStringLiteral("No ") + plural + QStringLiteral(" Yet"),
            QStringLiteral("Create your first ") + one +
                QStringLiteral(", or reload the Till to get the latest data.")};
}

// The two flags are positional: the one before the create function is fetchesReceived, the last is
// transfers.
StockDocumentListKind ordersKind() {
    return {listTexts("orders", QStringLiteral("Stock Orders"), QStringLiteral("Stock Order"),
                      QStringLiteral("Order Stock"), QStringLiteral("Orders")),
            {kSupplierOrder},
            false,
            &SupplierOrderBloc::createSupplierOrder,
            false};
}

// The one kind that lists two document types and has its own fetch; the other kinds refresh
// through the generic "order" fetch.
StockDocumentListKind receivedKind() {
    return {listTexts("received", QStringLiteral("Stock Received"), QStringLiteral("Stock Received"),
                      QStringLiteral("Receive Stock"), QStringLiteral("Received")),
            {kSupplierReceived, kBackEndReceived},
            true,
            &SupplierOrderBloc::createSupplierInvoice,
            false};
}

StockDocumentListKind returnsKind() {
    return {listTexts("returns", QStringLiteral("Stock Returns"), QStringLiteral("Stock Return"),
                      QStringLiteral("Return Stock"), QStringLiteral("Returns")),
            {kSupplierReturn},
            false,
            &SupplierOrderBloc::createSupplierReturn,
            false};
}

// The closing true selects the transfers table and is also passed to each store query.
StockDocumentListKind transfersKind() {
    StockDocumentListKind kind{listTexts("transfers", QStringLiteral("Stock Transfers"),
                                         QStringLiteral("Stock Transfer"), QStringLiteral("Transfer Stock"),
                                         QStringLiteral("Transfers")),
                               {kStockTransfer},
                               false,
                               &SupplierOrderBloc::createStockTransfer,
                               true};
    // Replaces the shared hint, which speaks of a supplier name, with one that speaks of a
    // location name.
    kind.texts.searchHint = QStringLiteral("Search Transfers by Doc. No., Date, Location Name, Reference...");
    return kind;
}

using CreateDraft = decltype(StockDocumentListKind::create);

// Outside the coroutine: g++ takes the number source's temporary there for maybe uninitialised.
QCoro::Task<std::shared_ptr<SupplierOrder>> createDraft(StoreRegistry &registry, CreateDraft create) {
    // Calls the kind's member function on the registry's store and returns its task unawaited. The
    // number source holds the registry by reference, so the registry must outlive that task.
    return (registry.get<SupplierOrderBloc>().*create)(
        [&registry](const QString &kind) { return generateDocNumber(registry, kind); });
}

} // namespace stock_documents_manage_detail

namespace sdmd = stock_documents_manage_detail;

StockDocumentsManageScreen::StockDocumentsManageScreen(const ScreenContext &context,
                                                       StockDocumentListKind kind, OnSelect onSelect,
                                                       std::function<void()> onToggleSidebar, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_kind(std::move(kind))
    , m_onSelect(std::move(onSelect))
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    StockDocumentsTable::OnTap tap = [this](const std::shared_ptr<SupplierOrder> &document) {
        if (m_onSelect)
            m_onSelect(document);
    };
    if (m_kind.transfers)
        m_table = new VTableTransfers(context.registry, std::move(tap));
    else
        m_table = new VTableSupplierOrders(context.registry, std::move(tap));
    // The table must exist by now, since the frame is built around it.
    m_frame = new ManageListFrame(m_kind.texts, m_table, kListPageSize, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setOnToggleSidebar(std::move(onToggleSidebar));
    m_frame->setAddAction([this] { create(); });
    // The table gets its rows only through this callback, so it is set before the first loadAll
    // reports a count.
    m_frame->setOnPage([this](qsizetype from, qsizetype to) { showPage(from, to); });
    m_frame->setOnSearch([this](const QString &search) { filter(search); });
    // Loading from the opening: nothing is created before the refresh has ended.
    m_frame->setLoading(true);
    m_frame->setAddEnabled(false);
    loadAll();
    // A read that failed goes again as soon as the back end answers again.
    connect(&m_context.registry.get<LocalConfigBloc>(), &LocalConfigBloc::backEndAnswered, this,
            [this] { readAgain(); });
    // The task runs at once up to its first suspension, so m_refreshing is already set when the
    // constructor goes on and the first showEvent starts no second refresh.
    fireAndForget(refresh());
}

StockDocumentsManageScreen::~StockDocumentsManageScreen() = default;

QCoro::Task<> StockDocumentsManageScreen::refresh() {
    // The screen may be destroyed while the refresh is awaited; after the await this pointer is
    // checked before any member is touched.
    const QPointer<StockDocumentsManageScreen> self = this;
    m_refreshing = true;
    m_frame->setLoading(true);
    ListRefresh plan;
    if (m_kind.fetchesReceived)
        plan.fetch = [](RetrievalUtility &retrieval, SyncContext sync) -> QCoro::Task<> {
            // The lambda captures nothing: a coroutine lambda's captures live in the closure, not
            // in the coroutine's own frame, and could be gone after a suspension. What it needs
            // comes in as parameters.
            co_await retrieval.fetchUpsertOrdersReceived(sync);
        };
    else
        plan.fetches = {QStringLiteral("order")};
    plan.reloadAfterFetch = true;
    ListRefreshHooks hooks;
    // Shared between the hook, which sets it when a read reports its outcome, and the code after
    // the await, which must tell "read reported" from "ended without a read".
    const auto read = std::make_shared<bool>(false);
    hooks.readFailed = [this, read](const QString &reason) {
        *read = true;
        // An empty reason means the read succeeded, so this also clears an earlier failure and
        // stops readAgain from repeating it.
        m_readFailed = !reason.isEmpty();
        m_frame->showReadFailure(reason);
    };
    // Loading ends with the fresh reading of the box, a second after the fetch.
    hooks.setLoading = [this](bool loading) {
        // Only the start is passed on; the false is dropped because endLoading finishes the
        // loading state.
        if (loading)
            m_frame->setLoading(true);
    };
    hooks.reload = [this] { endLoading(); };
    co_await runListRefresh(this, m_context, m_retrieval, std::move(plan), std::move(hooks));
    if (!self)
        co_return;
    // Ended before its read (the back end away): the stored documents are what there is.
    if (!*read) {
        m_readFailed = true;
        m_frame->showReadFailure(QStringLiteral("The back end did not answer."));
    }
    // Reached still loading when the reload hook never ran; without this the spinner would stay
    // and creating would remain shut.
    if (m_frame->isLoading())
        endLoading();
    m_refreshing = false;
}

// Runs from the reload hook or, failing that, at the end of refresh. It reads the whole list
// again, so a search result shown until then is replaced.
void StockDocumentsManageScreen::endLoading() {
    m_frame->setLoading(false);
    m_frame->setAddEnabled(true);
    m_createReady = true;
    loadAll();
}

// Called on every show and whenever the back end answers, so it must be cheap: it does nothing
// unless the last read failed and no refresh is running.
void StockDocumentsManageScreen::readAgain() {
    if (!m_readFailed || m_refreshing)
        return;
    fireAndForget(refresh());
}

void StockDocumentsManageScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    readAgain();
}

// The count is taken right after the query, which relies on the callback having filled m_shown by
// the time the call returns.
void StockDocumentsManageScreen::loadAll() {
    filterStoredSupplierOrders(
        m_context.registry,
        [this](std::vector<std::shared_ptr<SupplierOrder>> found) { m_shown = std::move(found); },
        m_kind.types, QString(), m_kind.transfers);
    m_frame->showCount(qsizetype(m_shown.size()), true);
}

void StockDocumentsManageScreen::filter(const QString &search) {
    filterStoredSupplierOrders(
        m_context.registry,
        [this](std::vector<std::shared_ptr<SupplierOrder>> found) { m_shown = std::move(found); },
        m_kind.types, search, m_kind.transfers);
    m_frame->showCount(qsizetype(m_shown.size()));
}

// The range is half open and must lie within m_shown: from 20 to 40 shows the elements 20 to 39.
// The table receives shared pointers to the same documents, not copies of them.
void StockDocumentsManageScreen::showPage(qsizetype from, qsizetype to) {
    m_table->setDocuments(
        std::vector<std::shared_ptr<SupplierOrder>>(m_shown.begin() + from, m_shown.begin() + to));
}

// A second press while a draft is being made is dropped, so one press yields at most one document.
void StockDocumentsManageScreen::create() {
    if (!m_createReady || m_creating)
        return;
    fireAndForget(runCreate());
}

QCoro::Task<> StockDocumentsManageScreen::runCreate() {
    const QPointer<StockDocumentsManageScreen> self = this;
    StoreRegistry &registry = m_context.registry;
    m_creating = true;
    std::shared_ptr<SupplierOrder> made;
    try {
        made = co_await sdmd::createDraft(registry, m_kind.create);
    } catch (...) {
        // The store has logged it; no editor opens.
    }
    // Checked after the catch, so that it covers both outcomes: the screen may have gone whether
    // the creation succeeded or threw.
    if (!self)
        co_return;
    m_creating = false;
    // After a failed creation made is still null and the handler is not called. The call comes
    // last, with no member used after it.
    if (made && m_onSelect)
        m_onSelect(made);
}

OrdersManageScreen::OrdersManageScreen(const ScreenContext &context, OnSelect onSelect,
                                       std::function<void()> onToggleSidebar, QWidget *parent)
    : StockDocumentsManageScreen(context, sdmd::ordersKind(), std::move(onSelect), std::move(onToggleSidebar),
                                 parent) {
    setObjectName(QStringLiteral("OrdersManageScreen"));
}

// Its list mixes kSupplierReceived and kBackEndReceived documents, while a new one is made by
// createSupplierInvoice.
ReceivedManageScreen::ReceivedManageScreen(const ScreenContext &context, OnSelect onSelect,
                                           std::function<void()> onToggleSidebar, QWidget *parent)
    : StockDocumentsManageScreen(context, sdmd::receivedKind(), std::move(onSelect),
                                 std::move(onToggleSidebar), parent) {
    setObjectName(QStringLiteral("ReceivedManageScreen"));
}

ReturnsManageScreen::ReturnsManageScreen(const ScreenContext &context, OnSelect onSelect,
                                         std::function<void()> onToggleSidebar, QWidget *parent)
    : StockDocumentsManageScreen(context, sdmd::returnsKind(), std::move(onSelect),
                                 std::move(onToggleSidebar), parent) {
    setObjectName(QStringLiteral("ReturnsManageScreen"));
}

// The base constructor has already built the list and begun the refresh when the object name is
// set.
TransfersManageScreen::TransfersManageScreen(const ScreenContext &context, OnSelect onSelect,
                                             std::function<void()> onToggleSidebar, QWidget *parent)
    : StockDocumentsManageScreen(context, sdmd::transfersKind(), std::move(onSelect),
                                 std::move(onToggleSidebar), parent) {
    setObjectName(QStringLiteral("TransfersManageScreen"));
}

} // namespace vantro
