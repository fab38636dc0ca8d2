// The categories list and editor over a signed-in till's stores and the stand-in back end: the
// colour code both ways and the block picker, the list's texts and rights, a new category held in
// the editor until Add, write-as-typed edits of a stored one, saving and the soft delete.
#include "blocs/category_bloc.h"
#include "catalogue/categories_manage_screen.h"
#include "catalogue/category_editor_screen.h"
#include "catalogue/v_table_categories.h"
#include "components/color_block_picker.h"
#include "components/v_switch.h"
#include "components/v_text_fields.h"
#include "manage/editor_frame.h"
#include "manage/list_frame.h"
#include "manage/manage_fixture.h"
#include "models/v_category.h"
#include "net/flavor.h"
#include "support/wait.h"

#include <QLabel>
#include <QTimer>
#include <QUuid>

using namespace vantro;

namespace {

// Fixture for the categories screens. Records go straight into the till's category box, screens
// are shown in the fixture's stack, and controls are found there by object name. The two callbacks
// leave their traces in selected and backs, which the tests read instead of a real navigation.
class CategoriesTest : public test::ManageFixture {
protected:
    // A list still refreshing would go on using the stores that the base class takes down, so the
    // wait comes first. The pointer is tested again inside the wait because the screen may be
    // deleted meanwhile.
    void TearDown() override {
        if (m_list) {
            EXPECT_TRUE(test::waitFor([this] { return !m_list || !m_list->isRefreshing(); }, 20000));
        }
        ManageFixture::TearDown();
    }

    // The defaults describe a record the back end has already accepted: a creation time and both
    // sync flags set. The returned pointer is the one handed to the box, so a test can watch an
    // editor's writes on it.
    std::shared_ptr<VCategory> storeCategory(const QString &guid, std::optional<QString> name,
                                             const std::function<void(VCategory &)> &more = {}) {
        auto category = test::makeRecord<VCategory>([&](VCategory &c) {
            c.guid = guid;
            c.cguid = QStringLiteral("c1");
            c.name = name;
            c.color = QStringLiteral("2196F3");
            c.live = QStringLiteral("1");
            c.createdAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
            c.isSynced = true;
            c.isUploaded = true;
            // Runs after the defaults so that a test can override them. The check is needed
            // because calling an empty std::function throws.
            if (more)
                more(c);
        });
        box<VCategory>(QStringLiteral("categoryBox")).add(category);
        return category;
    }
    std::vector<std::shared_ptr<VCategory>> stored() {
        return box<VCategory>(QStringLiteral("categoryBox")).values();
    }

    // Row taps and the Add control both end in the first callback. Add passes a null category,
    // which is why selected may hold null entries.
    CategoriesManageScreen &openList(int width = 1400) {
        auto *screen = new CategoriesManageScreen(
            *context, [this](const std::shared_ptr<VCategory> &category) { selected.push_back(category); },
            [] {});
        m_list = screen;
        return *show(screen, width);
    }
    // A null category opens the editor on a new one. The default width gives the wide layout;
    // tests pass 560 to get the compact one, whose buttons have other names.
    CategoryEditorScreen &openEditor(std::shared_ptr<VCategory> category, int width = 1400) {
        return *show(new CategoryEditorScreen(
                         *context, std::move(category), [] {}, [this] { ++backs; }),
                     width);
    }
    // Names in the order shown. A category without a name becomes a visible marker instead of
    // dropping out, so positions still match the rows.
    QStringList shownNames() const {
        QStringList names;
        for (const auto &category : m_list->shownCategories())
            names << category->name.value_or(QStringLiteral("<none>"));
        return names;
    }
    // Types into the search field and returns once the filter delay has run out, so the caller can
    // read the filtered list at once. A failed ASSERT here leaves this helper only; the calling
    // test goes on, already marked as failed.
    void search(const QString &text) {
        m_list->frame().searchField()->setText(text);
        // The delay timer has no name, so it is found as a direct child of the frame. A deep
        // search could return a timer of some nested widget instead.
        auto *debounce = m_list->frame().findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(debounce);
        ASSERT_TRUE(test::waitFor([&] { return !debounce->isActive(); }, 5000));
    }
    // Null when nothing has that name, which tests use to prove that a control is absent. The
    // search covers the whole stack, so two live screens with the same control names would make
    // the result ambiguous.
    template <class W = QWidget> W *control(const QString &name) const { return stack.findChild<W *>(name); }
    void click(const QString &name) {
        auto *button = control<QAbstractButton>(name);
        ASSERT_TRUE(button) << name.toStdString();
        button->click();
    }
    // Compares the start of the line, which leaves the error detail after the prefix free to vary.
    // It looks at the whole log, so a line from an earlier step of the same test still counts.
    bool logged(const QString &start) const {
        const QStringList lines = log.lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString &line) { return line.startsWith(start); });
    }
    void waitForPicker() {
        ASSERT_TRUE(test::waitFor([&] { return control("colorPickerDialog") != nullptr; }, 5000));
    }

    // One entry per call of the list's callback; null stands for the Add control.
    std::vector<std::shared_ptr<VCategory>> selected;
    int backs = 0;
    // A QPointer, so it turns null by itself if the screen is deleted before TearDown looks at it.
    QPointer<CategoriesManageScreen> m_list;
};

