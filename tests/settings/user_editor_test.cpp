// The user editor: what opens, the in-memory edits and Cancel putting them back, the save of a new
// and of a stored user in request order, a save cut off on the way and done again, the e-mail
// rule, the rule that two users never share a PIN, validation, the PIN and password rule, the
// password reset, discard, delete and the picture.
#include "components/v_switch.h"
#include "components/v_text_fields.h"
#include "manage/editor_frame.h"
#include "manage/record_picture.h"
#include "models/pin_hash.h"
#include "settings/users/user_actions.h"
#include "support/backend_data.h"
#include "support/busy_global_pool.h"
#include "users_fixture.h"

#include <QBuffer>

using namespace vantro;

namespace {

// Tests the user editor as a form over a shared User record: names typed into it reach the record
// at once, while the PIN and the active switch wait for a save to go through. A save sends the
// user first and the permission links after it. storeUser() and link() fill the till's side,
// backendLink() the back end's, and openReady() drops the requests of the opening, so writes()[0]
// is the first thing the test itself caused. Leaving the editor raises backs, which waitForBack()
// takes as the sign that a save, delete or discard is done.
class UserEditorTest : public test::UsersFixture {
protected:
    // The editor can only offer boxes for permissions the till has stored. Each gets a guid made
    // from its name, such as p-Allow Sale, which the link requests are compared with.
    void SetUp() override {
        UsersFixture::SetUp();
        for (const char *name : {"Allow Sale", "Allow Reprint", "Allow Reports"})
            storePermission(QString::fromLatin1(name));
    }
    UserEditorScreen &openReady(std::shared_ptr<User> edited, int width = 1400) {
        UserEditorScreen &editor = openEditor(std::move(edited), width);
        // The opening fetches permission links from the back end. Clearing the requests before it
        // has ended would let its late ones mix with those of the test.
        waitForEditor(editor);
        backend.clearRequests();
        return editor;
    }
    // Puts the new user in the box, as the editor expects, but not yet uploaded. The guid is the
    // same at each call, so a test that loops has to remove the record before the next round.
    std::shared_ptr<User> blankUser() {
        auto blank = std::make_shared<User>();
        blank->guid = QStringLiteral("new-user");
        blank->cguid = QStringLiteral("c1");
        blank->live = true;
        box<User>(QStringLiteral("userBox")).add(blank);
        return blank;
    }
    // backs counts up over the whole test, so a second save needs a count of 2 or a reset in
    // between.
    void waitForBack(int count = 1) { TRY_VERIFY_WITH_TIMEOUT(backs >= count, 20000); }
    QStringList toastTitlesSeen() const { return toastTitles(); }
    // Makes a real PNG in memory, so the picture test depends on neither a file nor a plugin
    // beyond the PNG writer.
    static QByteArray pngBytes() {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return png;
    }
};

// A new user is given a first password here. A stored one gets the reset button in its place, as
// the next test shows.
TEST_F(UserEditorTest, ANewUserOpensBlankWithThePasswordAndNoResetOrDelete) {
    UserEditorScreen &editor = openReady(blankUser());
    EXPECT_TRUE(editor.isNew());
    EXPECT_EQ(text("userTitle"), "New User");
    EXPECT_EQ(control<QAbstractButton>("userSave")->text(), "Add");
    EXPECT_TRUE(editor.password()->isVisible());
    EXPECT_FALSE(shown("userResetPassword"));
    EXPECT_FALSE(shown("userDelete"));
    EXPECT_TRUE(editor.liveSwitch()->value());
    EXPECT_EQ(text("userLiveLabel"), "Active");
    EXPECT_TRUE(shown("userImageAdvice"));
    EXPECT_EQ(text("userImageAdvice"), "Recommended size: 500 x 500");
    EXPECT_FALSE(shown("userEmailTaken"));
}

TEST_F(UserEditorTest, AStoredUserOpensWithItsValuesButNeverItsSecrets) {
    auto pieter = storeUser("u2", QStringLiteral("Pieter"), QStringLiteral("van Wyk"), [](User &u) {
        // The stored value must not appear in the field. An empty field stands for keeping the
        // PIN, as the later PIN test shows.
        u.pin = QStringLiteral("stored-hash");
        u.live = false;
    });
    UserEditorScreen &editor = openReady(pieter, 560);
    EXPECT_EQ(text("userTitle"), "Edit Pieter van Wyk");
    EXPECT_EQ(editor.firstName()->text(), "Pieter");
    EXPECT_EQ(editor.email()->text(), "u2@acme.example");
    EXPECT_EQ(editor.pin()->text(), "");
    EXPECT_TRUE(editor.pin()->isObscure());
    EXPECT_FALSE(editor.password()->isVisible());
    EXPECT_TRUE(shown("userResetPassword"));
    EXPECT_FALSE(editor.liveSwitch()->value());
    EXPECT_EQ(text("userLiveLabel"), "Inactive");
    // Narrow: the menu holds Cancel and Delete beside the tick button.
    EXPECT_TRUE(shown("userCompactMenu"));
    // The menu has not been opened, so asking for visibility would say nothing; isHidden() asks
    // about the entry itself.
    EXPECT_FALSE(control("userDeleteEntry")->isHidden());
    click(QStringLiteral("userPinEye"));
    EXPECT_FALSE(editor.pin()->isObscure());
}

TEST_F(UserEditorTest, EditsStayInMemoryAndCancelPutsThemBack) {
    auto pieter = storeUser("u2", QStringLiteral("Pieter"), QStringLiteral("van Wyk"));
    UserEditorScreen &editor = openReady(pieter);
    // Each change of the text is written to the record at once, without a save, which is why
    // Cancel has something to undo.
    editor.firstName()->setText(QStringLiteral("Piet"));
    editor.lastName()->clear();
    editor.liveSwitch()->click();
    EXPECT_EQ(pieter->fname, "Piet");
    EXPECT_EQ(pieter->live, true); // who may sign in changes only with a save
    // The title follows the names as they are typed; the space at the end is the one before the
    // emptied last name.
    EXPECT_EQ(text("userTitle"), "Edit Piet ");
    click(QStringLiteral("userCancel"));
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(pieter->fname, "Pieter");
    EXPECT_EQ(pieter->sname, "van Wyk");
    EXPECT_EQ(pieter->live, true);
    EXPECT_TRUE(writes().empty());
    const auto stored = storedRecords<User>(QStringLiteral("userBox"));
    // Index 1, because the fixture has already put a user in the box before this one. The box must
    // not have taken over the unsaved name.
    EXPECT_EQ(stored[1]->fname, "Pieter");
}

TEST_F(UserEditorTest, SavingANewUserPostsItWithoutSecretsAndThenEachLink) {
    auto blank = blankUser();
    UserEditorScreen &editor = openReady(blank);
    editor.firstName()->setText(QStringLiteral("Aisha"));
    editor.lastName()->setText(QStringLiteral("Daniels"));
    editor.email()->setText(QStringLiteral("aisha@acme.example"));
    editor.permissions().box(QStringLiteral("Allow Sale"))->click();
    editor.permissions().box(QStringLiteral("Allow Reports"))->click();
    // A tick links the permission on the till straight away; the back end hears of it only with
    // the save.
    EXPECT_EQ(linkedNames("new-user"), (QStringList{"Allow Sale", "Allow Reports"}));
    click(QStringLiteral("userSave"));
    waitForBack();
    // The user goes first, because the links refer to its guid, and then one request follows for
    // each ticked permission.
    EXPECT_EQ(writeLines(), (QStringList{"POST /users", "POST /userpermissions", "POST /userpermissions"}));
    const auto sent = writes();
    // The whole form is compared, so a login_pin or password key would fail here: both fields were
    // left empty.
    EXPECT_EQ(sent[0].form, (test::TextPairs{{"guid", "new-user"},
                                             {"cguid", "c1"},
                                             {"fname", "Aisha"},
                                             {"sname", "Daniels"},
                                             {"email", "aisha@acme.example"},
                                             {"live", "1"}}));
    EXPECT_EQ(sent[1].form, (test::TextPairs{{"uguid", "new-user"}, {"pguid", "p-Allow Sale"}}));
    EXPECT_EQ(sent[2].form, (test::TextPairs{{"uguid", "new-user"}, {"pguid", "p-Allow Reports"}}));
    EXPECT_TRUE(blank->isUploaded);
    EXPECT_TRUE(sink.toasts.empty());
    EXPECT_EQ(backendLinks("new-user"), (QStringList{"Allow Sale", "Allow Reports"}));
}

TEST_F(UserEditorTest, SavingAStoredUserPatchesDeletesTheLinksAndPostsTheTillsSet) {
    auto pieter = storeUser("u2", QStringLiteral("Pieter"), QStringLiteral("van Wyk"));
    // The two sides start out different on purpose: Allow Sale only on the till, Allow Reprint
    // only at the back end. After the opening fetch the till has both.
    link("u2", QStringLiteral("Allow Sale"));
    backendLink("u2", QStringLiteral("Allow Reprint"));
    UserEditorScreen &editor = openReady(pieter);
    // The opening fetch brought the back end's second link; untick it and tick another.
    EXPECT_TRUE(editor.permissions().isTicked(QStringLiteral("Allow Reprint")));
    editor.permissions().box(QStringLiteral("Allow Reprint"))->click();
    editor.permissions().box(QStringLiteral("Allow Reports"))->click();
    click(QStringLiteral("userSave"));
    waitForBack();
    // From Allow Sale and Allow Reprint, one is unticked and Allow Reports is added. That leaves
    // two, so two posts follow the delete, and Allow Sale is sent although it was not touched.
    EXPECT_EQ(writeLines(), (QStringList{"PATCH /users", "DELETE /userpermissions", "POST /userpermissions",
                                         "POST /userpermissions"}));
    // The delete names only the user, so it clears all their links in one request, and the posts
    // after it rebuild the set.
    EXPECT_EQ(writes()[1].form, (test::TextPairs{{"uguid", "u2"}}));
    EXPECT_EQ(backendLinks("u2"), (QStringList{"Allow Sale", "Allow Reports"}));
}

TEST_F(UserEditorTest, ASaveCutOffAfterTheDeleteKeepsTheEditorAndAgainSendsTheWholeSet) {
    auto pieter = storeUser("u2", QStringLiteral("Pieter"), QStringLiteral("van Wyk"));
    link("u2", QStringLiteral("Allow Sale"));
    link("u2", QStringLiteral("Allow Reprint"));
    UserEditorScreen &editor = openReady(pieter);
    // Only the link posts fail. The PATCH and the DELETE before them get through, which leaves the
    // user without links at the back end.
    backend.failWith(QStringLiteral("POST"), QStringLiteral("/userpermissions"), test::Answer::drop());
    click(QStringLiteral("userSave"));
    TRY_VERIFY_WITH_TIMEOUT(toastTitles().contains("Saving did not finish"), 20000);
    // The editor must be usable again after the failure: it is still open, no longer busy, and its
    // save button is back.
    EXPECT_FALSE(editor.isSaving());
    EXPECT_TRUE(shown("userSave"));
    EXPECT_EQ(backs, 0);
    EXPECT_TRUE(backendLinks("u2").isEmpty()); // the delete went, no post did

    backend.clearTrouble();
    backend.clearRequests();
    click(QStringLiteral("userSave"));
    waitForBack();
    // The second save starts again from the PATCH. Repeating the delete clears whatever an earlier
    // attempt managed to post, so no link can end up there twice.
    EXPECT_EQ(writeLines(), (QStringList{"PATCH /users", "DELETE /userpermissions", "POST /userpermissions",
                                         "POST /userpermissions"}));
    EXPECT_EQ(backendLinks("u2"), (QStringList{"Allow Sale", "Allow Reprint"}));
}

TEST_F(UserEditorTest, ANewUserWhosePostGotNoAnswerStaysNewAndIsPostedAgain) {
    auto blank = blankUser();
    UserEditorScreen &editor = openReady(blank);
    editor.firstName()->setText(QStringLiteral("Aisha"));
    editor.email()->setText(QStringLiteral("aisha@acme.example"));
    // Typed with a space on either side; the request further down must carry it without them.
    editor.password()->setText(QStringLiteral(" s3cret "));
    backend.failWith(QStringLiteral("POST"), QStringLiteral("/users"), test::Answer::drop());
    click(QStringLiteral("userSave"));
    TRY_VERIFY_WITH_TIMEOUT(toastTitles().contains("Saving did not finish"), 20000);
    EXPECT_TRUE(editor.isNew());
    EXPECT_EQ(text("userTitle"), "New User");
    backend.clearTrouble();
    backend.clearRequests();
    click(QStringLiteral("userSave"));
    waitForBack();
    // Still a POST, because the user counts as new until the back end has answered. No permission
    // was ticked, so nothing follows it.
    ASSERT_EQ(writeLines(), (QStringList{"POST /users"}));
    EXPECT_EQ(writes()[0].formValue("password"), "s3cret");
    // The password never reaches the box or the log.
    for (const auto &each : storedRecords<User>(QStringLiteral("userBox")))
        EXPECT_FALSE(each->password);
    // The log is searched over both attempts, so the failed save must not have written the
    // password there either.
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains("s3cret")) << line.toStdString();
}

