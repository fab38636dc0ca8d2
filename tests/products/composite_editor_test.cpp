// The composite product's panel over a signed-in till's boxes and the stand-in back end: what the
// chooser offers, adding components and the totals they make, the rows' quantities and prices,
// products with variants among the components, removing a line, the fetch of the lines, and what
// opening leaves unwritten, and a row's emptied price through Update, Cancel, Back and the clean-up.
#include "blocs/basket_bloc.h"
#include "components/dialog_presenter.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "manage/delete_dialog.h"
#include "models/basket_line.h"
#include "products/composite_editor.h"
#include "products/composite_row.h"
#include "products/panel_fixture.h"
#include "products/product_editor_screen.h"
#include "products/products_manage_screen.h"
#include "shell/product_pickers.h"
#include "shell/product_selection.h"
#include "support/backend_data.h"
#include "sync/cloud_sync_utility.h"
#include "sync/retrieval_utility.h"

#include <QLabel>

using namespace vantro;

namespace {

// Works on three products: `tea` with a cost, `mug` without one, and `box`, the composite under
// test. The helpers ask the boxes and the editor afresh at each call, so a test sees what is
// stored now and not what was there when the editor opened.
class CompositeEditorTest : public test::PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        // The arguments after the name are type, cost and selling price. Tea at 10 and 23 is
        // chosen for round sums: 23 less 15 % tax is 20, a markup of 100 % on 10. The mug has no
        // cost at all, which is different from a cost of 0, and the box starts with both prices at
        // 0.
        tea = storeProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"), 1, 10.0, 23.0);
        mug = storeProduct(QStringLiteral("p-mug"), QStringLiteral("Mug"), 1, std::nullopt, 5.0);
        box = storeNewProduct(QStringLiteral("p-box"), QStringLiteral("Gift Box"), 2, 0.0, 0.0);
    }

    // Builds a new editor over the same composite on each call, so opening twice in a test shows
    // what a second visit makes of the stored records.
    CompositeEditor &open(int width = 900) { return openPanel(new CompositeEditor(*context, box), width); }

    std::vector<std::shared_ptr<Composite>> lines() { return compositeLinesOf(products(), *box); }

    // The order is cost, selling price, markup. Several tests pick one by index, so 0 is the cost
    // and 1 the selling price.
    QStringList shownPrices(CompositeEditor &editor) {
        const pricing::PriceTexts texts = editor.prices().texts();
        return {texts.cost, texts.sell, texts.markup};
    }

    // Answers the removal's dialog with "Delete" and waits until it has closed.
    void confirmRemoval(CompositeRow *row) {
        // Clicks the row's button, waits for the dialog and presses its delete button. The final
        // wait matters: when the helper returns, the dialog has gone, and with it the removal is
        // through as far as the till is concerned.
        QTest::mouseClick(row->removeButton(), Qt::LeftButton);
        DialogLayer *layer = nullptr;
        TRY_VERIFY((layer = topDialog(&stack)) != nullptr);
        auto *title = layer->content()->findChild<QLabel *>(QStringLiteral("deleteDialogTitle"));
        // The title is copied while its label still exists; the tests compare it after the dialog
        // has closed.
        lastTitle = title ? title->text() : QString();
        QTest::mouseClick(layer->content()->findChild<VButton *>(QStringLiteral("deleteDialogDelete")),
                          Qt::LeftButton);
        TRY_VERIFY(!topDialog(&stack));
    }

    std::shared_ptr<Product> tea, mug, box;
    QString lastTitle;
};

TEST_F(CompositeEditorTest, TheChooserOffersLiveProductsOtherThanVariantsAndNamesakes) {
    // A namesake is left out by its name, although its guid and type would let it through. Of the
    // rest, type 4, a variant, is left out, while type 3, a product with variants, and type 2,
    // another composite, may be components.
    storeProduct(QStringLiteral("p-namesake"), QStringLiteral("Gift Box"), 1, 1.0, 2.0);
    storeProduct(QStringLiteral("p-child"), QStringLiteral("Shirt / Red"), 4, 1.0, 2.0);
    storeProduct(QStringLiteral("p-parent"), QStringLiteral("Shirt"), 3, 1.0, 2.0);
    storeProduct(QStringLiteral("p-other-box"), QStringLiteral("Hamper"), 2, 1.0, 2.0);
    // A product switched off and one marked deleted are both left out. The fields are set on the
    // record that was just stored, through the pointer the helper returns.
    storeProduct(QStringLiteral("p-off"), QStringLiteral("Old"), 1, 1.0, 2.0)->live = QStringLiteral("0");
    storeProduct(QStringLiteral("p-gone"), QStringLiteral("Gone"), 1, 1.0, 2.0)->deletedAt = test::kAccepted;
    CompositeEditor &editor = open();
    QStringList offered;
    for (const auto &product : editor.offeredProducts())
        offered << *product->guid;
    EXPECT_EQ(offered, QStringList({QStringLiteral("p-tea"), QStringLiteral("p-mug"),
                                    QStringLiteral("p-parent"), QStringLiteral("p-other-box")}));
    EXPECT_FALSE(editor.showsInformationPanel());
}

