// The sign-in flow: the resume routes, the PIN and e-mail requests, the failure toasts, storing the
// answer, the company change, the form's fields and Enter rules, and the width switch.
#include "blocs/company_bloc.h"
#include "components/dialog_presenter.h"
#include "signin/selection_screens.h"
#include "signin_fixture.h"
#include "support/backend_data.h"
#include "support/wait.h"

#include "models/role.h"
#include "models/user_permission.h"
#include "platform/json.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>

using namespace vantro;

namespace {

// A status and body as the back end sends them, with the title and message the toast must then
// show.
struct FailureCase {
    int status;
    const char *body;
    const char *title;
    const char *message;
};

class SignInFailureTextTest : public ::testing::TestWithParam<FailureCase> {};

// Calls the text function directly, with no screen or back end, so a failure here points at the
// wording rules and not at the request.
TEST_P(SignInFailureTextTest, GivesTheToastOfTheAnswer) {
    const FailureCase &c = GetParam();
    const SignInFailureText text = signInFailureText(c.status, QString::fromUtf8(c.body));
    EXPECT_EQ(text.title, QString::fromUtf8(c.title));
    EXPECT_EQ(text.message, QString::fromUtf8(c.message));
}

// Shared by the cases whose message tells the user to check both fields.
const char *const kCheck = "Please check your email and password, and try again.";

// The 400 texts must match exactly: with one trailing space the answer falls back to "Bad
// request.". For 429 a JSON object gives its reason, with the code in brackets when there is one,
// so "Too many tries" and "RL1" become "Too many tries (RL1)", or else its error. Other JSON, such
// as an array, and plain text are shown as they came. For 500 the body "oops" is not shown.
INSTANTIATE_TEST_SUITE_P(
    Statuses, SignInFailureTextTest,
    ::testing::Values(FailureCase{400, "username Not Provided", "An error occurred.",
                                  "No email provided, please try again."},
                      FailureCase{400, "password Not Provided", "An error occurred.",
                                  "No password provided, please try again."},
                      FailureCase{400, "username Not Provided ", "Bad request.", kCheck},
                      FailureCase{403, "", "Invalid credentials.", kCheck},
                      FailureCase{429, R"({"reason":"Too many tries","reason_code":"RL1"})",
                                  "An error occurred.", "Too many tries (RL1)"},
                      FailureCase{429, R"({"reason":"Slow down","reason_code":null})", "An error occurred.",
                                  "Slow down"},
                      FailureCase{429, R"({"error":"Locked"})", "An error occurred.", "Locked"},
                      FailureCase{429, R"({"other":1})", "An error occurred.", R"({"other":1})"},
                      FailureCase{429, R"(["reason"])", "An error occurred.", R"(["reason"])"},
                      FailureCase{429, "Rate limited", "An error occurred.", "Rate limited"},
                      FailureCase{500, "oops", "An error occurred.",
                                  "Sign in failed. Please check your credentials and try again."}));

// Splices the three parts in as raw JSON without checking them, so a test can pass "null", an
// empty list or an object where a list belongs. The parts must themselves be valid JSON for the
// answer to parse.
QByteArray answerWith(const QByteArray &companies, const QByteArray &user, const QByteArray &sites,
                      int technicians = 0) {
    return "{\"company\":" + companies + ",\"user\":" + user + ",\"sites\":" + sites +
           ",\"technicians\":" + QByteArray::number(technicians) + "}";
}

const QByteArray kOneCompany = R"([{"guid":"c1","name":"Acme","live":1,"OnBoarded":1}])";
// Carries a password and a PIN on purpose, so that a test can check that neither reaches the
// stored user.
const QByteArray kUser =
    R"({"guid":"u1","fname":"Ann","email":"ann@example.com","password":"secret","login_pin":"1234"})";
const QByteArray kOneSite = R"([{"guid":"s1","name":"Main","live":1}])";

class SignInTest : public test::SignInFixture {
protected:
    // Runs the events queued by opening the screen before handing it over. The resume cases ignore
    // the returned reference, as the form may already have given way to another route.
    SignInScreen &openForm() {
        SignInScreen &screen = openSignIn();
        QCoreApplication::processEvents();
        return screen;
    }
    // Gives nullptr when the screen has no such field, which fill() relies on for the PIN.
    static QLineEdit *field(SignInScreen &screen, const char *name) {
        return screen.findChild<QLineEdit *>(QString::fromLatin1(name));
    }
    // A failed ASSERT leaves this helper but not the test that called it, so the test runs on
    // without the click and fails again at its next wait.
    static void clickButton(QWidget &screen, const char *name) {
        auto *button = screen.findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Sets the texts directly, without key events. An omitted PIN empties the field, so nothing
    // from an earlier fill() is left to turn the sign-in to the PIN path.
    void fill(SignInScreen &screen, const QString &email, const QString &password, const QString &pin = {}) {
        field(screen, "emailField")->setText(email);
        field(screen, "passwordField")->setText(password);
        if (QLineEdit *pinField = field(screen, "pinField"))
            pinField->setText(pin);
    }
    // Sets what the next e-mail sign-in receives. The tests that try several answers on one form
    // call it again before each click.
    void answerAuthenticate(test::Answer answer) {
        backend.route(QStringLiteral("POST"), QStringLiteral("/authenticate"), answer);
    }
    // Returns as soon as the route is on top, or false after 15 seconds. The sign-in runs
    // asynchronously, so checking the route right after the click would be too early.
    bool routedTo(const QString &route) {
        return test::waitFor([&] { return topRoute() == route; }, 15000);
    }
};

// What the till remembers when the form opens, and where that must lead.
struct ResumeCase {
    bool userSignedIn;
    bool checkSum;
    std::optional<qint64> onBoarded;
    bool siteSignedIn;
    const char *route; // "" : the form stays
};

class SignInResumeTest : public SignInTest, public ::testing::WithParamInterface<ResumeCase> {};

// The records have to be stored before the form opens, because nothing after that prompts it to
// move on: no field is filled and no button clicked.
TEST_P(SignInResumeTest, MovesOnFromTheStoredSession) {
    const ResumeCase &c = GetParam();
    storeUser(QStringLiteral("u1"), c.userSignedIn);
    storeCompany(QStringLiteral("c1"), c.onBoarded);
    storeSite(QStringLiteral("Main"), c.siteSignedIn);
    if (c.checkSum)
        storeCheckSum();
    openForm();
    // Gives the form time to route. In the cases where it should stay, this is also the time in
    // which a wrong move would show.
    QTest::qWait(20);
    const QString expected = QString::fromLatin1(c.route);
    EXPECT_EQ(topRoute(), expected.isEmpty() ? QStringLiteral("/sign-in") : expected);
}

// A signed-in user and a stored stamp are both needed; with either missing the form stays, as the
// last two cases show. With both, a company value of 0 leads to "/onboarding". With 1 the site
// decides: "/switch" when it is not marked, "/loading" when it is. A missing value is treated as
// 1.
INSTANTIATE_TEST_SUITE_P(Sessions, SignInResumeTest,
                         ::testing::Values(ResumeCase{true, true, 0, true, "/onboarding"},
                                           ResumeCase{true, true, 1, false, "/switch"},
                                           ResumeCase{true, true, 1, true, "/loading"},
                                           ResumeCase{true, true, std::nullopt, true, "/loading"},
                                           ResumeCase{true, false, 1, true, ""},
                                           ResumeCase{false, true, 1, true, ""}));

// The empty e-mail is not stopped by the form: the request goes out and the message comes from the
// back end's 400. The typed password must survive, so the user can correct one field and retry.
TEST_F(SignInTest, ErrorAnswerShowsItsToastAndKeepsTheForm) {
    answerAuthenticate(test::Answer::text(400, "username Not Provided"));
    SignInScreen &screen = openForm();
    fill(screen, QString(), QStringLiteral("pw"));
    clickButton(screen, "signInButton");
    ASSERT_TRUE(test::waitFor([&] { return !sink.toasts.empty(); }, 15000));
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("An error occurred."));
    EXPECT_EQ(sink.toasts.back().message, QStringLiteral("No email provided, please try again."));
    EXPECT_FALSE(screen.controller().isBusy());
    EXPECT_EQ(field(screen, "passwordField")->text(), QStringLiteral("pw"));
    EXPECT_TRUE(log.contains(QStringLiteral("Auth Status: 400, Method: Email/Password")));
}

// Covers a request that ends without any status. The busy flag is set within the click and has to
// be cleared on this path too, with the typed e-mail still in its field.
TEST_F(SignInTest, NoAnswerClearsTheBusyFlagAndSaysSo) {
    answerAuthenticate(test::Answer::drop());
    SignInScreen &screen = openForm();
    fill(screen, QStringLiteral("a@b.c"), QStringLiteral("pw"));
    clickButton(screen, "signInButton");
    EXPECT_TRUE(screen.controller().isBusy());
    ASSERT_TRUE(test::waitFor([&] { return !sink.toasts.empty(); }, 15000));
    EXPECT_FALSE(screen.controller().isBusy());
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("An error occurred."));
    EXPECT_TRUE(sink.toasts.back().message.contains(QStringLiteral("connection")));
    EXPECT_EQ(field(screen, "emailField")->text(), QStringLiteral("a@b.c"));
    EXPECT_EQ(topRoute(), QStringLiteral("/sign-in"));
}