// The POST of a new user was carried out by the back end but its answer was lost: Cancel says the
// back end may hold the user and deletes them there before the till lets go; while that delete
// gets no answer either, the user stays on the till and the user is told.
TEST_F(UserEditorTest, DiscardingANewUserWhosePostLostItsAnswerRemovesItAtTheBackEnd) {
    auto blank = blankUser();
    UserEditorScreen &editor = openReady(blank);
    editor.firstName()->setText(QStringLiteral("Aisha"));
    editor.email()->setText(QStringLiteral("aisha@acme.example"));
    editor.password()->setText(QStringLiteral("s3cret"));
    backend.failRequest(0, test::Answer::drop(), true);
    click(QStringLiteral("userSave"));
    TRY_VERIFY_WITH_TIMEOUT(toastTitles().contains("Saving did not finish"), 20000);
    ASSERT_TRUE(backend.data().find(QStringLiteral("users"), QStringLiteral("new-user")));
    EXPECT_TRUE(editor.isNew());

    backend.clearRequests();
    backend.failWith(QStringLiteral("DELETE"), QStringLiteral("/users"), test::Answer::drop());
    editor.cancel();
    TRY_VERIFY(control("deleteDialogDelete"));
    // The text is the one for a user who was already sent, since the till cannot know whether the
    // post got through.
    EXPECT_EQ(text("deleteDialogText"), QString::fromLatin1(kDiscardSentUserText));
    click(QStringLiteral("deleteDialogDelete"));
    TRY_VERIFY_WITH_TIMEOUT(toastTitles().contains("User not discarded"), 20000);
    EXPECT_EQ(writeLines(), QStringList{"DELETE /users"});
    // The till keeps the record while the delete is unconfirmed. Letting go now would leave a user
    // at the back end that nobody here could remove.
    EXPECT_TRUE(blank->isInBox());
    EXPECT_EQ(backs, 0);

    backend.clearTrouble();
    backend.clearRequests();
    // Cancel can be asked again after the failed delete, and this time the answer arrives and both
    // sides let the user go.
    editor.cancel();
    TRY_VERIFY(control("deleteDialogDelete"));
    click(QStringLiteral("deleteDialogDelete"));
    waitForBack();
    EXPECT_EQ(writeLines(), QStringList{"DELETE /users"});
    EXPECT_EQ(writes()[0].formValue("guid"), "new-user");
    EXPECT_FALSE(blank->isInBox());
    const Json *held = backend.data().find(QStringLiteral("users"), QStringLiteral("new-user"));
    // Either form of deletion counts, the record gone or marked. A record without deleted_at reads
    // as null through the default and fails, since the user would still be there.
    EXPECT_TRUE(!held || !held->value("deleted_at", Json()).is_null());
}

