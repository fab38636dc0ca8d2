// The settings screen over a signed-in till's stores: which sidebar items the permissions, the
// online state and the user count allow, and their rebuilding; the three layouts by window width;
// the initial section; the record sections' list-or-editor views; the version and the two links.
#include "blocs/local_config_bloc.h"
#include "blocs/user_permission_bloc.h"
#include "components/v_sidebar_item.h"
#include "models/community.h"
#include "models/local_config.h"
#include "models/site.h"
#include "models/user.h"
#include "root/main_screen.h"
#include "settings/settings_screen.h"
#include "settings/support_details_screen.h"
#include "settings_fixture.h"
#include "shell/deployment_links.h"
#include "shell/tab_navigator.h"
#include "support/async.h"
#include "support/wait.h"

#include <QLabel>
#include <QMouseEvent>

using namespace vantro;

namespace {

using Mode = SettingsScreen::SidebarMode;

// Opens the settings screen over prepared stores and checks its sidebar items, layout and shown
// section. Sections go by number: 0 general, 1 hardware, 2 users, 3 customers, 4 locations, 5
// updates, 7 account and 8 support; 6 has no screen. Permissions, connection state and user count
// decide which items are listed, but not whether a section already chosen stays on view. Tests set
// the stores before open, or change them afterwards to see the sidebar follow.
class SettingsScreenTest : public test::SettingsFixture {
protected:
    // The default width of 1400 is above the 1200 limit, so the sidebar stands beside the content.
    // Without an initial section the screen picks one itself.
    SettingsScreen &open(int width = 1400, std::optional<int> initial = std::nullopt) {
        return *show(new SettingsScreen(*context, initial), width);
    }
    void setOnline(bool online) {
        auto config = box<VLocalConfig>(QStringLiteral("localConfigBox")).values().front();
        config->isOnline = online;
        config->save();
    }
    // A deleted user remains in the box and differs just by the stamp, so a user count has to look
    // at the stamp and not at the size.
    void storeUser(const QString &guid, bool deleted) {
        box<User>(QStringLiteral("userBox")).add(test::makeRecord<User>([&](User &u) {
            u.guid = guid;
            u.cguid = QStringLiteral("c1");
            u.isSignedIn = false;
            if (deleted)
                u.deletedAt = QDateTime(QDate(2024, 5, 1), QTime(8, 0));
        }));
    }
    // Names the section's screen by its object name, or gives an empty string when there is none.
    QString shownScreen(const SettingsScreen &screen) const {
        return screen.sectionScreen() ? screen.sectionScreen()->objectName() : QString();
    }
};

struct SidebarCase {
    const char *name;
    QStringList permissions;
    bool online;
    int otherUsers;     // stored besides the signed-in one
    bool othersDeleted; // the others carry a deletion stamp
    // The section numbers expected, from top to bottom.
    std::vector<int> items;
};

TEST_F(SettingsScreenTest, SidebarItemsFollowPermissionsOnlineStateAndUserCount) {
    const QStringList all{"Allow General Settings", "Allow Users", "Allow Customers", "Allow Locations"};
    // Items 1, 7 and 8 appear in every case. 0 and 3 need their permission but no connection; 4
    // needs both, and 5 needs just the connection. 2 needs the connection and either "Allow Users"
    // or a single live user: a second user hides it, and deleting that user brings it back.
    const SidebarCase cases[] = {
        {"nothing held, one user", {}, true, 0, false, {1, 2, 5, 7, 8}},
        {"nothing held, two users", {}, true, 1, false, {1, 5, 7, 8}},
        {"the second user deleted", {}, true, 1, true, {1, 2, 5, 7, 8}},
        {"everything held", all, true, 2, false, {0, 1, 2, 3, 4, 5, 7, 8}},
        {"everything held, offline", all, false, 2, false, {0, 1, 3, 7, 8}},
        {"one user, offline", {}, false, 0, false, {1, 7, 8}},
        {"locations only", {"Allow Locations"}, true, 1, false, {1, 4, 5, 7, 8}},
        {"users only, two users", {"Allow Users"}, true, 1, false, {1, 2, 5, 7, 8}},
    };
    for (const SidebarCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one set of stores, so links and users left by the case before are
        // removed first. The signed-in u1 has to stay.
        for (const auto &link : box<UserPermission>(QStringLiteral("userPermissionBox")).values())
            link->remove();
        for (const auto &other : box<User>(QStringLiteral("userBox")).values())
            if (other->guid != QLatin1String("u1"))
                other->remove();
        for (const QString &permission : c.permissions)
            grant(permission);
        for (int i = 0; i < c.otherUsers; ++i)
            storeUser(QStringLiteral("other-%1").arg(i), c.othersDeleted);
        setOnline(c.online);
        SettingsScreen &screen = open();
        EXPECT_EQ(screen.sidebarSections(), c.items);
        for (int index : c.items) {
            auto *item = screen.findChild<VSidebarItem *>(QStringLiteral("settingsItem_%1").arg(index));
            ASSERT_TRUE(item);
            EXPECT_EQ(item->text(), SettingsScreen::sectionTitle(index));
            EXPECT_EQ(item->subtitle(), SettingsScreen::sectionSubtitle(index));
            // Exactly the item of the selected section may look selected.
            EXPECT_EQ(item->isSelected(), index == screen.selectedSection());
        }
        // The screen follows the stores, so it goes before the next case rewrites them.
        delete &screen;
    }
}

TEST_F(SettingsScreenTest, ItemsFollowTheStoresWhileOpenAndTheShownSectionStays) {
    // With a second user and no "Allow Users", item 2 is absent from the lists below.
    storeUser(QStringLiteral("other"), false);
    // Adds the permission to the catalogue without linking it to u1, so item 3 stays hidden until
    // the link is created.
    box<Permission>(QStringLiteral("permissionBox")).add(test::makeRecord<Permission>([](Permission &p) {
        p.guid = QStringLiteral("p-customers");
        p.name = QStringLiteral("Allow Customers");
    }));
    SettingsScreen &screen = open();
    EXPECT_EQ(screen.sidebarSections(), (std::vector<int>{1, 5, 7, 8}));

    // runTask waits for the task to finish, and the open sidebar has to show the new item by then.
    test::runTask(registry->get<UserPermissionBloc>().createUserPermissionEditor(
        QStringLiteral("u1"), QStringLiteral("p-customers")));
    EXPECT_EQ(screen.sidebarSections(), (std::vector<int>{1, 3, 5, 7, 8}));

    click(QStringLiteral("settingsItem_5"));
    EXPECT_EQ(shownScreen(screen), "UpdateManageScreen");
    // Going offline takes item 5 out of the sidebar while its section is on view; the selection
    // and the screen must both survive that.
    test::runTask(registry->get<LocalConfigBloc>().updateConnectionOffline());
    EXPECT_EQ(screen.sidebarSections(), (std::vector<int>{1, 3, 7, 8}));
    EXPECT_EQ(screen.selectedSection(), 5);
    EXPECT_EQ(shownScreen(screen), "UpdateManageScreen");
    test::runTask(registry->get<LocalConfigBloc>().updateConnectionOnline());
    auto *updates = screen.findChild<VSidebarItem *>(QStringLiteral("settingsItem_5"));
    ASSERT_TRUE(updates);
    // The item is back and must pick up the selection that was kept while it was gone.
    EXPECT_TRUE(updates->isSelected());
}

TEST_F(SettingsScreenTest, LayoutsAroundTwelveHundred) {
    struct Case {
        int width;
        Mode closed;
        Mode opened;
        int contentWhenOpen;
    };
    // The limit differs by state. A closed sidebar is inlined from 1201 on, an opened one from
    // 1200 on. Inlined, it takes 350 from the content: 1201 leaves 851 and 1200 leaves 850. At
    // 1199 it opens as a panel over the content, which keeps its full 1199.
    for (const Case &c :
         {Case{1201, Mode::inlined, Mode::inlined, 1201 - 350}, Case{1200, Mode::hidden, Mode::inlined, 850},
          Case{1199, Mode::hidden, Mode::panel, 1199}}) {
        SCOPED_TRACE(c.width);
        // The account section is used because its menu button is what opens the sidebar below.
        SettingsScreen &screen = open(c.width, SettingsScreen::account);
        EXPECT_EQ(screen.sidebarMode(), c.closed);
        EXPECT_EQ(screen.sidebar()->isVisible(), c.closed == Mode::inlined);
        auto *menu = control<QWidget>(QStringLiteral("accountMenu"));
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->isVisible(), c.width <= 1200);
        if (c.closed == Mode::inlined) {
            EXPECT_EQ(screen.sidebar()->geometry(), QRect(0, 0, 350, screen.height()));
        } else {
            // While the sidebar is hidden the content has the whole window.
            EXPECT_EQ(screen.sectionScreen()->parentWidget()->width(), c.width);
            click(QStringLiteral("accountMenu"));
        }
        EXPECT_EQ(screen.sidebarMode(), c.opened);
        EXPECT_TRUE(screen.sidebar()->isVisible());
        EXPECT_EQ(screen.sectionScreen()->parentWidget()->width(), c.contentWhenOpen);
        EXPECT_EQ(screen.scrim()->isVisible(), c.opened == Mode::panel);
        EXPECT_EQ(control<QWidget>(QStringLiteral("settingsSidebarBack"))->isVisible(),
                  c.opened == Mode::panel);
        if (c.opened == Mode::panel) {
            EXPECT_EQ(screen.sidebar()->width(), 380);
            // The panel slides in, so its position is waited for and not read at once.
            EXPECT_TRUE(test::waitFor([&] { return screen.sidebar()->x() == 0; }, 5000));
        }
        delete &screen;
    }
}

