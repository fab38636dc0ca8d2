// The variant rows of a product with variants over a signed-in till's boxes and the stand-in back
// end: the header (combination, tile, active switch), the editor's prices, fields and switches and
// what they write into the variant and its parent, what opening leaves unwritten, and the removal.
#include "blocs/onhand_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "components/dialog_presenter.h"
#include "components/v_button.h"
#include "components/v_switch.h"
#include "components/v_text_fields.h"
#include "models/onhand.h"
#include "products/panel_fixture.h"
#include "products/variant_row.h"
#include "support/backend_data.h"

#include <QCheckBox>
#include <QLabel>

using namespace vantro;

namespace {

// Each test opens a variant's row beneath one stored parent, edits through the row's widgets, then
// reads three places: the variant object in hand, the parent, and the product as reopened from the
// store. SetUp runs the base fixture first because the store helpers need its signed-in till. The
// parent starts synced, so a test can tell which edits mark it and which leave it alone.
class VariantRowTest : public test::PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        parent = storeProduct(QStringLiteral("p-shirt"), QStringLiteral("Shirt"), 3, 100.0, 115.0);
        // The label starts off so that the "1" a name edit writes later can be told from the
        // starting value.
        parent->printLabel = QStringLiteral("0");
        parent->save();
        size = storeAttribute(QStringLiteral("a-size"), QStringLiteral("Size"));
        large = storeOption(QStringLiteral("o-large"), *size, QStringLiteral("Large"));
    }

    VariantRow2 &open(const std::shared_ptr<Product> &variant, int width = 1000) {
        return openPanel(new VariantRow2(*context, parent, variant), width);
    }
    // Prices are null until the accordion has been toggled once, so tests that touch the editor's
    // fields come through here. The check is an EXPECT because gtest's ASSERT macros cannot be
    // used in a function that returns a value.
    VariantRow2 &openExpanded(const std::shared_ptr<Product> &variant, int width = 1000) {
        VariantRow2 &row = open(variant, width);
        row.toggleAccordion();
        EXPECT_TRUE(row.prices());
        return row;
    }
    // Writes all four figures over whatever storeVariant set, an absent one included, so nullopt
    // clears the field. The save comes last, so the stored record and the object agree before a
    // row opens.
    std::shared_ptr<Product> variantPriced(std::optional<double> cost, std::optional<double> sell,
                                           std::optional<double> vat,
                                           std::optional<double> markup = std::nullopt) {
        auto variant =
            storeVariant(*parent, QStringLiteral("v-%1").arg(++m_next), QStringLiteral("Shirt"), {large});
        variant->cost = cost;
        variant->sell = sell;
        variant->vat = vat;
        variant->markup = markup;
        variant->save();
        return variant;
    }

    std::shared_ptr<Product> parent;
    std::shared_ptr<Attribute> size;
    std::shared_ptr<AttributeLine> large;

private:
    // gtest builds a new fixture object for every test, so the guids begin at v-1 again each time.
    int m_next = 0;
};

TEST_F(VariantRowTest, TheHeaderNamesEachLiveLinkAndTheTileTheVariant) {
    // An attribute without a name, whose column must fall back to UNKNOWN ATTRIBUTE.
    auto colour = storeAttribute(QStringLiteral("a-colour"), std::nullopt);
    auto red = storeOption(QStringLiteral("o-red"), *colour, QStringLiteral("Red"));
    auto gone = storeAttribute(QStringLiteral("a-gone"), QStringLiteral("Gone"));
    auto lost = storeOption(QStringLiteral("o-lost"), *gone, QStringLiteral("Lost"));
    auto variant =
        storeVariant(*parent, QStringLiteral("v-1"), QStringLiteral("Red Large"), {large, red, lost});
    // Removed after the variant was linked to its option, so the link stays live while its
    // attribute is gone. That column keeps its option's label under an empty heading, unlike the
    // nameless attribute's.
    gone->remove();
    // A link no longer live is no column.
    auto old =
        storeLink(*parent, *variant, *storeOption(QStringLiteral("o-old"), *size, QStringLiteral("Old")));
    old->live = QStringLiteral("0");
    old->save();
    VariantRow2 &row = open(variant);
    EXPECT_EQ(row.combination(), (std::vector<VariantCombinationColumn>{
                                     {QStringLiteral("SIZE"), QStringLiteral("Large")},
                                     {QStringLiteral("UNKNOWN ATTRIBUTE"), QStringLiteral("Red")},
                                     {QString(), QStringLiteral("Lost")}}));
    EXPECT_EQ(row.picture()->tileText(), QStringLiteral("RL"));
    EXPECT_TRUE(row.activeSwitch()->value());
    EXPECT_FALSE(row.prices()) << "the editor is made at its first opening";

    variant->name = QStringLiteral("Red");
    // The name was set on the object directly, not through a field, so the row is told to read it
    // again. Two words gave the initials RL; the single word Red gives RED.
    row.refresh();
    EXPECT_EQ(row.picture()->tileText(), QStringLiteral("RED"));
}

