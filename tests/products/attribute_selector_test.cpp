// The panel of a product with variants over a signed-in till's boxes and the stand-in back end: the
// variants its buttons and its attribute chooser make (scenarios over real boxes), the parent's
// pricing, the list of variant rows, and the fetch two seconds after opening.
#include "blocs/attribute_bloc.h"
#include "blocs/attribute_line_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "components/dialog_presenter.h"
#include "components/v_text_fields.h"
#include "products/attribute_selector.h"
#include "products/attributes_editor.h"
#include "products/panel_fixture.h"
#include "products/product_attributes_editor.h"
#include "products/variant_row.h"

using namespace vantro;

namespace {

// Each test works on a parent product and reads the variants back through combinations(). Tests
// that need several products replace parent, and open() and combinations() then follow the new
// one.
class AttributeSelectorTest : public test::PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        // The prices fit together: a cost of 100.00 plus 50 % is 150.00, and with 15 % tax that is
        // 172.50. The pricing tests rely on these figures.
        parent = storeNewProduct(QStringLiteral("p-shirt"), QStringLiteral("Shirt"), 3, 100.0, 172.5);
        parent->markup = 50.0;
        parent->save();
    }

    AttributeSelector &open(int width = 1000) {
        return openPanel(new AttributeSelector(*context, parent), width);
    }

    // Each live variant's options in link order ("Red+S"), in product-box order.
    QStringList combinations() {
        QStringList out;
        for (const auto &variant : products().variantChildren(*parent)) {
            if (variant->deletedAt)
                continue;
            QStringList names;
            for (const auto &link :
                 registry->get<ProductVariantAttributeJoinBloc>().joinsOfVariant(*variant->guid)) {
                // A link whose option is no longer stored reads "?", so a leftover link fails the
                // comparison instead of going unnoticed.
                const auto option =
                    registry->get<AttributeLineBloc>().attributeLineByGuid(*link->attributeLineGuid);
                names << (option ? option->name.value_or(QString()) : QStringLiteral("?"));
            }
            out << names.join(QLatin1Char('+'));
        }
        return out;
    }

    // An option's guid is built from the attribute's guid and its own name, for example
    // "a-colour-Green", so a test can name an option without keeping the record.
    std::shared_ptr<Attribute> attributeWith(const QString &guid, const QString &name,
                                             const QStringList &options) {
        auto attribute = storeAttribute(guid, name);
        for (const QString &option : options)
            storeOption(guid + QLatin1Char('-') + option, *attribute, option);
        return attribute;
    }

    std::shared_ptr<Product> parent;
};

TEST_F(AttributeSelectorTest, GenerationScenarios) {
    struct Step {
        const char *attribute; // none: "Create New Attribute"
        QStringList options;
    };
    struct Scenario {
        const char *name;
        std::vector<Step> steps;
        QStringList combinations;
        const char *logged = nullptr;
    };
    // The expected order matters too. Three colours crossed with two sizes give 3 x 2 = 6
    // variants, with the S variants ahead of the M ones. Choosing an attribute that is already in
    // use adds nothing, and one without options makes no variant and only writes to the log.
    const std::vector<Scenario> scenarios = {
        {"a new attribute without variants", {{nullptr, {}}}, {"New Attribute Line"}},
        {"Small, Medium, Large", {{"Size", {"Small", "Medium", "Large"}}}, {"Small", "Medium", "Large"}},
        {"Red, Green, Blue crossed with S and M",
         {{"Colour", {"Red", "Green", "Blue"}}, {"Size", {"S", "M"}}},
         {"Red+S", "Green+S", "Blue+S", "Red+M", "Green+M", "Blue+M"}},
        {"the same attribute again", {{"Size", {"S", "M"}}, {"Size", {}}}, {"S", "M"}},
        {"an attribute without options", {{"Empty", {}}}, {}, "No attribute lines found for attribute Empty"},
    };
    int n = 0;
    for (const Scenario &scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // The boxes are shared by all the scenarios, so the counter gives each one its own product
        // and attribute guids. Otherwise variants of an earlier scenario would turn up in the
        // result.
        parent = storeNewProduct(QStringLiteral("p-%1").arg(++n), QStringLiteral("Shirt"), 3, 10.0, 23.0);
        AttributeSelector &selector = open();
        QHash<QString, std::shared_ptr<Attribute>> made;
        for (const Step &step : scenario.steps) {
            if (!step.attribute) {
                test::runTask(selector.createNewAttribute());
                continue;
            }
            const QString name = QString::fromLatin1(step.attribute);
            // An attribute is stored on its first step only. A repeated name then chooses the same
            // record again, which is why the options of the second "Size" step are empty.
            if (!made.contains(name))
                made.insert(name, attributeWith(QStringLiteral("a%1-").arg(n) + name, name, step.options));
            test::runTask(selector.chooseAttribute(*made.value(name)->guid));
        }
        EXPECT_EQ(combinations(), scenario.combinations);
        if (!scenario.steps.front().attribute) {
            // A newly made attribute is added at the end of the box, so the last one is the one to
            // look at.
            const auto attributes = box<Attribute>(QStringLiteral("attributeBox")).values();
            EXPECT_EQ(attributes.back()->name, QStringLiteral("New Attribute"));
        }
        if (scenario.logged) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(scenario.logged)));
        }
        // The rows are redrawn from the event queue, so the pending events run first; after that
        // there is one row for each combination.
        test::drainEvents();
        EXPECT_EQ(int(selector.rows().size()), scenario.combinations.size());
        closePage();
    }
}