struct EmailCase {
    const char *label;
    const char *typed;
    bool otherLive;
    bool otherDeleted;
    bool refused;
};

class UserEmailRuleTest : public UserEditorTest, public ::testing::WithParamInterface<EmailCase> {};

TEST_P(UserEmailRuleTest, OnlyTheExactAddressOfAnotherActiveUserIsRefused) {
    const EmailCase c = GetParam();
    storeUser("u3", QStringLiteral("Owner"), QStringLiteral("Of"), [&](User &u) {
        u.email = QStringLiteral("sam@acme.example");
        u.live = c.otherLive;
        if (c.otherDeleted)
            u.deletedAt = QDateTime::currentDateTime();
    });
    auto pieter = storeUser("u2", QStringLiteral("Pieter"), QStringLiteral("van Wyk"));
    UserEditorScreen &editor = openReady(pieter);
    editor.email()->setText(QString::fromLatin1(c.typed));
    // The note follows the typing, so it is checked before the save button is pressed.
    EXPECT_EQ(shown("userEmailTaken"), c.refused);
    click(QStringLiteral("userSave"));
    if (c.refused) {
        ASSERT_EQ(sink.toasts.size(), 1u);
        EXPECT_EQ(sink.toasts[0].title, "Email Address Already Exists");
        EXPECT_EQ(sink.toasts[0].message,
                  "The email address has already been taken, use a different email address and try again.");
        // A refused save must not send anything later either, so a late request gets time to show
        // up.
        QTest::qWait(50);
        EXPECT_TRUE(writes().empty());
        EXPECT_FALSE(editor.isSaving());
    } else {
        waitForBack();
        // What was typed goes out unchanged, including the capital letter and the space at the end
        // that made it a different address.
        EXPECT_EQ(writes()[0].formValue("email"), QString::fromLatin1(c.typed));
    }
}

