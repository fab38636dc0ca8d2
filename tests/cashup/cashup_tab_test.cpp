// The Cash Up tab's root over real stores and the stand-in back end: the restore of a cash-up in
// progress, the routing between the step screens, the history and the detail, the sidebar's
// entries by permission, and where the sidebar stands around 1200.
#include "cashup/cashup_detail_screen.h"
#include "cashup/cashup_manage_screen.h"
#include "cashup/cashup_overview_screen.h"
#include "cashup/cashup_screen.h"
#include "cashup_fixture.h"
#include "components/v_sidebar_frame.h"
#include "components/v_sidebar_item.h"
#include "components/v_text_fields.h"
#include "platform/durations.h"
#include "support/wait.h"

using namespace vantro;

namespace {

// Pushes a CashUpScreen onto the fixture's router and checks which content screen, step and
// sidebar entry follow from the stored cash-ups, the user's rights and the window width. Tests
// store cash-ups and grant rights before openTab, since the restored step and the number of
// entries are read straight after it. The helpers then look at the tab's current content through
// m_tab, by object name or by type. Screens fetch in the background, so settle is called before a
// history or detail screen is used further, and again in TearDown before the fixture's own
// clean-up.
constexpr char kManage[] = "Allow Cash Up Management";

class CashUpTabTest : public test::CashUpFixture {
protected:
    void SetUp() override {
        CashUpFixture::SetUp();
        backend.addMailEndpoints();
    }
    void TearDown() override {
        settle();
        CashUpFixture::TearDown();
    }

    // The default width lies above 1200, where the sidebar stands beside the content, so tests can
    // click its entries without pressing the menu first.
    CashUpScreen &openTab(int width = 1300) {
        auto *screen = new CashUpScreen(*context);
        m_tab = screen;
        router->push(screen);
        stack.resize(width, 800);
        stack.show();
        QCoreApplication::processEvents();
        return *screen;
    }
    // Every fetch and action of the screens in the tab has ended.
    void settle() {
        // Searches the whole stack and not only the current content, so a replaced screen that
        // still exists is waited for too. A kind of screen with no instance counts as idle.
        const auto idle = [this] {
            for (auto *type : stack.findChildren<CashUpTypeScreen *>())
                if (type->isBusy())
                    return false;
            for (auto *history : stack.findChildren<CashUpManageScreen *>())
                if (history->isRefreshing())
                    return false;
            for (auto *detail : stack.findChildren<CashUpDetailScreen *>())
                if (detail->isFetching())
                    return false;
            for (auto *overview : stack.findChildren<CashUpOverviewScreen *>())
                if (overview->isBusy())
                    return false;
            return true;
        };
        EXPECT_TRUE(::vantro::test::waitFor(idle, 20000));
        // Keeps the event loop turning a little longer, so that what the last operation queued as
        // it ended is also delivered.
        QTest::qWait(20);
    }
    QString shown() const {
        return m_tab && m_tab->contentScreen() ? m_tab->contentScreen()->objectName()
                                               : QStringLiteral("<none>");
    }
    // Null when the tab is gone or shows another kind of screen, so callers assert the result
    // before using it.
    template <class S> S *shownAs() const {
        return m_tab ? qobject_cast<S *>(m_tab->contentScreen()) : nullptr;
    }
    // A store cash-up at the overview, its lines made as counting makes them.
    std::shared_ptr<CashUp> cashUpAtOverview() {
        makeSale(QStringLiteral("s-1"), 40.0);
        // Sets the cash-up's stamp later than the sale's, so the sale falls before the cash-up
        // even at millisecond resolution.
        QTest::qWait(5);
        auto cashUp = storeCashUp(QStringLiteral("cu-open"), 0, 2, QDateTime::currentDateTime());
        // Run to its end here, so the lines exist before a tab opens on the overview.
        test::runTask(registry->get<CashUpBloc>().populateCashUpValues(cashUp, 40.0));
        return cashUp;
    }