TEST_F(SignInTest, CredentialsArriveIntactAndStayOutOfTheLog) {
    answerAuthenticate(test::Answer::json(403, "{}"));
    SignInScreen &screen = openForm();
    // In a query string "&" separates pairs, "=" splits a pair, "#" ends the query, "%" starts an
    // escape and "+" may be read as a space. The last but one letter is not ASCII. Each must be
    // encoded to arrive unchanged.
    const QString password = QStringLiteral("p+&=#%\u00E9x");
    fill(screen, QStringLiteral("ann+till@example.com"), password);
    clickButton(screen, "signInButton");
    ASSERT_TRUE(test::waitFor([&] { return !sink.toasts.empty(); }, 15000));
    const auto requests = backend.requests(QStringLiteral("POST"), QStringLiteral("/authenticate"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].queryValue(QStringLiteral("username")), QStringLiteral("ann+till@example.com"));
    EXPECT_EQ(requests[0].queryValue(QStringLiteral("password")), password);
    // Exactly two pairs: an unescaped "&" in the password would have started a third.
    EXPECT_EQ(requests[0].query.size(), 2);
    EXPECT_EQ(requests[0].header("Content-Type"), QByteArray("application/json; charset=UTF-8"));
    EXPECT_TRUE(requests[0].body.isEmpty());
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Invalid credentials."));
    // The credentials travel in the query, so a log line quoting the full request would repeat
    // them. Neither the start of that query nor part of the address may appear in the log.
    for (const QString &line : log.lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("authenticate?"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("ann+till"))) << line.toStdString();
    }
}

