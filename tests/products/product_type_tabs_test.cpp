// The product type tabs over a signed-in till's boxes and the stand-in back end: the cards and the
// panel a product opens on, choosing a type (written, stored, told, and saved by the save flow),
// the locked card of a product the back end has, and the cards' layout at the window's widths.
#include "products/attribute_selector.h"
#include "products/composite_editor.h"
#include "products/panel_fixture.h"
#include "products/product_save_flow.h"
#include "products/product_type_tabs.h"
#include "products/standard_editor.h"

#include <QLabel>
#include <QSignalSpy>

using namespace vantro;

namespace {

// Cards are addressed by index: 0 standard, 1 with variants, 2 composite. The stored type numbers
// run in another order (1, 3, 2), so an index must not be compared with a type.
class ProductTypeTabsTest : public test::PanelFixture {
protected:
    // The width is passed on so that the layout test can open the same tabs on either side of its
    // breakpoint.
    ProductTypeTabs &open(const std::shared_ptr<Product> &product, int width = 1000) {
        return openPanel(new ProductTypeTabs(*context, product), width);
    }

    static QString titleOf(QWidget *card) {
        return card->findChild<QLabel *>(QStringLiteral("productTypeTitle"))->text();
    }
};

TEST_F(ProductTypeTabsTest, TheProductsTypePicksTheTabAndThePanel) {
    struct Case {
        const char *name;
        std::optional<qint64> type;
        int tab;
        const char *panel; // none: no panel
    };
    // Types 2 and 3 cross over: type 3 stands on tab 1 and type 2 on tab 2. A product without a
    // type falls back to the standard tab and its editor, while a variant also reports tab 0 but
    // gets no panel.
    const std::vector<Case> cases = {
        {"standard", 1, 0, "StandardEditor"},
        {"no type", std::nullopt, 0, "StandardEditor"},
        {"with variants", 3, 1, "AttributeSelector"},
        {"composite", 2, 2, "CompositeEditor"},
        {"a variant", 4, 0, nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto product = storeNewProduct(QStringLiteral("p-%1").arg(++n), QStringLiteral("Tea"), 1, 1.0, 2.0);
        // The case's type goes in after the helper has stored the product, so that an empty
        // optional can be stored as well.
        product->type = c.type;
        product->save();
        ProductTypeTabs &tabs = open(product);
        EXPECT_EQ(tabs.selectedTab(), c.tab);
        // The product is new to the back end, so the choice is still open and all three cards
        // show, whatever its type.
        EXPECT_EQ(tabs.shownCards().size(), 3u);
        if (c.panel) {
            ASSERT_TRUE(tabs.panel());
            EXPECT_EQ(tabs.panel()->objectName(), QString::fromLatin1(c.panel));
        } else {
            EXPECT_FALSE(tabs.panel());
        }
        closePage();
    }
}

TEST_F(ProductTypeTabsTest, ChoosingATypeWritesItAndTheSaveKeepsTheLastChoice) {
    auto product = test::runTask(products().createProduct());
    product->name = QStringLiteral("Tea");
    product->sku = QStringLiteral("TEA");
    product->save();
    ProductTypeTabs &tabs = open(product);
    EXPECT_EQ(tabs.selectedTab(), 0);
    EXPECT_EQ(titleOf(tabs.card(0)), QStringLiteral("Standard"));
    // The spy is made after the opening, so the single signal expected below belongs to the click
    // alone.
    QSignalSpy told(&products(), &Bloc::changed);

    QTest::mouseClick(tabs.card(2), Qt::LeftButton);
    EXPECT_EQ(tabs.selectedTab(), 2);
    EXPECT_EQ(product->type, 2);
    EXPECT_EQ(told.size(), 1);
    EXPECT_FALSE(product->isSynced) << "the flags are left as they were";
    // Polled, as the panel may follow only once events have run, whereas the tab and the type are
    // checked right after the click.
    TRY_VERIFY(qobject_cast<CompositeEditor *>(tabs.panel()));

    waitForFetches(stack.currentWidget()); // the panel about to go has no fetch under way
    QTest::mouseClick(tabs.card(0), Qt::LeftButton);
    EXPECT_EQ(product->type, 1);
    TRY_VERIFY(qobject_cast<StandardEditor *>(tabs.panel()));
    // Looked up again by guid, so the check is on what was stored: 2 was written first and 1 must
    // have replaced it.
    EXPECT_EQ(reopenedProduct(*product->guid)->type, 1);
}

TEST_F(ProductTypeTabsTest, SavingAfterSwitchingTypesSendsAStandardProduct) {
    auto product = test::runTask(products().createProduct());
    product->name = QStringLiteral("Tea");
    product->sku = QStringLiteral("TEA");
    product->save();
    ProductTypeTabs &tabs = open(product);
    tabs.selectTab(2);
    waitForFetches(stack.currentWidget());
    tabs.selectTab(0);
    // The flow works on the same product object the tabs wrote to, so it sees type 1 without
    // reading it again.
    ProductSaveFlow flow(*registry, toasts, product, ProductSaveFlow::Mode::inventory);
    EXPECT_TRUE(test::runTask(flow.save(QStringLiteral("TEA"))));
    const auto sent = backend.requests(QStringLiteral("POST"), QStringLiteral("/products"));
    // One request in all: switching to composite and back must send nothing by itself.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].formValue(QStringLiteral("type")), QStringLiteral("1"));
}

TEST_F(ProductTypeTabsTest, AProductTheBackEndHasShowsItsOneCardWhichIgnoresTaps) {
    auto parent = storeProduct(QStringLiteral("p-shirt"), QStringLiteral("Shirt"), 3, 10.0, 23.0);
    ProductTypeTabs &tabs = open(parent);
    ASSERT_EQ(tabs.shownCards().size(), 1u);
    // Type 3 maps to card 1, which is the only one left in the shown list. The others can still be
    // reached through card().
    EXPECT_EQ(tabs.shownCards()[0], tabs.card(1));
    EXPECT_EQ(titleOf(tabs.shownCards()[0]), QStringLiteral("Product with Variants"));
    EXPECT_TRUE(qobject_cast<AttributeSelector *>(tabs.panel()));
    EXPECT_EQ(tabs.shownCards()[0]->width(), tabs.width());
    // Kept to prove by pointer that the clicks do not even rebuild the same panel. The second
    // click goes to a card that is not shown.
    QWidget *panel = tabs.panel();
    QTest::mouseClick(tabs.shownCards()[0], Qt::LeftButton);
    QTest::mouseClick(tabs.card(0), Qt::LeftButton);
    // A switch put off to the event loop would happen here, before the checks.
    test::drainEvents();
    EXPECT_EQ(tabs.selectedTab(), 1);
    EXPECT_EQ(parent->type, 3);
    EXPECT_EQ(tabs.panel(), panel);
    EXPECT_TRUE(parent->isSynced);
}

TEST_F(ProductTypeTabsTest, CardsStandInARowAboveSevenHundredSixtySevenWide) {
    auto product = storeNewProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"), 1, 1.0, 2.0);
    // 768 is the narrowest row and 767 the widest column, so a breakpoint moved by one pixel
    // fails.
    for (const auto &[width, row] : {std::pair{768, true}, std::pair{767, false}}) {
        SCOPED_TRACE(width);
        ProductTypeTabs &tabs = open(product, width);
        test::drainEvents();
        EXPECT_EQ(tabs.cardsInARow(), row);
        const int height = tabs.card(0)->height();
        for (int i = 1; i < 3; ++i)
            EXPECT_EQ(tabs.card(i)->height(), height) << "all of one height";
        // In a row the first and last cards share a top edge; stacked, the second starts below the
        // first.
        if (row)
            EXPECT_EQ(tabs.card(0)->y(), tabs.card(2)->y());
        else
            EXPECT_LT(tabs.card(0)->y(), tabs.card(1)->y());
        closePage();
    }
}

} // namespace
