// The Inventory home: the section it opens on and the routing between lists, editors and the
// stock-take screens (with stand-ins that play the hosted screens), the sidebar's items by right
// and connection, where the sidebar stands around 1200, and the real screens coming back fresh.
#include "catalogue/brands_manage_screen.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "inventory_fixture.h"
#include "manage/list_frame.h"
#include "models/brand.h"
#include "platform/durations.h"
#include "stocktake/stocktake_count_screen.h"
#include "stocktake/stocktake_detail_screen.h"
#include "stocktake/stocktake_manage_screen.h"

#include <QAbstractButton>

using namespace vantro;

namespace {

namespace names = inventory_screens;

// Rights are matched by these names. grant() gives one before the home opens, grantLive() gives
// one while it is already showing.
constexpr char kProducts[] = "Allow Products";
constexpr char kStockTakes[] = "Allow Stock Takes";

class InventoryHomeTest : public test::InventoryFixture {};

// ---- Opening ----

struct OpeningCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold
    // letters, digits or underscores only.
    const char *name;
    bool allowProducts;
    bool allowStockTakes;
    bool online;
    // An optional because 0 is a real status, a count in progress. Empty means nothing is stored,
    // and the test checks for presence, not for a non-zero value.
    std::optional<qint64> stockTake; // the status of a stored stock take
    // The section's own number, not its position in the sidebar: section 5 stands fourth, ahead of
    // 3 and 4.
    int section;
    QString screen;
    // Section numbers in the order the sidebar shows them, so a wrong order fails as well as a
    // missing item.
    std::vector<int> items;
};

// WithParamInterface adds GetParam() to a fixture that is already a test class. TestWithParam
// would bring in a second testing::Test base.
class InventoryOpeningTest : public InventoryHomeTest, public ::testing::WithParamInterface<OpeningCase> {};

// Rights, connection and stored stock take are all in place before openHome(), because the case is
// about what the home picks from them when it is made.
TEST_P(InventoryOpeningTest, OpensOnItsSectionWithTheItemsTheUserMayUse) {
    const OpeningCase &c = GetParam();
    useStandIns();
    if (c.allowProducts)
        grant(QString::fromLatin1(kProducts));
    if (c.allowStockTakes)
        grant(QString::fromLatin1(kStockTakes));
    // SetUp has already put the till online, so the offline rows rest on this call.
    setOnline(c.online);
    std::shared_ptr<StockTake> stockTake;
    if (c.stockTake)
        stockTake = storeStockTake(*c.stockTake);
    // Taken after the stock take has reached its final status, so a later difference can only come
    // from opening the home.
    const auto stamp = stockTake ? stockTake->updatedAt : std::nullopt;

    InventoryScreen &home = openHome();

    EXPECT_EQ(home.selectedSection(), c.section);
    EXPECT_EQ(shown(), c.screen);
    EXPECT_EQ(home.sidebarSections(), c.items);
    if (stockTake) {
        // Opening takes nothing further of it, counted or not.
        EXPECT_EQ(stockTake->status, *c.stockTake);
        // Catches a save that leaves the status as it was but still touches the record.
        EXPECT_EQ(stockTake->updatedAt, stamp);
    }
}

// A count in progress (status 0) decides the section first; otherwise it is products with the
// right and categories without it. A paused one (2) does not count, so that row opens on 0. The
// sidebar is worked out separately: in CountInProgressOffline the home opens on section 4 although
// its items are {1, 2, 5}, with no item for 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, InventoryOpeningTest,
    ::testing::Values(
        OpeningCase{"Everything", true, true, true, std::nullopt, 0, names::products, {0, 1, 2, 5, 3, 4}},
        OpeningCase{
            "WithoutProducts", false, true, true, std::nullopt, 1, names::categories, {1, 2, 5, 3, 4}},
        OpeningCase{
            "WithoutStockTakes", true, false, true, std::nullopt, 0, names::products, {0, 1, 2, 5, 3}},
        OpeningCase{"Offline", true, true, false, std::nullopt, 0, names::products, {0, 1, 2, 5}},
        OpeningCase{"PausedStockTake", true, true, true, 2, 0, names::products, {0, 1, 2, 5, 3, 4}},
        OpeningCase{"CountInProgress", true, true, true, 0, 4, names::stockTakeCount, {0, 1, 2, 5, 3, 4}},
        OpeningCase{"CountInProgressOffline", false, true, false, 0, 4, names::stockTakeCount, {1, 2, 5}},
        // Counting overwrites the till's stock: only for those who may.
        OpeningCase{"CountInProgressWithoutTheRight",
                    true,
                    false,
                    true,
                    0,
                    4,
                    QStringLiteral("inventoryNotAuthorised"),
                    {0, 1, 2, 5, 3}}),
    [](const ::testing::TestParamInfo<OpeningCase> &info) { return std::string(info.param.name); });

