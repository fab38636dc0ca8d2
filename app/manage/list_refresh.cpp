/*
 * Runs a list screen's refresh as one coroutine: optional clean-up, connection check, pause,
 * fetches, then the report of a failure and the reload. A box known to be offline ends the run
 * before the loading state is set, so the list stays untouched. The last function builds such a
 * plan for communities.
 */
#include "manage/list_refresh.h"

#include "blocs/company_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/store_registry.h"
#include "manage/page_pause.h"
#include "models/company.h"
#include "platform/durations.h"
#include "shell/connection_check.h"
#include "shell/invalid_session.h"
#include "sync/clean_up_utility.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QPointer>
#include <QWidget>

namespace vantro {

QCoro::Task<> runListRefresh(QWidget *screen, ScreenContext context,
                             std::shared_ptr<RetrievalUtility> retrieval, ListRefresh plan,
                             ListRefreshHooks hooks) {
    // The screen can be destroyed during any wait below, so this pointer is tested after each one,
    // before the screen or its hooks are used again.
    const QPointer<QWidget> alive = screen;
    SyncContext sync(context.registry, screen);
    if (plan.cleanUp) {
        co_await plan.cleanUp(sync);
        if (!alive)
            co_return;
    }
    SessionHooks session = sessionHooksFor(context.router);
    co_await checkConnection(context.registry, screen, std::move(session));
    if (!alive)
        co_return;
    // Known offline: the list stays as the box has it instead of waiting out the fetches.
    if (context.registry.get<LocalConfigBloc>().knownOffline())
        co_return;
    if (plan.pauses) {
        const int delay = scaledMs(durations().listRefreshDelayMs);
        co_await pauseForPage(screen, delay);
        if (!alive)
            co_return;
    }
    // The fetches log their own failures; noted as well, the list can say that its read failed.
    sync.noteFailures();
    if (hooks.setLoading)
        hooks.setLoading(true);
    for (const QString &identifier : plan.fetches) {
        co_await retrieval->fetchData(identifier, sync);
        if (!alive)
            co_return;
    }
    if (plan.fetch) {
        co_await plan.fetch(*retrieval, sync);
        if (!alive)
            co_return;
    }
    // Passes the first failure as the reason; the empty string after a clean read takes an earlier
    // message away.
    if (hooks.readFailed)
        hooks.readFailed(sync.failureCount() > 0 ? sync.failures().constFirst() : QString());
    if (hooks.setLoading)
        hooks.setLoading(false);
    if (!plan.reloadAfterFetch)
        co_return;
    if (plan.pauses) {
        const int delay = scaledMs(durations().listReloadDelayMs);
        co_await pauseForPage(screen, delay);
    }
    // The pause above does not return early, so the screen is tested here.
    if (alive && hooks.reload)
        hooks.reload();
}

ListRefresh communityListRefresh() {
    ListRefresh plan;
    // These coroutine lambdas capture nothing, so they do not depend on the plan's closure objects
    // once suspended.
    plan.cleanUp = [](SyncContext sync) -> QCoro::Task<> {
        CleanUpUtility cleanUp;
        co_await cleanUp.cleanCommunities(sync);
    };
    plan.fetches = {QStringLiteral("community")};
    plan.fetch = [](RetrievalUtility &retrieval, SyncContext sync) -> QCoro::Task<> {
        QString company;
        // The first signed-in company counts; without one, or without a guid, the identifier stays
        // empty and the images are still requested.
        for (const auto &record : sync.stores().get<CompanyBloc>().companyBox().values())
            if (record && record->isSignedIn) {
                company = record->guid.value_or(QString());
                break;
            }
        const QString imageType = QStringLiteral("Community");
        co_await retrieval.fetchUpsertImages(sync, company, imageType);
    };
    return plan;
}

} // namespace vantro
