// The two attribute editors over a signed-in till's boxes and the stand-in back end: the panel of
// one product with variants (what it lists, renames, new options and the variants they make,
// removals and a failed one) and the "Manage Attributes" dialog (deletes that leave the variants
// alone, "Save" sending exactly the unsynced records, "Cancel").
#include "blocs/attribute_bloc.h"
#include "blocs/attribute_line_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "blocs/variant_bloc.h"
#include "components/dialog_presenter.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "products/attributes_editor.h"
#include "products/panel_fixture.h"
#include "products/product_attributes_editor.h"
#include "products/product_save_flow.h"
#include "support/backend_data.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QSignalSpy>

using namespace vantro;

namespace {

// Runs the two editors on real stored records. Results are read back from the boxes through
// liveVariants() and combinations(), and from the recorded calls through requests(), so a test
// sees what was stored and sent as well as what is shown.
class AttributeEditorsTest : public test::PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        parent = storeNewProduct(QStringLiteral("p-shirt"), QStringLiteral("Shirt"), 3, 10.0, 23.0);
    }

    // This function hides the fixture's function of the same name, so the call inside needs the
    // PanelFixture prefix to find the one that takes a widget and a width.
    ProductAttributesEditorScreen &openPanel() {
        return PanelFixture::openPanel(new ProductAttributesEditorScreen(*context, parent), 900);
    }

    // A removed variant may still be among the children with deletedAt set, so it has to be
    // skipped here. The result is a separate list, which lets a caller remove variants while
    // looping over it.
    std::vector<std::shared_ptr<Product>> liveVariants() {
        std::vector<std::shared_ptr<Product>> live;
        for (auto &variant : products().variantChildren(*parent))
            if (!variant->deletedAt)
                live.push_back(variant);
        return live;
    }

    // The options each live variant is linked to, as "Small+Red" texts in variant order.
    QStringList combinations() {
        QStringList out;
        for (const auto &variant : liveVariants()) {
            QStringList names;
            // The links' order decides the order within a text, so "Small+Red" and "Red+Small" are
            // different results. A live link whose option is no longer stored gives "?", which
            // makes a dangling link show up in the comparison.
            for (const auto &link :
                 registry->get<ProductVariantAttributeJoinBloc>().joinsOfVariant(*variant->guid)) {
                if (link->deletedAt)
                    continue;
                const auto option =
                    registry->get<AttributeLineBloc>().attributeLineByGuid(*link->attributeLineGuid);
                names << (option ? option->name.value_or(QString()) : QStringLiteral("?"));
            }
            out << names.join(QLatin1Char('+'));
        }
        return out;
    }

    // Each entry is the path and the guid sent in the form, such as "/attributelines o-s", in the
    // order of the backend's request list. Comparing the whole list therefore checks the sending
    // order too.
    QStringList requests(const QString &method) const {
        QStringList out;
        for (const auto &request : backend.requests())
            if (request.method == method)
                out << request.path + QLatin1Char(' ') + request.formValue(QStringLiteral("guid"));
        return out;
    }

    std::shared_ptr<Product> parent;
};

// ---- The panel ----

TEST_F(AttributeEditorsTest, APanelWithoutLinkedAttributesShowsTheEmptyBox) {
    storeAttribute(QStringLiteral("a-size"), QStringLiteral("Size")); // not linked to this product
    ProductAttributesEditorScreen &panel = openPanel();
    EXPECT_TRUE(panel.showsEmptyBox());
    EXPECT_TRUE(panel.shownBlocks().isEmpty());
}

