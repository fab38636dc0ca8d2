// The Software Updates section at 1300 and 900: checking, up to date, an update available, the
// download at 40 %, the question before it, the notice of a saved installer and the warning of one
// that failed its check. The release document and installer come from the stand-in back end on
// 127.0.0.1; the machine is an x86_64 Linux one, its Downloads folder a temporary one.
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/page_stack.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "gallery.h"
#include "models/record_types.h"
#include "net/analytics_service.h"
#include "net/update_checker.h"
#include "platform/update_platform.h"
#include "settings/update_manage_screen.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shot_fakes.h"
#include "support/fake_backend.h"
#include "support/platform_fakes.h"

#include <QAbstractButton>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

namespace vantro::shots {

namespace {

// Each value picks two things: the answer the back end is given in the constructor of
// UpdatesWorld, and the steps captureUpdates() takes afterwards. The values available, question
// and saved share one answer and differ only in the steps.
enum class UpdateShot { checking, upToDate, available, progress, question, saved, refused };

// Used both to offer the release and to build the installer's path, so the replaced downloads
// below hit the same address as the offered one.
const QString kInstallerName = QStringLiteral("vantro-1.84.0-linux-x86_64.run");

class UpdatesWorld : public QWidget {
public:
    // Prepares the back end's answers and the platform before the screen exists. captureUpdates()
    // presses nothing to start a check, so the answers have to be ready by the time the screen is
    // pushed.
    UpdatesWorld(UpdateShot shot, int width) {
        m_database.setDirectory(m_dir.path());
        registerRecordAdapters(m_database.registry());
        initializeBoxes(m_database);
        m_registry = std::make_unique<StoreRegistry>(StoreServices(m_database, m_analytics, m_quiet));
        // These are plain pointers to members of this object. They are set in the constructor
        // body, when both members are already built.
        m_fakes.platform.updateChecker = &m_checker;
        m_fakes.platform.updatePlatform = &m_machine;
        // Names the same system and architecture that m_machine is given below; change them
        // together.
        const QString key = QStringLiteral("linux-x86_64");
        // A round thousand bytes makes the partial download easy to work out: 400 bytes are 40 %.
        const QByteArray installer(1000, 'i');
        switch (shot) {
        case UpdateShot::checking:
            // The request for the release document is held without an answer, which keeps the
            // check running until the destructor drops it.
            m_backend.route(QStringLiteral("GET"), QStringLiteral("/releases/metadata.json"),
                            test::Answer::hold());
            break;
        case UpdateShot::upToDate:
            m_backend.offerRelease(key, QStringLiteral("1.83.1"), installer, kInstallerName);
            break;
        case UpdateShot::refused:
            // The document's digest is another build's.
            m_backend.offerRelease(key, QStringLiteral("1.84.0"), installer, kInstallerName);
            // Comes after offerRelease() to replace the installer's download. The document still
            // describes the 1000 bytes of 'i', while the download delivers the eight bytes of
            // "tampered".
            m_backend.route(
                QStringLiteral("GET"), test::FakeBackend::installerPath(kInstallerName),
                test::Answer{test::Answer::Kind::reply, 200, "tampered", "application/octet-stream", {}});
            break;
        case UpdateShot::progress:
            m_backend.offerRelease(key, QStringLiteral("1.84.0"), installer, kInstallerName);
            // Announces the full 1000 bytes but sends only the first 400 and then stalls, so
            // progress stands at 400 / 1000 = 0.4, the value captureUpdates() waits for.
            m_backend.route(
                QStringLiteral("GET"), test::FakeBackend::installerPath(kInstallerName),
                test::Answer::stall(200, installer.left(400), installer.size(), "application/octet-stream"));
            break;
        default:
            // Serves available, question and saved, where the download can run to its end.
            m_backend.offerRelease(key, QStringLiteral("1.84.0"), installer, kInstallerName);
        }
        m_stack = new PageStack(this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_stack);
        m_router = std::make_unique<Router>(*m_stack);
        m_context = std::make_unique<ScreenContext>(
            ScreenContext{*m_registry, *m_router, m_toasts, m_fakes.platform});
        m_router->setContext(m_context.get());
        m_screen = new UpdateManageScreen(*m_context, [] {});
        m_router->push(m_screen);
        resize(width, 760);
    }
    // Held requests are dropped first, while the page that is waiting for them still exists. The
    // stack is then deleted ahead of the stores, because as a child widget it would otherwise go
    // only after all the members.
    ~UpdatesWorld() override {
        m_backend.dropHeld();
        delete m_stack;
        m_router.reset();
        m_registry.reset();
    }

