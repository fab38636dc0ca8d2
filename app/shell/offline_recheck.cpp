#include "shell/offline_recheck.h"

#include "blocs/local_config_bloc.h"
#include "blocs/store_registry.h"
#include "platform/durations.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/connection_check.h"
#include "shell/pending_uploads.h"

#include <QPointer>
#include <algorithm>

namespace vantro {

namespace offline_recheck_detail {

const QString kName = QStringLiteral("offlineRecheck");

// A store that cannot be read (its boxes closed as the user signs out) counts as nothing to send:
// the timer's slot must not throw.
bool holdsUnsentRecords(StoreRegistry &registry) {
    try {
        const PendingUploads pending = countPendingUploads(registry);
        return std::any_of(pending.groups.begin(), pending.groups.end(),
                           [](const PendingGroup &group) { return !group.done; });
    } catch (...) {
        debugLog(QStringLiteral("Offline check skipped: ") + errorText(std::current_exception()));
        return false;
    }
}

} // namespace offline_recheck_detail

OfflineRecheck &OfflineRecheck::ensureFor(StoreRegistry &registry) {
    LocalConfigBloc &config = registry.get<LocalConfigBloc>();
    if (auto *watch = config.findChild<OfflineRecheck *>(offline_recheck_detail::kName, Qt::FindDirectChildrenOnly))
        return *watch;
    return *new OfflineRecheck(registry, &config);
}

OfflineRecheck::OfflineRecheck(StoreRegistry &registry, QObject *parent)
    : QObject(parent)
    , m_registry(registry) {
    setObjectName(offline_recheck_detail::kName);
    m_timer.setInterval(scaledMs(durations().offlineRecheckMs));
    connect(&m_timer, &QTimer::timeout, this, &OfflineRecheck::onInterval);
    m_timer.start();
}

void OfflineRecheck::onInterval() {
    if (m_checking || !m_registry.get<LocalConfigBloc>().knownOffline() ||
        !offline_recheck_detail::holdsUnsentRecords(m_registry))
        return;
    m_checking = true;
    debugLog(QStringLiteral("Offline with records to send: checking the back end"));
    fireAndForget([](QPointer<OfflineRecheck> watch, StoreRegistry &registry) -> QCoro::Task<> {
        // No screen stands behind this check, and none would show a rejected session: the session
        // is validated by the checks of the screens.
        SessionHooks none;
        co_await checkConnection(registry, nullptr, std::move(none), true);
        if (watch)
            watch->m_checking = false;
    }(QPointer<OfflineRecheck>(this), m_registry));
}

} // namespace vantro
