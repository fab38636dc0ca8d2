// The onboarding pages on the route /onboarding: the pager's moves (buttons, dots, Skip), "Go to
// Till" with every kind of answer, the users page, and the onboarding's user editor dialog with
// what it does unlike the settings' one.
#include "components/dialog_presenter.h"
#include "components/v_text_fields.h"
#include "manage/record_picture.h"
#include "net/flavor.h"
#include "settings/onboarding/onboarding_pages.h"
#include "settings/onboarding/onboarding_screens.h"
#include "settings/onboarding/users_setup_screen.h"
#include "shell/placeholder_screen.h"
#include "shell/router.h"
#include "support/backend_data.h"
#include "users_fixture.h"

#include <QBuffer>

using namespace vantro;

namespace {

// Runs the real onboarding screens in a router, over local stores and a test back end that records
// each request. A test pushes the route with open(), moves the pager by clicks or dots, waits with
// settleOn(), and then compares three views: what is shown, what the local box holds and what was
// sent. The helpers build on one another: m_screens is set by open(), the users page exists only
// once the pager has reached it, and the editor is looked up in the window while its dialog is
// open. Most steps are asynchronous, so checks follow a wait, and recorded requests are cleared
// after loading so that only the action under test is counted.
class OnboardingTest : public test::UsersFixture {
protected:
    // The stored company and the back end's copy both start with OnBoarded at 0, so a 1 seen later
    // has to come from the flow under test. The base SetUp runs first because it provides the
    // company, back end and router used here.
    void SetUp() override {
        UsersFixture::SetUp();
        company->OnBoarded = 0;
        company->save();
        backend.data().put("companies", Json{{"guid", "c1"}, {"name", "Acme Foods"}, {"OnBoarded", 0}});
        // The "Go to Till" tests wait for this route name on top of the router, so the route must
        // exist; a placeholder is enough because nothing on the page is examined.
        router->addRoute(QStringLiteral("/loading"), [](const ScreenContext &) -> QWidget * {
            return new PlaceholderScreen(QStringLiteral("/loading"));
        });
        router->addRoute(QStringLiteral("/onboarding"),
                         [](const ScreenContext &c) -> QWidget * { return new OnboardingScreens(c); });
        // These two names are the whole list that the editor tests expect to see, so another
        // permission added here would change the result of shownNames().
        for (const char *name : {"Allow Sale", "Allow Users"})
            storePermission(QString::fromLatin1(name));
    }
    // The wait sits in its own lambda because a fatal failure returns from the enclosing function:
    // only the lambda is left early, and the base TearDown still runs.
    void TearDown() override {
        // A users page still fetching ends before the stores go.
        [this] {
            // Three states count as finished: the screens were never opened or are already
            // destroyed, the users page is not built, or it is built and idle.
            TRY_VERIFY_WITH_TIMEOUT(!m_screens || !m_screens->findChild<UsersSetupScreen *>() ||
                                        !m_screens->findChild<UsersSetupScreen *>()->isFetching(),
                                    20000);
        }();
        UsersFixture::TearDown();
    }

    // Must come before the other helpers, which reach the pages through m_screens. The stack is
    // shown so that visibility checks and mouse clicks act on a real layout.
    OnboardingScreens &open(int width = 1300) {
        router->pushNamed(QStringLiteral("/onboarding"));
        m_screens = qobject_cast<OnboardingScreens *>(router->top());
        stack.resize(width, 900);
        stack.show();
        QCoreApplication::processEvents();
        return *m_screens;
    }
    // Waits until the pager rests on that page.
    void settleOn(int page) {
        // Both conditions are needed: isMoving() is also false before a move starts, and the page
        // number alone does not prove that the slide has ended.
        TRY_VERIFY_WITH_TIMEOUT(!m_screens->pager().isMoving() && m_screens->pager().currentPage() == page,
                                10000);
        QCoreApplication::processEvents();
    }
    // Returns null while the pager has not built the users page, which tests use as a check in its
    // own right.
    UsersSetupScreen *usersPage() const { return m_screens->findChild<UsersSetupScreen *>(); }
    // Searches from the window down, not from m_screens, because the dialog lies over the page.
    // Null means that no editor is open.
    UsersEditorOnboardingScreen *editor() const {
        return stack.window()->findChild<UsersEditorOnboardingScreen *>();
    }
    // Gets there by Continue from the welcome page and waits for the fetch to end, so that the
    // table no longer changes under the test.
    void openUsersPage() {
        open();
        click(QStringLiteral("onboardingContinue"));
        settleOn(1);
        ASSERT_TRUE(usersPage());
        TRY_VERIFY_WITH_TIMEOUT(!usersPage()->isFetching(), 20000);
    }
    // Waits for the permissions before returning, since their boxes can be ticked only once
    // loaded. Requests are cleared last, so writeLines() afterwards lists just what the test
    // itself causes.
    void openEditorFor(std::shared_ptr<User> edited) {
        usersPage()->showAddUserModal(std::move(edited));
        TRY_VERIFY(editor());
        TRY_VERIFY_WITH_TIMEOUT(!editor()->permissions().isLoading(), 20000);
        backend.clearRequests();
    }
    void waitForEditorClosed() { TRY_VERIFY_WITH_TIMEOUT(editor() == nullptr, 20000); }

