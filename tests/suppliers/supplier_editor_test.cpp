// The supplier editor: validation, write-as-typed for stored and new suppliers, Add and Update
// with the form in its order, a save that gets no answer, the picture (stored and new supplier),
// and the soft delete.
#include "components/v_image_panel.h"
#include "components/v_switch.h"
#include "components/v_text_fields.h"
#include "manage/editor_frame.h"
#include "suppliers_fixture.h"
#include "support/backend_data.h"
#include "support/wait.h"

#include <QBuffer>
#include <QUuid>

using namespace vantro;

namespace {

// The shared helpers for the editor tests. The parameterised validation suite derives from this
// class as well, so a change here reaches both kinds of test.
class SupplierEditorTest : public test::SuppliersFixture {
protected:
    using Field = SupplierEditorScreen::Field;

    // Sets the fields one after the other through setText, so the editor reacts just as it does to
    // a direct setText in a test. Fields left out of the list keep what they hold, and a value is
    // read as UTF-8.
    void fill(SupplierEditorScreen &editor, std::initializer_list<std::pair<Field, const char *>> values) {
        for (const auto &[field, value] : values)
            editor.field(field)->setText(QString::fromUtf8(value));
    }
    // The fixture's count of returns is never reset here, so a test that leaves a second editor
    // must pass the running total, as in waitForBack(2). A failing ASSERT inside a helper ends
    // only the helper; the calling test carries on with its next line.
    void waitForBack(int count = 1) {
        ASSERT_TRUE(test::waitFor([&] { return backs >= count; }, 20000));
    }
    QStringList storedGuids() {
        QStringList guids;
        for (const auto &each : stored())
            guids << each->guid.value_or(QStringLiteral("<none>"));
        return guids;
    }
    // Encodes the same small blue picture on every call, so a test can hand one result to the
    // picker and compare the uploaded bytes with a second call.
    static QByteArray pngBytes() {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QByteArray png;
        // The buffer writes straight into png and must be open for writing before save() is given
        // it.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return png;
    }
};

// ---- Validation ----

struct ValidationCase {
    const char *name;
    // The four texts are plain C strings because fill() takes them in that form. An empty one
    // stands for a field left blank.
    const char *fname;
    const char *email;
    const char *phone;
    // Chooses which half of the test body runs: a return with one POST, or a single toast with
    // nothing stored.
    bool valid;
};

class SupplierValidationTest : public SupplierEditorTest,
                               public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(SupplierValidationTest, NameFirstNameAndAnEmailOrPhoneAreRequired) {
    const ValidationCase c = GetParam();
    auto &editor = openEditor(nullptr);
    fill(editor,
         {{Field::name, c.name}, {Field::fname, c.fname}, {Field::email, c.email}, {Field::number, c.phone}});
    click("supplierSave");
    if (c.valid) {
        waitForBack();
        EXPECT_TRUE(sink.toasts.empty());
        EXPECT_EQ(backend.requests("POST", "/communities").size(), 1u);
    } else {
        ASSERT_EQ(sink.toasts.size(), 1u);
        EXPECT_EQ(sink.toasts[0].title, "Validation Error");
        EXPECT_EQ(sink.toasts[0].message, "Please check that all required fields are filled.");
        // Runs the event loop for a moment, so that a return arriving late would be counted before
        // the next line expects none.
        QTest::qWait(50);
        EXPECT_EQ(backs, 0);
        EXPECT_TRUE(stored().empty());
    }
}

// The first two cases show that a phone alone or an email alone is enough. Each of the last three
// lacks one thing: both contacts, the name, or the first name.
INSTANTIATE_TEST_SUITE_P(Fields, SupplierValidationTest,
                         ::testing::Values(ValidationCase{"Acme", "Anna", "", "0215550101", true},
                                           ValidationCase{"Acme", "Anna", "anna@acme.example", "", true},
                                           ValidationCase{"Acme ", "Anna", "a@b.example", "021",
                                                          true}, // not trimmed
                                           ValidationCase{"Acme", "Anna", "", "", false},
                                           ValidationCase{"", "Anna", "a@b.example", "021", false},
                                           ValidationCase{"Acme", "", "a@b.example", "021", false}));

// ---- Writing as typed ----

TEST_F(SupplierEditorTest, ANewSupplierStaysInMemoryUntilAddAndCancelLeavesNothing) {
    auto &editor = openEditor(nullptr, 560);
    EXPECT_EQ(text("supplierTitle"), "Add Supplier");
    // isVisibleTo asks whether the entry would show if the menu were open. Plain isVisible would
    // also be false for any entry of a closed menu and so prove nothing.
    EXPECT_FALSE(control("supplierDeleteEntry")->isVisibleTo(control("supplierCompactMenu")));
    fill(editor, {{Field::name, "Karoo Farms"}, {Field::fname, "Anna"}, {Field::city, "Beaufort West"}});
    // A new supplier starts as live, so one click turns the value to "0". The Add test leaves the
    // switch alone and sends "1".
    editor.liveSwitch()->click();
    EXPECT_EQ(editor.supplier()->name, "Karoo Farms");
    EXPECT_EQ(editor.supplier()->city, "Beaufort West");
    EXPECT_EQ(editor.supplier()->live, "0");
    EXPECT_TRUE(stored().empty());
    click("supplierBack");
    EXPECT_EQ(backs, 1);
    EXPECT_TRUE(stored().empty());
    // Other requests may have gone out by now; only a POST to /communities makes this fail.
    EXPECT_TRUE(backend.requests().empty() || backend.requests("POST", "/communities").empty());
}

TEST_F(SupplierEditorTest, AStoredSupplierIsSavedAsTypedWithItsFlagsClearAndCancelKeepsIt) {
    auto supplier = storeSupplier("s1", QStringLiteral("Acme Meats"), [](Community &c) {
        c.taxReference = QStringLiteral("4000111222");
        c.zip = QStringLiteral("7441");
    });
    auto &editor = openEditor(supplier);
    EXPECT_EQ(text("supplierTitle"), "Update Supplier");
    EXPECT_EQ(editor.field(Field::taxReference)->text(), "4000111222");
    EXPECT_EQ(editor.field(Field::zip)->text(), "7441");
    // Were the initial filling taken for typing, merely opening a supplier would mark it as
    // changed.
    EXPECT_TRUE(supplier->isSynced); // filling the fields was no edit
    editor.liveSwitch()->click();
    EXPECT_EQ(text("supplierLiveLabel"), "Inactive");
    EXPECT_EQ(supplier->live, "0");
    // With the "or" inside EXPECT_FALSE, both flags have to be clear; one left set is enough to
    // fail.
    EXPECT_FALSE(supplier->isSynced || supplier->isUploaded);
    editor.field(Field::countryCode)->setText(QStringLiteral("ZA"));
    // Cancel does not roll back. The switch and the country code were written when they changed,
    // and both are expected in the reopened box below.
    click("supplierCancel");
    EXPECT_EQ(backs, 1);
    // What the box file holds, read by a database opened afresh.
    while (stack.count() > 0)
        delete stack.widget(0);
    // Taken down from the screens to the registry to the database, then built up again in reverse.
    // This way stored() reads the file afresh and does not return the objects the editor has just
    // changed.
    registry.reset();
    database.reset();
    openDatabase();
    initializeBoxes(*database);
    registry = std::make_unique<StoreRegistry>(services());
    const auto reopened = stored();
    ASSERT_EQ(reopened.size(), 1u);
    EXPECT_EQ(reopened[0]->live, "0");
    EXPECT_EQ(reopened[0]->countryCode, "ZA");
    EXPECT_FALSE(reopened[0]->isSynced);
    // The edits stay local until Update is pressed, which is why the supplier is still unsynced.
    EXPECT_TRUE(backend.requests("PATCH", "/communities").empty());
}

// ---- Saving ----

TEST_F(SupplierEditorTest, TheAddressStandsOneFieldToALineWithANarrowZipBesideTheProvince) {
    for (const int width : {1280, 560}) {
        SCOPED_TRACE(width);
        auto &editor = openEditor(nullptr, width);
        // Gives a field's rectangle in the editor's coordinates. Positions relative to each
        // field's own parent could not be compared with one another.
        const auto at = [&](Field field) {
            QWidget *shown = editor.field(field);
            return QRect(shown->mapTo(&editor, QPoint(0, 0)), shown->size());
        };
        // Geometry means nothing until the layout has run, so this waits for a visible ZIP field
        // and a street field of real width.
        ASSERT_TRUE(test::waitFor(
            [&] { return editor.field(Field::zip)->isVisible() && at(Field::address1).width() > 120; },
            5000));
        const QRect street = at(Field::address1);
        // These share the street's left edge and width. Here they are only required to lie below
        // it; the order of city, province and country code is checked further down.
        for (const Field each : {Field::address2, Field::address3, Field::city, Field::countryCode}) {
            EXPECT_EQ(at(each).left(), street.left());
            EXPECT_EQ(at(each).width(), street.width());
            EXPECT_GT(at(each).top(), street.top());
        }
        const QRect state = at(Field::states);
        const QRect zip = at(Field::zip);
        EXPECT_EQ(state.left(), street.left());
        EXPECT_EQ(zip.top(), state.top());
        // QRect::right() is the last column inside the rectangle. A province field at left 0 with
        // width 200 has right 199, so the ZIP may begin at 200 at the earliest, which rules out an
        // overlap.
        EXPECT_GT(zip.left(), state.right());
        // Together with the province's left edge this makes the shared row span exactly the width
        // of the street field.
        EXPECT_EQ(zip.right(), street.right());
        EXPECT_LT(zip.width(), state.width());
        EXPECT_GT(state.top(), at(Field::city).top());
        EXPECT_LT(state.top(), at(Field::countryCode).top());
        EXPECT_EQ(editor.field(Field::zip)->placeholderText(), "ZIP");
        EXPECT_EQ(editor.field(Field::states)->placeholderText(), "Province / State");
        // Each round removes its own editor before the next one opens at another width.
        delete &editor;
    }
}

TEST_F(SupplierEditorTest, AddPostsTheNewSupplierAndUpdatePatchesItInTheFormsOrder) {
    // Compared as a whole list, so a missing, extra or moved key fails the test. Both POST and
    // PATCH are held to it.
    const QStringList order{"guid",   "cguid",  "type",         "name",     "fname",        "sname",
                            "email",  "number", "address1",     "address2", "address3",     "city",
                            "states", "zip",    "country_code", "live",     "tax_reference"};
    auto &editor = openEditor(nullptr);
    fill(editor, {{Field::name, "Karoo Farms"},
                  {Field::taxReference, "4000111222"},
                  {Field::fname, "Anna"},
                  {Field::number, "0215550101"},
                  {Field::states, "Western Cape"},
                  {Field::countryCode, "ZA"}});
    click("supplierSave");
    waitForBack();
    ASSERT_EQ(stored().size(), 1u);
    const auto supplier = stored()[0];
    // fromString turns malformed text into a null UUID, whose version is not Random, so this
    // checks the format of the guid as well as its kind.
    EXPECT_EQ(QUuid::fromString(*supplier->guid).version(), QUuid::Random);
    EXPECT_EQ(supplier->cguid, "c1");
    EXPECT_EQ(supplier->type, "1");
    EXPECT_TRUE(supplier->updatedAt);
    // An accepted POST sets both flags and the creation time. The test with the dropped answer
    // expects all three to be unset.
    EXPECT_TRUE(supplier->isSynced && supplier->isUploaded && supplier->createdAt);
    const auto posts = backend.requests("POST", "/communities");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].formKeys(), order);
    EXPECT_EQ(posts[0].formValue("guid"), supplier->guid);
    EXPECT_EQ(posts[0].formValue("type"), "1");
    EXPECT_EQ(posts[0].formValue("states"), "Western Cape");
    EXPECT_EQ(posts[0].formValue("tax_reference"), "4000111222");
    EXPECT_EQ(posts[0].formValue("live"), "1");
    // The email was never filled in, yet its key is in the list above: blank fields are sent as
    // empty values and not left out.
    EXPECT_EQ(posts[0].formValue("email"), "");

    // click() finds its target by object name alone, so the first editor has to go before a second
    // one with the same names opens.
    delete &editor;
    auto &update = openEditor(supplier);
    update.field(Field::email)->setText(QStringLiteral("anna@karoo.example"));
    click("supplierSave");
    // Add has already counted one return, so Update has to bring the total to two.
    waitForBack(2);
    const auto patches = backend.requests("PATCH", "/communities");
    ASSERT_EQ(patches.size(), 1u);
    // Only the email was changed, but the PATCH carries the whole form.
    EXPECT_EQ(patches[0].formKeys(), order);
    EXPECT_EQ(patches[0].formValue("email"), "anna@karoo.example");
    EXPECT_TRUE(supplier->isSynced);
    EXPECT_TRUE(sink.toasts.empty());
}

