// The searchable dropdown: its controller (load status, folding, searches, debounce), the popup
// (placement, search bar, list, add tile, empty texts) and the choosing rules of every variant.
#include "platform/durations.h"
#include "components/searchable_dropdown/dropdown_popup.h"
#include "components/searchable_dropdown/searchable_dropdown.h"
#include "components/searchable_dropdown/searchable_dropdown_controller.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "dropdown_fixture.h"
#include "platform/uncaught.h"
#include "support/async.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::entriesOf;
using test::shownLabels;
using test::waitFor;

// --- controller -------------------------------------------------------------------------------

TEST(DropdownFolding, TurkishLettersAndCase) {
    // Both sides of the comparison have to be folded. The rows put capitals or Turkish letters in
    // the label, in the query or in both, so folding one side alone would fail some of them.
    struct Case {
        QString label;
        QString query;
        bool found;
    };
    // The match may start anywhere in the label: "OREK UZ" is found from the second letter of
    // "Börek" across the space, and "FEE" ends "Coffee". An empty query matches every label, which
    // is how clearing the search brings the whole list back.
    const Case cases[] = {
        {QStringLiteral("Çay Bahçesi"), QStringLiteral("cay bah"), true},
        {QStringLiteral("Işık"), QStringLiteral("ISIK"), true},
        {QStringLiteral("Işık"), QStringLiteral("isik"), true},
        {QStringLiteral("ŞEKER Ğ"), QStringLiteral("seker g"), true},
        {QStringLiteral("Börek Üzüm"), QStringLiteral("OREK UZ"), true},
        {QStringLiteral("Coffee"), QStringLiteral("FEE"), true},
        {QStringLiteral("Coffee"), QStringLiteral("tea"), false},
        // Only the six letters are folded: other accents stay.
        {QStringLiteral("Café"), QStringLiteral("cafe"), false},
        {QStringLiteral("anything"), QString(), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(containsWithTurkishChars(c.label, c.query), c.found)
            << c.label.toStdString() << " / " << c.query.toStdString();
    EXPECT_EQ(replaceTurkishChars(QStringLiteral("Çay ŞIĞ Öü")), QStringLiteral("cay sig ou"));
}

// The gated loader holds each load until open() is called, so the busy state can be checked
// between the start of a load and its end. Entries are set before the gate opens, because that is
// when they are handed over.
TEST(DropdownController, LoadStatusMovesFromInitialThroughBusyToLoaded) {
    test::GatedLoader gated;
    gated.items = entriesOf({QStringLiteral("Tea"), QStringLiteral("Coffee")});
    SearchableDropdownController controller;
    EXPECT_EQ(controller.loadStatus(), SearchableDropdownStatus::initial);
    // shownItems() tells "none" from "empty". None means there is no list to show yet, empty means
    // that a list exists but holds nothing, and the popup needs the difference to choose between
    // progress and an empty text.
    EXPECT_TRUE(controller.shownItems().isNone());
    EXPECT_EQ(controller.query(), QString());
    controller.take(gated.loader());

    // The load runs up to its first suspension inside this call, so busy is already visible on the
    // next line without turning the event loop.
    fireAndForget(controller.getItemsWithFutureRequest());
    EXPECT_EQ(controller.loadStatus(), SearchableDropdownStatus::busy);
    // Busy does not create an empty list: items() stays without a value until the loader has
    // delivered.
    EXPECT_FALSE(controller.items());
    EXPECT_TRUE(controller.shownItems().isNone());

    gated.open();
    ASSERT_TRUE(waitFor([&] { return controller.loadStatus() == SearchableDropdownStatus::loaded; },
                        test::kAsyncTimeoutMs));
    EXPECT_EQ(shownLabels(controller), (QStringList{"Tea", "Coffee"}));
    ASSERT_TRUE(controller.items());
    EXPECT_EQ(controller.items()->size(), 2u);

    // A later load goes back to busy; nothing ever returns to initial.
    fireAndForget(controller.getItemsWithFutureRequest());
    EXPECT_EQ(controller.loadStatus(), SearchableDropdownStatus::busy);
    gated.open();
    ASSERT_TRUE(waitFor([&] { return controller.loadStatus() == SearchableDropdownStatus::loaded; },
                        test::kAsyncTimeoutMs));
}

// Two ways for a load to bring nothing: the loader answers none, or it throws. Neither reaches
// loaded and neither makes an empty list, so a caller that waits for loaded has to reckon with
// waiting for ever.
TEST(DropdownController, ALoaderThatDeliversNoneOrFailsLeavesItBusy) {
    QStringList uncaught;
    // The handler is global and holds a reference to a local list, so it has to be taken off again
    // before this test returns. The checks here are EXPECTs, which let the test run on to that
    // reset even when one fails.
    setUncaughtErrorHandler([&](std::exception_ptr error) { uncaught.append(errorText(error)); });
    test::CountingLoader none; // delivers none
    SearchableDropdownController controller;
    controller.take(none.loader());
    fireAndForget(controller.getItemsWithFutureRequest());
    EXPECT_EQ(*none.calls, 1);
    EXPECT_EQ(controller.loadStatus(), SearchableDropdownStatus::busy);
    EXPECT_FALSE(controller.items());
    EXPECT_TRUE(controller.shownItems().isNone());

    SearchableDropdownController failing;
    failing.take([]() -> QCoro::Task<std::optional<DropdownItems>> {
        throw std::runtime_error("box closed");
        // Never reached, but needed: the co_return makes the lambda a coroutine. Its exception is
        // then kept in the task and surfaces where the task is awaited, instead of leaving the
        // plain call to the loader.
        co_return std::nullopt;
    });
    fireAndForget(failing.getItemsWithFutureRequest());
    EXPECT_EQ(failing.loadStatus(), SearchableDropdownStatus::busy);
    // The error goes to the handler once and is not thrown at the caller of
    // getItemsWithFutureRequest().
    EXPECT_EQ(uncaught, QStringList{QStringLiteral("box closed")});
    setUncaughtErrorHandler({});
}

// take() swaps the loader and drops the entries that came from the old one. Choice, query and load
// status survive, so a field can be given a new source without losing what it shows as chosen.
TEST(DropdownController, TakingAgainClearsTheEntriesButKeepsTheChoice) {
    test::CountingLoader first;
    *first.items = entriesOf({QStringLiteral("Tea")});
    SearchableDropdownController controller;
    controller.take(first.loader());
    fireAndForget(controller.getItemsWithFutureRequest());
    // The entries are read straight after the load was started. That works because this loader
    // finishes without suspending; with the gated loader items() would still have no value here.
    controller.setChosenItem(controller.items()->front());
    controller.setQuery(QStringLiteral("te"));

    test::CountingLoader second;
    *second.items = entriesOf({QStringLiteral("Milk")});
    controller.take(second.loader());
    EXPECT_FALSE(controller.items());
    EXPECT_TRUE(controller.shownItems().isNone());
    ASSERT_TRUE(controller.chosenItem());
    EXPECT_EQ(controller.chosenItem()->label, QStringLiteral("Tea"));
    // The status still says loaded although the entries are gone. Whether a load is needed must
    // therefore be judged by items(), not by loadStatus().
    EXPECT_EQ(controller.loadStatus(), SearchableDropdownStatus::loaded);
    EXPECT_EQ(controller.query(), QStringLiteral("te"));
}

// The local search filters and does not sort or rank: "CAKE" gives Zebra cake, apple cake, Cake
// pop, in loaded order, although the last one starts with the word.
TEST(DropdownController, LocalSearchKeepsLoadedOrder) {
    test::CountingLoader loader;
    *loader.items = entriesOf({QStringLiteral("Zebra cake"), QStringLiteral("apple cake"),
                               QStringLiteral("Tea"), QStringLiteral("Cake pop")});
    SearchableDropdownController controller;
    controller.take(loader.loader());
    // Searching before the first load is allowed once a loader has been taken. It yields an empty
    // list and not none, so from then on shownItems() has a value even though items() has not.
    controller.fillSearchedList(QStringLiteral("cake"));
    EXPECT_TRUE(controller.shownItems().isEmpty()); // nothing loaded: an empty list
    EXPECT_FALSE(controller.shownItems().isNone());

    fireAndForget(controller.getItemsWithFutureRequest());
    controller.fillSearchedList(QStringLiteral("CAKE"));
    EXPECT_EQ(shownLabels(controller), (QStringList{"Zebra cake", "apple cake", "Cake pop"}));
    controller.fillSearchedList(QString());
    EXPECT_EQ(shownLabels(controller).size(), 4);
    controller.fillSearchedList(QStringLiteral("xyz"));
    EXPECT_TRUE(controller.shownItems().isEmpty());
}

// Fixture for the searches that ask the record store instead of comparing labels. The store
// answers with ids, and the controller shows those of its loaded entries whose ids are among them,
// so both sides use the same "g-" ids.
class StoreSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        *loader.items = entriesOf({QStringLiteral("Cola"), QStringLiteral("Coffee"), QStringLiteral("Cocoa"),
                                   QStringLiteral("Tea")});
        controller.take(loader.loader());
        // The delayed searches are tied to this widget: when it is gone by the end of the pause,
        // the search is dropped.
        controller.setField(&field);
        // The store knows Coffee and Cocoa and a product the dropdown never loaded; Cola's record
        // is named otherwise, so it is not found by "co" although its label holds it.
        controller.setRecordSearch(search);
        fireAndForget(controller.getItemsWithFutureRequest());
    }

    // Shortens the pauses to a tenth. The tests wait with scaledMs() so that their waits shrink
    // along with them.
    ScopedDurationScale fast{0.1};
    QWidget field;
    test::CountingLoader loader;
    std::shared_ptr<test::FakeRecordSearch> search =
        std::make_shared<test::FakeRecordSearch>(std::vector<std::pair<QString, QString>>{
            {"g-Cola", "Fizzy drink"}, {"g-Coffee", "Coffee"}, {"g-Cocoa", "Cocoa"}, {"g-Other", "Coconut"}});
    // Declared last and so destroyed first, while the field, the loader and the record search it
    // was given still exist.
    SearchableDropdownController controller;
};

