#include "shell/offline_recheck.h"

#include "blocs/local_config_bloc.h"
#include "blocs/sends_in_flight.h"
#include "blocs/store_registry.h"
#include "platform/durations.h"
#include "platform/log.h"
#include "platform/qt_waits.h"
#include "platform/uncaught.h"
#include "shell/connection_check.h"
#include "sync/unsent_records.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <algorithm>

namespace vantro {

namespace offline_recheck_detail {

const QString kName = QStringLiteral("offlineRecheck");

// A store that cannot be read (its boxes closed as the user signs out) counts as nothing to send:
// the timer's slot must not throw.
qsizetype unsentCount(UnsentCount &unsent) {
    try {
        return unsent.count();
    } catch (...) {
        debugLog(QStringLiteral("Unsent records not counted: ") + errorText(std::current_exception()));
        return 0;
    }
}

} // namespace offline_recheck_detail

namespace ord = offline_recheck_detail;

OfflineRecheck &OfflineRecheck::ensureFor(StoreRegistry &registry) {
    LocalConfigBloc &config = registry.get<LocalConfigBloc>();
    if (auto *watch = config.findChild<OfflineRecheck *>(ord::kName, Qt::FindDirectChildrenOnly))
        return *watch;
    return *new OfflineRecheck(registry, &config);
}

OfflineRecheck::OfflineRecheck(StoreRegistry &registry, QObject *parent)
    : QObject(parent)
    , m_registry(registry) {
    setObjectName(ord::kName);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &OfflineRecheck::onInterval);
    // The parent is the configuration store, which outlives this watch.
    connect(static_cast<LocalConfigBloc *>(parent), &LocalConfigBloc::backEndAnswered, this,
            &OfflineRecheck::onBackEndAnswered);
    connect(static_cast<LocalConfigBloc *>(parent), &Bloc::changed, this, &OfflineRecheck::onConfigChanged);
    // The count reads the boxes a slice a turn from now, so that the first retry finds them read.
    (void)UnsentCount::of(registry);
    scheduleNext();
}

OfflineRecheck::~OfflineRecheck() = default;

int OfflineRecheck::currentIntervalMs() const {
    const Durations &table = durations();
    qint64 interval = table.unsentRetryMs;
    for (int i = 0; i < m_failures && interval < table.unsentRetryMaxMs; ++i)
        interval *= 2;
    return int(std::min<qint64>(interval, table.unsentRetryMaxMs));
}

int OfflineRecheck::nextWaitMs() const {
    const int interval = currentIntervalMs();
    if (!m_registry.get<LocalConfigBloc>().knownOffline())
        return interval;
    return std::min(interval, durations().offlineProbeMs);
}

void OfflineRecheck::scheduleNext() {
    m_timer.start(scaledMs(nextWaitMs()));
}

void OfflineRecheck::onConfigChanged() {
    // The till has just learnt that the back end is away: the next check comes within the
    // probe's interval, not after a wait set while it was online.
    if (m_checking || !m_timer.isActive())
        return;
    if (m_timer.remainingTime() > scaledMs(nextWaitMs()))
        scheduleNext();
}

void OfflineRecheck::onBackEndAnswered() {
    // Only a watch that is backing off starts early: its own retry's answers, and those of a till
    // that sends as it should, change nothing.
    if (m_checking || m_failures == 0)
        return;
    debugLog(QStringLiteral("The back end answers again: sending what is unsent now"));
    m_failures = 0;
    m_timer.start(0);
}

void OfflineRecheck::onInterval() {
    if (m_checking)
        return;
    const qsizetype before = ord::unsentCount(UnsentCount::of(m_registry));
    const bool offline = m_registry.get<LocalConfigBloc>().knownOffline();
    if (before == 0 && !offline) {
        m_failures = 0;
        scheduleNext();
        return;
    }
    m_checking = true;
    if (before > 0)
        ++m_retries;
    if (offline)
        ++m_probes;
    const quint64 acceptedBefore = m_registry.get<LocalConfigBloc>().acceptedWrites();
    if (before > 0)
        debugLog(QStringLiteral("Records to send (") + QString::number(before) +
                 QStringLiteral("): checking the back end"));
    else
        debugLog(QStringLiteral("Offline: checking whether the back end answers again"));
    fireAndForget([](QPointer<OfflineRecheck> watch, StoreRegistry &registry, qsizetype before,
                     quint64 acceptedBefore) -> QCoro::Task<> {
        // No screen stands behind this check, and none would show a rejected session: the session
        // is validated by the checks of the screens.
        SessionHooks none;
        co_await checkConnection(registry, nullptr, std::move(none), true);
        if (!watch)
            co_return;
        const bool reached = !registry.get<LocalConfigBloc>().knownOffline();
        // The pass starts most sends without waiting for them: their answers are waited for, as
        // long as a write may take, before the retry is judged.
        if (reached) {
            QDeadlineTimer limit(scaledMs(durations().backendRequestMs));
            const int poll = scaledMs(durations().unsentRetryPollMs);
            while (watch && registry.sendsInFlight().size() > 0 && !limit.hasExpired())
                co_await pauseFor(poll);
        }
        if (watch)
            watch->retryEnded(reached, before, acceptedBefore);
    }(QPointer<OfflineRecheck>(this), m_registry, before, acceptedBefore));
}

void OfflineRecheck::retryEnded(bool reached, qsizetype before, quint64 acceptedBefore) {
    m_checking = false;
    const qsizetype after = ord::unsentCount(UnsentCount::of(m_registry));
    const bool tookSome =
        reached && (after < before || m_registry.get<LocalConfigBloc>().acceptedWrites() > acceptedBefore);
    if (tookSome || after == 0) {
        m_failures = 0;
    } else {
        ++m_failures;
        debugLog(QStringLiteral("Unsent records still waiting (") + QString::number(after) +
                 QStringLiteral("): the next try in ") + QString::number(nextWaitMs() / 1000) +
                 QStringLiteral(" s"));
    }
    scheduleNext();
}

} // namespace vantro
