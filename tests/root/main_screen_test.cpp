// The main navigator: initial tab, tab stacks and their renewal, the back rule and the breakpoint.
#include "blocs/company_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "components/dialog_presenter.h"
#include "models/company.h"
#include "models/product.h"
#include "models/site.h"
#include "models/user.h"
#include "inventory/inventory_screen.h"
#include "products/products_manage_screen.h"
#include "products/products_onboarding_editor_screen.h"
#include "root/main_screen.h"
#include "root/v_navigation_bar.h"
#include "settings/hardware/hardware_manage_screen.h"
#include "settings/settings_screen.h"
#include "shell/router.h"
#include "shell/tab_navigator.h"
#include "shell_test_fixture.h"
#include "support/wait.h"
#include "till/products_and_search.h"
#include "till/till_screen.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QPointer>
#include <QTest>

using namespace vantro;

namespace {

class MainScreenTest : public test::ShellTest {
protected:
    void SetUp() override {
        AppRoot &root = startShell();
        ASSERT_EQ(root.state(), AppRoot::State::Ready);
        m_context = &root.component()->context();
        m_registry = root.registry();
    }

    // A main navigator on the root stack, as "/home" and the navigation bar open one.
    MainScreen &openMain(std::optional<int> initialIndex = std::nullopt) {
        auto *screen = new MainScreen(*m_context, initialIndex);
        m_context->router.push(screen);
        return *screen;
    }

    static QWidget *pushPage(MainScreen &screen, const QString &name) {
        auto *page = new QLabel(name);
        page->setObjectName(name);
        screen.tabNavigator(screen.currentIndex())->push(page);
        return page;
    }

    // The index the Settings tab's screen was made with.
    static std::optional<int> settingsSection(const MainScreen &screen) {
        auto *settings = qobject_cast<SettingsScreen *>(screen.tabNavigator(5)->root());
        EXPECT_TRUE(settings);
        return settings ? settings->initialSection() : std::optional<int>(-1);
    }

    static QString rootName(const MainScreen &screen, int index) {
        TabNavigator *tab = screen.tabNavigator(index);
        return tab ? tab->root()->objectName() : QString();
    }

    // A signed-in company, location and technician, as a used till has them.
    void signInTechnician() {
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c1");
        company->isSignedIn = true;
        registry().get<CompanyBloc>().companyBox().add(company);
        auto site = std::make_shared<Site>();
        site->guid = QStringLiteral("s1");
        site->isSignedIn = true;
        registry().get<SiteBloc>().siteBox().add(site);
        auto user = std::make_shared<User>();
        user->guid = QStringLiteral("u1");
        user->isSignedIn = true;
        user->technician = true;
        registry().get<UserBloc>().userBox().add(user);
    }

    Router &rootRouter() const { return m_context->router; }
    const ScreenContext &context() const { return *m_context; }