// The second call restarts the pause. No event loop turns between the two, so the pause of "c"
// cannot end early, and the store is asked once, for "co".
TEST_F(StoreSearchTest, ABurstWithinThePauseRunsTheFilterOnceInLoadedOrder) {
    controller.fillProductSearchedList(QStringLiteral("c"));
    controller.fillProductSearchedList(QStringLiteral("co"));
    EXPECT_TRUE(controller.isSearchPending());
    EXPECT_TRUE(search->calls.isEmpty());
    ASSERT_TRUE(waitFor([&] { return !search->calls.isEmpty(); }, test::kAsyncTimeoutMs));
    // Waiting for the first call is not enough to prove there is just one. Three more pauses give
    // a stray second call time to show up before the calls are compared.
    QTest::qWait(scaledMs(durations().dropdownStoreSearchMs) * 3);
    EXPECT_EQ(search->calls, QStringList{QStringLiteral("products:co")});
    // The filter answered Cocoa before Coffee; the list keeps the loaded order.
    EXPECT_EQ(shownLabels(controller), (QStringList{"Coffee", "Cocoa"}));
}

// The three routines differ in the store filter they call, which the fake records as a prefix of
// the text.
TEST_F(StoreSearchTest, EachRoutineCallsItsFilter) {
    controller.fillCustomerSearchedList(QStringLiteral("fizzy"));
    ASSERT_TRUE(waitFor([&] { return search->calls.size() == 1; }, test::kAsyncTimeoutMs));
    // "fizzy" appears in the record's name and not in the label. The entry is found through its id
    // g-Cola and shown under the loaded label "Cola".
    EXPECT_EQ(shownLabels(controller), QStringList{QStringLiteral("Cola")});
    controller.fillProductsWithVariantsSearchedList(QStringLiteral("tea"));
    ASSERT_TRUE(waitFor([&] { return search->calls.size() == 2; }, test::kAsyncTimeoutMs));
    EXPECT_EQ(search->calls, (QStringList{"customers:fizzy", "productsWithVariants:tea"}));
    // The reverse case: "Tea" is a loaded label, but the store has no record for it, so the result
    // is an empty list. The label is not used as a fallback.
    EXPECT_TRUE(controller.shownItems().isEmpty());
}

