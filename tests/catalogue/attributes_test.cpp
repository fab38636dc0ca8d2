// The attributes list and editor over a signed-in till's stores and the stand-in back end: the
// list's clean-ups, order and options column, the option rows, the save order of options and
// attribute, discarding a new attribute, the soft delete, the linked variant products, and a save
// whose write gets no answer.
#include "blocs/attribute_bloc.h"
#include "blocs/attribute_line_bloc.h"
#include "blocs/product_bloc.h"
#include "catalogue/attributes_main_editor_screen.h"
#include "catalogue/attributes_manage_screen.h"
#include "catalogue/v_table_attributes.h"
#include "components/v_popup_menu.h"
#include "components/v_text_fields.h"
#include "manage/editor_frame.h"
#include "manage/list_frame.h"
#include "manage/manage_fixture.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/product.h"
#include "models/product_variant_attribute_join.h"
#include "models/v_category.h"
#include "net/flavor.h"
#include "support/wait.h"

#include <QLabel>

using namespace vantro;

namespace {

// A set createdAt is how these tests mark a record as accepted by the back end, so tests reset it
// to get a record that was never accepted. Some tests also use this value as a deletedAt, where
// any set time will do.
const QDateTime kAccepted(QDate(2024, 3, 1), QTime(9, 0));

// Records go straight into the boxes, without a bloc, so a test begins from exactly the flags and
// stamps it names. The screens then run on those boxes, and what they do is seen in four places:
// the shared records, the back end's request list, the toasts and the callbacks counted below.
class AttributesTest : public test::ManageFixture {
protected:
    // The list starts a refresh when it opens, and that work uses the fixture's context and
    // stores, so it has to end before the base class takes them down. The lambda tests m_list
    // again on each poll because the screen may be deleted during the wait, which also counts as
    // finished.
    void TearDown() override {
        if (m_list) {
            EXPECT_TRUE(test::waitFor([this] { return !m_list || !m_list->isRefreshing(); }, 20000));
        }
        ManageFixture::TearDown();
    }

    // A stored attribute the back end holds.
    std::shared_ptr<Attribute> storeAttribute(const QString &guid, std::optional<QString> name,
                                              const std::function<void(Attribute &)> &more = {}) {
        // The defaults describe an active attribute that is accepted and fully synced. The more
        // callback runs last, so it can override any of them, for instance by resetting createdAt
        // and clearing both flags.
        auto attribute = test::makeRecord<Attribute>([&](Attribute &a) {
            a.guid = guid;
            a.cguid = QStringLiteral("c1");
            a.name = name;
            a.live = QStringLiteral("1");
            a.createdAt = kAccepted;
            a.isSynced = true;
            a.isUploaded = true;
            if (more)
                more(a);
        });
        // The box and the caller hold the same object. Tests rely on this when they check an
        // editor's edit through the returned pointer without reading the box again.
        box<Attribute>(QStringLiteral("attributeBox")).add(attribute);
        return attribute;
    }
    // Works like storeAttribute, with attributeGuid tying the option to its attribute. That
    // attribute need not exist: the save order test stores an option under "other" to show that it
    // is left alone.
    std::shared_ptr<AttributeLine> storeOption(const QString &guid, const QString &attributeGuid,
                                               std::optional<QString> name,
                                               const std::function<void(AttributeLine &)> &more = {}) {
        auto line = test::makeRecord<AttributeLine>([&](AttributeLine &l) {
            l.guid = guid;
            l.cguid = QStringLiteral("c1");
            l.attributeGuid = attributeGuid;
            l.name = name;
            l.live = QStringLiteral("1");
            l.createdAt = kAccepted;
            l.isSynced = true;
            l.isUploaded = true;
            if (more)
                more(l);
        });
        box<AttributeLine>(QStringLiteral("attributeLineBox")).add(line);
        return line;
    }
    // The SKU is derived from the guid, so "p1" gets "SKU-p1", and each product falls in category
    // "k1", which gives a colour only if the test stores that category.
    std::shared_ptr<Product> storeProduct(const QString &guid, std::optional<QString> name,
                                          const std::function<void(Product &)> &more = {}) {
        auto product = test::makeRecord<Product>([&](Product &p) {
            p.guid = guid;
            p.name = name;
            p.sku = QStringLiteral("SKU-") + guid;
            p.type = 1;
            p.live = QStringLiteral("1");
            p.categoryGuid = QStringLiteral("k1");
            if (more)
                more(p);
        });
        box<Product>(QStringLiteral("productBox")).add(product);
        return product;
    }
    // The join's guid comes from the product alone, so linking one product to two attributes would
    // give two joins the same guid. No attributeLineGuid is set, so a test that needs the option's
    // name in a row has to build its join by hand.
    void link(const QString &attributeGuid, const QString &productGuid) {
        box<ProductVariantAttributeJoin>(QStringLiteral("productVariantAttributeJoinBox"))
            .add(test::makeRecord<ProductVariantAttributeJoin>([&](ProductVariantAttributeJoin &j) {
                j.guid = QStringLiteral("j-") + productGuid;
                j.attributeGuid = attributeGuid;
                j.variantProductGuid = productGuid;
                j.parentProductGuid = QStringLiteral("parent");
            }));
    }
    std::vector<std::shared_ptr<Attribute>> attributes() {
        return box<Attribute>(QStringLiteral("attributeBox")).values();
    }
    // Tests index into this result, so they depend on the box returning options in the order they
    // were stored: options()[0] is the first one added.
    std::vector<std::shared_ptr<AttributeLine>> options() {
        return box<AttributeLine>(QStringLiteral("attributeLineBox")).values();
    }

