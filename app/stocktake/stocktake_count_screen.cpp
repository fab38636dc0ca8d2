/*
 * Runs the counting of the current stock take, from entering figures to discarding or completing
 * it. The store's lines go into m_allLines, a search pass narrows them to m_shownLines, and
 * rebuild hands one page of those to the table. Store changes only queue a rebuild, while the
 * buttons start coroutines through runAction, which admits one at a time and rebuilds afterwards.
 * m_loading keeps the waiting page up and m_leaving stops rebuilds once the screen is on its way
 * out. The screen may be destroyed during a wait, so coroutines that use members afterwards test a
 * QPointer first.
 */
#include "stocktake/stocktake_count_screen.h"

#include "blocs/general_setting_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/stock_take_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/supplier_order_bloc.h"
#include "blocs/tender_bloc.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "manage/delete_dialog.h"
#include "manage/list_pager.h"
#include "manage/manage_label.h"
#include "models/local_config.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "models/supplier_order.h"
#include "models/tender.h"
#include "pdfs/document_sources.h"
#include "pdfs/pdf_viewer.h"
#include "pdfs/stocktake_data.h"
#include "pdfs/stocktake_pdf.h"
#include "platform/durations.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/connection_check.h"
#include "shell/invalid_session.h"
#include "shell/search_filters.h"
#include "stocktake/stocktake_common.h"
#include "stocktake/stocktake_count_overview.h"
#include "stocktake/v_table_stocktake_lines.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vantro {

namespace stocktake_count_detail {

// Becomes page 1 of m_body, behind the content at page 0; setLoading switches between the two by
// these numbers.
QWidget *loadingPanel(QWidget *parent) {
    auto *panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("stockTakeLoading"));
    auto *layout = new QVBoxLayout(panel);
    layout->addStretch();
    auto *spinner = new VBusyIndicator(40, VBusyIndicator::Tone::Primary, panel);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto *title = manageLabel(QStringLiteral("Loading Stock Take..."), 16, QFont::DemiBold, panel);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *hint = new QLabel(QStringLiteral("This may take a few minutes."), panel);
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint);
    layout->addStretch();
    return panel;
}

void addLatest(std::optional<QDateTime> &latest, const std::optional<QDateTime> &stamp) {
    // Missing and invalid stamps are passed over, so latest stays empty until a usable one comes
    // and after that only moves forward.
    if (stamp && stamp->isValid() && (!latest || *stamp > *latest))
        latest = stamp;
}

// "The counts of Apple and Pear were refused ...", naming at most five rows (names is not empty).
QString refusedCountsText(const QStringList &names) {
    // Seven refused rows read "A, B, C, D, E and 2 more": five names are kept and the rest becomes
    // one closing entry.
    constexpr qsizetype kNamed = 5;
    QStringList named = names.mid(0, kNamed);
    if (names.size() > kNamed)
        named.push_back(QStringLiteral("%1 more").arg(names.size() - kNamed));
    // The last entry is taken off to stand behind "and". With a single name it is the whole list
    // and the join is skipped.
    QString list = named.back();
    if (named.size() > 1)
        list = named.mid(0, named.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + list;
    // Singular or plural follows the full number of names, not the shortened list.
    const bool one = names.size() == 1;
    return QStringLiteral("The %1 of %2 %3 refused and nothing was completed. Correct %4, then complete again.")
        .arg(one ? QStringLiteral("count") : QStringLiteral("counts"), list,
             one ? QStringLiteral("was") : QStringLiteral("were"), one ? QStringLiteral("it") : QStringLiteral("them"));
}

} // namespace stocktake_count_detail

namespace scd = stocktake_count_detail;

