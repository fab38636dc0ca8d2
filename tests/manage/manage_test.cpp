// The list-and-editor scaffold on its own: paging, the debounced search, the busy rule for awaited
// requests, the delete dialog's title and the frames' controls by window width.
#include "blocs/local_config_bloc.h"
#include "components/v_button.h"
#include "components/v_popup_menu.h"
#include "components/v_text_fields.h"
#include "manage/busy_action.h"
#include "manage/delete_dialog.h"
#include "manage/editor_frame.h"
#include "manage/list_frame.h"
#include "manage/list_pager.h"
#include "manage/list_refresh.h"
#include "manage/manage_fixture.h"
#include "platform/errors.h"
#include "platform/qt_waits.h"
#include "sync/retrieval_utility.h"
#include "support/wait.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

using namespace vantro;

namespace {

// ---- Paging ----

struct PagerCase {
    // Row total given to the pager, which works out its page count from this number alone.
    qsizetype rows;
    int pages;
    QString lastPageText;
    // Rows on the last page, measured as to() minus from(), so to() is one past the last row
    // shown. With 51 rows the second page runs from 50 to 51 and holds 1.
    qsizetype lastPageRows;
};

class PagerTest : public ::testing::TestWithParam<PagerCase> {};

// Walks from the first page to the last and checks that both ends refuse a further step. The page
// index counts from zero but the text counts from one, so an empty list reads "Page 1 of 0"
// although it has no pages.
TEST_P(PagerTest, PagesOfFiftyWithArrowsThatStopAtTheEnds) {
    ListPager pager;
    pager.count = GetParam().rows;
    EXPECT_EQ(pager.pageCount(), GetParam().pages);
    EXPECT_FALSE(pager.canGoBack());
    EXPECT_FALSE(pager.back());
    // The assertion ends the test when forward() refuses although canGoForward() allowed it;
    // without it the loop would never end.
    while (pager.canGoForward())
        ASSERT_TRUE(pager.forward());
    EXPECT_FALSE(pager.forward());
    EXPECT_EQ(pager.text(), GetParam().lastPageText);
    EXPECT_EQ(pager.to() - pager.from(), GetParam().lastPageRows);
    // The pager now stands on the last page, so going back is possible only where there is more
    // than one page.
    EXPECT_EQ(pager.canGoBack(), GetParam().pages > 1);
}

// The rows sit on both sides of a page boundary: 50 rows still fill one page, 51 open a second
// with a single row, and 101 open a third. Zero rows checks that the arrows stay off when there is
// nothing to page through.
INSTANTIATE_TEST_SUITE_P(Rows, PagerTest,
                         ::testing::Values(PagerCase{0, 0, "Page 1 of 0", 0},
                                           PagerCase{1, 1, "Page 1 of 1", 1},
                                           PagerCase{50, 1, "Page 1 of 1", 50},
                                           PagerCase{51, 2, "Page 2 of 2", 1},
                                           PagerCase{101, 3, "Page 3 of 3", 1}));

// The page index is not corrected when count changes; clamp() must follow each new count. From
// page index 4, a drop to 21 rows at ten a page leaves pages 0 to 2, so the index becomes 2 and
// that page holds only row 20.
TEST(PagerClampTest, AReloadThatShortensTheListKeepsThePageInsideIt) {
    ListPager pager{kCountTablePageSize, 4, 45};
    EXPECT_EQ(pager.text(), "Page 5 of 5");
    pager.count = 21;
    pager.clamp();
    EXPECT_EQ(pager.page, 2);
    EXPECT_EQ(pager.to() - pager.from(), 1);
    // With no rows there is no last page to fall back to, so the index must stop at 0 and not go
    // to -1.
    pager.count = 0;
    pager.clamp();
    EXPECT_EQ(pager.page, 0);
    pager.count = 30;
    pager.clamp();
    EXPECT_EQ(pager.page, 0); // a longer list leaves the page where it is
}

class ManageFrameTest : public test::ManageFixture {};

// The first text is also the prefix of the frame's object names: "things" gives "thingsCount",
// "thingsNextPage" and the others the tests look up with findChild.
ListFrameTexts frameTexts() {
    return {"things",       "Things",        "Loading New Things...",   "Search Things...",
            "Create Thing", "No Things Yet", "Create your first Thing."};
}

// ---- Search ----

TEST_F(ManageFrameTest, FiveQuickEditsFilterOnceFromTheFirstPage) {
    // The stack becomes the parent of the shown frame, so the test never deletes it; the fixture's
    // TearDown does.
    auto *frame = show(new ManageListFrame(frameTexts(), new QWidget));
    QStringList searches;
    std::vector<std::pair<qsizetype, qsizetype>> pages;
    // Stands in for a screen that filters its rows: it reports the new total from inside the
    // search callback, and those 60 rows give the "Page 1 of 2" checked at the end.
    frame->setOnSearch([&](const QString &text) {
        searches << text;
        frame->showCount(60);
    });
    frame->setOnPage([&](qsizetype from, qsizetype to) { pages.emplace_back(from, to); });
    // 200 rows make four pages, and two steps lead to page index 2. Starting away from the first
    // page is what makes the search's return to it visible.
    frame->showCount(200);
    frame->nextPage();
    frame->nextPage();
    ASSERT_EQ(frame->pager().page, 2);
    // setText() signals each change at once and the loop runs no events, so the search timer
    // cannot fire between two edits. Only the last text, "apx", may reach the callback.
    for (const char *text : {"a", "ap", "app", "ap", "apx"})
        frame->searchField()->setText(QString::fromLatin1(text));
    ASSERT_TRUE(test::waitFor([&] { return !searches.isEmpty(); }, 5000));
    // The one timer restarted by each edit has nothing left to run.
    EXPECT_FALSE(frame->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly)->isActive());
    EXPECT_EQ(searches, QStringList{"apx"});
    EXPECT_EQ(frame->pager().page, 0);
    // Only the last report is compared, because the paging before the search reports ranges too.
    // The range is half open: 0 to 50 are the first fifty of the 60 rows.
    EXPECT_EQ(pages.back(), (std::pair<qsizetype, qsizetype>{0, 50}));
    EXPECT_EQ(frame->findChild<QLabel *>("thingsPageText")->text(), "Page 1 of 2");
    EXPECT_EQ(frame->findChild<QLabel *>("thingsCount")->text(), "Count: 60");
}