// E-mail and password are filled in as well, so this also shows that a typed PIN goes first when a
// company and a user are stored.
TEST_F(SignInTest, PinPathNeedsAStoredCompanyAndUser) {
    backend.route(QStringLiteral("POST"), QStringLiteral("/pin-login"), test::Answer::json(403, "{}"));
    answerAuthenticate(test::Answer::json(403, "{}"));
    storeCompany(QStringLiteral("c1"));
    storeUser(QStringLiteral("u1"));
    SignInScreen &screen = openForm();
    fill(screen, QStringLiteral("ann@example.com"), QStringLiteral("pw"), QStringLiteral("4321"));
    clickButton(screen, "signInButton");
    ASSERT_TRUE(test::waitFor([&] { return !sink.toasts.empty(); }, 15000));
    const auto pins = backend.requests(QStringLiteral("POST"), QStringLiteral("/pin-login"));
    ASSERT_EQ(pins.size(), 1u);
    // Compares names, values and order. The company guid comes from the stored record, as the form
    // has no field for it.
    EXPECT_EQ(pins[0].query, (test::TextPairs{{QStringLiteral("pin"), QStringLiteral("4321")},
                                              {QStringLiteral("cguid"), QStringLiteral("c1")}}));
    EXPECT_TRUE(backend.requests(QStringLiteral("POST"), QStringLiteral("/authenticate")).empty());
    EXPECT_TRUE(log.contains(QStringLiteral("Auth Status: 403, Method: PIN")));
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("4321")));
}

// A typed PIN and a stored company are not enough: without a stored user the controller falls back
// to the e-mail request, and the log names that method.
TEST_F(SignInTest, PinWithoutAUserGoesByEmail) {
    answerAuthenticate(test::Answer::json(403, "{}"));
    storeCompany(QStringLiteral("c1"));
    SignInScreen &screen = openForm();
    fill(screen, QStringLiteral("ann@example.com"), QStringLiteral("pw"), QStringLiteral("4321"));
    EXPECT_FALSE(screen.controller().usesPinPath(QStringLiteral("4321")));
    clickButton(screen, "signInButton");
    ASSERT_TRUE(test::waitFor([&] { return !sink.toasts.empty(); }, 15000));
    EXPECT_EQ(backend.requests(QStringLiteral("POST"), QStringLiteral("/authenticate")).size(), 1u);
    EXPECT_TRUE(log.contains(QStringLiteral("Auth Status: 403, Method: Email/Password")));
}

// The section starts hidden on an empty till. isVisibleTo() asks about visibility within the
// screen, so the result does not depend on the window being shown.
TEST_F(SignInTest, PinFieldShowsOnlyWithAStoredCompany) {
    SignInScreen &screen = openForm();
    EXPECT_FALSE(screen.findChild<QWidget *>(QStringLiteral("pinSection"))->isVisibleTo(&screen));
    storeCompany(QStringLiteral("c1"));
    // The form learns of the new company through this signal, which the test raises itself after
    // storing the record.
    Q_EMIT registry->get<CompanyBloc>().changed();
    EXPECT_TRUE(screen.findChild<QWidget *>(QStringLiteral("pinSection"))->isVisibleTo(&screen));
}

// Enter in the e-mail or PIN field must send nothing, even with the form filled in; in the
// password field it sends one request.
TEST_F(SignInTest, OnlyEnterInThePasswordFieldSignsIn) {
    answerAuthenticate(test::Answer::json(403, "{}"));
    storeCompany(QStringLiteral("c1"));
    SignInScreen &screen = openForm();
    fill(screen, QStringLiteral(" ann@example.com "), QStringLiteral("pw"), QStringLiteral("1"));
    QTest::keyClick(field(screen, "emailField"), Qt::Key_Return);
    QTest::keyClick(field(screen, "pinField"), Qt::Key_Return);
    // Nothing can be awaited when no request is expected, so the test allows a fixed time in which
    // a stray one would arrive.
    QTest::qWait(200);
    EXPECT_TRUE(backend.requests().empty());
    // The address was filled in with a space at each end, and both are gone from the field by now.
    EXPECT_EQ(field(screen, "emailField")->text(), QStringLiteral("ann@example.com"));
    QTest::keyClick(field(screen, "passwordField"), Qt::Key_Return);
    EXPECT_TRUE(test::waitFor([&] { return backend.requests().size() == 1; }, 15000));
}

// Showing the password must leave the PIN masked, so the two fields cannot share one visibility
// state.
TEST_F(SignInTest, EyeButtonsActApart) {
    storeCompany(QStringLiteral("c1"));
    SignInScreen &screen = openForm();
    EXPECT_EQ(field(screen, "passwordField")->echoMode(), QLineEdit::Password);
    clickButton(screen, "passwordEye");
    EXPECT_EQ(field(screen, "passwordField")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(field(screen, "pinField")->echoMode(), QLineEdit::Password);
}

// Tests both sides of the switch: stacked at 699, side by side at 700. At 1400 the card is 940
// wide, so it does not grow to fill the window.
TEST_F(SignInTest, CardStacksBelowItsWidth) {
    SignInScreen &screen = openForm();
    stack.resize(699, 800);
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen.isWideLayout());
    stack.resize(700, 800);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen.isWideLayout());
    stack.resize(1400, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.findChild<QWidget *>(QStringLiteral("signInCard"))->width(), 940);
    // Leaves a picture in the build directory for a person to look at; the result of saving is not
    // checked.
    screen.grab().save(QStringLiteral(VANTRO_TEST_BUILD_DIR "/sign_in_wide.png"));
}

