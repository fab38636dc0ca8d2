// The main navigator's bars and the pending-uploads dialog over a till's stores (every box open in
// a temporary directory), a root stack whose other routes are plain pages, links and the update
// check recorded, and the stand-in back end on 127.0.0.1.
#pragma once

#include "blocs/local_config_bloc.h"
#include "blocs/store_fixture.h"
#include "blocs/user_permission_bloc.h"
#include "components/dialog_presenter.h"
#include "platform/durations.h"
#include "components/toast_service.h"
#include "models/local_config.h"
#include "models/permission.h"
#include "models/user_permission.h"
#include "net/update_checker.h"
#include "platform/url_opener.h"
#include "shell/local_database.h"
#include "shell/placeholder_screen.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "support/platform_fakes.h"
#include "support/recording_toast_sink.h"
#include "support/wait.h"
#include "sync/cloud_sync_utility.h"

#include <QStackedWidget>
#include <QTest>

namespace vantro::test {

// Answers `metadata`, or throws `failure` when set; keeps the addresses asked.
class FakeUpdateChecker final : public UpdateChecker {
public:
    // The address is noted before the failure test, so a check that fails still shows up in
    // `asked`. The body is a coroutine, so the thrown Error is held in the task and reaches the
    // caller where it awaits the result, not at the call itself.
    QCoro::Task<std::optional<UpdateMetadata>> getUpdateMetadataIfAvailable(QString address) override {
        asked << address;
        if (!failure.isEmpty())
            throw Error(failure);
        co_return std::optional<UpdateMetadata>(metadata);
    }
    QStringList asked;
    // Left unset, it makes the check answer an empty optional; a test fills it in before the check
    // runs.
    std::optional<UpdateMetadata> metadata;
    QString failure;
};

// SetUp builds the stores, the back end's answers, the router and its context, and leaves the
// stack without a page and nobody signed in. A test then signs in a user or site, grants
// permissions and builds the bar it wants. The helpers write straight into the boxes, so they can
// run only after SetUp has opened them.
class ShellBarsTest : public StoreTest {
protected:
    // The base comes first because it provides `database` and `registry`, and the boxes are opened
    // before the first record is added below.
    void SetUp() override {
        StoreTest::SetUp();
        initializeBoxes(*database);
        backend.addWriteEndpoints();
        backend.route("GET", "/health", Answer::json(200, "{\"status\":\"ok\"}"));
        backend.route("GET", "/validation", Answer::json(200, "{\"valid\":true}"));
        router = std::make_unique<Router>(stack);
        // The router has to exist before the context, which is built from it, and it is then
        // handed the context's address. The fixture keeps ownership of both.
        context =
            std::make_unique<ScreenContext>(ScreenContext{*registry, *router, toastPresenter, platform});
        router->setContext(context.get());
        // The lambda copies the pointer, not the text. That holds because the names are string
        // literals, which live as long as the program, so a route can be built long after this
        // loop has ended.
        for (const char *name : {"/sign-in", "/sign-out", "/switch", "/loading", "/home"}) {
            router->addRoute(QString::fromLatin1(name), [name](const ScreenContext &) -> QWidget * {
                return new PlaceholderScreen(QString::fromLatin1(name));
            });
        }
        box<VLocalConfig>("localConfigBox").add(std::make_shared<VLocalConfig>());
        // These records only make the permissions known. No user holds one until grant() links it
        // to them.
        addPermission("p-suppliers", "Allow Supplier Management");
        addPermission("p-reports", "Allow Reports");
        addPermission("p-switch", "Allow Store Switching");
    }
    // Sends still in flight are waited for first, up to 20 seconds, so that they finish while the
    // stores and pages are alive. The pages go next, then the router, and the base takes down the
    // stores last.
    void TearDown() override {
        EXPECT_TRUE(test::waitFor([this] { return registry->sendsInFlight().size() == 0; }, 20000));
        // Deleting a page also takes it out of the stack, so index 0 is the next page on each turn
        // and the count falls to zero.
        while (stack.count() > 0)
            delete stack.widget(0);
        drainEvents();
        router.reset();
        StoreTest::TearDown();
    }

    void addPermission(const char *guid, const char *name) {
        box<Permission>("permissionBox").add(makeRecord<Permission>([&](Permission &p) {
            p.guid = QString::fromLatin1(guid);
            p.name = QString::fromLatin1(name);
        }));
    }
    // The guid is always "u-1", the one grant() links to, so a test should sign in one user at
    // most. A name passed as nullopt stays unset, which differs from an empty one. The returned
    // record is the one given to the box.
    std::shared_ptr<User> signInUser(std::optional<QString> fname, std::optional<QString> sname,
                                     std::optional<QString> imagePath = std::nullopt) {
        auto user = makeRecord<User>([&](User &u) {
            u.guid = QStringLiteral("u-1");
            u.fname = fname;
            u.sname = sname;
            u.imagePath = imagePath;
            u.isSignedIn = true;
        });
        box<User>("userBox").add(user);
        return user;
    }
    std::shared_ptr<Site> signInSite(std::optional<QString> name) {
        auto site = makeRecord<Site>([&](Site &s) {
            s.guid = QStringLiteral("s-1");
            s.name = name;
            s.isSignedIn = true;
        });
        box<Site>("siteBox").add(site);
        return site;
    }
    // Takes the permission's guid, not its name: grant("p-reports") stores the link
    // "u-1_p-reports" for user "u-1".
    void grant(const char *permission) {
        box<UserPermission>("userPermissionBox").add(makeRecord<UserPermission>([&](UserPermission &l) {
            l.guid = QStringLiteral("u-1_") + QString::fromLatin1(permission);
            l.userGuid = QStringLiteral("u-1");
            l.permissionGuid = QString::fromLatin1(permission);
        }));
    }
    // Sets the online flag as a health check does (the stores tell their listeners).
    void setOnline(bool online) {
        LocalConfigBloc &config = registry->get<LocalConfigBloc>();
        runTask(online ? config.updateConnectionOnline() : config.updateConnectionOffline());
        drainEvents();
    }
    // The root stack as the window the bars live in.
    void showWindow(int width, int height = 800) {
        stack.resize(width, height);
        stack.show();
    }

    // The last name belongs to the page on top: at depth 3 it is index 2. With no pages the index
    // is -1, for which value() gives an empty string instead of failing.
    QString topRoute() const { return router->routeNames().value(router->depth() - 1); }

    // Members are built in this order and destroyed in reverse, so the ones that others are built
    // from come first: the stack before the router, the sink before its presenter, and the
    // services before `platform`.
    QStackedWidget stack;
    RecordingToastSink sink;
    ToastPresenter toastPresenter{sink};
    FakeDeviceInfoService deviceService;
    DeviceInfo deviceInfo{deviceService};
    FakeImagePicker imagePicker;
    RecordingFileSaver fileSaver;
    FixedDocumentsFolder documents{path()};
    RecordingFileOpener fileOpener;
    RecordingUrlOpener urlOpener;
    FakeUpdateChecker updateChecker;
    // The sixth service is left null, so whatever is tested on this fixture has to manage without
    // it.
    PlatformServices platform{deviceInfo, imagePicker, fileSaver,     documents,
                              fileOpener, nullptr,     &urlOpener, &updateChecker};
    std::unique_ptr<Router> router;
    std::unique_ptr<ScreenContext> context;
    // Multiplies durations by 0.01 while the fixture lives, so 300 ms becomes 3 ms and tests need
    // not sit through them.
    ScopedDurationScale fast{0.01};
};

} // namespace vantro::test