    // Waits (at most five seconds) until the control of that name is there.
    QWidget *waitFor(const QString &name) {
        QWidget *found = nullptr;
        // A hundred rounds of 50 ms make the five seconds. The search comes before the pause, so a
        // control that is already there costs no wait, and null is returned when the time runs
        // out.
        for (int i = 0; i < 100 && !(found = findChild<QWidget *>(name)); ++i)
            pause(50);
        return found;
    }
    // Waits for the control and clicks it in code, so its position on the page does not matter. If
    // it does not turn up in time or is not a button, nothing happens and the caller is not told.
    void press(const QString &name) {
        if (auto *button = qobject_cast<QAbstractButton *>(waitFor(name)))
            button->click();
    }
    // Polls the condition with the same limit of five seconds. It is tested once more at the end,
    // so a change during the last pause still counts. captureUpdates() ignores the result, so a
    // shot is taken even after a timeout.
    bool settle(const std::function<bool()> &done) {
        for (int i = 0; i < 100 && !done(); ++i)
            pause(50);
        return done();
    }

    UpdateManageScreen *screen() const { return m_screen; }

private:
    // Stands first because m_fakes and m_machine take their paths from it while the members are
    // being initialized.
    QTemporaryDir m_dir;
    db::BoxDatabase m_database;
    ShotAnalytics m_silent;
    AnalyticsService m_analytics{m_silent};
    ShotToasts m_quiet;
    // The world's own toasts, drawn over it.
    WidgetToastSink m_sink{this};
    ToastPresenter m_toasts{m_sink};
    test::FakeBackend m_backend;
    test::FakePlatformServices m_fakes{m_dir.path()};
    // System and architecture are fixed here instead of being read from the host, so the shots are
    // the same on every machine.
    DesktopUpdatePlatform m_machine{m_dir.filePath(QStringLiteral("Downloads")), QStringLiteral("x86_64"),
                                    QStringLiteral("linux")};
    HttpUpdateChecker m_checker{m_machine};
    std::unique_ptr<StoreRegistry> m_registry;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ScreenContext> m_context;
    QStackedWidget *m_stack = nullptr;
    UpdateManageScreen *m_screen = nullptr;
};

// Drives the page to the wanted state and returns the same widget for the picture. The cast is
// unchecked and relies on addUpdateShots() pairing this function with a builder that makes an
// UpdatesWorld.
QWidget *captureUpdates(UpdateShot shot, QWidget *built) {
    auto *world = static_cast<UpdatesWorld *>(built);
    UpdateManageScreen *screen = world->screen();
    // Leaves before the wait below, which would use up its full five seconds here because the held
    // check does not finish.
    if (shot == UpdateShot::checking) {
        pause(100);
        return world;
    }
    // In all other states the check has to be over before the page offers anything to press.
    world->settle([screen] { return !screen->isChecking(); });
    switch (shot) {
    case UpdateShot::question:
        // Stops with the question open; the states below go on to press its "Yes" button.
        world->press(QStringLiteral("updateAppButton"));
        pause(700);
        break;
    case UpdateShot::progress:
        world->press(QStringLiteral("updateAppButton"));
        world->press(QStringLiteral("updateConfirmYes"));
        // The stalled transfer reaches 0.4 and stays there, so the moment of capture is not
        // critical.
        world->settle([screen] { return screen->progress() >= 0.4; });
        break;
    case UpdateShot::saved:
        world->press(QStringLiteral("updateAppButton"));
        world->press(QStringLiteral("updateConfirmYes"));
        // Waits for the notice itself and not for a fixed time, then gives it 700 ms to settle.
        world->waitFor(QStringLiteral("updateSaved"));
        pause(700);
        break;
    case UpdateShot::refused:
        world->press(QStringLiteral("updateAppButton"));
        world->press(QStringLiteral("updateConfirmYes"));
        // Waits for the work to end, successful or not, and then leaves 400 ms for the warning to
        // appear.
        world->settle([screen] { return !screen->isBusy(); });
        pause(400);
        break;
    // For upToDate and available the finished check is already the picture.
    default:
        break;
    }
    return world;
}

} // namespace

// Adds fourteen shots, seven states at two widths. The presenter passed to the builder is not
// used, since each world draws its own toasts.
void addUpdateShots(std::vector<Shot> &shots) {
    const std::pair<UpdateShot, const char *> states[] = {
        {UpdateShot::checking, "checking"},       {UpdateShot::upToDate, "up-to-date"},
        {UpdateShot::available, "available"},     {UpdateShot::progress, "downloading-40"},
        {UpdateShot::question, "confirm-dialog"}, {UpdateShot::saved, "saved"},
        {UpdateShot::refused, "refused"},
    };
    for (const int width : {1300, 900}) {
        for (const auto &[state, name] : states) {
            // The structured binding is copied into an ordinary variable for the lambdas to
            // capture; they run after the loop has ended.
            const UpdateShot shot = state;
            shots.push_back(
                {QStringLiteral("settings-updates-%1-%2").arg(QLatin1String(name)).arg(width),
                 [shot, width](ToastPresenter &) -> QWidget * { return new UpdatesWorld(shot, width); },
                 [shot](QWidget *built) { return captureUpdates(shot, built); }});
        }
    }
}

} // namespace vantro::shots