// Builds the tool bar, the banner and the body, connects the stores and then fills the screen. The
// loading at the end relies on the widgets above it: loadInitialData writes to the table, and the
// search pass reads the search field and sets the pager, the banner and the result pages.
StockTakeCountScreen::StockTakeCountScreen(const ScreenContext &context,
                                           std::function<void()> onToggleSidebar,
                                           std::function<void()> onBack, OnComplete onComplete,
                                           QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_onBack(std::move(onBack))
    , m_onComplete(std::move(onComplete))
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    setObjectName(QStringLiteral("StockTakeCountScreen"));
    StoreRegistry &registry = context.registry;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 0);
    layout->setSpacing(12);

    // ---- Tool bar ----
    auto *toolBar = new QHBoxLayout;
    toolBar->setSpacing(8);
    auto *menu = new VBackIcon(std::move(onToggleSidebar), this);
    menu->setObjectName(QStringLiteral("stockTakeMenu"));
    menu->setIconName(icons::menu);
    m_menuButton = menu;
    toolBar->addWidget(menu);
    // The back arrow does not simply leave. Like Cancel and the close icon it asks whether to
    // discard the stock take, and the screen goes back only if that is confirmed.
    auto *back = new VBackIcon([this] { showDeleteConfirmationDialog(); }, this);
    back->setObjectName(QStringLiteral("stockTakeBack"));
    toolBar->addWidget(back);
    auto *title = manageLabel(QStringLiteral("Stock Take"), 22, QFont::DemiBold, this);
    title->setObjectName(QStringLiteral("stockTakeTitle"));
    toolBar->addWidget(title, 1);

    // The same tool bar holds two sets of buttons, and applyWidth shows one or the other. The
    // narrow set has no count sheet.
    m_wideActions = new QWidget(this);
    auto *wide = new QHBoxLayout(m_wideActions);
    wide->setContentsMargins(0, 0, 0, 0);
    wide->setSpacing(8);
    auto *sheet = new VSecondaryButton(
        QStringLiteral("Count Sheet"),
        [this] { fireAndForget(runAction([this] { return showCountSheet(); })); }, m_wideActions);
    sheet->setObjectName(QStringLiteral("stockTakeCountSheet"));
    wide->addWidget(sheet);
    auto *refresh = new VSecondaryButton(
        QStringLiteral("Refresh"), [this] { fireAndForget(runAction([this] { return toolBarRefresh(); })); },
        m_wideActions);
    refresh->setObjectName(QStringLiteral("stockTakeRefresh"));
    wide->addWidget(refresh);
    auto *cancel = new VSecondaryButton(
        QStringLiteral("Cancel"), [this] { showDeleteConfirmationDialog(); }, m_wideActions);
    cancel->setObjectName(QStringLiteral("stockTakeCancel"));
    wide->addWidget(cancel);
    // The true passed here makes completeStockTake open the document of differences at the end;
    // the narrow icon passes false and skips it.
    m_complete = new VPrimaryButton(
        QStringLiteral("Complete"),
        [this] { fireAndForget(runAction([this] { return completeStockTake(true); })); }, m_wideActions);
    m_complete->setObjectName(QStringLiteral("stockTakeComplete"));
    m_complete->setIconName(icons::tick);
    wide->addWidget(m_complete);
    toolBar->addWidget(m_wideActions);

    m_narrowActions = new QWidget(this);
    auto *narrow = new QHBoxLayout(m_narrowActions);
    narrow->setContentsMargins(0, 0, 0, 0);
    narrow->setSpacing(4);
    auto *refreshIcon = new VButtonIcon(
        icons::refresh, [this] { fireAndForget(runAction([this] { return iconRefresh(); })); },
        m_narrowActions);
    refreshIcon->setObjectName(QStringLiteral("stockTakeRefreshIcon"));
    narrow->addWidget(refreshIcon);
    auto *closeIcon = new VButtonIcon(
        icons::close, [this] { showDeleteConfirmationDialog(); }, m_narrowActions);
    closeIcon->setObjectName(QStringLiteral("stockTakeCloseIcon"));
    narrow->addWidget(closeIcon);
    m_completeIcon = new VButtonIcon(
        icons::tick, [this] { fireAndForget(runAction([this] { return completeStockTake(false); })); },
        m_narrowActions);
    m_completeIcon->setObjectName(QStringLiteral("stockTakeCompleteIcon"));
    narrow->addWidget(m_completeIcon);
    toolBar->addWidget(m_narrowActions);
    layout->addLayout(toolBar);

    // ---- Banner ----
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("stockTakeBanner"));
    m_banner->setAttribute(Qt::WA_StyledBackground);
    m_banner->setStyleSheet(QStringLiteral("#stockTakeBanner { background: %1; border-radius: 10px; }")
                                .arg(withOpacity(QColor(0xFFFF9800), 0.15).name(QColor::HexArgb)));
    auto *banner = new QHBoxLayout(m_banner);
    banner->setContentsMargins(14, 10, 14, 10);
    banner->setSpacing(12);
    auto *warning = new QLabel(m_banner);
    warning->setPixmap(iconPixmap(icons::warningTriangle, QColor(0xFFFF9800), 24, devicePixelRatioF()));
    banner->addWidget(warning);
    auto *bannerTexts = new QVBoxLayout;
    bannerTexts->setSpacing(2);
    auto *bannerHeading =
        manageLabel(QStringLiteral("Product quantities have changed since this Stock Take started"), 13,
                    QFont::DemiBold, m_banner);
    bannerHeading->setWordWrap(true);
    bannerTexts->addWidget(bannerHeading);
    auto *bannerText =
        new QLabel(QStringLiteral("Refresh the Stock Take to adjust expected quantities."), m_banner);
    bannerText->setWordWrap(true);
    bannerTexts->addWidget(bannerText);
    banner->addLayout(bannerTexts, 1);
    auto *bannerRefresh = new VSecondaryButton(
        QStringLiteral("Refresh"), [this] { fireAndForget(runAction([this] { return quickRefresh(); })); },
        m_banner);
    bannerRefresh->setObjectName(QStringLiteral("stockTakeBannerRefresh"));
    banner->addWidget(bannerRefresh);
    // Starts hidden; rebuild decides from the stamps whether it appears.
    m_banner->hide();
    layout->addWidget(m_banner);

    // ---- Body ----
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("stockTakeBody"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body = new QStackedWidget;
    scroll->setWidget(m_body);
    layout->addWidget(scroll, 1);

    auto *content = new QWidget(m_body);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 20);
    contentLayout->setSpacing(14);
    // Read here already because the overview takes the stock take in its constructor. It may be
    // null, which the overview accepts; loadInitialData below then deals with leaving.
    m_stockTake = registry.get<StockTakeBloc>().currentStockTake();
    m_overview = new StockTakeCountOverview(registry, m_stockTake, false, content);
    contentLayout->addWidget(m_overview);
    m_search = new VTextField(content);
    m_search->setObjectName(QStringLiteral("stockTakeSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search by Name, SKU, Category, Brand, Tag, or Barcode..."));
    m_search->setLeadingIcon(icons::search);
    contentLayout->addWidget(m_search);

    m_results = new QStackedWidget(content);
    auto *tablePage = new QWidget(m_results);
    auto *tableLayout = new QVBoxLayout(tablePage);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    m_table = new VTableStockTakeLines(registry, tablePage);
    m_table->setToasts(&m_context.toasts);
    // Lets the table ask for a line that may lie on another page; the paging itself stays with
    // this screen.
    m_table->setPageJump([this](const QString &guid) { goToPageForLine(guid); });
    tableLayout->addWidget(m_table);
    auto *pager = new QHBoxLayout;
    pager->addStretch();
    m_previous = new VPagerArrow(
        icons::chevronLeft,
        [this] {
            if (m_page >= 1)
                turnTo(m_page - 1);
        },
        tablePage);
    m_previous->setObjectName(QStringLiteral("stockTakePreviousPage"));
    pager->addWidget(m_previous);
    m_pageText = new QLabel(tablePage);
    m_pageText->setObjectName(QStringLiteral("stockTakePageText"));
    pager->addWidget(m_pageText);
    m_next = new VPagerArrow(
        icons::chevronRight,
        [this] {
            // True while lines remain behind the current page. If a page held 50, page 1 of 100
            // lines would give 50 + 50 < 100, which is false, so the last full page does not lead
            // to an empty one. rebuild uses the same test for the arrow's look.
            if (qsizetype(m_page) * kCountTablePageSize + kCountTablePageSize <
                qsizetype(m_shownLines.size())) {
                turnTo(m_page + 1);
            }
        },
        tablePage);
    m_next->setObjectName(QStringLiteral("stockTakeNextPage"));
    pager->addWidget(m_next);
    pager->addStretch();
    tableLayout->addLayout(pager);
    m_results->addWidget(tablePage);

    auto *notFound = new QWidget(m_results);
    notFound->setObjectName(QStringLiteral("stockTakeNotFound"));
    auto *notFoundLayout = new QVBoxLayout(notFound);
    notFoundLayout->addSpacing(30);
    auto *notFoundTitle =
        manageLabel(QStringLiteral("Product not in Stock Take"), 16, QFont::DemiBold, notFound);
    notFoundTitle->setAlignment(Qt::AlignCenter);
    notFoundLayout->addWidget(notFoundTitle);
    auto *notFoundHint = new QLabel(QStringLiteral("Try refine your search and try again."), notFound);
    notFoundHint->setAlignment(Qt::AlignCenter);
    notFoundLayout->addWidget(notFoundHint);
    notFoundLayout->addSpacing(30);
    // Page 1 of m_results, shown by rebuild when the search leaves no lines; the table is page 0.
    m_results->addWidget(notFound);
    contentLayout->addWidget(m_results);
    contentLayout->addStretch();
    m_body->addWidget(content);
    m_body->addWidget(scd::loadingPanel(m_body));

    m_searchTimer = new QTimer(this);
    // Single shot, so one pause in typing leads to one search pass.
    m_searchTimer->setSingleShot(true);
    connect(m_searchTimer, &QTimer::timeout, this, [this] { runSearchPass(); });
    connect(m_search, &QLineEdit::textChanged, this, [this] { filterStockTakeLines(); });

    // These stores can change what the lines, names or figures show. A rebuild pages through the
    // existing search result again; it does not search anew.
    connect(&registry.get<StockTakeBloc>(), &Bloc::changed, this, [this] { scheduleRebuild(); });
    connect(&registry.get<ProductBloc>(), &Bloc::changed, this, [this] { scheduleRebuild(); });
    connect(&registry.get<GeneralSettingBloc>(), &Bloc::changed, this, [this] { scheduleRebuild(); });
    // The banner's stamp follows the two stores instead of a walk of their boxes per rebuild.
    auto latest = [this] {
        readLatestChange();
        scheduleRebuild();
    };
    connect(&registry.get<TenderBloc>(), &Bloc::changed, this, latest);
    connect(&registry.get<SupplierOrderBloc>(), &Bloc::changed, this, latest);
    readLatestChange();

    // The lines first, then the first search over them, so that the first page is on show at once.
    loadInitialData();
    // Ends in rebuild, which puts up the first page. If no stock take was found, m_leaving is
    // already set and rebuild returns at once.
    runSearchPass();
    applyWidth();
    colourComplete();
}