TEST_F(VariantRowTest, PricesKeepTheSellingPriceAndMoveTheMarkup) {
    // Cost 100 with 15% tax is 115, exactly the selling price, hence the markup of 0.00 at
    // opening.
    auto variant = variantPriced(100.0, 115.0, 15.0);
    VariantRow2 &row = openExpanded(variant);
    PriceFields &prices = *row.prices();
    EXPECT_EQ(prices.markup()->text(), QStringLiteral("0.00"));
    // The price stays at 115.00 while the cost with tax falls to 50 x 1.15 = 57.50; 115 / 57.50 is
    // 2, so the markup becomes 100.00.
    typeInto(prices.cost(), QStringLiteral("50"));
    EXPECT_EQ(prices.sell()->text(), QStringLiteral("115.00"));
    EXPECT_EQ(prices.markup()->text(), QStringLiteral("100.00"));
    EXPECT_DOUBLE_EQ(*variant->cost, 50.0);
    // A price edit clears both flags on the variant, while the parent stays synced.
    EXPECT_FALSE(variant->isSynced || variant->isUploaded);
    EXPECT_TRUE(parent->isSynced) << "a price leaves the parent alone";

    // A cleared markup: "0", and the price the cost with tax.
    typeInto(prices.markup(), QString());
    EXPECT_EQ(prices.markup()->text(), QStringLiteral("0"));
    EXPECT_EQ(prices.sell()->text(), QStringLiteral("57.50"));

    // Without a cost a typed price gives markup 0.
    typeInto(prices.cost(), QString());
    // The cost has to be emptied before the price is typed: with nothing to divide by, the markup
    // is set to 0 instead of being worked out.
    typeInto(prices.sell(), QStringLiteral("80"));
    EXPECT_EQ(prices.markup()->text(), QStringLiteral("0.00"));
    EXPECT_DOUBLE_EQ(*variant->markup, 0.0);
}

TEST_F(VariantRowTest, OpeningShowsTheDerivedMarkupAndStoresNothing) {
    // The stored markup of 40 disagrees with the price on purpose. Cost with tax is 60 x 1.15 =
    // 69, and 100 / 69 gives 44.93%. Had opening applied the stored 40 instead, the price would
    // have moved to 96.60.
    auto variant = variantPriced(60.0, 100.0, 15.0, 40.0);
    // Read after the variant's own save, so a difference later can come from nothing but the
    // opening.
    const quint64 before = productWrites();
    VariantRow2 &row = openExpanded(variant);
    EXPECT_EQ(row.prices()->markup()->text(), QStringLiteral("44.93"));
    EXPECT_EQ(row.prices()->sell()->text(), QStringLiteral("100.00"));
    EXPECT_DOUBLE_EQ(*variant->sell, 100.0);
    EXPECT_TRUE(variant->isSynced && variant->isUploaded);
    EXPECT_EQ(productWrites(), before);
    // The reopened record still holds 40, which shows that 44.93 was worked out for display and
    // not saved.
    const auto stored = reopenedProduct(*variant->guid);
    EXPECT_DOUBLE_EQ(*stored->sell, 100.0);
    EXPECT_DOUBLE_EQ(*stored->markup, 40.0);
}

TEST_F(VariantRowTest, FieldsWriteTheVariantAndMarkTheParent) {
    // The on-hand record is in place before the row opens, because the quantity field takes its
    // first text, 4.0, from it.
    registry->get<OnhandBloc>().onhandBox().add(test::makeRecord<Onhand>([](Onhand &o) {
        o.productGuid = QStringLiteral("v-new");
        o.onhandQty = 4.0;
    }));
    auto fresh = storeVariant(*parent, QStringLiteral("v-new"), QStringLiteral("Shirt"), {large}, false);
    VariantRow2 &row = openExpanded(fresh);
    EXPECT_EQ(row.quantityField()->text(), QStringLiteral("4.0"));
    EXPECT_TRUE(row.quantityField()->isEnabled());
    typeInto(row.quantityField(), QStringLiteral("9"));
    // The typed quantity goes to the variant's own qty; the on-hand record keeps its 4.
    EXPECT_EQ(fresh->qty, 9.0);
    EXPECT_EQ(registry->get<OnhandBloc>().onhandOfProduct(QStringLiteral("v-new"))->onhandQty, 4.0);
    // Unlike a price, a quantity marks the parent unsynced, yet it leaves the label at "0". That
    // is why the quantity is typed before the name, which turns the label on.
    EXPECT_FALSE(parent->isSynced || parent->isUploaded);
    EXPECT_EQ(parent->printLabel, QStringLiteral("0"));

    typeInto(row.nameField(), QStringLiteral("Shirt Large"));
    EXPECT_EQ(fresh->name, QStringLiteral("Shirt Large"));
    EXPECT_EQ(parent->printLabel, QStringLiteral("1")) << "a name edit turns the parent's label on";
    typeInto(row.skuField(), QStringLiteral("SH-L"));
    EXPECT_EQ(fresh->sku, QStringLiteral("SH-L"));

    // Switches: the stock fields hide and keep their values; the active switch writes live.
    row.physicalBox()->click();
    EXPECT_EQ(fresh->isPhysical, 0);
    // isVisibleTo asks whether the widget would show if the row did, so the answer does not depend
    // on the window being on screen.
    EXPECT_FALSE(row.stockBlock()->isVisibleTo(&row));
    EXPECT_EQ(fresh->qty, 9.0);
    row.ecommerceBox()->click();
    // The stock block is still hidden here, so this also proves that the e-commerce row does not
    // sit inside it.
    EXPECT_TRUE(row.ecommerceStockRow()->isVisibleTo(&row));
    row.ecommerceBox()->click();
    EXPECT_FALSE(row.ecommerceStockRow()->isVisibleTo(&row));
    QTest::mouseClick(row.activeSwitch(), Qt::LeftButton);
    EXPECT_EQ(fresh->live, QStringLiteral("0"));
    EXPECT_FALSE(row.activeSwitch()->value());

    const auto stored = reopenedProduct(QStringLiteral("v-new"));
    EXPECT_EQ(stored->name, QStringLiteral("Shirt Large"));
    EXPECT_EQ(stored->isPhysical, 0);
    EXPECT_EQ(stored->live, QStringLiteral("0"));
    EXPECT_EQ(registry->get<ProductBloc>().productByGuid(QStringLiteral("p-shirt"))->printLabel,
              QStringLiteral("1"));
}