TEST_F(SignInTest, StoresOneCompanyAndSiteAndGoesToLoading) {
    // A signed-in user alone does not resume a session. No stamp is stored, so the form stays open
    // and can be clicked.
    storeUser(QStringLiteral("u0"), true); // signed in before, on this till
    answerAuthenticate(test::Answer::json(200, answerWith(kOneCompany, kUser, kOneSite, 1)));
    SignInScreen &screen = openForm();
    clickButton(screen, "signInButton");
    ASSERT_TRUE(routedTo(QStringLiteral("/loading")));
    // With one company and one site there is nothing to choose, so both are marked without a
    // picker and the route changes directly.
    const auto companies = box<Company>(QStringLiteral("companyBox")).values();
    ASSERT_EQ(companies.size(), 1u);
    EXPECT_EQ(companies[0]->isSignedIn, true);
    const auto sites = box<Site>(QStringLiteral("siteBox")).values();
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0]->isSignedIn, true);
    // Users were stored already: the answer's user is not added, and nobody new is marked.
    const auto users = box<User>(QStringLiteral("userBox")).values();
    ASSERT_EQ(users.size(), 1u);
}

// The number in the answer and the user's technician flag before and after the sign-in.
struct TechnicianCase {
    int technicians;
    bool before;
    bool after;
};

class SignInTechnicianTest : public SignInTest, public ::testing::WithParamInterface<TechnicianCase> {};

// The till knows two users and the answer names "u1". That user takes over the signed-in mark, and
// "u0", who held it, loses it.
TEST_P(SignInTechnicianTest, MarksTheSignedInUserAlone) {
    auto other = storeUser(QStringLiteral("u0"), true);
    auto user = storeUser(QStringLiteral("u1"));
    // Starts from the opposite of the expected result in both cases, so the check fails if the
    // sign-in leaves the flag untouched.
    user->technician = GetParam().before;
    user->save();
    answerAuthenticate(
        test::Answer::json(200, answerWith(kOneCompany, kUser, kOneSite, GetParam().technicians)));
    SignInScreen &screen = openForm();
    clickButton(screen, "signInButton");
    ASSERT_TRUE(routedTo(QStringLiteral("/loading")));
    // The pointers from storeUser() are read without a new lookup, so the sign-in has to change
    // the stored objects themselves and not put copies in their place.
    EXPECT_EQ(user->isSignedIn, true);
    EXPECT_EQ(user->technician, GetParam().after);
    EXPECT_EQ(other->isSignedIn, false);
}

// The flag follows the answer both ways: 1 sets it, and 0 takes away one set earlier.
INSTANTIATE_TEST_SUITE_P(Technicians, SignInTechnicianTest,
                         ::testing::Values(TechnicianCase{1, false, true}, TechnicianCase{0, true, false}));

// With no stored user the answer's user is added and marked, unlike on a till that already has
// one.
TEST_F(SignInTest, EmptyTillStoresTheUserWithoutItsSecrets) {
    answerAuthenticate(test::Answer::json(200, answerWith(kOneCompany, kUser, kOneSite)));
    SignInScreen &screen = openForm();
    clickButton(screen, "signInButton");
    ASSERT_TRUE(routedTo(QStringLiteral("/loading")));
    const auto users = box<User>(QStringLiteral("userBox")).values();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0]->isSignedIn, true);
    // The answer carried "secret" and "1234". The password must be absent altogether; the PIN may
    // hold something, but not the value that was sent.
    EXPECT_FALSE(users[0]->password.has_value());
    EXPECT_NE(users[0]->pin.value_or(QString()), QStringLiteral("1234"));
}

// A user of null is accepted and leads to onboarding, with the company stored. An object whose
// guid is null is another matter: the next test expects that to be refused.
TEST_F(SignInTest, NullUserGoesToOnboarding) {
    answerAuthenticate(test::Answer::json(200, answerWith(kOneCompany, "null", kOneSite)));
    SignInScreen &screen = openForm();
    clickButton(screen, "signInButton");
    ASSERT_TRUE(routedTo(QStringLiteral("/onboarding")));
    EXPECT_EQ(box<Company>(QStringLiteral("companyBox")).values().size(), 1u);
    EXPECT_TRUE(box<User>(QStringLiteral("userBox")).isEmpty());
}