StockTakeCountScreen::~StockTakeCountScreen() = default;

// ---- Lines, search and pages ----

void StockTakeCountScreen::loadInitialData() {
    auto &store = m_context.registry.get<StockTakeBloc>();
    m_stockTake = store.currentStockTake();
    // Without a current stock take there is nothing to count, so the user is told and the screen
    // leaves.
    if (!m_stockTake) {
        m_allLines.clear();
        // rebuild can come here too, so the flag keeps the toast and the way back to a single
        // time.
        if (!m_leaving) {
            m_leaving = true;
            VToastError::showToast(m_context.toasts,
                                   QStringLiteral("Cannot find current stocktake. Please try again."),
                                   QStringLiteral("An error occurred"));
            // Leaving waits for the event loop because this can run inside the constructor or a
            // rebuild, and the callback may destroy the screen. The timer belongs to this object,
            // so it is dropped if the screen goes first.
            if (m_onBack)
                QTimer::singleShot(0, this, [this] { m_onBack(); });
        }
        return;
    }
    m_allLines = store.linesOf(*m_stockTake);
    m_table->setStockTake(m_stockTake, m_allLines);
}

void StockTakeCountScreen::filterStockTakeLines() {
    // Starting a running timer begins its wait again, so the pass runs once the typing has paused.
    m_searchTimer->start(scaledMs(durations().listSearchDebounceMs));
}