    // Taps on a row and the add control both report through the first callback, so selected holds
    // created and opened attributes in one sequence. The width picks the layout, with 1400 giving
    // the wide one.
    AttributesManageScreen &openList(int width = 1400) {
        auto *screen = new AttributesManageScreen(
            *context, [this](const std::shared_ptr<Attribute> &attribute) { selected.push_back(attribute); },
            [] {});
        m_list = screen;
        return *show(screen, width);
    }
    // The reference lasts only as long as the screen does. The last callback counts departures, so
    // backs is how a test learns that a save, cancel or delete has finished.
    AttributesMainEditorScreen &openEditor(std::shared_ptr<Attribute> attribute, int width = 1400) {
        return *show(new AttributesMainEditorScreen(
                         *context, std::move(attribute), [] {}, [this] { ++backs; }),
                     width);
    }
    // The search covers everything under the stack and gives the first match, or null when there
    // is none. Tests that open a second screen with the same object names therefore delete the
    // first one beforehand.
    template <class W = QWidget> W *control(const QString &name) const { return stack.findChild<W *>(name); }
    // ASSERT_TRUE returns from this helper only. With a missing button the failure is recorded,
    // but the calling test carries on with its next line.
    void click(const QString &name) {
        auto *button = control<QAbstractButton>(name);
        ASSERT_TRUE(button) << name.toStdString();
        button->click();
    }
    // The writes and deletes of attributes and options, in the order the back end saw them.
    QStringList writes() const {
        // Each entry has the form "POST /attributes a1". Reads and other paths, such as the list's
        // own checks, are left out so that a test can compare the whole sequence exactly.
        QStringList out;
        for (const auto &request : backend.requests())
            if (request.method != "GET" &&
                (request.path == "/attributes" || request.path == "/attributelines"))
                out << request.method + " " + request.path + " " + request.formValue("guid");
        return out;
    }
    bool logged(const QString &start) const {
        const QStringList lines = log.lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString &line) { return line.startsWith(start); });
    }

    // These shared pointers keep the attributes alive after the list that reported them is
    // deleted, so an editor can be opened on them later.
    std::vector<std::shared_ptr<Attribute>> selected;
    int backs = 0;
    // A QPointer turns null when the screen is deleted, which lets TearDown tell a closed list
    // from one that is still refreshing.
    QPointer<AttributesManageScreen> m_list;
};