TEST_F(AttributeEditorsTest, ThePanelListsTheLinkedAttributesAndOpensTheUnsentOnes) {
    auto sent = storeAttribute(QStringLiteral("a-size"), QStringLiteral("Size"));
    auto small = storeOption(QStringLiteral("o-s"), *sent, QStringLiteral("Small"));
    storeOption(QStringLiteral("o-m"), *sent, QStringLiteral("Medium")); // no link of this product
    // The last argument makes a record that was never sent; without it the record counts as sent
    // and synced. The panel uses this difference to decide which blocks start open.
    auto unsent = storeAttribute(QStringLiteral("a-colour"), QStringLiteral("Colour"), false);
    auto red = storeOption(QStringLiteral("o-red"), *unsent, QStringLiteral("Red"), false);
    // This variant is what ties both attributes to the product: the panel finds its blocks and
    // options through the variants' links. Medium belongs to Size too but has no link, so only
    // Small is listed below.
    storeVariant(*parent, QStringLiteral("v-1"), QStringLiteral("Shirt"), {small, red}, false);
    ProductAttributesEditorScreen &panel = openPanel();
    EXPECT_FALSE(panel.showsEmptyBox());
    EXPECT_EQ(panel.shownBlocks(), QStringList({QStringLiteral("a-size"), QStringLiteral("a-colour")}));
    EXPECT_FALSE(panel.isExpanded(QStringLiteral("a-size")));
    EXPECT_TRUE(panel.isExpanded(QStringLiteral("a-colour")));
    ASSERT_EQ(panel.shownOptions(*sent).size(), 1u);
    EXPECT_EQ(*panel.shownOptions(*sent)[0]->guid, QStringLiteral("o-s"));

    // Renames go into the company's records at once, unsynced.
    panel.toggleAccordion(QStringLiteral("a-size"));
    EXPECT_TRUE(panel.isExpanded(QStringLiteral("a-size")));
    // The spy has to exist before the typing, as it counts only the signals sent after its
    // creation.
    QSignalSpy told(&registry->get<AttributeBloc>(), &Bloc::changed);
    typeInto(panel.attributeField(QStringLiteral("a-size")), QStringLiteral("Sizes"));
    EXPECT_EQ(sent->name, QStringLiteral("Sizes"));
    // A rename clears isSynced but keeps isUploaded: the record is known to the back end and now
    // waits to be sent as a change.
    EXPECT_FALSE(sent->isSynced);
    EXPECT_TRUE(sent->isUploaded);
    EXPECT_FALSE(told.isEmpty());
    // The option fields are looked up only after the block was opened above; the check stops the
    // test before a missing field is typed into.
    ASSERT_TRUE(panel.optionField(QStringLiteral("o-s")));
    typeInto(panel.optionField(QStringLiteral("o-s")), QStringLiteral("S"));
    EXPECT_EQ(small->name, QStringLiteral("S"));
    EXPECT_FALSE(small->isSynced);
}

TEST_F(AttributeEditorsTest, ANewOptionMakesTheVariantsItNeeds) {
    // Without variants: one variant, linked to the new option.
    auto size = storeAttribute(QStringLiteral("a-size"), QStringLiteral("Size"));
    {
        // The inner block ends the use of this panel reference, since closePage() takes the page
        // away before the second panel is opened.
        ProductAttributesEditorScreen &panel = openPanel();
        test::runTask(panel.createOption(QStringLiteral("a-size")));
        EXPECT_EQ(combinations(), QStringList(QStringLiteral("New Attribute Line")));
        closePage();
    }
    // The variant and link made by the first part are taken out, so the second part starts without
    // combinations. The option made there stays in the box, but nothing links to it.
    for (const auto &variant : liveVariants())
        variant->remove();
    for (const auto &link :
         box<ProductVariantAttributeJoin>(QStringLiteral("productVariantAttributeJoinBox")).values())
        link->remove();
    // Variants over two options of a second attribute: one new variant for each of them.
    auto small = storeOption(QStringLiteral("o-s"), *size, QStringLiteral("Small"));
    auto colour = storeAttribute(QStringLiteral("a-colour"), QStringLiteral("Colour"));
    auto red = storeOption(QStringLiteral("o-red"), *colour, QStringLiteral("Red"));
    auto blue = storeOption(QStringLiteral("o-blue"), *colour, QStringLiteral("Blue"));
    storeVariant(*parent, QStringLiteral("v-sr"), QStringLiteral("Shirt"), {small, red});
    storeVariant(*parent, QStringLiteral("v-sb"), QStringLiteral("Shirt"), {small, blue});
    ProductAttributesEditorScreen &panel = openPanel();
    test::runTask(panel.createOption(QStringLiteral("a-size")));
    // The new option is crossed with the two colours in use, 1 x 2 = 2 variants, next to the two
    // that were there. The new texts start with the colour because the new option is linked last.
    EXPECT_EQ(combinations(), QStringList({QStringLiteral("Small+Red"), QStringLiteral("Small+Blue"),
                                           QStringLiteral("Red+New Attribute Line"),
                                           QStringLiteral("Blue+New Attribute Line")}));
    // The panel redraws from the event queue, so pending events must run before its options are
    // read. It then shows Small and the new option; the unlinked one from the first part is not
    // counted.
    test::drainEvents();
    EXPECT_EQ(panel.shownOptions(*size).size(), 2u) << "the new option shows at once";
}

