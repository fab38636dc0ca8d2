// The sign-in screen's dialogs under the keyboard and the mouse, on a till used before (signed-out
// users, sites and companies stored): keys typed while a dialog is up stay in it, the focus comes
// back to the form when it closes, a tap beside a confirmation cancels it, and a second factor
// entered while nobody is signed in is not met by a forced sign-out.
#include "components/dialog_presenter.h"
#include "shell/invalid_session.h"
#include "signin/password_reset_screen.h"
#include "signin/selection_screens.h"
#include "signin/two_factor_screens.h"
#include "signin_fixture.h"
#include "support/backend_data.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QPointer>

using namespace vantro;

namespace {

const QByteArray kTwoSitesAnswer =
    R"({"company":[{"guid":"c1","name":"Acme","live":1,"OnBoarded":1}],"user":{"guid":"u1","fname":"Ann"},)"
    R"("sites":[{"guid":"s1","name":"Main","live":1},{"guid":"s2","name":"Branch","live":1}],"technicians":0})";

class SignInDialogsTest : public test::SignInFixture {
protected:
    SignInScreen &openActiveForm() {
        SignInScreen &screen = openSignIn();
        stack.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&stack));
        QCoreApplication::processEvents();
        return screen;
    }
    template <class W = QWidget> static W *part(QWidget &parent, const char *name) {
        return parent.findChild<W *>(QString::fromLatin1(name));
    }
    // Keys as the keyboard sends them: to the window, which hands them to its focus widget.
    void press(Qt::Key key) {
        QTest::keyClick(stack.windowHandle(), key);
        QCoreApplication::processEvents();
    }
    void type(const QString &text) {
        for (const QChar ch : text)
            QTest::keyClick(stack.windowHandle(), ch.toLatin1());
        QCoreApplication::processEvents();
    }
    QWidget *focused() const { return stack.focusWidget(); }
    int requests(const char *method, const char *path) {
        return int(backend.requests(QString::fromLatin1(method), QString::fromLatin1(path)).size());
    }
    static int openDialogs(QWidget &screen) {
        int open = 0;
        for (DialogLayer *layer : screen.findChildren<DialogLayer *>())
            open += !layer->isFinished();
        return open;
    }
};

TEST_F(SignInDialogsTest, KeysTypedUnderTheLocationChooserStayInIt) {
    backend.addSignInEndpoints();
    backend.route(QStringLiteral("POST"), QStringLiteral("/authenticate"),
                  test::Answer::json(200, kTwoSitesAnswer));
    SignInScreen &screen = openActiveForm();
    QPointer<SignInScreen> guard(&screen);
    part<QLineEdit>(screen, "emailField")->setText(QStringLiteral("ann@example.com"));
    auto *password = part<QLineEdit>(screen, "passwordField");
    password->setText(QStringLiteral("pw"));
    password->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return guard && screen.findChild<SiteSelectionScreen *>(); }, 15000));
    QTest::qWait(50);
    auto *picker = screen.findChild<SiteSelectionScreen *>();
    DialogLayer *layer = topDialog(&screen);
    ASSERT_EQ(layer->content(), picker);
    // The chooser has the focus: its main button, as it has no field.
    EXPECT_EQ(focused(), part(*picker, "continueButton"));

    // Typing and Enter again: nothing reaches the password field, no second sign-in is sent and
    // no second chooser stacks; Enter presses the chooser's own "Continue".
    type(QStringLiteral("xyz"));
    press(Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return !sink.toasts.empty(); }, 15000));
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("No Location Selected"));
    EXPECT_EQ(password->text(), QStringLiteral("pw"));
    EXPECT_EQ(requests("POST", "/authenticate"), 1);
    EXPECT_EQ(screen.findChildren<SiteSelectionScreen *>().size(), 1);

    // Tab goes round the chooser's controls and never leaves it.
    for (int i = 0; i < 8; ++i) {
        press(Qt::Key_Tab);
        EXPECT_TRUE(layer->isAncestorOf(focused())) << i;
    }
}

