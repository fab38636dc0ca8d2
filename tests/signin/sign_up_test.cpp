// The sign-up page and the password reset dialog: the checks before any request, the live
// mismatch text, the form as sent, each answer's outcome, and the busy flag after every answer.
#include "components/dialog_presenter.h"
#include "signin/password_reset_screen.h"
#include "signin/sign_up_screen.h"
#include "signin_fixture.h"
#include "support/wait.h"

#include <QLabel>
#include <QLineEdit>

using namespace vantro;

namespace {

class SignUpTest : public test::SignInFixture {
protected:
    // Pushes a ready-made page, because SetUp registers no factory for "/sign-up". Events are
    // processed after show so that the page is laid out before a test clicks at widget positions.
    SignUpScreen &openSignUp() {
        auto *page = new SignUpScreen(*context);
        router->push(page, QStringLiteral("/sign-up"));
        stack.show();
        QCoreApplication::processEvents();
        return *page;
    }
    // The ASSERT needs a function that returns void and leaves only this helper, so a wrong field
    // name is reported by name while the calling test carries on.
    static void set(QWidget &page, const char *name, const QString &text) {
        auto *field = page.findChild<QLineEdit *>(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr) << name;
        field->setText(text);
    }
    // Leaves a form that passes the checks, which tests then spoil one field at a time. The values
    // hold &, +, = and spaces on purpose: these have a meaning in form encoding, so a value sent
    // without escaping would arrive changed.
    static void fillAll(QWidget &page) {
        set(page, "firstNameField", QStringLiteral("Ann"));
        set(page, "lastNameField", QStringLiteral("Dlamini"));
        set(page, "businessNameField", QStringLiteral("Ann's Cafe & Co"));
        set(page, "emailField", QStringLiteral("ann+shop@example.com"));
        set(page, "passwordField", QStringLiteral("p&ss=1"));
        set(page, "confirmPasswordField", QStringLiteral("p&ss=1"));
    }
    // Looks for any QWidget, so it works for buttons of any widget class. The click goes to the
    // centre of the widget, as no position is given.
    static void press(QWidget &page, const char *name) {
        auto *button = page.findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void answerSignUp(test::Answer answer) {
        backend.route(QStringLiteral("POST"), QStringLiteral("/signup"), answer);
    }
    // Gives an empty string when no dialog is up, so a title comparison fails as a normal
    // expectation instead of dereferencing null.
    QString shownTitle(QWidget &page) {
        DialogLayer *layer = topDialog(&page);
        return layer ? layer->content()->findChild<QLabel *>(QStringLiteral("confirmationTitle"))->text() : QString();
    }
};

// One spoiled form: the confirmation replaces the one from fillAll, then the named field is
// cleared, and the title is that of the toast expected.
struct CheckCase {
    const char *emptyField; // "" : none
    const char *confirmation;
    const char *title;
};

// Uses WithParamInterface rather than TestWithParam, which would bring in a second testing::Test
// base beside the fixture's own.
class SignUpCheckTest : public SignUpTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(SignUpCheckTest, CatchesTheFormBeforeAnyRequest) {
    SignUpScreen &page = openSignUp();
    fillAll(page);
    set(page, "confirmPasswordField", QString::fromUtf8(GetParam().confirmation));
    // Tests the first character: "" starts with the terminating zero, so no field is cleared for
    // that row.
    if (*GetParam().emptyField)
        set(page, GetParam().emptyField, QString());
    press(page, "createAccountButton");
    // There is no wait here, so the toast must already exist when the click returns. It is an
    // ASSERT because the next line indexes the first toast.
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, QString::fromLatin1(GetParam().title));
    EXPECT_FALSE(page.isBusy());
    EXPECT_TRUE(backend.requests().empty());
}

// The rows also fix the order of the checks. The third has both an empty first name and a
// differing confirmation and expects the validation title, so missing fields win over a mismatch.
// An empty confirmation counts as a missing field too; only a full form with "other" against
// "p&ss=1" reaches the mismatch title.
INSTANTIATE_TEST_SUITE_P(Forms, SignUpCheckTest,
                         ::testing::Values(CheckCase{"businessNameField", "p&ss=1", "Validation Error"},
                                           CheckCase{"emailField", "p&ss=1", "Validation Error"},
                                           CheckCase{"firstNameField", "other", "Validation Error"},
                                           CheckCase{"", "", "Validation Error"},
                                           CheckCase{"", "other", "Password Mismatch"}));

// Walks the pair through abc with nothing, abc with abd, and abc with abc: no text, the text, and
// no text again.
TEST_F(SignUpTest, MismatchTextFollowsBothPasswordFields) {
    SignUpScreen &page = openSignUp();
    auto *label = page.findChild<QLabel *>(QStringLiteral("mismatchText"));
    set(page, "passwordField", QStringLiteral("abc"));
    // An empty confirmation is not yet a mismatch, so the user sees no complaint before starting
    // on the second field.
    EXPECT_TRUE(page.mismatchText().isEmpty());
    set(page, "confirmPasswordField", QStringLiteral("abd"));
    EXPECT_EQ(page.mismatchText(), QStringLiteral("Passwords do not match"));
    EXPECT_EQ(label->text(), QStringLiteral("Passwords do not match"));
    set(page, "confirmPasswordField", QStringLiteral("abc"));
    EXPECT_TRUE(label->text().isEmpty());
    // One eye shows both fields.
    press(page, "confirmPasswordEye");
    // The eye clicked belongs to the confirmation, yet the first password must turn readable as
    // well.
    EXPECT_EQ(page.findChild<QLineEdit *>(QStringLiteral("passwordField"))->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(page.findChild<QLineEdit *>(QStringLiteral("confirmPasswordField"))->echoMode(), QLineEdit::Normal);
}

TEST_F(SignUpTest, SendsTheFormAndShowsTheCreatedDialog) {
    answerSignUp(test::Answer::json(200, R"({"message":"ok"})"));
    SignUpScreen &page = openSignUp();
    fillAll(page);
    press(page, "createAccountButton");
    // The answer arrives through the event loop, so the dialog is waited for, and the test stops
    // here if it does not come.
    ASSERT_TRUE(test::waitFor([&] { return topDialog(&page) != nullptr; }, 15000));
    EXPECT_EQ(shownTitle(page), QStringLiteral("Account Created Successfully"));
    EXPECT_FALSE(page.isBusy());
    const auto sent = backend.requests(QStringLiteral("POST"), QStringLiteral("/signup"));
    ASSERT_EQ(sent.size(), 1u);
    // The whole form is compared, so an added, lost or altered field fails the test. The values
    // must come back exactly as typed: a bare & in "p&ss=1" would split the pair, and a bare + in
    // the e-mail would decode to a space. The cellnumber key is expected even though its value is
    // empty.
    EXPECT_EQ(sent[0].form, (test::TextPairs{{"fname", "Ann"},
                                             {"sname", "Dlamini"},
                                             {"company_name", QStringLiteral("Ann's Cafe & Co")},
                                             {"cellnumber", ""},
                                             {"email", "ann+shop@example.com"},
                                             {"password", "p&ss=1"},
                                             {"os", "macos"}}));
    // Only the start is compared, which leaves room for a charset after the media type.
    EXPECT_TRUE(sent[0].header("Content-Type").startsWith("application/x-www-form-urlencoded"));
    EXPECT_TRUE(log.contains(QStringLiteral("API call status: 200")));
    // The password must not reach the log. The status line checked just before shows that the call
    // was logged, so this loop does not pass merely because the log is empty.
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("p&ss"))) << line.toStdString();
}

