// The manager PIN dialog over real boxes and the stand-in back end's /managerpins on 127.0.0.1:
// when it asks, the order of the back-end check, the refetch and the local check, and what each
// outcome shows and returns.
#include "blocs/user_bloc.h"
#include "components/dialog_presenter.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "shell/manager_pin_dialog.h"
#include "shell/manager_pins.h"
#include "shell/permissions.h"
#include "shell_context_fixture.h"
#include "support/wait.h"

#include <QMouseEvent>
#include <QStackedWidget>
#include <QTest>

using namespace vantro;

namespace {

// Title and text of the three refusals. The tests compare both, as the title alone tells a wrong
// PIN from a missing one or from a till without managers.
const QString kInvalid = QStringLiteral("Invalid Manager PIN");
const QString kInvalidText =
    QStringLiteral("The PIN entered does not belong to a user with manager permissions.");
const QString kRequired = QStringLiteral("PIN Required");
const QString kRequiredText = QStringLiteral("Please enter a manager PIN to continue.");
const QString kNoManagers = QStringLiteral("No Manager Users Available");
const QString kNoManagersText =
    QStringLiteral("No users with manager permissions are configured in the system.");

// Fixture that opens the dialog as a running coroutine and drives it through its named widgets.
// SetUp signs in u-1, who must be asked for a PIN but is no manager, so 1111 is a real user's PIN
// that must still be refused. open() starts the dialog, authorise() makes one attempt, and the
// answer arrives in result.
class ManagerPinDialogTest : public test::ShellContextTest {
protected:
    void SetUp() override {
        ShellContextTest::SetUp();
        addPermission(QStringLiteral("p-pin"), QStringLiteral("Require Manager PIN"));
        addPermission(QStringLiteral("p-manager"), QStringLiteral("Manager Actions"));
        addUser(QStringLiteral("u-1"), true, QStringLiteral("1111"));
        grant(QStringLiteral("u-1"), QStringLiteral("p-pin"));
    }

    // Takes the JSON array alone and wraps it in the object the endpoint answers with.
    void serveManagerPins(const QByteArray &entries) {
        backend.route(QStringLiteral("GET"), QStringLiteral("/managerpins"),
                      test::Answer::json(200, "{\"manager_pins\":" + entries + "}"));
    }
    // Counts since the last clearRequests(), so a test that compares the number clears first.
    qsizetype pinRequests() const {
        return qsizetype(backend.requests(QStringLiteral("GET"), QStringLiteral("/managerpins")).size());
    }
    bool logMentions(const QString &text) const { return log.lines().join(QLatin1Char('\n')).contains(text); }

    // Opens the dialog; the result lands in `result` when it closes.
    QWidget *open() {
        // Each open gets a fresh optional, and the coroutine holds its own share of it, so a
        // dialog that ends late can't write into the result of the next one.
        result = std::make_shared<std::optional<bool>>();
        // The lambda captures nothing on purpose: the closure is gone after this statement while
        // the coroutine may still be suspended. Parameters live in the coroutine's frame. The task
        // runs at once up to its first wait, so on return the dialog is there or the answer is
        // already stored.
        [](ScreenContext &context, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            const bool answer = co_await showManagerPINDialog(context);
            *out = answer;
        }(*context, result);
        // Null when no dialog was put up, which is how a test sees that nobody was asked.
        return stack.window()->findChild<QWidget *>(QStringLiteral("managerPinDialog"));
    }
    template <class W> W *part(QWidget *dialog, const char *name) {
        return dialog->findChild<W *>(QString::fromLatin1(name));
    }
    // Types the PIN, presses "Authorise" and waits until the check has ended.
    void authorise(QWidget *dialog, const QString &pin) {
        part<VTextField>(dialog, "managerPinField")->setText(pin);
        // Taken before the click so that a toast left by an earlier attempt doesn't end the wait
        // too soon.
        const size_t toastsBefore = sink.toasts.size();
        part<VButton>(dialog, "managerPinAuthoriseButton")->click();
        EXPECT_TRUE(
            test::waitFor([&] { return result->has_value() || sink.toasts.size() > toastsBefore; }, 20000));
    }