TEST_F(SignInDialogsTest, SpaceBehindThePasswordResetDialogOpensNoOther) {
    storeCompany(QStringLiteral("c1"));
    storeUser(QStringLiteral("u0"));
    SignInScreen &screen = openActiveForm();
    auto *forgot = part(screen, "forgotPasswordButton");
    QTest::mouseClick(forgot, Qt::LeftButton);
    QCoreApplication::processEvents();
    auto *reset = screen.findChild<PasswordResetScreen *>();
    ASSERT_NE(reset, nullptr);
    auto *resetEmail = part<QLineEdit>(*reset, "emailField");
    EXPECT_EQ(focused(), resetEmail);

    type(QStringLiteral("a b"));
    press(Qt::Key_Space);
    EXPECT_EQ(screen.findChildren<PasswordResetScreen *>().size(), 1);
    EXPECT_EQ(openDialogs(screen), 1);
    EXPECT_TRUE(resetEmail->text().startsWith(QStringLiteral("a b")));
    EXPECT_EQ(part<QLineEdit>(screen, "emailField")->text(), QString());

    // Closed, the form has the focus back where it was.
    QTest::mouseClick(part(*reset, "closeButton"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(openDialogs(screen), 0);
    EXPECT_EQ(focused(), forgot);
}

TEST_F(SignInDialogsTest, ATapBesideTheCompanyChangeConfirmationCancelsIt) {
    storeCompany(QStringLiteral("old"));
    storeUser(QStringLiteral("u0"));
    storeSite(QStringLiteral("Old site"));
    storeCheckSum();
    backend.route(QStringLiteral("POST"), QStringLiteral("/authenticate"),
                  test::Answer::json(200, kTwoSitesAnswer));
    SignInScreen &screen = openActiveForm();
    part<QLineEdit>(screen, "emailField")->setText(QStringLiteral("ann@example.com"));
    part<QLineEdit>(screen, "passwordField")->setText(QStringLiteral("pw"));
    QTest::mouseClick(part(screen, "signInButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return topDialog(&screen) != nullptr; }, 15000));
    DialogLayer *layer = topDialog(&screen);
    ASSERT_EQ(layer->content()->objectName(), QStringLiteral("companyMismatchDialog"));
    // The focus on "Cancel": the data goes only by a deliberate "Continue".
    EXPECT_EQ(focused(), part(*layer, "cancelButton"));

    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::qWait(50);
    EXPECT_EQ(openDialogs(screen), 0);
    EXPECT_EQ(*box<Company>(QStringLiteral("companyBox")).values().at(0)->guid, QStringLiteral("old"));
    EXPECT_EQ(box<CheckSum>(QStringLiteral("checkSumBox")).values().size(), 1u);
    EXPECT_EQ(requests("POST", "/authenticate"), 1);
    EXPECT_EQ(router->routeNames(), QStringList({"/sign-in"}));
}

TEST_F(SignInDialogsTest, ATapBesideTheNewAccountConfirmationCancelsIt) {
    storeCompany(QStringLiteral("old"));
    storeUser(QStringLiteral("u0"));
    storeCheckSum();
    SignInScreen &screen = openActiveForm();
    QTest::mouseClick(part(screen, "createAccountButton"), Qt::LeftButton);
    QCoreApplication::processEvents();
    DialogLayer *layer = topDialog(&screen);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->content()->objectName(), QStringLiteral("deleteConfirmationDialog"));
    EXPECT_EQ(focused(), part(*layer, "cancelButton"));
    // A tap on the card itself keeps it.
    QTest::mouseClick(layer->content(), Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_EQ(topDialog(&screen), layer);

    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::qWait(50);
    EXPECT_EQ(openDialogs(screen), 0);
    EXPECT_EQ(router->routeNames(), QStringList({"/sign-in"}));
    EXPECT_EQ(box<Company>(QStringLiteral("companyBox")).values().size(), 1u);
    EXPECT_EQ(box<CheckSum>(QStringLiteral("checkSumBox")).values().size(), 1u);
}

// Everyone signed out of this till earlier. The code's connection check tests the connection, not
// a session nobody holds: no "/validation" with "null", no invalid-session dialog over the dialog.
TEST_F(SignInDialogsTest, ASecondFactorWhileNobodyIsSignedInIsNotForcedOut) {
    backend.addSignInEndpoints();
    backend.route(
        QStringLiteral("POST"), QStringLiteral("/mfalogin"),
        test::Answer::json(200, R"({"company":[{"guid":"c1","name":"Acme","live":1,"OnBoarded":1}],)"
                                R"("user":{"guid":"u1"},"sites":[{"guid":"s1","name":"Main","live":1}]})"));
    storeUser(QStringLiteral("u0"));
    auto user = storeUser(QStringLiteral("u1"));
    SignInScreen &screen = openActiveForm();
    auto *mfa = new MFAScreen(*context, QStringLiteral("m1"));
    DialogLayer::present(&screen, mfa);
    QCoreApplication::processEvents();
    mfa->codeField()->setText(QStringLiteral("123456"));
    QTest::mouseClick(part(*mfa, "continueButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return topRoute() == QStringLiteral("/loading"); }, 15000));
    EXPECT_EQ(requests("GET", "/health"), 1);
    EXPECT_EQ(requests("GET", "/validation"), 0);
    EXPECT_EQ(invalidSessionModal(), nullptr);
    EXPECT_EQ(user->isSignedIn, true);
}

} // namespace
