// The navigation bar: breakpoints, the OFFLINE and UPDATE markers, the tab buttons, the user pill
// and menu with its entries and confirmation, the links, and the menu's life with the bar.
#include "blocs/brand_bloc.h"
#include "models/brand.h"
#include "root/main_screen.h"
#include "root/v_navigation_bar.h"
#include "platform/update_platform.h"
#include "shell/shell_bars_fixture.h"
#include "support/scoped_env.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTcpServer>
#include <algorithm>

using namespace vantro;

namespace {

// Runs a real VNavigationBar on a page pushed onto the router and checks what it shows and where
// its taps lead. A test first stores the user, location and permissions, then calls openBar, which
// returns once pending events have run. Child widgets are found by object name, and absence counts
// as a result: a null lookup means the bar did not build that part. A redraw replaces the parts
// but keeps the bar, so the tests hold the bar reference and look its parts up anew after each
// change. Tab, logo and settings taps come back through the callback into one shared list.
class NavigationBarTest : public test::ShellBarsTest {
protected:
    // A bar on a page of the root stack, as the main navigator holds it.
    VNavigationBar &openBar(int width = 1400, int currentIndex = 0) {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        // The bar is a child of the page, so deleting the page deletes the bar too; the last but
        // one test relies on this. The callback writes into the fixture, so bars opened one after
        // another in a test add to the same list.
        auto *bar = new VNavigationBar(
            *context, currentIndex, [this](int index) { selected << index; }, page);
        layout->addWidget(bar);
        // The stretch takes the spare height below, which keeps the bar at the top of the page.
        layout->addStretch(1);
        router->push(page, QStringLiteral("/home"));
        showWindow(width);
        // Lets the posted layout and show events run, so that sizes and child widgets can be read
        // straight after the call.
        test::drainEvents();
        return *bar;
    }
    // Searches the whole tree below the bar and gives null when the name or the type W does not
    // match. Don't keep the result across a redraw.
    template <class W = QWidget> static W *part(const QWidget &bar, const char *name) {
        return bar.findChild<W *>(QString::fromLatin1(name));
    }
    static void tap(QWidget *widget) {
        // A fatal assertion leaves only this function: the failure is recorded, but the calling
        // test goes on. It also needs a function that returns void.
        ASSERT_NE(widget, nullptr);
        // With no position given, the click lands in the middle of the widget.
        QTest::mouseClick(widget, Qt::LeftButton);
        test::drainEvents();
    }
    // The entries of the open menu, top to bottom.
    static QStringList menuEntries(const VNavigationBar &bar) {
        QStringList texts;
        // A closed menu has no layer and gives an empty list.
        if (!bar.menuLayer())
            return texts;
        QList<QAbstractButton *> entries;
        // Only names ending in "Entry" count, so other buttons in the layer, such as the close or
        // link kind, stay out of the list.
        for (auto *button : bar.menuLayer()->findChildren<QAbstractButton *>())
            if (button->objectName().endsWith(QStringLiteral("Entry")))
                entries << button;
        // findChildren follows the object tree, not the screen, so the entries are put in order by
        // y. That is relative to the parent, so the order holds only while the entries share one
        // parent.
        std::sort(entries.begin(), entries.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
        for (auto *entry : entries)
            texts << entry->text();
        return texts;
    }
    // The indexes handed to the bar's callback, in the order of the taps.
    QList<int> selected;
};

// One window width and the layout expected at it.
struct BreakpointCase {
    int width;
    // Whether the row of tab buttons is built at all, not merely visible.
    bool tabButtons;
    // The left and right margin in pixels; top and bottom are 15 at the tested widths.
    int inset;
    // Whether the name label stands beside the avatar; the avatar itself is expected at each
    // tested width.
    bool pillText;
};

class NavigationBarBreakpointTest : public NavigationBarTest,
                                    public ::testing::WithParamInterface<BreakpointCase> {};

TEST_P(NavigationBarBreakpointTest, LaysTheBarOutByWidth) {
    signInUser(QStringLiteral("Ann"), QStringLiteral("Smith"));
    signInSite(QStringLiteral("Main Street"));
    VNavigationBar &bar = openBar(GetParam().width);
    // If the window did not take the asked width, the checks below would test the wrong side of a
    // breakpoint, so the test stops here.
    ASSERT_EQ(bar.width(), GetParam().width);
    EXPECT_EQ(part(bar, "tabButtons") != nullptr, GetParam().tabButtons);
    EXPECT_EQ(bar.layout()->contentsMargins(), QMargins(GetParam().inset, 15, GetParam().inset, 15));
    EXPECT_EQ(part(bar, "userName") != nullptr, GetParam().pillText);
    ASSERT_NE(part(bar, "userAvatar"), nullptr);
    if (GetParam().tabButtons) {
        // A quarter, a half and a quarter of the inner width.
        const int inner = GetParam().width - 2 * GetParam().inset;
        // At 1367 the inner width is 1367 - 50 = 1317, so the left section is near 329 and the
        // tabs near 658. The tolerance of 2 takes up the rounding of the integer division.
        EXPECT_NEAR(part(bar, "leftSection")->width(), inner / 4, 2);
        EXPECT_NEAR(part(bar, "tabButtons")->width(), inner / 2, 2);
    }
}

// The widths come in pairs on either side of a breakpoint: 1367 and 1366 for the tabs, 651 and 650
// for the inset, 580 and 579 for the pill text. The narrower width of a pair already has the
// smaller layout.
INSTANTIATE_TEST_SUITE_P(
    Widths, NavigationBarBreakpointTest,
    ::testing::Values(BreakpointCase{1367, true, 25, true}, BreakpointCase{1366, false, 25, true},
                      BreakpointCase{651, false, 25, true}, BreakpointCase{650, false, 15, true},
                      BreakpointCase{580, false, 15, true}, BreakpointCase{579, false, 15, false}));

TEST_F(NavigationBarTest, ResizingAcrossABreakpointRedrawsTheBar) {
    signInUser(QStringLiteral("Ann"), QStringLiteral("Smith"));
    signInSite(QStringLiteral("Main"));
    VNavigationBar &bar = openBar(1400);
    EXPECT_NE(part(bar, "tabButtons"), nullptr);
    // 600 lies below both the tab and the inset breakpoint, so one resize must change both. The
    // same bar object is read again, which shows that it redraws in place.
    stack.resize(600, 800);
    test::drainEvents();
    EXPECT_EQ(part(bar, "tabButtons"), nullptr);
    EXPECT_EQ(bar.layout()->contentsMargins().left(), 15);
    // 500 passes the last breakpoint, below which the name label goes.
    stack.resize(500, 800);
    test::drainEvents();
    EXPECT_EQ(part(bar, "userName"), nullptr);
}

TEST_F(NavigationBarTest, TabButtonsFollowPermissionsAndTheOnlineFlag) {
    signInUser(QStringLiteral("Ann"), QStringLiteral("Smith"));
    signInSite(QStringLiteral("Main"));
    grant("p-reports");
    VNavigationBar &bar = openBar(1400, 2);
    // Looks up tab_0 to tab_5 afresh on each call and skips the numbers that are missing, so the
    // labels come in index order whichever buttons exist.
    const auto shown = [&bar] {
        QStringList labels;
        for (int index = 0; index < 6; ++index)
            if (auto *button = bar.findChild<QAbstractButton *>(QStringLiteral("tab_%1").arg(index)))
                labels << button->text();
        return labels;
    };
    // Three tabs need no grant here; Reports is there through its permission, and Suppliers is
    // missing without one.
    EXPECT_EQ(shown(), QStringList({"Till", "Cash Up", "Inventory", "Reports"}));
    EXPECT_TRUE(part(bar, "tab_2")->property("selected").toBool());
    EXPECT_FALSE(part(bar, "tab_0")->property("selected").toBool());

    // Reports goes while offline although its permission is still stored, and comes back with the
    // connection.
    setOnline(false);
    EXPECT_EQ(shown(), QStringList({"Till", "Cash Up", "Inventory"}));
    EXPECT_NE(part(bar, "offlineMarker"), nullptr);
    setOnline(true);
    EXPECT_EQ(shown(), QStringList({"Till", "Cash Up", "Inventory", "Reports"}));
    EXPECT_EQ(part(bar, "offlineMarker"), nullptr);

    // A new link redraws the bar through the permission store.
    UserPermissionBloc &links = registry->get<UserPermissionBloc>();
    grant("p-suppliers");
    // The bar is already open when this permission is stored, so the store's signal is sent by
    // hand to make it redraw.
    Q_EMIT links.changed();
    test::drainEvents();
    EXPECT_EQ(shown(), QStringList({"Till", "Cash Up", "Inventory", "Suppliers", "Reports"}));

    tap(part(bar, "tab_3"));
    tap(part(bar, "logo"));
    tap(part(bar, "settingsButton"));
    // The tab gives its own number, the logo leads to 0 and the settings button to 5. The list
    // also proves that no redraw above called the callback.
    EXPECT_EQ(selected, QList<int>({3, 0, 5}));
}

TEST_F(NavigationBarTest, EachTapOnTheOfflineMarkerFlipsItsLabelAndRunsACheckAndAPass) {
    signInUser(QStringLiteral("Ann"), QStringLiteral("Smith"));
    signInSite(QStringLiteral("Main"));
    grant("p-reports");
    // A failing health check keeps the app offline, so the marker survives the first two taps and
    // can be tapped again.
    backend.route("GET", "/health", test::Answer::json(503, "{}"));
    // Stores a brand that has yet to be uploaded. Each pass then has one new record to send, which
    // makes the number of POST requests a count of the passes.
    const auto addBrand = [this](const char *guid) {
        box<Brand>("brandBox").add(test::makeRecord<Brand>([&](Brand &b) {
            b.guid = QString::fromLatin1(guid);
        }));
    };
    // Offline is set before the bar opens, so the marker belongs to its first drawing and starts
    // without its label.
    setOnline(false);
    VNavigationBar &bar = openBar(1400);
    ASSERT_NE(part(bar, "offlineMarker"), nullptr);
    EXPECT_EQ(part(bar, "tab_4"), nullptr);
    EXPECT_TRUE(part<QAbstractButton>(bar, "offlineMarker")->text().isEmpty());

    addBrand("brand-1");
    tap(part(bar, "offlineMarker"));
    EXPECT_TRUE(bar.showsOfflineLabel());
    EXPECT_EQ(part<QAbstractButton>(bar, "offlineMarker")->text(), QStringLiteral("OFFLINE"));
    // The tap returns before the upload is done, so the request is awaited for up to 20 seconds.
    EXPECT_TRUE(test::waitFor([this] { return backend.requests("POST", "/brands").size() == 1; }, 20000));
    // One tap, one check: opening the bar must not have asked for the health itself.
    EXPECT_EQ(backend.requests("GET", "/health").size(), 1u);

    // brand-1 has gone up already, so the second pass must send brand-2 alone: two POSTs in all,
    // the last with the new guid.
    addBrand("brand-2");
    tap(part(bar, "offlineMarker"));
    EXPECT_FALSE(bar.showsOfflineLabel());
    EXPECT_TRUE(part<QAbstractButton>(bar, "offlineMarker")->text().isEmpty());
    EXPECT_TRUE(test::waitFor([this] { return backend.requests("POST", "/brands").size() == 2; }, 20000));
    EXPECT_EQ(backend.requests("GET", "/health").size(), 2u);
    EXPECT_EQ(backend.requests("POST", "/brands").back().formValue(QStringLiteral("guid")),
              QStringLiteral("brand-2"));

    // The back end answers: the marker goes and Reports comes without anything more.
    backend.route("GET", "/health", test::Answer::json(200, "{}"));
    tap(part(bar, "offlineMarker"));
    // The button is looked up on each round of the wait, because the redraw that ends it destroys
    // the old one.
    EXPECT_TRUE(test::waitFor(
        [&bar] { return bar.findChild<QWidget *>(QStringLiteral("offlineMarker")) == nullptr; }, 20000));
    EXPECT_NE(part(bar, "tab_4"), nullptr);
}

TEST_F(NavigationBarTest, NoSignedInLocationLeavesTheRightSectionEmpty) {
    signInUser(QStringLiteral("Ann"), QStringLiteral("Smith"));
    VNavigationBar &bar = openBar(1400);
    ASSERT_NE(part(bar, "rightSection"), nullptr);
    // The empty section keeps its height of 40.
    EXPECT_EQ(part(bar, "rightSection")->height(), 40);
    for (const char *name : {"userPill", "pendingUploadsButton", "supportButton", "settingsButton"})
        EXPECT_EQ(part(bar, name), nullptr) << name;
}

// A used till: the cashier who signed out and the first location are stored before the signed-in
// ones, their isSignedIn false (a value all the same).
TEST_F(NavigationBarTest, ThePillAndTheMenuNameTheSignedInUserAndLocation) {
    // These two records come first in their boxes, so a lookup that took the first record would
    // show Mandla Manager, MM and First Street below.
    box<User>("userBox").add(makeRecord<User>([](User &u) {
        u.guid = QStringLiteral("u-0");
        u.fname = QStringLiteral("Mandla");
        u.sname = QStringLiteral("Manager");
        u.isSignedIn = false;
    }));
    box<Site>("siteBox").add(makeRecord<Site>([](Site &s) {
        s.guid = QStringLiteral("s-0");
        s.name = QStringLiteral("First Street");
        s.isSignedIn = false;
    }));
    signInUser(QStringLiteral("Ann"), QStringLiteral("Cashier"));
    signInSite(QStringLiteral("Second Street"));
    VNavigationBar &bar = openBar(1400);
    EXPECT_EQ(part<QLabel>(bar, "userName")->text(), QStringLiteral("Ann Cashier"));
    EXPECT_EQ(part<QLabel>(bar, "siteName")->text(), QStringLiteral("Second Street"));
    EXPECT_EQ(part<QAbstractButton>(bar, "userAvatar")->text(), QStringLiteral("AC"));
    tap(part(bar, "userPill"));
    ASSERT_NE(bar.menuLayer(), nullptr);
    EXPECT_EQ(bar.menuLayer()->findChild<QLabel *>(QStringLiteral("menuUser"))->text(),
              QStringLiteral("User: Ann Cashier"));
    EXPECT_EQ(bar.menuLayer()->findChild<QLabel *>(QStringLiteral("menuStore"))->text(),
              QStringLiteral("Store: Second Street"));
}

// Only signed-out locations stored: no location is signed in, so the right section stays empty.
TEST_F(NavigationBarTest, SignedOutLocationsAloneLeaveTheRightSectionEmpty) {
    signInUser(QStringLiteral("Ann"), QStringLiteral("Smith"));
    auto site = signInSite(QStringLiteral("Main"));
    // Signing in and then turning the flag off leaves a stored location whose flag is false,
    // unlike the test above with no signed-in location stored. It must be saved before the bar
    // reads it.
    site->isSignedIn = false;
    site->save();
    VNavigationBar &bar = openBar(1400);
    EXPECT_EQ(part(bar, "userPill"), nullptr);
}

// A user's stored names and the pill text and avatar letters they give. A missing name and an
// empty one are separate cases.
struct PillCase {
    std::optional<QString> fname;
    std::optional<QString> sname;
    const char *name;
    const char *letters;
};

class UserPillTest : public NavigationBarTest, public ::testing::WithParamInterface<PillCase> {};

TEST_P(UserPillTest, ShowsTheNameAndTheLetters) {
    signInUser(GetParam().fname, GetParam().sname);
    signInSite(QStringLiteral("Main"));
    VNavigationBar &bar = openBar(1400);
    EXPECT_EQ(part<QLabel>(bar, "userName")->text(), QString::fromUtf8(GetParam().name));
    EXPECT_EQ(part<QLabel>(bar, "siteName")->text(), QStringLiteral("Main"));
    EXPECT_EQ(part<QAbstractButton>(bar, "userAvatar")->text(), QString::fromUtf8(GetParam().letters));
}

// A missing surname shows as "My User" but adds no letter, so Ann alone gives "Ann My User" and
// "A". A missing or empty first name leaves only the space before the surname: " My User" with no
// letters, " Smith" with "S". Letters are upper case, while the name stays as stored.
INSTANTIATE_TEST_SUITE_P(
    Names, UserPillTest,
    ::testing::Values(PillCase{QStringLiteral("ann"), QStringLiteral("smith"), "ann smith", "AS"},
                      PillCase{QStringLiteral("Ann"), std::nullopt, "Ann My User", "A"},
                      PillCase{std::nullopt, std::nullopt, " My User", ""},
                      PillCase{QStringLiteral(""), QStringLiteral("Smith"), " Smith", "S"}));

TEST_F(NavigationBarTest, TheMenuListsItsEntriesByPermissionAndClosesOnATapOutside) {
    signInUser(QStringLiteral("Ann"), QStringLiteral("Smith"));
    signInSite(QStringLiteral("Main"));
    VNavigationBar &bar = openBar(1400);
    tap(part(bar, "userPill"));
    ASSERT_TRUE(bar.isDropdownOpen());
    // Without the switch permission the menu has no Switch Location entry.
    EXPECT_EQ(menuEntries(bar), QStringList({"Reload", "Get Support", "Sign Out"}));
    QWidget *card = bar.menuLayer()->findChild<QWidget *>(QStringLiteral("userMenu"));
    EXPECT_EQ(card->width(), 260);
    // QRect's right() is x + width - 1, hence the 1. In a window 1400 wide the card ends at 1330
    // and, being 260 wide, starts at 1070.
    EXPECT_EQ(card->geometry().right() + 1, stack.width() - 70);
    // The card overlaps the bottom of the bar by 10 pixels.
    EXPECT_EQ(card->y(), bar.height() - 10);
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("menuUser"))->text(),
              QStringLiteral("User: Ann Smith"));
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("menuStore"))->text(), QStringLiteral("Store: Main"));
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("menuVersion"))->text(),
              QStringLiteral("Version 1.83.1"));

    // The pill closes it again; a tap beside the card too.
    tap(part(bar, "userPill"));
    EXPECT_FALSE(bar.isDropdownOpen());
    EXPECT_EQ(bar.menuLayer(), nullptr);
    // No signal is sent this time: the entries are worked out when the menu opens, so the next
    // opening has the new one.
    grant("p-switch");
    tap(part(bar, "userPill"));
    EXPECT_EQ(menuEntries(bar), QStringList({"Switch Location", "Reload", "Get Support", "Sign Out"}));
    // The point is in the layer's own coordinates, far left of the card that starts at 1070.
    QTest::mouseClick(bar.menuLayer(), Qt::LeftButton, {}, QPoint(20, 400));
    test::drainEvents();
    EXPECT_FALSE(bar.isDropdownOpen());
    // The layer itself must be gone from the window, not just the open flag; a leftover one would
    // lie over the page.
    EXPECT_EQ(stack.findChild<QWidget *>(QStringLiteral("userMenuLayer")), nullptr);
}