void StockTakeCountScreen::runSearchPass() {
    // The pass is also called directly, after a refresh for example. A wait still running would
    // then repeat it for nothing.
    m_searchTimer->stop();
    // The namespace is needed: the member function of the same name would otherwise hide the free
    // one.
    vantro::filterStockTakeLines(
        m_context.registry,
        [this](Lines shown) {
            m_shownLines = std::move(shown);
            // The old page number means nothing in a new result and could lie past its end.
            m_page = 0;
        },
        m_search->text(), m_allLines);
    // Where each shown line stands is looked up again at the first page jump after this pass.
    m_shownIndex.clear();
    m_shownIndexMade = false;
    // Makes the rebuild below count the overview again as well.
    m_overviewStale = true;
    rebuild();
}

StockTakeCountScreen::Lines StockTakeCountScreen::pagedStockTakeLines() const {
    // Both ends are cut to the number of shown lines. If a page held 50, page 2 of 120 lines would
    // run from 100 to 120, and a page past the end gives an empty list instead of invalid
    // iterators.
    const qsizetype from = qMin(qsizetype(m_page) * kCountTablePageSize, qsizetype(m_shownLines.size()));
    const qsizetype to = qMin(from + kCountTablePageSize, qsizetype(m_shownLines.size()));
    return Lines(m_shownLines.begin() + from, m_shownLines.begin() + to);
}

