// The two-factor dialogs: the answer table, storing a good answer (the technician mark cleared),
// the guard against a second verification, a request without an answer, the focus rules, the QR
// code and the copied identifier, and the demo business's second factor end to end.
#include "components/dialog_presenter.h"
#include "platform/errors.h"
#include "platform/json.h"
#include "signin/selection_screens.h"
#include "signin/two_factor_qr.h"
#include "signin/two_factor_screens.h"
#include "signin_fixture.h"
#include "support/backend_data.h"
#include "support/wait.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

using namespace vantro;

namespace {

// One row of the answer table: an HTTP status and the raw body go into twoFactorFailureText, and
// the title and message of the toast must come out. The members are plain C strings, turned into
// QString only inside the test body.
struct CodeFailureCase {
    int status;
    const char *body;
    const char *title;
    const char *message;
};

// Built on the bare gtest parameter class: the function under test takes a status and a body and
// returns text, so no router, store or back end has to be started.
class TwoFactorFailureTextTest : public ::testing::TestWithParam<CodeFailureCase> {};

TEST_P(TwoFactorFailureTextTest, GivesTheToastOfTheAnswer) {
    const CodeFailureCase &c = GetParam();
    const SignInFailureText text = twoFactorFailureText(c.status, QString::fromUtf8(c.body));
    EXPECT_EQ(text.title, QString::fromUtf8(c.title));
    EXPECT_EQ(text.message, QString::fromUtf8(c.message));
}

// The rows fix how status and body combine. The two 400 rows differ in whether the body names
// mfa_guid beside mfa_code, and get different titles. A JSON body at 429 becomes the reason with
// its code in brackets, a body that is no JSON is shown as it stands, and an empty body at 500
// falls back to a fixed sentence.
INSTANTIATE_TEST_SUITE_P(
    Statuses, TwoFactorFailureTextTest,
    ::testing::Values(
        CodeFailureCase{400, "Missing mfa_guid or mfa_code parameter", "An error occurred.",
                        "No verification code provided, please try again."},
        CodeFailureCase{400, "Missing mfa_code", "Bad request.", "Please enter a verification code, and try again."},
        CodeFailureCase{403, "{}", "Invalid credentials.", "Please check your verification code, and try again."},
        CodeFailureCase{429, R"({"reason":"Too many codes","reason_code":"M9"})", "An error occurred.",
                        "Too many codes (M9)"},
        CodeFailureCase{429, "Slow down", "An error occurred.", "Slow down"},
        CodeFailureCase{500, "", "An error occurred.", "MFA verification failed. Please try again."}));

// One live company and one live site let the sign-in run on to /loading without a picker. The
// user's guid is the one GoodCodeStoresTheAnswerWithoutTheTechnicianMark stores beforehand. The
// answer says "technicians":1, yet that test expects the stored user's own mark to end up false.
const QByteArray kAnswer =
    R"({"company":[{"guid":"c1","name":"Acme","live":1,"OnBoarded":1}],"user":{"guid":"u1","fname":"Ann"},)"
    R"("sites":[{"guid":"s1","name":"Main","live":1}],"technicians":1})";

class TwoFactorTest : public test::SignInFixture {
protected:
    // Pushes the sign-in screen, builds the dialog on the heap and presents it over that screen.
    // The extra arguments follow the context, so the same helper makes an MFAScreen from one
    // identifier and an MFASetupScreen from an identifier and a URI. The event pass lets the
    // dialog appear before the caller clicks in it.
    template <class Dialog, class... Args> Dialog &openDialog(Args &&...args) {
        screen = qobject_cast<SignInScreen *>(router->pushNamed(QStringLiteral("/sign-in")));
        stack.show();
        auto *dialog = new Dialog(*context, std::forward<Args>(args)...);
        DialogLayer::present(screen, dialog);
        QCoreApplication::processEvents();
        return *dialog;
    }
    // Finds the button by object name and sends a real mouse click. The helper returns void
    // because ASSERT needs it; a failed ASSERT ends press alone, and the calling test runs on.
    static void press(QWidget &dialog, const char *name) {
        auto *button = dialog.findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Polls the top route while events run and gives false after 15 seconds, so callers wrap it in
    // ASSERT_TRUE.
    bool routedTo(const QString &route) {
        return test::waitFor([&] { return topRoute() == route; }, 15000);
    }
    // Becomes null when the screen is destroyed, which a sign-in that moves on can cause; the
    // waits therefore test the pointer before they search the screen.
    QPointer<SignInScreen> screen;
};

TEST_F(TwoFactorTest, GoodCodeStoresTheAnswerWithoutTheTechnicianMark) {
    backend.route(QStringLiteral("GET"), QStringLiteral("/health"), test::Answer::json(200, "{}"));
    backend.route(QStringLiteral("GET"), QStringLiteral("/validation"), test::Answer::json(200, "{}"));
    backend.route(QStringLiteral("POST"), QStringLiteral("/mfalogin"), test::Answer::json(200, kAnswer));
    auto user = storeUser(QStringLiteral("u1"));
    // Set and saved beforehand, so the false expected at the end shows that the sign-in cleared
    // the mark, not that it was never there.
    user->technician = true;
    user->save();
    // The identifier holds + and &, which have a meaning in a query: left unescaped, + could be
    // read as a space and & would end the value. The code starts with a zero, which would be lost
    // if it were sent as a number.
    auto &dialog = openDialog<MFAScreen>(QStringLiteral("m+1&"));
    dialog.codeField()->setText(QStringLiteral("012345"));
    press(dialog, "continueButton");
    ASSERT_TRUE(routedTo(QStringLiteral("/loading")));
    EXPECT_EQ(user->isSignedIn, true);
    EXPECT_EQ(user->technician, false);
    EXPECT_EQ(box<Company>(QStringLiteral("companyBox")).values()[0]->isSignedIn, true);
    EXPECT_EQ(box<Site>(QStringLiteral("siteBox")).values()[0]->isSignedIn, true);
    // The health check first, then the code with the identifier, in the query, intact.
    ASSERT_GE(backend.requests().size(), 2u);
    EXPECT_EQ(backend.requests()[0].path, QStringLiteral("/health"));
    const auto codes = backend.requests(QStringLiteral("POST"), QStringLiteral("/mfalogin"));
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0].query, (test::TextPairs{{QStringLiteral("mfa_code"), QStringLiteral("012345")},
                                               {QStringLiteral("mfa_guid"), QStringLiteral("m+1&")}}));
    EXPECT_TRUE(codes[0].body.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Auth Status: 200")));
    // The status may be logged, the code may not: each logged line is searched for the digits
    // typed.
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("012345"))) << line.toStdString();
}