// The panel and the table replace each other according to the count: zero shows the panel and
// hides the pager, and a later count of 3 brings the table back. Loading is a separate state that
// hides the count while it lasts.
TEST_F(ManageFrameTest, AnEmptyListShowsThePanelInsteadOfTableAndPager) {
    auto *table = new QWidget;
    auto *frame = show(new ManageListFrame(frameTexts(), table));
    frame->showCount(0);
    EXPECT_TRUE(frame->findChild<QWidget *>("thingsEmpty")->isVisible());
    EXPECT_FALSE(table->isVisible());
    EXPECT_FALSE(frame->findChild<QWidget *>("thingsNextPage")->isVisible());
    frame->showCount(3);
    EXPECT_TRUE(table->isVisible());
    frame->setLoading(true);
    EXPECT_TRUE(frame->findChild<QWidget *>("thingsLoading")->isVisible());
    EXPECT_FALSE(frame->findChild<QWidget *>("thingsCount")->isVisible());
}

// ---- Controls by window width ----

struct WidthCase {
    int width;
    // Whether the menu button shows, in the list and in the editor alike.
    bool menu;
    // True where the buttons carry text; false where the list shows its icon button and the editor
    // its compact menu.
    bool labelledAdd;
    // Whether two neighbouring editor fields share a row.
    bool twoColumns;
};

// WithParamInterface adds the parameter without a second ::testing::Test base, which TestWithParam
// would bring in beside the fixture's own.
class FrameWidthTest : public test::ManageFixture, public ::testing::WithParamInterface<WidthCase> {};