TEST_F(SupplierEditorTest, AddWithoutAnAnswerKeepsTheSupplierUnsyncedTellsAndReturns) {
    backend.failWith("POST", "/communities", test::Answer::drop());
    grant("Allow Add Suppliers");
    auto &editor = openEditor(nullptr);
    fill(editor,
         {{Field::name, "Karoo Farms"}, {Field::fname, "Anna"}, {Field::email, "anna@karoo.example"}});
    click("supplierSave");
    // Checked straight after the click: the save is still running then, so the results can be read
    // only after the return.
    EXPECT_TRUE(editor.isSaving());
    waitForBack();
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_FALSE(stored()[0]->isSynced || stored()[0]->isUploaded || stored()[0]->createdAt);
    // A failed save still leaves the editor, and the toast is what tells the user that the
    // supplier was kept but not sent.
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, "Failed to save supplier");
    EXPECT_EQ(sink.toasts[0].message, "Please try again.");
    openList();
    EXPECT_EQ(shownNames(), QStringList{"Karoo Farms"});
}

TEST_F(SupplierEditorTest, UpdatingASupplierRemovedMeanwhileDoesNotBringItBack) {
    auto supplier = storeSupplier("s1", QStringLiteral("Acme Meats"));
    auto &editor = openEditor(supplier);
    editor.field(Field::name)->setText(QStringLiteral("Acme Meats Ltd"));
    // Removed after the typing, so that the save is the only step left that could write the
    // supplier back.
    supplier->remove(); // as a clean-up or a sign-out would
    click("supplierSave");
    waitForBack();
    EXPECT_TRUE(stored().empty());
    const auto patches = backend.requests("PATCH", "/communities");
    // The request still goes out with the name typed before the removal; only the local record
    // must stay gone.
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].formValue("name"), "Acme Meats Ltd");
}