QString StockTakeCountScreen::pageText() const {
    ListPager pager;
    pager.pageSize = kCountTablePageSize;
    pager.page = m_page;
    pager.count = qsizetype(m_shownLines.size());
    return pager.text();
}

void StockTakeCountScreen::goToPageForLine(const QString &lineGuid) {
    // The map from guid to position is made at the first jump and reused until the next search
    // pass clears it, so repeated jumps do not walk the list. Positions count within the filtered
    // lines, not m_allLines.
    if (!m_shownIndexMade) {
        m_shownIndexMade = true;
        m_shownIndex.reserve(qsizetype(m_shownLines.size()));
        // Lines without a guid cannot be asked for and are left out.
        for (qsizetype i = 0; i < qsizetype(m_shownLines.size()); ++i)
            if (const auto &guid = m_shownLines[size_t(i)]->guid)
                m_shownIndex.insert(*guid, i);
    }
    // A line the search has filtered out is not found, and the page stays as it is.
    const auto found = m_shownIndex.constFind(lineGuid);
    if (found == m_shownIndex.cend())
        return;
    // Whole division gives the page counted from 0: if a page held 50, position 120 would lie on
    // page 2.
    const int target = int(*found / kCountTablePageSize);
    if (target != m_page)
        turnTo(target);
}

// ---- Rebuilds ----

void StockTakeCountScreen::scheduleRebuild() {
    // Many store signals in a row, as a sync may cause, end in one rebuild on the next turn of the
    // event loop.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change signalled while it runs can queue another one.
        m_rebuildQueued = false;
        m_overviewStale = true;
        rebuild();
    });
}

void StockTakeCountScreen::turnTo(int page) {
    m_page = page;
    rebuild();
}

void StockTakeCountScreen::rebuild() {
    // While leaving, the store may have no current stock take any more, and going on would raise
    // the error toast for a normal exit.
    if (m_leaving)
        return;
    // Fetched again because the store may have replaced or dropped the stock take since the last
    // rebuild.
    m_stockTake = m_context.registry.get<StockTakeBloc>().currentStockTake();
    if (!m_stockTake) {
        loadInitialData(); // shows the toast and leaves
        return;
    }
    m_banner->setVisible(isBannerShown());
    // The table stays empty behind the waiting page. m_overviewStale keeps its value, so the
    // overview catches up at the first rebuild after loading.
    if (m_loading)
        return;
    // The overview counts every line: only after the stores changed, not for a page turn.
    if (m_overviewStale) {
        m_overviewStale = false;
        m_overview->refresh();
    }
    if (m_shownLines.empty()) {
        // The table is hidden here, so its state is dropped with it, and the pager is left
        // untouched because it sits on the hidden page.
        m_table->resetState();
        m_results->setCurrentIndex(1);
        return;
    }
    m_results->setCurrentIndex(0);
    m_table->setLines(pagedStockTakeLines());
    m_pageText->setText(pageText());
    m_previous->setEnabledFlag(m_page >= 1);
    m_next->setEnabledFlag(qsizetype(m_page) * kCountTablePageSize + kCountTablePageSize <
                           qsizetype(m_shownLines.size()));
}