    // Waits until the dialog has given its result.
    bool closed() {
        return test::waitFor([&] { return result->has_value(); }, 20000);
    }

    // An empty optional means the dialog is still open; a value is its answer, true for go ahead
    // and false for cancelled or closed.
    std::shared_ptr<std::optional<bool>> result;
};

TEST_F(ManagerPinDialogTest, AsksOnlyAUserWhoHoldsRequireManagerPin) {
    // Without the permission the answer is yes straight away: no dialog, and the result is there
    // without waiting.
    box<UserPermission>("userPermissionBox").clear();
    EXPECT_EQ(open(), nullptr);
    ASSERT_TRUE(result->has_value());
    EXPECT_TRUE(**result);

    // A technician is asked too when holding the permission.
    box<User>("userBox").clear();
    auto technician = addUser(QStringLiteral("t-1"), true);
    technician->technician = true;
    technician->save();
    grant(QStringLiteral("t-1"), QStringLiteral("p-pin"));
    QWidget *dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(part<QLineEdit>(dialog, "managerPinField")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(part<QLineEdit>(dialog, "managerPinField")->placeholderText(), QStringLiteral("Enter PIN..."));
    part<VButton>(dialog, "managerPinCancelButton")->click();
    ASSERT_TRUE(closed());
    EXPECT_FALSE(**result);
}

// Each row is one attempt with the back end up or down and with or without a manager on the till.
// A PIN passes only if the till itself finds it on a local manager: 9999 is in the back end's list
// but its user is unknown here, so it is refused. With the back end down the local check decides
// alone, and an empty PIN is reported as missing before the lack of managers is.
TEST_F(ManagerPinDialogTest, PinMatrix) {
    struct Case {
        const char *label;
        // Down means an answer with status 500, so the request still reaches the server and is
        // counted.
        bool backEndUp;
        bool localManager; // m-1 holds "Manager Actions" on the till
        const char *pin;
        std::optional<bool> result; // none: the dialog stays open with a toast
        QString title, message;
        // One request when the first check finds the PIN or fails; three when the back end answers
        // and the PIN is not in its list, as the refetch then follows.
        qsizetype requests;
    };
    const std::vector<Case> cases{
        {"up, manager, right", true, true, "4321", true, {}, {}, 1},
        {"up, manager, blanks around", true, true, "  4321 ", true, {}, {}, 1},
        {"up, manager, wrong", true, true, "1111", std::nullopt, kInvalid, kInvalidText, 3},
        {"up, manager, empty", true, true, "", std::nullopt, kInvalid, kInvalidText, 3},
        {"up, manager, listed for a user not known here", true, true, "9999", std::nullopt, kInvalid,
         kInvalidText, 1},
        {"up, no manager, right", true, false, "4321", std::nullopt, kNoManagers, kNoManagersText, 1},
        {"up, no manager, wrong", true, false, "1111", std::nullopt, kInvalid, kInvalidText, 3},
        {"down, manager, right", false, true, "4321", true, {}, {}, 1},
        {"down, manager, wrong", false, true, "1111", std::nullopt, kInvalid, kInvalidText, 1},
        {"down, manager, empty", false, true, "", std::nullopt, kRequired, kRequiredText, 1},
        {"down, no manager, right", false, false, "4321", std::nullopt, kNoManagers, kNoManagersText, 1},
        {"down, no manager, empty", false, false, "", std::nullopt, kRequired, kRequiredText, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // A refetch in the case before may have made m-1 a manager on the till, so users and
        // grants are built anew; otherwise the rows without a local manager would not test that.
        box<User>("userBox").clear();
        box<UserPermission>("userPermissionBox").clear();
        addUser(QStringLiteral("u-1"), true, QStringLiteral("1111"));
        grant(QStringLiteral("u-1"), QStringLiteral("p-pin"));
        addUser(QStringLiteral("m-1"), false, QStringLiteral("4321"));
        if (c.localManager)
            grant(QStringLiteral("m-1"), QStringLiteral("p-manager"));
        if (c.backEndUp)
            serveManagerPins(R"([{"uguid":"m-1","pguid":"p-manager","login_pin":"4321"},)"
                             R"({"uguid":"m-2","pguid":"p-manager","login_pin":"9999"}])");
        else
            backend.route(QStringLiteral("GET"), QStringLiteral("/managerpins"),
                          test::Answer::json(500, "{}"));
        // Cleared after the set-up and before the dialog opens, so the counts below belong to this
        // attempt alone.
        backend.clearRequests();
        sink.toasts.clear();

        QWidget *dialog = open();
        ASSERT_NE(dialog, nullptr);
        // Turns null when the dialog is deleted, which the raw pointer can't show.
        QPointer<QWidget> guard(dialog);
        authorise(dialog, QString::fromLatin1(c.pin));
        EXPECT_EQ(pinRequests(), c.requests);
        if (c.result) {
            ASSERT_TRUE(result->has_value());
            EXPECT_EQ(**result, *c.result);
            EXPECT_TRUE(sink.toasts.empty());
        } else {
            EXPECT_FALSE(result->has_value());
            ASSERT_EQ(sink.toasts.size(), 1u);
            EXPECT_EQ(sink.toasts[0].title, c.title);
            EXPECT_EQ(sink.toasts[0].message, c.message);
            // The dialog stays open with the PIN for another try, its buttons back.
            ASSERT_TRUE(guard);
            EXPECT_EQ(part<QLineEdit>(dialog, "managerPinField")->text(), QString::fromLatin1(c.pin));
            EXPECT_TRUE(part<QWidget>(dialog, "managerPinAuthoriseButton")->isVisible());
            part<VButton>(dialog, "managerPinCancelButton")->click();
            ASSERT_TRUE(closed());
            EXPECT_FALSE(**result);
        }
        if (!c.backEndUp) {
            EXPECT_TRUE(
                logMentions(QStringLiteral("Error: Failed to load manager actions user permissions")));
        }
        // PINs must stay out of the log, both the one typed and those in the back end's list.
        EXPECT_FALSE(logMentions(QStringLiteral("4321")));
        EXPECT_FALSE(logMentions(QStringLiteral("9999")));
        // Lets a deferred delete run, so that the next line sees whether the closed dialog is
        // really gone.
        test::drainEvents();
        EXPECT_FALSE(guard);
    }
}

// A PIN that the back end does not list triggers the refetch, which stores m-1's manager
// permission on the till. The second attempt, in the same dialog, then finds 4321 both in the list
// and on a local manager.
TEST_F(ManagerPinDialogTest, TheRefetchGivesTheTillTheBackEndsManagers) {
    // Nobody is a manager here yet; the back end's list names m-1, whose PIN was typed wrong once.
    addUser(QStringLiteral("m-1"), false, QStringLiteral("4321"));
    serveManagerPins(R"([{"uguid":"m-1","pguid":"p-manager","login_pin":"4321"}])");
    QWidget *dialog = open();
    ASSERT_NE(dialog, nullptr);
    authorise(dialog, QStringLiteral("4322"));
    EXPECT_EQ(sink.toasts.back().title, kInvalid);
    EXPECT_TRUE(hasUsersWithManagerPermission(*registry));
    authorise(dialog, QStringLiteral("4321"));
    ASSERT_TRUE(result->has_value());
    EXPECT_TRUE(**result);
}

TEST_F(ManagerPinDialogTest, ClearButtonTapOutsideAndAClosedDialogsCheck) {
    addUser(QStringLiteral("m-1"), false, QStringLiteral("4321"));
    grant(QStringLiteral("m-1"), QStringLiteral("p-manager"));
    QWidget *dialog = open();
    ASSERT_NE(dialog, nullptr);
    auto *field = part<QLineEdit>(dialog, "managerPinField");
    field->setText(QStringLiteral("12"));
    part<VButton>(dialog, "managerPinClearButton")->click();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(result->has_value());
    // Asks the window for its focus widget because hasFocus() would also need the window to be
    // active, which a test run can't count on.
    EXPECT_TRUE(test::waitFor([&] { return dialog->window()->focusWidget() == field; }, 10000));

    // A tap on the dialog itself leaves it open; one beside it closes it with no.
    QWidget *layer = dialog->parentWidget();
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    // A close that was only queued would happen here, before the check that the dialog is still
    // open.
    test::drainEvents();
    EXPECT_FALSE(result->has_value());
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_TRUE(closed());
    EXPECT_FALSE(**result);

    // Closed while the back end has not answered: the outcome is dropped (no toast, no second close).
    backend.route(QStringLiteral("GET"), QStringLiteral("/managerpins"), test::Answer::hold());
    dialog = open();
    ASSERT_NE(dialog, nullptr);
    layer = dialog->parentWidget();
    part<VTextField>(dialog, "managerPinField")->setText(QStringLiteral("4321"));
    part<VButton>(dialog, "managerPinAuthoriseButton")->click();
    EXPECT_TRUE(part<QWidget>(dialog, "managerPinBusyIndicator")->isVisible());
    EXPECT_FALSE(part<QWidget>(dialog, "managerPinAuthoriseButton")->isVisible());
    // The request must have reached the back end before the tap outside, or the dialog would close
    // with no check under way and the case would prove nothing.
    ASSERT_TRUE(test::waitFor([&] { return backend.heldCount() > 0; }, 20000));
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_TRUE(closed());
    EXPECT_FALSE(**result);
    // Ends the held request, so the waiting check resumes after its dialog has closed. The short
    // wait gives a wrong toast or a second result time to appear.
    backend.dropHeld();
    QTest::qWait(200);
    test::drainEvents();
    EXPECT_TRUE(sink.toasts.empty());
    EXPECT_TRUE(**result == false);
}

// Calls the back-end check without the dialog. A shorter PIN such as 432 and a longer one such as
// 43210 must both fail against 4321. An empty PIN must not match m-2, who has no login_pin, or
// m-3, whose login_pin is empty.
TEST_F(ManagerPinDialogTest, BackEndCheckComparesTheWholePin) {
    serveManagerPins(
        R"([{"uguid":"m-1","pguid":"p-manager","login_pin":"4321"},)"
        R"({"uguid":"m-2","pguid":"p-manager"},{"uguid":"m-3","pguid":"p-manager","login_pin":""}])");
    struct Case {
        const char *pin;
        bool listed;
    };
    for (const Case &c : std::vector<Case>{{"4321", true}, {"432", false}, {"43210", false}, {"", false}}) {
        EXPECT_EQ(test::runTask(validateManagerPINAPI(*registry, QString::fromLatin1(c.pin))), c.listed)
            << c.pin;
    }
    const auto requests = backend.requests(QStringLiteral("GET"), QStringLiteral("/managerpins"));
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].queryValue(QStringLiteral("cguid")), QStringLiteral("c-1"));
    // The list's PINs are never hashed into the user store's stored forms.
    EXPECT_EQ(registry->get<UserBloc>().pins().derivations(), 0);

    // A location without company asks for "0000".
    auto site = box<Site>("siteBox").values().front();
    site->cguid = QString();
    site->save();
    // Drops the earlier requests so that index 0 below is the one sent after the company was
    // removed.
    backend.clearRequests();
    test::runTask(validateManagerPINAPI(*registry, QStringLiteral("4321")));
    EXPECT_EQ(backend.requests(QStringLiteral("GET"), QStringLiteral("/managerpins"))[0].queryValue(
                  QStringLiteral("cguid")),
              QStringLiteral("0000"));
}

} // namespace