// ---- The colour code ----

TEST(ColorCodeTest, CodesArePaddedUpperCaseWithoutAlpha) {
    EXPECT_EQ(colorCodeText(QColor::fromRgba(blockPickerColors().front())), "F44336");
    EXPECT_EQ(colorCodeText(QColor::fromRgba(blockPickerColors().back())), "000000");
    EXPECT_EQ(colorCodeText(QColor(Qt::white)), "FFFFFF");
    // Red 0 and green 10 need leading zeros: without padding the code would come out shorter than
    // six digits.
    EXPECT_EQ(colorCodeText(QColor(0x00, 0x0A, 0xFF)), "000AFF");
    // Twenty blocks make 19 the last index. The cases below tap blocks 0 and 19 by number, so a
    // changed palette should fail here first.
    EXPECT_EQ(blockPickerColors().size(), 20u);
    EXPECT_EQ(blockPickerColors()[9], 0xFF4CAF50u); // green, the tenth
}

// Swatch, record and field are given separately because they can differ for one stored code: what
// cannot be parsed leaves the swatch white while the record keeps its text.
struct ColorCase {
    const char *name;
    std::optional<QString> storedCode; // none: a new category
    int tapBlock;                      // -1: Select without a tap; -2: the picker is not opened
    QRgb swatch;
    QString code;      // the record's, after the editor opened (and the picker closed)
    QString fieldText; // the field drops what its filter refuses, the record keeps it
    bool logsError;
};

class CategoryColorTest : public CategoriesTest, public ::testing::WithParamInterface<ColorCase> {};

// Opens the editor on a new or stored category, runs the picker if the case asks for it, and then
// compares the swatch, the field, the record and the log.
TEST_P(CategoryColorTest, TheSwatchFollowsThePickerAndTheStoredCode) {
    const ColorCase &c = GetParam();
    std::shared_ptr<VCategory> category;
    if (c.storedCode)
        category =
            storeCategory("k1", QStringLiteral("Drinks"), [&](VCategory &k) { k.color = c.storedCode; });
    auto &editor = openEditor(category);
    if (c.tapBlock != -2) {
        click("categorySwatch");
        waitForPicker();
        // With -1 no block is tapped, so Select confirms the colour the picker opened with: white
        // for a new category, 4CAF50 for the stored one.
        if (c.tapBlock >= 0)
            click(QStringLiteral("colorBlock%1").arg(c.tapBlock));
        click("colorPickerSelect");
        // The dialog is awaited until it is gone, as the click on Select may return before the
        // chosen colour has been applied.
        ASSERT_TRUE(test::waitFor([&] { return control("colorPickerDialog") == nullptr; }, 5000));
    }
    EXPECT_EQ(editor.swatchColor().rgba(), c.swatch);
    EXPECT_EQ(editor.colorField()->text(), c.fieldText);
    EXPECT_EQ(editor.category()->color.value_or(QString()), c.code);
    EXPECT_EQ(logged("Error parsing color: "), c.logsError);
}

