// The health and session check against the stand-in back end.
#include "shell/connection_check.h"
#include "sync/sync_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QWidget>

using namespace vantro;
using namespace vantro::test;

namespace {

// Runs the connection check to its end against scripted health and validation answers, then reads
// the online flag, the log, the recorded requests and any open dialog. The health answer sets the
// flag and, with the screen still there, a 200 also starts the uploads. Validation follows even
// while offline, unless the till is loading, the screen has gone or the stored users call for
// none. A rejected session signs out of messaging and puts up one dialog.
class ConnectionCheckTest : public SyncTest {
public:
    void TearDown() override {
        if (QWidget *dialog = invalidSessionModal())
            delete dialog;
        SyncTest::TearDown();
    }

    void storeUser(std::optional<QString> guid, bool signedIn, bool technician = false) {
        auto user = makeRecord<User>([&](User &u) {
            u.guid = guid;
            u.isSignedIn = signedIn;
        });
        user->technician = technician;
        box<User>("userBox").add(user);
    }

    // Uploads are waited for apart from the task, so that request counts are taken once they have
    // ended.
    void check(bool isLoading = false) {
        runTask(checkConnection(*registry, &screen, hooks, isLoading));
        waitForUploads();
    }

    QWidget screen;
    SessionHooks hooks;
};

TEST_F(ConnectionCheckTest, HealthAnswerSetsTheOnlineFlagAndUploadsOnlyOn200) {
    stored<Brand>("brandBox", [](Brand &r) { r.guid = QStringLiteral("brand-1"); });
    storeUser(QStringLiteral("u-1"), true);
    backend.route("GET", "/health", Answer::json(503, "{}"));
    check();
    EXPECT_FALSE(isOnline());
    EXPECT_TRUE(log.contains("Received non-200 status code: 503"));
    EXPECT_TRUE(backend.requests("POST", "/brands").empty());
    EXPECT_EQ(backend.requests("GET", "/validation").size(), 1u); // still checked while offline

    // The brand held back at 503 is still waiting, so the same record goes up once the answer is
    // 200.
    backend.route("GET", "/health", Answer::json(200, "{}"));
    check();
    EXPECT_TRUE(isOnline());
    EXPECT_EQ(sentGuids("POST", "/brands"), QStringList({"brand-1"}));
}

TEST_F(ConnectionCheckTest, NoAnswerMarksTheTillOfflineAndTheScreenGoneStopsTheRest) {
    stored<Brand>("brandBox", [](Brand &r) { r.guid = QStringLiteral("brand-1"); });
    storeUser(QStringLiteral("u-1"), true);
    backend.failWith("GET", "/health", Answer::drop());
    check(true);
    EXPECT_FALSE(isOnline());
    EXPECT_EQ(linesStartingWith("Error occurred: ").size(), 1);
    EXPECT_TRUE(backend.requests("GET", "/validation").empty()); // loading: no validation

    backend.clearTrouble();
    auto *gone = new QWidget;
    // Deletes the screen while the health request is in flight, so the check resumes with its
    // widget gone. It must still record the till as online, yet neither upload nor validate.
    // Nulling the pointer makes a repeated call harmless, since deleting null does nothing.
    backend.route("GET", "/health", [&gone](const RecordedRequest &) {
        delete gone;
        gone = nullptr;
        return Answer::json(200, "{}");
    });
    runTask(checkConnection(*registry, gone, hooks));
    waitForUploads();
    EXPECT_TRUE(isOnline());
    EXPECT_TRUE(backend.requests("POST", "/brands").empty());
    EXPECT_TRUE(backend.requests("GET", "/validation").empty());
}

TEST_F(ConnectionCheckTest, ValidatesTheSignedInUserUnlessSkipped) {
    // With no user stored nothing is sent, but with a user stored and nobody signed in the request
    // goes out with the text null as uguid. A stored technician suppresses validation when signed
    // in, not by merely being there.
    const struct {
        const char *name;
        std::function<void(ConnectionCheckTest &)> users;
        std::optional<QString> sentGuid; // none: no validation
    } cases[] = {
        {"no user stored", [](ConnectionCheckTest &) {}, std::nullopt},
        {"technician signed in", [](ConnectionCheckTest &t) { t.storeUser(QStringLiteral("t-1"), true, true); }, std::nullopt},
        {"another user is the technician",
         [](ConnectionCheckTest &t) {
             t.storeUser(QStringLiteral("t-1"), false, true);
             t.storeUser(QStringLiteral("u-1"), true);
         },
         QStringLiteral("u-1")},
        {"nobody signed in", [](ConnectionCheckTest &t) { t.storeUser(QStringLiteral("u-1"), false); }, QStringLiteral("null")},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        box<User>("userBox").clear();
        row.users(*this);
        // Requests from earlier rows would otherwise add to this row's count.
        backend.clearRequests();
        check();
        const auto sent = backend.requests("GET", "/validation");
        if (!row.sentGuid) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].queryValue("uguid"), *row.sentGuid);
    }
    EXPECT_EQ(invalidSessionModal(), nullptr);
}

TEST_F(ConnectionCheckTest, ARejectedSessionShowsOneDialogThatLeadsToSignOut) {
    storeUser(QStringLiteral("u-1"), true);
    backend.route("GET", "/validation", Answer::json(401, "{\"message\":\"Invalid session\"}"));
    int messagingSignOuts = 0;
    hooks.messagingSignOut = [&messagingSignOuts]() -> QCoro::Task<> {
        ++messagingSignOuts;
        // The throw shows that a failed messaging sign-out is logged and does not hold back the
        // dialog. The co_return after it is not reached, but it makes the lambda a coroutine, so
        // the error is raised inside the task.
        throw Error(QStringLiteral("not signed in"));
        co_return;
    };
    int signOutsOpened = 0;
    hooks.openSignOut = [&signOutsOpened] { ++signOutsOpened; };

    check();
    // The second check finds the dialog already up: messaging is signed out again, but no second
    // dialog appears.
    check();
    EXPECT_EQ(messagingSignOuts, 2);
    EXPECT_EQ(log.lines().count("Error signing out of Intercom"), 2);
    int dialogs = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("invalidSessionDialog") && widget->isVisible())
            ++dialogs;
    EXPECT_EQ(dialogs, 1);
    QWidget *dialog = invalidSessionModal();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isModal());
    QStringList texts;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        texts.append(label->text());
    EXPECT_EQ(texts, QStringList({"Invalid Session", "Your session has expired. Please sign in again."}));
    // QWidget::close returns false when the widget refuses the close event.
    EXPECT_FALSE(dialog->close()); // Escape and a click outside do nothing
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());

    auto buttons = dialog->findChildren<QAbstractButton *>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Sign Out"));
    buttons[0]->click();
    EXPECT_EQ(signOutsOpened, 1);
    // The dialog may outlast the click handler, so its removal is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(invalidSessionModal() == nullptr, 10000);
}

} // namespace