    // A QPointer turns null when the screens are destroyed, which lets TearDown test it without
    // touching a dead object.
    QPointer<OnboardingScreens> m_screens;
};

// ---- The pager ----

TEST_F(OnboardingTest, TheButtonsAndTheDotsMoveThePagerAndASwipeDoesNot) {
    OnboardingScreens &screens = open();
    EXPECT_EQ(screens.pager().currentPage(), 0);
    EXPECT_TRUE(screens.findChild<OnboardingWelcomeScreen *>());
    EXPECT_FALSE(usersPage()); // pages are built as they come into view

    // A drag across the page moves nothing.
    QWidget *page = screens.pager().page(0);
    // The drag covers 800 of the window's 1300 pixels, more than half a page, so a pager that
    // followed swipes would have reason to turn.
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(900, 400));
    QTest::mouseMove(page, QPoint(300, 400));
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(100, 400));
    // A move could also start from a queued event, so the loop runs for a moment before the page
    // is checked.
    QTest::qWait(50);
    EXPECT_EQ(screens.pager().currentPage(), 0);
    EXPECT_FALSE(screens.pager().isMoving());

    // The third dot reaches the completion page from the welcome page.
    QTest::mouseClick(&screens.dots(), Qt::LeftButton, {}, screens.dots().dotCentre(2));
    // The click is delivered synchronously, so the slide has to be under way as soon as it
    // returns, before any wait.
    EXPECT_TRUE(screens.pager().isMoving());
    settleOn(2);
    EXPECT_TRUE(screens.findChild<OnboardingCompleteScreen *>());
    EXPECT_FALSE(screens.findChild<OnboardingWelcomeScreen *>()); // out of view, gone
    // At rest the position is exactly the page index, with no fraction left over from the slide.
    EXPECT_DOUBLE_EQ(screens.pager().position(), 2.0);

    QTest::mouseClick(&screens.dots(), Qt::LeftButton, {}, screens.dots().dotCentre(0));
    settleOn(0);
    click(QStringLiteral("onboardingContinue"));
    settleOn(1);
    ASSERT_TRUE(usersPage());
    click(QStringLiteral("usersSetupBack"));
    settleOn(0);
}

TEST_F(OnboardingTest, SkipAsksFirstAndChangesNoRecord) {
    OnboardingScreens &screens = open();
    click(QStringLiteral("onboardingSkip"));
    // The question uses the delete dialog's control names with its own title, text and button
    // label, so those texts are what tells it apart from a deletion.
    TRY_VERIFY(control("deleteDialogDelete"));
    EXPECT_EQ(text("deleteDialogTitle"), "Skip Onboarding");
    EXPECT_EQ(text("deleteDialogText"), "You will still be able to set up everything later.");
    EXPECT_EQ(control<QAbstractButton>("deleteDialogDelete")->text(), "Skip");
    click(QStringLiteral("deleteDialogCancel"));
    TRY_VERIFY(!topDialog(stack.window()));
    // Cancelling must not move the pager late either, hence the short wait before looking at the
    // page.
    QTest::qWait(50);
    EXPECT_EQ(screens.pager().currentPage(), 0);

    click(QStringLiteral("onboardingSkip"));
    TRY_VERIFY(control("deleteDialogDelete"));
    click(QStringLiteral("deleteDialogDelete"));
    settleOn(2);
    // Skip lands on the same last page as the normal path, yet the company stays at 0 and nothing
    // is written: reaching the page does not complete the onboarding, "Go to Till" does.
    EXPECT_EQ(company->OnBoarded, 0);
    EXPECT_TRUE(writes().empty());
}