// An empty text needs no store, so it skips the pause and shows all four entries at once. It must
// also cancel the pending "co", which would otherwise narrow the full list again a moment later.
TEST_F(StoreSearchTest, AnEmptyTextShowsEverythingAtOnceAndCancelsThePause) {
    controller.fillProductSearchedList(QStringLiteral("co"));
    controller.fillProductSearchedList(QString());
    EXPECT_FALSE(controller.isSearchPending());
    EXPECT_EQ(shownLabels(controller).size(), 4);
    QTest::qWait(scaledMs(durations().dropdownStoreSearchMs) * 3);
    EXPECT_TRUE(search->calls.isEmpty());
}

// Replaces the fixture's field with one that dies during the pause. The search that was waiting is
// dropped without a store call, and the list keeps all four entries.
TEST_F(StoreSearchTest, APauseThatEndsAfterTheFieldWentIsDropped) {
    auto *gone = new QWidget;
    controller.setField(gone);
    controller.fillProductSearchedList(QStringLiteral("co"));
    delete gone;
    QTest::qWait(scaledMs(durations().dropdownStoreSearchMs) * 3);
    EXPECT_TRUE(search->calls.isEmpty());
    EXPECT_EQ(shownLabels(controller).size(), 4);
}

TEST(DropdownControllerDeathTest, LoadingOrSearchingBeforeATakeIsCaught) {
    // In the threadsafe style the child process runs the test again from its start instead of
    // going on from a fork, which matters in a program that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SearchableDropdownController controller;
    // Without debug assertions this macro merely runs the statement and expects no death, so the
    // rule that take() comes first is enforced in debug builds.
    EXPECT_DEBUG_DEATH(controller.fillSearchedList(QStringLiteral("a")), "not taken");
    EXPECT_DEBUG_DEATH(controller.fillProductSearchedList(QStringLiteral("a")), "not taken");
    EXPECT_DEBUG_DEATH(fireAndForget(controller.getItemsWithFutureRequest()), "not taken");
}

// The search bar has a pause of its own, before the controller's. Typing "tea" changes the text
// three times, yet the callback gets one call with the last text, and "t" and "te" are never
// handed over.
TEST(CustomSearchBar, HandsOverOnlyTheTextThatSettled) {
    ScopedDurationScale fast(0.1);
    QStringList settled;
    CustomSearchBar bar([&](const QString &text) { settled.append(text); });
    bar.show();
    EXPECT_EQ(bar.lineEdit()->placeholderText(), QStringLiteral("Search"));
    EXPECT_EQ(bar.height(), 40);
    QTest::keyClicks(bar.lineEdit(), QStringLiteral("tea"));
    EXPECT_TRUE(settled.isEmpty());
    ASSERT_TRUE(waitFor([&] { return !settled.isEmpty(); }, test::kAsyncTimeoutMs));
    // Waits well beyond the settling time to show that the same text is not handed over a second
    // time.
    QTest::qWait(scaledMs(durations().dropdownSettleMs) * 3);
    EXPECT_EQ(settled, QStringList{QStringLiteral("tea")});
}

// --- popup ------------------------------------------------------------------------------------

TEST(DropdownPlacement, OpensBelowWithRoomAndAboveOtherwise) {
    const SearchableDropdownSettings plain =
        SearchableDropdownSettings::of(SearchableDropdownVariant::standard);
    // Downwards the box starts 5 below the field: 100 + 40 + 5 = 145. Upwards it ends 5 below the
    // field's top edge and so overlaps the field slightly: 900 + 5 - 350 = 555.
    struct Case {
        QRect field;
        bool upward;
        QRect box;
    };
    // Window 1000 high: the box is 350 high; below the field needs more than 350 free.
    const Case cases[] = {
        {QRect(20, 100, 300, 40), false, QRect(20, 145, 300, 350)},
        // 351 below: downwards, but the room of 1 less the gap of 5 is below zero, so the box sits
        // on the window's bottom edge.
        {QRect(20, 609, 300, 40), false, QRect(20, 650, 300, 350)},
        {QRect(20, 610, 300, 40), true, QRect(20, 265, 300, 350)}, // exactly 350 below: upwards
        {QRect(20, 900, 300, 40), true, QRect(20, 555, 300, 350)},
    };
    for (const Case &c : cases) {
        // The placement is worked out from the window size, the field and the settings alone, so
        // it can be checked without a widget on screen.
        const DropdownPlacement placement = DropdownPlacement::place(QSize(1400, 1000), c.field, plain);
        EXPECT_EQ(placement.upward, c.upward) << c.field.y();
        EXPECT_EQ(placement.box, c.box) << c.field.y();
    }
    // The button's box reaches 120 further left with its right edge in line; the chip's is 300 wide.
    const QRect field(200, 100, 150, 40);
    // The field spans 200 to 350. For the button 200 - 120 = 80 is the left edge and 150 + 120 =
    // 270 the width, which leaves the right edge at 350.
    EXPECT_EQ(DropdownPlacement::place(QSize(1400, 1000), field,
                                       SearchableDropdownSettings::of(SearchableDropdownVariant::button))
                  .box,
              QRect(80, 145, 270, 350));
    EXPECT_EQ(
        DropdownPlacement::place(QSize(1400, 1000), field, SearchableDropdownSettings::of(SearchableDropdownVariant::chip))
            .box,
        QRect(200, 145, 300, 350));
}