TEST_F(NavigationBarTest, TheSwitchConfirmationCancelsOrContinuesToTheSwitch) {
    signInUser(QStringLiteral("Ann"), QStringLiteral("Smith"));
    signInSite(QStringLiteral("Main"));
    grant("p-switch");
    VNavigationBar &bar = openBar(1400);
    // Choosing the entry closes the menu, so each confirmation starts again from the pill. The
    // result is null when no dialog opened.
    const auto openConfirmation = [&] {
        tap(part(bar, "userPill"));
        tap(bar.menuLayer()->findChild<QWidget *>(QStringLiteral("switchLocationEntry")));
        EXPECT_FALSE(bar.isDropdownOpen());
        return topDialog(&stack);
    };
    DialogLayer *layer = openConfirmation();
    ASSERT_NE(layer, nullptr);
    const QStringList lines = [layer] {
        QStringList texts;
        for (auto *label : layer->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }();
    // The whole list is compared, so an extra label in the dialog or another order of the texts
    // fails too.
    EXPECT_EQ(lines, QStringList({"Confirmation",
                                  "Any information that has not synced completely to the cloud will be lost.",
                                  "Would you like to continue? This action cannot be undone."}));
    tap(layer->findChild<QWidget *>(QStringLiteral("cancelSwitch")));
    EXPECT_EQ(topDialog(&stack), nullptr);
    EXPECT_EQ(router->routeNames(), QStringList({"/home"}));

    layer = openConfirmation();
    // The corner of the layer lies beside the card, and a tap there counts as a cancel: the dialog
    // goes and the route stays.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
    test::drainEvents();
    EXPECT_EQ(topDialog(&stack), nullptr);
    EXPECT_EQ(router->routeNames(), QStringList({"/home"}));

    layer = openConfirmation();
    // The same offset, but measured from the card's corner, so this click falls inside it.
    QTest::mouseClick(layer->content(), Qt::LeftButton, {}, QPoint(5, 5)); // on the card: stays
    test::drainEvents();
    EXPECT_EQ(topDialog(&stack), layer);
    tap(layer->findChild<QWidget *>(QStringLiteral("continueSwitch")));
    // The switch takes the place of /home, so there is no way back to the old location's page.
    EXPECT_EQ(router->routeNames(), QStringList({"/switch"}));
}

TEST_F(NavigationBarTest, MenuEntriesReloadOpenSupportAndSignOut) {
    signInUser(QStringLiteral("Ann"), QStringLiteral("Smith"));
    signInSite(QStringLiteral("Main"));
    VNavigationBar &bar = openBar(1400);
    tap(part(bar, "userPill"));
    tap(bar.menuLayer()->findChild<QWidget *>(QStringLiteral("getSupportEntry")));
    // Support opens on top of the bar's page, which stays in the stack for the pop below.
    ASSERT_EQ(router->depth(), 2);
    auto *support = qobject_cast<MainScreen *>(router->top());
    ASSERT_NE(support, nullptr);
    // The navigator keeps the index it was asked for, 8, but shows it within main section 5, the
    // one the settings button selects.
    EXPECT_EQ(support->initialIndex(), std::optional<int>(8));
    EXPECT_EQ(support->currentIndex(), 5);
    EXPECT_FALSE(bar.isDropdownOpen());
    router->pop();
    test::drainEvents();

    tap(part(bar, "userPill"));
    tap(bar.menuLayer()->findChild<QWidget *>(QStringLiteral("signOutEntry")));
    // Signing out runs on after the tap, so the route is awaited.
    EXPECT_TRUE(test::waitFor([this] { return topRoute() == QStringLiteral("/sign-out"); }, 20000));
    // The failed messaging sign-out is only logged; the sign-out still reaches its route.
    EXPECT_TRUE(log.contains("Error signing out of Intercom"));
    // The old page has left the stack with its bar, so the rest of the test opens a second one.
    EXPECT_EQ(router->depth(), 1);

    VNavigationBar &second = openBar(1400);
    int signOuts = 0;
    // Counts the calls, to show that a reload does not sign the user out of messaging. It must be
    // set before the entry is tapped.
    second.setMessagingSignOut([&signOuts]() -> QCoro::Task<> {
        ++signOuts;
        co_return;
    });
    tap(part(second, "userPill"));
    tap(second.menuLayer()->findChild<QWidget *>(QStringLiteral("reloadEntry")));
    // openBar pushed /home over /sign-out, and the reload replaces only that top page with
    // /sign-in.
    EXPECT_EQ(router->routeNames(), QStringList({"/sign-out", "/sign-in"}));
    EXPECT_EQ(signOuts, 0);
}

TEST_F(NavigationBarTest, TheUpdateMarkerShowsWhenTheCheckOffersARelease) {
    signInUser(QStringLiteral("Ann"), QStringLiteral("Smith"));
    signInSite(QStringLiteral("Main"));
    // The bar checks by itself once it is open, so the offer has to be in place first.
    updateChecker.metadata =
        UpdateMetadata{QStringLiteral("1.90.0"), QStringLiteral("https://x/y.dmg"), QStringLiteral("y.dmg"), QString()};
    VNavigationBar &bar = openBar(1400);
    EXPECT_TRUE(test::waitFor([&bar] { return bar.updateAvailable(); }, 20000));
    // Exactly one question so far, to the address for the qa flavour.
    EXPECT_EQ(updateChecker.asked, QStringList({releaseMetadataAddress(Flavor::qa)}));
    EXPECT_TRUE(releaseMetadataAddress(Flavor::qa).endsWith(QStringLiteral("/releases/metadata.json")));
    {
        // The flavours' own hosts, without the stand-in's release host in their place.
        const test::ScopedEnv noReleaseHost(kReleaseUrlVariable, QByteArray());
        EXPECT_NE(releaseMetadataAddress(Flavor::qa), releaseMetadataAddress(Flavor::production));
        EXPECT_TRUE(releaseMetadataAddress(Flavor::production).startsWith(QStringLiteral("https://")));
    }
    EXPECT_TRUE(log.contains("Checked for update..."));
    tap(part(bar, "updateMarker"));
    // Opening the updates clears the marker on this bar at once, without a new check.
    EXPECT_FALSE(bar.updateAvailable());
    EXPECT_EQ(part(bar, "updateMarker"), nullptr);
    auto *updates = qobject_cast<MainScreen *>(router->top());
    ASSERT_NE(updates, nullptr);
    EXPECT_EQ(updates->initialIndex(), std::optional<int>(5));
    EXPECT_EQ(updates->currentIndex(), 5);
    // The new navigator's bar makes its own check, and so does the Software Updates section it opens.
    EXPECT_TRUE(test::waitFor([this] { return updateChecker.asked.size() == 3; }, 20000));
}

TEST_F(NavigationBarTest, TheMarkerFollowsTheReleaseDocumentsEntryForThisMachine) {
    signInSite(QStringLiteral("Main"));
    // The machine is given by hand, so the entry looked for does not depend on where the tests
    // run.
    DesktopUpdatePlatform machine(path(), QStringLiteral("x86_64"), QStringLiteral("linux"));
    HttpUpdateChecker checker(machine);
    platform.updateChecker = &checker;
    const auto documentReads = [this] { return backend.requests("GET", "/releases/metadata.json").size(); };
    // Only a Mac's installer: nothing for this machine.
    backend.offerRelease(QStringLiteral("macos-intel"), QStringLiteral("1.90.0"), "dmg", QStringLiteral("v.dmg"));
    VNavigationBar &plain = openBar(1400);
    // The log line marks the end of the check. Without waiting for it, the hidden marker below
    // would prove nothing, as the check might still be running.
    ASSERT_TRUE(test::waitFor([this] { return log.contains("Checked for update..."); }, 20000));
    EXPECT_EQ(documentReads(), 1u);
    EXPECT_FALSE(plain.updateAvailable());

    backend.offerRelease(QStringLiteral("linux-x86_64"), QStringLiteral("1.90.0"), "run", QStringLiteral("v.run"));
    // A new bar is needed to read the changed document. The total of two reads shows one for each
    // bar.
    VNavigationBar &offered = openBar(1400);
    EXPECT_TRUE(test::waitFor([&offered] { return offered.updateAvailable(); }, 20000));
    EXPECT_NE(part(offered, "updateMarker"), nullptr);
    EXPECT_EQ(documentReads(), 2u);
}

TEST_F(NavigationBarTest, AFailedUpdateCheckIsLoggedNotReportedAndLeavesTheMarkerHidden) {
    signInSite(QStringLiteral("Main"));
    // A release host nobody answers on: the port of a listener that has closed again.
    QTcpServer gone;
    // With no port given the system picks a free one; it has to be read before the listener
    // closes.
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    const QByteArray deadHost = "http://127.0.0.1:" + QByteArray::number(gone.serverPort());
    gone.close();
    DesktopUpdatePlatform machine(path(), QStringLiteral("x86_64"), QStringLiteral("linux"));
    HttpUpdateChecker checker(machine);
    // One way for the check to fail: the checker to use and the start of the line it must log.
    struct Case {
        const char *name;
        UpdateChecker *checker;
        const char *logged;
    };
    updateChecker.failure = QStringLiteral("malformed metadata");
    // The second case gives only the start of the message, since the network error's own text can
    // differ between systems.
    for (const Case &c : {Case{"malformed", &updateChecker, "Update check failed: malformed metadata"},
                          Case{"unreachable", &checker, "Update check failed: "}}) {
        SCOPED_TRACE(c.name);
        const test::ScopedEnv releaseHost(kReleaseUrlVariable, deadHost);
        // Otherwise the first round's "Checked for update..." would end the second round's wait
        // too early.
        log.clear();
        platform.updateChecker = c.checker;
        VNavigationBar &bar = openBar(1400);
        EXPECT_TRUE(test::waitFor([this] { return log.contains("Checked for update..."); }, 20000));
        const QStringList lines = log.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&c](const QString &line) {
            return line.startsWith(QLatin1String(c.logged));
        })) << lines.join(QLatin1Char('\n')).toStdString();
        // Nothing may reach the handler for uncaught errors: a failed check is not the user's
        // concern.
        EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(bar.updateAvailable());
        EXPECT_EQ(part(bar, "updateMarker"), nullptr);
    }
}