TEST_F(SettingsScreenTest, TheNarrowPanelClosesByScrimBackArrowOrItem) {
    SettingsScreen &screen = open(900, SettingsScreen::support);
    // Waits until the panel has finished sliding in, so each way of closing starts from a fully
    // open panel.
    const auto reopen = [&] {
        screen.toggleSidebar();
        ASSERT_EQ(screen.sidebarMode(), Mode::panel);
        ASSERT_TRUE(test::waitFor([&] { return screen.sidebar()->x() == 0; }, 5000));
    };
    reopen();
    // At x 700 the click is clear of the panel, which is 380 wide.
    QTest::mouseClick(screen.scrim(), Qt::LeftButton, {}, QPoint(700, 300));
    EXPECT_FALSE(screen.isSidebarOpen());
    EXPECT_FALSE(screen.scrim()->isVisible());
    // The open flag and the scrim change at once, but the sidebar stays visible until it has slid
    // out.
    EXPECT_TRUE(test::waitFor([&] { return !screen.sidebar()->isVisible(); }, 5000));
    EXPECT_EQ(screen.selectedSection(), SettingsScreen::support);
    EXPECT_EQ(shownScreen(screen), "SupportDetailsScreen");

    reopen();
    click(QStringLiteral("settingsSidebarBack"));
    EXPECT_FALSE(screen.isSidebarOpen());
    EXPECT_EQ(shownScreen(screen), "SupportDetailsScreen");

    reopen();
    // Unlike the scrim and the back arrow, an item closes the panel and changes the section too.
    click(QStringLiteral("settingsItem_7"));
    EXPECT_FALSE(screen.isSidebarOpen());
    EXPECT_EQ(screen.selectedSection(), SettingsScreen::account);
    EXPECT_EQ(shownScreen(screen), "AccountSettingsScreen");
}