TEST_F(CompositeEditorTest, TwoProductsOrFewerShowTheInformationPanelOnly) {
    // Index 1 is the mug, stored second, so tea and the box remain: two products, which is still
    // too few for the chooser.
    products().productBox().values()[1]->remove();
    CompositeEditor &editor = open();
    EXPECT_TRUE(editor.showsInformationPanel());
    EXPECT_FALSE(editor.chooser()->isVisible());
    storeProduct(QStringLiteral("p-third"), QStringLiteral("Third"), 1, 1.0, 2.0);
    // The test stored the third product itself, so it also sends the signal the open editor
    // listens to; the panel then changes without being reopened.
    Q_EMIT products().changed();
    TRY_VERIFY(!editor.showsInformationPanel());
    EXPECT_TRUE(editor.chooser()->isVisible());
}

TEST_F(CompositeEditorTest, PickingOneProductTwiceGivesOneLineOfTwoAndItsTotals) {
    CompositeEditor &editor = open();
    test::runTask(editor.addComponent(tea));
    test::runTask(editor.addComponent(tea));
    // The second pick finds the line of the first and raises its quantity, instead of adding
    // another line for the same component.
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0]->qty, 2.0);
    EXPECT_EQ(shownPrices(editor),
              QStringList({QStringLiteral("20.00"), QStringLiteral("46.00"), QStringLiteral("100.00")}));
    // The totals are written to the composite's record as well as shown: 2 × 10 and 2 × 23. The
    // changed record loses both flags, which marks it for sending.
    EXPECT_DOUBLE_EQ(*box->cost, 20.0);
    EXPECT_DOUBLE_EQ(*box->sell, 46.0);
    EXPECT_FALSE(box->isSynced || box->isUploaded);
    // The lines are stored at once but the rows follow later, so the row count has to be waited
    // for.
    TRY_COMPARE(editor.rows().size(), size_t(1));
    EXPECT_EQ(editor.rows()[0]->quantityField()->text(), QStringLiteral("2.0"));
    EXPECT_EQ(editor.rows()[0]->shownName(), QStringLiteral("Tea"));
    EXPECT_EQ(editor.rows()[0]->picture()->tileText(), QStringLiteral("TEA"));
    EXPECT_TRUE(editor.barcodeEditor()->isVisible());
}