TEST_F(NavigationBarTest, LinksAndMailGoThroughTheUrlOpener) {
    signInUser(QStringLiteral("Ann"), QStringLiteral("Smith"));
    signInSite(QStringLiteral("Main"));
    VNavigationBar &bar = openBar(1400);
    tap(part(bar, "supportButton"));
    tap(part(bar, "userPill"));
    tap(bar.menuLayer()->findChild<QWidget *>(QStringLiteral("termsLink")));
    tap(bar.menuLayer()->findChild<QWidget *>(QStringLiteral("privacyLink")));
    // The order is that of the taps. The menu stays open after a link, so both links, and the
    // later one, are tapped in the same layer.
    EXPECT_EQ(urlOpener.launched, QStringList({VNavigationBar::supportEmailUri(), VNavigationBar::termsUrl(),
                                               VNavigationBar::privacyUrl()}));
    EXPECT_TRUE(VNavigationBar::termsUrl().endsWith(QStringLiteral("/terms-and-conditions/")));
    EXPECT_TRUE(VNavigationBar::privacyUrl().endsWith(QStringLiteral("/privacy-policy/")));
    EXPECT_TRUE(VNavigationBar::supportEmailUri().startsWith(QStringLiteral("mailto:")));
    // The subject is percent-encoded: %20 is a space and %3A a colon, so it reads "Vantro
    // Support:".
    EXPECT_TRUE(VNavigationBar::supportEmailUri().endsWith(QStringLiteral("?subject=Vantro%20Support%3A")));
    EXPECT_TRUE(uncaught.isEmpty());

    // Now the opener reports failure. Unlike a failed update check, this one must be reported,
    // once and with the address.
    urlOpener.answer = false;
    tap(bar.menuLayer()->findChild<QWidget *>(QStringLiteral("termsLink")));
    EXPECT_EQ(uncaught, QStringList({QStringLiteral("Could not launch ") + VNavigationBar::termsUrl()}));
}