TEST_F(SettingsScreenTest, InitialSection) {
    // Offline, item 5 is hidden, which lets the second case show that a given section needs no
    // sidebar item.
    setOnline(false);
    struct Case {
        const char *name;
        std::optional<int> given;
        bool generalSettings;
        int selected;
        const char *screen;
    };
    // A given section wins even over the permission: 6 stays 6 with "Allow General Settings" held.
    // Without one the choice is 0 with that permission and 1 otherwise.
    const Case cases[] = {
        {"given", 8, false, 8, "SupportDetailsScreen"},
        {"given, its item hidden offline", 5, false, 5, "UpdateManageScreen"},
        {"none, with Allow General Settings", std::nullopt, true, 0, "GeneralSettingsScreen"},
        {"none, without", std::nullopt, false, 1, "HardwareManageScreen"},
        {"no such section", 6, true, 6, "settingsNoSection"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &link : box<UserPermission>(QStringLiteral("userPermissionBox")).values())
            link->remove();
        if (c.generalSettings)
            grant(QStringLiteral("Allow General Settings"));
        SettingsScreen &screen = open(1400, c.given);
        EXPECT_EQ(screen.selectedSection(), c.selected);
        EXPECT_EQ(shownScreen(screen), QLatin1String(c.screen));
        // Section 6 has no screen of its own, so a prompt takes its place.
        if (c.selected == 6) {
            EXPECT_EQ(control<QLabel>(QStringLiteral("settingsSelectATab"))->text(), "Select a tab");
        }
        delete &screen;
    }
}