// ---- The picture ----

TEST_F(SupplierEditorTest, ACancelledPickLeavesThePanelAsItWas) {
    auto supplier = storeSupplier("s1", QStringLiteral("Acme Meats"));
    auto &editor = openEditor(supplier);
    // An empty image is how the picker reports that nothing was chosen.
    imagePicker.image.reset();
    click("supplierImage");
    // Both conditions are needed: the editor is also idle before the pick has begun, so idleness
    // alone could end the wait too early.
    ASSERT_TRUE(test::waitFor([&] { return imagePicker.requests == 1 && !editor.isImageBusy(); }, 5000));
    EXPECT_TRUE(editor.imagePanel().showsPlaceholder());
    EXPECT_FALSE(control("supplierImageBusy")->isVisible());
    EXPECT_TRUE(control("supplierImageAdvice")->isVisible());
    EXPECT_TRUE(backend.requests("POST", "/images").empty());
    EXPECT_FALSE(supplier->imagePath);
    EXPECT_TRUE(supplier->isSynced);
}

TEST_F(SupplierEditorTest, AStoredSuppliersPictureIsSentAtOnceAndItsAddressReadBack) {
    auto supplier = storeSupplier("s1", QStringLiteral("Acme Meats"));
    auto &editor = openEditor(supplier);
    imagePicker.image = pngBytes();
    // Holds the upload back long enough for the second tap to land while the first picture is
    // still on its way.
    backend.slowDown("POST", "/images", 300);
    click("supplierImage");
    ASSERT_TRUE(
        test::waitFor([&] { return !backend.requests("POST", "/images").empty() || backend.heldCount(); },
                        5000) ||
        editor.isImageBusy());
    // A second tap while the picture is on its way is ignored.
    click("supplierImage");
    ASSERT_TRUE(test::waitFor([&] { return !editor.isImageBusy(); }, 20000));
    // The second tap did not even open the picker again, let alone send another picture.
    EXPECT_EQ(imagePicker.requests, 1);
    const auto posts = backend.requests("POST", "/images");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].formValue("guid"), "s1");
    EXPECT_EQ(posts[0].formValue("cguid"), "c1");
    EXPECT_EQ(posts[0].formValue("type"), "Community");
    ASSERT_EQ(posts[0].files.size(), 1);
    EXPECT_EQ(posts[0].files[0].fileName, "User-s1");
    EXPECT_EQ(posts[0].files[0].bytes, pngBytes());
    // After the upload, one read by guid fetches the address that ends up in imagePath.
    const auto reads = backend.requests("GET", "/images");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].queryValue("guid"), "s1");
    ASSERT_TRUE(supplier->imagePath);
    EXPECT_TRUE(supplier->imagePath->startsWith(backend.baseUrl()));
    // The new address counts as a change to the supplier, so it is unsynced even though the
    // picture itself has arrived.
    EXPECT_FALSE(supplier->isSynced);
    EXPECT_FALSE(editor.imagePanel().showsPlaceholder());
    EXPECT_FALSE(control("supplierImageAdvice")->isVisible());
}

