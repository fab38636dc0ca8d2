// The quick brand, category and tag editors the product editors open from their dropdowns, over a
// signed-in till's boxes and the stand-in back end: the opener's text, "Add" at once, validation,
// the colour code, the switch, what is sent, the tag's failure, and the mended faults (the blank
// brand removed on leaving, one tag however often "Add" is pressed).
#include "blocs/brand_bloc.h"
#include "components/color_block_picker.h"
#include "components/dialog_presenter.h"
#include "components/v_button.h"
#include "components/v_switch.h"
#include "components/v_text_fields.h"
#include "manage/live_switch_row.h"
#include "manage/manage_fixture.h"
#include "models/brand.h"
#include "models/product_tag.h"
#include "models/v_category.h"
#include "products/quick_record_editors.h"
#include "support/wait.h"

using namespace vantro;

namespace {

// Drives the quick editors through their own widgets, as a user at the till would. Each test opens
// an editor over the page, reaches its controls by object name in whichever dialog is on top,
// presses them, and then compares four places: the record, its box, the toasts collected in the
// sink and the requests recorded by the back end. Saving finishes later than the click, so a test
// waits for the editor to close, or for a toast, before it reads any result.
class QuickRecordEditorsTest : public test::ManageFixture {
protected:
    // The base set-up has to come first, because show() puts the page into what the fixture has
    // built.
    void SetUp() override {
        ManageFixture::SetUp();
        page = show(new QWidget, 1000);
    }

    // In the dialog on top (the picker over an editor, or the editor), else on the page: a closed
    // dialog's controls wait for their deletion.
    template <class W = QWidget> W *control(const QString &name) const {
        // The const_cast is there because this helper is const while topDialog() takes a mutable
        // stack; nothing is changed through it.
        if (DialogLayer *layer = topDialog(const_cast<QStackedWidget *>(&stack))) {
            if (layer->objectName() == name)
                return qobject_cast<W *>(layer);
            // The layer and its content are compared by name before the search, since findChild()
            // looks only at descendants and would never return the object it is called on.
            if (auto *content = qobject_cast<W *>(layer->content()); content && content->objectName() == name)
                return content;
            return layer->findChild<W *>(name);
        }
        // With no dialog open the result is null, so a click() made too late fails its assertion
        // instead of pressing a control that is waiting for deletion.
        return nullptr;
    }
    // ASSERT_TRUE leaves only this helper when the button is missing; the calling test carries on,
    // and its later checks may fail as a consequence.
    void click(const QString &name) {
        auto *button = control<QAbstractButton>(name);
        ASSERT_TRUE(button) << name.toStdString();
        button->click();
    }
    bool editorOpen() const { return topDialog(const_cast<QStackedWidget *>(&stack)) != nullptr; }
    QStringList toastTitles() const {
        QStringList out;
        for (const Toast &toast : sink.toasts)
            out << toast.title;
        return out;
    }
    // The brand opener is handed a stored record, while the tag and category openers take just the
    // text, so a brand test makes its blank here first. The blank has no guid until it is saved.
    std::shared_ptr<Brand> blankBrand() {
        return test::runTask(registry->get<BrandBloc>().createAndRetrieveBrand());
    }
    // Gives the keys of the first POST to the path, in the order they were sent, or an empty list
    // if there was none.
    QStringList formKeys(const QString &path) const {
        for (const auto &request : backend.requests())
            if (request.path == path && request.method == QStringLiteral("POST"))
                return request.formKeys();
        return {};
    }
    // Reads the first POST to the path only, so a test that expects repeated sends must walk the
    // requests itself. The marker text keeps "no such request" apart from a field sent empty.
    QString sentValue(const QString &path, const QString &key) const {
        for (const auto &request : backend.requests())
            if (request.path == path && request.method == QStringLiteral("POST"))
                return request.formValue(key);
        return QStringLiteral("<not sent>");
    }