// In numberSign the record keeps "#4CAF50", the field shows "4CAF50" without the sign, the swatch
// falls back to white and an error is logged. In colourWord the filter lets "green" through, yet
// it is no colour code, so it too ends in white and a log line.
INSTANTIATE_TEST_SUITE_P(
    Codes, CategoryColorTest,
    ::testing::Values(
        ColorCase{"pickedRed", std::nullopt, 0, 0xFFF44336, "F44336", "F44336", false},
        ColorCase{"pickedBlack", std::nullopt, 19, 0xFF000000, "000000", "000000", false},
        ColorCase{"newSelectWithoutTap", std::nullopt, -1, 0xFFFFFFFF, "FFFFFF", "FFFFFF", false},
        ColorCase{"storedSelectWithoutTap", QStringLiteral("4CAF50"), -1, 0xFF4CAF50, "4CAF50", "4CAF50",
                  false},
        ColorCase{"storedGreen", QStringLiteral("4CAF50"), -2, 0xFF4CAF50, "4CAF50", "4CAF50", false},
        ColorCase{"storedLowerCase", QStringLiteral("f44336"), -2, 0xFFF44336, "f44336", "f44336", false},
        ColorCase{"numberSign", QStringLiteral("#4CAF50"), -2, 0xFFFFFFFF, "#4CAF50", "4CAF50", true},
        ColorCase{"colourWord", QStringLiteral("green"), -2, 0xFFFFFFFF, "green", "green", true},
        ColorCase{"emptyCode", QString(), -2, 0xFFFFFFFF, "", "", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CategoriesTest, TheSwatchIgnoresTypedCodesAndCancelOfThePickerChangesNothing) {
    auto category = storeCategory("k1", QStringLiteral("Drinks"), [](VCategory &k) { k.color = "4CAF50"; });
    auto &editor = openEditor(category);
    // Typing writes the code into the record at once but leaves the swatch at 4CAF50; the picker
    // then starts from the swatch, not from the text.
    editor.colorField()->setText(QStringLiteral("F44336"));
    EXPECT_EQ(editor.swatchColor().rgba(), 0xFF4CAF50u);
    EXPECT_EQ(category->color, "F44336");
    click("categorySwatch");
    waitForPicker();
    EXPECT_EQ(control<QLabel>("colorPickerTitle")->text(), "Select Color");
    EXPECT_TRUE(control<QAbstractButton>("colorBlock9")->isChecked()); // the swatch's colour is marked
    // A tap moves the mark from block 9 to block 4. Nothing reaches the editor before Select, so
    // Cancel afterwards leaves both the swatch and the typed F44336 alone.
    click("colorBlock4");
    EXPECT_TRUE(control<QAbstractButton>("colorBlock4")->isChecked());
    EXPECT_FALSE(control<QAbstractButton>("colorBlock9")->isChecked());
    click("colorPickerCancel");
    ASSERT_TRUE(test::waitFor([&] { return control("colorPickerDialog") == nullptr; }, 5000));
    EXPECT_EQ(editor.swatchColor().rgba(), 0xFF4CAF50u);
    EXPECT_EQ(editor.colorField()->text(), "F44336");
}

// ---- The list ----

TEST_F(CategoriesTest, ListsUndeletedByNameSearchesAndShowsItsTexts) {
    storeCategory("k1", QStringLiteral("snacks"));
    // An inactive category is still listed, with its status as text; a deletion time is what keeps
    // a record out. Hence two of the three stored records are counted.
    storeCategory("k2", QStringLiteral("Drinks"), [](VCategory &k) { k.live = "0"; });
    storeCategory("k3", QStringLiteral("Gone"),
                  [](VCategory &k) { k.deletedAt = QDateTime::currentDateTime(); });
    openList();
    EXPECT_EQ(control<QLabel>("categoriesTitle")->text(), "Categories");
    EXPECT_EQ(shownNames(), (QStringList{"Drinks", "snacks"}));
    EXPECT_EQ(control<QLabel>("categoriesCount")->text(), "Count: 2");
    // Row 0 is "Drinks", stored with live "0", and row 1 is "snacks" with live "1", so the status
    // column also confirms that the rows were sorted by name.
    const auto &model = m_list->table().tableModel();
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Category Name");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Status");
    EXPECT_EQ(model.index(0, 1).data().toString(), "Inactive");
    EXPECT_EQ(model.index(1, 1).data().toString(), "Active");
    // Upper-case input finds the lower-case name, so the match ignores case.
    search("SNA");
    EXPECT_EQ(shownNames(), QStringList{"snacks"});
    // A search without a hit shows the same empty state and texts as a till without categories,
    // though two are still stored.
    search("zzz");
    EXPECT_TRUE(control("categoriesEmpty")->isVisible());
    EXPECT_EQ(control<QLabel>("categoriesEmptyTitle")->text(), "No Categories Yet");
    EXPECT_EQ(control<QLabel>("categoriesEmptyHint")->text(),
              "Create your first Category, or reload the Till to get the latest data.");
}

TEST_F(CategoriesTest, OpeningRemovesANamelessCategoryNeverAccepted) {
    // Lacks a creation time and both sync flags as well as a name. The list clears such a leftover
    // out of the box on opening; k2, which has all of them, stays.
    storeCategory("k1", QString(), [](VCategory &k) {
        k.createdAt.reset();
        k.isSynced = false;
        k.isUploaded = false;
    });
    storeCategory("k2", QStringLiteral("Drinks"));
    openList();
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0]->guid, "k2");
}

