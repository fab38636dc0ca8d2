// Permission checks and the manager PIN checks over real boxes, with the stand-in back end's
// /managerpins on 127.0.0.1.
#include "blocs/store_fixture.h"
#include "blocs/user_permission_bloc.h"
#include "components/v_text_fields.h"
#include "models/permission.h"
#include "models/pin_hash.h"
#include "models/user_permission.h"
#include "platform/uncaught.h"
#include "shell/permissions.h"
#include "support/busy_global_pool.h"
#include "support/recording_toast_sink.h"
#include "support/wait.h"

#include <QApplication>
#include <QPointer>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <optional>

using namespace vantro;

namespace {

// Checks that a permission question is answered by joining three boxes: the user, the link that
// holds a user guid and a permission guid, and the permission found by name. SetUp stores the
// permissions and one site, and each test adds its users and grants before it asks. The PIN tests
// go the same way through managers holding "p-manager", then look at the answer, the log and the
// form in which the PIN is stored afterwards.
class PermissionTest : public test::StoreTest {
protected:
    // The base set-up comes first because it makes the database, and both boxes must be open
    // before addPermission writes to one of them.
    void SetUp() override {
        StoreTest::SetUp();
        database->openBox<Permission>("permissionBox");
        database->openBox<UserPermission>("userPermissionBox");
        addPermission("p-sale", "Allow Sale");
        addPermission("p-pin", "Require Manager PIN");
        addPermission("p-manager", "Manager Actions");
        box<Site>("siteBox").add(test::makeRecord<Site>([](Site &s) {
            s.guid = QStringLiteral("s-1");
            s.cguid = QStringLiteral("c-1");
            s.name = QStringLiteral("Main");
            s.isSignedIn = true;
        }));
    }