TEST(DropdownPlacement, StaysInsideTheWindowSideways) {
    const SearchableDropdownSettings chip = SearchableDropdownSettings::of(SearchableDropdownVariant::chip);
    const SearchableDropdownSettings button = SearchableDropdownSettings::of(SearchableDropdownVariant::button);
    struct Case {
        QSize window;
        QRect field;
        // A reference, so the settings have to be named objects that outlive the table; a
        // temporary from of() would be gone when the rows are read.
        const SearchableDropdownSettings &settings;
        QRect box;
    };
    // The box keeps 5 free at each side. Right: 1440 - 300 - 5 = 1135. Left: 0 - 120 = -120
    // becomes 5. Too narrow: 200 - 5 - 5 = 190 wide. The vertical rule is untouched, so every box
    // starts at 145.
    const Case cases[] = {
        // The chip's 300 wide box from a field 100 from the right edge moves left, 5 from the edge.
        {{1440, 1000}, QRect(1340, 100, 80, 40), chip, QRect(1135, 145, 300, 350)},
        // Room enough: where the field is.
        {{1440, 1000}, QRect(1100, 100, 80, 40), chip, QRect(1100, 145, 300, 350)},
        // The button's box reaching left past the window's left edge starts 5 from it.
        {{1440, 1000}, QRect(0, 100, 150, 40), button, QRect(5, 145, 270, 350)},
        // A window narrower than the box: as wide as the window less its edges.
        {{200, 1000}, QRect(20, 100, 80, 40), chip, QRect(5, 145, 190, 350)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DropdownPlacement::place(c.window, c.field, c.settings).box, c.box) << c.field.x();
}

// Fixture for whole dropdowns in a window. The entries are read from the loader when a popup first
// opens, so a test may still change them after make(), up to that opening.
class DropdownPopupTest : public ::testing::Test {
protected:
    SearchableDropdown *make(SearchableDropdownVariant variant, int y = 100) {
        auto *dropdown =
            new SearchableDropdown(SearchableDropdownSettings::of(variant), loader.loader(), nullptr);
        dropdown->setHint(QStringLiteral("Select..."));
        dropdown->setOnChanged([this, dropdown](const std::optional<QString> &value) {
            changes.append(value.value_or(QStringLiteral("<none>")));
            // Notes whether the popup still exists while the callback runs. This is the only trace
            // of whether a variant closes before or after it reports the choice.
            popupOpenAtChange.push_back(dropdown->popup() != nullptr);
        });
        dropdown->setOnAdd([this](const QString &text) { added.append(text); });
        return host.place(dropdown, y);
    }

    ScopedDurationScale fast{0.05};
    test::DropdownWindow host;
    test::CountingLoader loader;
    QStringList changes;
    std::vector<bool> popupOpenAtChange;
    QStringList added;

    void SetUp() override {
        *loader.items = entriesOf({QStringLiteral("Tea"), QStringLiteral("Coffee"), QStringLiteral("Cocoa")});
    }
};

// The placement's box is the most room the popup may take; the card inside it shrinks to its rows.
// When opening downwards both start at 145, so the card loses height at its lower end.
TEST_F(DropdownPopupTest, OpensBelowWithTheSearchBarOnTop) {
    SearchableDropdown *dropdown = make(SearchableDropdownVariant::standard, 100);
    test::tap(dropdown);
    DropdownPopup *popup = dropdown->popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->placement().upward);
    EXPECT_EQ(popup->placement().box, QRect(20, 145, 300, 350));
    const QRect card = popup->cardGeometry();
    EXPECT_EQ(card.top(), 145);
    EXPECT_LT(popup->searchBar()->geometry().top(), popup->listView()->geometry().top());
    EXPECT_EQ(popup->content(), DropdownPopup::Content::list);
    EXPECT_EQ(test::rowTexts(popup), (QStringList{"Tea", "Coffee", "Cocoa"}));
    // Only as tall as the rows need, and so without a bar.
    EXPECT_LT(card.height(), 350);
    EXPECT_EQ(popup->listView()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(popup->listView()->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(popup->listView()->verticalScrollBar()->isVisible());
    // The search bar gets the focus on opening, so typing works without another tap.
    EXPECT_TRUE(popup->searchBar()->lineEdit()->hasFocus());
}

// An open popup follows its field when the window changes: a field moved by the window's new
// size takes the box along.
TEST_F(DropdownPopupTest, FollowsItsFieldWhenTheWindowChanges) {
    SearchableDropdown *dropdown = make(SearchableDropdownVariant::standard, 100);
    test::tap(dropdown);
    DropdownPopup *popup = dropdown->popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->placement().box, QRect(20, 145, 300, 350));
    // The window grows and its layout (here by hand) moves the field 60 right and 40 down.
    host.window.resize(500, 1000);
    // New box: 80 from the left, 140 + 40 + 5 = 185 from the top. In the 500 wide window its right
    // edge is at 380, so no sideways correction mixes into the result.
    dropdown->move(80, 140);
    TRY_COMPARE(popup->placement().box, QRect(80, 185, 300, 350));
    EXPECT_EQ(popup->cardGeometry().top(), 185);
}

TEST_F(DropdownPopupTest, OpensAboveWithTheFirstEntryNextToTheSearchBar) {
    // With the field at 800 less than 200 is left below it, well short of the 350 the box needs,
    // so it opens upwards.
    SearchableDropdown *dropdown = make(SearchableDropdownVariant::standard, 800);
    test::tap(dropdown);
    DropdownPopup *popup = dropdown->popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->placement().upward);
    const QRect card = popup->cardGeometry();
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the + 1. Opening upwards, the card keeps its lower end at the field and shrinks from the
    // top.
    EXPECT_EQ(card.bottom() + 1, 805); // ends 5 below the field's top edge
    // The search bar moves below the list so that it stays next to the field.
    EXPECT_GT(popup->searchBar()->geometry().top(), popup->listView()->geometry().top());
    // Upside down: the first entry is the lowest row.
    EXPECT_EQ(test::rowTexts(popup), (QStringList{"Cocoa", "Coffee", "Tea"}));
    // The index counts entries and not rows on screen: 0 is Tea, although Tea is drawn lowest.
    test::tapEntry(popup, 0);
    EXPECT_EQ(changes, QStringList{QStringLiteral("g-Tea")});
}