void StockTakeCountScreen::readLatestChange() {
    // Begins empty at each reading instead of from the old stamp, so a removed record cannot keep
    // the banner up.
    std::optional<QDateTime> latest;
    for (const auto &tender : m_context.registry.get<TenderBloc>().tenderBox().values())
        if (tender)
            scd::addLatest(latest, tender->updatedAt);
    for (const auto &document : m_context.registry.get<SupplierOrderBloc>().supplierOrderBox().values())
        if (document)
            scd::addLatest(latest, document->updatedAt);
    m_latestChange = latest;
}

bool StockTakeCountScreen::isBannerShown() const {
    // Shown only if both stamps exist and the change is strictly later: a stock take of 10:00 and
    // a tender updated at 10:05 show it, until a refresh moves the first stamp past the second.
    return m_stockTake && m_stockTake->createdAt && m_latestChange &&
           *m_latestChange > *m_stockTake->createdAt;
}

void StockTakeCountScreen::setLoading(bool loading) {
    m_loading = loading;
    // The page numbers follow the order in which the constructor added them: content, then the
    // waiting panel.
    m_body->setCurrentIndex(loading ? 1 : 0);
    if (loading)
        m_table->resetState();
}

void StockTakeCountScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

void StockTakeCountScreen::applyWidth() {
    // Measured on the window, so the two limits do not depend on how much room this screen has
    // beside the sidebar.
    const int width = window()->width();
    m_menuButton->setVisible(width <= kMenuButtonMaxWidth);
    m_wideActions->setVisible(width >= kWideToolBarWidth);
    m_narrowActions->setVisible(width < kWideToolBarWidth);
}

bool StockTakeCountScreen::readOnline() const {
    return stockTakeTillOnline(m_context.registry);
}

void StockTakeCountScreen::colourComplete() {
    // Offline the buttons only look disabled. Pressing one still works and checks the connection
    // afresh.
    const QColor colour = m_online ? ThemeService::current().primary : ThemeService::current().greyFill;
    m_complete->setBackgroundColor(colour);
    m_completeIcon->setForegroundColor(colour);
}

// ---- Actions ----

QCoro::Task<> StockTakeCountScreen::runAction(std::function<QCoro::Task<>()> action) {
    // An action pressed while another runs is dropped, not queued. This covers the discard
    // question too, so the back arrow does nothing during a refresh.
    if (m_busy)
        co_return;
    // Taken before the wait, since the action may end with the screen gone; the members below are
    // touched only if it still exists.
    const QPointer<StockTakeCountScreen> self = this;
    m_busy = true;
    try {
        co_await action();
    } catch (...) {
        // The callers do not wait for the result, so an exception ends here and the screen is
        // released below as after a success.
        reportUncaught(std::current_exception());
    }
    if (self) {
        m_busy = false;
        // An action may return early or throw with the waiting page up; this takes it down
        // whichever way it ended.
        if (m_loading)
            setLoading(false);
        m_overviewStale = true;
        rebuild();
    }
}

// The common end of the three refreshes: new expected quantities, a new start time, then lines and
// search read again. It runs without a stock take too, and loadInitialData then handles leaving.
QCoro::Task<> StockTakeCountScreen::recompute() {
    auto &store = m_context.registry.get<StockTakeBloc>();
    auto stockTake = store.currentStockTake();
    if (stockTake) {
        store.refreshExpectedQuantities(stockTake);
        // The banner then waits for the next change after this refresh.
        stockTake->createdAt = QDateTime::currentDateTime();
        // Saved so that the new time outlasts this screen; otherwise the banner could come back
        // for changes already taken in.
        stockTake->save();
    }
    loadInitialData();
    // Must come before the search pass, whose rebuild stops early while m_loading is set and would
    // leave the table empty.
    setLoading(false);
    runSearchPass();
    // There is no wait in this function, and this statement is what makes it a coroutine.
    co_return;
}

// Works from the stock already stored on this till, with no connection check and no fetch, which
// is what separates it from the other two.
QCoro::Task<> StockTakeCountScreen::quickRefresh() {
    setLoading(true);
    co_await recompute();
}

