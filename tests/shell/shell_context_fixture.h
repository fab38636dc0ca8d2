// A till's stores over every box (in a temporary directory) with the context screens are built
// with: a root stack showing one plain page, toasts recorded, the stand-in back end on 127.0.0.1.
// Small makers of the site, users, permissions and their links.
#pragma once

#include "blocs/store_fixture.h"
#include "platform/durations.h"
#include "components/toast_service.h"
#include "models/permission.h"
#include "models/pin_hash.h"
#include "models/user_permission.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "support/platform_fakes.h"
#include "support/recording_toast_sink.h"

#include <QStackedWidget>

namespace vantro::test {

class ShellContextTest : public StoreTest, protected FakePlatformServices {
protected:
    ShellContextTest()
        : FakePlatformServices(path()) {}

    void SetUp() override {
        StoreTest::SetUp();
        initializeBoxes(*database);
        router = std::make_unique<Router>(stack);
        context = std::make_unique<ScreenContext>(ScreenContext{*registry, *router, toastService, platform});
        router->setContext(context.get());
        router->push(new QWidget, QStringLiteral("/main"));
        stack.resize(1024, 768);
        stack.show();
        box<Site>("siteBox").add(makeRecord<Site>([](Site &s) {
            s.guid = QStringLiteral("s-1");
            s.cguid = QStringLiteral("c-1");
            s.name = QStringLiteral("Main");
            s.isSignedIn = true;
        }));
    }
    void TearDown() override {
        while (stack.count() > 0)
            delete stack.widget(0);
        context.reset();
        router.reset();
        StoreTest::TearDown();
    }

    void addPermission(const QString &guid, const QString &name) {
        box<Permission>("permissionBox").add(makeRecord<Permission>([&](Permission &p) {
            p.guid = guid;
            p.name = name;
        }));
    }
    // A PIN is stored in its hash form, at a low cost.
    std::shared_ptr<User> addUser(const QString &guid, bool signedIn, const QString &pin = {}) {
        auto user = makeRecord<User>([&](User &u) {
            u.guid = guid;
            u.fname = QStringLiteral("F");
            u.sname = QStringLiteral("S");
            u.isSignedIn = signedIn;
            if (!pin.isEmpty())
                u.pin = hashPin(pin, 1000);
        });
        box<User>("userBox").add(user);
        return user;
    }
    void grant(const QString &user, const QString &permission) {
        box<UserPermission>("userPermissionBox").add(makeRecord<UserPermission>([&](UserPermission &l) {
            l.guid = user + QLatin1Char('_') + permission;
            l.userGuid = user;
            l.permissionGuid = permission;
        }));
    }

    ScopedDurationScale fast{0.01};
    QStackedWidget stack;
    RecordingToastSink sink;
    ToastPresenter toastService{sink};
    std::unique_ptr<Router> router;
    std::unique_ptr<ScreenContext> context;
};

} // namespace vantro::test