TEST_F(AttributeEditorsTest, RemovingAnOptionOrAnAttributeTakesItsVariantsAndTheNeverSentRecords) {
    auto size = storeAttribute(QStringLiteral("a-size"), QStringLiteral("Size"));
    auto small = storeOption(QStringLiteral("o-s"), *size, QStringLiteral("Small"));
    auto medium = storeOption(QStringLiteral("o-m"), *size, QStringLiteral("Medium"), false);
    auto colour = storeAttribute(QStringLiteral("a-colour"), QStringLiteral("Colour"), false);
    auto red = storeOption(QStringLiteral("o-red"), *colour, QStringLiteral("Red"), false);
    auto blue = storeOption(QStringLiteral("o-blue"), *colour, QStringLiteral("Blue"), false);
    auto unused = storeOption(QStringLiteral("o-green"), *colour, QStringLiteral("Green"), false);
    // Two sizes by two colours give four variants with two links each, eight links in all. Green
    // belongs to Colour but to no variant, so it tests that removing an attribute also reaches
    // options the panel does not show.
    storeVariant(*parent, QStringLiteral("v-sr"), QStringLiteral("Shirt"), {small, red}, false);
    storeVariant(*parent, QStringLiteral("v-sb"), QStringLiteral("Shirt"), {small, blue}, false);
    storeVariant(*parent, QStringLiteral("v-mr"), QStringLiteral("Shirt"), {medium, red}, false);
    storeVariant(*parent, QStringLiteral("v-mb"), QStringLiteral("Shirt"), {medium, blue}, false);
    ProductAttributesEditorScreen &panel = openPanel();

    // The never-sent option goes for good with its variants; the sent one stays for other products.
    test::runTask(panel.removeOption(QStringLiteral("o-m")));
    EXPECT_EQ(combinations(), QStringList({QStringLiteral("Small+Red"), QStringLiteral("Small+Blue")}));
    EXPECT_FALSE(medium->isInBox());
    EXPECT_FALSE(panel.isRemovingOption(QStringLiteral("o-m")));
    // Their links to the other attribute go with them: a save would send links to nothing.
    auto &links = registry->get<ProductVariantAttributeJoinBloc>();
    EXPECT_TRUE(links.joinsOfVariant(QStringLiteral("v-mr")).empty());
    EXPECT_TRUE(links.joinsOfVariant(QStringLiteral("v-mb")).empty());
    // Of the eight links, the two of v-mr and the two of v-mb are gone, which leaves four.
    EXPECT_EQ(box<ProductVariantAttributeJoin>(QStringLiteral("productVariantAttributeJoinBox")).length(), 4);

    // The never-sent attribute: its links and the variants now alike go (the first of each
    // combination stays), then all its options, shown or not, and the attribute itself.
    test::runTask(panel.removeAttribute(QStringLiteral("a-colour")));
    EXPECT_EQ(combinations(), QStringList(QStringLiteral("Small")));
    EXPECT_EQ(*liveVariants()[0]->guid, QStringLiteral("v-sr"));
    EXPECT_FALSE(colour->isInBox());
    EXPECT_FALSE(red->isInBox() || blue->isInBox() || unused->isInBox());
    // Both were sent before, so the removals leave them in the box.
    EXPECT_TRUE(small->isInBox() && size->isInBox());
    test::drainEvents();
    EXPECT_EQ(panel.shownBlocks(), QStringList(QStringLiteral("a-size")));
}

