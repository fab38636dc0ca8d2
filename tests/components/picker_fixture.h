// The pickers over a till's stores (every box open, in a temporary directory), with a screen
// context, a window to open them in and the stand-in back end on 127.0.0.1.
#pragma once

#include "blocs/store_fixture.h"
#include "components/toast_service.h"
#include "dropdown_fixture.h"
#include "models/permission.h"
#include "models/user_permission.h"
#include "platform/device_info.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "support/platform_fakes.h"
#include "support/recording_toast_sink.h"

#include <QStackedWidget>

namespace vantro::test {

// Builds the surroundings a picker runs in: opened boxes, a router over a stacked widget, and a
// screen context made of registry, router, toasts and platform. SetUp follows the order of
// dependence, and TearDown drops the router before the stores. Tests fill the boxes through signIn
// and product, hand lists to pickers through fixedLoader, and read messages back from the sink.
class PickerTest : public StoreTest, protected FakePlatformServices {
protected:
    PickerTest()
        : FakePlatformServices(path()) {}

    void SetUp() override {
        StoreTest::SetUp();
        initializeBoxes(*database);
        router = std::make_unique<Router>(stack);
        context = std::make_unique<ScreenContext>(ScreenContext{*registry, *router, toastPresenter, platform});
        // The context is built from the router, so the pointer back can be set only once both
        // exist; the fixture keeps owning the context.
        router->setContext(context.get());
    }
    void TearDown() override {
        // The context is still alive here, so the router's raw pointer to it stays valid while the
        // router is destroyed.
        router.reset();
        StoreTest::TearDown();
    }

    // A signed-in site and cashier, who holds "Allow Sale" when `maySell`.
    void signIn(bool maySell) {
        box<Site>("siteBox").add(makeRecord<Site>([](Site &s) {
            s.guid = QStringLiteral("s-1");
            s.cguid = QStringLiteral("c-1");
            s.name = QStringLiteral("Main");
            s.isSignedIn = true;
        }));
        box<User>("userBox").add(makeRecord<User>([](User &u) {
            u.guid = QStringLiteral("u-1");
            u.fname = QStringLiteral("Ann");
            u.sname = QStringLiteral("Lee");
            u.isSignedIn = true;
        }));
        box<Permission>("permissionBox").add(makeRecord<Permission>([](Permission &p) {
            p.guid = QStringLiteral("p-sale");
            p.name = QStringLiteral("Allow Sale");
        }));
        // Without this link the permission record still exists, so a test can grant the right
        // later by adding the link alone.
        if (maySell)
            box<UserPermission>("userPermissionBox").add(makeRecord<UserPermission>([](UserPermission &l) {
                l.guid = QStringLiteral("u-1_p-sale");
                l.userGuid = QStringLiteral("u-1");
                l.permissionGuid = QStringLiteral("p-sale");
            }));
    }

    // The record is only built, not stored; a test that needs it found in productBox adds it there
    // itself.
    std::shared_ptr<Product> product(const QString &guid, std::optional<QString> name, qint64 type,
                                      std::optional<double> sell = 10.0) {
        return makeRecord<Product>([&](Product &p) {
            p.guid = guid;
            p.name = std::move(name);
            p.type = type;
            p.sell = sell;
            p.live = QStringLiteral("1");
        });
    }

    QStackedWidget stack;
    RecordingToastSink sink;
    ToastPresenter toastPresenter{sink};
    std::unique_ptr<Router> router;
    std::unique_ptr<ScreenContext> context;
};

template <class R> RecordLoader<R> fixedLoader(std::vector<std::shared_ptr<R>> records) {
    return [records]() -> QCoro::Task<std::vector<std::shared_ptr<R>>> {
        // The records travel as a parameter, which the coroutine frame copies. A capture would
        // live in the closure object and could be gone by the time the task resumes.
        return [](std::vector<std::shared_ptr<R>> records) -> QCoro::Task<std::vector<std::shared_ptr<R>>> {
            co_return records;
        }(records);
    };
}

} // namespace vantro::test