// No right is granted here. The stock take is made directly in the store, so only the home's own
// check stands between it and the count screen.
TEST_F(InventoryHomeTest, TheNoticeWithoutTheRightNamesWhatIsRefused) {
    useStandIns();
    storeStockTake(0);
    openHome();
    auto *text = m_home->findChild<QLabel *>(QStringLiteral("inventoryNotAuthorisedText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("Not authorised to count stock takes."));
    EXPECT_TRUE(handed.empty()) << "no stock-take screen was made";
}

// ---- Stock Take routing ----

class InventoryStockTakeTest : public InventoryHomeTest {
protected:
    // With the right granted up front, a stock take of status 0 opens straight on the count rather
    // than on the refusal panel. The tests for back and Complete start from there.
    void SetUp() override {
        InventoryHomeTest::SetUp();
        useStandIns();
        grant(QString::fromLatin1(kStockTakes));
    }
};

// Status 2 is paused, 1 finished and 0 being counted. Choosing a paused one has to set it to 0 and
// make it the store's current stock take before the count is shown.
TEST_F(InventoryStockTakeTest, APausedStockTakeChosenInTheListIsCountedOn) {
    auto paused = storeStockTake(2);
    openHome();
    tapItem(InventoryScreen::stockTake);
    ASSERT_EQ(shown(), names::stockTakes);

    // Plays a tap on a row. The count's builder adds its own entry to handed while this callback
    // runs, which is fine because std::map leaves existing entries in place on insertion.
    handed[names::stockTakes].onSelect(paused);

    EXPECT_EQ(shown(), names::stockTakeCount);
    // Within the stock-take section, view 0 is the list and view 1 the count.
    EXPECT_EQ(m_home->viewOf(InventoryScreen::stockTake), 1);
    EXPECT_EQ(paused->status, 0);
    EXPECT_EQ(registry->get<StockTakeBloc>().currentStockTake(), paused) << "resumed in the store";
    // The count works on the store's current stock take. The home's selection is for the detail,
    // so it stays empty here.
    EXPECT_FALSE(m_home->selectedStockTake());
    EXPECT_TRUE(backend.requests("POST", "/stocktake").empty()) << "resuming is the till's own business";
}

// The same callback as for a paused one, but status 1 leads to the detail and must come out
// unchanged: looking at a finished stock take does not reopen it.
TEST_F(InventoryStockTakeTest, AFinishedStockTakeChosenInTheListShowsItsDetail) {
    auto finished = storeStockTake(1);
    openHome();
    tapItem(InventoryScreen::stockTake);

    handed[names::stockTakes].onSelect(finished);

    EXPECT_EQ(shown(), names::stockTakeDetail);
    EXPECT_EQ(handed[names::stockTakeDetail].record, finished);
    EXPECT_EQ(finished->status, 1);
}

TEST_F(InventoryStockTakeTest, BackFromACountStillInProgressStaysOnTheCount) {
    storeStockTake(0);
    openHome();
    // Kept to compare the widget itself later, since a count screen built again would carry the
    // same name.
    QWidget *count = m_home->contentScreen();
    ASSERT_EQ(shown(), names::stockTakeCount);

    handed[names::stockTakeCount].onBack();

    EXPECT_EQ(shown(), names::stockTakeCount);
    EXPECT_EQ(m_home->contentScreen(), count) << "the count screen was not made again";
}

// The same callback gives two results, depending only on whether the store holds a count in
// progress when it runs.
TEST_F(InventoryStockTakeTest, StartingWithoutAStoredCountStaysOnTheList) {
    openHome();
    tapItem(InventoryScreen::stockTake);
    // The start dialog was closed without making one.
    handed[names::stockTakes].onStartCount();
    EXPECT_EQ(shown(), names::stockTakes);

    // Plays the dialog closing after it has made a stock take.
    storeStockTake(0);
    handed[names::stockTakes].onStartCount();
    EXPECT_EQ(shown(), names::stockTakeCount);
}

TEST_F(InventoryStockTakeTest, CompleteShowsTheDetailWhoseBackLeadsToTheList) {
    auto counting = storeStockTake(0);
    openHome();
    // As Complete leaves it: finalised, then handed over.
    counting->status = 1;
    counting->save();
    // The record is already saved with status 1 at this point. Were it still 0, it would be a
    // count in progress, from which the home does not let go.
    handed[names::stockTakeCount].onSelect(counting);
    ASSERT_EQ(shown(), names::stockTakeDetail);
    EXPECT_EQ(handed[names::stockTakeDetail].record, counting);

    handed[names::stockTakeDetail].onBack();

    EXPECT_EQ(shown(), names::stockTakes);
    // Going back drops the selection along with the view, unlike the brand editor, whose record is
    // kept.
    EXPECT_FALSE(m_home->selectedStockTake());
    EXPECT_EQ(m_home->viewOf(InventoryScreen::stockTake), 0);
}

// ---- Lists and editors ----

TEST_F(InventoryHomeTest, AnEditorLeftForAnotherSectionIsThereOnReturn) {
    useStandIns();
    openHome();
    tapItem(InventoryScreen::brands);
    // Not put in any box: the home only passes the record on, so the test needs nothing but its
    // identity.
    auto brand = test::makeRecord<Brand>([](Brand &b) { b.guid = QStringLiteral("b1"); });
    handed[names::brands].onSelect(brand);
    ASSERT_EQ(shown(), names::brandEditor);

    tapItem(InventoryScreen::categories);
    EXPECT_EQ(shown(), names::categories);
    // Removes the entry from the first visit, so that finding one again after the return proves
    // the builder ran a second time.
    handed.erase(names::brandEditor);
    tapItem(InventoryScreen::brands);

    EXPECT_EQ(shown(), names::brandEditor);
    ASSERT_TRUE(handed.count(names::brandEditor)) << "made afresh";
    // The new editor gets the same record, so the home remembers view and record for the section
    // while another one is shown.
    EXPECT_EQ(handed[names::brandEditor].record, brand);
    // Its back returns to its own list, whichever section was chosen before.
    handed[names::brandEditor].onBack();
    EXPECT_EQ(m_home->selectedSection(), InventoryScreen::brands);
    EXPECT_EQ(shown(), names::brands);
    EXPECT_EQ(m_home->recordOf(InventoryScreen::brands), brand) << "kept, not shown";
}

TEST_F(InventoryHomeTest, TheCategoriesListOpensTheEditorOnANewCategory) {
    useStandIns();
    openHome();
    // No tap is needed first: without the right to products the home opens on categories. A null
    // record asks for a new category.
    handed[names::categories].onSelect(nullptr);
    EXPECT_EQ(shown(), names::categoryEditor);
    EXPECT_FALSE(handed[names::categoryEditor].record);
}

TEST_F(InventoryHomeTest, OfflineHidesTheOnlineItemsButKeepsTheShownSection) {
    useStandIns();
    grant(QString::fromLatin1(kProducts));
    grant(QString::fromLatin1(kStockTakes));
    openHome();
    tapItem(InventoryScreen::promotions);
    // Compared again after going offline, to show that the screen was neither replaced nor
    // rebuilt.
    QWidget *promotions = m_home->contentScreen();
    ASSERT_EQ(shown(), names::promotions);

    setOnline(false);

    // Sections 3 and 4 lose their items offline, while the selection and the content stay as they
    // were.
    EXPECT_EQ(m_home->sidebarSections(), (std::vector<int>{0, 1, 2, 5}));
    EXPECT_EQ(m_home->selectedSection(), InventoryScreen::promotions);
    EXPECT_EQ(m_home->contentScreen(), promotions);

    setOnline(true);
    EXPECT_EQ(m_home->sidebarSections(), (std::vector<int>{0, 1, 2, 5, 3, 4}));
    // The item has to come back marked as selected, although the section was not chosen again.
    EXPECT_TRUE(m_home->sidebarItem(InventoryScreen::promotions)->isSelected());
}

// The right arrives while the home is open, so it goes through the store, which notifies, and the
// sidebar has to react without being reopened.
TEST_F(InventoryHomeTest, TheProductsItemFollowsTheRightAtOnce) {
    useStandIns();
    openHome();
    ASSERT_FALSE(m_home->sidebarItem(InventoryScreen::products));

    grantLive(QString::fromLatin1(kProducts));

    ASSERT_TRUE(m_home->sidebarItem(InventoryScreen::products));
    // The new item takes its fixed place at the top rather than being added at the end.
    EXPECT_EQ(m_home->sidebarSections().front(), InventoryScreen::products);
    // Had the right been there at opening, the home would have started on products. Gained later,
    // it only adds the item.
    EXPECT_EQ(shown(), names::categories) << "the shown section stays";
}

TEST_F(InventoryHomeTest, AListShownAgainStartsOnItsFirstPageWithAnEmptySearch) {
    useRealScreens();
    for (int i = 0; i < 60; ++i)
        box<Brand>(QStringLiteral("brandBox")).add(test::makeRecord<Brand>([&](Brand &b) {
            b.guid = QStringLiteral("b%1").arg(i);
            b.cguid = QStringLiteral("c1");
            // Padded to two digits, so 7 becomes "Brand 07" and the names sort in the order of
            // their numbers.
            b.name = QStringLiteral("Brand %1").arg(i, 2, 10, QLatin1Char('0'));
            b.isSynced = b.isUploaded = true;
        }));
    openHome();
    tapItem(InventoryScreen::brands);
    auto *list = qobject_cast<BrandsManageScreen *>(m_home->contentScreen());
    ASSERT_TRUE(list);
    // Gives the first list a page move and a search text, the state that must not carry over to
    // the next one.
    list->frame().nextPage();
    list->frame().searchField()->setText(QStringLiteral("Brand"));
    // Lets the list finish refreshing before the section change takes it away.
    ASSERT_TRUE(test::waitFor([&] { return !list->isRefreshing(); }, 20000));

    tapItem(InventoryScreen::attributes);
    ASSERT_EQ(shown(), QStringLiteral("AttributesManageScreen"));
    tapItem(InventoryScreen::brands);

    auto *again = qobject_cast<BrandsManageScreen *>(m_home->contentScreen());
    ASSERT_TRUE(again);
    EXPECT_NE(again, list);
    EXPECT_TRUE(again->frame().searchField()->text().isEmpty());
    EXPECT_EQ(again->frame().pager().page, 0);
    EXPECT_EQ(again->shownBrands().size(), 60u);
    // The new list refreshes too; waiting for it keeps that work from running into TearDown, which
    // deletes the home.
    ASSERT_TRUE(test::waitFor([&] { return !again->isRefreshing(); }, 20000));
}

// The whole route with real screens: count, Complete, detail, back, list. Each screen loads on its
// own, so each step waits for the one before to settle.
TEST_F(InventoryHomeTest, ARealCountCompletedShowsItsDetailAndThenTheList) {
    useRealScreens();
    grant(QString::fromLatin1(kStockTakes));
    auto counting = storeStockTake(0);
    // The stock take covers one product, so front() is its line. It is counted as 3 in the store
    // beforehand, which spares the test from typing into the screen.
    test::runTask(registry->get<StockTakeBloc>().updateStockTakeLine(
        counting, registry->get<StockTakeBloc>().linesOf(*counting).front(), 3.0));
    openHome();
    auto *count = qobject_cast<StockTakeCountScreen *>(m_home->contentScreen());
    ASSERT_TRUE(count);
    ASSERT_TRUE(test::waitFor([&] { return !count->isBusy(); }, 20000));

    auto *complete = m_home->findChild<QAbstractButton *>(QStringLiteral("stockTakeComplete"));
    ASSERT_TRUE(complete);
    complete->click();
    // For a real screen shown() gives the class name without its namespace. Completing does not
    // finish within the click, hence the wait.
    ASSERT_TRUE(test::waitFor([this] { return shown() == QLatin1String("StockTakeDetailScreen"); }, 20000));
    EXPECT_EQ(counting->status, 1);
    EXPECT_EQ(m_home->selectedStockTake(), counting);
    auto *detail = qobject_cast<StockTakeDetailScreen *>(m_home->contentScreen());
    // A null detail ends the wait at once instead of being dereferenced.
    ASSERT_TRUE(test::waitFor([&] { return !detail || !detail->isFetching(); }, 20000));

    auto *back = m_home->findChild<QAbstractButton *>(QStringLiteral("stockTakeDetailBack"));
    ASSERT_TRUE(back);
    back->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), QStringLiteral("StockTakeManageScreen"));
    auto *list = qobject_cast<StockTakeManageScreen *>(m_home->contentScreen());
    ASSERT_TRUE(list);
    ASSERT_TRUE(test::waitFor([&] { return !list->isRefreshing(); }, 20000));
}

