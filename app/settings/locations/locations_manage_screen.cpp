/*
 * Shows the locations held in the site box and starts a refresh of them when it opens. reload()
 * copies the undeleted ones into m_shown, and the frame's callbacks pass that list on to the
 * table. The refresh runs in the background and calls reload() again when loading ends. Adding a
 * location creates a blank one in the store and hands it to the same callback as a tap on a row.
 */
#include "settings/locations/locations_manage_screen.h"

#include "blocs/company_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "manage/list_frame.h"
#include "manage/list_refresh.h"
#include "models/company.h"
#include "models/site.h"
#include "platform/uncaught.h"
#include "settings/locations/v_table_locations.h"
#include "shell/site_records.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vantro {

LocationsManageScreen::LocationsManageScreen(const ScreenContext &context, OnSelect onLocationSelected,
                                             std::function<void()> onToggleSidebar, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_onSelect(std::move(onLocationSelected))
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    setObjectName(QStringLiteral("LocationsManageScreen"));
    m_table = new VTableLocations(context.registry, [this](const std::shared_ptr<Site> &site) {
        if (m_onSelect)
            m_onSelect(site);
    });
    ListFrameTexts texts{
        QStringLiteral("locations"),
        QStringLiteral("Locations"),
        QStringLiteral("Loading New Locations..."),
        QString(),
        QStringLiteral("Add Location"),
        QStringLiteral("No Locations Yet"),
        QStringLiteral("Create your first Location, or reload the Till to get the latest data.")};
    texts.emptyIcon = QStringLiteral("locationsMap");
    m_frame = new ManageListFrame(std::move(texts), m_table, kListPageSize, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setOnToggleSidebar(std::move(onToggleSidebar));
    m_frame->setAddAction([this] { addLocation(); });
    // The whole list at once: a company has a handful of locations.
    m_frame->setPagerShown(false);
    // The page range is ignored: with the pager hidden, the table gets all of m_shown.
    m_frame->setOnPage([this](qsizetype, qsizetype) { m_table->setLocations(m_shown); });
    m_frame->setEmptyRule([this] { return m_boxEmpty; });

    fireAndForget(refresh());
    // Fills the list from the box right away, without waiting for the refresh to end.
    reload();
}

LocationsManageScreen::~LocationsManageScreen() = default;

void LocationsManageScreen::reload() {
    const auto sites = m_context.registry.get<SiteBloc>().siteBox().values();
    // Deleted locations count here but not in m_shown. With three locations, all deleted,
    // m_boxEmpty is false and the count is 0, so the table shows empty instead of the "No
    // Locations Yet" panel.
    m_boxEmpty = sites.empty();
    m_shown.clear();
    for (const auto &site : sites)
        if (site && !site->deletedAt)
            m_shown.push_back(site);
    // Comes after both members are set, because the frame's callbacks read them.
    m_frame->showCount(qsizetype(m_shown.size()));
}

QCoro::Task<> LocationsManageScreen::refresh() {
    const QPointer<LocationsManageScreen> self = this;
    ListRefresh plan;
    plan.fetches = {QStringLiteral("site")};
    // Captures nothing of the screen and works only with what it is given. Without a signed-in
    // company the guid passed on is empty.
    plan.fetch = [](RetrievalUtility &retrieval, SyncContext sync) -> QCoro::Task<> {
        // Named first: g++ 12 mishandles temporaries in a co_await.
        const auto company = firstSignedIn(sync.stores().get<CompanyBloc>().companyBox());
        const QString companyGuid = company ? company->guid.value_or(QString()) : QString();
        const QString type = QStringLiteral("Site");
        co_await retrieval.fetchUpsertImages(sync, companyGuid, type);
    };
    ListRefreshHooks hooks;
    hooks.readFailed = [this](const QString &reason) { m_frame->showReadFailure(reason); };
    hooks.setLoading = [this](bool loading) {
        m_frame->setLoading(loading);
        // The box is read again only when loading ends, whatever the fetch has brought.
        if (!loading)
            reload();
    };
    co_await runListRefresh(this, m_context, m_retrieval, std::move(plan), std::move(hooks));
    if (self)
        m_refreshing = false;
}

void LocationsManageScreen::addLocation() {
    if (!m_creating)
        fireAndForget(create());
}

QCoro::Task<> LocationsManageScreen::create() {
    const QPointer<LocationsManageScreen> self = this;
    // Set before the await, so that a second tap on "Add Location" is dropped while the first
    // blank location is still being created.
    m_creating = true;
    std::shared_ptr<Site> site;
    try {
        site = co_await m_context.registry.get<SiteBloc>().createAndRetreiveSite();
    } catch (...) {
        // Logged by the store; the editor does not open.
    }
    if (!self)
        co_return;
    // Cleared after a failure too, so the user can try again; site is then null and no editor
    // opens.
    m_creating = false;
    if (site && m_onSelect)
        m_onSelect(site);
}

} // namespace vantro