struct CategoryRightsCase {
    bool add;
    bool edit;
};

class CategoryRightsTest : public CategoriesTest, public ::testing::WithParamInterface<CategoryRightsCase> {};

// Rights are granted before the list opens. Without the add right the Add control is expected not
// to exist at all, not merely to be hidden.
TEST_P(CategoryRightsTest, AddControlAndRowTapsFollowTheRights) {
    if (GetParam().add)
        grant("Allow Add Categories");
    if (GetParam().edit)
        grant("Allow Edit or Delete Categories");
    storeCategory("k1", QStringLiteral("Drinks"));
    openList();
    EXPECT_EQ(control("categoriesAdd") != nullptr, GetParam().add);
    auto &table = m_list->table();
    // Item views take mouse input on their viewport, so the click goes there, at the middle of the
    // first row's first cell.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      table.visualRect(table.model()->index(0, 0)).center());
    ASSERT_EQ(selected.size(), GetParam().edit ? 1u : 0u);
    if (GetParam().edit) {
        EXPECT_EQ(selected[0]->guid, "k1");
    }
    // A tap without the edit right is ignored silently: no selection and no message.
    EXPECT_TRUE(sink.toasts.empty());
}

INSTANTIATE_TEST_SUITE_P(Rights, CategoryRightsTest,
                         ::testing::Values(CategoryRightsCase{false, false}, CategoryRightsCase{true, false},
                                           CategoryRightsCase{false, true}, CategoryRightsCase{true, true}));

// ---- A new category ----

TEST_F(CategoriesTest, CreateThenCancelStoresNothingAndLogsNoEvent) {
    // Without this the missing event at the end would prove nothing.
    setCurrentFlavor(Flavor::production); // events are logged in production only
    grant("Allow Add Categories");
    openList();
    click("categoriesAdd");
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], nullptr);
    // Pressing Add reports a null category and stores nothing. The fixture does not navigate, so
    // the test opens the editor itself, as the callback's owner would.
    EXPECT_TRUE(stored().empty());
    auto &editor = openEditor(nullptr);
    EXPECT_EQ(control<QLabel>("categoryTitle")->text(), "Add Category");
    EXPECT_FALSE(control("categoryDelete")->isVisible());
    editor.nameField()->setText(QStringLiteral("Drinks"));
    editor.colorField()->setText(QStringLiteral("F44336"));
    click("categoryCancel");
    EXPECT_EQ(backs, 1);
    EXPECT_TRUE(stored().empty());
    EXPECT_FALSE(analytics.events.contains("category_created"));
    EXPECT_TRUE(paths("POST").empty());
}