// Follows links through the full circle: made here, sent by the save flow, then fetched again. The
// fetch has to recognise the links it already holds; adding them a second time would leave four in
// place of two.
TEST_F(AttributeEditorsTest, LinksMadeOnTheTillAreHeldOnceAfterTheFetchBringsThemBack) {
    auto size = storeAttribute(QStringLiteral("a-size"), QStringLiteral("Size"), false);
    auto small = storeOption(QStringLiteral("o-s"), *size, QStringLiteral("Small"), false);
    auto colour = storeAttribute(QStringLiteral("a-colour"), QStringLiteral("Colour"), false);
    auto natural = storeOption(QStringLiteral("o-n"), *colour, QStringLiteral("Natural"), false);
    storeVariant(*parent, QStringLiteral("v-sn"), QStringLiteral("Shirt"), {small, natural}, false);
    backend.data().put(QStringLiteral("companies"), Json{{"guid", "c1"}, {"name", "Shop"}});
    ProductSaveFlow flow(*registry, registry->services().toasts, parent, ProductSaveFlow::Mode::inventory);
    test::runTask(flow.upsertProduct());
    // The sends go on after the save has returned. They must be done before the requests are
    // counted and before the fetch, or the back end might not hold both links yet.
    TRY_VERIFY(registry->sendsInFlight().size() == 0);
    // One request for each link of the variant, Small and Natural.
    ASSERT_EQ(backend.requests(QStringLiteral("POST"), QStringLiteral("/variants")).size(), size_t(2));

    RetrievalUtility retrieval;
    test::runTask(retrieval.fetchVariantJoins(SyncContext(*registry)));
    const auto held =
        box<ProductVariantAttributeJoin>(QStringLiteral("productVariantAttributeJoinBox")).values();
    ASSERT_EQ(held.size(), size_t(2));
    for (const auto &link : held) {
        // Once the links are back from the fetch, each must carry a guid and count as synced,
        // whichever of the two steps filled these in.
        EXPECT_TRUE(link->guid && !link->guid->isEmpty());
        EXPECT_TRUE(link->isSynced);
    }
    EXPECT_EQ(combinations(), QStringList(QStringLiteral("Small+Natural")));
}

TEST_F(AttributeEditorsTest, AFailedRemovalClearsItsMarkAndSaysSo) {
    auto size = storeAttribute(QStringLiteral("a-size"), QStringLiteral("Size"));
    auto small = storeOption(QStringLiteral("o-s"), *size, QStringLiteral("Small"));
    storeVariant(*parent, QStringLiteral("v-s"), QStringLiteral("Shirt"), {small});
    ProductAttributesEditorScreen &panel = openPanel();
    // The option's attribute went meanwhile: the variant store fails the removal.
    size->remove();
    test::runTask(panel.removeOption(QStringLiteral("o-s")));
    // The mark must be cleared on failure as well, or the panel would go on treating the option as
    // being removed.
    EXPECT_FALSE(panel.isRemovingOption(QStringLiteral("o-s")));
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, QStringLiteral("Could not remove option"));
    EXPECT_EQ(sink.toasts[0].type, ToastType::Error);
    EXPECT_TRUE(logged(QStringLiteral("Error deleting variant from attribute line: ")));
    // The failure comes before the option itself is touched, so it is still stored and the removal
    // leaves nothing half done there.
    EXPECT_TRUE(small->isInBox());
}

// ---- The dialog ----

TEST_F(AttributeEditorsTest, TheDialogListsLiveAttributesCollapsedAndDeletesLeaveTheVariants) {
    auto size = storeAttribute(QStringLiteral("a-size"), QStringLiteral("Size"));
    auto small = storeOption(QStringLiteral("o-s"), *size, QStringLiteral("Small"));
    auto large = storeOption(QStringLiteral("o-l"), *size, QStringLiteral("Large"));
    // The live flag is a text. With "0" the attribute is still in the box but must not be listed.
    storeAttribute(QStringLiteral("a-old"), QStringLiteral("Old"))->live = QStringLiteral("0");
    auto variant = storeVariant(*parent, QStringLiteral("v-s"), QStringLiteral("Shirt"), {small});
    auto *page = show(new QWidget, 1000);
    DialogLayer *layer = showManageAttributes(page, *context);
    auto *dialog = qobject_cast<AttributesEditorScreen *>(layer->content());
    ASSERT_TRUE(dialog);
    // The page is 1000 wide, so the dialog has its fixed width; the narrow case, where the width
    // follows the window, is in the save test.
    EXPECT_EQ(dialog->width(), 500);
    EXPECT_EQ(dialog->shownBlocks(), QStringList(QStringLiteral("a-size")));
    EXPECT_FALSE(dialog->isExpanded(QStringLiteral("a-size")));
    dialog->toggleAccordion(QStringLiteral("a-size"));
    ASSERT_TRUE(dialog->optionField(QStringLiteral("o-l")));

    test::runTask(dialog->deleteOption(QStringLiteral("o-s")));
    // Unlike a never-sent record removed in the panel, a record deleted here stays in the box,
    // marked by live "0" and, for the option, a deletion time.
    EXPECT_EQ(small->live, QStringLiteral("0"));
    EXPECT_TRUE(small->deletedAt);
    test::runTask(dialog->deleteAttribute(QStringLiteral("a-size")));
    EXPECT_EQ(size->live, QStringLiteral("0"));
    EXPECT_EQ(large->live, QStringLiteral("0"));
    // Deleting the attribute first deletes its options and then the attribute itself. It does not
    // skip options that are already deleted, so o-s is sent twice: once on its own and once with
    // its attribute.
    EXPECT_EQ(requests(QStringLiteral("DELETE")),
              QStringList({QStringLiteral("/attributelines o-s"), QStringLiteral("/attributelines o-s"),
                           QStringLiteral("/attributelines o-l"), QStringLiteral("/attributes a-size")}));
    // The variant and its link are as they were.
    EXPECT_FALSE(variant->deletedAt);
    const auto links = registry->get<ProductVariantAttributeJoinBloc>().joinsOfVariant(QStringLiteral("v-s"));
    ASSERT_EQ(links.size(), 1u);
    // The link is still live although its option is marked deleted. In the panel, removing an
    // option takes the variants along; the dialog must not.
    EXPECT_EQ(links[0]->live, QStringLiteral("1"));
    test::drainEvents();
    EXPECT_TRUE(dialog->showsNoAttributes());
}