QCoro::Task<> StockTakeCountScreen::toolBarRefresh() {
    const QPointer<StockTakeCountScreen> self = this;
    auto hooks = sessionHooksFor(m_context.router);
    // The check comes first because readOnline reads the stored flag, which would otherwise be as
    // old as the last check.
    co_await checkConnection(m_context.registry, this, std::move(hooks));
    if (!self)
        co_return;
    m_online = readOnline();
    colourComplete();
    if (!m_online) {
        // Returns before the waiting page is put up, so the count stays on show and untouched.
        VToastError::showToast(m_context.toasts, kStockTakeOfflineText, kStockTakeOfflineTitle);
        co_return;
    }
    setLoading(true);
    // Kept in the coroutine's frame, so it lives until the fetch has finished.
    const SyncContext sync(m_context.registry, this);
    co_await m_retrieval->fetchOnhand(sync);
    if (!self)
        co_return;
    // Runs after the fetch so that the expected quantities are worked out from the stock just
    // brought in.
    co_await recompute();
}

// The narrow tool bar's refresh goes straight to the fetch, without the connection check and the
// offline toast of the wide one.
QCoro::Task<> StockTakeCountScreen::iconRefresh() {
    const QPointer<StockTakeCountScreen> self = this;
    setLoading(true);
    const SyncContext sync(m_context.registry, this);
    co_await m_retrieval->fetchOnhand(sync);
    if (!self)
        co_return;
    co_await recompute();
}

QCoro::Task<> StockTakeCountScreen::showCountSheet() {
    auto &store = m_context.registry.get<StockTakeBloc>();
    const auto stockTake = store.currentStockTake();
    if (!stockTake)
        co_return;
    // The sheet takes the store's lines for the whole stock take, so a search typed in the field
    // does not shorten it.
    auto lines = store.linesOf(*stockTake);
    if (lines.empty())
        co_return;
    // Copied so that the viewer and the error toast do not need the screen, which may be gone
    // before the document is ready.
    const ScreenContext context = m_context;
    try {
        // Held until the viewer has finished, because records below is a reference into it.
        const std::shared_ptr<const DocumentListSources> sources = stockTakeDocumentSources(context.registry);
        const StockTakeFields &stockTakeFields = *stockTake;
        const auto documentStores = sources->stores();
        StockTakeDTO data = co_await prepareStocktakeData(stockTakeFields, std::move(lines), documentStores);
        PdfViewer viewer(context.platform.documentsFolder, context.platform.fileOpener);
        const RecordListSources &records = sources->records();
        co_await viewStockTakeCountPdf(viewer, std::move(data), records);
    } catch (...) {
        reportStockTakeDocumentError(context.toasts, std::current_exception());
    }
}

void StockTakeCountScreen::showDeleteConfirmationDialog() {
    // Going through runAction keeps the question from opening twice or over a running refresh.
    fireAndForget(runAction([this] { return discard(); }));
}

QCoro::Task<> StockTakeCountScreen::discard() {
    const QPointer<StockTakeCountScreen> self = this;
    DeleteDialogTexts texts{
        QStringLiteral("Discard Stock Take?"),
        QStringLiteral("Are you sure you want to discard this Stock Take? This action cannot be undone."),
        false};
    // Handed to the dialog together with the texts. It captures the QPointer instead of this,
    // since the screen might vanish while the question is open.
    const auto action = [self](DeleteChoice choice) -> QCoro::Task<> {
        if (choice != DeleteChoice::remove || !self)
            co_return;
        auto &store = self->m_context.registry.get<StockTakeBloc>();
        if (auto stockTake = store.currentStockTake()) {
            // Set before the discard: a rebuild it sets off would find no current stock take and
            // show the error toast.
            self->m_leaving = true;
            store.discardStockTake(stockTake);
        }
    };
    const DeleteChoice choice = co_await askToDelete(this, std::move(texts), action);
    // m_leaving is still false if the stock take had already gone when the user confirmed. The
    // rebuild in runAction then does the leaving.
    if (!self || choice != DeleteChoice::remove || !m_leaving)
        co_return;
    if (m_onBack)
        m_onBack();
}