// ---- The list ----

TEST_F(AttributesTest, OpeningCleansBlanksThenListsByNameForEveryUser) {
    // Four records cover the opening rules: two to be listed, one soft-deleted, and one with an
    // empty name that was never accepted or synced.
    storeAttribute("a1", QStringLiteral("zeta"));
    storeAttribute("a2", QStringLiteral("Zulu"));
    storeAttribute("a3", QStringLiteral("Gone"),
                   [](Attribute &a) { a.deletedAt = QDateTime::currentDateTime(); });
    storeAttribute("a4", QString(), [](Attribute &a) {
        a.createdAt.reset();
        a.isSynced = a.isUploaded = false;
    });
    storeOption("o1", "a1", QString(), [](AttributeLine &l) {
        l.createdAt.reset();
        l.isSynced = l.isUploaded = false;
    });
    openList();
    // Only the blank a4 leaves the box. The soft-deleted a3 stays stored and is merely not listed.
    // There is no wait here, so the clean-up has to be done by the time openList returns.
    EXPECT_EQ(attributes().size(), 3u);
    EXPECT_TRUE(options().empty());
    QStringList names;
    for (const auto &attribute : m_list->shownAttributes())
        names << *attribute->name;
    // Sorting goes by code unit: 'Z' (0x5A) comes before 'z' (0x7A). An order that ignored case
    // would put "zeta" first.
    EXPECT_EQ(names, (QStringList{"Zulu", "zeta"}));
    EXPECT_EQ(control<QLabel>("attributesTitle")->text(), "Attributes");
    // No right is asked for to create, nor to open.
    click("attributesAdd");
    // Creation is asynchronous, so the callback arrives some time after the click.
    ASSERT_TRUE(test::waitFor([&] { return selected.size() == 1; }, 5000));
    EXPECT_EQ(selected[0]->name, "New Attribute");
    EXPECT_FALSE(selected[0]->createdAt);
    auto &table = m_list->table();
    // Item views take mouse events on their viewport, and visualRect gives coordinates in that
    // same viewport. Row 0 is still "Zulu": had the table taken in "New Attribute", 'N' would sort
    // before 'Z' and the tap would open that one instead.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      table.visualRect(table.model()->index(0, 0)).center());
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[1]->guid, "a2");
}

// Options that are inactive (o3) or soft-deleted (o4) appear in neither layout, so both widths
// show only Red and Blue, in stored order and not by name.
TEST_F(AttributesTest, TheOptionsShowInTheirColumnFrom800AndUnderTheNameBelow) {
    storeAttribute("a1", QStringLiteral("Colour"));
    storeOption("o1", "a1", QStringLiteral("Red"));
    storeOption("o2", "a1", QStringLiteral("Blue"));
    storeOption("o3", "a1", QStringLiteral("Old"), [](AttributeLine &l) { l.live = "0"; });
    storeOption("o4", "a1", QStringLiteral("Gone"), [](AttributeLine &l) { l.deletedAt = kAccepted; });
    // The two widths sit on either side of the boundary: 800 still has the column, 799 does not.
    for (const int width : {800, 799}) {
        SCOPED_TRACE(width);
        openList(width);
        auto &table = m_list->table();
        const auto &model = table.tableModel();
        const bool column = width >= 800;
        EXPECT_EQ(table.isColumnHidden(1), !column);
        // The cell's text is empty when the column is hidden, and the sub-text is empty when it is
        // shown, so the options never appear twice. The separators differ too: "  /  " in the
        // column and ", " under the name.
        EXPECT_EQ(model.index(0, 1).data().toString(), column ? "Red  /  Blue" : "");
        EXPECT_EQ(model.index(0, 0).data(ManageTableModel::SubTextRole).toString(),
                  column ? "" : "Red, Blue");
        EXPECT_TRUE(test::waitFor([this] { return !m_list->isRefreshing(); }, 20000));
        // Deleting the screen clears m_list and removes its widgets from the stack before the next
        // width opens another list. The refresh was waited for first, so no work is cut off.
        delete m_list;
    }
}

