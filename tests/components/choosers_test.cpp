// The record multi-selects writing straight back to their stores, the category chip and the plain
// dropdowns, over real boxes in a temporary directory.
#include "blocs/promotion_bloc.h"
#include "blocs/receipt_printer_bloc.h"
#include "components/record_choosers.h"
#include "components/searchable_dropdown/picker_rows.h"
#include "models/community.h"
#include "models/promotion.h"
#include "models/receipt_printer.h"
#include "models/v_category.h"
#include "picker_fixture.h"

#include <QListView>
#include <QSignalSpy>

using namespace vantro;

namespace {

// Fills the boxes, places a chooser on the window and reads its choices back from the record it
// was given. The initial selection is applied late, so a test calls settle() after creating a
// multi-select or switching its record, and before checking chips or writes.
class ChooserTest : public test::PickerTest {
protected:
    // The returned pointer is the one handed to the chooser, so a test sees its writes on the
    // record directly. The two lists are moved into the record.
    std::shared_ptr<Promotion> storePromotion(const QString &guid, std::optional<QStringList> customers,
                                              std::optional<QStringList> sites = std::nullopt) {
        auto promotion = test::makeRecord<Promotion>([&](Promotion &p) {
            p.guid = guid;
            p.internalLinks = std::move(customers);
            p.sguids = std::move(sites);
        });
        box<Promotion>("promotionBox").add(promotion);
        return promotion;
    }
    // The type decides whether a community is offered as a customer: in the test below "0" and "2"
    // are, "1" is not.
    void storeCommunity(const char *guid, const char *name, const char *type, bool deleted = false) {
        box<Community>("communityBox").add(test::makeRecord<Community>([&](Community &c) {
            c.guid = QString::fromLatin1(guid);
            c.name = QString::fromLatin1(name);
            c.type = QString::fromLatin1(type);
            if (deleted)
                c.deletedAt = QDateTime::currentDateTime();
        }));
    }
    void storeSite(const char *guid, std::optional<QString> name) {
        box<Site>("siteBox").add(test::makeRecord<Site>([&](Site &s) {
            s.guid = QString::fromLatin1(guid);
            s.name = std::move(name);
        }));
    }
    // Lets the deferred initial selection run.
    static void settle() { QTest::qWait(20); }
    // Lists what is offered, chosen or not, in the controller's order. The index passed to
    // toggle() counts in this same order.
    static QStringList labels(VMultiSelectDropdown &chooser) {
        QStringList texts;
        for (const auto &entry : chooser.controller().entries())
            texts.append(entry.label);
        return texts;
    }