TEST_F(CompositeEditorTest, TotalsDeriveTheMarkupAtTheCompositesTaxRate) {
    // `picks` points at the fixture's members, which `SetUp` has filled by the time a test body
    // runs.
    struct Case {
        const char *name;
        std::vector<std::pair<std::shared_ptr<Product> *, double>> picks; // component, quantity
        QStringList shown;                                                // cost, sell, markup
    };
    // Traced for the last case: cost 10 + 0 = 10, selling price 23 + 2 × 5 = 33. Less 15 % tax
    // that is 28.70, which is 18.70 above the cost, a markup of 186.96 %. With a total cost of 0
    // there is nothing to divide by, and the markup is 0.00.
    const std::vector<Case> cases = {
        {"one line of 10 and 23 at 15 %", {{&tea, 1.0}}, {"10.00", "23.00", "100.00"}},
        {"a component without a cost", {{&mug, 3.0}}, {"0.00", "15.00", "0.00"}},
        {"both", {{&tea, 1.0}, {&mug, 2.0}}, {"10.00", "33.00", "186.96"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one composite, so the lines of the case before are removed first;
        // otherwise its components would be added into these totals.
        for (const auto &line : products().compositeBox().values())
            products().removeComposite(line);
        box->vat = 15.0;
        box->save();
        CompositeEditor &editor = open();
        for (const auto &[component, qty] : c.picks) {
            test::runTask(editor.addComponent(*component));
            // The quantity is written straight to the stored line, past the editor's own fields,
            // which is why the totals have to be asked for with `recalculateTotals` afterwards.
            for (const auto &line : lines())
                if (line->productGuid == (*component)->guid && qty != 1.0) {
                    line->qty = qty;
                    line->save();
                }
        }
        editor.recalculateTotals();
        EXPECT_EQ(shownPrices(editor), c.shown);
        // The record's markup is compared after rounding to two decimals, because a value such as
        // 186.956… is not a round number.
        EXPECT_EQ(pricing::twoDecimals(*box->markup), c.shown[2]);
        closePage();
    }
}

TEST_F(CompositeEditorTest, QuantitiesAndLinePricesOfARowMoveTheTotals) {
    // Lines are stored before the editor opens, each with a quantity, a selling price of its own
    // and a guid by which its row can be found.
    storeLine(*box, *tea, 1.0, 23.0, QStringLiteral("l-tea"));
    storeLine(*box, *mug, 1.0, 5.0, QStringLiteral("l-mug"));
    CompositeEditor &editor = open();
    CompositeRow *row = editor.rowOf(QStringLiteral("l-tea"));
    ASSERT_TRUE(row);

    // "abc", "-2" and "0x10" are no quantity: refused, the line keeps its quantity and totals.
    const QStringList before = shownPrices(editor);
    for (const QString &typed : {QStringLiteral("abc"), QStringLiteral("-2"), QStringLiteral("0x10")}) {
        typeInto(row->quantityField(), typed);
        EXPECT_EQ(lines()[0]->qty, 1.0);
        EXPECT_TRUE(row->quantityField()->isMarkedRefused());
        // Working the totals out again after a refusal proves they come from the line's kept
        // quantity and not from the text still standing in the field.
        editor.recalculateTotals();
        EXPECT_EQ(shownPrices(editor), before);
    }
    // 2 × 23 + 1 × 5 = 51. The accepted quantity also clears the line's `isSynced`, so the line is
    // due to be sent.
    typeInto(row->quantityField(), QStringLiteral("2"));
    EXPECT_EQ(shownPrices(editor)[1], QStringLiteral("51.00"));
    EXPECT_FALSE(lines()[0]->isSynced);

    // The line's markup moves its selling price on the component's own cost.
    row->toggleAccordion();
    // The price fields are used only after the row has been unfolded. The cost shown there is the
    // component's own and cannot be edited in the row.
    ASSERT_TRUE(row->prices());
    EXPECT_EQ(row->prices()->cost()->text(), QStringLiteral("10.0"));
    EXPECT_FALSE(row->prices()->cost()->isEnabled());
    // 50 % on a cost of 10 is 15, and 15 % tax makes it 17.25. With the quantity of 2 set above,
    // the composite comes to 2 × 17.25 + 5 = 39.50.
    typeInto(row->prices()->markup(), QStringLiteral("50"));
    EXPECT_EQ(row->prices()->sell()->text(), QStringLiteral("17.25"));
    EXPECT_DOUBLE_EQ(*lines()[0]->sell, 17.25);
    EXPECT_EQ(shownPrices(editor)[1], QStringLiteral("39.50"));
    // A selling price typed for a component without a cost gives the line markup 0.
    CompositeRow *mugRow = editor.rowOf(QStringLiteral("l-mug"));
    mugRow->toggleAccordion();
    // The composite follows with 2 × 17.25 + 8 = 42.50. The line's markup stays at 0.00, since
    // there is no cost to work it out from.
    typeInto(mugRow->prices()->sell(), QStringLiteral("8"));
    EXPECT_EQ(mugRow->prices()->markup()->text(), QStringLiteral("0.00"));
    EXPECT_EQ(shownPrices(editor)[1], QStringLiteral("42.50"));
}

TEST_F(CompositeEditorTest, AProductWithVariantsAmongTheComponentsKeepsThePricesAtZero) {
    // Type 3 is a product with variants. Its own 40 and 92 must not enter the totals, and neither
    // do tea's and the mug's while it is among the components.
    auto shirt = storeProduct(QStringLiteral("p-shirt"), QStringLiteral("Shirt"), 3, 40.0, 92.0);
    CompositeEditor &editor = open();
    test::runTask(editor.addComponent(tea));
    test::runTask(editor.addComponent(mug));
    test::runTask(editor.addComponent(shirt));
    EXPECT_DOUBLE_EQ(*box->cost, 0.0);
    EXPECT_DOUBLE_EQ(*box->sell, 0.0);
    EXPECT_TRUE(editor.containsVariantParent());
    TRY_VERIFY(editor.automaticNote()->isVisible());
    TRY_COMPARE(editor.rows().size(), size_t(3));
    // Visibility is asked relative to the row, so a row scrolled or hidden inside its page does
    // not change the answer.
    for (CompositeRow *row : editor.rows()) {
        row->toggleAccordion();
        EXPECT_TRUE(row->automaticNote()->isVisibleTo(row));
    }
    // Removing another component leaves both at 0.
    confirmRemoval(editor.rows()[1]);
    // The shirt is still among the two lines left, so the removal must not start adding up the
    // remaining prices.
    EXPECT_EQ(lines().size(), 2u);
    EXPECT_DOUBLE_EQ(*box->cost, 0.0);
    EXPECT_DOUBLE_EQ(*box->sell, 0.0);
    EXPECT_EQ(lastTitle, QStringLiteral("Delete \"Mug\"?"));
}

TEST_F(CompositeEditorTest, RemovingALineDeletesItAtTheBackEndAndLowersThePricesOnce) {
    // The pointer is kept so that the record itself can be asked, after the removal, whether it is
    // still in a box.
    const auto line = storeLine(*box, *tea, 3.0, 23.0, QStringLiteral("l-tea"));
    storeLine(*box, *mug, 1.0, 5.0, QStringLiteral("l-mug"));
    backend.data().put(
        QStringLiteral("composite_products"),
        Json{{"guid", "l-tea"}, {"main_product_id", "p-box"}, {"product_id", "p-tea"}, {"qty", 3}});
    // These are the totals before the removal: cost 3 × 10 = 30, selling price 3 × 23 + 5 = 74.
    // Taking tea's share off once leaves 0 and 5; taking it off twice would not.
    box->cost = 30.0;
    box->sell = 74.0;
    box->save();
    CompositeEditor &editor = open();
    TRY_VERIFY(editor.hasFetched()); // a fetch answered after the removal would bring the line back
    confirmRemoval(editor.rowOf(QStringLiteral("l-tea")));
    EXPECT_EQ(lastTitle, QStringLiteral("Delete \"Tea\"?"));
    // Exactly one DELETE is expected, naming the line by its guid. The component and the composite
    // themselves are not deleted.
    ASSERT_EQ(backend.requests(QStringLiteral("DELETE"), QStringLiteral("/composite_products")).size(), 1u);
    EXPECT_EQ(backend.requests(QStringLiteral("DELETE"), QStringLiteral("/composite_products"))[0].formValue(
                  QStringLiteral("guid")),
              QStringLiteral("l-tea"));
    EXPECT_FALSE(line->isInBox()) << "removed for good, not marked";
    // The totals of what is left.
    EXPECT_EQ(shownPrices(editor),
              QStringList({QStringLiteral("0.00"), QStringLiteral("5.00"), QStringLiteral("0.00")}));
    TRY_COMPARE(editor.rows().size(), size_t(1));
}

TEST_F(CompositeEditorTest, ARemovalTheBackEndRefusesIsLocalAndTheNextFetchBringsTheLineBack) {
    storeLine(*box, *tea, 1.0, 23.0, QStringLiteral("l-tea"));
    backend.data().put(QStringLiteral("composite_products"), Json{{"guid", "l-tea"},
                                                                  {"main_product_id", "p-box"},
                                                                  {"product_id", "p-tea"},
                                                                  {"qty", 1},
                                                                  {"cost", 10.0},
                                                                  {"sell", 23.0}});
    backend.failWith(QStringLiteral("DELETE"), QStringLiteral("/composite_products"), test::Answer::drop());
    {
        CompositeEditor &editor = open();
        TRY_VERIFY(editor.hasFetched());
        confirmRemoval(editor.rowOf(QStringLiteral("l-tea")));
        EXPECT_TRUE(lines().empty());
        EXPECT_TRUE(logged(QStringLiteral("Error deleting composite in cloud: ")));
        // The first editor is closed before the second opens, so that the fetch seen next belongs
        // to the new one alone.
        closePage();
    }
    CompositeEditor &again = open();
    TRY_VERIFY(again.hasFetched());
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0]->guid, QStringLiteral("l-tea"));
    TRY_VERIFY(again.rowOf(QStringLiteral("l-tea")) != nullptr);
}