    StoreRegistry &registry() const { return *m_registry; }

private:
    const ScreenContext *m_context = nullptr;
    StoreRegistry *m_registry = nullptr;
};

struct InitialCase {
    std::optional<int> initialIndex;
    int tab;
    const char *root;
};

class InitialTabTest : public MainScreenTest, public ::testing::WithParamInterface<InitialCase> {};

TEST_P(InitialTabTest, OpensTheTabOfTheInitialIndex) {
    MainScreen &screen = openMain(GetParam().initialIndex);
    EXPECT_EQ(screen.currentIndex(), GetParam().tab);
    EXPECT_EQ(rootName(screen, GetParam().tab), QString::fromLatin1(GetParam().root));
    // Only the current tab is built.
    for (int index = 0; index < MainScreen::kTabCount; ++index)
        EXPECT_EQ(screen.tabNavigator(index) != nullptr, index == GetParam().tab) << index;
    if (GetParam().tab == 5) {
        EXPECT_EQ(settingsSection(screen), GetParam().initialIndex);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Indexes, InitialTabTest,
    ::testing::Values(InitialCase{std::nullopt, 0, "TillScreen"}, InitialCase{0, 0, "TillScreen"},
                      InitialCase{3, 3, "SuppliersScreen"}, InitialCase{4, 4, "ReportsScreen"},
                      InitialCase{5, 5, "SettingsScreen"}, InitialCase{8, 5, "SettingsScreen"}));

TEST_F(MainScreenTest, TabRootsGetTheirSections) {
    MainScreen &screen = openMain(3);
    screen.onTabSelected(5);
    // Settings receives the initial index unchanged; Reports opens its home.
    EXPECT_EQ(settingsSection(screen), 3);
    screen.onTabSelected(4);
    EXPECT_EQ(screen.tabNavigator(4)->root()->objectName(), QStringLiteral("ReportsScreen"));
    screen.onTabSelected(5);
    MainScreen &plain = openMain();
    plain.onTabSelected(5);
    EXPECT_EQ(settingsSection(plain), std::nullopt);
}

TEST_F(MainScreenTest, ReselectingTheCurrentTabPopsItToItsRootPage) {
    MainScreen &screen = openMain();
    QPointer<QWidget> root = screen.tabNavigator(0)->root();
    pushPage(screen, QStringLiteral("first"));
    pushPage(screen, QStringLiteral("second"));
    ASSERT_EQ(screen.tabNavigator(0)->depth(), 3);

    screen.onTabSelected(0);
    EXPECT_EQ(screen.tabNavigator(0)->depth(), 1);
    EXPECT_EQ(screen.tabNavigator(0)->top(), root.data());
    // At its root page nothing changes: the same root screen stays.
    screen.onTabSelected(0);
    test::drainEvents();
    EXPECT_EQ(screen.tabNavigator(0)->root(), root.data());
    EXPECT_EQ(screen.currentIndex(), 0);
}

TEST_F(MainScreenTest, LeavingATabKeepsItHiddenAndReturningBuildsItAnew) {
    MainScreen &screen = openMain();
    screen.onTabSelected(1);
    QPointer<QWidget> oldRoot = screen.tabNavigator(1)->root();
    pushPage(screen, QStringLiteral("count"));

    screen.onTabSelected(2);
    EXPECT_EQ(screen.currentIndex(), 2);
    EXPECT_EQ(rootName(screen, 2), QStringLiteral("InventoryScreen"));
    // The tab left keeps its pages while hidden.
    EXPECT_EQ(screen.tabNavigator(1)->depth(), 2);

    screen.onTabSelected(1);
    test::drainEvents();
    EXPECT_EQ(screen.tabNavigator(1)->depth(), 1);
    EXPECT_TRUE(oldRoot.isNull());
    EXPECT_EQ(rootName(screen, 1), QStringLiteral("CashUpScreen"));
}

TEST_F(MainScreenTest, TheSettingsTabKeepsItsSectionAndViewsAcrossTabs) {
    MainScreen &screen = openMain(8);
    auto settings = [&] { return qobject_cast<SettingsScreen *>(screen.tabNavigator(5)->root()); };
    ASSERT_TRUE(settings());
    EXPECT_EQ(settings()->selectedSection(), SettingsScreen::support);
    settings()->selectSection(SettingsScreen::users);
    settings()->onUserSelected(std::make_shared<User>());
    const std::shared_ptr<User> edited = settings()->userBeingEdited();

    screen.onTabSelected(0);
    screen.onTabSelected(5);
    test::drainEvents();
    ASSERT_TRUE(settings());
    // A new screen, showing the section and the editor that were left; the initial index no
    // longer counts.
    EXPECT_EQ(settings()->selectedSection(), SettingsScreen::users);
    EXPECT_EQ(settings()->viewOf(SettingsScreen::users), 1);
    EXPECT_EQ(settings()->userBeingEdited(), edited);

    // A new main navigator starts afresh on its own index.
    MainScreen &other = openMain(8);
    auto *fresh = qobject_cast<SettingsScreen *>(other.tabNavigator(5)->root());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->selectedSection(), SettingsScreen::support);
    EXPECT_EQ(fresh->viewOf(SettingsScreen::users), 0);
}

TEST_F(MainScreenTest, ConnectHardwareOpensFromSettingsAndTheTillMayCloseMidScan) {
    MainScreen &screen = openMain(5);
    auto *settings = qobject_cast<SettingsScreen *>(screen.tabNavigator(5)->root());
    ASSERT_TRUE(settings);
    auto *item = settings->findChild<QWidget *>(QStringLiteral("settingsItem_1"));
    ASSERT_TRUE(item);
    settings->selectSection(SettingsScreen::connectHardware);
    auto *hardware = settings->findChild<HardwareManageScreen *>();
    ASSERT_TRUE(hardware);
    // The tests' loopback range answers nothing on the printer port; the print queues come from
    // the host's bridge.
    TRY_VERIFY(!hardware->isLoading());
    test::drainEvents();
    EXPECT_TRUE(settings->findChild<QLabel *>(QStringLiteral("hardwareNoOthers")) ||
                settings->findChild<QWidget *>(QStringLiteral("VTablePrintersNetwork")));
    const auto listings = [this] { return bridgeLog.filter(QStringLiteral("Handling getPrinters")).size(); };
    TRY_VERIFY(listings() >= 1);
    const qsizetype listed = listings();

    // The till's own checks end first; then the till closes while a new search has its probes out.
    TRY_VERIFY(log.lines().filter(QStringLiteral("Received non-200 status code")).size() +
                   log.lines().filter(QStringLiteral("Error occurred")).size() >=
               qsizetype(backend.requests(QStringLiteral("GET"), QStringLiteral("/health")).size()));
    hardware->reload();
    ASSERT_TRUE(hardware->isLoading());
    delete host.mainWindow().centralWidget();
    QTest::qWait(200);
    // The search ended with the page: the print queues were not asked for again.
    EXPECT_EQ(listings(), listed);
}

TEST_F(MainScreenTest, BackPopsTheTabThenGoesToTillThenToTheRootStack) {
    MainScreen &screen = openMain();
    Router &router = rootRouter();
    ASSERT_EQ(router.depth(), 2);
    screen.onTabSelected(1);
    pushPage(screen, QStringLiteral("detail"));

    EXPECT_TRUE(router.back()); // pops the Cash Up tab's page
    EXPECT_EQ(screen.currentIndex(), 1);
    EXPECT_EQ(screen.tabNavigator(1)->depth(), 1);
    EXPECT_TRUE(router.back()); // Cash Up at its root page: to the Till tab
    EXPECT_EQ(screen.currentIndex(), 0);
    EXPECT_EQ(rootName(screen, 0), QStringLiteral("TillScreen"));
    EXPECT_EQ(router.depth(), 2);
    EXPECT_TRUE(router.back()); // Till at its root page: the root stack pops the navigator
    EXPECT_EQ(router.depth(), 1);
    EXPECT_EQ(router.top()->objectName(), QStringLiteral("SignInScreen"));
}

TEST_F(MainScreenTest, TheBottomTabBarShowsBelowTheBreakpointAndResizingKeepsThePages) {
    // A window of its own, so that it takes the sizes it is given.
    MainScreen screen(context());
    screen.show();
    pushPage(screen, QStringLiteral("detail"));
    screen.resize(MainScreen::kWideLayoutWidth - 1, 800);
    EXPECT_FALSE(screen.bottomTabBar()->isHidden());
    screen.resize(MainScreen::kWideLayoutWidth, 800);
    EXPECT_TRUE(screen.bottomTabBar()->isHidden());
    screen.resize(MainScreen::kWideLayoutWidth - 1, 800);
    EXPECT_FALSE(screen.bottomTabBar()->isHidden());
    EXPECT_EQ(screen.navigationBar()->height(), MainScreen::kNavigationBarHeight);
    EXPECT_EQ(screen.tabNavigator(0)->depth(), 2);
    EXPECT_EQ(screen.tabNavigator(0)->top()->objectName(), QStringLiteral("detail"));
}

TEST_F(MainScreenTest, TheNavigatorWithTheTillFitsTheShopsScreens) {
    for (const int width : {1280, 1366, 1440}) {
        SCOPED_TRACE(width);
        // A window of its own at the screen's width, the till as its first page.
        MainScreen screen(context());
        screen.resize(width, 800);
        screen.show();
        test::drainEvents();
        QTest::qWait(50);
        EXPECT_LE(screen.minimumSizeHint().width(), width);
        EXPECT_EQ(screen.width(), width);
    }
}

TEST_F(MainScreenTest, ASecondNavigatorOnTheSameTabKeepsStacksOfItsOwn) {
    MainScreen &first = openMain(5);
    QPointer<QWidget> firstRoot = first.tabNavigator(5)->root();
    pushPage(first, QStringLiteral("updates"));

    MainScreen &second = openMain(8); // "Get Support" while Settings is current
    EXPECT_EQ(second.currentIndex(), 5);
    EXPECT_NE(second.tabNavigator(5), first.tabNavigator(5));
    EXPECT_EQ(second.tabNavigator(5)->depth(), 1);
    EXPECT_EQ(settingsSection(second), 8);
    second.onTabSelected(0);
    second.onTabSelected(5);
    test::drainEvents();
    EXPECT_FALSE(firstRoot.isNull());
    EXPECT_EQ(first.tabNavigator(5)->depth(), 2);
    EXPECT_EQ(first.tabNavigator(5)->top()->objectName(), QStringLiteral("updates"));
}

TEST_F(MainScreenTest, TheBarsSelectTabs) {
    MainScreen screen(context());
    screen.show();
    screen.resize(MainScreen::kWideLayoutWidth, 800);
    test::drainEvents();
    auto *cashUp = screen.navigationBar()->findChild<QWidget *>(QStringLiteral("tab_1"));
    ASSERT_NE(cashUp, nullptr);
    QTest::mouseClick(cashUp, Qt::LeftButton);
    EXPECT_EQ(screen.currentIndex(), 1);
    EXPECT_EQ(rootName(screen, 1), QStringLiteral("CashUpScreen"));

    screen.resize(MainScreen::kWideLayoutWidth - 1, 800);
    test::drainEvents();
    EXPECT_EQ(screen.navigationBar()->findChild<QWidget *>(QStringLiteral("tab_1")), nullptr);
    auto *inventory = screen.bottomTabBar()->findChild<QWidget *>(QStringLiteral("tabButton_2"));
    ASSERT_NE(inventory, nullptr);
    QTest::mouseClick(inventory, Qt::LeftButton);
    EXPECT_EQ(screen.currentIndex(), 2);
    test::drainEvents();
    EXPECT_TRUE(
        screen.bottomTabBar()->findChild<QWidget *>(QStringLiteral("tab_2"))->property("selected").toBool());
}

// A dialog over a tab's page ("Sale Complete", the payment, Add Note) dims the whole window and
// leaves nothing live behind it: a tap on the user's name in the top bar opens no Sign Out menu, a
// tap on a tab changes no tab, and no key or focus reaches the bars. Once it is closed they are
// live again.
TEST_F(MainScreenTest, ADialogOverATabDimsAndBlocksTheBarsAroundItsPage) {
    signInTechnician();
    MainScreen screen(context());
    screen.resize(MainScreen::kWideLayoutWidth, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    test::drainEvents();
    auto *bar = qobject_cast<VNavigationBar *>(screen.navigationBar());
    ASSERT_NE(bar, nullptr);
    // The bar draws its controls anew as it changes: each is looked up by name when it is used.
    const auto barControl = [bar](const char *name) {
        return bar->findChild<QWidget *>(QLatin1String(name));
    };
    ASSERT_TRUE(barControl("userName") && barControl("tab_1"));
    // A tap where the user sees the control: on whatever stands topmost at that point of the window.
    const auto tapAt = [&screen](QWidget *target) {
        const QPoint at = target->mapTo(&screen, target->rect().center());
        QPointer<QWidget> hit = screen.childAt(at);
        EXPECT_NE(hit, nullptr);
        if (hit)
            QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&screen, at));
        test::drainEvents();
        return hit;
    };
    const QPoint barPoint = barControl("userName")->mapTo(&screen, barControl("userName")->rect().center());
    const auto shade = [&screen, barPoint] {
        return screen.grab().toImage().pixelColor(barPoint * screen.devicePixelRatio()).lightness();
    };
    const int undimmed = shade();

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("saleCompleteStandIn"));
    content->setFixedSize(320, 200);
    auto *close = new QPushButton(QStringLiteral("Close"), content);
    QWidget *page = screen.tabNavigator(0)->top();
    QPointer<DialogLayer> layer = DialogLayer::present(page, content, DialogOptions{.slideMs = 0});
    // At rest over the page once its (short) slide has run, however loaded the machine.
    ASSERT_TRUE(test::waitFor([&] { return page->rect().contains(content->geometry()); }, 20000));
    test::drainEvents();

    QWidget *name = barControl("userName");
    QPointer<QWidget> hit = tapAt(name);
    EXPECT_TRUE(hit && hit->objectName() == QStringLiteral("dialogScrim"));
    EXPECT_FALSE(bar->isDropdownOpen()) << "the user's menu opened under the dialog";
    tapAt(barControl("tab_1"));
    EXPECT_EQ(screen.currentIndex(), 0);
    // Dimmed as the page is.
    EXPECT_LT(shade(), undimmed);
    // Nothing of the bars takes the focus while the dialog is open.
    QWidget *cashUp = barControl("tab_1");
    cashUp->setFocusPolicy(Qt::StrongFocus);
    cashUp->setFocus(Qt::OtherFocusReason);
    test::drainEvents();
    EXPECT_FALSE(barControl("tab_1")->hasFocus());
    EXPECT_TRUE(layer->isAncestorOf(QApplication::focusWidget()));
    // The dialog's own controls still take taps.
    bool closed = false;
    QObject::connect(close, &QPushButton::clicked, [&] {
        closed = true;
        layer->finish(0);
    });
    tapAt(close);
    EXPECT_TRUE(closed);
    TRY_VERIFY(layer.isNull());

    EXPECT_EQ(shade(), undimmed);
    tapAt(barControl("userName"));
    EXPECT_TRUE(bar->isDropdownOpen());
}