    QWidget *page = nullptr;
};

TEST_F(QuickRecordEditorsTest, AddAtOnceStoresTheOpenersTextLiveAndSendsIt) {
    // Brand.
    auto brand = blankBrand();
    showAddBrandModal(*context, page, brand, QStringLiteral("Acme"));
    auto *brandEditor = control<BrandEditorOnboardingScreen>(QStringLiteral("BrandEditorOnboardingScreen"));
    ASSERT_TRUE(brandEditor);
    EXPECT_EQ(brandEditor->nameField()->text(), QStringLiteral("Acme"));
    EXPECT_EQ(control<QLabel>(QStringLiteral("brandTitle"))->text(), QStringLiteral("Add Brand"));
    click(QStringLiteral("brandSave"));
    // Polls until the save has run its course; the record's sync state and the recorded request
    // can be relied on only after this.
    TRY_VERIFY(!editorOpen());
    EXPECT_EQ(brand->name, QStringLiteral("Acme"));
    EXPECT_EQ(brand->live, QStringLiteral("1"));
    EXPECT_EQ(brand->cguid, QStringLiteral("c1"));
    ASSERT_TRUE(brand->guid);
    EXPECT_TRUE(brand->isSynced && brand->createdAt);
    EXPECT_EQ(sentValue(QStringLiteral("/brands"), QStringLiteral("guid")), *brand->guid);
    EXPECT_EQ(sentValue(QStringLiteral("/brands"), QStringLiteral("name")), QStringLiteral("Acme"));
    // Still one brand: the editor filled in the blank it was given and did not add a second
    // record.
    EXPECT_EQ(registry->get<BrandBloc>().brandBox().length(), 1);

    // Tag.
    showAddProductTagModal(*context, page, QStringLiteral("Vegan"));
    EXPECT_EQ(control<VTextField>(QStringLiteral("productTagName"))->text(), QStringLiteral("Vegan"));
    click(QStringLiteral("productTagSave"));
    TRY_VERIFY(!editorOpen());
    const auto tags = box<ProductTag>(QStringLiteral("productTagBox")).values();
    ASSERT_EQ(tags.size(), size_t(1));
    EXPECT_EQ(tags[0]->name, QStringLiteral("Vegan"));
    EXPECT_EQ(tags[0]->live, QStringLiteral("1"));
    EXPECT_EQ(tags[0]->cguid, QStringLiteral("c1"));
    EXPECT_TRUE(tags[0]->isSynced);
    // The whole list is compared, so an extra key, a missing key or a changed order fails here.
    EXPECT_EQ(formKeys(QStringLiteral("/tags")),
              QStringList({QStringLiteral("guid"), QStringLiteral("cguid"), QStringLiteral("name"),
                           QStringLiteral("live")}));

    // Category: a colour too.
    showAddCategoryModal(*context, page, QStringLiteral("Drinks"));
    EXPECT_EQ(control<VTextField>(QStringLiteral("categoryName"))->text(), QStringLiteral("Drinks"));
    // The colour is required for a category, so without this line the save would stop at
    // validation.
    control<VTextField>(QStringLiteral("categoryColor"))->setText(QStringLiteral("2196F3"));
    click(QStringLiteral("categorySave"));
    TRY_VERIFY(!editorOpen());
    const auto categories = box<VCategory>(QStringLiteral("categoryBox")).values();
    ASSERT_EQ(categories.size(), size_t(1));
    EXPECT_EQ(categories[0]->color, QStringLiteral("2196F3"));
    EXPECT_EQ(categories[0]->live, QStringLiteral("1"));
    // The one text typed goes out under two keys, "cat" and "name", and both have to carry it.
    EXPECT_EQ(sentValue(QStringLiteral("/categories"), QStringLiteral("cat")), QStringLiteral("Drinks"));
    EXPECT_EQ(sentValue(QStringLiteral("/categories"), QStringLiteral("name")), QStringLiteral("Drinks"));
    EXPECT_EQ(sentValue(QStringLiteral("/categories"), QStringLiteral("color")), QStringLiteral("2196F3"));
}

TEST_F(QuickRecordEditorsTest, MissingRequiredFieldsShowTheValidationToastAndStoreNothing) {
    struct Case {
        const char *what;
        // Opening is deferred in a function so that each blank brand and each dialog is made in
        // its own pass, after the toasts are cleared.
        std::function<void()> open;
        const char *save;
        const char *box;
    };
    const Case cases[] = {
        {"brand without name", [&] { showAddBrandModal(*context, page, blankBrand(), QString()); },
         "brandSave", "brandBox"},
        {"tag without name", [&] { showAddProductTagModal(*context, page, QString()); }, "productTagSave",
         "productTagBox"},
        {"category without colour", [&] { showAddCategoryModal(*context, page, QStringLiteral("Drinks")); },
         "categorySave", "categoryBox"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case because the check below expects exactly one toast, not one among
        // earlier ones.
        sink.toasts.clear();
        c.open();
        click(QLatin1String(c.save));
        // A fixed wait, since the expected outcome is that nothing more happens and there is no
        // change to poll for; a wrong close or a wrong send gets time to show.
        QTest::qWait(20);
        EXPECT_EQ(toastTitles(), QStringList({QStringLiteral("Validation Error")}));
        EXPECT_EQ(sink.toasts.back().message,
                  QStringLiteral("Please check that all required fields are filled."));
        EXPECT_TRUE(editorOpen());
        // Closes the dialog directly, without the editor's own buttons, so the next case starts
        // with no editor open.
        topDialog(&stack)->finish();
        QTest::qWait(20);
    }
    EXPECT_TRUE(box<ProductTag>(QStringLiteral("productTagBox")).values().empty());
    EXPECT_TRUE(box<VCategory>(QStringLiteral("categoryBox")).values().empty());
    // Holds whether or not a blank is still in the box: a brand that got through validation would
    // have a guid.
    for (const auto &brand : box<Brand>(QStringLiteral("brandBox")).values())
        EXPECT_FALSE(brand->guid); // only the blank the opener made
    // Requests of other kinds are allowed; only a POST would mean that a refused record was sent.
    EXPECT_TRUE(backend.requests().empty() || paths(QStringLiteral("POST")).empty());
}

TEST_F(QuickRecordEditorsTest, TheSwitchOffStoresLiveZero) {
    auto brand = blankBrand();
    showAddBrandModal(*context, page, brand, QStringLiteral("Acme"));
    auto *editor = control<BrandEditorOnboardingScreen>(QStringLiteral("BrandEditorOnboardingScreen"));
    // A new editor starts with the switch on, so one click turns it off; the label has to follow
    // at once, before anything is saved.
    editor->liveRow().liveSwitch()->click();
    EXPECT_EQ(control<QLabel>(QStringLiteral("brandLiveLabel"))->text(), QStringLiteral("Inactive"));
    click(QStringLiteral("brandSave"));
    TRY_VERIFY(!editorOpen());
    EXPECT_EQ(brand->live, QStringLiteral("0"));
    EXPECT_EQ(sentValue(QStringLiteral("/brands"), QStringLiteral("live")), QStringLiteral("0"));

    showAddProductTagModal(*context, page, QStringLiteral("Old"));
    control<VSwitch>(QStringLiteral("productTagLive"))->click();
    click(QStringLiteral("productTagSave"));
    TRY_VERIFY(!editorOpen());
    EXPECT_EQ(box<ProductTag>(QStringLiteral("productTagBox")).values().at(0)->live, QStringLiteral("0"));
}

TEST_F(QuickRecordEditorsTest, ColourCodesComeFromThePickerOrAsTyped) {
    showAddCategoryModal(*context, page, QStringLiteral("Drinks"));
    auto *editor = control<CategoryEditorOnboardingScreen>(QStringLiteral("CategoryEditorOnboardingScreen"));
    ASSERT_TRUE(editor);
    // "Select" without a tap: white.
    click(QStringLiteral("categorySwatch"));
    TRY_VERIFY(control(QStringLiteral("colorPickerDialog")) != nullptr);
    EXPECT_EQ(control<QLabel>(QStringLiteral("colorPickerTitle"))->text(), QStringLiteral("Select Color"));
    click(QStringLiteral("colorPickerSelect"));
    // The editor is the top dialog again once the picker has closed, and the picker's name is not
    // found inside it.
    TRY_VERIFY(control(QStringLiteral("colorPickerDialog")) == nullptr);
    TRY_COMPARE(editor->colorField()->text(), QStringLiteral("FFFFFF"));
    // The picked colour reaches the category itself before Add is pressed, not just the text
    // field.
    EXPECT_EQ(editor->category()->color, QStringLiteral("FFFFFF"));

    // A block (the first: red), then a code typed by hand: the swatch keeps red.
    click(QStringLiteral("categorySwatch"));
    TRY_VERIFY(control(QStringLiteral("colorPickerDialog")) != nullptr);
    click(QStringLiteral("colorBlock0"));
    click(QStringLiteral("colorPickerSelect"));
    TRY_VERIFY(control(QStringLiteral("colorPickerDialog")) == nullptr);
    TRY_COMPARE(editor->colorField()->text(), QStringLiteral("F44336"));
    editor->colorField()->setText(QStringLiteral("00FF00"));
    // F4, 43 and 36 are the three byte pairs of "F44336", the block picked above; typing 00FF00
    // has changed the field but not the chosen colour.
    EXPECT_EQ(editor->chosenColor(), QColor(0xF4, 0x43, 0x36));
    EXPECT_EQ(editor->findChild<VColorSwatch *>(QStringLiteral("categorySwatch"))->color(),
              QColor(0xF4, 0x43, 0x36));
    click(QStringLiteral("categorySave"));
    TRY_VERIFY(!editorOpen());
    // What is stored is the field's text, 00FF00, even though the swatch still shows F44336.
    EXPECT_EQ(box<VCategory>(QStringLiteral("categoryBox")).values().at(0)->color, QStringLiteral("00FF00"));
}

TEST_F(QuickRecordEditorsTest, LeavingTheBrandEditorRemovesTheBlankItsOpenerStored) {
    for (const char *leave : {"brandBack", "brandCancel"}) {
        SCOPED_TRACE(leave);
        auto brand = blankBrand();
        showAddBrandModal(*context, page, brand, QStringLiteral("Acme"));
        click(QLatin1String(leave));
        TRY_VERIFY(!editorOpen());
        // The test's shared pointer keeps the brand alive after its removal, so it can still be
        // asked whether it is in a box.
        EXPECT_FALSE(brand->isInBox());
    }
    EXPECT_EQ(registry->get<BrandBloc>().brandBox().length(), 0);
    EXPECT_TRUE(backend.requests().empty() || paths(QStringLiteral("POST")).empty());
}

TEST_F(QuickRecordEditorsTest, ATagWhoseCreateGotNoAnswerStaysOpenAndIsSentAgainAsTheSameTag) {
    // The request is recorded but gets no answer, which makes the first save fail after the tag
    // has been stored locally.
    backend.route(QStringLiteral("POST"), QStringLiteral("/tags"), test::Answer::drop());
    showAddProductTagModal(*context, page, QStringLiteral("Vegan"));
    auto *editor = control<ProductTagEditorScreen>(QStringLiteral("ProductTagEditorScreen"));
    click(QStringLiteral("productTagSave"));
    TRY_VERIFY(toastTitles().contains(QStringLiteral("Failed to save productTag tag")));
    EXPECT_EQ(sink.toasts.back().message, QStringLiteral("Please try again."));
    // The second press must wait until the first save is over.
    TRY_VERIFY(!editor->isBusy());
    EXPECT_TRUE(editorOpen());
    ASSERT_EQ(box<ProductTag>(QStringLiteral("productTagBox")).length(), 1);
    const QString guid = editor->tag()->guid.value_or(QString());
    // An empty guid would make the comparisons below meaningless, so the test stops here without
    // one.
    ASSERT_FALSE(guid.isEmpty());

    // Puts answering endpoints in place of the dropped route, so the same button now succeeds.
    backend.addWriteEndpoints();
    click(QStringLiteral("productTagSave"));
    TRY_VERIFY(!editorOpen());
    const auto tags = box<ProductTag>(QStringLiteral("productTagBox")).values();
    ASSERT_EQ(tags.size(), size_t(1));
    EXPECT_EQ(tags[0]->guid, guid);
    EXPECT_TRUE(tags[0]->isSynced);
    int sends = 0;
    for (const auto &request : backend.requests())
        if (request.path == QStringLiteral("/tags") && request.method == QStringLiteral("POST")) {
            ++sends;
            EXPECT_EQ(request.formValue(QStringLiteral("guid")), guid);
        }
    // Two sends, the dropped one and the answered one, both with the same guid, while the box
    // holds a single tag.
    EXPECT_EQ(sends, 2);
}

TEST_F(QuickRecordEditorsTest, TheCardIs500WideOrTheWindowLess30) {
    const struct {
        int width;
        int brand;
        int category;
    } cases[] = {{1300, 500, 500}, {1000, 500, 970}, {650, 620, 620}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        stack.resize(c.width, 800);
        // Lets the new size take effect before an editor is opened in it.
        QCoreApplication::processEvents();
        showAddBrandModal(*context, page, blankBrand(), QStringLiteral("A"));
        // Compared with retries because the card gets its final width only when the layout has
        // run.
        TRY_COMPARE(control<QWidget>(QStringLiteral("BrandEditorOnboardingScreen"))->width(), c.brand);
        click(QStringLiteral("brandCancel"));
        TRY_VERIFY(!editorOpen());
        showAddCategoryModal(*context, page, QStringLiteral("A"));
        TRY_COMPARE(control<QWidget>(QStringLiteral("CategoryEditorOnboardingScreen"))->width(), c.category);
        click(QStringLiteral("categoryCancel"));
        TRY_VERIFY(!editorOpen());
    }
}

} // namespace