TEST_F(CategoriesTest, AddWithoutAColourIsRefusedWithTheValidationToast) {
    // In the compact layout the save control is categorySaveIcon instead of categorySave.
    auto &editor = openEditor(nullptr, 560);
    editor.nameField()->setText(QStringLiteral("Drinks"));
    click("categorySaveIcon");
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, "Validation Error");
    EXPECT_EQ(sink.toasts[0].message, "Please check that all required fields are filled.");
    // Gives a save that had started anyway time to go back or store something before the checks.
    QTest::qWait(50);
    EXPECT_EQ(backs, 0);
    EXPECT_TRUE(stored().empty());
}

TEST_F(CategoriesTest, AddStoresTheCategoryAndPostsItsFieldsInOrder) {
    setCurrentFlavor(Flavor::production);
    auto &editor = openEditor(nullptr);
    editor.nameField()->setText(QStringLiteral("Drinks"));
    click("categorySwatch");
    waitForPicker();
    click("colorBlock0");
    click("colorPickerSelect");
    ASSERT_TRUE(test::waitFor([&] { return editor.colorField()->text() == "F44336"; }, 5000));
    click("categorySave");
    ASSERT_TRUE(test::waitFor([&] { return backs == 1; }, 10000));
    const auto posts = backend.requests("POST", "/categories");
    ASSERT_EQ(posts.size(), 1u);
    QStringList keys;
    // The form keeps its fields in sending order, so the keys are collected as a list and compared
    // by position.
    for (const auto &[key, value] : posts[0].form)
        keys << key;
    EXPECT_EQ(keys, (QStringList{"guid", "cguid", "cat", "name", "color", "live"}));
    ASSERT_EQ(stored().size(), 1u);
    const auto category = stored()[0];
    EXPECT_EQ(posts[0].formValue("guid"), category->guid);
    // The till makes the guid itself, as a random (version 4) UUID; the stored record and the
    // request must carry the same one.
    EXPECT_EQ(QUuid::fromString(*category->guid).version(), QUuid::Random);
    EXPECT_EQ(posts[0].formValue("cguid"), "c1");
    // The name goes out twice, under "cat" and under "name".
    EXPECT_EQ(posts[0].formValue("cat"), "Drinks");
    EXPECT_EQ(posts[0].formValue("name"), "Drinks");
    EXPECT_EQ(posts[0].formValue("color"), "F44336");
    EXPECT_EQ(posts[0].formValue("live"), "1");
    EXPECT_TRUE(category->isSynced && category->isUploaded && category->createdAt && category->updatedAt);
    EXPECT_TRUE(analytics.events.contains("category_created"));
}

TEST_F(CategoriesTest, AddWithoutTheBackEndKeepsTheCategoryUnsyncedForTheUploadPass) {
    // The request gets no answer. The save still counts as done for the user: the editor goes back
    // and no toast appears, and the failure is found in the log alone.
    backend.failWith("POST", "/categories", test::Answer::drop());
    auto &editor = openEditor(nullptr);
    editor.nameField()->setText(QStringLiteral("Drinks"));
    editor.colorField()->setText(QStringLiteral("F44336"));
    click("categorySave");
    EXPECT_TRUE(editor.isSaving());
    ASSERT_TRUE(test::waitFor([&] { return backs == 1; }, 20000));
    ASSERT_EQ(stored().size(), 1u);
    // The guid is kept for a later upload. The missing creation time and the two false flags mark
    // the record as not yet accepted.
    EXPECT_TRUE(stored()[0]->guid);
    EXPECT_FALSE(stored()[0]->createdAt);
    EXPECT_FALSE(stored()[0]->isSynced || stored()[0]->isUploaded);
    EXPECT_TRUE(logged("Error saving category to cloud: "));
    EXPECT_TRUE(sink.toasts.empty());
}

// ---- A stored category ----