TEST_F(CompositeEditorTest, OpeningWritesNothingUnlessAComponentsCostMovedSince) {
    // Cost and selling price already equal the totals of the line stored below, 2 × 10 and 2 × 23,
    // so opening has no reason to write them.
    box->cost = 20.0;
    box->sell = 46.0;
    box->markup = 40.0; // not what belongs to the prices: shown derived, not written
    box->vat = 15.0;
    box->save();
    storeLine(*box, *tea, 2.0, 23.0, QStringLiteral("l-tea"));
    // Counts of writes taken before opening. Comparing them afterwards catches a write that puts
    // back the same values, which comparing the fields would miss.
    const quint64 productsBefore = productWrites();
    const quint64 linesBefore = lineWrites();
    {
        CompositeEditor &editor = open();
        EXPECT_EQ(shownPrices(editor),
                  QStringList({QStringLiteral("20.00"), QStringLiteral("46.00"), QStringLiteral("100.00")}));
        editor.rows()[0]->toggleAccordion();
        // The line's markup is derived as well: 23 less 15 % tax is 20, twice the cost of 10.
        EXPECT_EQ(editor.rows()[0]->prices()->markup()->text(), QStringLiteral("100.00"));
        EXPECT_EQ(productWrites(), productsBefore);
        EXPECT_EQ(lineWrites(), linesBefore);
        closePage();
    }
    // The component's cost went up since: the totals are stored.
    tea->cost = 11.0;
    tea->save();
    // Set to true first, so that the flag being false after opening can only come from the
    // editor's own write.
    box->isSynced = box->isUploaded = true;
    box->save();
    CompositeEditor &editor = open();
    // 2 × 11 = 22 differs from the stored 20, and so this opening does write the totals, unlike
    // the one before.
    EXPECT_EQ(shownPrices(editor)[0], QStringLiteral("22.00"));
    EXPECT_DOUBLE_EQ(*box->cost, 22.0);
    EXPECT_FALSE(box->isSynced);
}

