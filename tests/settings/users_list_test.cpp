// The users list: what it lists (deleted never, inactive in grey), paging at 50, the cells, the
// refresh and its order, a list closed within the pause, and Add User through the settings screen.
#include "components/theme/theme.h"
#include "manage/list_frame.h"
#include "settings/settings_screen.h"
#include "settings/users/v_table_users.h"
#include "support/backend_data.h"
#include "users_fixture.h"

#include <QAbstractButton>

using namespace vantro;

namespace {

class UsersListTest : public test::UsersFixture {
protected:
    QString cell(UsersManageScreen &list, int row, int column, int role = Qt::DisplayRole) {
        const auto &model = list.table().tableModel();
        return model.data(model.index(row, column), role).toString();
    }
};

TEST_F(UsersListTest, NoneFiftyAndFiftyOneUsers) {
    struct Case {
        int users;
        const char *count;
        const char *pageText;
        bool empty;
        bool forward;
        size_t secondPageRows;
    };
    for (const Case &c :
         {Case{0, "Count: 0", "", true, false, 0}, Case{50, "Count: 50", "Page 1 of 1", false, false, 50},
          Case{51, "Count: 51", "Page 1 of 2", false, true, 1}}) {
        SCOPED_TRACE(c.users);
        // The fixture's SetUp has already stored u1, which would make each count one too high.
        box<User>(QStringLiteral("userBox")).clear();
        for (int i = 0; i < c.users; ++i)
            storeUser(QStringLiteral("user%1").arg(i), QStringLiteral("First%1").arg(i),
                      QStringLiteral("Last"));
        UsersManageScreen &list = openList();
        EXPECT_EQ(text("usersCount"), c.count);
        EXPECT_EQ(shown("usersEmpty"), c.empty);
        EXPECT_EQ(shown("usersPageText"), !c.empty);
        if (c.empty) {
            EXPECT_EQ(text("usersEmptyTitle"), "No Users Yet");
            EXPECT_EQ(text("usersEmptyHint"),
                      "Create your first User, or reload the Till to get the latest data.");
        } else {
            EXPECT_EQ(text("usersPageText"), c.pageText);
            EXPECT_FALSE(control<QAbstractButton>("usersPreviousPage")->isEnabled());
            EXPECT_EQ(control<QAbstractButton>("usersNextPage")->isEnabled(), c.forward);
            // Called directly, so it also runs where the button is disabled. With 50 users it must
            // leave the 50 rows of page 1 in place; with 51 it moves on to the single row left,
            // which is First50 because the names count from 0.
            list.frame().nextPage();
            EXPECT_EQ(list.table().users().size(), c.secondPageRows);
            if (c.forward) {
                EXPECT_EQ(list.table().users().front()->fname, "First50");
            }
        }
        TRY_VERIFY_WITH_TIMEOUT(!list.isRefreshing(), 20000);
        delete &list;
    }
}

// The box holds u1 from the fixture and four more, and u3 alone is left out, for its deletion
// date. A user who is not live stays listed with the Inactive pill.
TEST_F(UsersListTest, DeletedUsersAreNeverListedAndInactiveOnesAreGrey) {
    storeUser("u2", QStringLiteral("pieter"), QStringLiteral("van Wyk"), [](User &u) { u.live = false; });
    storeUser("u3", QStringLiteral("Gone"), QStringLiteral("Away"),
              [](User &u) { u.deletedAt = QDateTime::currentDateTime(); });
    // Both names are missing: the cell still holds the joining space, and there are no initials.
    storeUser("u4", std::nullopt, std::nullopt);
    storeUser("u5", QStringLiteral("Aisha"), QStringLiteral(""),
              [](User &u) { u.imagePath = QStringLiteral("http://127.0.0.1:9/aisha.png"); });
    UsersManageScreen &list = openList();
    ASSERT_EQ(list.shownUsers().size(), 4u); // box order: u1, u2, u4, u5
    EXPECT_EQ(list.shownUsers()[1]->guid, "u2");
    EXPECT_EQ(list.shownUsers()[2]->guid, "u4");
    EXPECT_EQ(text("usersCount"), "Count: 4");
    struct Row {
        const char *name;
        const char *initials;
        const char *status;
        QRgb colour;
    };
    // Initials take the first letter of the first name and of the surname, in capitals: pieter van
    // Wyk gives PV, as the surname field starts with van.
    const Row rows[] = {{"Thandi Nkosi", "TN", "Active", 0xFF4CAF50},
                        {"pieter van Wyk", "PV", "Inactive", kGrey},
                        {" ", "", "Active", 0xFF4CAF50},
                        {"Aisha ", "A", "Active", 0xFF4CAF50}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cell(list, i, 0), rows[i].name);
        EXPECT_EQ(cell(list, i, 0, ManageTableModel::InitialsRole), rows[i].initials);
        EXPECT_EQ(cell(list, i, 1), rows[i].status);
        const auto &model = list.table().tableModel();
        EXPECT_EQ(model.data(model.index(i, 1), ManageTableModel::PillColorRole).value<QColor>(),
                  QColor(rows[i].colour));
    }
    EXPECT_EQ(cell(list, 3, 0, ManageTableModel::ImagePathRole), "http://127.0.0.1:9/aisha.png");