TEST_F(TwoFactorTest, ASecondPressWhileVerifyingSendsNothing) {
    backend.addSignInEndpoints();
    backend.route(QStringLiteral("POST"), QStringLiteral("/mfalogin"), test::Answer::json(200, kAnswer));
    // Holds the first verification in its health check for 300 ms, so the second press lands while
    // it is still under way.
    backend.slowDown(QStringLiteral("GET"), QStringLiteral("/health"), 300);
    auto &dialog = openDialog<MFAScreen>(QStringLiteral("m1"));
    dialog.codeField()->setText(QStringLiteral("123456"));
    press(dialog, "continueButton");
    // Busy must be set before the first press returns: no wait stands between the two presses, so
    // a mark set later would let both through.
    EXPECT_TRUE(dialog.controller().isBusy());
    press(dialog, "continueButton");
    ASSERT_TRUE(routedTo(QStringLiteral("/loading")));
    EXPECT_EQ(backend.requests(QStringLiteral("POST"), QStringLiteral("/mfalogin")).size(), 1u);
    EXPECT_EQ(box<Company>(QStringLiteral("companyBox")).values().size(), 1u);
}

TEST_F(TwoFactorTest, WrongCodeAndNoAnswerLeaveTheDialogIdle) {
    backend.addSignInEndpoints();
    backend.route(QStringLiteral("POST"), QStringLiteral("/mfalogin"), test::Answer::json(403, "{}"));
    auto &dialog = openDialog<MFAScreen>(QStringLiteral("m1"));
    dialog.codeField()->setText(QStringLiteral("999999"));
    press(dialog, "continueButton");
    ASSERT_TRUE(test::waitFor([&] { return sink.toasts.size() == 1; }, 15000));
    EXPECT_EQ(sink.toasts[0].title, QStringLiteral("Invalid credentials."));
    EXPECT_FALSE(dialog.controller().isBusy());
    // The refused code stays in the field, to be corrected or sent again.
    EXPECT_EQ(dialog.codeField()->text(), QStringLiteral("999999"));

    // The same endpoint now drops the connection without an answer. The dialog is not opened anew,
    // so this press also shows that the 403 left it ready to verify again.
    backend.route(QStringLiteral("POST"), QStringLiteral("/mfalogin"), test::Answer::drop());
    press(dialog, "continueButton");
    // Toasts add up in the sink, so the second failure is awaited as a count of two.
    ASSERT_TRUE(test::waitFor([&] { return sink.toasts.size() == 2; }, 15000));
    EXPECT_FALSE(dialog.controller().isBusy());
    EXPECT_TRUE(sink.toasts[1].message.contains(QStringLiteral("connection")));
    EXPECT_EQ(topDialog(screen)->content(), &dialog);
    EXPECT_TRUE(box<Company>(QStringLiteral("companyBox")).isEmpty());
}

