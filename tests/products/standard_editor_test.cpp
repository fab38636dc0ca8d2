// The standard product's panel over a signed-in till's boxes: what opening shows and leaves
// unwritten, the pricing rule through the fields and the tax chooser, the stock fields and the
// check boxes, and the pairs of fields at the panel's widths.
#include "blocs/onhand_bloc.h"
#include "components/v_text_fields.h"
#include "models/number_bounds.h"
#include "models/onhand.h"
#include "products/barcode_editor.h"
#include "products/panel_fixture.h"
#include "products/standard_editor.h"

#include <QCheckBox>

using namespace vantro;

namespace {

class StandardEditorTest : public test::PanelFixture {
protected:
    StandardEditor &open(const std::shared_ptr<Product> &product, int width = 900) {
        return openPanel(new StandardEditor(*context, product), width);
    }
};

TEST_F(StandardEditorTest, OpeningShowsTheStoredValuesAndTheDerivedMarkupWithoutWriting) {
    struct Case {
        const char *name;
        std::optional<double> cost, sell, markup, vat;
        QStringList texts; // cost, sell, markup, tax
        const char *caption;
    };
    const std::vector<Case> cases = {
        {"a cost above 0 derives the markup",
         10.0,
         23.0,
         40.0,
         15.0,
         {"10.00", "23.00", "100.00", "15.0"},
         "Markup Percentage"},
        {"a cost of 0 keeps the stored markup",
         0.0,
         50.0,
         12.5,
         15.0,
         {"0.00", "50.00", "12.50", "15.0"},
         "Markup Percentage"},
        {"absent values",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {"", "", "0.0", "0.0"},
         "Markup Percentage"},
        {"a price under the cost",
         100.0,
         57.5,
         0.0,
         15.0,
         {"100.00", "57.50", "-50.00", "15.0"},
         "Discount Percentage"},
        {"a tax rate of -100 % uses the price undivided",
         10.0,
         20.0,
         0.0,
         -100.0,
         {"10.00", "20.00", "100.00", "-100.0"},
         "Markup Percentage"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString guid = QStringLiteral("p-%1").arg(++n);
        auto product = storeProduct(guid, QStringLiteral("Tea"), 1, c.cost, c.sell, c.vat);
        product->markup = c.markup;
        product->save();
        const quint64 before = productWrites();
        StandardEditor &editor = open(product);
        const pricing::PriceTexts texts = editor.prices().texts();
        EXPECT_EQ(QStringList({texts.cost, texts.sell, texts.markup, texts.tax}), c.texts);
        EXPECT_EQ(editor.markupCaptionText(), QString::fromLatin1(c.caption));
        EXPECT_EQ(editor.prices().taxChooser()->dropdown().selectionText(), c.texts[3]);
        EXPECT_EQ(productWrites(), before) << "opening wrote the product";
        EXPECT_TRUE(product->isSynced && product->isUploaded);
        closePage();
    }
}

TEST_F(StandardEditorTest, ThePricingRuleRunsForEachFieldAndStoresWhatItShows) {
    auto product = storeProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"), 1, 10.0, 23.0);
    StandardEditor &editor = open(product);
    PriceFields &prices = editor.prices();
    ASSERT_EQ(prices.markup()->text(), QStringLiteral("100.00"));

    // The markup moves the selling price and keeps the cost.
    typeInto(prices.markup(), QStringLiteral("50"));
    EXPECT_EQ(prices.sell()->text(), QStringLiteral("17.25"));
    EXPECT_DOUBLE_EQ(*product->sell, 17.25);
    EXPECT_DOUBLE_EQ(*product->cost, 10.0);
    EXPECT_FALSE(product->isSynced || product->isUploaded);

    // The tax chooser runs the rule for the rate: the selling price stays, the markup moves.
    typeInto(prices.sell(), QStringLiteral("23"));
    test::PanelFixture::chooseTax(prices, QStringLiteral("0.0"));
    EXPECT_EQ(prices.taxText(), QStringLiteral("0.0"));
    EXPECT_EQ(prices.taxChooser()->dropdown().selectionText(), QStringLiteral("0.0"));
    EXPECT_DOUBLE_EQ(*product->vat, 0.0);
    EXPECT_DOUBLE_EQ(*product->sell, 23.0);
    EXPECT_EQ(prices.markup()->text(), QStringLiteral("130.00"));

    // A cleared cost: no cost, markup 0 (never infinite), the selling price kept.
    typeInto(prices.cost(), QString());
    EXPECT_EQ(product->cost, std::nullopt);
    EXPECT_EQ(prices.markup()->text(), QStringLiteral("0.00"));
    EXPECT_DOUBLE_EQ(*product->markup, 0.0);
    EXPECT_DOUBLE_EQ(*product->sell, 23.0);

    // A price under the cost turns the caption.
    typeInto(prices.cost(), QStringLiteral("100"));
    EXPECT_EQ(editor.markupCaptionText(), QStringLiteral("Discount Percentage"));

    // A cleared markup resets it to "0" and the price to the cost with tax; it is an edit like any
    // other, so the new price goes with the next save.
    product->isSynced = product->isUploaded = true;
    test::PanelFixture::chooseTax(prices, QStringLiteral("15.0"));
    product->isSynced = product->isUploaded = true;
    typeInto(prices.markup(), QString());
    EXPECT_EQ(prices.markup()->text(), QStringLiteral("0"));
    EXPECT_EQ(prices.sell()->text(), QStringLiteral("115.00"));
    EXPECT_DOUBLE_EQ(*product->markup, 0.0);
    EXPECT_FALSE(product->isSynced);

    const auto stored = reopenedProduct(QStringLiteral("p-tea"));
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(*stored->cost, 100.0);
    EXPECT_NEAR(*stored->sell, 115.0, 1e-9);
    EXPECT_DOUBLE_EQ(*stored->vat, 15.0);
}

TEST_F(StandardEditorTest, PricesNoFieldTakesAreRefusedAtTheFieldAndLeaveTheProductAlone) {
    auto product = storeProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"), 1, 10.0, 23.0);
    StandardEditor &editor = open(product);
    PriceFields &prices = editor.prices();
    const QString money = QStringLiteral("Enter an amount from 0.00 to 999,999,999.99");
    // Typed key by key: once the text is refused, the product is back at what the field's last
    // accepted text gives, not at the prices of a fitting prefix typed on the way.
    struct Case {
        QLineEdit *field;
        const char *typed;
        const char *message; // null: the price fields' own message
        double cost, sell;
    };
    const Case cases[] = {
        {prices.cost(), "-5", nullptr, 10.0, 23.0},
        {prices.sell(), "-20", nullptr, 10.0, 23.0},
        {prices.markup(), "abc", "Enter a number from -999,999,999 to 999,999,999", 10.0, 23.0},
        {prices.markup(), "-200",
         "The selling price would be -11.50: Enter an amount from 0.00 to 999,999,999.99", 10.0, 23.0},
        {prices.markup(), "99999999999", "Enter a number from -999,999,999 to 999,999,999", 10.0, 23.0},
        {prices.sell(), "99999999999999999999", nullptr, 10.0, 23.0},
        {prices.cost(), "12345678901234567", nullptr, 10.0, 23.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        typeInto(c.field, QString::fromLatin1(c.typed));
        EXPECT_DOUBLE_EQ(*product->cost, c.cost);
        EXPECT_NEAR(*product->sell, c.sell, 1e-9);
        auto *marked = static_cast<VTextFieldBase *>(c.field);
        EXPECT_TRUE(marked->isMarkedRefused());
        EXPECT_EQ(marked->toolTip(), c.message ? QString::fromLatin1(c.message) : money);
        // A selling price field that shows no refused text shows what the product holds.
        if (!prices.sell()->isMarkedRefused())
            EXPECT_EQ(prices.sell()->text(), QStringLiteral("23.00"));
    }
    // A price whose markup over the cost would lie past what a markup holds is refused too.
    typeInto(prices.sell(), QStringLiteral("999999999.99"));
    EXPECT_TRUE(prices.sell()->isMarkedRefused());
    EXPECT_TRUE(prices.sell()->toolTip().startsWith(QStringLiteral("The markup would be ")));
    EXPECT_NEAR(*product->sell, 23.0, 1e-9);
    // A fitting price takes the mark away and is stored.
    typeInto(prices.sell(), QStringLiteral("99999999.99"));
    EXPECT_FALSE(prices.sell()->isMarkedRefused());
    EXPECT_DOUBLE_EQ(*product->sell, 99999999.99);
    const auto stored = reopenedProduct(QStringLiteral("p-tea"));
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(*stored->cost, 10.0);
    EXPECT_DOUBLE_EQ(*stored->sell, 99999999.99);
    ASSERT_TRUE(stored->markup);
    EXPECT_TRUE(numberFits(*stored->markup, NumberKind::SignedNumber));
}

TEST_F(StandardEditorTest, PricesStoredBeyondAnyFieldOpenAsTheyAre) {
    // As the back end sent them.
    auto product = storeProduct(QStringLiteral("p-odd"), QStringLiteral("Odd"), 1, -5.0, 1e20);
    StandardEditor &editor = open(product);
    EXPECT_EQ(editor.prices().cost()->text(), QStringLiteral("-5.00"));
    EXPECT_EQ(editor.prices().sell()->text(), QStringLiteral("100000000000000000000.00"));
    // Over that selling price no cost gives a markup a record holds; a fitting selling price
    // first, and the fields take a fitting cost.
    typeInto(editor.prices().cost(), QStringLiteral("4"));
    EXPECT_TRUE(editor.prices().cost()->isMarkedRefused());
    EXPECT_DOUBLE_EQ(*product->cost, -5.0);
    typeInto(editor.prices().sell(), QStringLiteral("23"));
    typeInto(editor.prices().cost(), QStringLiteral("4"));
    EXPECT_DOUBLE_EQ(*product->cost, 4.0);
    EXPECT_DOUBLE_EQ(*product->sell, 23.0);
}

TEST_F(StandardEditorTest, TheTaxChooserOffersTheSouthAfricanRatesOnly) {
    auto product = storeProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"), 1, 10.0, 23.0);
    StandardEditor &editor = open(product);
    SearchableDropdown &dropdown = editor.prices().taxChooser()->dropdown();
    test::runTask(dropdown.controller().getItemsWithFutureRequest());
    QStringList shown;
    for (const auto &item : *dropdown.controller().items())
        shown << item.shownText();
    EXPECT_EQ(shown,
              QStringList({QStringLiteral("15.0% - Standard VAT"), QStringLiteral("0.0% - Exempt From VAT"),
                           QStringLiteral("0.0% - Zero Rated VAT")}));
}

TEST_F(StandardEditorTest, StockFieldsShowTheStockOnHandAndWriteTheProduct) {
    registry->get<OnhandBloc>().onhandBox().add(test::makeRecord<Onhand>([](Onhand &o) {
        o.productGuid = QStringLiteral("p-other");
        o.onhandQty = 99.0;
    }));
    registry->get<OnhandBloc>().onhandBox().add(test::makeRecord<Onhand>([](Onhand &o) {
        o.productGuid = QStringLiteral("p-new");
        o.onhandQty = 12.5;
    }));
    auto product = storeNewProduct(QStringLiteral("p-new"), QStringLiteral("Tea"), 1, 10.0, 23.0);
    product->lowStockWarningAmount = 3;
    product->weight = 2.0;
    product->unit = QStringLiteral("kg");
    product->save();
    StandardEditor &editor = open(product);
    EXPECT_EQ(editor.quantityField()->text(), QStringLiteral("12.5"));
    EXPECT_EQ(editor.lowStockField()->text(), QStringLiteral("3"));
    EXPECT_EQ(editor.weightField()->text(), QStringLiteral("2.0"));
    EXPECT_EQ(editor.unitField()->text(), QStringLiteral("kg"));
    EXPECT_TRUE(editor.quantityField()->isEnabled());

    typeInto(editor.quantityField(), QStringLiteral("7"));
    EXPECT_EQ(product->qty, 7.0);
    EXPECT_EQ(registry->get<OnhandBloc>().onhandOfProduct(QStringLiteral("p-new"))->onhandQty, 12.5)
        << "the stock on hand is not changed here";
    // "Remind me to reorder at" takes whole numbers only; a refused text leaves the product at the
    // field's last accepted value.
    typeInto(editor.lowStockField(), QStringLiteral("2.5"));
    EXPECT_EQ(product->lowStockWarningAmount, 3);
    EXPECT_TRUE(editor.lowStockField()->isMarkedRefused());
    typeInto(editor.lowStockField(), QStringLiteral("8"));
    EXPECT_EQ(product->lowStockWarningAmount, 8);
    typeInto(editor.weightField(), QStringLiteral("heavy"));
    EXPECT_EQ(product->weight, 2.0);
    EXPECT_TRUE(editor.weightField()->isMarkedRefused());
    typeInto(editor.unitField(), QStringLiteral("g"));
    EXPECT_EQ(product->unit, QStringLiteral("g"));

    const auto stored = reopenedProduct(QStringLiteral("p-new"));
    EXPECT_EQ(stored->qty, 7.0);
    EXPECT_EQ(stored->lowStockWarningAmount, 8);
    EXPECT_EQ(stored->unit, QStringLiteral("g"));
}

TEST_F(StandardEditorTest, CurrentQuantityIsEnabledOnlyWhileTheProductWasNeverStored) {
    struct Case {
        const char *name;
        bool synced;
        bool created;
        bool enabled;
    };
    for (const Case &c : {Case{"new", false, false, true}, Case{"synced", true, false, false},
                          Case{"accepted and changed", false, true, false}}) {
        SCOPED_TRACE(c.name);
        auto product = storeNewProduct(QStringLiteral("p-") + QString::fromLatin1(c.name),
                                       QStringLiteral("Tea"), 1, 1.0, 2.0);
        product->isSynced = c.synced;
        if (c.created)
            product->createdAt = test::kAccepted;
        StandardEditor &editor = open(product);
        EXPECT_EQ(editor.quantityField()->isEnabled(), c.enabled);
        EXPECT_TRUE(editor.lowStockField()->isEnabled());
        closePage();
    }
}

TEST_F(StandardEditorTest, CheckBoxesStoreTheirFlagsAndHideWhatDependsOnThem) {
    auto product = storeProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"), 1, 10.0, 23.0);
    product->ecommerce = 1;
    product->ecommerceManageStock = 1;
    product->save();
    StandardEditor &editor = open(product);
    // Absent values read as their defaults: physical, not favourite, no label.
    EXPECT_TRUE(editor.physicalBox()->isChecked());
    EXPECT_FALSE(editor.favouriteBox()->isChecked());
    EXPECT_FALSE(editor.printLabelBox()->isChecked());
    EXPECT_TRUE(editor.stockBlock()->isVisible());
    EXPECT_TRUE(editor.isEcommerceStockShown());

    editor.ecommerceBox()->click();
    EXPECT_EQ(product->ecommerce, 0);
    EXPECT_FALSE(editor.isEcommerceStockShown());
    EXPECT_EQ(product->ecommerceManageStock, 1) << "hidden, not cleared";
    EXPECT_FALSE(product->isSynced || product->isUploaded);

    editor.physicalBox()->click();
    EXPECT_EQ(product->isPhysical, 0);
    EXPECT_FALSE(editor.stockBlock()->isVisible());
    editor.favouriteBox()->click();
    editor.printLabelBox()->click();
    EXPECT_EQ(product->favourite, 1);
    EXPECT_EQ(product->printLabel, QStringLiteral("1"));

    const auto stored = reopenedProduct(QStringLiteral("p-tea"));
    EXPECT_EQ(stored->isPhysical, 0);
    EXPECT_EQ(stored->ecommerce, 0);
    EXPECT_EQ(stored->ecommerceManageStock, 1);
    EXPECT_EQ(stored->printLabel, QStringLiteral("1"));
}

TEST_F(StandardEditorTest, PairsStandSideBySideFromFiveHundredWide) {
    auto product = storeProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"), 1, 10.0, 23.0);
    for (const auto &[width, stacked] :
         {std::pair{500, false}, std::pair{499, true}, std::pair{900, false}}) {
        SCOPED_TRACE(width);
        StandardEditor &editor = open(product, width);
        ASSERT_EQ(editor.pairs().size(), 4u);
        for (PairRow *pair : editor.pairs())
            EXPECT_EQ(pair->isStacked(), stacked);
        EXPECT_TRUE(editor.barcodeEditor()->isVisible());
        closePage();
    }
}

} // namespace