// A 301 answer is read as "this account exists" and ends in a dialog, not in a toast or a followed
// redirect.
TEST_F(SignUpTest, ExistingAccountDialogLeadsToAFreshSignIn) {
    answerSignUp(test::Answer::json(301, "{}"));
    SignUpScreen &page = openSignUp();
    fillAll(page);
    press(page, "createAccountButton");
    ASSERT_TRUE(test::waitFor([&] { return topDialog(&page) != nullptr; }, 15000));
    EXPECT_EQ(shownTitle(page), QStringLiteral("Account Already Exists"));
    // Taken before the click, so that depth + 1 proves sign-in was pushed on top of the sign-up
    // page and did not replace it.
    const int depth = router->depth();
    press(*topDialog(&page)->content(), "continueButton");
    EXPECT_EQ(router->depth(), depth + 1);
    EXPECT_EQ(topRoute(), QStringLiteral("/sign-in"));
    EXPECT_NE(qobject_cast<SignInScreen *>(router->top()), nullptr);
}

// The answer is what the back end gives to the sign-up request; the message is the toast text it
// must lead to.
struct SignUpFailureCase {
    test::Answer answer;
    const char *message; // "" : the connection message
};

class SignUpFailureTest : public SignUpTest, public ::testing::WithParamInterface<SignUpFailureCase> {};