TEST_F(SupplierEditorTest, ANewSuppliersPictureIsSentRightAfterAddUnderItsNewGuid) {
    auto &editor = openEditor(nullptr);
    imagePicker.image = pngBytes();
    click("supplierImage");
    // Without a stored supplier there is no guid to send the picture under, so the editor holds it
    // until Add.
    ASSERT_TRUE(test::waitFor([&] { return editor.holdsPicture() && !editor.isImageBusy(); }, 5000));
    EXPECT_FALSE(editor.imagePanel().showsPlaceholder());
    EXPECT_TRUE(backend.requests("POST", "/images").empty());
    fill(editor, {{Field::name, "Karoo Farms"}, {Field::fname, "Anna"}, {Field::number, "0215550101"}});
    click("supplierSave");
    waitForBack();
    ASSERT_EQ(stored().size(), 1u);
    const auto supplier = stored()[0];
    const auto posts = backend.requests("POST", "/images");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].formValue("guid"), supplier->guid);
    EXPECT_EQ(posts[0].formValue("cguid"), "c1");
    EXPECT_EQ(posts[0].files[0].fileName, "User-" + *supplier->guid);
    // Sent after the supplier itself.
    const auto &all = backend.requests();
    const auto postAt =
        std::find_if(all.begin(), all.end(), [](const auto &r) { return r.path == "/communities"; });
    const auto imageAt =
        std::find_if(all.begin(), all.end(), [](const auto &r) { return r.path == "/images"; });
    // Had no supplier request been found, postAt would be the end and this would fail. That an
    // image request exists was already asserted above.
    EXPECT_LT(postAt, imageAt);
    ASSERT_TRUE(supplier->imagePath);
    EXPECT_TRUE(supplier->imagePath->startsWith(backend.baseUrl()));
}