// Checks the list before the editor is shown, because both live on the same stack: showing the
// editor hides the list, and isVisible() would then be false for all its controls.
TEST_P(FrameWidthTest, ListAndEditorFollowTheWindowWidth) {
    const WidthCase &c = GetParam();
    auto *frame = show(new ManageListFrame(frameTexts(), new QWidget), c.width);
    frame->setAddAction([] {});
    EXPECT_EQ(frame->findChild<QWidget *>("thingsMenu")->isVisible(), c.menu);
    EXPECT_EQ(frame->findChild<QWidget *>("thingsAdd")->isVisible(), c.labelledAdd);
    EXPECT_EQ(frame->findChild<QWidget *>("thingsAddIcon")->isVisible(), !c.labelledAdd);

    auto *editor = show(new EditorFrame("thing", {}), c.width);
    editor->setNew(false, "Update Thing");
    editor->addSection("General");
    auto *first = new QLineEdit;
    auto *second = new QLineEdit;
    editor->addField("Name *", first);
    editor->addField("Code", second);
    // Lets the layout place the new fields; their positions are not settled until its events have
    // run.
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->findChild<QWidget *>("thingMenu")->isVisible(), c.menu);
    EXPECT_EQ(editor->findChild<QWidget *>("thingSave")->isVisible(), c.labelledAdd);
    EXPECT_EQ(editor->findChild<QWidget *>("thingDelete")->isVisible(), c.labelledAdd);
    EXPECT_EQ(editor->findChild<QWidget *>("thingCompactMenu")->isVisible(), !c.labelledAdd);
    // Equal heights in the editor's coordinates mean the fields stand side by side, unequal ones
    // that they are stacked.
    EXPECT_EQ(first->mapTo(editor, QPoint()).y() == second->mapTo(editor, QPoint()).y(), c.twoColumns);
    // While busy, neither form of the save button may show, whatever the width, so the indicator
    // is checked in every case.
    editor->setBusy(true);
    EXPECT_FALSE(editor->findChild<QWidget *>("thingSave")->isVisible());
    EXPECT_FALSE(editor->findChild<QWidget *>("thingSaveIcon")->isVisible());
    EXPECT_TRUE(editor->findChild<QWidget *>("processingIndicator")->isVisible());
}

// 769 and 768 are the two sides of the column limit: at 769 the fields share a row, at 768 they
// are stacked while the buttons keep their text. At 579 the text goes too. The menu is absent at
// 1400 and present at 1200.
INSTANTIATE_TEST_SUITE_P(Widths, FrameWidthTest,
                         ::testing::Values(WidthCase{1400, false, true, true},
                                           WidthCase{1200, true, true, true},
                                           WidthCase{769, true, true, true},
                                           WidthCase{768, true, true, false},
                                           WidthCase{579, true, false, false}));

// ---- The busy rule ----

struct BusyCase {
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    std::function<void()> request; // throws or not
    bool withOwnText;
    // What run() returns: true only when the request ended without throwing.
    bool done;
    // Null means that no toast is expected, and the message is then not read.
    const char *title;
    const char *message;
};

class BusyActionTest : public test::ManageFixture, public ::testing::WithParamInterface<BusyCase> {};

// Each outcome must raise the busy flag once and lower it once, whether or not the request throws.
// The exception stays inside run(), which turns it into a false result and one warning toast.
TEST_P(BusyActionTest, AThrowingRequestClearsTheFlagAndToasts) {
    const BusyCase &c = GetParam();
    auto *screen = show(new QWidget);
    std::vector<bool> flags;
    BusyAction action(screen, presenter, [&](bool busy) { flags.push_back(busy); });
    if (c.withOwnText)
        action.setFailureText({"Offline", "Please connect to the internet to create a stock take."});
    auto request = c.request;
    // The pause comes first so that the request throws after the coroutine has been suspended, not
    // while run() is still being called.
    const bool done = test::runTask(action.run([request]() -> QCoro::Task<> {
        co_await pauseFor(5);
        request();
    }));
    EXPECT_EQ(done, c.done);
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
    EXPECT_FALSE(action.isBusy());
    if (!c.title) {
        EXPECT_TRUE(sink.toasts.empty());
        return;
    }
    // Asserted, not just expected, because the lines below index the first toast.
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, c.title);
    EXPECT_EQ(sink.toasts[0].message, c.message);
    EXPECT_EQ(sink.toasts[0].type, ToastType::Warning);
}

