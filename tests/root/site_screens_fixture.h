// The loading, sign-out and switch pages over a till's stores (every box open, in a temporary
// directory), on a root stack whose other routes are plain pages, with the stand-in back end's
// read and write sides and its health check on 127.0.0.1, and a signed-in company "c-1", site
// "s-1" and user "u-1" on both sides.
#pragma once

#include "blocs/store_fixture.h"
#include "platform/durations.h"
#include "components/toast_service.h"
#include "models/check_sum.h"
#include "models/company.h"
#include "models/site.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "platform/device_info.h"
#include "platform/json.h"
#include "shell/local_database.h"
#include "shell/placeholder_screen.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "support/backend_data.h"
#include "support/platform_fakes.h"
#include "support/recording_toast_sink.h"

#include <QStackedWidget>
#include <QTest>

namespace vantro::test {

class SiteScreensTest : public StoreTest, protected FakePlatformServices {
protected:
    SiteScreensTest()
        : FakePlatformServices(path()) {}

    void SetUp() override {
        StoreTest::SetUp();
        initializeBoxes(*database);
        backend.addReadEndpoints();
        backend.addWriteEndpoints();
        backend.route(QStringLiteral("GET"), QStringLiteral("/health"), Answer::json(200, "{}"));
        backend.data().put(QStringLiteral("companies"), Json{{"guid", "c-1"}, {"name", "Shop"}});
        backend.data().put(QStringLiteral("sites"),
                           Json{{"guid", "s-1"}, {"cguid", "c-1"}, {"name", "Main"}});
        router = std::make_unique<Router>(stack);
        context = std::make_unique<ScreenContext>(ScreenContext{*registry, *router, presenter, platform});
        router->setContext(context.get());
        for (const char *name : {"/home", "/sign-in", "/onboarding", "/loading"}) {
            router->addRoute(QString::fromLatin1(name), [name](const ScreenContext &) -> QWidget * {
                return new PlaceholderScreen(QString::fromLatin1(name));
            });
        }
        stack.resize(1024, 768);
        stack.show();
    }
    void TearDown() override {
        backend.dropHeld();
        while (stack.count() > 0)
            delete stack.widget(0);
        // Fetches and uploads that outlived their page end before the stores go.
        QTest::qWait(50);
        router.reset();
        StoreTest::TearDown();
    }

    // The signed-in company, site and user, and the site's change-stamp record.
    void signIn() {
        box<Company>(QStringLiteral("companyBox")).add(makeRecord<Company>([](Company &c) {
            c.guid = QStringLiteral("c-1");
            c.name = QStringLiteral("Shop");
            c.live = 1;
            c.OnBoarded = 1;
            c.isSignedIn = true;
        }));
        box<Site>(QStringLiteral("siteBox")).add(makeRecord<Site>([](Site &s) {
            s.guid = QStringLiteral("s-1");
            s.cguid = QStringLiteral("c-1");
            s.name = QStringLiteral("Main");
            s.live = 1;
            s.isSignedIn = true;
        }));
        box<User>(QStringLiteral("userBox")).add(makeRecord<User>([](User &u) {
            u.guid = QStringLiteral("u-1");
            u.fname = QStringLiteral("Ann");
            u.email = QStringLiteral("ann@example.com");
            u.isSignedIn = true;
        }));
        box<CheckSum>(QStringLiteral("checkSumBox")).add(makeRecord<CheckSum>([](CheckSum &c) {
            c.cguid = QStringLiteral("c-1");
            c.sguid = QStringLiteral("s-1");
            c.baskets = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
        }));
    }

    // A right of the signed-in user, as an earlier loading left it: the till has data to open with.
    void storeRightOfTheSignedInUser() {
        box<UserPermission>(QStringLiteral("userPermissionBox"))
            .add(makeRecord<UserPermission>([](UserPermission &l) {
                l.guid = QStringLiteral("up-1");
                l.userGuid = QStringLiteral("u-1");
                l.permissionGuid = QStringLiteral("p-sale");
            }));
    }

    bool logHasPrefix(const QString &prefix) const {
        const QStringList lines = log.lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&prefix](const QString &line) { return line.startsWith(prefix); });
    }

    QString topRoute() const { return router->routeNames().value(router->depth() - 1); }

    QStackedWidget stack;
    RecordingToastSink sink;
    ToastPresenter presenter{sink};
    std::unique_ptr<Router> router;
    std::unique_ptr<ScreenContext> context;
    ScopedDurationScale fast{0.05};
};

} // namespace vantro::test