    test::DropdownWindow window;
};

TEST_F(ChooserTest, PromotionCustomersOfferLiveCustomersAndShowTheStoredOnesWithoutWriting) {
    storeCommunity("c-1", "Ann", "0");
    storeCommunity("s-1", "Acme Supplies", "1");
    storeCommunity("c-gone", "Gone", "0", true);
    storeCommunity("c-2", "Bob", "2");
    // c-old has no community in the box, so the promotion starts with one identifier that can be
    // resolved and one that cannot.
    auto promotion = storePromotion(QStringLiteral("p-1"), QStringList{QStringLiteral("c-2"), QStringLiteral("c-old")});
    // Counts the store's change signals, so that a write made merely by showing the stored
    // selection would be noticed.
    QSignalSpy writes(&registry->get<PromotionBloc>(), &Bloc::changed);

    auto *chooser = window.place(new VDropMultiPromoCustomers(*registry, promotion), 40);
    settle();
    // The community of type "1" and the deleted one are left out.
    EXPECT_EQ(labels(*chooser), (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")}));
    // The identifier that left the box is not shown.
    EXPECT_EQ(chooser->chipTexts(), QStringList{QStringLiteral("Bob")});
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(promotion->internalLinks, (QStringList{QStringLiteral("c-2"), QStringLiteral("c-old")}));

    // The next change rewrites the list without it.
    chooser->controller().toggle(0);
    // The written list follows the order of the entries, not the order of choosing: Ann's c-1
    // comes before c-2, although Bob was selected first.
    EXPECT_EQ(promotion->internalLinks, (QStringList{QStringLiteral("c-1"), QStringLiteral("c-2")}));
    EXPECT_EQ(chooser->chipTexts(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")}));
    // Unselecting the last chip writes an empty list.
    test::tap(chooser->chipCloseMark(0));
    // Closing Ann's chip moved Bob's to index 0, so the same index is tapped again.
    test::tap(chooser->chipCloseMark(0));
    EXPECT_EQ(promotion->internalLinks, QStringList());
    EXPECT_EQ(chooser->chipTexts(), QStringList());
    // The clear mark exists only while something is selected.
    EXPECT_EQ(chooser->clearMark(), nullptr);
    // One write for the toggle and one for each of the two closed chips; showing the selection
    // added none.
    EXPECT_EQ(writes.count(), 3);
    // Removes the chooser while the window, the record and the boxes it works on are still there.
    delete chooser;
}

TEST_F(ChooserTest, SwitchingPromotionsShowsTheNewSitesAndLeavesBothStoredListsAlone) {
    storeSite("s-1", QStringLiteral("Main"));
    // A site without a name is still offered and gets the label "Unknown Site".
    storeSite("s-2", std::nullopt);
    auto first = storePromotion(QStringLiteral("p-1"), std::nullopt, QStringList{QStringLiteral("s-1")});
    auto second = storePromotion(QStringLiteral("p-2"), std::nullopt, QStringList{QStringLiteral("s-2")});
    QSignalSpy writes(&registry->get<PromotionBloc>(), &Bloc::changed);
    auto *chooser = window.place(new VDropMultiPromoSites(*registry, first), 40);
    settle();
    EXPECT_EQ(chooser->chipTexts(), QStringList{QStringLiteral("Main")});
    // The new selection is applied late as well, hence the second settle().
    chooser->setPromotion(second);
    settle();
    EXPECT_EQ(chooser->chipTexts(), QStringList{QStringLiteral("Unknown Site")});
    // Replacing one selection by another could easily be taken for a user's change. These checks
    // show that s-1 is not carried into the second promotion and that neither list is rewritten.
    EXPECT_EQ(first->sguids, QStringList{QStringLiteral("s-1")});
    EXPECT_EQ(second->sguids, QStringList{QStringLiteral("s-2")});
    EXPECT_EQ(writes.count(), 0);

    // The clear mark unselects all at once and writes the new promotion only.
    test::tap(chooser->clearMark());
    EXPECT_EQ(second->sguids, QStringList());
    // The chooser no longer holds on to the promotion it was created with.
    EXPECT_EQ(first->sguids, QStringList{QStringLiteral("s-1")});
    delete chooser;
}

TEST_F(ChooserTest, KitchenCategoriesWriteThroughThePrinterStoreFromTheList) {
    for (const auto &[guid, name] : {std::pair{"k-1", "Drinks"}, std::pair{"k-2", "Food"}})
        box<VCategory>("categoryBox").add(test::makeRecord<VCategory>([&](VCategory &c) {
            c.guid = QString::fromLatin1(guid);
            c.name = QString::fromLatin1(name);
        }));
    // Has neither guid nor name. It is offered last, as "Unknown Category", and serves the final
    // step of this test.
    box<VCategory>("categoryBox").add(test::makeRecord<VCategory>([](VCategory &) {}));
    auto printer = test::makeRecord<ReceiptPrinter>([](ReceiptPrinter &p) {
        p.guid = QStringLiteral("printer");
        // Starts as an empty list rather than an unset one, so the check after settling compares
        // with a known value.
        p.kitchenPrinterCategories = QStringList();
    });
    box<ReceiptPrinter>("receiptPrinterBox").add(printer);
    auto *chooser = window.place(new VDropMultiCategories(*registry, printer), 40);
    settle();
    EXPECT_EQ(labels(*chooser),
              (QStringList{QStringLiteral("Drinks"), QStringLiteral("Food"), QStringLiteral("Unknown Category")}));
    EXPECT_EQ(chooser->chipTexts(), QStringList());
    EXPECT_EQ(printer->kitchenPrinterCategories, QStringList());

    test::tap(chooser);
    ASSERT_NE(chooser->list(), nullptr);
    // Typed in capitals to show that the search ignores case: FOO finds Food.
    QTest::keyClicks(chooser->list()->searchBox(), QStringLiteral("FOO"));
    // These numbers are positions in the full list of entries, so Food is 1 even when it is the
    // only row shown.
    ASSERT_EQ(chooser->list()->shownRows(), std::vector<int>{1});
    QListView *list = chooser->list()->listView();
    // The view's own model counts just the filtered rows, so the same Food is row 0 here.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    EXPECT_EQ(printer->kitchenPrinterCategories, QStringList{QStringLiteral("k-2")});
    // The controller counts in the unfiltered order whatever the search shows, so 2 is the
    // category without a name.
    chooser->controller().toggle(2);
    // A missing guid is written as an empty string, not skipped, so the list keeps one element for
    // each chosen category.
    EXPECT_EQ(printer->kitchenPrinterCategories, (QStringList{QStringLiteral("k-2"), QString()}));
    delete chooser;
}

// Needs no fixture, because these helpers work on the records passed in and read no box.
TEST(ChooserEntries, CategoryChipEntriesAndUserNames) {
    std::vector<std::shared_ptr<VCategory>> categories;
    for (const std::optional<QString> &name :
         {std::optional<QString>(QStringLiteral("bakery")), std::optional<QString>(QStringLiteral("Drinks")),
          std::optional<QString>()}) {
        categories.push_back(test::makeRecord<VCategory>([&](VCategory &c) {
            c.guid = name.value_or(QStringLiteral("none"));
            c.name = name;
            // Six hex digits without a leading hash sign, the form the tile colour is read from
            // below.
            c.color = QStringLiteral("FF0000");
        }));
    }
    const DropdownItems entries = chooser_entries::chipCategories(categories);
    // Character-code order: the empty label, then upper case, then lower case.
    EXPECT_EQ(test::labelsOf(entries), (QStringList{QString(), QStringLiteral("Drinks"), QStringLiteral("bakery")}));
    // The nameless category keeps an empty label for sorting but shows "Categories" in its place.
    EXPECT_EQ(entries[0].shownText(), QStringLiteral("Categories"));
    // The entry's value is the category's name, not its guid; for this record the two are the same
    // text.
    EXPECT_EQ(entries[1].value, QStringLiteral("Drinks"));
    EXPECT_EQ(entries[1].data.value<PickerRow>().tileColor, QColor(0xFF, 0, 0));

    struct Case {
        std::optional<QString> fname, sname;
        const char *name, *initials;
    };
    // The space appears only when both parts are present, so "Lee" alone has none in front. The
    // full name keeps its case while the initials are raised: "ann lee" gives AL. With no name at
    // all the initials fall back to a question mark.
    for (const Case &c : {Case{QStringLiteral("ann"), QStringLiteral("lee"), "ann lee", "AL"},
                          Case{std::nullopt, QStringLiteral("Lee"), "Lee", "L"},
                          Case{QStringLiteral("Ann"), QString(), "Ann", "A"},
                          Case{std::nullopt, std::nullopt, "", "?"}}) {
        User user;
        user.fname = c.fname;
        user.sname = c.sname;
        EXPECT_EQ(chooser_entries::userFullName(user), QString::fromLatin1(c.name));
        EXPECT_EQ(chooser_entries::userInitials(user), QString::fromLatin1(c.initials));
    }
}

// These dropdowns hand the choice to a callback and leave storing it to the caller, so each part
// checks what the callback received.
TEST_F(ChooserTest, ChipAndPlainDropdownsPassTheChoiceAndKeepNoneThemselves) {
    auto drinks = test::makeRecord<VCategory>([](VCategory &c) {
        c.guid = QStringLiteral("k-1");
        c.name = QStringLiteral("Drinks");
    });
    QStringList chosen;
    auto *chip = window.place(new VDropdownChipCategories(QStringLiteral("Categories"),
                                                          test::fixedLoader<VCategory>({drinks}),
                                                          [&chosen](const QString &guid) { chosen.append(guid); },
                                                          false),
                              40);
    SearchableDropdown &dropdown = chip->dropdown();
    EXPECT_EQ(dropdown.selectionText(), QStringLiteral("Categories"));
    dropdown.showDropdownDialog();
    // The entries come from a loader and the popup may not show them yet. The wait tests the popup
    // for null before asking for its content, and tapping sooner would find no entry.
    ASSERT_TRUE(test::waitFor(
        [&dropdown] {
            return dropdown.popup() && dropdown.popup()->content() == DropdownPopup::Content::list;
        },
        test::kAsyncTimeoutMs));
    test::tapEntry(dropdown.popup(), 0);
    // The callback gets the category's guid, although the entry is shown by its name.
    EXPECT_EQ(chosen, QStringList{QStringLiteral("k-1")});
    // Nothing stays chosen after the tap, so the chip does not remember the category by itself.
    EXPECT_FALSE(dropdown.controller().chosenItem().has_value());

    QStringList plainValues;
    // The first argument is a value, not a text or an index: "b" is looked up in the pairs and
    // shows "Sales".
    auto *plain = window.place(new VDropdownPlain(QStringLiteral("b"), {{"a", "All"}, {"b", "Sales"}},
                                                  [&plainValues](const QString &v) { plainValues.append(v); }),
                               100);
    EXPECT_EQ(plain->currentText(), QStringLiteral("Sales"));
    // Emits the signal a user's pick would cause. Index 0 is turned back into its value, "a", for
    // the callback.
    Q_EMIT plain->activated(0);
    EXPECT_EQ(plainValues, QStringList{QStringLiteral("a")});

    auto ann = test::makeRecord<User>([](User &u) {
        u.fname = QStringLiteral("Ann");
        u.sname = QStringLiteral("Lee");
    });
    auto nameless = test::makeRecord<User>([](User &) {});
    std::vector<std::shared_ptr<User>> picked;
    auto *users = window.place(new VDropdownPlainUsers(nameless, {ann, nameless},
                                                       [&picked](std::shared_ptr<User> u) { picked.push_back(u); }),
                               160);
    // The starting user is found in the list by the record itself, which works even though this
    // one has no name to match.
    EXPECT_EQ(users->currentIndex(), 1);
    EXPECT_EQ(users->itemData(0).toString(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(users->itemData(1).toString(), QString());
    // A user without a name still gets an avatar picture.
    EXPECT_FALSE(users->avatarOf(1).isNull());
    Q_EMIT users->activated(0);
    ASSERT_EQ(picked.size(), 1u);
    // Compares pointers: the callback receives the very record that was passed in, not a copy.
    EXPECT_EQ(picked[0], ann);
}

} // namespace
