/*
 * Shows one stocktake with its overview panel and a paged table of its lines, and offers printing
 * and sending again. The constructor builds the widgets and shows the lines the store already
 * holds, then starts a fetch that reloads them, works the figures out again and refreshes the
 * panel. Lines go from the store through a sort by product name into one list, and the pager picks
 * the part of it the table gets. The fetch and the sending are coroutines that can outlive the
 * widget, so after a wait they check a guarded pointer before they touch members.
 */
#include "stocktake/stocktake_detail_screen.h"

#include "blocs/product_bloc.h"
#include "blocs/stock_take_bloc.h"
#include "blocs/store_registry.h"
#include "components/theme/icons.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "manage/manage_label.h"
#include "models/product.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "pdfs/document_sources.h"
#include "pdfs/pdf_viewer.h"
#include "pdfs/stocktake_data.h"
#include "pdfs/stocktake_pdf.h"
#include "platform/uncaught.h"
#include "shell/connection_check.h"
#include "shell/invalid_session.h"
#include "shell/permissions.h"
#include "stocktake/stocktake_common.h"
#include "stocktake/stocktake_count_overview.h"
#include "stocktake/v_table_stocktake_lines_detail.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

namespace vantro {

StockTakeDetailScreen::StockTakeDetailScreen(const ScreenContext &context,
                                             std::shared_ptr<StockTake> stockTake,
                                             std::function<void()> onToggleSidebar,
                                             std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_stockTake(std::move(stockTake))
    , m_onBack(std::move(onBack))
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    setObjectName(QStringLiteral("StockTakeDetailScreen"));
    m_pager.pageSize = kCountTablePageSize;
    // The rest of the class dereferences this pointer unchecked, so a null argument becomes an
    // empty stocktake. This has to come before the overview panel is built, as the panel is given
    // the same pointer.
    if (!m_stockTake)
        m_stockTake = std::make_shared<StockTake>();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 12);
    layout->setSpacing(12);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *menu = new VBackIcon(std::move(onToggleSidebar), this);
    menu->setObjectName(QStringLiteral("stockTakeDetailMenu"));
    menu->setIconName(icons::menu);
    m_menuButton = menu;
    titleRow->addWidget(menu);
    auto *back = new VBackIcon(
        [this] {
            // An empty callback is allowed: the button then does nothing.
            if (m_onBack)
                m_onBack();
        },
        this);
    back->setObjectName(QStringLiteral("stockTakeDetailBack"));
    titleRow->addWidget(back);
    auto *title = manageLabel(QStringLiteral("Stock Take"), 22, QFont::DemiBold, this);
    title->setObjectName(QStringLiteral("stockTakeDetailTitle"));
    titleRow->addWidget(title);
    m_spinner = new VBusyIndicator(20, VBusyIndicator::Tone::Primary, this);
    m_spinner->setObjectName(QStringLiteral("stockTakeDetailLoading"));
    m_spinner->hide();
    titleRow->addWidget(m_spinner);
    titleRow->addStretch(1);
    m_sendAgain = new VSecondaryButton(
        QStringLiteral("Send Again"), [this] { fireAndForget(sendAgain()); }, this);
    m_sendAgain->setObjectName(QStringLiteral("stockTakeDetailSendAgain"));
    m_sendAgain->setIconName(icons::upload);
    titleRow->addWidget(m_sendAgain);
    m_print = new VPrimaryButton(
        QStringLiteral("Print"), [this] { fireAndForget(print()); }, this);
    m_print->setObjectName(QStringLiteral("stockTakeDetailPrint"));
    titleRow->addWidget(m_print);
    layout->addLayout(titleRow);

    m_overview = new StockTakeCountOverview(context.registry, m_stockTake, true, this);
    layout->addWidget(m_overview);
    m_table = new VTableStockTakeLinesDetail(context.registry, this);
    layout->addWidget(m_table, 1);