// ---- Deleting ----

TEST_F(SupplierEditorTest, DeleteIsSoftAndStaysWhenTheDeleteRequestFails) {
    // Both rounds share one fixture, so stored suppliers, returns and logged requests add up.
    // Hence the separate guids and the count taken before each delete.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing DELETE" : "accepted DELETE");
        const QString guid = fails ? QStringLiteral("s-fail") : QStringLiteral("s-ok");
        auto supplier = storeSupplier(guid, QStringLiteral("Acme Meats"));
        backend.clearTrouble();
        if (fails)
            backend.failWith("DELETE", "/communities", test::Answer::json(500, "{}"));
        const int before = backs;
        auto *editor = &openEditor(supplier);
        click("supplierDelete");
        ASSERT_TRUE(test::waitFor([&] { return control("deleteDialog") != nullptr; }, 5000));
        EXPECT_EQ(text("deleteDialogTitle"), "Delete \"Acme Meats\"?");
        EXPECT_EQ(text("deleteDialogText"),
                  "Are you sure you want to delete this supplier? This action cannot be undone.");
        click("deleteDialogDelete");
        waitForBack(before + 1);
        // The outcome is the same in both rounds: the supplier is marked as not live and given a
        // deletion time, whatever the backend answers.
        EXPECT_EQ(supplier->live, "0");
        EXPECT_TRUE(supplier->deletedAt);
        EXPECT_TRUE(supplier->isSynced); // the flags stay
        const auto deletes = backend.requests("DELETE", "/communities");
        ASSERT_FALSE(deletes.empty());
        // The log still holds the first round's DELETE, so the latest entry is the one to look at.
        EXPECT_EQ(deletes.back().formValue("guid"), guid);
        delete editor;
        // Lets pending events run before the next round looks for a dialog of the same name.
        QTest::qWait(20);
    }
    // Both records remain in the box, while the list below shows neither.
    EXPECT_EQ(stored().size(), 2u);
    openList();
    EXPECT_TRUE(shownNames().isEmpty());
}

} // namespace