// A 200 answer with nothing to sign in to is refused whole and says so: nothing is stored, so the
// next correct answer signs in as on an empty till.
TEST_F(SignInTest, AnAnswerWithoutACompanyOrLocationGuidIsRefusedAndStoresNothing) {
    const QByteArray nullUser = R"({"guid":null,"fname":null,"email":null,"login_pin":null})";
    const QByteArray nullSites = R"([{"guid":null,"name":null,"live":null},{"guid":null,"name":null}])";
    // Each answer breaks one need or several: a company with a text guid (null, absent and the
    // number 7 all fail), a list of sites with at least one guid (null guids, an empty list and a
    // bare object fail), and a guid on a user that is not null. The empty company list fails
    // although its user and site are good.
    const QByteArray answers[] = {
        R"({"company":null,"user":null,"sites":null,"technicians":null,"mfa":null})",
        answerWith(R"([{"guid":null,"name":null,"live":null,"OnBoarded":null}])", nullUser, nullSites),
        answerWith(R"([{"name":"Acme","OnBoarded":1}])", kUser, kOneSite),
        answerWith(R"([{"guid":7,"name":"Acme","OnBoarded":1}])", kUser, kOneSite),
        answerWith(kOneCompany, kUser, nullSites),
        answerWith(kOneCompany, kUser, "[]"),
        answerWith(kOneCompany, kUser, R"({"guid":"s1"})"),
        answerWith(kOneCompany, nullUser, kOneSite),
        R"({"company":[],"user":{"guid":"u1"},"sites":[{"guid":"s1"}]})",
    };
    SignInScreen &screen = openForm();
    for (const QByteArray &answer : answers) {
        SCOPED_TRACE(answer.constData());
        // The wait below ends as soon as there is a toast, so one left from the previous answer
        // would end it before this answer had arrived.
        sink.toasts.clear();
        answerAuthenticate(test::Answer::json(200, answer));
        clickButton(screen, "signInButton");
        ASSERT_TRUE(test::waitFor([&] { return !sink.toasts.empty(); }, 15000));
        EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Sign In Failed"));
        // Checked after each answer, so a part stored before the refusal is caught at the answer
        // that caused it.
        EXPECT_TRUE(box<Company>(QStringLiteral("companyBox")).isEmpty());
        EXPECT_TRUE(box<Site>(QStringLiteral("siteBox")).isEmpty());
        EXPECT_TRUE(box<User>(QStringLiteral("userBox")).isEmpty());
        EXPECT_EQ(topRoute(), QStringLiteral("/sign-in"));
    }
    // A till that an earlier version left with a company and locations without guid: they go,
    // and one location with its guid among keyless ones is all that is stored.
    auto keyless = std::make_shared<Company>();
    // The guid is left unset, which is what makes this record a leftover rather than a different
    // company to ask about.
    keyless->name = QStringLiteral("Ghost");
    box<Company>(QStringLiteral("companyBox")).add(keyless);
    for (int i = 0; i < 2; ++i)
        box<Site>(QStringLiteral("siteBox")).add(std::make_shared<Site>());
    // The list has two entries but one guid. The keyless entry must not count, or the location
    // picker would open and "/loading" would not be reached without a tap.
    answerAuthenticate(test::Answer::json(
        200, answerWith(kOneCompany, kUser,
                        R"([{"guid":null,"name":"Ghost"},{"guid":"s1","name":"Main","live":1}])")));
    clickButton(screen, "signInButton");
    ASSERT_TRUE(routedTo(QStringLiteral("/loading")));
    const auto sites = box<Site>(QStringLiteral("siteBox")).values();
    // One site is left out of four candidates: the two stored without guid, the answer's keyless
    // "Ghost" and "s1".
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0]->guid, QStringLiteral("s1"));
    const auto stored = box<Company>(QStringLiteral("companyBox")).values();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->guid, QStringLiteral("c1"));
}