// ---- Go to Till ----

struct GoToTillCase {
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
    const char *label;
    std::optional<test::Answer> answer; // none: the stand-in's own (200)
};

// Each case runs as its own test with a fresh SetUp, so OnBoarded is back at 0 and the request
// list is new for each answer.
class GoToTillTest : public OnboardingTest, public ::testing::WithParamInterface<GoToTillCase> {};

TEST_P(GoToTillTest, MarksTheCompanyOnboardedOnAnyAnswerAndOpensTheLoadingPageOnce) {
    const GoToTillCase c = GetParam();
    setCurrentFlavor(Flavor::production); // the event is sent in production only; the fixture puts it back
    if (c.answer)
        backend.failWith(QStringLiteral("PATCH"), QStringLiteral("/companies"), *c.answer);
    OnboardingScreens &screens = open();
    screens.onDotClicked(2);
    settleOn(2);
    auto *complete = screens.findChild<OnboardingCompleteScreen *>();
    ASSERT_TRUE(complete);
    click(QStringLiteral("onboardingGoToTill"));
    // Called directly instead of by a click, so the second run reaches the method even if the
    // button no longer takes clicks.
    complete->goToTill(); // a second tap while the first runs
    TRY_VERIFY_WITH_TIMEOUT(router->routeNames().last() == QLatin1String("/loading"), 20000);
    // The whole route stack is compared, so a second push of the loading page would show as an
    // extra entry.
    EXPECT_EQ(router->routeNames(), (QStringList{"/onboarding", "/loading"}));
    EXPECT_EQ(company->OnBoarded, 1);
    const auto patches = backend.requests(QStringLiteral("PATCH"), QStringLiteral("/companies"));
    // Fatal on purpose: front() below needs at least one request.
    ASSERT_GE(patches.size(), 1u);
    EXPECT_EQ(patches.front().formValue("OnBoarded"), "1");
    // The company goes out with this exact list of fields in this order, not just with the changed
    // one.
    EXPECT_EQ(patches.front().formKeys(),
              (QStringList{"guid", "company", "trading_as", "country_code", "live", "OnBoarded"}));
    EXPECT_EQ(patches.size(), 1u); // the double tap sent one
    EXPECT_EQ(analytics.events.count("onboarding_completed"), 1);
    // Reads the record back from the box, since the shared object could hold 1 without having been
    // saved.
    EXPECT_EQ(storedRecords<Company>(QStringLiteral("companyBox")).front()->OnBoarded, 1);
}