TEST_F(AttributeSelectorTest, AChoiceNoLongerStoredIsIgnored) {
    auto size = attributeWith(QStringLiteral("a-size"), QStringLiteral("Size"), {QStringLiteral("S")});
    AttributeSelector &selector = open();
    // Removed after the selector was opened, so the guid chosen next is one that existed when the
    // panel was shown. Nothing may be made from it, and no error may escape.
    size->remove();
    test::runTask(selector.chooseAttribute(QStringLiteral("a-size")));
    EXPECT_TRUE(combinations().isEmpty());
    // The chooser offers the live attributes only.
    attributeWith(QStringLiteral("a-colour"), QStringLiteral("Colour"), {})->live = QStringLiteral("0");
    attributeWith(QStringLiteral("a-fit"), QStringLiteral("Fit"), {});
    ASSERT_EQ(selector.offeredAttributes().size(), 1u);
    EXPECT_EQ(*selector.offeredAttributes()[0]->guid, QStringLiteral("a-fit"));
}

TEST_F(AttributeSelectorTest, ParentPricingKeepsTheMarkup) {
    struct Case {
        const char *name;
        double cost, sell, vat;
        std::vector<std::pair<const char *, const char *>> typed; // field, text
        QStringList shown;                                        // sell, markup
    };
    // An edit keeps the markup and works out the selling price again: without tax 100 x 1.5 =
    // 150.00, with a cost of 200 it is 200 x 1.5 x 1.15 = 345.00. A cleared markup counts as 0, so
    // 100 x 1.15 = 115.00. Without a cost no markup can be worked out, so it shows 0.00. The field
    // typed into keeps its text as typed, hence "50" and not "50.00".
    const std::vector<Case> cases = {
        {"100 at 50 % and 15 %", 100.0, 172.5, 15.0, {}, {"172.50", "50.00"}},
        {"the tax to 0", 100.0, 172.5, 15.0, {{"tax", "0.0"}}, {"150.00", "50.00"}},
        {"the cost to 200", 100.0, 172.5, 15.0, {{"cost", "200"}}, {"345.00", "50.00"}},
        {"a price on no cost", 0.0, 0.0, 15.0, {{"sell", "50"}}, {"50", "0.00"}},
        {"a cleared markup", 100.0, 172.5, 15.0, {{"markup", ""}}, {"115.00", "0"}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        parent = storeNewProduct(QStringLiteral("p-%1").arg(++n), QStringLiteral("Shirt"), 3, c.cost, c.sell,
                                 c.vat);
        AttributeSelector &selector = open();
        PriceFields &prices = selector.prices();
        for (const auto &[field, text] : c.typed) {
            const QString typed = QString::fromLatin1(text);
            // The tax is picked from a list and needs its own helper; the other three are text
            // fields. Any name not matched here ends up in the markup field.
            if (QLatin1String(field) == QLatin1String("tax"))
                chooseTax(prices, typed);
            else if (QLatin1String(field) == QLatin1String("cost"))
                typeInto(prices.cost(), typed);
            else if (QLatin1String(field) == QLatin1String("sell"))
                typeInto(prices.sell(), typed);
            else
                typeInto(prices.markup(), typed);
        }
        EXPECT_EQ(QStringList({prices.sell()->text(), prices.markup()->text()}), c.shown);
        if (!c.typed.empty()) {
            // After an edit the parent must count as neither synced nor uploaded.
            EXPECT_FALSE(parent->isSynced || parent->isUploaded);
        }
        closePage();
    }
}

TEST_F(AttributeSelectorTest, OpeningWritesNothingAndAnAcceptedParentHasNoPricing) {
    parent->markup = 10.0; // not what belongs to the prices
    parent->save();
    // Counted after the save above and before the panel opens, so any write made by the opening
    // itself shows up as a difference.
    const quint64 before = productWrites();
    {
        AttributeSelector &selector = open();
        EXPECT_TRUE(selector.showsPricing());
        // The field shows what the prices give, 172.50 / 1.15 / 100.00 = 1.5, and not the stored
        // 10. Showing the worked-out value must not store it.
        EXPECT_EQ(selector.prices().markup()->text(), QStringLiteral("50.00"));
        EXPECT_EQ(selector.markupCaptionText(), QStringLiteral("Markup Percentage"));
        EXPECT_EQ(productWrites(), before);
        closePage();
    }
    // With a creation time from the back end the product counts as accepted, and the panel leaves
    // the pricing out.
    parent->createdAt = test::kAccepted;
    parent->save();
    AttributeSelector &selector = open();
    EXPECT_FALSE(selector.showsPricing());
}

TEST_F(AttributeSelectorTest, PricePairsStackBelowFiveHundred) {
    // The two widths lie on either side of the limit: 500 still sits side by side, 499 is the
    // first to stack.
    for (const auto &[width, stacked] : {std::pair{500, false}, std::pair{499, true}}) {
        SCOPED_TRACE(width);
        AttributeSelector &selector = open(width);
        // Without this check an empty list would skip the loop below and the test would pass
        // without looking at a pair.
        ASSERT_EQ(selector.pricePairs().size(), 2u);
        for (PairRow *pair : selector.pricePairs())
            EXPECT_EQ(pair->isStacked(), stacked);
        closePage();
    }
}

TEST_F(AttributeSelectorTest, TheVariantsListHasARowPerVariantAndOneRedrawPerOperation) {
    auto size = attributeWith(QStringLiteral("a-size"), QStringLiteral("Size"),
                              {QStringLiteral("S"), QStringLiteral("M")});
    AttributeSelector &selector = open();
    EXPECT_FALSE(selector.showsVariants());
    // The fetch that starts after opening also causes redraws, so it has to be over before the
    // count is taken.
    TRY_VERIFY(selector.hasFetched());
    test::drainEvents();
    const int before = selector.redrawCount();
    test::runTask(selector.chooseAttribute(QStringLiteral("a-size")));
    // Stored before the events are drained, so the changes from choosing Size and from storing
    // Colour fall into one redraw. Draining in between would make the count depend on both.
    auto colour = attributeWith(QStringLiteral("a-colour"), QStringLiteral("Colour"),
                                {QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")});
    test::drainEvents();
    EXPECT_EQ(selector.redrawCount(), before + 1);
    test::runTask(selector.chooseAttribute(QStringLiteral("a-colour")));
    test::drainEvents();
    EXPECT_EQ(selector.redrawCount(), before + 2);
    // Two sizes by three colours give six rows, and there is a divider between neighbours only, so
    // five.
    ASSERT_EQ(selector.rows().size(), 6u);
    EXPECT_TRUE(selector.showsVariants());
    EXPECT_EQ(selector.dividerCount(), 5);
    // Rows are kept and follow the product box.
    VariantRow2 *first = selector.rows()[0];
    const auto variants = products().variantChildren(*parent);
    for (size_t i = 0; i < variants.size(); ++i)
        EXPECT_EQ(selector.rows()[i]->variantGuid(), *variants[i]->guid);
    ASSERT_TRUE(selector.attributesEditor());
    EXPECT_EQ(selector.attributesEditor()->shownBlocks(),
              QStringList({QStringLiteral("a-size"), QStringLiteral("a-colour")}));
    // Green is in two of the six variants, S and M, so four rows are left. The first row's variant
    // does not use it and stays.
    test::runTask(selector.attributesEditor()->removeOption(QStringLiteral("a-colour-Green")));
    test::drainEvents();
    EXPECT_EQ(selector.rows().size(), 4u);
    EXPECT_EQ(selector.rows()[0], first);
    Q_UNUSED(size);
    Q_UNUSED(colour);

    // "Manage All Attributes" opens the dialog over the window.
    DialogLayer *layer = selector.showManageAttributeModal();
    ASSERT_TRUE(layer);
    EXPECT_TRUE(qobject_cast<AttributesEditorScreen *>(layer->content()));
    // Closes the dialog before the test ends, so it is not left open over the page.
    layer->finish();
}

TEST_F(AttributeSelectorTest, NewRowsShowAtOnceAndTheFieldBeingTypedIntoKeepsItsFocus) {
    attributeWith(QStringLiteral("a-size"), QStringLiteral("Size"), {QStringLiteral("S"), QStringLiteral("M")});
    AttributeSelector &selector = open();
    // Waiting for the fetch here keeps its redraw from coming in the middle of the focus check.
    TRY_VERIFY(selector.hasFetched());
    test::runTask(selector.chooseAttribute(QStringLiteral("a-size")));
    test::drainEvents();
    ASSERT_EQ(selector.rows().size(), 2u);
    VariantRow2 *first = selector.rows()[0];
    // The row has to be open before its name field can take the focus, and the drain lets it
    // finish opening.
    first->toggleAccordion();
    test::drainEvents();
    // A widget only reports hasFocus() while its window is active, so the window is activated and
    // waited for first.
    selector.window()->activateWindow();
    TRY_VERIFY(selector.window()->isActiveWindow());
    first->nameField()->setFocus();
    TRY_VERIFY(first->nameField()->hasFocus());

    attributeWith(QStringLiteral("a-colour"), QStringLiteral("Colour"),
                  {QStringLiteral("Red"), QStringLiteral("Blue")});
    test::runTask(selector.chooseAttribute(QStringLiteral("a-colour")));
    // Called directly, without draining events, so the new rows must be there when it returns. Two
    // sizes by two colours make four.
    selector.redraw();
    ASSERT_EQ(selector.rows().size(), 4u);
    EXPECT_EQ(selector.rows()[0], first);
    // Taking the first row out and putting it back, or building it anew, would lose the focus in
    // the middle of typing.
    EXPECT_TRUE(first->nameField()->hasFocus());
    // Qt does not show a child added to a parent that is already visible until it is told to, so a
    // new row could exist in the list and still be hidden.
    for (VariantRow2 *row : selector.rows())
        EXPECT_TRUE(row->isVisible()) << row->variantGuid().toStdString();
    EXPECT_EQ(selector.dividerCount(), 3);
    test::drainEvents();
}

TEST_F(AttributeSelectorTest, TheThreeFetchesStartTogetherAfterThePause) {
    // The answer to this request is held back, so a selector that waited for one fetch before
    // starting the next would never send the other two.
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/attributes"), test::Answer::hold());
    AttributeSelector &selector = open();
    // Held, the attributes' fetch does not keep the other two from starting.
    TRY_VERIFY(backend.requests(QStringLiteral("GET"), QStringLiteral("/attributelines")).size() == 1 &&
               backend.requests(QStringLiteral("GET"), QStringLiteral("/variants")).size() == 1 &&
               backend.heldCount() == 1);
    // One request is still open, so the panel counts as loading even though the other two were not
    // held.
    EXPECT_TRUE(selector.isLoading());
    backend.clearTrouble();
    // Dropping the request ends it without a normal answer. The panel must still leave its loading
    // state, or one lost request would keep it there for good.
    backend.dropHeld();
    TRY_VERIFY(selector.hasFetched());
    EXPECT_FALSE(selector.isLoading());
}

TEST_F(AttributeSelectorTest, ASelectorClosedDuringThePauseFetchesNothing) {
    // The pause as documented (2 seconds), so that showing the panel cannot outlast it.
    ScopedDurationScale slower(1.0);
    open();
    closePage();
    // A second selector opened after it: once its fetch is done, the first one's pause is over too.
    AttributeSelector &later = open();
    // The later selector's pause started after the first one's, so once its fetch is done the
    // first would have had its chance to send.
    TRY_VERIFY(later.hasFetched());
    test::drainEvents();
    // One request for each path belongs to the later selector; a second would have come from the
    // closed one.
    for (const char *path : {"/attributes", "/attributelines", "/variants"})
        EXPECT_EQ(backend.requests(QStringLiteral("GET"), QString::fromLatin1(path)).size(), 1u) << path;
}

} // namespace
