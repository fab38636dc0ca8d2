/*
 * Lists the local stocktakes in pages and starts new ones. Each listing fills m_shown from the
 * box, either whole or through filterStockTakes, and reports its size to the frame, whose page
 * callback has showPage hand one slice to the table. Search text and date range meet in filterNow,
 * which the frame calls as its search callback. The coroutines refresh and newStockTake may still
 * be suspended when the widget is destroyed, so both check a QPointer after their await before
 * they touch a member.
 */
#include "stocktake/stocktake_manage_screen.h"

#include "blocs/site_bloc.h"
#include "blocs/stock_take_bloc.h"
#include "blocs/store_registry.h"
#include "components/theme/theme.h"
#include "components/toast_service.h"
#include "components/v_button.h"
#include "components/v_date_picker.h"
#include "manage/list_frame.h"
#include "manage/list_refresh.h"
#include "manage/manage_label.h"
#include "models/site.h"
#include "models/stocktake.h"
#include "platform/uncaught.h"
#include "shell/connection_check.h"
#include "shell/invalid_session.h"
#include "shell/permissions.h"
#include "stocktake/stocktake_common.h"
#include "stocktake/stocktake_type_screen.h"
#include "stocktake/v_table_stocktake_history.h"
#include "sync/retrieval_utility.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