TEST_F(MainScreenTest, TheInventoryTabListsProductsAndTheTillsAddProductOpensTheQuickEditor) {
    signInTechnician();
    MainScreen &screen = openMain(2);
    EXPECT_EQ(rootName(screen, 2), QStringLiteral("InventoryScreen"));
    EXPECT_NE(screen.tabNavigator(2)->root()->findChild<ProductsManageScreen *>(), nullptr);

    ScreenContext tillContext = context();
    fireAndForget(showAddProductModal(tillContext, &screen));
    DialogLayer *dialog = nullptr;
    TRY_VERIFY((dialog = topDialog(screen.window())) != nullptr);
    auto *editor = qobject_cast<ProductsOnboardingEditorScreen *>(dialog->content());
    ASSERT_NE(editor, nullptr);
    const QString guid = editor->product()->guid.value_or(QString());
    EXPECT_TRUE(registry().get<ProductBloc>().productByGuid(guid));
    // Closing it takes the blank product away again.
    editor->cancel();
    TRY_VERIFY(topDialog(screen.window()) == nullptr);
    TRY_VERIFY(!registry().get<ProductBloc>().productByGuid(guid));
}

TEST_F(MainScreenTest, TheInventoryHomeKeepsItsSectionAcrossTabs) {
    signInTechnician();
    MainScreen &screen = openMain(2);
    auto *home = qobject_cast<InventoryScreen *>(screen.tabNavigator(2)->root());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->selectedSection(), InventoryScreen::products);
    home->selectSection(InventoryScreen::brands);

    screen.onTabSelected(0);
    screen.onTabSelected(2);
    test::drainEvents();

    auto *again = qobject_cast<InventoryScreen *>(screen.tabNavigator(2)->root());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->selectedSection(), InventoryScreen::brands);
    EXPECT_EQ(again->contentScreen()->metaObject()->className(), std::string("vantro::BrandsManageScreen"));
}

} // namespace

