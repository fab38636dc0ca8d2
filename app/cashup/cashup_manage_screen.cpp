/*
 * Lists completed cash-ups page by page, with a text search and filters by date range and user.
 * The stored cash-ups are reduced to m_shown, the frame is told the count, and showPage cuts the
 * requested slice out of m_shown for the table. Until the first filtering the list comes from
 * completedCashUps, afterwards from filterCashUps with the criteria kept in m_filter. A refresh
 * started by the constructor fetches newer cash-ups and reloads whichever of the two lists is
 * showing.
 */
#include "cashup/cashup_manage_screen.h"

#include "blocs/cash_up_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "cashup/cashup_text.h"
#include "cashup/cashup_widgets.h"
#include "cashup/v_table_cashup_history.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/v_button.h"
#include "components/v_date_picker.h"
#include "components/v_text_fields.h"
#include "manage/list_frame.h"
#include "manage/list_refresh.h"
#include "manage/manage_label.h"
#include "models/cashup.h"
#include "models/site.h"
#include "models/user.h"
#include "platform/uncaught.h"
#include "sync/clean_up_utility.h"
#include "sync/retrieval_utility.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

namespace vantro {

namespace cashup_manage_detail {

// Newest createdAt first; cash-ups without one keep their box order after the others.
void sortNewestFirst(CashUpManageScreen::CashUps &cashUps) {
    std::stable_sort(cashUps.begin(), cashUps.end(),
                     [](const std::shared_ptr<CashUp> &a, const std::shared_ptr<CashUp> &b) {
                         // An invalid date counts as none. Two cash-ups without a date compare as
                         // equal, so the stable sort leaves them in their incoming order.
                         const bool aHas = a->createdAt && a->createdAt->isValid();
                         const bool bHas = b->createdAt && b->createdAt->isValid();
                         if (aHas != bHas)
                             return aHas;
                         // The aHas test also protects the dereferences: at this point both have a
                         // date or neither has.
                         return aHas && *a->createdAt > *b->createdAt;
                     });
}

} // namespace cashup_manage_detail

CashUpManageScreen::CashUpManageScreen(const ScreenContext &context, CashUpManageActions actions,
                                       QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_actions(std::move(actions))
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    setObjectName(QStringLiteral("CashUpManageScreen"));
    m_table = new VTableCashUpHistory(m_context.registry, [this](const std::shared_ptr<CashUp> &cashUp) {
        if (m_actions.open && cashUp)
            m_actions.open(cashUp);
    });
    m_frame = new ManageListFrame(
        {QStringLiteral("cashUps"), QStringLiteral("Manage Cash Ups"),
         QStringLiteral("Loading New Cash Ups..."), QStringLiteral("Search Cash Ups by Date, User, Store..."),
         QStringLiteral("New Cash Up"), QStringLiteral("No Cash Ups Yet"),
         QStringLiteral("Create your first cash up, or reload the Till to get the latest data."),
         QStringLiteral("cashUpDatabase")},
        m_table, kListPageSize, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setOnToggleSidebar([this] {
        if (m_actions.menu)
            m_actions.menu();
    });
    m_frame->setAddAction([this] {
        if (m_actions.newCashUp)
            m_actions.newCashUp();
    });

    m_filterButton = new VSecondaryButton(QStringLiteral("Filter"), [this] { toggleFilters(); });
    m_filterButton->setObjectName(QStringLiteral("cashUpsFilter"));
    m_frame->addBesideSearch(m_filterButton);
    m_filters = new QWidget;
    m_filters->setObjectName(QStringLiteral("cashUpsFilters"));
    auto *filters = new QHBoxLayout(m_filters);
    filters->setContentsMargins(0, 0, 0, 0);
    filters->setSpacing(16);
    m_dateField = new VDatePickerField(QStringLiteral("Select..."), true, [this] { clearDateRange(); });
    m_dateField->setObjectName(QStringLiteral("cashUpsDateField"));
    // A chosen range goes through setDateRange, a cleared one through clearDateRange; both end in
    // the frame's search timer.
    m_dateField->setOnRange(
        [this](const QDateTime &start, const QDateTime &end) { setDateRange(start, end); });
    m_dateField->setMaximumWidth(360);
    filters->addWidget(manageCaptioned(QStringLiteral("Choose a Date"), m_dateField, m_filters), 1);
    StoreRegistry *registry = &m_context.registry;
    RecordLoader<User> users = cashUpLiveUsers(*registry);
    m_userDropdown = new VDropdownUsers(QStringLiteral("Select..."), std::move(users),
                                        [this](const std::optional<QString> &guid) { chooseUser(guid); });
    m_userDropdown->setObjectName(QStringLiteral("cashUpsUserDropdown"));
    m_userDropdown->setMaximumWidth(360);
    filters->addWidget(manageCaptioned(QStringLiteral("Choose a User"), m_userDropdown, m_filters), 1);
    m_filters->hide();
    m_frame->addBelowSearch(m_filters);

    // Paging and search callbacks are in place before the first list is loaded, and the refresh
    // starts last, so its reload meets a complete screen.
    m_frame->setOnPage([this](qsizetype from, qsizetype to) { showPage(from, to); });
    m_frame->setOnSearch([this](const QString &) { filterNow(); });
    loadInitialCashUps();
    fireAndForget(refresh());
}

CashUpManageScreen::~CashUpManageScreen() = default;

// Step 3 marks a completed cash-up. Unlike filterCashUps, this keeps cash-ups without a user or
// site guid.
CashUpManageScreen::CashUps CashUpManageScreen::completedCashUps(const CashUps &all) {
    CashUps out;
    for (const auto &cashUp : all)
        if (cashUp && cashUp->step == 3)
            out.push_back(cashUp);
    cashup_manage_detail::sortNewestFirst(out);
    return out;
}

// Criteria combine with and: a cash-up must pass the search, the date range and the user. Empty
// ones let everything through. It reads only its arguments, so the result depends on nothing else
// in the screen.
CashUpManageScreen::CashUps CashUpManageScreen::filterCashUps(const CashUps &all,
                                                              const std::vector<std::shared_ptr<User>> &users,
                                                              const std::vector<std::shared_ptr<Site>> &sites,
                                                              const CashUpHistoryFilter &filter) {
    const QString query = filter.search.toLower();
    const QString chosen = filter.user.toLower();
    QHash<QString, const User *> userByGuid;
    // The maps save a walk through all users and sites per cash-up. On a duplicate guid the first
    // record in box order wins. They hold plain pointers, valid while the caller's lists are.
    for (const auto &user : users)
        if (user && user->guid && !userByGuid.contains(*user->guid))
            userByGuid.insert(*user->guid, user.get());
    QHash<QString, const Site *> siteByGuid;
    for (const auto &site : sites)
        if (site && site->guid && !siteByGuid.contains(*site->guid))
            siteByGuid.insert(*site->guid, site.get());
    // The range's last day counts whole, its last half second too: up to the next day's start.
    std::optional<QDateTime> from;
    std::optional<QDateTime> until;
    // A range needs both ends; with one missing no date is checked.
    if (filter.start && filter.end) {
        from = filter.start;
        // The next midnight is built in the end's own time spec and offset. An end of 3 March
        // 10:00 gives 4 March 00:00, so a cash-up of 3 March 23:59:59.500 is in and one at 4 March
        // 00:00 is out.
        until = QDateTime(filter.end->date().addDays(1), QTime(0, 0), filter.end->timeSpec(),
                          filter.end->offsetFromUtc());
    }
    CashUps out;
    for (const auto &cashUp : all) {
        // The two guids are dereferenced further down, so cash-ups lacking either must leave here.
        if (!cashUp || cashUp->step != 3 || !cashUp->userGuid || !cashUp->sguid)
            continue;
        const bool dated = cashUp->createdAt && cashUp->createdAt->isValid();
        if (!query.isEmpty()) {
            const User *user = userByGuid.value(*cashUp->userGuid, nullptr);
            // Joined with a blank so that a search can span first name and surname. An unknown
            // user yields the blank alone, and the date or site name can still match.
            const QString name =
                user ? user->fname.value_or(QString()) + QLatin1Char(' ') + user->sname.value_or(QString())
                     : QStringLiteral(" ");
            const Site *site = siteByGuid.value(*cashUp->sguid, nullptr);
            const bool found = name.toLower().contains(query) ||
                               (dated && cashUpDateText(*cashUp->createdAt).contains(query)) ||
                               (site && site->name && site->name->toLower().contains(query));
            if (!found)
                continue;
        }
        // Only dated cash-ups are tested; one without a valid date passes any range. until is set
        // whenever from is.
        if (from && dated && (*cashUp->createdAt < *from || *cashUp->createdAt >= *until))
            continue;
        // An empty choice is contained in every guid, so no chosen user means no restriction.
        if (!cashUp->userGuid->toLower().contains(chosen))
            continue;
        out.push_back(cashUp);
    }
    cashup_manage_detail::sortNewestFirst(out);
    return out;
}

// m_shown must be filled before the frame is told the count, since showPage slices it.
void CashUpManageScreen::loadInitialCashUps() {
    m_shown = completedCashUps(m_context.registry.get<CashUpBloc>().cashUpBox().values());
    m_frame->showCount(qsizetype(m_shown.size()), true);
}

// From here on m_filtered stays set, even when the criteria are emptied again, so a later reload
// comes through here too. The search text is read from the field each time, while range and user
// were stored by their own handlers.
void CashUpManageScreen::filterNow(bool keepPage) {
    m_filtered = true;
    m_filter.search = m_frame->searchField()->text();
    StoreRegistry &registry = m_context.registry;
    m_shown = filterCashUps(registry.get<CashUpBloc>().cashUpBox().values(),
                            registry.get<UserBloc>().userBox().values(),
                            registry.get<SiteBloc>().siteBox().values(), m_filter);
    m_frame->showCount(qsizetype(m_shown.size()), keepPage);
}

void CashUpManageScreen::showPage(qsizetype from, qsizetype to) {
    // Limits the asked range to what is there: with 12 cash-ups, 10 to 20 becomes 10 to 12, and 20
    // to 30 becomes 12 to 12, an empty page. from is limited first because it is the lower bound
    // for to.
    from = qMin(from, qsizetype(m_shown.size()));
    to = qBound(from, to, qsizetype(m_shown.size()));
    m_table->setCashUps(CashUps(m_shown.begin() + from, m_shown.begin() + to));
}

// Stores the range and leaves the filtering to the frame's search timer, whereas choosing a user
// filters at once.
void CashUpManageScreen::setDateRange(const QDateTime &start, const QDateTime &end) {
    m_filter.start = start;
    m_filter.end = end;
    m_frame->restartSearchTimer();
}

void CashUpManageScreen::clearDateRange() {
    m_filter.start.reset();
    m_filter.end.reset();
    m_frame->restartSearchTimer();
}

// No guid means the choice was cleared, which lifts the restriction.
void CashUpManageScreen::chooseUser(const std::optional<QString> &guid) {
    m_filter.user = guid.value_or(QString());
    filterNow();
}

// Changes only what is visible. m_filter is untouched, so criteria set earlier still apply while
// the panel is hidden.
void CashUpManageScreen::toggleFilters() {
    m_filtersShown = !m_filtersShown;
    m_filters->setVisible(m_filtersShown);
    m_filterButton->setText(m_filtersShown ? QStringLiteral("Hide Filters") : QStringLiteral("Filter"));
    m_filterButton->updateGeometry();
}

QCoro::Task<> CashUpManageScreen::refresh() {
    const QPointer<CashUpManageScreen> self = this;
    ListRefresh plan;
    // Captures nothing, so the coroutine does not depend on the lambda object staying alive. The
    // temporary CleanUpUtility lasts until the awaited call has ended, as it belongs to the same
    // full expression.
    plan.cleanUp = [](SyncContext sync) -> QCoro::Task<> {
        co_await CleanUpUtility().cleanInvalidTenders(sync);
    };
    plan.fetches = {QStringLiteral("cashup")};
    plan.reloadAfterFetch = true;
    plan.pauses = false;
    ListRefreshHooks hooks;
    hooks.readFailed = [this](const QString &reason) { m_frame->showReadFailure(reason); };
    hooks.setLoading = [this](bool loading) { m_frame->setLoading(loading); };
    // What the search and filters show stays, now over the fetched cash-ups too.
    hooks.reload = [this] {
        // Keeps the page the user is on, unlike a search or user choice, which calls filterNow
        // without asking for that.
        if (m_filtered)
            filterNow(true);
        else
            loadInitialCashUps();
    };
    co_await runListRefresh(this, m_context, m_retrieval, std::move(plan), std::move(hooks));
    // The screen may have been closed during the refresh, so the member is written only if it
    // still exists.
    if (self)
        m_refreshing = false;
}

} // namespace vantro