namespace vantro {

namespace stocktake_manage_detail {

// Newest update first; stocktakes without one keep their box order after the others.
void sortByUpdate(StockTakeManageScreen::StockTakes &stockTakes) {
    std::stable_sort(stockTakes.begin(), stockTakes.end(),
                     [](const std::shared_ptr<StockTake> &a, const std::shared_ptr<StockTake> &b) {
                         const bool aHas = a->updatedAt && a->updatedAt->isValid();
                         const bool bHas = b->updatedAt && b->updatedAt->isValid();
                         // Two stocktakes without a valid time compare false both ways, so they
                         // count as equal and the stable sort leaves them in box order. Past this
                         // test either both times are valid or neither is, which is what allows
                         // the dereference below.
                         if (aHas != bHas)
                             return aHas;
                         return aHas && *a->updatedAt > *b->updatedAt;
                     });
}

StockTakeManageScreen::StockTakes allStockTakes(StoreRegistry &registry) {
    StockTakeManageScreen::StockTakes out;
    for (const auto &stockTake : registry.get<StockTakeBloc>().stockTakeBox().values())
        if (stockTake)
            out.push_back(stockTake);
    return out;
}

// Maps guid to name for the search. A site without a guid is left out, as there is no key to store
// it under; one without a name maps to an empty text, which a non-empty search cannot match.
QHash<QString, QString> siteNames(StoreRegistry &registry) {
    QHash<QString, QString> names;
    for (const auto &site : registry.get<SiteBloc>().siteBox().values())
        if (site && site->guid)
            names.insert(*site->guid, site->name.value_or(QString()));
    return names;
}

} // namespace stocktake_manage_detail

StockTakeManageScreen::StockTakeManageScreen(const ScreenContext &context,
                                             std::function<void()> onToggleSidebar,
                                             std::function<void()> onStartCount, OnSelect onSelect,
                                             QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_onStartCount(std::move(onStartCount))
    , m_onSelect(std::move(onSelect))
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    setObjectName(QStringLiteral("StockTakeManageScreen"));
    m_table = new VTableStockTakeHistory([this](const std::shared_ptr<StockTake> &stockTake) {
        if (m_onSelect)
            m_onSelect(stockTake);
    });
    m_frame = new ManageListFrame(
        {QStringLiteral("stockTakes"), QStringLiteral("Stock Takes"),
         QStringLiteral("Loading New Stock Takes..."),
         QStringLiteral("Search Stock Takes by Date or Location..."), QStringLiteral("New Stock Take"),
         QStringLiteral("No Stock Takes Yet"),
         QStringLiteral("Create your first Stock Take, or reload the Till to get the latest data.")},
        m_table, kListPageSize, this);
    m_frame->setNoticePanel(QStringLiteral("Start A New Stock Take"),
                            QStringLiteral("Not authorised to view past stock takes."));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setOnToggleSidebar(std::move(onToggleSidebar));
    m_frame->setAddAction([this] { fireAndForget(newStockTake()); });

    m_filterButton = new VSecondaryButton(QStringLiteral("Filter"), [this] { toggleFilters(); });
    m_filterButton->setObjectName(QStringLiteral("stockTakesFilter"));
    m_frame->addBesideSearch(m_filterButton);
    m_filters = new QWidget;
    m_filters->setObjectName(QStringLiteral("stockTakesFilters"));
    auto *filters = new QVBoxLayout(m_filters);
    filters->setContentsMargins(0, 0, 0, 0);
    filters->setSpacing(6);
    filters->addWidget(manageLabel(QStringLiteral("Choose a Date"), 13, QFont::DemiBold, m_filters));
    m_dateField = new VDatePickerField(
        QStringLiteral("Select..."), true, [this] { clearDateRange(); }, m_filters);
    m_dateField->setObjectName(QStringLiteral("stockTakesDateField"));
    // Stretches the range to the end of its last day: with 3 to 5 March chosen, a stocktake
    // updated on 5 March at 18:00 still passes, where an end at midnight would drop it.
    m_dateField->setEndOfDay(true);
    m_dateField->setOnRange(
        [this](const QDateTime &start, const QDateTime &end) { setDateRange(start, end); });
    m_dateField->setMaximumWidth(360);
    filters->addWidget(m_dateField);
    m_filters->hide();
    m_frame->addBelowSearch(m_filters);

    // Set before the first listing below, because loadInitialStockTakes only reports a count and
    // the rows reach the table through this callback.
    m_frame->setOnPage([this](qsizetype from, qsizetype to) { showPage(from, to); });
    m_frame->setOnSearch([this](const QString &search) { filterNow(search); });
    loadInitialStockTakes();
    fireAndForget(refresh());
    // Stocktakes changed in place (a resend, a fetch) show their new values.
    connect(&context.registry.get<StockTakeBloc>(), &Bloc::changed, this,
            [this] { showPage(m_frame->pager().from(), m_frame->pager().to()); });
}

StockTakeManageScreen::~StockTakeManageScreen() = default;

// Works on its arguments alone, without the stores or the screen's state. A stocktake has to pass
// both the text and the range; null entries are dropped.
StockTakeManageScreen::StockTakes
StockTakeManageScreen::filterStockTakes(const StockTakes &all, const QHash<QString, QString> &siteNames,
                                        const QString &search, const std::optional<QDateTime> &start,
                                        const std::optional<QDateTime> &end) {
    const QString needle = search.toLower();
    StockTakes out;
    for (const auto &stockTake : all) {
        if (!stockTake)
            continue;
        if (!needle.isEmpty()) {
            // The text is compared with the time as the user sees it, not with the raw value, and
            // the location's name is tried only when that fails. A guid missing from the map gives
            // an empty name and so no match.
            const bool byTime = stockTakeUpdateTimeText(stockTake->updatedAt).toLower().contains(needle);
            const bool bySite =
                !byTime && stockTake->sguid && siteNames.value(*stockTake->sguid).toLower().contains(needle);
            if (!byTime && !bySite)
                continue;
        }
        // Only a valid update time can fail the range, so stocktakes without one stay listed
        // whatever dates are chosen. A time equal to either end passes, and the range counts only
        // when both ends are set.
        if (start && end && stockTake->updatedAt && stockTake->updatedAt->isValid() &&
            (*stockTake->updatedAt < *start || *stockTake->updatedAt > *end))
            continue;
        out.push_back(stockTake);
    }
    stocktake_manage_detail::sortByUpdate(out);
    return out;
}

// Lists the whole box with neither search text nor range applied. It serves the opening and, as
// the reload hook, the end of the fetch.
void StockTakeManageScreen::loadInitialStockTakes() {
    m_shown = stocktake_manage_detail::allStockTakes(m_context.registry);
    stocktake_manage_detail::sortByUpdate(m_shown);
    checkAccess();
    m_frame->showCount(qsizetype(m_shown.size()), true);
}

// Starts from the box again instead of narrowing m_shown, so a shortened search text or a cleared
// range brings stocktakes back.
void StockTakeManageScreen::filterNow(const QString &search) {
    m_shown = filterStockTakes(stocktake_manage_detail::allStockTakes(m_context.registry),
                               stocktake_manage_detail::siteNames(m_context.registry), search, m_rangeStart,
                               m_rangeEnd);
    checkAccess();
    m_frame->showCount(qsizetype(m_shown.size()));
}

// Asked at each listing, so a changed permission shows with the next one. It affects only what the
// frame displays; m_shown is filled either way.
void StockTakeManageScreen::checkAccess() {
    m_frame->showNotice(
        !checkPermission(m_context.registry, QStringLiteral("Allow Viewing Past Stock Takes")));
}

// Clamps both bounds to m_shown before forming iterators, since stepping past its end is
// undefined. With 30 stocktakes, a request for 0 to 50 becomes 0 to 30, and one for 50 to 100
// becomes 30 to 30, an empty page.
void StockTakeManageScreen::showPage(qsizetype from, qsizetype to) {
    from = qMin(from, qsizetype(m_shown.size()));
    to = qBound(from, to, qsizetype(m_shown.size()));
    m_table->setStockTakes(StockTakes(m_shown.begin() + from, m_shown.begin() + to));
}

// The ends are stored first and nothing is filtered here: filterNow reads them once the restarted
// timer runs out.
void StockTakeManageScreen::setDateRange(const QDateTime &start, const QDateTime &end) {
    m_rangeStart = start;
    m_rangeEnd = end;
    m_frame->restartSearchTimer();
}

void StockTakeManageScreen::clearDateRange() {
    m_rangeStart.reset();
    m_rangeEnd.reset();
    m_frame->restartSearchTimer();
}

// Hiding the panel leaves a chosen range in force; clearDateRange is what lifts it.
void StockTakeManageScreen::toggleFilters() {
    m_filtersShown = !m_filtersShown;
    m_filters->setVisible(m_filtersShown);
    m_filterButton->setText(m_filtersShown ? QStringLiteral("Hide Filters") : QStringLiteral("Filter"));
    m_filterButton->updateGeometry();
}

QCoro::Task<> StockTakeManageScreen::refresh() {
    const QPointer<StockTakeManageScreen> self = this;
    ListRefresh plan;
    plan.fetches = {QStringLiteral("stocktake")};
    plan.reloadAfterFetch = true;
    ListRefreshHooks hooks;
    hooks.readFailed = [this](const QString &reason) { m_frame->showReadFailure(reason); };
    hooks.setLoading = [this](bool loading) { m_frame->setLoading(loading); };
    hooks.reload = [this] { loadInitialStockTakes(); };
    co_await runListRefresh(this, m_context, m_retrieval, std::move(plan), std::move(hooks));
    // The screen may have been destroyed during the wait, and writing the flag would then touch
    // freed memory.
    if (self)
        m_refreshing = false;
}

// A press during a running check is ignored, so one check cannot lead to two dialogs. The flag is
// cleared before the result is looked at, so that both the offline and the online path leave the
// button usable.
QCoro::Task<> StockTakeManageScreen::newStockTake() {
    if (m_checking)
        co_return;
    const QPointer<StockTakeManageScreen> self = this;
    const ScreenContext context = m_context;
    m_checking = true;
    auto hooks = sessionHooksFor(context.router);
    co_await checkConnection(context.registry, this, std::move(hooks));
    if (!self)
        co_return;
    m_checking = false;
    m_online = stockTakeTillOnline(context.registry);
    // Coloured in both directions: a button turned grey by an offline press becomes green again
    // once a later press finds the connection.
    m_frame->setAddColor(m_online ? QColor(kBrandGreen) : QColor(kGrey));
    if (!m_online) {
        VToastError::showToast(context.toasts, kStockTakeOfflineText, kStockTakeOfflineTitle);
        co_return;
    }
    // The dialog sits on the window, not on this screen, so its callback holds the QPointer and
    // does nothing if the screen is gone by then.
    showStocktakeTypeModal(this, context, [self] {
        if (self && self->m_onStartCount)
            self->m_onStartCount();
    });
}

} // namespace vantro