// Only the first row matches exactly and belongs to a user who is both active and not deleted. The
// labels become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Addresses, UserEmailRuleTest,
                         ::testing::Values(EmailCase{"same", "sam@acme.example", true, false, true},
                                           EmailCase{"case", "Sam@acme.example", true, false, false},
                                           EmailCase{"blank", "sam@acme.example ", true, false, false},
                                           EmailCase{"inactive", "sam@acme.example", false, false, false},
                                           EmailCase{"deleted", "sam@acme.example", true, true, false}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(UserEditorTest, AFirstNameAndAnEmailAreRequired) {
    struct Case {
        const char *fname;
        const char *email;
    };
    for (const Case &c : {Case{"", "a@b.example"}, Case{"Aisha", ""}, Case{"", ""}}) {
        SCOPED_TRACE(std::string(c.fname) + "/" + c.email);
        sink.toasts.clear();
        auto blank = blankUser();
        UserEditorScreen &editor = openReady(blank);
        editor.firstName()->setText(QString::fromLatin1(c.fname));
        editor.email()->setText(QString::fromLatin1(c.email));
        click(QStringLiteral("userSave"));
        // Read right after the click without waiting: the required fields are checked before the
        // save starts anything in the background.
        ASSERT_EQ(sink.toasts.size(), 1u);
        EXPECT_EQ(sink.toasts[0].title, "Validation Error");
        EXPECT_EQ(sink.toasts[0].message, "Check that all required fields are filled, and try again.");
        EXPECT_FALSE(editor.isSaving());
        EXPECT_TRUE(writes().empty());
        EXPECT_FALSE(blank->isUploaded);
        // The editor goes before the record it edits, and the record before the next round,
        // because blankUser() uses the same guid again.
        delete &editor;
        blank->remove();
    }
}

TEST_F(UserEditorTest, AnEmptyPinKeepsTheStoredOneAndATypedPinReplacesItHashed) {
    auto pieter = storeUser("u2", QStringLiteral("Pieter"), QStringLiteral("van Wyk"));
    {
        UserEditorScreen &editor = openReady(pieter);
        editor.pin()->setText(QStringLiteral("4321"));
        click(QStringLiteral("userSave"));
        waitForBack();
        // The back end receives the PIN as typed, while the record and the box keep only its hash,
        // as checked below.
        EXPECT_EQ(writes()[0].formValue("login_pin"), "4321");
        delete &editor;
    }
    ASSERT_TRUE(pieter->pin);
    EXPECT_TRUE(isPinHash(*pieter->pin));
    const QString hash = *pieter->pin;
    openReady(pieter);
    click(QStringLiteral("userSave"));
    // The first save already counted one return, so waiting for 1 would pass at once, before this
    // save had finished.
    waitForBack(2);
    // The key itself must be missing. An empty value would be something the back end could store
    // in place of the PIN.
    EXPECT_FALSE(writes()[0].formKeys().contains("login_pin"));
    EXPECT_FALSE(writes()[0].formKeys().contains("password"));
    EXPECT_EQ(pieter->pin, hash);
    const auto stored = storedRecords<User>(QStringLiteral("userBox"));
    EXPECT_EQ(stored[1]->pin, hash);
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains("4321")) << line.toStdString();
}