TEST_F(DropdownPopupTest, ChoosingKeepsTheEntryAndClearingBringsTheHintBack) {
    SearchableDropdown *dropdown = make(SearchableDropdownVariant::standard);
    EXPECT_EQ(dropdown->selectionText(), QStringLiteral("Select..."));
    EXPECT_FALSE(dropdown->showsClearIcon());
    test::tap(dropdown);
    test::tapEntry(dropdown->popup(), 1);
    EXPECT_EQ(changes, QStringList{QStringLiteral("g-Coffee")});
    EXPECT_EQ(dropdown->popup(), nullptr);
    EXPECT_EQ(dropdown->selectionText(), QStringLiteral("Coffee"));
    EXPECT_TRUE(dropdown->showsClearIcon());

    // Found by its object name, so a new name for the icon has to be carried over to these tests.
    auto *clear = dropdown->findChild<QAbstractButton *>(QStringLiteral("dropdownClearIcon"));
    ASSERT_NE(clear, nullptr);
    test::tap(clear);
    EXPECT_EQ(changes, (QStringList{"g-Coffee", "<none>"}));
    EXPECT_EQ(dropdown->selectionText(), QStringLiteral("Select..."));
    EXPECT_FALSE(dropdown->showsClearIcon());
    // A tap on the icon must not count as a tap on the field as well, which would open the popup.
    EXPECT_EQ(dropdown->popup(), nullptr);
}

TEST_F(DropdownPopupTest, ADisabledFieldIgnoresTapsButItsClearIconWorks) {
    SearchableDropdown *dropdown = make(SearchableDropdownVariant::standard);
    test::tap(dropdown);
    test::tapEntry(dropdown->popup(), 0);
    // The dropdown has a flag of its own because QWidget::setEnabled(false) would disable the
    // child widgets too, and the clear icon has to go on working.
    dropdown->setEnabledFlag(false);
    test::tap(dropdown);
    EXPECT_EQ(dropdown->popup(), nullptr);
    test::tap(dropdown->findChild<QAbstractButton *>(QStringLiteral("dropdownClearIcon")));
    EXPECT_EQ(changes, (QStringList{"g-Tea", "<none>"}));
}