// With "accepted" no failure is set and the back end answers 200; with "refused" it answers 500.
// Both must end with OnBoarded at 1, because it is the arrival of an answer that counts, not its
// status.
INSTANTIATE_TEST_SUITE_P(Answers, GoToTillTest,
                         ::testing::Values(GoToTillCase{"accepted", std::nullopt},
                                           GoToTillCase{"refused", test::Answer::json(500, "{}")}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(OnboardingTest, GoToTillWithoutTheBackEndSaysSoStaysAndCompletesOnTheNextTry) {
    // The last argument limits the dropped connection to one request, so the second try gets the
    // ordinary answer.
    backend.failWith(QStringLiteral("PATCH"), QStringLiteral("/companies"), test::Answer::drop(), 1);
    OnboardingScreens &screens = open();
    screens.onDotClicked(2);
    settleOn(2);
    auto *complete = screens.findChild<OnboardingCompleteScreen *>();
    ASSERT_TRUE(complete);
    click(QStringLiteral("onboardingGoToTill"));
    TRY_VERIFY_WITH_TIMEOUT(!sink.toasts.empty(), 20000);
    EXPECT_EQ(sink.toasts.back().title, "Onboarding not completed");
    // The toast may appear before the run has wound up, so the end of the run is awaited before
    // the button and the record are checked.
    TRY_VERIFY(!complete->isFinishing());
    EXPECT_EQ(router->routeNames(), QStringList{"/onboarding"});
    EXPECT_EQ(company->OnBoarded, 0);
    EXPECT_TRUE(control<QAbstractButton>("onboardingGoToTill")->isEnabled());

    click(QStringLiteral("onboardingGoToTill"));
    TRY_VERIFY_WITH_TIMEOUT(router->routeNames().last() == QLatin1String("/loading"), 20000);
    EXPECT_EQ(company->OnBoarded, 1);
    // The dropped request is recorded too: one lost and one answered make two.
    EXPECT_EQ(backend.requests(QStringLiteral("PATCH"), QStringLiteral("/companies")).size(), 2u);
}

// ---- The users page ----

TEST_F(OnboardingTest, TheUserEditorFollowsTheWindowAndKeepsItsButtonsClearOfTheToasts) {
    openUsersPage();
    ASSERT_NO_FATAL_FAILURE(openEditorFor(user));
    QWidget *window = stack.window();
    // The expected widths are 900, 660 (690 - 30), 530 (560 - 30) and 900 again; the return to
    // 1300 shows that the dialog also grows back.
    for (const int width : {1300, 690, 560, 1300}) {
        window->resize(width, 800);
        // 900 wide, or the window less 30; as tall as the window less the toasts' place (110) above
        // and below it, so that its top row with "Cancel" and "Add" stays clear of them.
        TRY_COMPARE(editor()->width(), std::min(900, width - 30));
        // With a window 800 high this is 800 - 220 = 580 at each width, as the height does not
        // depend on the width.
        EXPECT_EQ(editor()->height(), 800 - 2 * 110) << width;
        // Either control will do, because a narrow header may offer the compact menu in place of
        // the separate buttons.
        EXPECT_TRUE(editor()->findChild<QWidget *>(QStringLiteral("userCancel"))->isVisibleTo(window) ||
                    editor()->findChild<QWidget *>(QStringLiteral("userCompactMenu"))->isVisibleTo(window))
            << width;
    }
}

TEST_F(OnboardingTest, AnEmptyBoxShowsNoUsersAndContinueWaitsForOne) {
    // Removes the fixture's own user, and the fetch brings none, so the page really is empty.
    box<User>(QStringLiteral("userBox")).clear();
    open();
    click(QStringLiteral("onboardingContinue"));
    settleOn(1);
    TRY_VERIFY_WITH_TIMEOUT(!usersPage()->isFetching(), 20000);
    EXPECT_TRUE(shown("usersSetupNone"));
    EXPECT_EQ(text("usersSetupNoneText"), "Your Till currently has 0 users");
    click(QStringLiteral("usersSetupContinue"));
    // One toast and no move: with an empty list Continue only explains itself. The count is fatal
    // because the next lines index the list.
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, "Till has 0 users");
    EXPECT_EQ(sink.toasts[0].message, "Please add a user before continuing.");
    QTest::qWait(50);
    EXPECT_EQ(m_screens->pager().currentPage(), 1);

    click(QStringLiteral("usersSetupAdd"));
    TRY_VERIFY(editor());
    const auto blank = editor()->user();
    // The new user is put in the box as soon as the dialog opens, before any save, and already
    // carries the company's guid.
    EXPECT_TRUE(blank->isInBox());
    EXPECT_EQ(blank->cguid, "c1");
    EXPECT_EQ(text("userTitle"), "New User");
    EXPECT_FALSE(editor()->pin()); // no PIN here
    TRY_VERIFY(!editor()->permissions().isLoading());
    // The page lists the blank user behind the dialog; Continue now moves on.
    EXPECT_FALSE(shown("usersSetupNone"));
    EXPECT_EQ(usersPage()->table().users().size(), 1u);
}

TEST_F(OnboardingTest, TheTableListsUndeletedUsersAsOwnersAndTheFetchBringsTheCompanysUsers) {
    storeUser("u2", QStringLiteral("Pieter"), QStringLiteral("van Wyk"), [](User &u) { u.live = false; });
    storeUser("u3", QStringLiteral("Gone"), QStringLiteral("Away"),
              [](User &u) { u.deletedAt = QDateTime::currentDateTime(); });
    // This user exists at the back end only, so finding it in the table proves that the fetch
    // stored it.
    backend.data().put(
        "users",
        Json{{"guid", "u9"}, {"cguid", "c1"}, {"fname", "Aisha"}, {"sname", "Daniels"}, {"live", 1}});
    openUsersPage();
    const auto &listed = usersPage()->table().users();
    // Of four users u3 drops out because deletedAt is set, while u2 stays although it is not live:
    // u1, u2 and u9 remain.
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[2]->guid, "u9");
    const auto &model = usersPage()->table().tableModel();
    // Row 1 is u2; column 0 holds the full name, 1 the role and 2 the state, which follows the
    // live flag.
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), "Pieter van Wyk");
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "Owner");
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), "Inactive");
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "Active");
    EXPECT_TRUE(shown("usersSetupAddBelow"));
    click(QStringLiteral("usersSetupContinue"));
    settleOn(2);
}