TEST_F(TwoFactorTest, PickersOpenAboveTheDialog) {
    backend.addSignInEndpoints();
    // Two live companies and two live sites, so neither choice can be made without asking.
    backend.route(QStringLiteral("POST"), QStringLiteral("/mfalogin"),
                  test::Answer::json(
                      200,
                      R"({"company":[{"guid":"c1","live":1},{"guid":"c2","live":1}],"user":{"guid":"u1"},)"
                      R"("sites":[{"guid":"s1","name":"Main","live":1},)"
                      R"({"guid":"s2","name":"Branch","live":1}]})"));
    auto &dialog = openDialog<MFAScreen>(QStringLiteral("m1"));
    // No code is typed: the request goes out all the same, and the route answers 200 whatever the
    // query holds.
    press(dialog, "continueButton");
    // The site picker comes last and lies on top. The company picker and the dialog stay beneath
    // it, and the route is still /sign-in, so the layers are stacked and not swapped.
    ASSERT_TRUE(test::waitFor([&] { return screen && screen->findChild<SiteSelectionScreen *>(); }, 15000));
    EXPECT_EQ(topDialog(screen)->content()->objectName(), QStringLiteral("SiteSelectionScreen"));
    EXPECT_NE(screen->findChild<CompanySelectionScreen *>(), nullptr);
    EXPECT_NE(screen->findChild<MFAScreen *>(), nullptr);
    EXPECT_EQ(topRoute(), QStringLiteral("/sign-in"));
}

TEST_F(TwoFactorTest, CodeFieldFocusOnOpeningAndAfterSixCharacters) {
    auto &mfa = openDialog<MFAScreen>(QStringLiteral("m1"));
    EXPECT_TRUE(test::waitFor([&] { return stack.focusWidget() == mfa.codeField(); }, 15000));
    // Five characters leave the focus in the field, the sixth moves it to the button. Neither
    // check waits, so the move must happen while the key is handled.
    QTest::keyClicks(mfa.codeField(), QStringLiteral("12345"));
    EXPECT_EQ(stack.focusWidget(), mfa.codeField());
    QTest::keyClicks(mfa.codeField(), QStringLiteral("6"));
    EXPECT_EQ(stack.focusWidget(), mfa.findChild<QWidget *>(QStringLiteral("continueButton")));

    // The set-up dialog is presented over the first one and must take the focus to its key
    // listener, not to its code field.
    auto *setup = new MFASetupScreen(*context, QStringLiteral("KP4M"), QStringLiteral("otpauth://totp/x"));
    DialogLayer::present(screen, setup);
    EXPECT_TRUE(test::waitFor(
        [&] { return stack.focusWidget() == setup->findChild<QWidget *>(QStringLiteral("keyListener")); }, 15000));
    EXPECT_NE(stack.focusWidget(), setup->codeField());
}

TEST_F(TwoFactorTest, SetUpShowsTheCodeAndCopiesTheIdentifier) {
    auto &setup = openDialog<MFASetupScreen>(QStringLiteral("KP4M-7QX2"), QStringLiteral("otpauth://totp/V:a?secret=A"));
    EXPECT_TRUE(setup.isSideBySide());
    auto *qr = setup.findChild<QLabel *>(QStringLiteral("qrCode"));
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(qr->pixmap().size(), QSize(200, 200));
    QTest::mouseClick(setup.findChild<QWidget *>(QStringLiteral("mfaGuidLink")), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("KP4M-7QX2"));
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].kind, Toast::Kind::SnackBar);
    EXPECT_EQ(sink.toasts[0].message, QStringLiteral("Code copied to clipboard"));
    // At 699 wide the two halves no longer stand side by side. The event pass delivers the resize
    // before the layout is read.
    stack.resize(699, 900);
    QCoreApplication::processEvents();
    EXPECT_FALSE(setup.isSideBySide());
}