TEST_P(SignUpFailureTest, ShowsTheToastAndComesBackIdle) {
    answerSignUp(GetParam().answer);
    SignUpScreen &page = openSignUp();
    fillAll(page);
    press(page, "createAccountButton");
    ASSERT_TRUE(test::waitFor([&] { return !sink.toasts.empty(); }, 15000));
    EXPECT_EQ(sink.toasts[0].title, QStringLiteral("An error occurred."));
    // A dropped connection is checked only for the word "connection", so its exact wording may
    // change; the other rows compare the full text.
    if (*GetParam().message)
        EXPECT_EQ(sink.toasts[0].message, QString::fromUtf8(GetParam().message));
    else
        EXPECT_TRUE(sink.toasts[0].message.contains(QStringLiteral("connection")));
    // A page left busy after a failure would keep the user from trying again, so the flag must be
    // down once the toast has shown.
    EXPECT_FALSE(page.isBusy());
    EXPECT_EQ(topDialog(&page), nullptr);
}

// The first row is a 200 that still counts as a failure, so the status alone does not decide
// success; the body does too. The 429 row shows the server's plain text unchanged, the 500 row
// falls back to the general message, and the last gets no HTTP answer at all.
INSTANTIATE_TEST_SUITE_P(
    Answers, SignUpFailureTest,
    ::testing::Values(
        SignUpFailureCase{test::Answer::json(200, R"({"mfa":[{"mfa":0}]})"),
                    "We were not able to create your account, please try again."},
        SignUpFailureCase{test::Answer::text(429, "Too many sign-ups"), "Too many sign-ups"},
        SignUpFailureCase{test::Answer::json(500, "{}"), "We were not able to create your account, please try again."},
        SignUpFailureCase{test::Answer::drop(), ""}));

// The stand-in's sign-up: a new account that then signs in and goes to onboarding.
TEST_F(SignUpTest, NewAccountOfTheStandInSignsIn) {
    // One fixed answer would not do here, since the account made by the sign-up has to be accepted
    // by the sign-in that follows.
    backend.addSignInEndpoints();
    SignUpScreen &page = openSignUp();
    fillAll(page);
    press(page, "createAccountButton");
    ASSERT_TRUE(test::waitFor([&] { return topDialog(&page) != nullptr; }, 15000));
    press(*topDialog(&page)->content(), "continueButton");
    auto *signIn = qobject_cast<SignInScreen *>(router->top());
    ASSERT_NE(signIn, nullptr);
    signIn->findChild<QLineEdit *>(QStringLiteral("emailField"))->setText(QStringLiteral("ann+shop@example.com"));
    signIn->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(QStringLiteral("p&ss=1"));
    press(*signIn, "signInButton");
    EXPECT_TRUE(test::waitFor([&] { return topRoute() == QStringLiteral("/onboarding"); }, 15000));
    // Must hold before values()[0] is read below. The name found there is the one typed on the
    // sign-up form, apostrophe and & included, so it survived the way to the back end and back
    // into the store.
    ASSERT_FALSE(box<Company>(QStringLiteral("companyBox")).isEmpty());
    EXPECT_EQ(box<Company>(QStringLiteral("companyBox")).values()[0]->name, QStringLiteral("Ann's Cafe & Co"));
}