TEST_F(SettingsScreenTest, RecordSectionsKeepTheirEditorAcrossSections) {
    grant(QStringLiteral("Allow Customers"));
    grant(QStringLiteral("Allow Locations"));
    SettingsScreen &screen = open(1400, SettingsScreen::customers);
    EXPECT_EQ(shownScreen(screen), "CustomersManageScreen");
    // The record is never stored; the screen just has to hand this same pointer to its editor.
    auto customer = std::make_shared<Community>();
    screen.onCustomerSelected(customer);
    EXPECT_EQ(shownScreen(screen), "CustomerEditorScreen");
    EXPECT_EQ(screen.customerBeingEdited(), customer);

    // Item 2 is listed without "Allow Users" because u1 is the only user.
    click(QStringLiteral("settingsItem_2"));
    EXPECT_EQ(shownScreen(screen), "UsersManageScreen");
    screen.onUserSelected(user);
    EXPECT_EQ(shownScreen(screen), "UserEditorScreen");
    // Returning to customers shows the editor left open there, not the list.
    click(QStringLiteral("settingsItem_3"));
    EXPECT_EQ(shownScreen(screen), "CustomerEditorScreen");

    screen.onBack(SettingsScreen::customers);
    EXPECT_EQ(shownScreen(screen), "CustomersManageScreen");
    // View 0 is the list and 1 the editor. Each section keeps its own, so going back in customers
    // leaves users in its editor.
    EXPECT_EQ(screen.viewOf(SettingsScreen::customers), 0);
    EXPECT_EQ(screen.viewOf(SettingsScreen::users), 1);
    // A location chosen elsewhere waits for its section.
    screen.onLocationSelected(std::make_shared<Site>());
    EXPECT_EQ(shownScreen(screen), "CustomersManageScreen");
    click(QStringLiteral("settingsItem_4"));
    EXPECT_EQ(shownScreen(screen), "LocationEditorScreen");
}

TEST_F(SettingsScreenTest, VersionAndLinksAndAFailingLauncher) {
    SettingsScreen &screen = open();
    EXPECT_EQ(control<QLabel>(QStringLiteral("settingsVersion"))->text(), "Version 1.83.1");
    click(QStringLiteral("settingsTerms"));
    click(QStringLiteral("settingsPrivacy"));
    // The launches finish later than the clicks, so both are awaited before their order is
    // compared.
    ASSERT_TRUE(test::waitFor([&] { return urlOpener.launched.size() == 2; }, 5000));
    EXPECT_EQ(urlOpener.launched, (QStringList{deploymentLinks().makerWebSite + "/terms-and-conditions/",
                                               deploymentLinks().makerWebSite + "/privacy-policy/"}));
    EXPECT_TRUE(sink.toasts.empty());

    // The launcher now answers false without throwing, which must give a warning with the address.
    urlOpener.answer = false;
    click(QStringLiteral("settingsTerms"));
    ASSERT_TRUE(test::waitFor([&] { return !sink.toasts.empty(); }, 5000));
    EXPECT_EQ(sink.toasts.back().message, "Could not launch " + deploymentLinks().termsAddress());
    EXPECT_EQ(sink.toasts.back().type, ToastType::Warning);
    // Now the launcher throws before it can answer. The user sees the same kind of warning, and
    // the exception must not reach the uncaught list.
    urlOpener.failure = QStringLiteral("no launcher");
    click(QStringLiteral("settingsPrivacy"));
    ASSERT_TRUE(test::waitFor([&] { return sink.toasts.size() == 2; }, 5000));
    EXPECT_EQ(sink.toasts.back().message, "Could not launch " + deploymentLinks().privacyAddress());
    EXPECT_TRUE(uncaught.isEmpty());
    EXPECT_TRUE(screen.isVisible());
}

TEST_F(SettingsScreenTest, TheMainNavigatorsSettingsTabStartsOnItsIndex) {
    // The 8 is a settings section, while the 5 below is the settings tab's place in the main
    // navigator and has nothing to do with section 5.
    auto *main = show(new MainScreen(*context, 8), 1400);
    TabNavigator *tab = main->tabNavigator(5);
    ASSERT_TRUE(tab);
    auto *settings = tab->findChild<SettingsScreen *>();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->selectedSection(), SettingsScreen::support);
    EXPECT_TRUE(settings->findChild<SupportDetailsScreen *>());
}

} // namespace
