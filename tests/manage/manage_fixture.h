// A signed-in till's stores (every box open, in a temporary directory) for the list and editor
// screens: company "c1", site "s1", a signed-in user "u1", the local configuration, empty change stamps, the
// stand-in back end answering the health and session checks, a root stack to show screens on, recorded toasts
// and the kit's pauses shortened.
#pragma once

#include "blocs/store_fixture.h"
#include "components/toast_service.h"
#include "models/permission.h"
#include "models/user_permission.h"
#include "net/http_client.h"
#include "platform/durations.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "support/platform_fakes.h"
#include "support/recording_toast_sink.h"
#include "support/wait.h"

#include <QStackedWidget>
#include <QTest>

namespace vantro::test {

class ManageFixture : public StoreTest, protected FakePlatformServices {
protected:
    ManageFixture()
        : FakePlatformServices(path()) {}

    void SetUp() override {
        StoreTest::SetUp();
        initializeBoxes(*database);
        router = std::make_unique<Router>(stack);
        context = std::make_unique<ScreenContext>(ScreenContext{*registry, *router, presenter, platform});
        router->setContext(context.get());
        box<Company>(QStringLiteral("companyBox")).add(makeRecord<Company>([](Company &c) {
            c.guid = QStringLiteral("c1");
            c.isSignedIn = true;
        }));
        box<Site>(QStringLiteral("siteBox")).add(makeRecord<Site>([](Site &s) {
            s.guid = QStringLiteral("s1");
            s.name = QStringLiteral("Main");
            s.isSignedIn = true;
        }));
        user = makeRecord<User>([](User &u) {
            u.guid = QStringLiteral("u1");
            u.isSignedIn = true;
        });
        box<User>(QStringLiteral("userBox")).add(user);
        // As a signed-in till has them: its configuration and its copy of the change stamps.
        box<VLocalConfig>(QStringLiteral("localConfigBox")).add(std::make_shared<VLocalConfig>());
        box<CheckSum>(QStringLiteral("checkSumBox")).add(makeRecord<CheckSum>([](CheckSum &c) {
            c.cguid = QStringLiteral("c1");
            c.sguid = QStringLiteral("s1");
        }));
        backend.route(QStringLiteral("GET"), QStringLiteral("/health"), Answer::json(200, "{}"));
        backend.route(QStringLiteral("GET"), QStringLiteral("/validation"), Answer::json(200, "{}"));
        backend.addReadEndpoints();
        backend.addWriteEndpoints();
        stack.resize(1400, 800);
    }
    void TearDown() override {
        // Sends a screen started (a setting written on opening, say) end before the stores go, so
        // that no request is cut off half-way on a slow machine.
        EXPECT_TRUE(test::waitFor([this] { return registry->sendsInFlight().size() == 0; }, 20000));
        while (stack.count() > 0)
            delete stack.widget(0);
        // Reads a screen started end too: their answers are written into the stores.
        test::waitFor([] { return httpRequestsInFlight() == 0; }, 20000);
        QTest::qWait(20);
        router.reset();
        StoreTest::TearDown();
    }

    // Gives the signed-in user the permission of that name.
    void grant(const QString &name) {
        const QString guid = QStringLiteral("p-") + name;
        box<Permission>(QStringLiteral("permissionBox")).add(makeRecord<Permission>([&](Permission &p) {
            p.guid = guid;
            p.name = name;
        }));
        box<UserPermission>(QStringLiteral("userPermissionBox"))
            .add(makeRecord<UserPermission>([&](UserPermission &l) {
                l.guid = QStringLiteral("up-") + name;
                l.userGuid = QStringLiteral("u1");
                l.permissionGuid = guid;
            }));
    }
    // Shows the widget on the root stack at that width.
    template <class W> W *show(W *widget, int width = 1400) {
        stack.addWidget(widget);
        stack.setCurrentWidget(widget);
        stack.resize(width, 800);
        stack.show();
        QCoreApplication::processEvents();
        return widget;
    }
    std::vector<QString> paths(const QString &method) const {
        std::vector<QString> out;
        for (const auto &request : backend.requests())
            if (request.method == method)
                out.push_back(request.path);
        return out;
    }

    ScopedDurationScale fast{0.01};
    QStackedWidget stack;
    RecordingToastSink sink;
    ToastPresenter presenter{sink};
    std::unique_ptr<Router> router;
    std::unique_ptr<ScreenContext> context;
    std::shared_ptr<User> user;
};

} // namespace vantro::test