// ---- The editor's options ----

TEST_F(AttributesTest, OptionRowsAreMadeOnceAndFollowTheOptionStore) {
    setCurrentFlavor(Flavor::production); // events are logged in production only
    auto attribute = storeAttribute("a1", QStringLiteral("Colour"));
    storeOption("o1", "a1", QStringLiteral("Red"));
    storeOption("o2", "a1", QStringLiteral("Blue"));
    auto &editor = openEditor(attribute);
    EXPECT_EQ(control<QLabel>("attributeTitle")->text(), "Update Attribute");
    EXPECT_EQ(editor.shownOptions(), (QStringList{"o1", "o2"}));
    // setText raises the same change signal as typing, so this goes through the editor's own write
    // to the option store. That write is asynchronous, hence the wait that follows.
    editor.optionField("o1")->setText(QStringLiteral("Crimson"));
    ASSERT_TRUE(test::waitFor([&] { return options()[0]->name == "Crimson"; }, 5000));
    // Clearing the flag is what later makes the save send this option, because options that are
    // still synced are passed over.
    EXPECT_FALSE(options()[0]->isSynced);
    EXPECT_EQ(analytics.events.count("variant_attribute_line_updated"), 1);
    click("attributeAddOption");
    ASSERT_TRUE(test::waitFor([&] { return editor.shownOptions().size() == 3; }, 5000));
    EXPECT_EQ(editor.optionField(editor.shownOptions()[2])->text(), "New Attribute Option");
    // Two rows are made at opening and one for the added option. A count above 3 would mean that
    // existing rows were rebuilt, which would cost the user the focus and cursor in a field being
    // edited.
    EXPECT_EQ(editor.optionRowsMade(), 3);
    EXPECT_EQ(editor.optionField("o1")->text(), "Crimson");

    // The bin: DELETE, then gone for good, at once.
    auto *bin = [&] {
        // All the bins share one object name, so the row is told apart by the optionGuid property.
        // Taking the first match would remove o1.
        for (auto *button : stack.findChildren<QAbstractButton *>("attributeOptionRemove"))
            if (button->property("optionGuid").toString() == "o2")
                return button;
        // A lambda with a deduced return type needs the same type from each return, so the null
        // pointer is cast to the button's type.
        return static_cast<QAbstractButton *>(nullptr);
    }();
    ASSERT_TRUE(bin);
    bin->click();
    ASSERT_TRUE(test::waitFor([&] { return editor.shownOptions().size() == 2; }, 5000));
    EXPECT_EQ(writes(), QStringList{"DELETE /attributelines o2"});
    // Removing a single option takes its record out of the box: o1 and the new option are left.
    // Deleting the whole attribute works differently and keeps its options as soft-deleted
    // records.
    EXPECT_EQ(options().size(), 2u);
    EXPECT_EQ(editor.optionRowsMade(), 3);

    // The name is written as typed: no stamp, no call.
    editor.nameField()->setText(QStringLiteral("Color"));
    // Unlike an option's edit, the attribute's name is checked with no wait: it is on the record
    // as soon as setText returns.
    EXPECT_EQ(attribute->name, "Color");
    EXPECT_FALSE(attribute->isSynced || attribute->isUploaded);
    // The one write is still the DELETE from the bin, so neither the option's edit, nor the added
    // option, nor the new name reached the back end before a save.
    EXPECT_EQ(writes().size(), 1);
}

// ---- Saving ----

struct SaveOrderCase {
    const char *name;
    // Together with attributeSynced this decides between POST and PATCH for the attribute; the
    // options are the same in each case.
    bool attributeAccepted; // createdAt set
    bool attributeSynced;
    QStringList expected;
};