    // A row's tap hands its user over.
    const auto &model = list.table().tableModel();
    // The view's viewport receives the mouse events and visualRect is in viewport coordinates, so
    // the click lands in the middle of row 1, the inactive u2.
    QTest::mouseClick(list.table().viewport(), Qt::LeftButton, {},
                      list.table().visualRect(model.index(1, 0)).center());
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->guid, "u2");
}

TEST_F(UsersListTest, TheRefreshFetchesInOrderAndListsNewUsersAtTheNextOpening) {
    // u2 is on the till under an old name and u9 exists just in the back end, so the refresh has
    // one user to update and one to add.
    storeUser("u2", QStringLiteral("Old"), QStringLiteral("Name"));
    backend.data().put(
        "users", Json{{"guid", "u2"}, {"cguid", "c1"}, {"fname", "New"}, {"sname", "Name"}, {"live", 1}});
    backend.data().put(
        "users", Json{{"guid", "u9"}, {"cguid", "c1"}, {"fname", "Fresh"}, {"sname", "Hire"}, {"live", 1}});
    backend.data().put("roles", Json{{"guid", "r1"}, {"sguid", "s1"}, {"name", "Cashier"}});
    backend.data().put("permissions", Json{{"guid", "p1"}, {"name", "Allow Sale"}});
    backend.data().put("userpermissions", Json{{"guid", "l1"}, {"uguid", "u1"}, {"pguid", "p1"}});
    // Images carry their dates in ISO form, as the back end sends them.
    backend.data().put("images", Json{{"guid", "u2"},
                                      {"cguid", "c1"},
                                      {"type", "User"},
                                      {"url", "http://127.0.0.1:9/u2.png"},
                                      {"created_at", "2024-05-06T07:30:00.000Z"},
                                      {"updated_at", "2024-05-06T07:30:00.000Z"}});
    UsersManageScreen &list = openList();
    EXPECT_TRUE(backend.requests("GET", "/users").empty());
    // A quick refresh may be over before the loading mark is seen, so either outcome passes.
    TRY_VERIFY(shown("usersLoading") || !list.isRefreshing());
    TRY_VERIFY_WITH_TIMEOUT(!list.isRefreshing(), 20000);
    EXPECT_FALSE(shown("usersLoading"));
    QStringList reads;
    // The question mark is added to each path, even with an empty query, hence the bare one after
    // /health in the expected list. Comparing the whole list catches an extra, missing or
    // reordered read.
    for (const auto &request : backend.requests())
        if (request.method == QLatin1String("GET"))
            reads << request.path + QLatin1Char('?') + request.rawQuery;
    EXPECT_EQ(reads,
              (QStringList{"/health?", "/validation?uguid=u1", "/users?cguid=c1", "/roles?sguid=s1",
                           "/permissions?", "/userpermissions?uguid=u1", "/images?cguid=c1&type=User"}));
    // The listed user shows the fetched values; the new one waits for the next opening.
    EXPECT_EQ(list.table().users()[1]->fname, "New");
    // The image record carries the user's guid, u2, and its url ends up as that user's image path.
    EXPECT_EQ(list.table().users()[1]->imagePath, "http://127.0.0.1:9/u2.png");
    EXPECT_EQ(list.shownUsers().size(), 2u);
    EXPECT_EQ(box<Role>(QStringLiteral("roleBox")).values().size(), 1u);
    EXPECT_EQ(box<Permission>(QStringLiteral("permissionBox")).values().size(), 1u);
    delete &list;
    UsersManageScreen &again = openList();
    // Checked straight after opening, so u9 comes from the box, where the first refresh put it.
    EXPECT_EQ(again.shownUsers().size(), 3u);
    EXPECT_EQ(text("usersCount"), "Count: 3");
}