TEST_F(DropdownPopupTest, EntriesLoadOnceAndEveryOpeningShowsTheWholeList) {
    SearchableDropdown *dropdown = make(SearchableDropdownVariant::standard);
    test::tap(dropdown);
    ASSERT_TRUE(test::search(dropdown->popup(), QStringLiteral("co")));
    // Without a record search this variant filters by label in the controller, so no store pause
    // follows the settled text.
    EXPECT_EQ(test::rowTexts(dropdown->popup()), (QStringList{"Coffee", "Cocoa"}));
    EXPECT_EQ(dropdown->controller().query(), QStringLiteral("co"));
    // A press outside the card closes the popup.
    QTest::mouseClick(dropdown->popup(), Qt::LeftButton, {}, QPoint(390, 990));
    ASSERT_EQ(dropdown->popup(), nullptr);

    // Reopening resets the search text and the filter but reuses the loaded entries, so the
    // loader's count stays at 1.
    test::tap(dropdown);
    EXPECT_EQ(test::rowTexts(dropdown->popup()).size(), 3);
    EXPECT_TRUE(dropdown->popup()->searchBar()->lineEdit()->text().isEmpty());
    EXPECT_EQ(*loader.calls, 1);
    // The key goes to the line edit, which holds the focus, and still has to close the popup.
    QTest::keyClick(dropdown->popup()->searchBar()->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(dropdown->popup(), nullptr);
}

// Text that settles while the load runs is not kept for later. When the entries arrive both are
// shown, although the search bar still reads "tea", which would match just one.
TEST(DropdownPopupLoading, TextTypedBeforeTheEntriesArriveDoesNotFilterThem) {
    ScopedDurationScale fast(0.05);
    test::DropdownWindow host;
    test::GatedLoader gated;
    gated.items = entriesOf({QStringLiteral("Tea"), QStringLiteral("Coffee")});
    auto *dropdown =
        host.place(new SearchableDropdown(SearchableDropdownSettings::of(SearchableDropdownVariant::standard),
                                          gated.loader()),
                   100);
    test::tap(dropdown);
    DropdownPopup *popup = dropdown->popup();
    EXPECT_EQ(popup->content(), DropdownPopup::Content::progress);
    ASSERT_TRUE(test::search(popup, QStringLiteral("tea")));
    EXPECT_EQ(popup->content(), DropdownPopup::Content::progress);
    gated.open();
    ASSERT_TRUE(
        waitFor([&] { return popup->content() == DropdownPopup::Content::list; }, test::kAsyncTimeoutMs));
    EXPECT_EQ(test::rowTexts(popup), (QStringList{"Tea", "Coffee"}));
    // The next settled text filters.
    ASSERT_TRUE(test::search(popup, QStringLiteral("cof")));
    EXPECT_EQ(test::rowTexts(popup), QStringList{QStringLiteral("Coffee")});
}

TEST(DropdownPopupLoading, AProgressRowEndsTheListWhileAReloadRuns) {
    test::DropdownWindow host;
    test::GatedLoader gated;
    gated.items = entriesOf({QStringLiteral("Tea")});
    // Declared after the host and so destroyed before it. That is why the dropdown is deleted by
    // hand further down, while the controller it uses still exists.
    SearchableDropdownController controller;
    auto *dropdown =
        host.place(new SearchableDropdown(SearchableDropdownSettings::of(SearchableDropdownVariant::standard),
                                          gated.loader(), nullptr, &controller),
                   100);
    test::tap(dropdown);
    gated.open();
    ASSERT_TRUE(waitFor([&] { return controller.loadStatus() == SearchableDropdownStatus::loaded; },
                        test::kAsyncTimeoutMs));
    // A reload keeps the old entries on show. The model then has two rows, Tea at 0 and the busy
    // row at 1, and goes back to one when the load ends.
    fireAndForget(controller.getItemsWithFutureRequest());
    DropdownPopup *popup = dropdown->popup();
    EXPECT_EQ(popup->model()->rowCount(), 2);
    EXPECT_TRUE(popup->model()->index(1).data(DropdownEntryRoles::busyRow).toBool());
    gated.open();
    ASSERT_TRUE(waitFor([&] { return controller.loadStatus() == SearchableDropdownStatus::loaded; },
                        test::kAsyncTimeoutMs));
    EXPECT_EQ(popup->model()->rowCount(), 1);
    delete dropdown; // the outside controller outlives it and is not disposed by it
    // The dropdown takes itself out of the controller when it dies, so a controller that lives on
    // holds no dangling field.
    EXPECT_EQ(controller.field(), nullptr);
}

TEST_F(DropdownPopupTest, TheAddTileReadsTheSearchTextAndClearsWhatItMust) {
    SearchableDropdown *dropdown = make(SearchableDropdownVariant::standard);
    dropdown->setAllowAdd(true);
    test::tap(dropdown);
    test::tapEntry(dropdown->popup(), 0);
    // Forgets the pick of Tea, so that the later check for no changes covers the add tile alone.
    changes.clear();
    test::tap(dropdown);
    DropdownPopup *popup = dropdown->popup();
    ASSERT_TRUE(test::search(popup, QStringLiteral("Milk")));
    ASSERT_EQ(popup->content(), DropdownPopup::Content::addTile);
    EXPECT_EQ(popup->addTile()->text(), QStringLiteral("Add \"Milk\"..."));

    *loader.items = entriesOf({QStringLiteral("Tea"), QStringLiteral("Milk")});
    // Adding drops both entries and choice, because the new record is not among the entries loaded
    // so far. The next opening then finds none and loads again.
    test::tap(popup->addTile());
    EXPECT_EQ(added, QStringList{QStringLiteral("Milk")});
    EXPECT_EQ(dropdown->popup(), popup); // stays open
    EXPECT_FALSE(dropdown->controller().items());
    EXPECT_FALSE(dropdown->controller().chosenItem());
    EXPECT_TRUE(changes.isEmpty()); // cleared without telling onChanged
    EXPECT_EQ(dropdown->selectionText(), QStringLiteral("Select..."));
    // Without entries, further text does not filter until the next opening loads again.
    ASSERT_TRUE(test::search(popup, QStringLiteral("Tea")));
    EXPECT_EQ(popup->content(), DropdownPopup::Content::addTile);
    dropdown->closePopup();
    test::tap(dropdown);
    // Three openings, two loads: the first loads, the second reuses the entries, and the third
    // loads again because the add tile had cleared them.
    EXPECT_EQ(*loader.calls, 2);
    EXPECT_EQ(test::rowTexts(dropdown->popup()), (QStringList{"Tea", "Milk"}));
}

TEST_F(DropdownPopupTest, AnEmptyListOffersTheAddTileOrItsEmptyText) {
    // Gives the optional an empty list, so the load succeeds with nothing in it. Left without a
    // value, the load would count as unfinished and the popup would show progress.
    loader.items->emplace();
    SearchableDropdown *withAdd = make(SearchableDropdownVariant::standard);
    withAdd->setAllowAdd(true);
    test::tap(withAdd);
    ASSERT_EQ(withAdd->popup()->content(), DropdownPopup::Content::addTile);
    EXPECT_EQ(withAdd->popup()->addTile()->text(), QStringLiteral("Add \"\"..."));
    withAdd->closePopup();

    struct Case {
        SearchableDropdownVariant variant;
        QString text;
    };
    // None of these variants has adding allowed here, so an empty list falls to the variant's own
    // text.
    const Case cases[] = {
        {SearchableDropdownVariant::standard, QStringLiteral("No result")},
        {SearchableDropdownVariant::clearableProduct, QStringLiteral("No result")},
        {SearchableDropdownVariant::openProduct, QStringLiteral("No result")},
        {SearchableDropdownVariant::productPromo, QStringLiteral("No result")},
        {SearchableDropdownVariant::product, QStringLiteral("No result")},
        {SearchableDropdownVariant::button, QStringLiteral("No stored sales")},
        {SearchableDropdownVariant::chip, QStringLiteral("No categories")},
    };
    for (const Case &c : cases) {
        SearchableDropdown *dropdown = make(c.variant, 300);
        // Opens the popup directly. Button and chip have a control of their own to tap, so one tap
        // helper on the dropdown would not suit every row.
        dropdown->showDropdownDialog();
        ASSERT_EQ(dropdown->popup()->content(), DropdownPopup::Content::emptyText) << int(c.variant);
        EXPECT_EQ(dropdown->popup()->emptyLabel()->text(), c.text);
        delete dropdown;
    }
    // These two offer the add tile without setAllowAdd().
    for (SearchableDropdownVariant always :
         {SearchableDropdownVariant::clearable, SearchableDropdownVariant::customerClearable}) {
        SearchableDropdown *dropdown = make(always, 300);
        dropdown->showDropdownDialog();
        EXPECT_EQ(dropdown->popup()->content(), DropdownPopup::Content::addTile) << int(always);
        delete dropdown;
    }
}

TEST_F(DropdownPopupTest, TheCustomerAddTileOnlyCallsOnAdd) {
    SearchableDropdown *dropdown = make(SearchableDropdownVariant::customerClearable);
    // A store without records: whatever is typed finds nothing, which brings up the add tile.
    auto search = std::make_shared<test::FakeRecordSearch>(std::vector<std::pair<QString, QString>>{});
    dropdown->setRecordSearch(search);
    test::tap(dropdown);
    DropdownPopup *popup = dropdown->popup();
    ASSERT_TRUE(test::search(popup, QStringLiteral("Ann")));
    // The settled text starts the store search, which has a pause of its own, so the content
    // changes later than search() returns.
    ASSERT_TRUE(
        waitFor([&] { return popup->content() == DropdownPopup::Content::addTile; }, test::kAsyncTimeoutMs));
    test::tap(popup->addTile());
    EXPECT_EQ(added, QStringList{QStringLiteral("Ann")});
    EXPECT_TRUE(dropdown->controller().items()); // still loaded: the search keeps working
    EXPECT_EQ(dropdown->popup(), popup);
    *loader.items = entriesOf({QStringLiteral("Other")});
    dropdown->closePopup();
    test::tap(dropdown);
    // Unlike the standard variant's add tile, this one leaves the entries in place. Reopening does
    // not ask the loader again, even though its items have changed since.
    EXPECT_EQ(*loader.calls, 1);
}

// What tapping the first entry does, variant by variant.
TEST_F(DropdownPopupTest, ChooseModeOfEveryVariant) {
    // The three flags are independent. clearableProduct closes before it reports and openProduct
    // stays open throughout, while the others are open during the report and closed after it.
    struct Case {
        SearchableDropdownVariant variant;
        bool stillOpen;
        bool openDuringOnChanged;
        bool keepsChoice;
    };
    const Case cases[] = {
        {SearchableDropdownVariant::standard, false, true, true},
        {SearchableDropdownVariant::clearable, false, true, false},
        {SearchableDropdownVariant::customerClearable, false, true, false},
        {SearchableDropdownVariant::clearableProduct, false, false, false},
        {SearchableDropdownVariant::openProduct, true, true, false},
        {SearchableDropdownVariant::productPromo, false, true, false},
        {SearchableDropdownVariant::product, false, true, true},
        {SearchableDropdownVariant::button, false, true, false},
        {SearchableDropdownVariant::chip, false, true, false},
    };
    for (const Case &c : cases) {
        changes.clear();
        popupOpenAtChange.clear();
        SearchableDropdown *dropdown = make(c.variant);
        dropdown->showDropdownDialog();
        ASSERT_NE(dropdown->popup(), nullptr);
        test::tapEntry(dropdown->popup(), 1);
        EXPECT_EQ(changes, QStringList{QStringLiteral("g-Coffee")}) << int(c.variant);
        EXPECT_EQ(dropdown->popup() != nullptr, c.stillOpen) << int(c.variant);
        // The braces make a list with one element, whereas round brackets would be read as a size.
        // Comparing the whole list also proves that the callback ran exactly once.
        EXPECT_EQ(popupOpenAtChange, std::vector<bool>{c.openDuringOnChanged}) << int(c.variant);
        EXPECT_EQ(dropdown->controller().chosenItem().has_value(), c.keepsChoice) << int(c.variant);
        // Button and chip show a title instead of the selection, so the text is checked for the
        // two field forms alone. A variant that does not keep its choice goes back to the hint.
        const bool field = dropdown->settings().closedForm == DropdownClosedForm::field;
        if (field || dropdown->settings().closedForm == DropdownClosedForm::hintField) {
            EXPECT_EQ(dropdown->selectionText(),
                      c.keepsChoice ? QStringLiteral("Coffee") : QStringLiteral("Select..."));
        }
        // The next variant is placed at the same spot, so this one has to go first.
        delete dropdown;
    }
}

TEST_F(DropdownPopupTest, AnOpenProductPopupTakesSeveralPicksWithItsSearchUnchanged) {
    SearchableDropdown *dropdown = make(SearchableDropdownVariant::openProduct);
    auto search = std::make_shared<test::FakeRecordSearch>(
        std::vector<std::pair<QString, QString>>{{"g-Coffee", "Coffee"}, {"g-Cocoa", "Cocoa"}});
    dropdown->setRecordSearch(search);
    test::tap(dropdown);
    DropdownPopup *popup = dropdown->popup();
    ASSERT_TRUE(test::search(popup, QStringLiteral("co")));
    ASSERT_TRUE(waitFor([&] { return test::rowTexts(popup).size() == 2; }, test::kAsyncTimeoutMs));
    EXPECT_EQ(search->calls, QStringList{QStringLiteral("productsWithVariants:co")});
    // The indexes refer to the filtered list: 0 and 1 are Coffee and Cocoa, while in the full list
    // they would be Tea and Coffee. The second tap works because the first pick left the filter
    // alone.
    test::tapEntry(popup, 0);
    test::tapEntry(popup, 1);
    EXPECT_EQ(changes, (QStringList{"g-Coffee", "g-Cocoa"}));
    EXPECT_EQ(dropdown->popup(), popup);
    EXPECT_EQ(popup->searchBar()->lineEdit()->text(), QStringLiteral("co"));
    EXPECT_EQ(test::rowTexts(popup), (QStringList{"Coffee", "Cocoa"}));
}

TEST_F(DropdownPopupTest, ButtonAndChipForms) {
    SearchableDropdown *button = make(SearchableDropdownVariant::button, 100);
    // The cast gives null for any other class, so the ASSERT after it also pins which kind of
    // button the variant uses.
    auto *control = qobject_cast<VSecondaryButton *>(button->closedControl());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->text(), QStringLiteral("Retrieve Sale"));
    test::tap(control);
    ASSERT_NE(button->popup(), nullptr);
    // The box reaches 120 further left than the button, but not past the window's edges: it
    // starts 5 from the left one and is no wider than the window less 5 each side.
    ASSERT_LT(control->mapTo(&host.window, QPoint()).x() - 120, 0);
    EXPECT_EQ(button->popup()->placement().box.left(), 5);
    EXPECT_EQ(button->popup()->placement().box.width(), std::min(control->width() + 120, host.window.width() - 10));
    // The pick also closes this popup, so it does not lie over the chip that is tapped next. The
    // button keeps its title because it does not show a choice.
    test::tapEntry(button->popup(), 0);
    EXPECT_EQ(control->text(), QStringLiteral("Retrieve Sale"));

    SearchableDropdown *chip = make(SearchableDropdownVariant::chip, 500);
    chip->setChipTitle(QStringLiteral("Drinks"));
    auto *chipControl = qobject_cast<VChipButton *>(chip->closedControl());
    ASSERT_NE(chipControl, nullptr);
    EXPECT_EQ(chipControl->text(), QStringLiteral("Drinks"));
    EXPECT_FALSE(chipControl->isSelected());
    // Whether the chip looks selected is set from outside and does not follow from a choice made
    // in its list.
    chip->setChipActive(true);
    EXPECT_TRUE(chipControl->isSelected());
    EXPECT_LT(chipControl->width(), chip->width()); // at its own width, on the left
    test::tap(chipControl);
    ASSERT_NE(chip->popup(), nullptr);
    // The popup's width is fixed for this variant and does not follow the narrower chip.
    EXPECT_EQ(chip->popup()->placement().box.width(), 300);
}

} // namespace
} // namespace vantro

