// The till asking the back end again by itself: while it knows that the back end is away and holds
// records it has not sent, it runs the health check at a steady interval (offlineRecheckMs), whose
// upload pass sends them once the back end answers. A till that is online, or has nothing to send,
// asks nothing. One check runs at a time.
//
// One watch per registry, made by the first screen that asks for it; it goes with the stores.
#pragma once

#include <QObject>
#include <QTimer>

namespace vantro {

class StoreRegistry;

class OfflineRecheck : public QObject {
    Q_OBJECT
public:
    // The registry's watch, made and started at the first call.
    static OfflineRecheck &ensureFor(StoreRegistry &registry);

    bool isChecking() const { return m_checking; }

private:
    OfflineRecheck(StoreRegistry &registry, QObject *parent);
    void onInterval();

    StoreRegistry &m_registry;
    QTimer m_timer;
    bool m_checking = false;
};

} // namespace vantro