// The smallest version at level L: 17 bytes fit version 1 (21 modules) only at L, 70 bytes
// version 4 (33) only at L; one byte more takes the next version.
TEST(TwoFactorQr, SmallestVersionAtLevelLAndA200SquareImage) {
    const struct {
        int bytes;
        int side;
    } cases[] = {{17, 21}, {18, 25}, {70, 33}, {79, 37}};
    for (const auto &c : cases) {
        // The prefix is 10 characters, so 17 bytes means 7 more. Lower-case letters lie outside
        // the QR alphanumeric set, which keeps the text in byte mode, one byte a character.
        const QString text = QStringLiteral("otpauth://") + QString(c.bytes - 10, QLatin1Char('x'));
        EXPECT_EQ(encodeTwoFactorQr(text).side, c.side) << c.bytes;
    }
    const QrCode code = encodeTwoFactorQr(QStringLiteral("otpauth://totp/V:a?secret=A"));
    const QImage image = twoFactorQrImage(code);
    EXPECT_EQ(image.size(), QSize(200, 200));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);               // a rounded corner
    EXPECT_EQ(image.pixelColor(100, 3), QColor(Qt::white));    // the quiet margin
    // The top-left finder pattern's dark corner module.
    const int module = 200 / (code.side + 8);
    // The 8 added to the side is a margin of four modules at either edge. The 27-byte text takes
    // version 2, 25 modules: 200 / 33 gives 6 pixels a module, the 150-pixel code starts at 25,
    // and the sample is taken at 28, inside the corner module.
    const int offset = (200 - module * code.side) / 2;
    EXPECT_EQ(image.pixelColor(offset + module / 2, offset + module / 2), QColor(Qt::black));
    // An empty text is refused with an exception and gives no empty code.
    EXPECT_THROW(encodeTwoFactorQr(QString()), ArgumentError);
}

// The demo business: Aisha's first sign-in sets her second factor up, the next one asks for it.
TEST_F(TwoFactorTest, DemoUserSetsUpThenUsesHerSecondFactor) {
    // Reads the demo back end's own data file, so a change to Aisha's sign-in or identifier there
    // has to be followed here.
    QFile file(QStringLiteral(VANTRO_TEST_DATA_DIR "/../../tools/demo-backend/demo_business.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    backend.data().load(parseJson(file.readAll()));
    backend.addReadEndpoints();
    backend.addSignInEndpoints();
    screen = qobject_cast<SignInScreen *>(router->pushNamed(QStringLiteral("/sign-in")));
    stack.show();
    QCoreApplication::processEvents();
    // Captures by reference, so each call fills in the screen that is current then; the second
    // call works on the new sign-in screen.
    const auto signIn = [&] {
        screen->findChild<QLineEdit *>(QStringLiteral("emailField"))->setText(QStringLiteral("aisha@karooprovisions.example"));
        screen->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(QStringLiteral("KarooDemo1"));
        press(*screen, "signInButton");
    };
    signIn();
    ASSERT_TRUE(test::waitFor([&] { return screen && screen->findChild<MFASetupScreen *>(); }, 15000));
    auto *setup = screen->findChild<MFASetupScreen *>();
    EXPECT_EQ(setup->findChild<QLabel *>(QStringLiteral("mfaGuidLink"))->text(), QStringLiteral("KP4M-7QX2-DEMO"));
    setup->codeField()->setText(QStringLiteral("135790"));
    press(*setup, "continueButton");
    ASSERT_TRUE(test::waitFor([&] { return screen && screen->findChild<SiteSelectionScreen *>(); }, 15000));
    // The user is stored as signed in while the site picker is still open.
    EXPECT_EQ(box<User>(QStringLiteral("userBox")).values()[0]->isSignedIn, true);

    // Replaces the whole route stack, so the pointer has to be taken again from the router's top
    // before the second sign-in.
    router->replaceAllNamed(QStringLiteral("/sign-in"));
    screen = qobject_cast<SignInScreen *>(router->top());
    QCoreApplication::processEvents();
    signIn();
    ASSERT_TRUE(test::waitFor([&] { return screen && screen->findChild<MFAScreen *>(); }, 15000));
}

} // namespace