TEST_F(AttributeEditorsTest, SaveSendsExactlyTheUnsyncedRecordsAndCancelKeepsTheRenames) {
    auto size = storeAttribute(QStringLiteral("a-size"), QStringLiteral("Size"));
    // This option is synced and never edited, so it must be missing from the requests below.
    storeOption(QStringLiteral("o-s"), *size, QStringLiteral("Small"));
    auto large = storeOption(QStringLiteral("o-l"), *size, QStringLiteral("Large"));
    auto gone = storeOption(QStringLiteral("o-x"), *size, QStringLiteral("Gone"), false);
    gone->live = QStringLiteral("0"); // deleted and never synced: sent all the same
    gone->save();
    auto *page = show(new QWidget, 640);
    {
        DialogLayer *layer = showManageAttributes(page, *context);
        auto *dialog = qobject_cast<AttributesEditorScreen *>(layer->content());
        EXPECT_EQ(dialog->width(), 610) << "the window less 30 below 700";
        dialog->toggleAccordion(QStringLiteral("a-size"));
        // Typing writes straight into the stored records, so there is no draft for "Cancel" to
        // throw away: it closes the dialog, keeps the new names and sends nothing.
        typeInto(dialog->optionField(QStringLiteral("o-l")), QStringLiteral("L"));
        typeInto(dialog->attributeField(QStringLiteral("a-size")), QStringLiteral("Sizes"));
        QTest::mouseClick(dialog->findChild<VButton *>(QStringLiteral("attributesCancel")), Qt::LeftButton);
        // The first dialog must be gone before the second is opened, or topDialog could still find
        // the old one.
        TRY_VERIFY(!topDialog(page));
    }
    EXPECT_EQ(large->name, QStringLiteral("L"));
    EXPECT_FALSE(large->isSynced);
    EXPECT_TRUE(requests(QStringLiteral("PATCH")).isEmpty());

    DialogLayer *layer = showManageAttributes(page, *context);
    auto *dialog = qobject_cast<AttributesEditorScreen *>(layer->content());
    QTest::mouseClick(dialog->findChild<VButton *>(QStringLiteral("attributesSave")), Qt::LeftButton);
    TRY_VERIFY(!topDialog(page));
    // The sends run after the click has returned, so the count is polled first. The three are the
    // renamed option, the deleted unsynced one and the renamed attribute, with the options sent
    // before their attribute.
    TRY_COMPARE(requests(QStringLiteral("PATCH")).size(), qsizetype(3));
    EXPECT_EQ(requests(QStringLiteral("PATCH")),
              QStringList({QStringLiteral("/attributelines o-l"), QStringLiteral("/attributelines o-x"),
                           QStringLiteral("/attributes a-size")}));
    // The flags are set by the sends, so they are waited for as well.
    TRY_VERIFY(large->isSynced && size->isSynced);
}

} // namespace