// A row the back end holds keeps its place and its price: an emptied selling price is refused at
// the field (the row keeps the price it had), Update, Cancel and Back leave it so, and the list's
// clean-up, which drops unfinished rows, keeps it even without a cost of its own (the component
// has none). The composite then still sells with both components.
TEST_F(CompositeEditorTest, AnEmptiedRowPriceIsRefusedAndTheRowOutlivesLeavingAndTheCleanUp) {
    // The permission is there for the sale at the end of each round.
    grant(QStringLiteral("Allow Sale"));
    RetrievalUtility retrieval;
    int n = 0;
    for (const char *leave : {"productSave", "productCancel", "productBack"}) {
        SCOPED_TRACE(leave);
        // Each way of leaving gets a composite of its own, with its own guid, name and SKU,
        // because the composites of earlier rounds stay in the box. The selling price of 28 is
        // what the two lines add up to, 23 + 5.
        const QString guid = QStringLiteral("p-hamper-%1").arg(++n);
        auto hamper = storeProduct(guid, QStringLiteral("Hamper ") + QString::number(n), 2, 10.0, 28.0);
        hamper->sku = QStringLiteral("HAMPER-") + QString::number(n);
        hamper->save();
        const QString teaLine = guid + QStringLiteral("/tea");
        const QString mugLine = guid + QStringLiteral("/mug");
        const auto teaRow = storeLine(*hamper, *tea, 1.0, 23.0, teaLine);
        const auto mugRow = storeLine(*hamper, *mug, 1.0, 5.0, mugLine); // no cost: the component has none
        for (const auto &line : {teaRow, mugRow})
            backend.data().put(QStringLiteral("composite_products"), line->toJson());

        int closes = 0;
        auto *editor = show(new ProductsEditorScreen(
            *context, hamper, [] {}, [&closes] { ++closes; }));
        CompositeRow *row = nullptr;
        // Rows carry their line's guid in their object name. The row is waited for because it may
        // not be there as soon as the screen is shown.
        TRY_VERIFY((row = stack.findChild<CompositeRow *>(QStringLiteral("compositeRow-") + teaLine)) !=
                   nullptr);
        row->toggleAccordion();
        ASSERT_TRUE(row->prices());
        typeInto(row->prices()->sell(), QString());
        EXPECT_TRUE(row->prices()->sell()->text().isEmpty());
        EXPECT_TRUE(row->prices()->sell()->isMarkedRefused());
        EXPECT_TRUE(
            row->prices()->sell()->toolTip().startsWith(QStringLiteral("The selling price needs a value")))
            << row->prices()->sell()->toolTip().toStdString();
        EXPECT_EQ(teaRow->sell, 23.0);
        // Moves the focus out of the price field, since leaving a field can trigger a write of its
        // own. The line must still be at 23 afterwards.
        row->quantityField()->setFocus(); // leaving the field
        QCoreApplication::processEvents();
        EXPECT_EQ(teaRow->sell, 23.0);

        if (QLatin1String(leave) == QLatin1String("productSave")) {
            // Update over the refused price sends nothing and says which field holds it.
            toasts.shown.clear();
            // The toasts were emptied just before, so the last one belongs to this press. The
            // screen stays open, as `closes` shows, until the price is typed again.
            stack.findChild<VButton *>(QString::fromLatin1(leave))->click();
            TRY_VERIFY(!toasts.shown.empty());
            EXPECT_EQ(toasts.shown.back().title, QStringLiteral("Not saved"));
            EXPECT_TRUE(toasts.shown.back().message.startsWith(QStringLiteral("Tea: Selling Price holds")))
                << toasts.shown.back().message.toStdString();
            EXPECT_EQ(closes, 0);
            typeInto(row->prices()->sell(), QStringLiteral("23"));
            EXPECT_FALSE(row->prices()->sell()->isMarkedRefused());
        }
        // Second press for Update, now with an accepted price; first and only press for Cancel and
        // Back, which leave although the field still shows the refused text.
        stack.findChild<VButton *>(QString::fromLatin1(leave))->click();
        TRY_COMPARE(closes, 1);
        // Requests the editor started are let finish before it is deleted, so no late answer
        // changes the lines while they are being checked.
        waitForFetches(editor);
        delete editor;
        for (const auto &line : {teaRow, mugRow})
            EXPECT_TRUE(line->isInBox());
        EXPECT_EQ(teaRow->sell, 23.0);
        EXPECT_EQ(mugRow->sell, 5.0);

        // Showing the product list runs the clean-up of unfinished rows. It is deleted only after
        // its refresh has ended, so the lines are read after the clean-up and not during it.
        auto *list = show(new ProductsManageScreen(
            *context, [](const std::shared_ptr<Product> &) {}, [] {}));
        TRY_VERIFY_WITH_TIMEOUT(!list->isRefreshing(), 20000);
        delete list;
        // Guid and price are joined in one text, so a lost line, a changed price and a changed
        // order all show up in a single comparison.
        QStringList kept;
        for (const auto &line : compositeLinesOf(products(), *hamper))
            kept << line->guid.value_or(QString()) + QLatin1Char('=') + pricing::twoDecimalsOr(line->sell);
        EXPECT_EQ(kept, QStringList({teaLine + QStringLiteral("=23.00"), mugLine + QStringLiteral("=5.00")}));
        EXPECT_TRUE(
            backend.requests(QStringLiteral("DELETE"), QStringLiteral("/composite_products")).empty());

        // Sold: each component goes under the composite's line.
        test::runTask(handleProductSelection(*context, guid, retrieval, 1.0));
        // The basket holds the sales of all rounds, so the composite's own line is found first by
        // its guid, and then the lines whose `parent` is that line.
        const auto lines = registry->get<BasketBloc>().basketLineBox().values();
        QStringList components;
        for (const auto &top : lines)
            if (top->productGuid == guid)
                for (const auto &line : lines)
                    if (line->parent == top->guid)
                        components << line->productGuid.value_or(QString());
        EXPECT_EQ(components, QStringList({QStringLiteral("p-tea"), QStringLiteral("p-mug")}));
    }
}