// The exception's type picks the text: NetworkError gives "Offline", another Error "Something went
// wrong". Text set by the screen wins over both, so "ownText" shows "Offline" although it throws a
// plain Error.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, BusyActionTest,
    ::testing::Values(BusyCase{"answered", [] {}, false, true, nullptr, nullptr},
                      BusyCase{"noAnswer", [] { throw NetworkError("Connection closed"); }, false, false,
                               "Offline", "Please connect to the internet and try again."},
                      BusyCase{"refused", [] { throw Error("Bad answer"); }, false, false,
                               "Something went wrong", "Please try again."},
                      BusyCase{"ownText", [] { throw Error("Bad answer"); }, true, false, "Offline",
                               "Please connect to the internet to create a stock take."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ManageFrameTest, ABusyActionRefusesASecondRunAndForgetsAClosedScreen) {
    auto *screen = show(new QWidget);
    int flagChanges = 0;
    // Held by pointer so that the action can be destroyed while its first run is still waiting.
    auto action = std::make_unique<BusyAction>(screen, presenter, [&](bool) { ++flagChanges; });
    bool finished = false;
    auto first = action->run([&]() -> QCoro::Task<> {
        co_await pauseFor(30);
        throw Error("late");
    });
    // The first run is still in its pause, so this one is turned away with false and without
    // touching the flag; the count stays at 1.
    EXPECT_FALSE(test::runTask(action->run([]() -> QCoro::Task<> { co_return; })));
    EXPECT_EQ(flagChanges, 1);
    delete screen;
    action.reset(); // the action goes with its screen
    // The task and the flag are passed as parameters because a coroutine keeps those in its own
    // frame. Captures would belong to the temporary lambda and be gone after the first suspension.
    fireAndForget([](QCoro::Task<bool> task, bool &done) -> QCoro::Task<> {
        co_await task;
        done = true;
    }(std::move(first), finished));
    // The checks below mean something only once the late error has been thrown: the flag is not
    // lowered and no toast appears for the closed screen.
    ASSERT_TRUE(test::waitFor([&] { return finished; }, 5000));
    EXPECT_EQ(flagChanges, 1);
    EXPECT_TRUE(sink.toasts.empty());
}

// ---- The delete dialog ----

TEST(DeleteDialogTitleTest, NamesTheRecordOrItsKind) {
    EXPECT_EQ(deleteDialogTitle("brand", QStringLiteral("Acme")), "Delete \"Acme\"?");
    // A null name and no name at all both fall back to the record's kind, without quotation marks.
    EXPECT_EQ(deleteDialogTitle("brand", QString()), "Delete brand?");
    EXPECT_EQ(deleteDialogTitle("category", std::nullopt), "Delete category?");
}

// A list whose health check finds the back end away keeps the list the box has: no fetch is sent
// and the loading flag is never set, so nothing waits out a fetch's time limit.
TEST_F(ManageFrameTest, AListRefreshThatFindsTheTillOfflineFetchesNothing) {
    // Replaces the fixture's 200 answer for the health check, before the refresh asks for it.
    backend.route(QStringLiteral("GET"), QStringLiteral("/health"), test::Answer::json(503, "{}"));
    QWidget screen;
    ListRefresh plan;
    // Two real fetches are planned, so a refresh that ignored the failed check would show up in
    // the request list below.
    plan.fetches = {QStringLiteral("tenderType"), QStringLiteral("community")};
    plan.pauses = false;
    QList<bool> loading;
    ListRefreshHooks hooks;
    hooks.setLoading = [&loading](bool on) { loading << on; };
    auto retrieval = std::make_shared<RetrievalUtility>();
    test::runTask(runListRefresh(&screen, *context, retrieval, std::move(plan), std::move(hooks)));
    EXPECT_TRUE(registry->get<LocalConfigBloc>().knownOffline());
    EXPECT_TRUE(loading.isEmpty());
    // The session check may be sent as well as the health check, so both paths are allowed; any
    // other path fails and is printed.
    for (const auto &request : backend.requests())
        EXPECT_TRUE(request.path == QLatin1String("/health") || request.path == QLatin1String("/validation"))
            << request.path.toStdString();
}

} // namespace