TEST_F(VariantRowTest, AStoredVariantsQuantityIsLockedAndNarrowWindowsStackThePairs) {
    auto variant = variantPriced(10.0, 20.0, 15.0);
    // The two widths lie on either side of the limit: at 700 the pairs stand side by side, at 699
    // they stack.
    for (const auto &[width, stacked] : {std::pair{700, false}, std::pair{699, true}}) {
        SCOPED_TRACE(width);
        VariantRow2 &row = openExpanded(variant, width);
        EXPECT_FALSE(row.quantityField()->isEnabled());
        ASSERT_EQ(row.pairs().size(), 3u);
        for (PairRow *pair : row.pairs())
            EXPECT_EQ(pair->isStacked(), stacked);
        // Closes this width's page before the next pass opens a new row for the same variant.
        closePage();
    }
}

TEST_F(VariantRowTest, RemovalDeletesTheNamedLinksThenTheVariantAndKeepsThemMarked) {
    auto colour = storeAttribute(QStringLiteral("a-colour"), QStringLiteral("Colour"));
    auto red = storeOption(QStringLiteral("o-red"), *colour, QStringLiteral("Red"));
    auto variant = storeVariant(*parent, QStringLiteral("v-1"), QStringLiteral("Shirt"), {large});
    // A link made on this till: no guid yet, so it cannot be named at the back end.
    auto local = storeLink(*parent, *variant, *red, false);
    backend.data().put(QStringLiteral("variants"), Json{{"guid", "j-v-1-o-large"},
                                                        {"product_guid", "v-1"},
                                                        {"attribute_guid", "a-size"},
                                                        {"attribute_line_guid", "o-large"}});
    backend.data().put(QStringLiteral("products"), Json{{"guid", "v-1"}, {"name", "Shirt"}});
    VariantRow2 &row = open(variant);
    QTest::mouseClick(row.removeButton(), Qt::LeftButton);
    DialogLayer *layer = nullptr;
    TRY_VERIFY((layer = topDialog(&stack)) != nullptr);
    EXPECT_EQ(layer->content()->findChild<QLabel *>(QStringLiteral("deleteDialogTitle"))->text(),
              QStringLiteral("Delete Variant Option?"));
    QTest::mouseClick(layer->content()->findChild<VButton *>(QStringLiteral("deleteDialogDelete")),
                      Qt::LeftButton);
    // The dialog's closing is the signal that the removal has run; the requests are read after it.
    TRY_VERIFY(!topDialog(&stack));

    QStringList deletes;
    for (const auto &request : backend.requests())
        if (request.method == QLatin1String("DELETE"))
            deletes << request.path + QLatin1Char(' ') + request.formValue(QStringLiteral("guid"));
    // The whole list is compared, so the order counts, link before variant, and a request for the
    // link without a guid would fail the test.
    EXPECT_EQ(deletes,
              QStringList({QStringLiteral("/variants j-v-1-o-large"), QStringLiteral("/products v-1")}));
    EXPECT_TRUE(test::recordDate(
        *backend.data().find(QStringLiteral("variants"), QStringLiteral("j-v-1-o-large")), "deleted_at"));
    EXPECT_TRUE(logged(QStringLiteral("Notifying listeners.")));
    // Kept in their boxes, marked deleted.
    EXPECT_EQ(variant->live, QStringLiteral("0"));
    EXPECT_TRUE(variant->deletedAt && variant->isInBox());
    // The variant's joins are still found after the removal, since the records are marked and not
    // taken out of the box.
    for (const auto &link :
         registry->get<ProductVariantAttributeJoinBloc>().joinsOfVariant(QStringLiteral("v-1"))) {
        EXPECT_EQ(link->live, QStringLiteral("0"));
        EXPECT_TRUE(link->deletedAt && link->isInBox());
    }
    // The link that was never sent is marked here all the same.
    EXPECT_EQ(local->live, QStringLiteral("0"));
}

} // namespace
