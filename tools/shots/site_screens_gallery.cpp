// The pages between sign-in and the main navigator, each over a till of its own: boxes in a
// temporary folder and the stand-in back end on 127.0.0.1, which holds the products read so that
// the loading page is photographed half-way.
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/dialog_presenter.h"
#include "db/box_database.h"
#include "gallery.h"
#include "support/event_wait.h"
#include "models/company.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/user.h"
#include "net/analytics_service.h"
#include "platform/analytics.h"
#include "platform/json.h"
#include "platform/toasts.h"
#include "root/loading_screen.h"
#include "root/sign_out_screens.h"
#include "shell/local_database.h"
#include "shell/placeholder_screen.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shot_fakes.h"
#include "support/backend_data.h"
#include "support/fake_backend.h"
#include "support/platform_fakes.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

namespace vantro::shots {

namespace {

// A root stack with everything its pages are built with; the pages go first.
class Stage : public QStackedWidget {
public:
    // Everything a page may ask for is prepared here, so that onStage() has only to add a route
    // and push it. The back end's answers are set first, then the boxes, the stores over them, the
    // router and its context, and last the signed-in records.
    explicit Stage(ToastPresenter &presenter)
        : m_presenter(presenter) {
        resize(1024, 700);
        m_backend.addReadEndpoints();
        m_backend.addWriteEndpoints();
        m_backend.route(QStringLiteral("GET"), QStringLiteral("/health"), test::Answer::json(200, "{}"));
        // This request is accepted but gets no answer, so a page that waits for the products stays
        // at that step until the destructor drops the request.
        m_backend.route(QStringLiteral("GET"), QStringLiteral("/products"), test::Answer::hold());
        // Values are given as the back end sends them, with live as a string; the Site records in
        // signIn() take a number for it.
        m_backend.data().put(QStringLiteral("sites"),
                             Json{{"guid", "s-1"}, {"cguid", "c-1"}, {"name", "Main Street"}, {"live", "1"}});
        m_database.setDirectory(m_folder.path());
        registerRecordAdapters(m_database.registry());
        initializeBoxes(m_database);
        // The stores get m_toasts, while the context below gets the gallery's presenter. A store's
        // message and a page's message therefore take different ways.
        m_registry = std::make_unique<StoreRegistry>(StoreServices{m_database, m_analytics, m_toasts});
        m_router = std::make_unique<Router>(*this);
        m_context =
            std::make_unique<ScreenContext>(ScreenContext{*m_registry, *m_router, m_presenter, m_platform});
        m_router->setContext(m_context.get());
        // The routes a page here may move on to. Each opens a placeholder, so navigation ends on a
        // page that needs no data.
        for (const char *name : {"/home", "/sign-in", "/onboarding"})
            m_router->addRoute(QString::fromLatin1(name), [name](const ScreenContext &) -> QWidget * {
                return new PlaceholderScreen(QString::fromLatin1(name));
            });
        signIn();
    }
    // The held request is let go first, then the pages are deleted while the router, the context
    // and the stores they use still exist. The short pause comes before the members are destroyed,
    // so work left over from both steps can still finish against live objects.
    ~Stage() override {
        m_backend.dropHeld();
        while (count() > 0)
            delete widget(0);
        pause(20);
    }

    Router &router() { return *m_router; }
    const ScreenContext &context() { return *m_context; }

private:
    // Stores one company, two sites under it and one user. It needs the boxes to be initialised,
    // and runs before a page is built.
    void signIn() {
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c-1");
        company->name = QStringLiteral("Corner Shop");
        company->live = 1;
        company->OnBoarded = 1;
        company->isSignedIn = true;
        m_database.box<Company>(QStringLiteral("companyBox")).add(company);
        for (const char *name : {"Main Street", "Harbour"}) {
            auto site = std::make_shared<Site>();
            // Turns the name into a guid: "Main Street" becomes "main-street" and "Harbour"
            // becomes "harbour". The comparison below relies on that form, so only the first site
            // is marked as signed in.
            site->guid = QString::fromLatin1(name).toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
            site->cguid = QStringLiteral("c-1");
            site->name = QString::fromLatin1(name);
            site->live = 1;
            site->isSignedIn = site->guid == QLatin1String("main-street");
            m_database.box<Site>(QStringLiteral("siteBox")).add(site);
        }
        auto user = std::make_shared<User>();
        user->guid = QStringLiteral("u-1");
        user->fname = QStringLiteral("Ann");
        user->email = QStringLiteral("ann@example.com");
        user->isSignedIn = true;
        m_database.box<User>(QStringLiteral("userBox")).add(user);
    }