TEST_F(CategoriesTest, EditsAreStoredAsTypedAndUpdateSendsThemUnderTheSameKey) {
    // Stored first so that k1 is second in the box. Removing it further down moves k1 to the front
    // while the editor is open.
    storeCategory("k0", QStringLiteral("Bakery"));
    auto category = storeCategory("k1", QStringLiteral("Drinks"));
    auto *editor = &openEditor(category);
    EXPECT_EQ(control<QLabel>("categoryTitle")->text(), "Update Category");
    EXPECT_TRUE(category->isSynced); // filling the fields was no edit
    editor->nameField()->setText(QStringLiteral("Cold Drinks"));
    editor->liveSwitch()->click();
    EXPECT_EQ(control<QLabel>("categoryLiveLabel")->text(), "Inactive");
    // Cancel does not undo edits of a stored category. They were written while typing, and the
    // cleared sync flags show that they have not been sent.
    click("categoryCancel");
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(category->name, "Cold Drinks");
    EXPECT_EQ(category->live, "0");
    EXPECT_FALSE(category->isSynced || category->isUploaded);
    EXPECT_TRUE(paths("PATCH").empty());
    // The second editor uses the same control names, so the first must be gone before controls are
    // looked up again.
    delete editor;

    // The box changes under the editor before Update: the category is still saved where it is.
    editor = &openEditor(category);
    // Removes k0, shifting k1 from the second place to the first. A save that went by the old
    // position would miss k1 or add a second copy.
    box<VCategory>(QStringLiteral("categoryBox")).values()[0]->remove();
    editor->nameField()->setText(QStringLiteral("Drinks"));
    click("categorySave");
    ASSERT_TRUE(test::waitFor([&] { return backs == 2; }, 10000));
    const auto patches = backend.requests("PATCH", "/categories");
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].formValue("guid"), "k1");
    // The switch was turned off in the first editor; the value comes from the record, not from
    // this editing session.
    EXPECT_EQ(patches[0].formValue("live"), "0");
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0]->guid, "k1");
    EXPECT_EQ(stored()[0]->name, "Drinks");
    EXPECT_TRUE(category->isSynced && category->isUploaded);
}

TEST_F(CategoriesTest, DeleteIsSoftSendsTheGuidAndWorksOffline) {
    // Online must come first: the log is not cleared between the passes, so the offline pass's
    // error line would otherwise be found by the online check.
    for (const bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline" : "online");
        const QString guid = offline ? QStringLiteral("k-off") : QStringLiteral("k-on");
        auto category = storeCategory(guid, QStringLiteral("Drinks"));
        if (offline)
            backend.failWith("DELETE", "/categories", test::Answer::drop());
        const int before = backs;
        auto *editor = &openEditor(category);
        click("categoryDelete");
        ASSERT_TRUE(test::waitFor([&] { return control("deleteDialog") != nullptr; }, 5000));
        EXPECT_EQ(control<QLabel>("deleteDialogTitle")->text(), "Delete \"Drinks\"?");
        EXPECT_EQ(control<QLabel>("deleteDialogText")->text(),
                  "Are you sure you want to delete this category? This action cannot be undone.");
        click("deleteDialogDelete");
        ASSERT_TRUE(test::waitFor([&] { return backs == before + 1; }, 20000));
        // The record stays in the box, with live "0" and a deletion time, whether or not the back
        // end answered.
        EXPECT_EQ(category->live, "0");
        EXPECT_TRUE(category->deletedAt);
        EXPECT_TRUE(category->isInBox());
        const auto deletes = backend.requests("DELETE", "/categories");
        ASSERT_FALSE(deletes.empty());
        // The requests of both passes add up, so the last one belongs to this pass. A dropped
        // request is recorded too.
        EXPECT_EQ(deletes.back().formValue("guid"), guid);
        EXPECT_EQ(logged("Error deleting in cloud: "), offline);
        delete editor;
        QTest::qWait(20);
    }
    // Both deleted records are still stored, so an empty list shows that the filter hides them.
    openList();
    EXPECT_TRUE(shownNames().isEmpty());
}

TEST_F(CategoriesTest, TheCompactDeleteOfANewCategoryDoesNothing) {
    auto &editor = openEditor(nullptr, 560);
    // Called directly instead of through a control. A category that was never stored has nothing
    // to delete, so no dialog may open and the editor must stay.
    editor.askToDelete();
    QTest::qWait(50);
    EXPECT_EQ(control("deleteDialog"), nullptr);
    EXPECT_EQ(backs, 0);
}

} // namespace