class PasswordResetTest : public SignUpTest {
protected:
    // Presents the dialog over a real sign-in page and keeps that page in host, so tests can ask
    // what lies on top of it after the dialog has closed.
    PasswordResetScreen &openReset() {
        host = router->pushNamed(QStringLiteral("/sign-in"));
        stack.show();
        auto *dialog = new PasswordResetScreen(*context);
        DialogLayer::present(host, dialog);
        return *dialog;
    }
    // Null until openReset has run.
    QWidget *host = nullptr;
};

TEST_F(PasswordResetTest, SentEmailClosesWithItsToast) {
    backend.route(QStringLiteral("POST"), QStringLiteral("/reset_password_email"), test::Answer::json(200, "{}"));
    PasswordResetScreen &dialog = openReset();
    set(dialog, "emailField", QStringLiteral("ann+1@example.com"));
    press(dialog, "sendResetButton");
    ASSERT_TRUE(test::waitFor([&] { return !sink.toasts.empty(); }, 15000));
    EXPECT_EQ(sink.toasts[0].title, QStringLiteral("Password Reset Email Sent Successfully"));
    EXPECT_EQ(sink.toasts[0].type, ToastType::Success);
    // Waited for separately, because the dialog may still be closing when the toast is recorded.
    EXPECT_TRUE(test::waitFor([&] { return topDialog(host) == nullptr; }, 15000));
    const auto sent = backend.requests(QStringLiteral("POST"), QStringLiteral("/reset_password_email"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].form, (test::TextPairs{{"email", "ann+1@example.com"}}));
}

struct ResetCase {
    test::Answer answer;
    const char *message; // "" : the connection message
};

class PasswordResetFailureTest : public PasswordResetTest, public ::testing::WithParamInterface<ResetCase> {};

// After a failure the same dialog must still be open, idle and holding the typed address, so the
// user can correct it and send again.
TEST_P(PasswordResetFailureTest, StaysOpenAndIdle) {
    backend.route(QStringLiteral("POST"), QStringLiteral("/reset_password_email"), GetParam().answer);
    PasswordResetScreen &dialog = openReset();
    set(dialog, "emailField", QStringLiteral("nobody@example.com"));
    press(dialog, "sendResetButton");
    // Checked right after the click, before waiting for the answer; together with the later check
    // it shows the flag going up and coming down.
    EXPECT_TRUE(dialog.isBusy());
    ASSERT_TRUE(test::waitFor([&] { return !sink.toasts.empty(); }, 15000));
    EXPECT_EQ(sink.toasts[0].title, QStringLiteral("An error occurred"));
    if (*GetParam().message)
        EXPECT_EQ(sink.toasts[0].message, QString::fromUtf8(GetParam().message));
    else
        EXPECT_TRUE(sink.toasts[0].message.contains(QStringLiteral("connection")));
    EXPECT_FALSE(dialog.isBusy());
    EXPECT_EQ(topDialog(host)->content(), &dialog);
    EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("emailField"))->text(), QStringLiteral("nobody@example.com"));
}

// A 404 has its own message about the unknown e-mail, a 500 gets the general one, and a dropped
// connection the connection text.
INSTANTIATE_TEST_SUITE_P(
    Answers, PasswordResetFailureTest,
    ::testing::Values(ResetCase{test::Answer::json(404, "{}"),
                                "We can't find an account matching the email provided, please try again."},
                      ResetCase{test::Answer::json(500, "{}"), "Something went wrong, please try again."},
                      ResetCase{test::Answer::drop(), ""}));

// No route is set for the reset request, as closing by the cross must not send one.
TEST_F(PasswordResetTest, CrossClosesWithoutARequest) {
    PasswordResetScreen &dialog = openReset();
    press(dialog, "closeButton");
    EXPECT_TRUE(test::waitFor([&] { return topDialog(host) == nullptr; }, 15000));
    EXPECT_TRUE(backend.requests().empty());
}

} // namespace