// An answer whose records keep their guids but no other value would leave the location chooser
// empty after this sign-in and every later one (locations are stored only into an empty box): it
// is refused whole, what the till held before stays, and the next correct answer's locations show.
TEST_F(SignInTest, AnAnswerWithoutALiveNamedLocationIsRefusedAndTheNextOneShowsItsLocations) {
    auto company = storeCompany(QStringLiteral("c1"));
    storeUser(QStringLiteral("u1"));
    // Uses the guid already on the till, so the refusal cannot come from a change of company,
    // which would ask the user in a dialog instead.
    const QByteArray nulledCompany = R"([{"guid":"c1","name":null,"live":null,"OnBoarded":null}])";
    const QByteArray nulledUser = R"({"guid":"u1","fname":null,"email":null,"login_pin":null})";
    // None of these has a site that is both live and named. They fail in turn on nulled values, a
    // live of 0, a missing name, a name of blanks, and a live sent as the text "1" instead of the
    // number.
    const QByteArray answers[] = {
        answerWith(nulledCompany, nulledUser,
                   R"([{"guid":"s1","name":null,"live":null},{"guid":"s2","name":null,"live":null}])"),
        answerWith(kOneCompany, kUser, R"([{"guid":"s1","name":"Main","live":0}])"),
        answerWith(kOneCompany, kUser, R"([{"guid":"s1","live":1}])"),
        answerWith(kOneCompany, kUser, R"([{"guid":"s1","name":"  ","live":1}])"),
        answerWith(kOneCompany, kUser, R"([{"guid":"s1","name":"Main","live":"1"}])"),
    };
    SignInScreen &screen = openForm();
    for (const QByteArray &answer : answers) {
        SCOPED_TRACE(answer.constData());
        sink.toasts.clear();
        answerAuthenticate(test::Answer::json(200, answer));
        clickButton(screen, "signInButton");
        ASSERT_TRUE(test::waitFor([&] { return !sink.toasts.empty(); }, 15000));
        EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Sign In Failed"));
        EXPECT_TRUE(box<Site>(QStringLiteral("siteBox")).isEmpty());
        const auto companies = box<Company>(QStringLiteral("companyBox")).values();
        ASSERT_EQ(companies.size(), 1u);
        // The answers carry a null name or "Acme" for this same guid, so the old name shows that
        // nothing was written over the stored company.
        EXPECT_EQ(companies[0]->name, QStringLiteral("Company c1"));
        // Compares with true instead of expecting false, because the mark may also be unset.
        EXPECT_NE(companies[0]->isSignedIn, true);
        const auto users = box<User>(QStringLiteral("userBox")).values();
        ASSERT_EQ(users.size(), 1u);
        EXPECT_NE(users[0]->isSignedIn, true);
        EXPECT_EQ(topRoute(), QStringLiteral("/sign-in"));
        EXPECT_EQ(screen.findChild<SiteSelectionScreen *>(), nullptr);
    }
    answerAuthenticate(test::Answer::json(
        200, answerWith(kOneCompany, kUser,
                        R"([{"guid":"s1","name":"Main","live":1},{"guid":"s2","name":"Branch","live":1}])")));
    clickButton(screen, "signInButton");
    // Becomes null if the sign-in replaces the form and deletes it. The wait tests it first, so
    // that a wrong route ends in a failed wait and not in a search through a deleted screen.
    QPointer<SignInScreen> guard(&screen);
    ASSERT_TRUE(test::waitFor([&] { return guard && screen.findChild<SiteSelectionScreen *>(); }, 15000));
    // Collects the non-empty label texts of the rows, so any further text in a row would also fail
    // the comparison. They are sorted because this test is about which sites show, not their
    // order.
    QStringList shown;
    for (QWidget *row :
         screen.findChild<SiteSelectionScreen *>()->findChildren<QWidget *>(QStringLiteral("pickerRow")))
        for (QLabel *label : row->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                shown << label->text();
    shown.sort();
    EXPECT_EQ(shown, QStringList({QStringLiteral("Branch"), QStringLiteral("Main")}));
    EXPECT_EQ(box<Site>(QStringLiteral("siteBox")).values().size(), 2u);
}

// A till that an earlier version left with the locations of such an answer (their guids kept,
// every other value nulled): the next answer that fits takes their place in the chooser.
TEST_F(SignInTest, StoredLocationsThatCannotBeChosenGiveWayToTheNextAnswer) {
    storeCompany(QStringLiteral("c1"));
    storeUser(QStringLiteral("u1"));
    // "s1" comes again in the answer and "s9" does not, so the test covers both a leftover that
    // returns with proper values and one that has to disappear.
    for (const char *guid : {"s1", "s9"}) {
        auto site = storeSite(std::nullopt, false, 0);
        site->guid = QString::fromLatin1(guid);
        site->save();
    }
    answerAuthenticate(test::Answer::json(
        200, answerWith(kOneCompany, kUser,
                        R"([{"guid":"s1","name":"Main","live":1},{"guid":"s2","name":"Branch","live":1}])")));
    SignInScreen &screen = openForm();
    clickButton(screen, "signInButton");
    QPointer<SignInScreen> guard(&screen);
    ASSERT_TRUE(test::waitFor([&] { return guard && screen.findChild<SiteSelectionScreen *>(); }, 15000));
    QStringList names;
    // Reads the box and not the picker, which would hide leftovers. A remaining "s9", or a second
    // "s1" without a name, would add an empty string to the list.
    for (const auto &site : box<Site>(QStringLiteral("siteBox")).values())
        names << site->name.value_or(QString());
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("Branch"), QStringLiteral("Main")}));
}

// The same answer as in the plain sign-in except for the 0, which alone turns the route from
// "/loading" to "/onboarding".
TEST_F(SignInTest, NotOnboardedCompanyGoesToOnboarding) {
    answerAuthenticate(test::Answer::json(
        200, answerWith(R"([{"guid":"c1","name":"Acme","live":1,"OnBoarded":0}])", kUser, kOneSite)));
    SignInScreen &screen = openForm();
    clickButton(screen, "signInButton");
    EXPECT_TRUE(routedTo(QStringLiteral("/onboarding")));
}

TEST_F(SignInTest, TwoCompaniesOpenTheCompanyPicker) {
    answerAuthenticate(test::Answer::json(
        200,
        answerWith(
            R"([{"guid":"c1","name":"B","live":1,"OnBoarded":1},{"guid":"c2","name":"A","live":1,"OnBoarded":1}])",
            kUser, R"([{"guid":"s1","name":"Main","live":1},{"guid":"s2","name":"Branch","live":1}])")));
    SignInScreen &screen = openForm();
    QPointer<SignInScreen> guard(&screen);
    clickButton(screen, "signInButton");
    // Two sites: the location picker goes above the company picker and the sign-in waits for it.
    ASSERT_TRUE(test::waitFor([&] { return guard && screen.findChild<SiteSelectionScreen *>(); }, 15000));
    // Both pickers exist at once. Taking the top dialog tells their order, which finding them as
    // children would not.
    EXPECT_NE(screen.findChild<CompanySelectionScreen *>(), nullptr);
    EXPECT_EQ(topDialog(&screen)->content()->objectName(), QStringLiteral("SiteSelectionScreen"));
    EXPECT_EQ(box<Company>(QStringLiteral("companyBox")).values().size(), 2u);
    // The data is stored by now, but the route must not change until a location has been chosen.
    EXPECT_EQ(topRoute(), QStringLiteral("/sign-in"));
}