TEST_F(UserEditorTest, APinAnotherActiveUserOfTheCompanyHasIsRefusedBeforeAnythingIsSent) {
    struct Case {
        const char *label;
        const char *typed;
        std::function<void(User &)> other; // Pieter, who has the PIN 2468
        bool refused;
    };
    // The PIN is refused only if the other user is active, not deleted and of the same company. It
    // makes no difference whether their stored PIN is a hash or still clear text. Rows with {}
    // leave Pieter as he is stored, with a hashed 2468.
    const Case cases[] = {
        {"taken", "2468", {}, true},
        {"clear_pin_of_an_older_file", "2468", [](User &u) { u.pin = QStringLiteral("2468"); }, true},
        {"another_pin", "1357", {}, false},
        {"inactive", "2468", [](User &u) { u.live = false; }, false},
        {"deleted", "2468", [](User &u) { u.deletedAt = QDateTime::currentDateTime(); }, false},
        {"another_company", "2468", [](User &u) { u.cguid = QStringLiteral("c2"); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        sink.toasts.clear();
        // Set back each round, because waitForBack() would otherwise be satisfied by the return of
        // the round before.
        backs = 0;
        const QString guid = QStringLiteral("u-pieter-") + QLatin1String(c.label);
        auto pieter = storeUser(guid, QStringLiteral("Pieter"), QStringLiteral("van Wyk"), [&c](User &u) {
            u.pin = hashPin(QStringLiteral("2468"), 10);
            // An empty std::function throws when called, so rows without a change are skipped.
            if (c.other)
                c.other(u);
        });
        auto blank = blankUser();
        UserEditorScreen &editor = openReady(blank);
        editor.firstName()->setText(QStringLiteral("Aisha"));
        editor.email()->setText(QStringLiteral("aisha-%1@acme.example").arg(QLatin1String(c.label)));
        editor.pin()->setText(QString::fromLatin1(c.typed));
        click(QStringLiteral("userSave"));
        if (c.refused) {
            // Comparing with hashed PINs runs in the background, so the refusal has to be waited
            // for, unlike the check for required fields.
            TRY_VERIFY_WITH_TIMEOUT(!sink.toasts.empty(), 20000);
            EXPECT_EQ(sink.toasts[0].title, "PIN already in use");
            EXPECT_TRUE(shown("userPinTaken"));
            EXPECT_EQ(text("userPinTaken"), "PIN already in use");
            EXPECT_FALSE(editor.isSaving());
            EXPECT_EQ(backs, 0);
            EXPECT_TRUE(writes().empty());
            // The refused PIN must not be left on the record, where the next press could mistake
            // it for a stored one.
            EXPECT_FALSE(blank->pin);
            EXPECT_TRUE(editor.isNew());
            // Another PIN takes the note away and is saved.
            editor.pin()->setText(QStringLiteral("9753"));
            EXPECT_FALSE(shown("userPinTaken"));
            click(QStringLiteral("userSave"));
        }
        waitForBack();
        ASSERT_FALSE(writes().empty());
        EXPECT_EQ(writes()[0].formValue("login_pin"), c.refused ? "9753" : c.typed);
        delete &editor;
        // Pieter has to go as well. An active Pieter left over from the first round still has 2468
        // and would make the later inactive and deleted rows fail.
        pieter->remove();
        blank->remove();
        backend.clearRequests();
    }
}

// The check never waits for Qt's global pool, whose threads the raster engine's fills wait for:
// with every one of them busy, a taken PIN is still found.
TEST_F(UserEditorTest, APinIsCheckedWhileEveryThreadOfTheGlobalPoolIsBusy) {
    storeUser(QStringLiteral("u-pieter"), QStringLiteral("Pieter"), QStringLiteral("van Wyk"),
              [](User &u) { u.pin = hashPin(QStringLiteral("2468"), 10); });
    const auto aisha = blankUser();
    // Takes up the pool only after the users are stored, and holds it to the end of the test, so
    // both checks below run without a free thread in it.
    test::BusyGlobalPool busy;
    EXPECT_TRUE(test::runTask(pinTakenByAnother(*registry, *aisha, QStringLiteral("2468"))));
    // A free PIN must give false under the same conditions, which shows that the comparison really
    // ran.
    EXPECT_FALSE(test::runTask(pinTakenByAnother(*registry, *aisha, QStringLiteral("1357"))));
}

// Switching a user on again checks their PIN as a save does: Pieter was off while Aisha took his
// PIN, so his PIN is typed again, refused while Aisha signs in with it, and another one is saved.
TEST_F(UserEditorTest, SwitchingAUserOnAgainChecksTheirPinLikeASave) {
    storeUser("u-aisha", QStringLiteral("Aisha"), QStringLiteral("Daniels"),
              [](User &u) { u.pin = hashPin(QStringLiteral("9753"), 10); });
    // Both users may hold 9753 at this point because Pieter is switched off, and the rule looks
    // only at active users.
    auto pieter = storeUser("u-pieter", QStringLiteral("Pieter"), QStringLiteral("van Wyk"), [](User &u) {
        u.pin = hashPin(QStringLiteral("9753"), 10);
        u.live = false;
    });
    UserEditorScreen &editor = openReady(pieter);
    // Turns only the switch on the form. The record stays off until a save goes through, which
    // stillOff() checks after each refusal.
    editor.liveSwitch()->click();
    // A refused save leaves the user switched off, in the box and on the record the till signs in
    // with, so one live user holds the PIN: every press.
    const auto stillOff = [&] {
        EXPECT_EQ(pieter->live, false);
        for (const auto &each : box<User>(QStringLiteral("userBox")).values())
            if (each->guid == QStringLiteral("u-pieter"))
                EXPECT_EQ(each->live, false);
        EXPECT_TRUE(editor.liveSwitch()->value());
    };
    // Pressed twice, because a first refusal that left the user switched on would make the second
    // press look like an ordinary save, and it would get through.
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        sink.toasts.clear();
        click(QStringLiteral("userSave"));
        TRY_VERIFY(!sink.toasts.empty());
        EXPECT_EQ(sink.toasts.back().title, "PIN needed");
        EXPECT_EQ(sink.toasts.back().message, "Type the user's PIN again to switch them on: no two active "
                                              "users may sign in with the same PIN.");
        QTest::qWait(50);
        EXPECT_TRUE(writes().empty());
        EXPECT_EQ(backs, 0);
        stillOff();
        // Typing elsewhere writes the names, never the switch.
        editor.lastName()->setText(QStringLiteral("van Wyk ") + QString::number(press));
        stillOff();
    }

    editor.pin()->setText(QStringLiteral("9753"));
    click(QStringLiteral("userSave"));
    // The earlier toasts are still in the list, so the wait looks at the newest title instead of
    // at a list that is not empty.
    TRY_VERIFY_WITH_TIMEOUT(sink.toasts.back().title == "PIN already in use", 20000);
    EXPECT_TRUE(writes().empty());
    // The refusal leaves the PIN on his record as it was, which is still the hash of 9753.
    EXPECT_TRUE(checkPin(QStringLiteral("9753"), pieter->pin.value_or(QString())));
    stillOff();

    editor.pin()->setText(QStringLiteral("4680"));
    click(QStringLiteral("userSave"));
    waitForBack();
    ASSERT_FALSE(writes().empty());
    // Pieter is already known at the back end, so the save is a PATCH. Switch and PIN travel in
    // the same request, so he is never active there with the old PIN.
    EXPECT_EQ(writes()[0].method, "PATCH");
    EXPECT_EQ(writes()[0].formValue("live"), "1");
    EXPECT_EQ(writes()[0].formValue("login_pin"), "4680");
    const auto stored = storedRecords<User>(QStringLiteral("userBox"));
    // Found by guid, because the box holds more than one other user here and a fixed index would
    // depend on the order they were stored in.
    const auto again = std::find_if(stored.begin(), stored.end(),
                                    [](const auto &u) { return u->guid == QStringLiteral("u-pieter"); });
    ASSERT_NE(again, stored.end());
    EXPECT_EQ((*again)->live, true);
    EXPECT_TRUE(checkPin(QStringLiteral("4680"), (*again)->pin.value_or(QString())));
}

TEST_F(UserEditorTest, ThePasswordResetTellsEachOutcomeAndAlwaysEndsBusy) {
    struct Case {
        const char *label;
        std::optional<test::Answer> answer; // none: the stand-in's own (200 for a known account)
        const char *title;
        const char *message;
    };
    const Case cases[] = {
        {"known", std::nullopt, "Password Reset Email Sent Successfully",
         "The email has instructions on how to to reset the password."},
        {"unknown", test::Answer::json(404, "{}"), "An error occurred",
         "We can't find an account matching the email provided, please try again."},
        {"failed", test::Answer::json(500, "{}"), "An error occurred",
         "Something went wrong, please try again."},
        {"dropped", test::Answer::drop(), "Offline", "Please connect to the internet and try again."},
    };
    backend.data().put("accounts", Json{{"guid", "a2"}, {"email", "u2@acme.example"}, {"uguid", "u2"}});
    auto pieter = storeUser("u2", QStringLiteral("Pieter"), QStringLiteral("van Wyk"));
    UserEditorScreen &editor = openReady(pieter);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        sink.toasts.clear();
        // Removes the failure set for the round before, so each row meets only its own answer.
        backend.clearTrouble();
        backend.clearRequests();
        if (c.answer)
            backend.failWith(QStringLiteral("POST"), QStringLiteral("/reset_password_email"), *c.answer);
        click(QStringLiteral("userResetPassword"));
        // The editor is busy as soon as the click returns, which keeps a save from starting during
        // the reset.
        EXPECT_TRUE(editor.isSaving());
        TRY_VERIFY_WITH_TIMEOUT(!sink.toasts.empty(), 20000);
        EXPECT_EQ(sink.toasts.back().title, c.title);
        EXPECT_EQ(sink.toasts.back().message, c.message);
        // Checked once the toast is there, for the failures as well: an outcome that forgot to end
        // the busy state would lock the editor.
        EXPECT_FALSE(editor.isSaving());
        EXPECT_TRUE(shown("userSave"));
        ASSERT_FALSE(backend.requests("POST", "/reset_password_email").empty());
        EXPECT_EQ(backend.requests("POST", "/reset_password_email")[0].form,
                  (test::TextPairs{{"email", "u2@acme.example"}}));
    }
}

