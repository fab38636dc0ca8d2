// The root component: opens the boxes that the sign-in route reads (with one recovery), then puts
// the store registry in place and the application component inside it, and once the sign-in
// screen is on the screen opens the other boxes on worker threads (a store that reads one of them
// meanwhile waits for its opening). Until the component shows it shows a progress indicator; when
// the boxes cannot be opened even after the recovery, one line saying so, for good. When one of
// the later boxes fails, the component and the stores go again, the recovery runs, and a new
// component shows over the emptied boxes.
//
// It owns everything the screens are built with, for the run: the database, the analytics and
// crash-report layers, the platform services, the registry and the application component. The
// screens go before the registry, and the registry (with its stores) before the database.
#pragma once

#include "net/flavor.h"
#include "shell/local_database.h"

#include <QWidget>
#include <memory>

class QStackedLayout;

namespace vantro {

namespace db {
class BoxDatabase;
}
class AnalyticsLayer;
class AnalyticsService;
class AppComponent;
class BinaryMessenger;
class CrashReportLayer;
class StoreRegistry;
class ToastPresenter;

struct AppParts {
    std::unique_ptr<db::BoxDatabase> database; // its folder set and every encoder registered
    std::unique_ptr<AnalyticsLayer> analyticsLayer;
    std::unique_ptr<CrashReportLayer> crashReportLayer;
    Flavor flavor = Flavor::production;
};

class AppRoot : public QWidget {
    Q_OBJECT
public:
    // Opening until every box is open (the component may show already), Ready from then on.
    enum class State { Opening, Failed, Ready };

    // The messenger and the toast presenter are the host's and the main window's; they must
    // outlive the root.
    AppRoot(AppParts parts, BinaryMessenger &messenger, ToastPresenter &toasts, QWidget *parent = nullptr);
    ~AppRoot() override;

    // Opens the boxes on the next turn of the event loop, once.
    void start();
    // From now on uncaught errors go to the crash-report layer as fatal reports (to the debug log
    // when that layer cannot keep one), until the root goes.
    void installCrashReporter();

    State state() const { return m_state; }
    db::BoxDatabase &database() const;
    CrashReportLayer &crashReportLayer() const;
    // From the ready state on; none before.
    StoreRegistry *registry() const;
    AppComponent *component() const { return m_component; }

Q_SIGNALS:
    void stateChanged(vantro::AppRoot::State state);

private:
    struct Services;
    void open();
    void showComponent();
    void openLaterBoxes();
    void laterBoxesOpened();
    void takeBoxCuts();
    void fail(OpeningOutcome outcome);
    void setState(State state);

    AppParts m_parts;
    std::unique_ptr<Services> m_services;
    std::unique_ptr<StoreRegistry> m_registry;
    QStackedLayout *m_displays = nullptr;
    AppComponent *m_component = nullptr;
    State m_state = State::Opening;
    bool m_started = false;
    bool m_crashReporterInstalled = false;
};

} // namespace vantro