// This answer has no company, user or sites, yet it is not met as an empty one would be: the form
// just stops being busy, with no dialog above it and no company stored.
TEST_F(SignInTest, MfaAnswerOpensItsDialogOnly) {
    answerAuthenticate(
        test::Answer::json(200, R"({"mfa":[{"mfa_guid":"m1","provisioning_url":"otpauth://x","mfa":2}]})"));
    SignInScreen &screen = openForm();
    clickButton(screen, "signInButton");
    // Needs both conditions: the request has reached the back end and the controller has finished
    // with the answer.
    ASSERT_TRUE(test::waitFor(
        [&] { return backend.requests().size() == 1 && !screen.controller().isBusy(); }, 15000));
    QTest::qWait(50);
    EXPECT_EQ(topDialog(&screen), nullptr);
    EXPECT_TRUE(box<Company>(QStringLiteral("companyBox")).isEmpty());
}

// Starts with a till that belongs to "old", while both sign-in paths answer for "c1". The user
// must then be asked before the stored data is replaced.
class CompanyChangeTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        storeCompany(QStringLiteral("old"));
        storeUser(QStringLiteral("u0"));
        storeSite(QStringLiteral("Old site"));
        storeCheckSum();
        // A setting of the till itself, stored to show that clearing the old company's data leaves
        // it in place.
        database->box<GeneralSetting>(QStringLiteral("generalSettingBox"))
            .add(std::make_shared<GeneralSetting>());
        answerAuthenticate(test::Answer::json(200, answerWith(kOneCompany, kUser, kOneSite)));
        // The till has a company and a user, so a typed PIN goes to this address first. It needs
        // the same mismatching answer as the e-mail path.
        backend.route(QStringLiteral("POST"), QStringLiteral("/pin-login"),
                      test::Answer::json(200, answerWith(kOneCompany, kUser, kOneSite)));
    }
    // Signs in and returns the dialog that asks about the change. It gives nullptr if none opens
    // in time, so the caller has to check before using it. Passing a PIN sends the first request
    // down the PIN path.
    DialogLayer *askedToChange(SignInScreen &screen, const QString &pin = {}) {
        fill(screen, QStringLiteral("ann@example.com"), QStringLiteral("pw"), pin);
        clickButton(screen, "signInButton");
        EXPECT_TRUE(test::waitFor([&] { return topDialog(&screen) != nullptr; }, 15000));
        DialogLayer *layer = topDialog(&screen);
        if (layer) {
            EXPECT_EQ(layer->content()->objectName(), QStringLiteral("companyMismatchDialog"));
        }
        return layer;
    }
};

// Cancelling keeps the old company and sends nothing more: the request that raised the question
// remains the only one.
TEST_F(CompanyChangeTest, CancelKeepsTheStoredData) {
    SignInScreen &screen = openForm();
    DialogLayer *layer = askedToChange(screen);
    ASSERT_NE(layer, nullptr);
    clickButton(*layer, "cancelButton");
    QTest::qWait(50);
    EXPECT_EQ(box<Company>(QStringLiteral("companyBox")).values().size(), 1u);
    EXPECT_EQ(*box<Company>(QStringLiteral("companyBox")).values()[0]->guid, QStringLiteral("old"));
    EXPECT_EQ(backend.requests().size(), 1u);
    EXPECT_EQ(topRoute(), QStringLiteral("/sign-in"));
}

// The PIN request raises the question, and "Continue" clears the old records and signs in again.
// By then no company or user is stored, so the PIN still in the field no longer counts and the
// second request goes by e-mail.
TEST_F(CompanyChangeTest, ContinueClearsThenSignsInByEmail) {
    SignInScreen &screen = openForm();
    DialogLayer *layer = askedToChange(screen, QStringLiteral("1234"));
    ASSERT_NE(layer, nullptr);
    clickButton(*layer, "continueButton");
    ASSERT_TRUE(routedTo(QStringLiteral("/loading")));
    const auto companies = box<Company>(QStringLiteral("companyBox")).values();
    ASSERT_EQ(companies.size(), 1u);
    EXPECT_EQ(*companies[0]->guid, QStringLiteral("c1"));
    // One user, and that one is "u1": the old user is gone, so the answer's user is added as on an
    // empty till.
    EXPECT_EQ(box<User>(QStringLiteral("userBox")).values().size(), 1u);
    EXPECT_EQ(*box<User>(QStringLiteral("userBox")).values()[0]->guid, QStringLiteral("u1"));
    EXPECT_TRUE(box<CheckSum>(QStringLiteral("checkSumBox")).isEmpty());
    EXPECT_EQ(box<GeneralSetting>(QStringLiteral("generalSettingBox")).values().size(), 1u);
    // First by PIN (a company and a user were stored), then by e-mail once they were gone.
    QStringList posts;
    for (const auto &request : backend.requests())
        if (request.method == QLatin1String("POST"))
            posts << request.path;
    EXPECT_EQ(posts, (QStringList{QStringLiteral("/pin-login"), QStringLiteral("/authenticate")}));
}