// Inherits the whole attribute fixture, so each case runs with fresh stores and its own request
// list.
class AttributeSaveOrderTest : public AttributesTest, public ::testing::WithParamInterface<SaveOrderCase> {};

// Options are sent before the attribute, and one save sends both. The five options below cover
// each outcome: o1 is new and gets a POST, o3 is accepted but edited and gets a PATCH, and o2, o4
// and o5 are not sent.
TEST_P(AttributeSaveOrderTest, OptionsGoFirstInBoxOrderThenTheAttribute) {
    const SaveOrderCase &c = GetParam();
    auto attribute = storeAttribute("a1", QStringLiteral("Colour"), [&](Attribute &a) {
        if (!c.attributeAccepted)
            a.createdAt.reset();
        a.isSynced = c.attributeSynced;
        a.isUploaded = c.attributeSynced;
    });
    // This is the state of a record that has never reached the back end: no stamp and both flags
    // clear.
    const auto unsent = [](AttributeLine &l) {
        l.createdAt.reset();
        l.isSynced = l.isUploaded = false;
    };
    storeOption("o1", "a1", QStringLiteral("New"), unsent);
    storeOption("o2", "a1", QStringLiteral("Synced"));
    storeOption("o3", "a1", QStringLiteral("Edited"), [](AttributeLine &l) { l.isSynced = false; });
    storeOption("o4", "a1", QStringLiteral("Inactive"), [&](AttributeLine &l) {
        // The option is unsent as well as inactive, so only its live value can be what keeps it
        // out of the writes.
        unsent(l);
        l.live = "0";
    });
    storeOption("o5", "other", QStringLiteral("Elsewhere"), unsent);
    openEditor(attribute);
    click("attributeSave");
    // The editor leaves only after the last write is answered, so from here the request list is
    // complete.
    ASSERT_TRUE(test::waitFor([&] { return backs == 1; }, 10000));
    EXPECT_EQ(writes(), c.expected);
    EXPECT_TRUE(attribute->isSynced && attribute->createdAt);
    // The answers must be written back to the options that were sent. Without the stamp, o1 would
    // go out as a second POST at the next save.
    for (const auto &option : options())
        if (option->guid == "o1" || option->guid == "o3") {
            EXPECT_TRUE(option->isSynced && option->createdAt) << option->guid->toStdString();
        }
}