    auto *pagerRow = new QHBoxLayout;
    pagerRow->addStretch();
    m_previous = new VPagerArrow(
        icons::chevronLeft, [this] { previousPage(); }, this);
    m_previous->setObjectName(QStringLiteral("stockTakeDetailPreviousPage"));
    pagerRow->addWidget(m_previous);
    m_pageText = new QLabel(this);
    m_pageText->setObjectName(QStringLiteral("stockTakeDetailPageText"));
    pagerRow->addWidget(m_pageText);
    m_next = new VPagerArrow(
        icons::chevronRight, [this] { nextPage(); }, this);
    m_next->setObjectName(QStringLiteral("stockTakeDetailNextPage"));
    pagerRow->addWidget(m_next);
    pagerRow->addStretch();
    layout->addLayout(pagerRow);

    // The lines already on the till show at once; the fetch replaces them when it returns.
    loadInitialData();
    // Sets the visibility of the menu, Print and Send Again buttons, so all three must exist by
    // now.
    rebuildTitle();
    fireAndForget(fetchData());
}

StockTakeDetailScreen::~StockTakeDetailScreen() = default;

// Copies the pager's half-open range out of the full list. The range must lie within m_lines,
// which holds because loadInitialData sets the count and clamps the page whenever it replaces the
// list.
StockTakeDetailScreen::Lines StockTakeDetailScreen::pagedStockTakeLines() const {
    return Lines(m_lines.begin() + m_pager.from(), m_lines.begin() + m_pager.to());
}

// Checks the connection, fetches the lines when the stocktake has a guid, then rebuilds the list,
// figures, panel and title from the store. Without a guid only the fetch is skipped; the rest
// still runs.
QCoro::Task<> StockTakeDetailScreen::fetchData() {
    const QPointer<StockTakeDetailScreen> self = this;
    // A copy in the coroutine's own frame, so it stays usable across the waits even if the widget
    // and its m_context are gone.
    const ScreenContext context = m_context;
    auto hooks = sessionHooksFor(context.router);
    co_await checkConnection(context.registry, this, std::move(hooks));
    if (!self)
        co_return;
    m_loading = true;
    m_spinner->show();
    if (m_stockTake->guid && !m_stockTake->guid->isEmpty()) {
        const SyncContext sync(context.registry, this);
        co_await m_retrieval->fetchUpsertStocktakeLines(sync, *m_stockTake->guid);
        if (!self)
            co_return;
    }
    loadInitialData();
    m_loading = false;
    m_spinner->hide();
    // The figures follow the lines just fetched (the panel's were worked out before them).
    context.registry.get<StockTakeBloc>().updateMetrics(m_stockTake);
    // Has to follow updateMetrics, or the panel would be redrawn with the figures from before the
    // fetch.
    m_overview->refresh();
    rebuildTitle();
    m_fetching = false;
}

// Rebuilds m_lines from the store, sorted by product name regardless of case, so "apple" comes
// before "Zebra". It runs once before the fetch and again after it, and keeps the current page
// where the new count allows.
void StockTakeDetailScreen::loadInitialData() {
    auto &store = m_context.registry.get<StockTakeBloc>();
    const ProductBloc &products = m_context.registry.get<ProductBloc>();
    const Lines lines = store.linesOf(*m_stockTake);
    // The sort keys are made once per line, not once per comparison.
    std::vector<std::pair<QString, std::shared_ptr<StockTakeLine>>> keyed;
    keyed.reserve(lines.size());
    for (const auto &line : lines) {
        const auto product = line->productGuid ? products.productByGuid(*line->productGuid) : nullptr;
        // A line with no product guid, no matching product or no product name gets an empty key
        // and so sorts to the front.
        keyed.emplace_back(product && product->name ? product->name->toLower() : QString(), line);
    }
    // A stable sort keeps lines with equal names, and the nameless ones, in the order the store
    // gave them.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    m_lines.clear();
    m_lines.reserve(keyed.size());
    for (auto &entry : keyed)
        m_lines.push_back(std::move(entry.second));
    m_pager.count = qsizetype(m_lines.size());
    // The new list may be shorter than the old one. With ten lines a page, for example, the fourth
    // page would start at index 30, past the end of a list cut to 12.
    m_pager.clamp();
    showPage();
}

