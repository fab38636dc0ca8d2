// The sign-in screens over a till's stores (every box open, in a temporary directory), a root stack
// whose other routes are plain pages, toasts recorded, and the stand-in back end on 127.0.0.1.
#pragma once

#include "blocs/store_fixture.h"
#include "components/toast_service.h"
#include "platform/device_info.h"
#include "shell/local_database.h"
#include "shell/placeholder_screen.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "signin/selection_screens.h"
#include "signin/sign_in_screen.h"
#include "support/platform_fakes.h"
#include "support/recording_toast_sink.h"
#include "support/wait.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>

namespace vantro::test {

// Derived tests get a router whose pages live in the stack, a context that hands screens the
// registry, router, toasts and platform, and helpers that fill the boxes or drive the sign-in
// page. The helpers need SetUp to have run, as they use the database and router made there.
class SignInFixture : public StoreTest, protected FakePlatformServices {
protected:
    // StoreTest is the first base and so is already built when path() is called for the second
    // one.
    SignInFixture()
        : FakePlatformServices(path()) {}

    // The order matters: the base opens the database that initializeBoxes needs, and the router
    // must exist before the context that refers to it. The router then gets a plain pointer to the
    // context, which the fixture keeps alive.
    void SetUp() override {
        StoreTest::SetUp();
        initializeBoxes(*database);
        router = std::make_unique<Router>(stack);
        context = std::make_unique<ScreenContext>(ScreenContext{*registry, *router, toasts, platform});
        router->setContext(context.get());
        router->addRoute(QStringLiteral("/sign-in"),
                         [](const ScreenContext &context) -> QWidget * { return new SignInScreen(context); });
        for (const char *name : {"/onboarding", "/loading", "/switch"}) {
            // Captures name by value. It points to a string literal, so it stays valid when the
            // factory runs long after this loop has ended.
            router->addRoute(QString::fromLatin1(name), [name](const ScreenContext &) -> QWidget * {
                return new PlaceholderScreen(QString::fromLatin1(name));
            });
        }
        stack.resize(1024, 768);
    }
    void TearDown() override {
        // Deleting a page also takes it out of the stack, so the count falls to zero. Pages go
        // first because they were built with a context that refers to the router and the stores,
        // which are torn down next.
        while (stack.count() > 0)
            delete stack.widget(0);
        router.reset();
        StoreTest::TearDown();
    }

    SignInScreen &openSignIn() {
        auto *screen = qobject_cast<SignInScreen *>(router->pushNamed(QStringLiteral("/sign-in")));
        stack.show();
        return *screen;
    }

    // With three pages it reads index 2. An index out of range gives an empty string, so an empty
    // router matches no real route.
    QString topRoute() const { return router->routeNames().value(router->depth() - 1); }

    // Returns false when the time runs out, leaving it to the caller to assert.
    bool routedTo(const QString &route, int timeoutMs = 15000) {
        return test::waitFor([&] { return topRoute() == route; }, timeoutMs);
    }

    // Signs in on the sign-in page as the demo business's manager, by e-mail and password, picks
    // `location`, and waits until the loading page has reached "/home".
    void signInAsTheDemoManager(const QString &location = QStringLiteral("Stellenbosch Deli")) {
        auto *screen = qobject_cast<SignInScreen *>(router->pushNamed(QStringLiteral("/sign-in")));
        ASSERT_NE(screen, nullptr);
        stack.show();
        QCoreApplication::processEvents();
        screen->findChild<QLineEdit *>(QStringLiteral("emailField"))
            ->setText(QStringLiteral("thandi@karooprovisions.example"));
        screen->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(QStringLiteral("KarooDemo1"));
        QTest::mouseClick(screen->findChild<QWidget *>(QStringLiteral("signInButton")), Qt::LeftButton);
        // The screen could be deleted while events run during the wait. The guard then turns null
        // and is tested before the raw pointer is used.
        QPointer<SignInScreen> guard(screen);
        ASSERT_TRUE(test::waitFor([&] { return guard && screen->findChild<SiteSelectionScreen *>(); }, 15000));
        auto *picker = screen->findChild<SiteSelectionScreen *>();
        QWidget *row = nullptr;
        // Rows share one object name, so the wanted one is known by its label text. The match must
        // be exact, and if several rows carry it, the last one found is taken.
        for (QWidget *candidate : picker->findChildren<QWidget *>(QStringLiteral("pickerRow")))
            for (QLabel *label : candidate->findChildren<QLabel *>())
                if (label->text() == location)
                    row = candidate;
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton);
        QTest::mouseClick(picker->findChild<QWidget *>(QStringLiteral("continueButton")), Qt::LeftButton);
        ASSERT_TRUE(routedTo(QStringLiteral("/loading")));
        // SetUp adds no "/home" route and gives "/loading" a plain page, so a test calling this
        // must first provide routes that lead there. Loading gets a longer limit, and a failure
        // prints the route it stuck on.
        ASSERT_TRUE(routedTo(QStringLiteral("/home"), 60000)) << topRoute().toStdString();
    }

    // Pass std::nullopt for a company without an OnBoarded value. The name follows from the guid:
    // "c1" becomes "Company c1".
    std::shared_ptr<Company> storeCompany(const QString &guid, std::optional<qint64> onBoarded = 1) {
        auto company = makeRecord<Company>([&](Company &c) {
            c.guid = guid;
            c.name = QStringLiteral("Company ") + guid;
            c.live = 1;
            c.OnBoarded = onBoarded;
        });
        database->box<Company>(QStringLiteral("companyBox")).add(company);
        return company;
    }
    std::shared_ptr<User> storeUser(const QString &guid, bool signedIn = false) {
        auto user = makeRecord<User>([&](User &u) {
            u.guid = guid;
            u.isSignedIn = signedIn;
        });
        database->box<User>(QStringLiteral("userBox")).add(user);
        return user;
    }
    // The name doubles as the guid, so "Deli" sets both. Without a name the guid is "nameless" and
    // the name stays unset; two such sites would share a guid.
    std::shared_ptr<Site> storeSite(std::optional<QString> name, bool signedIn = false, qint64 live = 1) {
        auto site = makeRecord<Site>([&](Site &s) {
            s.guid = name.value_or(QStringLiteral("nameless"));
            s.name = name;
            s.live = live;
            s.isSignedIn = signedIn;
        });
        database->box<Site>(QStringLiteral("siteBox")).add(site);
        return site;
    }
    void storeCheckSum() {
        database->box<CheckSum>(QStringLiteral("checkSumBox")).add(std::make_shared<CheckSum>());
    }

    // Members are destroyed in reverse order, so the stack outlives the router built on it, and
    // the sink outlives the presenter that is given it.
    QStackedWidget stack;
    RecordingToastSink sink;
    ToastPresenter toasts{sink};
    std::unique_ptr<Router> router;
    std::unique_ptr<ScreenContext> context;
};

} // namespace vantro::test
