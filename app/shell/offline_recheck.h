// The till sending by itself what the back end has not accepted (sync/unsent_records.h): while any
// record is unsent, online or not, it runs the health check, whose upload pass sends them, at an
// interval (unsentRetryMs). A retry that did not reach the back end, or after which the back end
// took nothing, doubles the interval up to unsentRetryMaxMs; one after which it took something
// brings it back to unsentRetryMs. Once the back end answers anyone again (a health check, an
// accepted write) while the retries are backing off, the next retry starts at once.
//
// While the till knows the back end is away, whatever it has to send, it asks whether the back end
// answers again at least every offlineProbeMs (a health check: the till goes online by itself
// within that time of the back end coming back, and sends what waits), from the moment it knows.
// Online with nothing to send it asks nothing. One check runs at a time. A record the back end
// refused (a 4xx) is not counted until the slow interval (unsentRetryMaxMs) has passed since its
// refusal, so neither these retries nor other accepted writes bring it back sooner (see
// sync/unsent_records.h).
//
// One watch per registry, made by the first screen that asks for it; it goes with the stores.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

namespace vantro {

class StoreRegistry;
class UnsentCount;

class OfflineRecheck : public QObject {
    Q_OBJECT
public:
    // The registry's watch, made and started at the first call.
    static OfflineRecheck &ensureFor(StoreRegistry &registry);
    ~OfflineRecheck() override;

    bool isChecking() const { return m_checking; }
    // The retries in a row that reached nothing; 0 after one the back end took something from.
    int failuresInARow() const { return m_failures; }
    // The wait before the next retry, as documented (not scaled).
    int currentIntervalMs() const;
    // How many retries have started (a check while offline with nothing to send is none).
    int retries() const { return m_retries; }
    // How many checks have started while the till knew it was offline.
    int probes() const { return m_probes; }

private:
    OfflineRecheck(StoreRegistry &registry, QObject *parent);
    void onInterval();
    void onBackEndAnswered();
    void retryEnded(bool reached, qsizetype before, quint64 acceptedBefore);
    void scheduleNext();
    // The wait before the next check as the timer runs it: the retry's interval, at most the
    // offline probe's while the till knows it is offline.
    int nextWaitMs() const;
    void onConfigChanged();

    StoreRegistry &m_registry;
    QTimer m_timer;
    bool m_checking = false;
    int m_failures = 0;
    int m_retries = 0;
    int m_probes = 0;
};

} // namespace vantro