void StockTakeDetailScreen::showPage() {
    // The flag tells whether the stocktake has lines at all, not whether this page has.
    m_table->setLines(pagedStockTakeLines(), !m_lines.empty());
    m_pageText->setText(m_pager.text());
    m_previous->setEnabledFlag(m_pager.canGoBack());
    m_next->setEnabledFlag(m_pager.canGoForward());
}

void StockTakeDetailScreen::nextPage() {
    if (m_pager.forward())
        showPage();
}

void StockTakeDetailScreen::previousPage() {
    if (m_pager.back())
        showPage();
}

// The permission check gets a callback that runs this method again, so Print follows a later
// change. The callback holds a guarded pointer because it may fire after the screen is gone.
void StockTakeDetailScreen::rebuildTitle() {
    StoreRegistry &registry = m_context.registry;
    const QPointer<StockTakeDetailScreen> self = this;
    m_print->setVisible(checkPermissionUpdateLive(registry, QStringLiteral("Allow Reprint"), this, [self] {
        if (self)
            self->rebuildTitle();
    }));
    m_sendAgain->setVisible(!m_sending && registry.get<StockTakeBloc>().hasUnsentParts(*m_stockTake));
    applyWidth();
}

// Measures the top-level window, not this widget, whose own width can be smaller when it sits
// beside other content.
void StockTakeDetailScreen::applyWidth() {
    const QWidget *top = window();
    m_menuButton->setVisible((top ? top->width() : width()) <= kMenuButtonMaxWidth);
}

// Prints only the lines whose count differs. Members are read before the first wait and only
// locals after it, so closing the screen meanwhile does no harm here.
QCoro::Task<> StockTakeDetailScreen::print() {
    const ScreenContext context = m_context;
    auto &store = context.registry.get<StockTakeBloc>();
    Lines differing;
    for (const auto &line : store.linesOf(*m_stockTake))
        if (line->difference && *line->difference != 0.0)
            differing.push_back(line);
    const StockTakeFields fields = *m_stockTake;
    try {
        const std::shared_ptr<const DocumentListSources> sources = stockTakeDocumentSources(context.registry);
        const auto documentStores = sources->stores();
        StockTakeDTO data = co_await prepareStocktakeData(fields, std::move(differing), documentStores);
        PdfViewer viewer(context.platform.documentsFolder, context.platform.fileOpener);
        co_await viewStockTakePdf(viewer, std::move(data));
    } catch (...) {
        reportStockTakeDocumentError(context.toasts, std::current_exception());
    }
}

// Sends the stocktake through the store. The flag turns away a second call while one runs, and
// rebuildTitle hides the button for that time.
QCoro::Task<> StockTakeDetailScreen::sendAgain() {
    if (m_sending)
        co_return;
    const QPointer<StockTakeDetailScreen> self = this;
    const ScreenContext context = m_context;
    // Shares ownership, so the stocktake outlives the screen if that closes during the send.
    const auto stockTake = m_stockTake;
    m_sending = true;
    rebuildTitle();
    bool sent = false;
    try {
        sent = co_await context.registry.get<StockTakeBloc>().sendStockTake(stockTake);
    } catch (...) {
        reportUncaught(std::current_exception());
    }
    // Comes before the check on the widget, so a failure is reported even after the screen has
    // closed. An exception leaves sent false and ends here too.
    if (!sent)
        VToastError::showToast(context.toasts,
                               QStringLiteral("Not all of it reached the back end, please try again."),
                               QStringLiteral("Stock take not sent"));
    if (!self)
        co_return;
    // Cleared before the title is rebuilt, so the button returns if parts are still unsent.
    m_sending = false;
    rebuildTitle();
}

void StockTakeDetailScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

} // namespace vantro
