/*
 * Sets up the generic list screen to show users. The constructor fills one ListScreenKind with the
 * texts and with callbacks for adding, loading and refreshing, then hands it to open() with the
 * table. Loading reads the user box held here, while the refresh goes through the retrieval
 * utility, so the two meet in the stores rather than calling one another.
 */
#include "settings/users/users_manage_screen.h"

#include "blocs/bloc.h"
#include "blocs/company_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "models/company.h"
#include "models/user.h"
#include "platform/uncaught.h"
#include "settings/users/v_table_users.h"
#include "shell/site_records.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

namespace vantro {

UsersManageScreen::UsersManageScreen(const ScreenContext &context, OnSelect onUserSelected,
                                     std::function<void()> onToggleSidebar, QWidget *parent)
    : RecordListScreen(context, std::move(onUserSelected), &VTableUsers::setUsers, parent) {
    setObjectName(QStringLiteral("UsersManageScreen"));
    ListScreenKind kind{
        {QStringLiteral("users"), QStringLiteral("Users"), QStringLiteral("Loading New Users..."), QString(),
         QStringLiteral("Add User"), QStringLiteral("No Users Yet"),
         QStringLiteral("Create your first User, or reload the Till to get the latest data.")}};
    kind.add = [this] { addUser(); };
    kind.refresh.fetches = {QStringLiteral("user")};
    // The steps are awaited one after another. The signed-in user and company are looked up
    // between them, and where either is missing or has no guid, an empty string is passed on and
    // the fetch is still made.
    kind.refresh.fetch = [](RetrievalUtility &retrieval, SyncContext sync) -> QCoro::Task<> {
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
    // Read once, in box order, inactive users too.
    kind.load = [this] {
        std::vector<std::shared_ptr<User>> users;
        // Null entries are skipped along with deleted users, so the table may dereference what it
        // is given.
        for (const auto &user : m_context.registry.get<UserBloc>().userBox().values())
            if (user && !user->deletedAt)
                users.push_back(user);
        list(std::move(users));
    };
    // The listed users are the box's own: what changes on them shows at once.
    kind.store = &context.registry.get<UserBloc>();
    open(&table(), std::move(onToggleSidebar), std::move(kind));
}

UsersManageScreen::~UsersManageScreen() = default;

void UsersManageScreen::addUser() {
    // The task is started but not awaited: addUser() returns before the new user has been created
    // and selected.
    fireAndForget(
        createAndSelect([this] { return m_context.registry.get<UserBloc>().createAndRetreiveUser(); }));
}

} // namespace vantro