    // Grants refer to the guid while the checks ask by name, so a test uses "p-sale" in one place
    // and "Allow Sale" in the other.
    void addPermission(const char *guid, const char *name) {
        box<Permission>("permissionBox").add(test::makeRecord<Permission>([&](Permission &p) {
            p.guid = QString::fromLatin1(guid);
            p.name = QString::fromLatin1(name);
        }));
    }
    // An empty pin leaves the field unset, which lets a test store a PIN form of its own
    // afterwards; any other pin is stored as its hash.
    std::shared_ptr<User> addUser(const char *guid, bool signedIn, bool technician = false,
                                  const QString &pin = {}) {
        auto user = test::makeRecord<User>([&](User &u) {
            u.guid = QString::fromLatin1(guid);
            u.fname = QStringLiteral("F");
            u.sname = QStringLiteral("S");
            u.isSignedIn = signedIn;
            u.technician = technician;
            if (!pin.isEmpty())
                u.pin = hashPin(pin, 1000);
        });
        box<User>("userBox").add(user);
        return user;
    }
    // The link's guid is built from both sides, as in "u-1_p-sale". Neither side is looked up
    // here, so a mistyped guid makes a link that matches nothing.
    void grant(const char *user, const char *permission) {
        box<UserPermission>("userPermissionBox").add(test::makeRecord<UserPermission>([&](UserPermission &l) {
            l.guid = QString::fromLatin1(user) + QLatin1Char('_') + QString::fromLatin1(permission);
            l.userGuid = QString::fromLatin1(user);
            l.permissionGuid = QString::fromLatin1(permission);
        }));
    }
    void serveManagerPins(const QByteArray &entries) {
        backend.route(QStringLiteral("GET"), QStringLiteral("/managerpins"),
                      test::Answer::json(200, "{\"manager_pins\":" + entries + "}"));
    }
    void backEndDown() {
        backend.route(QStringLiteral("GET"), QStringLiteral("/managerpins"), test::Answer::json(500, "{}"));
    }
    // Joins the log into one text, so a match anywhere within a line counts; this suits proving
    // that something was not logged.
    bool logMentions(const QString &text) const { return log.lines().join(QLatin1Char('\n')).contains(text); }
    qsizetype pinRequests() const {
        return qsizetype(backend.requests(QStringLiteral("GET"), QStringLiteral("/managerpins")).size());
    }
};

TEST_F(PermissionTest, TruthTableOfBothChecks) {
    struct Case {
        const char *label;
        bool signedIn, technician;
        std::vector<const char *> granted;
        const char *name;
        // The answers expected from checkPermission and checkPermissionUpdateLive, in that order.
        bool once, live;
    };
    // A technician passes even for a name no permission has. "Require Manager PIN" is the
    // exception: without the grant the one-off check says false while the live one says true, the
    // one row where the two differ.
    const std::vector<Case> cases{
        {"granted", true, false, {"p-sale"}, "Allow Sale", true, true},
        {"not granted", true, false, {"p-pin"}, "Allow Sale", false, false},
        {"unknown name", true, false, {"p-sale"}, "Allow Everything", false, false},
        {"name compared exactly", true, false, {"p-sale"}, "allow sale", false, false},
        {"technician, unknown name", true, true, {}, "Allow Everything", true, true},
        {"technician, Require Manager PIN not held", true, true, {}, "Require Manager PIN", false, true},
        {"technician, Require Manager PIN held", true, true, {"p-pin"}, "Require Manager PIN", true, true},
        {"nobody signed in", false, true, {"p-sale"}, "Allow Sale", false, false},
    };
    for (const auto &c : cases) {
        // Without clearing, the first row's "p-sale" grant to u-1 would still stand and turn "not
        // granted" into a pass.
        box<User>("userBox").clear();
        box<UserPermission>("userPermissionBox").clear();
        // This user holds "p-sale" but is not signed in, so a check that took anybody's link for
        // the signed-in user's would fail the "not granted" row.
        addUser("other", false);
        grant("other", "p-sale");
        addUser("u-1", c.signedIn, c.technician);
        for (const char *p : c.granted)
            grant("u-1", p);
        EXPECT_EQ(checkPermission(*registry, QString::fromLatin1(c.name)), c.once) << c.label;
        EXPECT_EQ(checkPermissionUpdateLive(*registry, QString::fromLatin1(c.name), nullptr, {}), c.live)
            << c.label;
    }
}

TEST_F(PermissionTest, LiveCheckRedrawsItsCallerWhenALinkIsAdded) {
    addUser("u-1", true);
    QObject caller;
    int redraws = 0;
    bool shown = false;
    // Asks again from inside the callback, as a redrawn widget would, and passes an empty callback
    // for the same caller.
    const auto redraw = [&] {
        ++redraws;
        shown = checkPermissionUpdateLive(*registry, QStringLiteral("Allow Sale"), &caller, {});
    };
    shown = checkPermissionUpdateLive(*registry, QStringLiteral("Allow Sale"), &caller, redraw);
    // Were the same caller subscribed twice, the single link added below would make redraws 2
    // instead of 1.
    checkPermissionUpdateLive(*registry, QStringLiteral("Allow Sale"), &caller, redraw); // subscribed once
    EXPECT_FALSE(shown);
    test::runTask(registry->get<UserPermissionBloc>().createUserPermissionEditor("u-1", "p-sale"));
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(
        checkPermission(*registry, QStringLiteral("Allow Users"))); // a one-off check subscribes nobody
}

TEST_F(PermissionTest, LocalManagerCheck) {
    const auto check = [&](const char *pin) { return test::runTask(validateManagerPIN(*registry, pin)); };
    // Signed in and with a matching PIN, but without the manager grant, so "1111" is refused.
    addUser("u-1", true, false, "1111");
    EXPECT_FALSE(hasUsersWithManagerPermission(*registry));
    EXPECT_FALSE(check("1111"));
    EXPECT_TRUE(log.contains("validateManagerPIN: No users found with Manager Actions permission"));
    // This manager is not signed in: the grant decides who may authorize, not the session.
    addUser("m-1", false, false, "4321");
    grant("m-1", "p-manager");
    EXPECT_TRUE(hasUsersWithManagerPermission(*registry));
    EXPECT_TRUE(check("4321"));
    EXPECT_TRUE(log.contains("validateManagerPIN: PIN authorized for user F S"));
    EXPECT_FALSE(check("1111")); // not a manager
    EXPECT_FALSE(check(""));
    // The right PIN with a digit added: a matching beginning is not enough.
    EXPECT_FALSE(check("43210"));
    // Comes last so that it covers the accepted "4321" as well as the refused "43210", which
    // contains it.
    EXPECT_FALSE(logMentions("4321"));
}

// PINs stored by earlier versions (PBKDF2, or in the clear) still pass; a matching one is stored in
// the present form from then on, also in the file, and a manager whose PIN did not match keeps his.
TEST_F(PermissionTest, AnEarlierFormOfAManagersPinPassesAndIsRewritten) {
    const auto older = addUser("m-1", false);
    older->pin = hashPinPbkdf2(QStringLiteral("4321"), 12000);
    older->save();
    const auto clear = addUser("m-2", false);
    clear->pin = QStringLiteral("2468");
    clear->save();
    // A copy, because the field itself is rewritten once "2468" has been accepted.
    const QString untouched = *clear->pin;
    for (const char *manager : {"m-1", "m-2"})
        grant(manager, "p-manager");

    EXPECT_TRUE(test::runTask(validateManagerPIN(*registry, "4321")));
    EXPECT_TRUE(older->pin->startsWith(QStringLiteral("scrypt$65536$"))) << older->pin->toStdString();
    EXPECT_FALSE(pinNeedsRehash(*older->pin));
    EXPECT_EQ(clear->pin, untouched);
    // Now runs against the rewritten hash, showing that it still takes the same PIN and refuses a
    // neighbouring one.
    EXPECT_TRUE(test::runTask(validateManagerPIN(*registry, "4321")));
    EXPECT_FALSE(test::runTask(validateManagerPIN(*registry, "4322")));

    EXPECT_TRUE(test::runTask(validateManagerPIN(*registry, "2468")));
    // Confirms that the copied value was in an earlier form, so the next line can pass only
    // through a rewrite.
    EXPECT_TRUE(pinNeedsRehash(untouched));
    EXPECT_FALSE(pinNeedsRehash(*clear->pin));
    // Closes and reopens the store, so the users read below come from the file and not from the
    // objects changed in memory.
    registry.reset();
    database.reset();
    openDatabase();
    registry = std::make_unique<StoreRegistry>(services());
    for (const auto &user : box<User>("userBox").values()) {
        SCOPED_TRACE(user->guid->toStdString());
        EXPECT_TRUE(user->pin->startsWith(QStringLiteral("scrypt$")));
    }
}

// The hash checks run on the pool: while its only thread is busy the check waits, and the event
// loop goes on meanwhile.
TEST_F(PermissionTest, ManagerPinIsCheckedOffTheEventLoop) {
    addUser("m-1", false, false, "4321");
    grant("m-1", "p-manager");
    QThreadPool pool;
    // With one thread, held by the task below until the semaphore is released, the hash check can
    // only queue.
    pool.setMaxThreadCount(1);
    QSemaphore release;
    pool.start([&release] { release.acquire(); });
    // Stays empty until the check ends, which tells "not finished" from "refused".
    std::optional<bool> result;
    // The coroutine reads its captures through this lambda object, so the lambda is kept in a
    // named variable that outlives the task.
    auto check = [&]() -> QCoro::Task<> { result = co_await validateManagerPIN(*registry, "4321", &pool); };
    auto task = check();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    // Three ticks prove that the event loop kept turning while the check was waiting.
    EXPECT_TRUE(test::waitFor([&] { return ticks >= 3; }, 10000));
    EXPECT_FALSE(result);
    release.release();
    EXPECT_TRUE(test::waitFor([&] { return result.has_value(); }, 10000));
    EXPECT_EQ(result, true);
    // The semaphore is destroyed before the pool, being declared after it, so the task using it
    // must have returned by then.
    pool.waitForDone();
}

// The checks never wait for Qt's global pool, whose threads the raster engine's fills wait for:
// with every one of them busy, a manager's PIN is still checked, and an earlier form rewritten.
TEST_F(PermissionTest, ManagerPinIsCheckedWhileEveryThreadOfTheGlobalPoolIsBusy) {
    const auto older = addUser("m-1", false);
    older->pin = hashPinPbkdf2(QStringLiteral("4321"), 1000);
    older->save();
    addUser("m-2", false, false, "2468");
    for (const char *manager : {"m-1", "m-2"})
        grant(manager, "p-manager");
    // Holds the global pool's threads until the test ends, so the rewrite of m-1's PIN happens
    // under the same load as the checks.
    test::BusyGlobalPool busy;
    EXPECT_TRUE(test::runTask(validateManagerPIN(*registry, "2468")));
    EXPECT_TRUE(test::runTask(validateManagerPIN(*registry, "4321")));
    // Matches neither manager, so a refusal also has to arrive while the pool is busy.
    EXPECT_FALSE(test::runTask(validateManagerPIN(*registry, "1357")));
    EXPECT_FALSE(pinNeedsRehash(*older->pin));
    EXPECT_TRUE(older->checkPin(QStringLiteral("4321")));
}

} // namespace