TEST_F(UserEditorTest, DeleteMarksTheUserDeletedAndSendsItButNeverForOneself) {
    auto pieter = storeUser("u2", QStringLiteral("Pieter"), QStringLiteral("van Wyk"));
    link("u2", QStringLiteral("Allow Sale"));
    {
        // The fixture's own user, the one signed in on this till.
        UserEditorScreen &self = openReady(user);
        EXPECT_FALSE(shown("userDelete"));
        // Called directly, because a hidden button alone would not show that the method itself
        // refuses. The question must not appear even then.
        self.askToDelete();
        QTest::qWait(50);
        EXPECT_FALSE(control("deleteDialog"));
        // Taken away so that the lookups by name below find the controls of Pieter's editor and
        // not of this one.
        delete &self;
    }
    openReady(pieter);
    EXPECT_TRUE(shown("userDelete"));
    click(QStringLiteral("userDelete"));
    TRY_VERIFY(control("deleteDialogDelete"));
    EXPECT_EQ(text("deleteDialogTitle"), "Delete \"Pieter van Wyk\"?");
    EXPECT_EQ(text("deleteDialogText"),
              "Are you sure you want to delete this user? This action cannot be undone.");
    click(QStringLiteral("deleteDialogDelete"));
    waitForBack();
    // Deleting marks the record and switches it off. It stays in the box, which still counts two
    // users at the end.
    EXPECT_TRUE(pieter->deletedAt);
    EXPECT_EQ(pieter->live, false);
    ASSERT_EQ(writeLines(), (QStringList{"DELETE /users"}));
    // Only the guid is sent; the mark and the switch are set on the till.
    EXPECT_EQ(writes()[0].form, (test::TextPairs{{"guid", "u2"}}));
    EXPECT_EQ(linkedNames("u2"), QStringList{"Allow Sale"}); // the links stay
    const auto stored = storedRecords<User>(QStringLiteral("userBox"));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(stored[1]->deletedAt);
}