TEST_F(UsersListTest, AListClosedWithinThePauseFetchesNothing) {
    ScopedDurationScale slow{1.0}; // the pause takes its two seconds
    UsersManageScreen &list = openList();
    // Validation is the last request before the users fetch, so once it has arrived the list is
    // deleted inside the pause.
    TRY_VERIFY(!backend.requests("GET", "/validation").empty());
    delete &list;
    // Half a second longer than the pause, so a fetch that outlived its list would have been
    // recorded by now.
    QTest::qWait(2500);
    EXPECT_TRUE(backend.requests("GET", "/users").empty());
    EXPECT_TRUE(backend.requests("GET", "/permissions").empty());
}

TEST_F(UsersListTest, AddUserOpensTheEditorOnAStoredBlankUserAndADiscardedOneIsGoneFromTheList) {
    grant(QStringLiteral("Allow Users"));
    box<VLocalConfig>(QStringLiteral("localConfigBox")).values().front()->isOnline = true;
    auto state = std::make_shared<SettingsState>();
    auto *settings = show(new SettingsScreen(*context, SettingsScreen::users, state), 1400);
    auto *list = settings->findChild<UsersManageScreen *>();
    ASSERT_TRUE(list);
    click(QStringLiteral("usersAdd"));
    TRY_VERIFY(settings->findChild<UserEditorScreen *>());
    auto *editor = settings->findChild<UserEditorScreen *>();
    // This pointer keeps the record readable after the editor is gone, for the isInBox check that
    // follows the discard.
    const auto blank = editor->user();
    EXPECT_TRUE(blank->isInBox());
    EXPECT_TRUE(blank->guid && blank->guid->size() == 36);
    EXPECT_EQ(blank->cguid, "c1");
    EXPECT_EQ(blank->live, true);
    EXPECT_EQ(text("userTitle"), "New User");
    // The blank user is already stored next to u1 before anything is saved, which is why a discard
    // has to remove it again.
    EXPECT_EQ(box<User>(QStringLiteral("userBox")).values().size(), 2u);
    waitForEditor(*editor);

    click(QStringLiteral("userCancel"));
    TRY_VERIFY(control("deleteDialogDelete"));
    EXPECT_EQ(text("deleteDialogTitle"), "Discard User?");
    EXPECT_EQ(text("deleteDialogText"),
              "Are you sure you want to discard this User? This action cannot be undone.");
    click(QStringLiteral("deleteDialogDelete"));
    TRY_VERIFY(settings->findChild<UsersManageScreen *>());
    EXPECT_EQ(settings->viewOf(SettingsScreen::users), 0);
    EXPECT_EQ(text("usersCount"), "Count: 1");
    EXPECT_FALSE(blank->isInBox());
    EXPECT_EQ(box<User>(QStringLiteral("userBox")).values().size(), 1u);
    EXPECT_EQ(writeLines(), QStringList()); // a discard sends nothing
}

} // namespace
