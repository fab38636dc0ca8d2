/*
 * Shows the suppliers in a searched, paged table and runs a background refresh and a file import
 * or export beside it. filter() replaces m_shown with the matches and tells the frame their
 * number; showPage() copies the slice the frame asks for into the table. Store changes show the
 * current slice again or decide anew whether the header actions appear. Refresh and exchange are
 * coroutines nobody awaits, so the screen can be closed while they are suspended, and each checks
 * a QPointer before it touches the screen's members again.
 */
#include "suppliers/suppliers_manage_screen.h"

#include "blocs/community_bloc.h"
#include "blocs/company_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/user_permission_bloc.h"
#include "components/theme/icons.h"
#include "components/toast_service.h"
#include "manage/list_frame.h"
#include "manage/list_refresh.h"
#include "models/community.h"
#include "models/company.h"
#include "models/local_config.h"
#include "models/site.h"
#include "platform/durations.h"
#include "platform/uncaught.h"
#include "shell/connection_check.h"
#include "shell/invalid_session.h"
#include "shell/permissions.h"
#include "shell/search_filters.h"
#include "suppliers/v_table_suppliers.h"
#include "sync/http_utility.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vantro {

namespace suppliers_manage_detail {

const QString kExchangeType = QStringLiteral("Suppliers");

// The guid of the first signed-in record of the box; the empty text when there is none.
template <class T> QString signedInGuidOrEmpty(const db::Box<T> &box) {
    // The first signed-in record decides, even when it has no guid: with a signed-in record
    // lacking one ahead of another that has one, the result is still the empty text. Null entries
    // are skipped.
    for (const auto &record : box.values())
        if (record && record->isSignedIn)
            return record->guid.value_or(QString());
    return {};
}

// Only the first config record counts. An empty box or a null first entry is taken as offline, so
// callers need no check of their own.
bool tillIsOnline(StoreRegistry &registry) {
    const auto configs = registry.get<LocalConfigBloc>().localConfigBox().values();
    return !configs.empty() && configs.front() && configs.front()->isOnline;
}

} // namespace suppliers_manage_detail