namespace {
// Whether the picture holds the colour (its alpha over the picture's background aside) in a few
// pixels at least: a drawn text's strokes.
bool drawsIn(const QImage &picture, const QColor &colour) {
    // A pixel counts when its three channel differences add up to 12 or less: 4 off in each
    // channel still counts, 5, 4 and 4 does not. Smoothed edges blend into the background and drop
    // out, so five hits come from the core of the strokes.
    int hits = 0;
    const QColor solid(colour.red(), colour.green(), colour.blue());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            if (std::abs(pixel.red() - solid.red()) + std::abs(pixel.green() - solid.green()) +
                    std::abs(pixel.blue() - solid.blue()) <= 12)
                ++hits;
        }
    return hits >= 5;
}
} // namespace

// A hint that asks for a choice is drawn as an input's hint; one that names what stands chosen (a
// user's name, "All Stores") is drawn as a value.
// The till's search fields (closed as a hint field) draw their hints as hints too.
TEST(DropdownLook, APromptHintIsDrawnAsAHintAndANamedChoiceAsAValue) {
    const Theme &theme = ThemeService::current();
    for (const SearchableDropdownVariant variant :
         {SearchableDropdownVariant::standard, SearchableDropdownVariant::clearableProduct,
          SearchableDropdownVariant::customerClearable}) {
        SCOPED_TRACE(int(variant));
        test::DropdownWindow host;
        // The gate is never opened and no popup is shown: the closed field alone is drawn, with
        // nothing chosen, so the hint is the text on show.
        test::GatedLoader gated;
        auto *dropdown = host.place(new SearchableDropdown(SearchableDropdownSettings::of(variant), gated.loader()), 100);
        // The flag says whether the text asks for a choice. Nothing else changes between the
        // rounds, so the dropdown has to tell the two kinds apart by the hint's text itself.
        for (const auto &[text, prompt] : std::vector<std::pair<QString, bool>>{
                 {QStringLiteral("Select..."), true},
                 {QStringLiteral("Search Products by Name, SKU, Category, Brand, Tags..."), true},
                 {QStringLiteral("Search Customers by Name, Email, Phone Number..."), true},
                 {QStringLiteral("All Stores"), false},
                 {QStringLiteral("Thandi Nkosi"), false}}) {
            SCOPED_TRACE(text.toStdString());
            dropdown->setHint(text);
            // The text's part of the field, left of the arrow.
            const QImage whole = dropdown->grab().toImage();
            // Cuts by a share of the grabbed image, for instance 180 of 300, so it holds for any
            // pixel ratio. The arrow has to stay out, because its pixels could be taken for text.
            const QImage picture = whole.copy(0, 0, whole.width() * 6 / 10, whole.height());
            // A value is drawn in the theme's onSurface colour. For a prompt that colour must not
            // turn up, which shows that the hint has a different one.
            EXPECT_EQ(drawsIn(picture, theme.onSurface), !prompt);
        }
    }
}