// A component line's price typed and refused (emptied, negative, letters, or one whose markup
// would lie past its bound, typed key by key) changes nothing derived: the line keeps its price,
// so the composite's own price stays 89.00 on the till, and Update sends neither while the row
// shows the refused text. Corrected, the composite goes with the price its rows add up to.
TEST_F(CompositeEditorTest, ARefusedRowPriceLeavesTheCompositesPriceAndUpdateSendsNothing) {
    int n = 0;
    for (const char *typed : {"", "-5", "abc", "1000000000"}) {
        SCOPED_TRACE(typed);
        const QString guid = QStringLiteral("p-hamper-%1").arg(++n);
        auto hamper = storeProduct(guid, QStringLiteral("Hamper ") + QString::number(n), 2, 10.0, 89.0);
        hamper->sku = QStringLiteral("HAMPER-") + QString::number(n);
        hamper->save();
        const QString teaLine = guid + QStringLiteral("/tea");
        // 1 × 86 + 1 × 3 = 89, the composite's own price, so the two agree before anything is
        // typed.
        const auto teaRow = storeLine(*hamper, *tea, 1.0, 86.0, teaLine);
        const auto mugRow = storeLine(*hamper, *mug, 1.0, 3.0, guid + QStringLiteral("/mug"));
        int closes = 0;
        auto *editor = show(new ProductsEditorScreen(
            *context, hamper, [] {}, [&closes] { ++closes; }));
        TRY_VERIFY_WITH_TIMEOUT(!editor->isRefreshing(), 20000);
        CompositeRow *row = nullptr;
        TRY_VERIFY((row = stack.findChild<CompositeRow *>(QStringLiteral("compositeRow-") + teaLine)) !=
                   nullptr);
        row->toggleAccordion();
        ASSERT_TRUE(row->prices());
        VTextFieldBase *sell = row->prices()->sell();
        sell->setFocus();
        sell->selectAll();
        // Typing an empty text would send no key at all. With the old price selected, one
        // Backspace empties the field the way a user does.
        if (*typed)
            QTest::keyClicks(sell, QString::fromLatin1(typed));
        else
            QTest::keyClick(sell, Qt::Key_Backspace);
        ASSERT_TRUE(sell->isMarkedRefused());
        // Checked with the refused text still in the field. For the long number this also means
        // the line did not end at a price made of its first digits.
        EXPECT_EQ(teaRow->sell, 86.0);
        EXPECT_EQ(hamper->sell, 89.0);
        // Forgets what opening the screen sent, so the PATCH requests looked for below can only
        // come from the press of Update.
        backend.clearRequests();
        toasts.shown.clear();
        stack.findChild<VButton *>(QStringLiteral("productSave"))->click();
        TRY_VERIFY(!toasts.shown.empty());
        EXPECT_EQ(toasts.shown.back().title, QStringLiteral("Not saved"));
        // Leaves time for a request or a closing that should not happen; checking at once could
        // pass too early.
        QTest::qWait(50);
        EXPECT_EQ(closes, 0);
        EXPECT_TRUE(backend.requests(QStringLiteral("PATCH"), QStringLiteral("/products")).empty());
        EXPECT_TRUE(backend.requests(QStringLiteral("PATCH"), QStringLiteral("/composite_products")).empty());
        EXPECT_EQ(hamper->sell, 89.0);

        // An accepted price moves the composite at once: 80 + 3 = 83, before anything has been
        // saved.
        typeInto(sell, QStringLiteral("80"));
        EXPECT_EQ(hamper->sell, 83.0);
        stack.findChild<VButton *>(QStringLiteral("productSave"))->click();
        TRY_COMPARE(closes, 1);
        const auto composites = backend.requests(QStringLiteral("PATCH"), QStringLiteral("/products"));
        ASSERT_FALSE(composites.empty());
        EXPECT_EQ(composites.back().formValue(QStringLiteral("sell")).toDouble(), 83.0);
        // Adds up price times quantity over the lines that were sent. Only 80 and 3 together make
        // 83, so the mug's unchanged line has to go along with the edited one.
        double rows = 0;
        for (const auto &request :
             backend.requests(QStringLiteral("PATCH"), QStringLiteral("/composite_products")))
            rows += request.formValue(QStringLiteral("sell")).toDouble() *
                    request.formValue(QStringLiteral("qty")).toDouble();
        EXPECT_EQ(rows, 83.0);
        waitForFetches(editor);
        delete editor;
        (void)mugRow;
    }
}