// Completes in stages: take in the typed counts, check the connection, finalise, send, mark
// complete, then hand over to the next screen. Up to the finalising a failure leaves the count
// open. After it there is no way back, and a failed send or save is reported or logged while the
// rest goes on.
QCoro::Task<> StockTakeCountScreen::completeStockTake(bool wide) {
    const QPointer<StockTakeCountScreen> self = this;
    const ScreenContext context = m_context;
    auto &store = context.registry.get<StockTakeBloc>();
    // What the fields show is what is completed: a figure typed and not entered counts now, and a
    // count the field refused stops Complete, naming its rows, rather than leaving them out.
    m_table->countTyped();
    // Checked before the connection, so the user can correct the rows without waiting and nothing
    // has been changed yet.
    if (const QStringList refused = m_table->refusedNames(); !refused.isEmpty()) {
        VToastError::showToast(context.toasts, scd::refusedCountsText(refused),
                               QStringLiteral("Stock take not completed"));
        co_return;
    }
    auto hooks = sessionHooksFor(context.router);
    co_await checkConnection(context.registry, this, std::move(hooks));
    if (!self)
        co_return;
    m_online = readOnline();
    colourComplete();
    if (!m_online) {
        VToastError::showToast(context.toasts, kStockTakeOfflineText, kStockTakeOfflineTitle);
        co_return;
    }
    // Read after the wait, during which the current stock take may have changed or gone.
    auto stockTake = store.currentStockTake();
    if (!stockTake)
        co_return;
    setLoading(true);
    // Carries the outcome out of the try block, so the log gets the details and the user a plain
    // toast below.
    bool finalised = false;
    try {
        co_await store.finaliseStockTake(stockTake);
        finalised = true;
    } catch (...) {
        debugLog(QStringLiteral("Error finalising stocktake: ") + errorText(std::current_exception()));
    }
    if (!finalised) {
        // Nothing was sent; the count stays open on this till.
        VToastError::showToast(context.toasts,
                               QStringLiteral("The stock take could not be completed, please try again."),
                               QStringLiteral("Something went wrong"));
        // The waiting page is still up at this point; runAction takes it down and the count can go
        // on.
        co_return;
    }
    if (self)
        m_leaving = true; // from here on the stocktake leaves status 0
    // The result does not decide whether the stock take is completed, only whether the toast below
    // asks for it to be sent again.
    const bool sent = co_await store.sendStockTake(stockTake);
    stockTake->status = kStockTakeComplete;
    try {
        stockTake->save();
    } catch (...) {
        // A failed save is only logged. The object in memory already has the new status and is
        // used for the steps below.
        debugLog(QStringLiteral("Error saving completed stocktake: ") + errorText(std::current_exception()));
    }
    if (!sent)
        VToastError::showToast(context.toasts,
                               QStringLiteral("It is complete on this till. Send it again from its detail."),
                               QStringLiteral("Stock take not sent"));
    // Gathers the lines for the document of differences. A line with -2 is taken; one with 0 or
    // with no difference recorded is not.
    StockTakeBloc::Lines differing;
    for (const auto &line : store.linesOf(*stockTake))
        if (line->difference && *line->difference != 0.0)
            differing.push_back(line);
    // Prefers the store's own object for the guid and falls back to the one in hand, so the
    // callback does not receive null.
    const auto completed = stockTake->guid ? store.stockTakeByGuid(*stockTake->guid) : nullptr;
    // The callback may replace this screen, so the document below uses the copied context and
    // local values, not members.
    if (self && m_onComplete)
        m_onComplete(completed ? completed : stockTake);
    // Comes after the hand-over, so the user is not kept waiting on this screen for the document.
    // If no line differs, none is made.
    if (wide && !differing.empty()) {
        try {
            const std::shared_ptr<const DocumentListSources> sources =
                stockTakeDocumentSources(context.registry);
            const StockTakeFields &stockTakeFields = *stockTake;
            const auto documentStores = sources->stores();
            StockTakeDTO data =
                co_await prepareStocktakeData(stockTakeFields, std::move(differing), documentStores);
            PdfViewer viewer(context.platform.documentsFolder, context.platform.fileOpener);
            co_await viewStockTakePdf(viewer, std::move(data));
        } catch (...) {
            reportStockTakeDocumentError(context.toasts, std::current_exception());
        }
    }
    // Tested once more because the screen may have gone during the waits above. m_leaving stays
    // set, so the rebuild in runAction does nothing.
    if (self)
        setLoading(false);
}

} // namespace vantro