TEST_F(MainScreenTest, TheWindowKeepsItsWidthAndEveryTabMayBeMadeNarrow) {
    // The host's window on a 1440 screen, the navigator on the root stack over the pages before it.
    QMainWindow &window = host.mainWindow();
    window.resize(1440, 900);
    window.show();
    MainScreen &screen = openMain();
    test::drainEvents();
    // The till asks no more than its narrowest layout, the basket alone, and the window keeps its width.
    TRY_COMPARE(window.width(), 1440);
    EXPECT_LT(window.minimumSizeHint().width(), TillScreen::kSplitWidth);
    // The tabs left behind ask nothing: each of the others may be made as narrow as its compact layout.
    for (const int tab : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(tab);
        screen.onTabSelected(tab);
        test::drainEvents();
        EXPECT_LT(window.minimumSizeHint().width(), 560);
        window.resize(560, 700);
        TRY_COMPARE(window.width(), 560);
        window.resize(1440, 900);
        TRY_COMPARE(window.width(), 1440);
    }
}

TEST_F(MainScreenTest, OpeningTheTillAgainKeepsANarrowWindowsWidth) {
    // The basket's controls for every width (its title, its actions in one row) ask more than 560
    // together: a till built anew shows its basket without the window taking that width on the way.
    signInTechnician();
    QMainWindow &window = host.mainWindow();
    window.resize(560, 800);
    window.show();
    MainScreen &screen = openMain();
    const auto basketShown = [&] {
        auto *till = qobject_cast<TillScreen *>(screen.tabNavigator(0)->root());
        auto *pay = till ? till->findChild<QWidget *>(QStringLiteral("payButton")) : nullptr;
        return pay && pay->isVisible();
    };
    for (const int tab : {0, 2, 4, 2, 4}) {
        SCOPED_TRACE(tab);
        screen.onTabSelected(tab);
        test::drainEvents();
        EXPECT_EQ(window.width(), 560);
        screen.onTabSelected(0);
        TRY_VERIFY(basketShown());
        test::drainEvents();
        EXPECT_EQ(window.width(), 560);
        EXPECT_LE(window.minimumSizeHint().width(), 560);
    }
}