// ---- The onboarding's user editor ----

TEST_F(OnboardingTest, ANewUserIsPostedWithItsTicksAndTheDialogCloses) {
    openUsersPage();
    click(QStringLiteral("usersSetupAddBelow"));
    TRY_VERIFY(editor());
    UsersEditorOnboardingScreen &dialog = *editor();
    TRY_VERIFY(!dialog.permissions().isLoading());
    backend.clearRequests();
    // Copied before the save, because the dialog reference is not valid once the editor has
    // closed.
    const QString guid = *dialog.user()->guid;
    dialog.firstName()->setText(QStringLiteral("Aisha"));
    dialog.email()->setText(QStringLiteral("aisha@acme.example"));
    dialog.permissions().box(QStringLiteral("Allow Sale"))->click();
    click(QStringLiteral("userSave"));
    waitForEditorClosed();
    // The user is posted before the link that names its guid. One tick gives one link, and a new
    // user has no old links to delete.
    EXPECT_EQ(writeLines(), (QStringList{"POST /users", "POST /userpermissions"}));
    EXPECT_EQ(writes()[1].form, (test::TextPairs{{"uguid", guid}, {"pguid", "p-Allow Sale"}}));
    EXPECT_EQ(backendLinks(guid), QStringList{"Allow Sale"});
}

TEST_F(OnboardingTest, AStoredUserIsPatchedItsLinksReplacedAndEditingOneselfShowsAllowUsers) {
    // The link has to exist before the editor loads, so that "Allow Users" starts out ticked.
    link("u1", QStringLiteral("Allow Users"));
    openUsersPage();
    ASSERT_NO_FATAL_FAILURE(openEditorFor(user));
    UsersEditorOnboardingScreen &dialog = *editor();
    EXPECT_EQ(text("userTitle"), "Edit Thandi Nkosi");
    EXPECT_FALSE(shown("userDelete")); // oneself
    EXPECT_FALSE(dialog.password()->isVisible());
    EXPECT_EQ(dialog.permissions().shownNames(), (QStringList{"Allow Sale", "Allow Users"}));
    dialog.permissions().box(QStringLiteral("Allow Sale"))->click();
    click(QStringLiteral("userSave"));
    waitForEditorClosed();
    // The links are replaced as a set: one DELETE, then a POST for each ticked box, here the kept
    // "Allow Users" and the added "Allow Sale".
    EXPECT_EQ(writeLines(), (QStringList{"PATCH /users", "DELETE /userpermissions", "POST /userpermissions",
                                         "POST /userpermissions"}));
    EXPECT_EQ(backendLinks("u1"), (QStringList{"Allow Users", "Allow Sale"}));
}

TEST_F(OnboardingTest, AnEmptyEmailStoresNothingAndCancelPutsTheTypedValuesBack) {
    auto pieter = storeUser("u2", QStringLiteral("Pieter"), QStringLiteral("van Wyk"));
    openUsersPage();
    ASSERT_NO_FATAL_FAILURE(openEditorFor(pieter));
    UsersEditorOnboardingScreen &dialog = *editor();
    dialog.email()->clear();
    dialog.firstName()->setText(QStringLiteral("Piet"));
    click(QStringLiteral("userSave"));
    // The refused save leaves the dialog open with its typed values, which is what Cancel then has
    // to undo.
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, "Validation Error");
    EXPECT_TRUE(writes().empty());
    click(QStringLiteral("userCancel"));
    waitForEditorClosed();
    EXPECT_EQ(pieter->fname, "Pieter");
    EXPECT_EQ(pieter->email, "u2@acme.example");
    // Index 1 is u2, stored after the fixture's user. The box is checked as well as the object,
    // since "Piet" must have reached neither.
    EXPECT_EQ(storedRecords<User>(QStringLiteral("userBox"))[1]->fname, "Pieter");
}