// A component line's edit reaches the back end together with the composite's price worked out
// from it, or neither does. Back and Cancel put both back on the till, which sells the composite
// at its old price, and the upload pass after them sends nothing; Update sends both, and a line
// whose send got no answer goes with the upload pass: the back end's line and composite agree.
TEST_F(CompositeEditorTest, ARowEditGoesToTheBackEndWithTheCompositesPriceOrNeitherDoes) {
    grant(QStringLiteral("Allow Sale"));
    RetrievalUtility retrieval;
    // One way of leaving with one edit. `rowAnswerLost` makes sense with Update only, as Back and
    // Cancel are expected to send no line at all.
    struct Case {
        const char *leave;
        bool quantity;      // the edit: the tea line's quantity 1 -> 2, else its price 24 -> 30
        bool rowAnswerLost; // Update's send of the tea line gets no answer
    };
    const Case cases[] = {
        {"productBack", false, false},
        {"productCancel", true, false},
        {"productSave", false, false},
        {"productSave", true, true},
    };
    const auto number = [](const Json &value) {
        return value.is_string() ? QString::fromStdString(value.get<std::string>()).toDouble()
                                 : value.get<double>();
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.leave) + (c.quantity ? " quantity" : " price") +
                     (c.rowAnswerLost ? " lost" : ""));
        const QString guid = QStringLiteral("p-gift-%1").arg(++n);
        auto hamper = storeProduct(guid, QStringLiteral("Gift ") + QString::number(n), 2, 10.0, 49.0);
        hamper->sku = QStringLiteral("GIFT-") + QString::number(n);
        hamper->save();
        const QString teaLine = guid + QStringLiteral("/tea");
        const auto teaRow = storeLine(*hamper, *tea, 1.0, 24.0, teaLine);
        const auto mugRow = storeLine(*hamper, *mug, 1.0, 25.0, guid + QStringLiteral("/mug"));
        // Till and back end start out equal, composite and both lines alike, with 24 + 25 = 49.
        // What differs at the end is therefore the work of this round.
        backend.data().put(QStringLiteral("products"), hamper->toJson());
        for (const auto &line : {teaRow, mugRow})
            backend.data().put(QStringLiteral("composite_products"), line->toJson());
        backend.clearRequests();

        int closes = 0;
        auto *editor = show(new ProductsEditorScreen(
            *context, hamper, [] {}, [&closes] { ++closes; }));
        // The edit waits until the opening refresh is over, so that a late answer cannot write
        // over it.
        TRY_VERIFY_WITH_TIMEOUT(!editor->isRefreshing(), 20000);
        CompositeRow *row = nullptr;
        TRY_VERIFY((row = stack.findChild<CompositeRow *>(QStringLiteral("compositeRow-") + teaLine)) !=
                   nullptr);
        if (c.quantity) {
            typeInto(row->quantityField(), QStringLiteral("2"));
        } else {
            row->toggleAccordion();
            ASSERT_TRUE(row->prices());
            typeInto(row->prices()->sell(), QStringLiteral("30"));
        }
        // With the quantity at 2 the sum is 2 × 24 + 25 = 73; with the price at 30 it is 30 + 25 =
        // 55. The composite shows the new sum while the edit is still unsaved.
        const double edited = c.quantity ? 73.0 : 55.0;
        EXPECT_EQ(hamper->sell, edited);
        // The 1 limits the failure to a single request, so the upload pass that follows gets
        // through with the same line.
        if (c.rowAnswerLost)
            backend.failWith(QStringLiteral("PATCH"), QStringLiteral("/composite_products"),
                             test::Answer::drop(), 1);
        stack.findChild<VButton *>(QString::fromLatin1(c.leave))->click();
        TRY_COMPARE(closes, 1);
        waitForFetches(editor);
        delete editor;
        // The pass runs after each way of leaving. Following Back or Cancel it must find nothing
        // to send, and following the lost answer it has to send the line again. The wait below
        // lets its requests finish before the two sides are compared.
        test::runTask(CloudSyncUtility(*registry).uploadProductData());
        test::runTask(CloudSyncUtility(*registry).uploadCompositeData());
        ASSERT_TRUE(test::waitFor([&] { return CloudSyncUtility(*registry).inFlightCount() == 0; }, 20000));

        const bool saved = QLatin1String(c.leave) == QLatin1String("productSave");
        // Just the saved rounds keep the edit; Back and Cancel return to 49, the sum of the
        // untouched lines.
        const double sell = saved ? edited : 49.0;
        // The till.
        EXPECT_EQ(hamper->sell, sell);
        EXPECT_EQ(teaRow->qty, saved && c.quantity ? 2.0 : 1.0);
        EXPECT_EQ(teaRow->sell, saved && !c.quantity ? 30.0 : 24.0);
        // All four flags must be true at the end. A line put back to its old value but still
        // marked as changed would be sent by a later pass.
        for (const bool synced : {hamper->isSynced, hamper->isUploaded, teaRow->isSynced, teaRow->isUploaded})
            EXPECT_TRUE(synced);
        // The back end: the composite's price is what its lines add up to.
        const Json *held = backend.data().find(QStringLiteral("products"), guid);
        ASSERT_TRUE(held);
        EXPECT_EQ(number(held->value("sell", Json())), sell);
        double lines = 0;
        // Picks this round's lines by the start of their guid. The slash belongs to the match, so
        // that "p-gift-1" would not also take the lines of a "p-gift-10".
        for (const Json &line : *backend.data().findCollection(QStringLiteral("composite_products")))
            if (QString::fromStdString(line.value("guid", std::string())).startsWith(guid + QLatin1Char('/')))
                lines += number(line.value("sell", Json())) * number(line.value("qty", Json()));
        EXPECT_EQ(lines, sell);
        // The recorded requests were cleared before the editor opened, so an empty list covers the
        // edit, the leaving and the upload pass together.
        if (!saved) {
            EXPECT_TRUE(backend.requests(QStringLiteral("PATCH"), QStringLiteral("/products")).empty());
            EXPECT_TRUE(
                backend.requests(QStringLiteral("PATCH"), QStringLiteral("/composite_products")).empty());
        }
        // Sold, the composite's line is at the price the till holds.
        test::runTask(handleProductSelection(*context, guid, retrieval, 1.0));
        // Stays empty if no such line is found, which fails the comparison below. Lines with a
        // `parent` are components, so only the composite's own line is read.
        std::optional<double> sold;
        for (const auto &line : registry->get<BasketBloc>().basketLineBox().values())
            if (line->productGuid == guid && !line->parent)
                sold = line->sell;
        EXPECT_EQ(sold, sell);
    }
}

} // namespace