    QPointer<CashUpScreen> m_tab;
};

// ---- Restoring a cash-up in progress ----

struct RestoreCase {
    const char *name;
    std::vector<qint64> steps; // the stored cash-ups' steps, in box order
    const char *screen;
    int step;
};

class CashUpRestoreTest : public CashUpTabTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(CashUpRestoreTest, OpensOnTheStepOfTheFirstCashUpInProgress) {
    int n = 0;
    for (qint64 step : GetParam().steps) {
        ++n;
        // Each record is stamped about a second earlier than the one before it: the first in the
        // box is the newest and no two stamps are equal.
        storeCashUp(QStringLiteral("cu-%1").arg(n), 0, step, QDateTime::currentDateTime().addSecs(-n));
    }
    CashUpScreen &tab = openTab();
    EXPECT_FALSE(tab.isRestoring());
    EXPECT_EQ(tab.step(), GetParam().step);
    EXPECT_EQ(tab.selectedEntry(), 0);
    EXPECT_EQ(shown(), QString::fromLatin1(GetParam().screen));
    // The restored step shows its screen at once: no type screen was made on the way.
    EXPECT_EQ(stack.findChildren<CashUpTypeScreen *>().size(), GetParam().step == 0 ? 1 : 0);
}

// Step 3 is a completed cash-up and is passed over: {3} leaves nothing to restore and gives the
// type screen, {3, 1} opens counting. In {3, 2, 1} the 2 is met before the 1, so the overview
// opens.
INSTANTIATE_TEST_SUITE_P(
    Steps, CashUpRestoreTest,
    ::testing::Values(RestoreCase{"None", {3}, "CashUpTypeScreen", 0},
                      RestoreCase{"Counting", {3, 1}, "CashUpCashScreen", 1},
                      RestoreCase{"Overview", {2}, "CashUpOverviewScreen", 2},
                      RestoreCase{"TwoInProgressTheFirstDecides", {3, 2, 1}, "CashUpOverviewScreen", 2}),
    [](const ::testing::TestParamInfo<RestoreCase> &info) { return std::string(info.param.name); });

// ---- Routing ----

class CashUpCompletionTest : public CashUpTabTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CashUpCompletionTest, CompletionGoesToTheHistoryOnlyWithTheManagementRight) {
    const bool mayManage = GetParam();
    if (mayManage)
        grant(QString::fromLatin1(kManage));
    auto cashUp = cashUpAtOverview();
    CashUpScreen &tab = openTab();
    EXPECT_EQ(tab.sidebarEntryCount(), mayManage ? 2 : 1);
    auto *overview = shownAs<CashUpOverviewScreen>();
    ASSERT_TRUE(overview);
    overview->pressComplete();
    // Completion runs on after the press returns, so the test waits for the overview to be
    // replaced before it reads any result.
    TRY_VERIFY(shown() != QStringLiteral("CashUpOverviewScreen"));
    EXPECT_EQ(cashUp->step, 3);
    // The tab's step and the record's step part here: the cash-up stays at 3, while the tab is
    // back at 0, ready for a new one.
    EXPECT_EQ(tab.step(), 0);
    EXPECT_EQ(tab.selectedEntry(), mayManage ? 1 : 0);
    EXPECT_EQ(shown(), mayManage ? QStringLiteral("CashUpManageScreen") : QStringLiteral("CashUpTypeScreen"));
    if (mayManage) {
        // The completed cash-up is in the history; its row opens the detail, back returns.
        settle();
        auto *history = shownAs<CashUpManageScreen>();
        ASSERT_TRUE(history);
        ASSERT_EQ(history->shownCashUps().size(), 1u);
        EXPECT_EQ(history->shownCashUps().front(), cashUp);
        // The table's signal is emitted directly for row 0, which is the completed cash-up, as the
        // list was just found to hold that one alone.
        Q_EMIT history->table().clicked(history->table().model()->index(0, 0));
        EXPECT_EQ(tab.selectedCashUp(), cashUp);
        ASSERT_TRUE(shownAs<CashUpDetailScreen>());
        settle();
        QTest::mouseClick(m_tab->findChild<QWidget *>(QStringLiteral("detailBack")), Qt::LeftButton);
        EXPECT_EQ(tab.selectedCashUp(), nullptr);
        EXPECT_EQ(shown(), QStringLiteral("CashUpManageScreen"));
    }
}

INSTANTIATE_TEST_SUITE_P(Permission, CashUpCompletionTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "WithManagement" : "Without");
                         });

// The add button leads to step 0 although a cash-up at step 1 is still stored: the restore seen on
// opening is not repeated, and the record is neither removed, changed nor joined by a second one.
TEST_F(CashUpTabTest, TheHistorysNewCashUpLeavesTheStoredOneAlone) {
    grant(QString::fromLatin1(kManage));
    auto inProgress = storeCashUp(QStringLiteral("cu-open"), 0, 1, QDateTime::currentDateTime());
    CashUpScreen &tab = openTab();
    ASSERT_EQ(shown(), QStringLiteral("CashUpCashScreen"));
    QTest::mouseClick(m_tab->findChild<QWidget *>(QStringLiteral("cashUpManageEntry")), Qt::LeftButton);
    EXPECT_EQ(tab.selectedEntry(), 1);
    ASSERT_EQ(shown(), QStringLiteral("CashUpManageScreen"));
    settle();
    QTest::mouseClick(m_tab->findChild<QWidget *>(QStringLiteral("cashUpsAdd")), Qt::LeftButton);
    EXPECT_EQ(tab.selectedEntry(), 0);
    EXPECT_EQ(tab.step(), 0);
    EXPECT_EQ(shown(), QStringLiteral("CashUpTypeScreen"));
    settle();
    EXPECT_TRUE(inProgress->isInBox());
    EXPECT_EQ(inProgress->step, 1);
    EXPECT_EQ(cashUps().size(), 1u);
}