TEST_F(NavigationBarTest, TheMenuGoesWithTheBarAndWithItsPage) {
    signInUser(QStringLiteral("Ann"), QStringLiteral("Smith"));
    signInSite(QStringLiteral("Main"));
    // A QPointer turns null when its object is destroyed, so the test can ask about deleted
    // widgets without touching them.
    QPointer<VNavigationBar> bar = &openBar(1400);
    tap(part(*bar, "userPill"));
    ASSERT_NE(stack.findChild<QWidget *>(QStringLiteral("userMenuLayer")), nullptr);
    // Another page on top (the invalid-session dialog's sign-out) hides the bar: the menu closes.
    router->pushNamed(QStringLiteral("/sign-out"));
    test::drainEvents();
    EXPECT_FALSE(bar->isDropdownOpen());
    EXPECT_EQ(stack.findChild<QWidget *>(QStringLiteral("userMenuLayer")), nullptr);
    router->pop();
    test::drainEvents();

    // The pill toggles the menu, so this tap opens it only because the menu stayed closed when the
    // page came back.
    tap(part(*bar, "userPill"));
    QPointer<QWidget> layer = bar->menuLayer();
    ASSERT_FALSE(layer.isNull());
    delete bar->parentWidget(); // the page goes without the menu being closed first
    test::drainEvents();
    // The menu's layer must not outlive the bar, or it would stay over the window with nothing
    // left to close it.
    EXPECT_TRUE(layer.isNull());
    EXPECT_EQ(stack.findChild<QWidget *>(QStringLiteral("userMenuLayer")), nullptr);
}

TEST_F(NavigationBarTest, ThePendingUploadsButtonOpensTheDialogOverTheWindow) {
    signInUser(QStringLiteral("Ann"), QStringLiteral("Smith"));
    signInSite(QStringLiteral("Main"));
    VNavigationBar &bar = openBar(1400);
    tap(part(bar, "pendingUploadsButton"));
    DialogLayer *layer = topDialog(&stack);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->content()->objectName(), QStringLiteral("VSyncModalScreen"));
    // A tap beside it does not close it; its back button does.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
    test::drainEvents();
    // The same layer is still on top, so a tap beside it neither closed nor replaced it. The
    // switch confirmation behaves otherwise and closes.
    EXPECT_EQ(topDialog(&stack), layer);
    tap(layer->content()->findChild<QWidget *>(QStringLiteral("syncModalBack")));
    EXPECT_EQ(topDialog(&stack), nullptr);
}

} // namespace