// The demo business as the demo back end holds it: the manager signs in by e-mail, chooses one of
// the two locations and arrives at the loading screen with the permission data on the till; later
// a PIN alone signs in.
class DemoSignInTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        // The path starts from the test data directory set at build time. If the file cannot be
        // opened, the failed ASSERT here keeps the test body from running against an empty back
        // end.
        QFile file(QStringLiteral(VANTRO_TEST_DATA_DIR "/../../tools/demo-backend/demo_business.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const Json seed = parseJson(file.readAll());
        backend.data().load(seed);
        // Kept for the PIN test, which checks that the request names this company.
        company = fromStd(seed.at("company").get<std::string>());
        backend.addReadEndpoints();
        backend.addWriteEndpoints();
        backend.addDeviceStoreEndpoints();
        backend.addSignInEndpoints();
    }
    QString company;
};

TEST_F(DemoSignInTest, ManagerSignsInByEmailThenChoosesALocation) {
    SignInScreen &screen = openForm();
    QPointer<SignInScreen> guard(&screen);
    fill(screen, QStringLiteral("Thandi@KarooProvisions.example"), QStringLiteral("KarooDemo1"));
    clickButton(screen, "signInButton");
    ASSERT_TRUE(test::waitFor([&] { return guard && screen.findChild<SiteSelectionScreen *>(); }, 15000));
    auto *picker = screen.findChild<SiteSelectionScreen *>();
    // value(0) gives nullptr for an empty list, so a picker without rows fails the check below
    // instead of reading past the end.
    QWidget *first = picker->findChildren<QWidget *>(QStringLiteral("pickerRow")).value(0);
    ASSERT_NE(first, nullptr);
    // The tap has to come first: without a marked site "Continue" only shows a toast.
    QTest::mouseClick(first, Qt::LeftButton);
    clickButton(*picker, "continueButton");
    ASSERT_TRUE(routedTo(QStringLiteral("/loading")));
    const auto users = box<User>(QStringLiteral("userBox")).values();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0]->fname, QStringLiteral("Thandi"));
    EXPECT_EQ(users[0]->isSignedIn, true);
    EXPECT_EQ(box<Company>(QStringLiteral("companyBox")).values()[0]->isSignedIn, true);
    // Roles and permissions have to be on the till by the time the loading screen is reached, so
    // they are checked without a further wait.
    EXPECT_FALSE(database->box<UserPermission>(QStringLiteral("userPermissionBox")).isEmpty());
    EXPECT_FALSE(database->box<Role>(QStringLiteral("roleBox")).isEmpty());
    EXPECT_FALSE(box<CheckSum>(QStringLiteral("checkSumBox")).values()[0]->sguid.value_or(QString()).isEmpty());

    // Signed out again (the mark gone), the PIN field signs the manager in by PIN.
    users[0]->isSignedIn = false;
    users[0]->save();
    // Forgets the first sign-in's requests, so the count of PIN requests below belongs to the
    // second one.
    backend.clearRequests();
    router->replaceAllNamed(QStringLiteral("/sign-in"));
    // From here on the test works with the new form; the first one went with the routes that were
    // replaced.
    auto *again = qobject_cast<SignInScreen *>(router->top());
    ASSERT_NE(again, nullptr);
    QCoreApplication::processEvents();
    // The company stored by the first sign-in is what makes the PIN section appear on this form.
    ASSERT_TRUE(field(*again, "pinField")->isVisibleTo(again));
    // E-mail and password are left empty, so the PIN is the one thing that can identify the user.
    fill(*again, QString(), QString(), QStringLiteral("1234"));
    clickButton(*again, "signInButton");
    // Two locations are stored: the chooser again, with the one chosen before still marked.
    QPointer<SignInScreen> againGuard(again);
    ASSERT_TRUE(
        test::waitFor([&] { return againGuard && again->findChild<SiteSelectionScreen *>(); }, 15000));
    clickButton(*again->findChild<SiteSelectionScreen *>(), "continueButton");
    ASSERT_TRUE(routedTo(QStringLiteral("/loading")));
    const auto pins = backend.requests(QStringLiteral("POST"), QStringLiteral("/pin-login"));
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0].queryValue(QStringLiteral("cguid")), company);
    // The same object as after the first sign-in, unmarked above by hand, so the mark can only
    // have come back through the PIN.
    EXPECT_EQ(users[0]->isSignedIn, true);
}

// Here the demo back end judges the credentials, where other tests set a fixed answer. A wrong
// password and an empty one must give different messages.
TEST_F(DemoSignInTest, WrongPasswordAndEmptyFieldsGetTheBackEndsAnswers) {
    SignInScreen &screen = openForm();
    fill(screen, QStringLiteral("thandi@karooprovisions.example"), QStringLiteral("nope"));
    clickButton(screen, "signInButton");
    ASSERT_TRUE(test::waitFor([&] { return sink.toasts.size() == 1; }, 15000));
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Invalid credentials."));
    fill(screen, QStringLiteral("thandi@karooprovisions.example"), QString());
    clickButton(screen, "signInButton");
    // The first toast is not cleared, so the wait is for a second one; testing for any toast would
    // pass before the new answer came.
    ASSERT_TRUE(test::waitFor([&] { return sink.toasts.size() == 2; }, 15000));
    EXPECT_EQ(sink.toasts.back().message, QStringLiteral("No password provided, please try again."));
    EXPECT_TRUE(box<Company>(QStringLiteral("companyBox")).isEmpty());
}

} // namespace