TEST_F(CashUpTabTest, CountingLeftAndShownAgainStartsEmpty) {
    grant(QString::fromLatin1(kManage));
    storeCashUp(QStringLiteral("cu-open"), 0, 1, QDateTime::currentDateTime());
    CashUpScreen &tab = openTab();
    QPointer<CashUpCashScreen> counting = shownAs<CashUpCashScreen>();
    ASSERT_TRUE(counting);
    counting->submitCount(0, QStringLiteral("3"));
    // Three of the first row make 600.00, so that row counts 200 each. The non-zero total is what
    // gives the later 0.00 its meaning.
    ASSERT_EQ(counting->totalField()->text(), QStringLiteral("600.00"));

    tab.selectEntry(CashUpScreen::manageCashUps);
    EXPECT_EQ(shown(), QStringLiteral("CashUpManageScreen"));
    // The guarded pointer turns null only when the counting screen is destroyed, which proves that
    // the screen found next is a new one and not the old one shown again.
    TRY_VERIFY(!counting);
    tab.selectEntry(CashUpScreen::newCashUp);
    auto *again = shownAs<CashUpCashScreen>();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->totalField()->text(), QStringLiteral("0.00"));
    EXPECT_EQ(again->subtotals()[0], 0);
    // Choosing the entry already shown keeps its screen.
    tab.selectEntry(CashUpScreen::newCashUp);
    EXPECT_EQ(shownAs<CashUpCashScreen>(), again);
}

// ---- The sidebar by width ----

struct WidthCase {
    int width;
    // The mode before the menu is pressed; opened is the mode after it. At 1300 nothing is
    // pressed, so both are the same.
    VSidebarFrame::Mode closed;
    VSidebarFrame::Mode opened;
};

class CashUpSidebarTest : public CashUpTabTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(CashUpSidebarTest, StandsBesideOrSlidesOverTheContent) {
    // Shortens the slides waited for below. It has to live until the test ends, because the tap on
    // the scrim starts a second slide.
    const ScopedDurationScale quick(0.05);
    const WidthCase &c = GetParam();
    CashUpScreen &tab = openTab(c.width);
    VSidebarFrame &frame = tab.frame();
    auto *menu = m_tab->findChild<QWidget *>(QStringLiteral("cashUpMenu"));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->isVisible(), c.width <= 1200);
    EXPECT_EQ(frame.mode(), c.closed);
    if (c.width <= 1200)
        QTest::mouseClick(menu, Qt::LeftButton);
    EXPECT_EQ(frame.mode(), c.opened);
    EXPECT_TRUE(frame.sidebarPanel()->isVisible());
    EXPECT_EQ(frame.scrim()->isVisible(), c.opened == VSidebarFrame::Mode::panel);
    // A panel lies over the content and leaves it the full width, 1100 of 1100. Beside the content
    // the sidebar takes 350, which leaves 950 of 1300 and 850 of 1200.
    EXPECT_EQ(frame.contentArea()->width(), c.opened == VSidebarFrame::Mode::panel ? c.width : c.width - 350);
    auto *entry = m_tab->findChild<VSidebarItem *>(QStringLiteral("cashUpNewEntry"));
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isSelected());
    // No right was granted in this test, so the entry is not even created.
    EXPECT_FALSE(m_tab->findChild<VSidebarItem *>(QStringLiteral("cashUpManageEntry")));
    if (c.opened == VSidebarFrame::Mode::panel) {
        TRY_VERIFY(!frame.isSliding());
        // Read only once the slide has ended, as the position changes until then. The panel is 380
        // wide, against 350 when it stands beside the content.
        EXPECT_EQ(frame.sidebarPanel()->geometry(), QRect(0, 0, 380, 800));
        // A tap on the dimmed content closes it; the step screen stays.
        QWidget *before = tab.contentScreen();
        // At width 1100 the tap lands at x = 1000, well to the right of the 380 wide panel.
        QTest::mouseClick(frame.scrim(), Qt::LeftButton, {}, QPoint(c.width - 100, 400));
        EXPECT_FALSE(tab.isSidebarOpen());
        EXPECT_EQ(tab.contentScreen(), before);
        // The sidebar counts as closed at once, but its panel stays visible until it has slid out,
        // hence the wait.
        TRY_VERIFY(!frame.sidebarPanel()->isVisible());
    } else if (c.width == 1200) {
        // The menu takes it away again.
        QTest::mouseClick(menu, Qt::LeftButton);
        EXPECT_EQ(frame.mode(), VSidebarFrame::Mode::hidden);
    }
}

// 1200 itself is the edge case: it has the menu and starts hidden like the narrower window, yet
// opens beside the content like the wider one.
INSTANTIATE_TEST_SUITE_P(
    Widths, CashUpSidebarTest,
    ::testing::Values(WidthCase{1300, VSidebarFrame::Mode::inlined, VSidebarFrame::Mode::inlined},
                      WidthCase{1200, VSidebarFrame::Mode::hidden, VSidebarFrame::Mode::inlined},
                      WidthCase{1100, VSidebarFrame::Mode::hidden, VSidebarFrame::Mode::panel}),
    [](const ::testing::TestParamInfo<WidthCase> &info) { return std::to_string(info.param.width); });

} // namespace