TEST_F(UserEditorTest, APickedPictureIsSentReadBackAndStored) {
    auto pieter = storeUser("u2", QStringLiteral("Pieter"), QStringLiteral("van Wyk"));
    UserEditorScreen &editor = openReady(pieter);
    // Cancelled: nothing changes.
    editor.picture().pick();
    TRY_VERIFY(!editor.picture().isBusy());
    EXPECT_TRUE(shown("userImageAdvice"));
    EXPECT_TRUE(editor.picture().panel().showsPlaceholder());
    // Shows that the picker was really asked, so the unchanged panel comes from its empty answer
    // and not from a press that did nothing.
    EXPECT_EQ(imagePicker.requests, 1);

    imagePicker.image = pngBytes();
    // Typed before the picture is picked and not saved, to see what storing the picture does with
    // an open edit.
    editor.firstName()->setText(QStringLiteral("Piet"));
    editor.picture().pick();
    EXPECT_TRUE(editor.picture().isBusy());
    TRY_VERIFY_WITH_TIMEOUT(!editor.picture().isBusy(), 20000);
    EXPECT_FALSE(shown("userImageAdvice"));
    EXPECT_FALSE(editor.picture().panel().showsPlaceholder());
    const auto posts = backend.requests("POST", "/images");
    ASSERT_EQ(posts.size(), 1u);
    // The picture is filed under the user's guid and the type User, and the file name checked
    // below joins the two as User-u2.
    EXPECT_EQ(posts[0].form, (test::TextPairs{{"guid", "u2"}, {"cguid", "c1"}, {"type", "User"}}));
    ASSERT_EQ(posts[0].files.size(), 1u);
    EXPECT_EQ(posts[0].files[0].fileName, "User-u2");
    const auto reads = backend.requests("GET", "/images");
    // After the upload the till asks once for the image record and takes the path from that
    // answer, which is why the path starts with the back end's address.
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].queryValue("guid"), "u2");
    ASSERT_TRUE(pieter->imagePath);
    EXPECT_TRUE(pieter->imagePath->startsWith(backend.baseUrl()));
    // Stored with what was typed so far; Cancel then keeps it.
    click(QStringLiteral("userCancel"));
    const auto stored = storedRecords<User>(QStringLiteral("userBox"));
    EXPECT_EQ(stored[1]->imagePath, pieter->imagePath);
    // In the earlier Cancel test Piet went back to Pieter. Here the picture stored the whole
    // record, so Cancel returns to that newer state and the name stays.
    EXPECT_EQ(stored[1]->fname, "Piet");
    EXPECT_EQ(pieter->fname, "Piet");
}

} // namespace