    ToastPresenter &m_presenter;
    // Declared ahead of the database, the stores and the router, so it is destroyed after them and
    // is there for as long as they might call it.
    test::FakeBackend m_backend;
    QTemporaryDir m_folder;
    db::BoxDatabase m_database;
    ShotAnalytics m_analyticsLayer;
    AnalyticsService m_analytics{m_analyticsLayer};
    ShotToasts m_toasts;
    test::FakeDeviceInfoService m_deviceService;
    DeviceInfo m_deviceInfo{m_deviceService};
    test::FakeImagePicker m_imagePicker;
    test::RecordingFileSaver m_fileSaver;
    test::FixedDocumentsFolder m_documents{QDir::tempPath()};
    test::RecordingFileOpener m_fileOpener;
    // Needs the five services above to be constructed already, so it stays below them.
    PlatformServices m_platform{m_deviceInfo, m_imagePicker, m_fileSaver, m_documents, m_fileOpener};
    std::unique_ptr<StoreRegistry> m_registry;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ScreenContext> m_context;
};

// The builder is a plain function pointer, so the lambdas passed here can capture nothing, and
// each must state QWidget * as its return type: a lambda returning the screen's own type would not
// convert. The route is added before it is pushed by name.
QWidget *onStage(ToastPresenter &toasts, const QString &route, QWidget *(*build)(const ScreenContext &)) {
    auto *stage = new Stage(toasts);
    stage->router().addRoute(route, build);
    stage->router().pushNamed(route);
    return stage;
}

} // namespace

// Two of the three pages change after they are built, so their shots carry a second function that
// waits for the right moment. The sign-out page has none.
void addSiteScreenShots(std::vector<Shot> &shots) {
    shots.push_back(
        {QStringLiteral("loading-screen"),
         [](ToastPresenter &toasts) {
             return onStage(toasts, QStringLiteral("/loading"),
                            [](const ScreenContext &c) -> QWidget * { return new LoadingScreen(c); });
         },
         [](QWidget *built) -> QWidget * {
             // Half-way: the products read is held by the back end.
             auto *stack = static_cast<QStackedWidget *>(built);
             (void)test::waitFor(
                 [stack] {
                     // The label is looked up anew at every check, so the wait also copes with a
                     // label that is not there yet.
                     auto *step = stack->currentWidget()->findChild<QLabel *>(QStringLiteral("loadingStep"));
                     // This must equal the loading page's text to the letter. With no match the
                     // wait runs its full ten seconds, and the picture is then taken of whatever
                     // is shown, because the result is ignored.
                     return step && step->text() == QStringLiteral("Loading products...");
                 },
                 10000);
             pause(500); // the bar's move
             return built;
         }});
    shots.push_back({QStringLiteral("sign-out-screen"), [](ToastPresenter &toasts) {
                         return onStage(
                             toasts, QStringLiteral("/sign-out"),
                             [](const ScreenContext &c) -> QWidget * { return new SignOutScreen(c); });
                     }});
    shots.push_back(
        {QStringLiteral("switch-store-screen"),
         [](ToastPresenter &toasts) {
             return onStage(toasts, QStringLiteral("/switch"),
                            [](const ScreenContext &c) -> QWidget * { return new SwitchStoreScreen(c); });
         },
         [](QWidget *built) -> QWidget * {
             // The chooser is opened by the page itself, not by this shot, so the wait looks for a
             // dialog over the current page before it allows time for the slide.
             auto *stack = static_cast<QStackedWidget *>(built);
             (void)test::waitFor([stack] { return topDialog(stack->currentWidget()) != nullptr; }, 10000);
             pause(600); // the chooser's slide
             return built;
         }});
}

} // namespace vantro::shots