TEST_F(OnboardingTest, DiscardDeletesAtTheBackEndAndRemovesTheUserAndDeleteIsSoft) {
    auto pieter = storeUser("u2", QStringLiteral("Pieter"), QStringLiteral("van Wyk"));
    openUsersPage();
    click(QStringLiteral("usersSetupAddBelow"));
    TRY_VERIFY(editor());
    TRY_VERIFY(!editor()->permissions().isLoading());
    // The shared pointer keeps the object alive after it leaves the box, so its state and guid can
    // still be read.
    const auto blank = editor()->user();
    backend.clearRequests();
    click(QStringLiteral("userCancel"));
    TRY_VERIFY(control("deleteDialogDelete"));
    EXPECT_EQ(text("deleteDialogTitle"), "Discard User?");
    click(QStringLiteral("deleteDialogDelete"));
    waitForEditorClosed();
    EXPECT_FALSE(blank->isInBox());
    // Compared with a wait because the request may reach the back end only after the dialog has
    // closed.
    TRY_COMPARE(writeLines(), QStringList{"DELETE /users"});
    EXPECT_EQ(writes()[0].formValue("guid"), *blank->guid);
    EXPECT_EQ(usersPage()->table().users().size(), 2u); // u1 and u2 again

    // Opening this editor clears the recorded requests, so the list checked at the end holds only
    // the second deletion.
    ASSERT_NO_FATAL_FAILURE(openEditorFor(pieter));
    click(QStringLiteral("userDelete"));
    TRY_VERIFY(control("deleteDialogDelete"));
    EXPECT_EQ(text("deleteDialogTitle"), "Delete \"Pieter van Wyk\"?");
    click(QStringLiteral("deleteDialogDelete"));
    waitForEditorClosed();
    // Unlike the discarded blank, a deleted user stays in the box with deletedAt set and live
    // false; the table merely stops listing it, going from two users to one.
    EXPECT_TRUE(pieter->deletedAt);
    EXPECT_EQ(pieter->live, false);
    EXPECT_TRUE(pieter->isInBox());
    EXPECT_EQ(writeLines(), QStringList{"DELETE /users"});
    EXPECT_EQ(usersPage()->table().users().size(), 1u);
}

TEST_F(OnboardingTest, APictureIsSentReadBackAndStoredUnsyncedAndResetAlwaysEndsBusy) {
    auto pieter = storeUser("u2", QStringLiteral("Pieter"), QStringLiteral("van Wyk"));
    backend.data().put("accounts", Json{{"guid", "a2"}, {"email", "u2@acme.example"}, {"uguid", "u2"}});
    openUsersPage();
    ASSERT_NO_FATAL_FAILURE(openEditorFor(pieter));
    UsersEditorOnboardingScreen &dialog = *editor();
    // A real image is encoded to PNG in memory, so the picker hands over bytes that can be decoded
    // and no file is needed.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    imagePicker.image = png;
    dialog.picture().pick();
    TRY_VERIFY_WITH_TIMEOUT(!dialog.picture().isBusy(), 20000);
    ASSERT_EQ(backend.requests("POST", "/images").size(), 1u);
    EXPECT_EQ(backend.requests("POST", "/images")[0].formValue("type"), "User");
    // After the upload the picture is fetched again by the user's guid, and the path is stored on
    // the record.
    EXPECT_EQ(backend.requests("GET", "/images")[0].queryValue("guid"), "u2");
    EXPECT_TRUE(pieter->imagePath);
    EXPECT_FALSE(pieter->isSynced);

    struct Case {
        std::optional<test::Answer> answer;
        const char *title;
    };
    // All three rounds use the same open dialog, so each must leave it usable for the next. A 404
    // is an answer and gives the error title; a dropped connection gives "Offline".
    for (const Case &c :
         {Case{std::nullopt, "Password Reset Email Sent Successfully"},
          Case{test::Answer::json(404, "{}"), "An error occurred"}, Case{test::Answer::drop(), "Offline"}}) {
        SCOPED_TRACE(c.title);
        // Old toasts and the previous round's failure are removed first; otherwise the wait would
        // end at once on a stale toast.
        sink.toasts.clear();
        backend.clearTrouble();
        if (c.answer)
            backend.failWith(QStringLiteral("POST"), QStringLiteral("/reset_password_email"), *c.answer);
        click(QStringLiteral("userResetPassword"));
        TRY_VERIFY_WITH_TIMEOUT(!sink.toasts.empty(), 20000);
        EXPECT_EQ(sink.toasts.back().title, c.title);
        // Checked without a wait: by the time the toast shows, the dialog must already have left
        // its saving state.
        EXPECT_FALSE(dialog.isSaving());
        EXPECT_TRUE(shown("userCancel"));
    }
}

} // namespace