// The attribute gets a POST only when it has neither a stamp nor the synced flag; either one is
// enough for a PATCH. The last case shows that a fully synced attribute is sent again anyway,
// whereas a synced option such as o2 is skipped.
INSTANTIATE_TEST_SUITE_P(
    Orders, AttributeSaveOrderTest,
    ::testing::Values(
        SaveOrderCase{"newAttribute",
                      false,
                      false,
                      {"POST /attributelines o1", "PATCH /attributelines o3", "POST /attributes a1"}},
        SaveOrderCase{"newButSynced",
                      false,
                      true,
                      {"POST /attributelines o1", "PATCH /attributelines o3", "PATCH /attributes a1"}},
        SaveOrderCase{"acceptedUnsynced",
                      true,
                      false,
                      {"POST /attributelines o1", "PATCH /attributelines o3", "PATCH /attributes a1"}},
        SaveOrderCase{"acceptedSynced",
                      true,
                      true,
                      {"POST /attributelines o1", "PATCH /attributelines o3", "PATCH /attributes a1"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AttributesTest, AnEmptyNameIsRefusedWithTheValidationToast) {
    auto attribute = storeAttribute("a1", QStringLiteral("Colour"));
    // At 560 the editor uses its compact layout, where saving is done through an icon with its own
    // object name.
    auto &editor = openEditor(attribute, 560);
    editor.nameField()->clear();
    click("attributeSaveIcon");
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, "Validation Error");
    EXPECT_EQ(sink.toasts[0].message, "Please check that all required fields are filled.");
    // Checking for something that must not happen needs some time to pass: a save started by
    // mistake would show up as a request or a departure within this pause.
    QTest::qWait(50);
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_EQ(backs, 0);
}

TEST_F(AttributesTest, AWriteWithoutAnAnswerEndsTheSaveWithTheEditorOpen) {
    // The back end takes the request but does not reply, so the save can end only when the client
    // gives up waiting.
    backend.failWith("POST", "/attributelines", test::Answer::hold());
    auto attribute = storeAttribute("a1", QStringLiteral("Colour"), [](Attribute &a) {
        a.createdAt.reset();
        a.isSynced = a.isUploaded = false;
    });
    storeOption("o1", "a1", QStringLiteral("Red"), [](AttributeLine &l) {
        l.createdAt.reset();
        l.isSynced = l.isUploaded = false;
    });
    auto &editor = openEditor(attribute);
    click("attributeSave");
    // Saving is already on when click returns, so the indicator covers the editor before any
    // request is under way.
    EXPECT_TRUE(editor.isSaving());
    EXPECT_TRUE(control("processingIndicator")->isVisible());
    ASSERT_TRUE(test::waitFor([&] { return !editor.isSaving(); }, 20000));
    EXPECT_FALSE(control("processingIndicator")->isVisible());
    // The user stays in the editor and gets an "Offline" toast. Since the failed option stops the
    // sequence, neither record gains a stamp or a synced flag, and a later save sends both again.
    EXPECT_EQ(backs, 0);
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, "Offline");
    EXPECT_EQ(writes(), QStringList{"POST /attributelines o1"}); // the attribute was not sent
    EXPECT_FALSE(options()[0]->isSynced || options()[0]->createdAt);
    EXPECT_FALSE(attribute->isSynced || attribute->createdAt);
}

// ---- Leaving and deleting ----

TEST_F(AttributesTest, CancelOfANewAttributeDeletesItAndItsOptionsWhileTheCompactCancelKeepsIt) {
    openList();
    // The opening refresh is finished before anything is created, so it cannot touch the new
    // attributes while the test is using them.
    ASSERT_TRUE(test::waitFor([&] { return !m_list->isRefreshing(); }, 20000));
    click("attributesAdd");
    click("attributesAdd");
    ASSERT_TRUE(test::waitFor([&] { return selected.size() == 2; }, 5000));
    delete m_list;

    // The compact menu's Cancel only leaves.
    auto *kept = &openEditor(selected[0], 560);
    EXPECT_EQ(control<QLabel>("attributeTitle")->text(), "Add Attribute");
    // The menu's items exist under the editor without the popup being opened, so the matching one
    // can be run directly.
    for (auto *item : kept->findChildren<VPopupMenuItem *>())
        if (item->text() == "Cancel")
            item->run();
    EXPECT_EQ(backs, 1);
    delete kept;

    auto &editor = openEditor(selected[1]);
    click("attributeAddOption");
    click("attributeAddOption");
    ASSERT_TRUE(test::waitFor([&] { return editor.shownOptions().size() == 2; }, 5000));
    // The guids are copied now because the option rows and their records are gone once the cancel
    // has finished.
    const QStringList optionGuids = editor.shownOptions();
    click("attributeCancel");
    ASSERT_TRUE(test::waitFor([&] { return backs == 2; }, 10000));
    // The options are deleted first, in row order, and the attribute last. The requests are sent
    // although the attribute was never saved.
    EXPECT_EQ(writes(), (QStringList{"DELETE /attributelines " + optionGuids[0],
                                     "DELETE /attributelines " + optionGuids[1],
                                     "DELETE /attributes " + *selected[1]->guid}));
    // Only the attribute left through the compact menu remains. The other one was removed from the
    // box outright and not just marked as deleted.
    ASSERT_EQ(attributes().size(), 1u);
    EXPECT_EQ(attributes()[0]->guid, selected[0]->guid);
    EXPECT_TRUE(options().empty());
}

TEST_F(AttributesTest, CancelOfAStoredAttributeOnlyLeaves) {
    auto attribute = storeAttribute("a1", QStringLiteral("Colour"));
    storeOption("o1", "a1", QStringLiteral("Red"));
    auto &editor = openEditor(attribute);
    editor.nameField()->setText(QStringLiteral("Color"));
    // The back control is used on an attribute the back end holds. It leaves at once, without
    // deleting anything and without a wait.
    click("attributeBack");
    EXPECT_EQ(backs, 1);
    EXPECT_TRUE(writes().isEmpty());
    // Leaving does not undo typing: the new name stays on the stored record even though it was not
    // sent.
    EXPECT_EQ(attributes()[0]->name, "Color");
}

TEST_F(AttributesTest, DeleteSoftDeletesAttributeAndOptionsAndLeavesTheVariants) {
    // The option delete loses its connection here, to show that one failure neither stops the
    // deletes that follow nor keeps the editor open.
    backend.failWith("DELETE", "/attributelines", test::Answer::drop(), 1);
    auto attribute = storeAttribute("a1", QStringLiteral("Colour"));
    storeOption("o1", "a1", QStringLiteral("Red"));
    // An inactive option is skipped by a save but not by a delete, so its DELETE is expected as
    // well.
    storeOption("o2", "a1", QStringLiteral("Old"), [](AttributeLine &l) { l.live = "0"; });
    storeProduct("p1", QStringLiteral("Shirt Red"), [](Product &p) { p.type = 4; });
    link("a1", "p1");
    openEditor(attribute);
    click("attributeDelete");
    ASSERT_TRUE(test::waitFor([&] { return control("deleteDialog") != nullptr; }, 5000));
    EXPECT_EQ(control<QLabel>("deleteDialogTitle")->text(), "Delete \"Colour\"?");
    EXPECT_EQ(control<QLabel>("deleteDialogText")->text(),
              "Are you sure you want to delete this attribute? This action cannot be undone.");
    click("deleteDialogDelete");
    ASSERT_TRUE(test::waitFor([&] { return backs == 1; }, 20000));
    EXPECT_EQ(writes(), (QStringList{"DELETE /attributelines o1", "DELETE /attributelines o2",
                                     "DELETE /attributes a1"}));
    EXPECT_TRUE(logged("Error deleting attributeLine in cloud: "));
    EXPECT_EQ(attribute->live, "0");
    EXPECT_TRUE(attribute->deletedAt);
    // Both options stay in the box with live "0" and a deletedAt, including the one whose DELETE
    // failed: the local soft delete does not depend on the back end's answer.
    ASSERT_EQ(options().size(), 2u);
    for (const auto &option : options())
        EXPECT_TRUE(option->live == "0" && option->deletedAt);
    // The variant product and its link outlive the attribute, so deleting an attribute does not
    // take sellable products with it.
    EXPECT_EQ(box<Product>(QStringLiteral("productBox")).values().size(), 1u);
    EXPECT_EQ(
        box<ProductVariantAttributeJoin>(QStringLiteral("productVariantAttributeJoinBox")).values().size(),
        1u);
    openList();
    EXPECT_TRUE(m_list->shownAttributes().empty());
}

// ---- Associated variant products ----

TEST_F(AttributesTest, TheLinkedVariantProductsShowTheirPictureNameAndSku) {
    // The colour is stored as six hex digits without alpha. The rows expect it opaque, so "4CAF50"
    // becomes 0xFF4CAF50.
    box<VCategory>(QStringLiteral("categoryBox")).add(test::makeRecord<VCategory>([](VCategory &c) {
        c.guid = QStringLiteral("k1");
        c.color = QStringLiteral("4CAF50");
    }));
    auto attribute = storeAttribute("a1", QStringLiteral("Size"));
    storeOption("o1", "a1", QStringLiteral("Large"));
    storeProduct("parent", QStringLiteral("Shirt"), [](Product &p) { p.type = 3; });
    storeProduct("p1", QStringLiteral("TEA"));
    storeProduct("p2", QStringLiteral("green tea blend"), [](Product &p) {
        p.sku.reset();
        p.imagePath = QStringLiteral("file:///tmp/tea.png");
    });
    storeProduct("p3", QStringLiteral("Gone"), [](Product &p) { p.deletedAt = kAccepted; });
    storeProduct("p4", QStringLiteral("Paused"), [](Product &p) { p.live = "0"; });
    storeProduct("p5", QStringLiteral("Shirt L"), [](Product &p) {
        p.type = 4;
        p.parent = QStringLiteral("parent");
    });
    // Built by hand because link() leaves attributeLineGuid unset, and this row needs it to find
    // the option's name, "Large".
    box<ProductVariantAttributeJoin>(QStringLiteral("productVariantAttributeJoinBox"))
        .add(test::makeRecord<ProductVariantAttributeJoin>([](ProductVariantAttributeJoin &j) {
            j.guid = QStringLiteral("j-p5");
            j.attributeGuid = QStringLiteral("a1");
            j.attributeLineGuid = QStringLiteral("o1");
            j.variantProductGuid = QStringLiteral("p5");
            j.parentProductGuid = QStringLiteral("parent");
        }));
    // Of these links only p1 and p2 lead to a product that can be shown: p3 is soft-deleted, p4 is
    // inactive and "missing" has no record at all.
    for (const char *guid : {"p1", "p2", "p3", "p4", "missing"})
        link("a1", QString::fromLatin1(guid));
    // Without links the section is not there.
    auto *bare = &openEditor(storeAttribute("a2", QStringLiteral("Colour")));
    EXPECT_FALSE(control("attributeVariantProducts")->isVisible());
    delete bare;

    auto &editor = openEditor(attribute);
    EXPECT_TRUE(control("attributeVariantProducts")->isVisible());
    const auto &rows = editor.variantRows();
    // One row per link, in stored order: p5 first, then p1, p2, p3, p4 and "missing". Links
    // without a usable product keep their row and are not dropped.
    ASSERT_EQ(rows.size(), 6u);
    const QRgb green = 0xFF4CAF50;
    // A variant with a parent is named from the parent and the option, "Shirt / Large", and not by
    // its own name, "Shirt L".
    EXPECT_EQ(rows[0], (VariantProductRow{true, "Shirt / Large", "SKU: SKU-p5", "", "SL", green}));
    // The tile keeps the single word "TEA" whole, while "green tea blend" below is cut to the
    // initials of its first two words, "GT".
    EXPECT_EQ(rows[1], (VariantProductRow{true, "TEA", "SKU: SKU-p1", "", "TEA", green}));
    // Only web addresses are loaded: this one shows the tile.
    EXPECT_EQ(rows[2], (VariantProductRow{true, "green tea blend", "Unknown SKU", "", "GT", green}));
    for (size_t i = 3; i < rows.size(); ++i)
        EXPECT_FALSE(rows[i].found) << i;
    int notFound = 0;
    // The comparison adds 1 for each matching label. The three labels belong to p3, p4 and
    // "missing".
    for (auto *label : control("attributeVariantProducts")->findChildren<QLabel *>())
        notFound += label->text() == "No variant products found";
    EXPECT_EQ(notFound, 3);

    // A product that changes is shown again.
    auto tea = box<Product>(QStringLiteral("productBox")).values()[1];
    tea->live = QStringLiteral("0");
    tea->save();
    // The record is changed directly and not through the bloc, so the test raises the bloc's
    // signal itself to make the open editor read its rows again.
    Q_EMIT registry->get<ProductBloc>().changed();
    EXPECT_FALSE(editor.variantRows()[1].found);
}

} // namespace
