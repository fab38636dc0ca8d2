#include "settings/users/users_manage_screen.h"

#include "blocs/bloc.h"
#include "blocs/company_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "manage/list_frame.h"
#include "manage/list_refresh.h"
#include "models/company.h"
#include "models/user.h"
#include "platform/uncaught.h"
#include "settings/users/v_table_users.h"
#include "shell/site_records.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vantro {

UsersManageScreen::UsersManageScreen(const ScreenContext &context, OnSelect onUserSelected,
                                     std::function<void()> onToggleSidebar, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_onSelect(std::move(onUserSelected))
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    setObjectName(QStringLiteral("UsersManageScreen"));
    m_table = new VTableUsers(context.registry, [this](const std::shared_ptr<User> &user) {
        if (m_onSelect)
            m_onSelect(user);
    });
    m_frame = new ManageListFrame(
        {QStringLiteral("users"), QStringLiteral("Users"), QStringLiteral("Loading New Users..."), QString(),
         QStringLiteral("Add User"), QStringLiteral("No Users Yet"),
         QStringLiteral("Create your first User, or reload the Till to get the latest data.")},
        m_table, kListPageSize, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setOnToggleSidebar(std::move(onToggleSidebar));
    m_frame->setAddAction([this] { addUser(); });
    m_frame->setOnPage([this](qsizetype from, qsizetype to) { showPage(from, to); });

    fireAndForget(refresh());
    for (const auto &user : context.registry.get<UserBloc>().userBox().values())
        if (user && !user->deletedAt)
            m_shown.push_back(user);
    m_frame->showCount(qsizetype(m_shown.size()));
    // The listed users are the box's own: what changes on them shows at once.
    connect(&context.registry.get<UserBloc>(), &Bloc::changed, this,
            [this] { showPage(m_frame->pager().from(), m_frame->pager().to()); });
}

UsersManageScreen::~UsersManageScreen() = default;

QCoro::Task<> UsersManageScreen::refresh() {
    const QPointer<UsersManageScreen> self = this;
    ListRefresh plan;
    plan.fetches = {QStringLiteral("user")};
    plan.fetch = [](RetrievalUtility &retrieval, SyncContext sync) -> QCoro::Task<> {
        StoreRegistry &registry = sync.stores();
        co_await retrieval.fetchUpsertRoles(sync);
        co_await retrieval.fetchUpsertPermissions(sync);
        // Named first: g++ 12 mishandles temporaries in a co_await.
        const auto user = firstSignedIn(registry.get<UserBloc>().userBox());
        const QString userGuid = user ? user->guid.value_or(QString()) : QString();
        co_await retrieval.fetchUpsertUserPermissions(sync, userGuid);
        const auto company = firstSignedIn(registry.get<CompanyBloc>().companyBox());
        const QString companyGuid = company ? company->guid.value_or(QString()) : QString();
        const QString type = QStringLiteral("User");
        co_await retrieval.fetchUpsertImages(sync, companyGuid, type);
    };
    ListRefreshHooks hooks;
    hooks.setLoading = [this](bool loading) {
        m_frame->setLoading(loading);
        if (!loading)
            showPage(m_frame->pager().from(), m_frame->pager().to());
    };
    co_await runListRefresh(this, m_context, m_retrieval, std::move(plan), std::move(hooks));
    if (self)
        m_refreshing = false;
}

void UsersManageScreen::addUser() {
    fireAndForget(create());
}

QCoro::Task<> UsersManageScreen::create() {
    const QPointer<UsersManageScreen> self = this;
    std::shared_ptr<User> user;
    try {
        user = co_await m_context.registry.get<UserBloc>().createAndRetreiveUser();
    } catch (...) {
        co_return; // logged by the store; the editor does not open
    }
    if (self && m_onSelect)
        m_onSelect(user);
}

void UsersManageScreen::showPage(qsizetype from, qsizetype to) {
    m_table->setUsers(std::vector<std::shared_ptr<User>>(m_shown.begin() + from, m_shown.begin() + to));
}

} // namespace vantro