SuppliersManageScreen::SuppliersManageScreen(const ScreenContext &context, OnSelect onSelect,
                                             std::function<void()> onToggleSidebar, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_onSelect(std::move(onSelect))
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    setObjectName(QStringLiteral("SuppliersManageScreen"));
    m_table = new VTableSuppliers(context.registry, [this](const std::shared_ptr<Community> &supplier) {
        // Calling an empty std::function throws, so a screen made without a callback ignores the
        // tap.
        if (m_onSelect)
            m_onSelect(supplier);
    });
    m_frame = new ManageListFrame(
        {QStringLiteral("suppliers"), QStringLiteral("Suppliers"), QStringLiteral("Loading New Suppliers..."),
         QStringLiteral("Search Suppliers by Supplier Name, Contact Person, Email, Phone..."),
         QStringLiteral("Add Supplier"), QStringLiteral("No Suppliers Yet"),
         QStringLiteral("Create your first Supplier, or reload the Till to get the latest data.")},
        m_table, kListPageSize, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setOnToggleSidebar(std::move(onToggleSidebar));
    // As on Products: the records come in under a downward arrow and go out under an upward one.
    m_frame->addHeaderAction(icons::download, QStringLiteral("Import"), [this] { importSuppliers(); });
    m_frame->addHeaderAction(icons::upload, QStringLiteral("Export"), [this] { exportSuppliers(); });
    if (checkPermission(context.registry, QStringLiteral("Allow Add Suppliers")))
        m_frame->setAddAction([this] {
            if (m_onSelect)
                m_onSelect(nullptr);
        });
    m_frame->setOnPage([this](qsizetype from, qsizetype to) { showPage(from, to); });
    updateHeaderActions();

    // The clean-up, the refresh's first step, has removed the nameless records when this returns.
    fireAndForget(refresh());
    m_frame->setOnSearch([this](const QString &search) { filter(search); });
    // The empty search makes the first listing. m_shown is replaced nowhere but in filter(), so
    // the change handler below can only show newer values of suppliers already listed.
    filter(QString());
    // Suppliers changed in place (a fetch, their pictures) show their new values; the online flag
    // and the rights decide the exchange actions whenever they change.
    connect(&context.registry.get<CommunityBloc>(), &Bloc::changed, this,
            [this] { showPage(m_frame->pager().from(), m_frame->pager().to()); });
    connect(&context.registry.get<LocalConfigBloc>(), &Bloc::changed, this,
            [this] { updateHeaderActions(); });
    connect(&context.registry.get<UserPermissionBloc>(), &Bloc::changed, this,
            [this] { updateHeaderActions(); });
}

SuppliersManageScreen::~SuppliersManageScreen() = default;

// Started once, by the constructor, after m_frame exists, because both hooks use it. m_refreshing
// is true from construction and is cleared here only.
QCoro::Task<> SuppliersManageScreen::refresh() {
    const QPointer<SuppliersManageScreen> self = this;
    ListRefresh plan = communityListRefresh();
    ListRefreshHooks hooks;
    hooks.readFailed = [this](const QString &reason) { m_frame->showReadFailure(reason); };
    hooks.setLoading = [this](bool loading) {
        m_frame->setLoading(loading);
        updateHeaderActions();
    };
    co_await runListRefresh(this, m_context, m_retrieval, std::move(plan), std::move(hooks));
    // The screen may have been deleted during the wait; the QPointer is then null and the member
    // must not be written.
    if (self)
        m_refreshing = false;
}

void SuppliersManageScreen::filter(const QString &search) {
    filterSuppliers(
        m_context.registry,
        [this](std::vector<std::shared_ptr<Community>> found) { m_shown = std::move(found); }, search);
    // The size is read straight after the call, so this relies on filterSuppliers handing over its
    // result before it returns, not later.
    m_frame->showCount(qsizetype(m_shown.size()));
}

void SuppliersManageScreen::updateHeaderActions() {
    m_frame->setHeaderActionsShown(
        suppliers_manage_detail::tillIsOnline(m_context.registry) &&
        checkPermission(m_context.registry, QStringLiteral("Allow Supplier Import and Export")));
}

void SuppliersManageScreen::importSuppliers() {
    // One flag covers both directions, so an import also keeps an export from starting, and the
    // other way round. A QCoro task runs at once up to its first suspension, so exchange() has set
    // the flag before a second tap can be handled.
    if (!m_exchanging)
        fireAndForget(exchange(true));
}

void SuppliersManageScreen::exportSuppliers() {
    if (!m_exchanging)
        fireAndForget(exchange(false));
}

QCoro::Task<> SuppliersManageScreen::exchange(bool import) {
    const QPointer<SuppliersManageScreen> self = this;
    // Everything below the health check uses what outlives the screen: the stores, the toasts and
    // the platform's services.
    StoreRegistry &registry = m_context.registry;
    ToastPresenter &toasts = m_context.toasts;
    PlatformServices &platform = m_context.platform;
    m_exchanging = true;
    auto hooks = sessionHooksFor(m_context.router);
    co_await checkConnection(registry, this, std::move(hooks));
    // A screen closed during the check ends the exchange before any file is touched. The flag went
    // with the screen, so there is nothing to reset.
    if (!self)
        co_return;
    // Read after the check, not before, so that the decision rests on the flag as it stands once
    // the check has ended.
    if (!suppliers_manage_detail::tillIsOnline(registry)) {
        // This early return skips the reset at the end of the method; without this line Import and
        // Export would stay blocked until the screen is opened again.
        m_exchanging = false;
        VToastError::showToast(toasts, QStringLiteral("Please connect to the internet and try again."),
                               QStringLiteral("Offline"));
        co_return;
    }
    const QString company =
        suppliers_manage_detail::signedInGuidOrEmpty(registry.get<CompanyBloc>().companyBox());
    const QString site = suppliers_manage_detail::signedInGuidOrEmpty(registry.get<SiteBloc>().siteBox());
    // Captures the toasts and not the screen, because messages may still come after the screen has
    // been closed.
    HttpUtility::ShowMessage show = [&toasts](const QString &message) {
        toasts.showSnackBar(message, durations().snackBarMs);
    };
    HttpUtility http;
    if (import) {
        if (platform.filePicker) {
            co_await http.uploadFile(*platform.filePicker, show, company, site,
                                     suppliers_manage_detail::kExchangeType);
        } else {
            // Without a picker no upload is tried; the user is told through the same snack bar the
            // transfers use.
            show(QStringLiteral("Error uploading file: No file picker is available."));
        }
    } else {
        co_await http.downloadAndSaveFile(company, platform.fileSaver, show, site,
                                          suppliers_manage_detail::kExchangeType);
    }
    // A transfer under way goes on when the screen is closed; only this reset is left out then.
    if (self)
        m_exchanging = false;
}

// The end is exclusive: from 50 to 100 passes on entries 50 to 99. The caller must keep 0 <= from
// <= to <= m_shown.size(), as the iterators are not checked. The pointers are copied, so table and
// list share the same records.
void SuppliersManageScreen::showPage(qsizetype from, qsizetype to) {
    m_table->setSuppliers(
        std::vector<std::shared_ptr<Community>>(m_shown.begin() + from, m_shown.begin() + to));
}

} // namespace vantro