// ---- The sidebar by width ----

struct WidthCase {
    int width;
    // The mode right after opening, before any toggle.
    VSidebarFrame::Mode closed;
    // The mode after one toggle. At 1201 the sidebar already stands inline and the toggle leaves
    // it so.
    VSidebarFrame::Mode opened;
};

class InventorySidebarTest : public InventoryHomeTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(InventorySidebarTest, StandsBesideOrSlidesOverTheContent) {
    // Shortens the slides to a twentieth. It must live until the end of the test, as the later
    // closings slide too.
    const ScopedDurationScale quick(0.05);
    const WidthCase &c = GetParam();
    useStandIns();
    InventoryScreen &home = openHome(c.width);
    VSidebarFrame &frame = home.frame();
    EXPECT_EQ(frame.mode(), c.closed);

    // No rights are granted, so categories is the shown screen and its callback is the one to use.
    handed[names::categories].onToggleSidebar();

    EXPECT_EQ(frame.mode(), c.opened);
    EXPECT_TRUE(frame.sidebarPanel()->isVisible());
    const bool panel = c.opened == VSidebarFrame::Mode::panel;
    EXPECT_EQ(frame.scrim()->isVisible(), panel);
    EXPECT_EQ(frame.backButton()->isVisible(), panel);
    // An inline sidebar takes 350 from the content, so 1200 leaves 850. A panel lies over the
    // content, which keeps its full 1199.
    EXPECT_EQ(frame.contentArea()->width(), panel ? c.width : c.width - 350);
    if (panel) {
        // The panel's position is only final once the slide has ended.
        TRY_VERIFY(!frame.isSliding());
        EXPECT_EQ(frame.sidebarPanel()->geometry(), QRect(0, 0, 380, 800));
        // Choosing a section closes it.
        tapItem(InventoryScreen::brands);
        EXPECT_FALSE(home.isSidebarOpen());
        EXPECT_EQ(shown(), names::brands);
        // The sidebar counts as closed at once, but its panel stays visible until it has slid out,
        // so this check has to wait.
        TRY_VERIFY(!frame.sidebarPanel()->isVisible());
        // The dimmed content closes it as well.
        handed[names::brands].onToggleSidebar();
        // At 1199 the click lands at x = 1149, well to the right of the 380 wide panel.
        QTest::mouseClick(frame.scrim(), Qt::LeftButton, {}, QPoint(c.width - 50, 400));
        EXPECT_FALSE(home.isSidebarOpen());
    } else if (c.width == 1200) {
        // At exactly 1200 the inline sidebar can be put away again by a second toggle.
        handed[names::categories].onToggleSidebar();
        EXPECT_EQ(frame.mode(), VSidebarFrame::Mode::hidden);
    }
}

// 1200 sits between two limits: the sidebar starts open only above it, and slides over the content
// only below it. One pixel either side pins down both.
INSTANTIATE_TEST_SUITE_P(
    Widths, InventorySidebarTest,
    ::testing::Values(WidthCase{1201, VSidebarFrame::Mode::inlined, VSidebarFrame::Mode::inlined},
                      WidthCase{1200, VSidebarFrame::Mode::hidden, VSidebarFrame::Mode::inlined},
                      WidthCase{1199, VSidebarFrame::Mode::hidden, VSidebarFrame::Mode::panel}),
    [](const ::testing::TestParamInfo<WidthCase> &info) { return std::to_string(info.param.width); });

} // namespace
