// The basket store over real box files and the stand-in back end: the open basket, its lines and
// their prices, parking and refunds, and the basket and line writes.
#include "basket_store_fixture.h"
#include "models/cents.h"
#include "platform/errors.h"

#include <QUuid>
#include <cmath>

namespace vantro {
namespace {

using test::Answer;
using test::runTask;

// Rounds to the nearest cent, halves away from zero, so 0.004 becomes 0 and 12.5 becomes 1250.
// Comparing whole cents keeps the noise of adding doubles out of the expectations.
qint64 inCents(double amount) {
    return qint64(std::llround(amount * 100.0));
}

// What the till charges for a basket: its top-level lines, less the sale discount, plus the tip.
qint64 totalInCents(const Basket &basket, const BasketBloc::Lines &lines) {
    // Works in cents and rounds each line's amount before adding it. Lines with a parent are
    // skipped because the composite's own line already carries the price; counting both would
    // charge the components twice.
    qint64 total = 0;
    for (const auto &line : lines)
        if (!line->parent || line->parent->isEmpty())
            total += inCents(line->sell.value_or(0) * line->qty.value_or(0));
    // A refund's discount has the sale's sign and lowers what it pays back.
    const bool refund = basket.originalGuid && !basket.originalGuid->isEmpty();
    // For the refund in RefundTest the lines give -100 and -20, the discount of 10 is added
    // instead of taken off, and the tip is -5: -120 + 10 - 5 = -115, or -11500 cents.
    return total - (refund ? -1 : 1) * inCents(basket.discount.value_or(0)) + inCents(basket.tip.value_or(0));
}

// Makes a bare basket that is in no box yet; the caller adds it, or passes it on as it is. A
// missing updatedAt stays unset, which the choice of the open basket treats as older than any
// time.
std::shared_ptr<Basket> basketAt(const char *guid, qint64 status, std::optional<QDateTime> updatedAt) {
    return test::makeRecord<Basket>([&](Basket &b) {
        b.guid = QString::fromLatin1(guid);
        b.status = status;
        b.updatedAt = std::move(updatedAt);
    });
}

class BasketTest : public test::BasketStoreTest {};

// The open basket

TEST_F(BasketTest, FirstLookUpCreatesOneNumberedOpenBasket) {
    signIn();
    // The spy starts before the first look-up so that it sees the creation. The second look-up
    // below finds the same basket and must not signal again, hence the count is still 1 at the end
    // of this part.
    QSignalSpy changed(&store(), &Bloc::changed);
    const auto basket = openBasket();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(basket->status, 1);
    EXPECT_EQ(basket->lineQty, 0);
    EXPECT_EQ(basket->sguid, "s-1");
    EXPECT_EQ(basket->cashierGuid, "u-1");
    EXPECT_EQ(basket->documentNumber, "S-MTM-1");
    EXPECT_EQ(basket->discount, 0.0);
    EXPECT_EQ(basket->tip, 0.0);
    // These are optional values, so the check is about presence: a stored 0.0 in excl or incl
    // would fail here. The totals of a new basket are unset, while its discount and tip start at
    // 0.0.
    EXPECT_FALSE(basket->createdAt || basket->excl || basket->incl || basket->discountPercentage);
    EXPECT_FALSE(basket->isSynced || basket->isUploaded);
    // 32 hex digits and 4 hyphens make 36 characters. Qt's default form with braces would have 38.
    EXPECT_EQ(basket->guid->size(), 36);
    EXPECT_EQ(QUuid::fromString(*basket->guid).version(), QUuid::Random);
    // Compares the pointers: the second look-up has to return the very same record, not an equal
    // copy.
    EXPECT_EQ(openBasket(), basket);
    EXPECT_EQ(changed.count(), 1);

    // The caller's numbering is asked for a "Basket" number; a parked basket counts in the store's.
    runTask(store().storeSale(basket, "table 4"));
    // The open basket has to be parked first. Otherwise the next look-up would find it and never
    // ask the callback for a number.
    QStringList kinds;
    const auto numbered = runTask(store().getMostRecentBasket([&](const QString &kind) {
        kinds.append(kind);
        return QStringLiteral("X-1");
    }));
    EXPECT_EQ(kinds, QStringList{"Basket"});
    EXPECT_EQ(numbered->documentNumber, "X-1");
    runTask(store().storeSale(numbered, ""));
    // Two baskets are stored at this point, the first one and "X-1", so the store's own number is
    // 2 + 1 = 3, although it numbered just one of the two itself.
    EXPECT_EQ(runTask(store().createBasket())->documentNumber, "S-MTM-3");
    // Reopening comes last because it replaces the stores and the database. The file then holds
    // the two parked baskets and the one made by createBasket().
    EXPECT_EQ(reopened<Basket>("basketBox").size(), 3u);
}

TEST_F(BasketTest, MostRecentOpenBasketFollowsItsTieRules) {
    // No user is signed in here. That works because each case holds an open basket, so the look-up
    // has nothing to create.
    const QDateTime early(QDate(2024, 3, 1), QTime(9, 0));
    const QDateTime late = early.addSecs(60);
    struct Case {
        const char *name;
        std::vector<std::shared_ptr<Basket>> baskets;
        const char *chosen;
    };
    // The baskets of a case go into the box in the order written, and that order decides the ties,
    // so it is part of the expectation and must not be rearranged.
    const Case cases[] = {
        {"later wins", {basketAt("a", 1, late), basketAt("b", 1, early)}, "a"},
        {"a tie goes to the later one", {basketAt("a", 1, early), basketAt("b", 1, early)}, "b"},
        {"without updatedAt loses", {basketAt("a", 1, early), basketAt("b", 1, std::nullopt)}, "a"},
        {"loses also in front", {basketAt("a", 1, std::nullopt), basketAt("b", 1, early)}, "b"},
        {"none has one: the last", {basketAt("a", 1, std::nullopt), basketAt("b", 1, std::nullopt)}, "b"},
        {"only open ones", {basketAt("a", 1, early), basketAt("b", 2, late), basketAt("c", 3, late)}, "a"},
        // "paid" holds a tender: its payment was left unfinished, and it is never passed over.
        {"one that holds money first", {basketAt("paid", 1, early), basketAt("b", 1, late)}, "paid"},
        {"also after", {basketAt("b", 1, late), basketAt("paid", 1, std::nullopt)}, "paid"},
    };
    // The tender stays for all cases but belongs to the guid "paid", so it has an effect in the
    // last two alone. There it outweighs both a later time and a missing one.
    box<Tender>("tenderBox").add(test::makeRecord<Tender>([](Tender &t) {
        t.guid = QStringLiteral("t-paid");
        t.basketGuid = QStringLiteral("paid");
        t.amount = 5.0;
    }));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without clearing, baskets of the case before would compete: "a" with the late time from
        // the first case would win the second one. It also takes away the basket the store chose
        // last, so the store has to choose again.
        box<Basket>("basketBox").clear();
        for (const auto &basket : c.baskets)
            box<Basket>("basketBox").add(basket);
        EXPECT_EQ(openBasket()->guid, c.chosen);
    }
}

// The open basket is kept by the store's own writes; a write behind its back is seen too.
TEST_F(BasketTest, OpenBasketFollowsTheStoresWritesAndOthers) {
    signIn();
    const auto first = openBasket();
    // A repeated look-up returns the same record as long as nothing was written in between.
    EXPECT_EQ(openBasket(), first);
    runTask(store().storeSale(first, QStringLiteral("later")));
    const auto second = openBasket();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->status, 1);
    const QDateTime early(QDate(2024, 1, 1), QTime(9, 0));
    // Pins the time to a fixed past value, so that the fetched basket, 60 seconds newer, wins
    // whatever stamp the creation may have left.
    second->updatedAt = early;

    // A fetch adds a newer open basket straight to the box.
    const auto fetched = basketAt("fetched", 1, early.addSecs(60));
    // Goes to the box directly and not through a store method, so a store that relied on its
    // remembered basket alone would still answer with the second one.
    box<Basket>("basketBox").add(fetched);
    EXPECT_EQ(openBasket(), fetched);
    // Recalling the parked one through the store makes it the open one.
    runTask(store().storeAndRetrieveSale(fetched, QString(), first));
    // First and second are both open now and the fetched one is parked. The recalled basket wins
    // over the second with its pinned time.
    EXPECT_EQ(openBasket(), first);
    // A status changed in memory counts at once.
    first->status = 3;
    // The change to status 3 was not saved. The store must therefore look at the remembered
    // record's status again on each look-up; the second basket is the one left open.
    EXPECT_EQ(openBasket(), second);
}

TEST_F(BasketTest, NoBasketWithoutASignedInUser) {
    // The site is signed in and has no guid, and there is no user at all. The missing user is what
    // stops the creation, while the missing guid matters in the second half.
    box<Site>("siteBox").add(test::makeRecord<Site>([](Site &s) { s.isSignedIn = true; }));
    EXPECT_THROW(openBasket(), Error);
    // One failure gives two lines: the creation logs its cause first, then the look-up that called
    // it logs the error it received. The order in the list is the order of the calls.
    EXPECT_EQ(log.lines(), (QStringList{"Error creating basket: Bad state: No element",
                                        "Error retrieving or creating a basket: Error creating basket"}));
    // The failed creation must not leave a half-filled basket in the box, since the next look-up
    // would return it as the open one.
    EXPECT_TRUE(store().basketBox().isEmpty());

    // A signed-in site without guid gives "0000".
    box<User>("userBox").add(test::makeRecord<User>([](User &u) { u.isSignedIn = true; }));
    // The same call succeeds once a user is there, so the failure before left nothing behind that
    // blocks a retry.
    EXPECT_EQ(openBasket()->sguid, "0000");
}

// Lines

TEST_F(BasketTest, TopLevelLinesMergeButNeverIntoAChild) {
    signIn();
    const auto bread = addProduct("bread", 12.5);
    const auto combo = addProduct("combo", 30, 2);
    const auto basket = openBasket();
    // Created after openBasket(), so the creation of the basket is not counted, just the four line
    // operations that follow.
    QSignalSpy changed(&store(), &Bloc::changed);

    // The product is first a component of a composite...
    const auto parent = runTask(store().addAndRetreiveBasketLine(basket, combo, 1));
    // Putting bread in as a child first is the point of the test: a merge that looked for the
    // product guid alone would raise this child instead of making a line for the bread sold on its
    // own.
    runTask(store().addOrUpdateStandardCompositeBasketLine(basket, bread, parent, 1));
    // ...then sold on its own twice: one new top-level line with both quantities.
    runTask(store().addOrUpdateBasketLine(basket, bread, 1));
    runTask(store().addOrUpdateBasketLine(basket, bread, 2));
    EXPECT_EQ(changed.count(), 4);

    // The lines come in the order they were added: the combo at 0, bread as its child at 1, bread
    // sold on its own at 2.
    const auto lines = store().basketLines(*basket->guid);
    ASSERT_EQ(lines.size(), 3u);
    const auto &own = lines[2];
    EXPECT_FALSE(own->parent);
    // The first sale made the line with quantity 1 and the second added 2 to it.
    EXPECT_EQ(own->qty, 3.0);
    EXPECT_EQ(own->lineNumber, 3);
    EXPECT_EQ(own->sku, "SKU-bread");
    EXPECT_EQ(own->taxTypeId, "tax-bread");
    EXPECT_EQ(own->sell, 12.5);
    EXPECT_EQ(own->cost, 5.0);
    EXPECT_EQ(own->vat, 15.0);
    EXPECT_EQ(own->discount, 0.0);
    EXPECT_EQ(own->discountPercentage, 0.0);
    EXPECT_TRUE(own->updatedAt); // stamped by the merge
    EXPECT_FALSE(own->createdAt);
    EXPECT_EQ(lines[1]->qty, 1.0);
    // Counts lines, not pieces: the quantities 1, 1 and 3 add up to 5, while the basket has three
    // lines.
    EXPECT_EQ(basket->lineQty, 3);

    // Looking at every level, the composite's child is found first.
    const auto found = runTask(store().addAndRetreiveBasketLine(basket, bread, 1));
    EXPECT_EQ(found, lines[1]);
    EXPECT_EQ(found->qty, 2.0);

    // The file must show the top-level line still at 3, so the look-up above raised the child and
    // nothing else.
    const auto stored = reopened<BasketLine>("basketLineBox");
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2]->qty, 3.0);
    EXPECT_EQ(reopened<Basket>("basketBox")[0]->lineQty, 3);
}

TEST_F(BasketTest, LineNumbersFollowTheCountAfterADelete) {
    signIn();
    const auto basket = openBasket();
    for (const char *guid : {"a", "b", "c"})
        runTask(store().addOrUpdateBasketLine(basket, addProduct(guid, 1), 1));
    auto lines = store().basketLines(*basket->guid);
    QSignalSpy changed(&store(), &Bloc::changed);
    // Takes the middle line out, so that a number derived from the count can be told from one that
    // goes on from the highest used: three lines had been numbered, two are left.
    runTask(store().deleteBasketLine(lines[1]));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(basket->lineQty, 3); // recounted by the next line operation
    runTask(store().addOrUpdateBasketLine(basket, addProduct("d", 1), 1));
    lines = store().basketLines(*basket->guid);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2]->productGuid, "d");
    // Two lines were left, so the new one is number 2 + 1 = 3, not 4. A line number is a position
    // taken from the count, not a key; use the guid to identify a line.
    EXPECT_EQ(lines[2]->lineNumber, 3);
    EXPECT_EQ(basket->lineQty, 3);
    // The file holds "a", "c" and "d": the deleted line is really gone and not just left out of
    // the list.
    EXPECT_EQ(reopened<BasketLine>("basketLineBox").size(), 3u);
}

TEST_F(BasketTest, StandardCompositeCountsItsChildrenAndKeepsItsPrice) {
    signIn();
    // The combo costs 40 and its components 30 together. The difference shows at once if the
    // parent were priced from its children.
    const auto combo = addProduct("combo", 40, 2);
    const std::vector<std::shared_ptr<Product>> components{addProduct("burger", 10), addProduct("chips", 10),
                                                           addProduct("cola", 10)};
    const auto basket = openBasket();
    // The second round selects the same combo again. It must raise the four existing lines to
    // quantity 2 and add none, which the size check after the loop confirms.
    for (int round = 1; round <= 2; ++round) {
        const auto parent = runTask(store().addAndRetreiveBasketLine(basket, combo, 1));
        for (const auto &component : components)
            runTask(store().addOrUpdateStandardCompositeBasketLine(basket, component, parent, 1));
        EXPECT_EQ(parent->qty, double(round));
        EXPECT_EQ(parent->sell, 40.0);
    }
    const auto lines = store().basketLines(*basket->guid);
    ASSERT_EQ(lines.size(), 4u); // selecting it again raised the existing lines
    // One parent and three children, and still 4 after the second round because lineQty does not
    // follow the quantities.
    EXPECT_EQ(basket->lineQty, 4);
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]->parent, lines[0]->guid);
        EXPECT_EQ(lines[i]->qty, 2.0);
        EXPECT_EQ(lines[i]->sell, 10.0);
    }
}

TEST_F(BasketTest, VariantCompositeParentAddsItsComponentsUnitPrices) {
    signIn();
    struct Case {
        const char *name;
        std::optional<double> ownVat;
        std::vector<double> componentVats;
        double parentVat;
    };
    // The parent's VAT is a rate: summing the components' rates would charge 30 % or 45 %.
    const Case cases[] = {
        {"a rate of its own", 15.0, {15.0, 15.0, 15.0}, 15.0},
        {"none: the first component's", std::nullopt, {15.0, 0.0}, 15.0},
        {"zero: the first component's", 0.0, {14.0, 15.0}, 14.0},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString composite = QStringLiteral("meal-%1").arg(++n);
        // The composite has no price of its own but a cost of 1, so its sell must come entirely
        // from the components while its cost starts at 1.
        const auto product = addProduct(composite, 0, 2, c.ownVat, 1.0);
        const auto basket = openBasket();
        const auto parent = runTask(store().addAndRetreiveCompositeBasketLine(basket, product, 1));
        double sells = 0;
        for (size_t i = 0; i < c.componentVats.size(); ++i) {
            // The first component costs 10 and later ones 5, which makes sums of 20 for three
            // components and 15 for two.
            const double sell = i == 0 ? 10 : 5;
            sells += sell;
            const auto component =
                addProduct(composite + QString::number(i), sell, 4, c.componentVats[i], 2.0);
            // The quantity 2 is deliberately not 1: the parent must add the component's unit price
            // once. With the quantity counted, the first case would end at 40 instead of 20.
            runTask(store().addOrUpdateCompositeBasketLine(basket, component, parent, 2));
        }
        EXPECT_EQ(inCents(*parent->sell), inCents(sells)); // unit prices, not times the quantity 2
        // Own cost 1 plus 2 for each component: 7 in the case with three components, 5 in those
        // with two. The quantity is left out here too.
        EXPECT_EQ(parent->cost, 1.0 + 2.0 * double(c.componentVats.size()));
        EXPECT_EQ(parent->vat, c.parentVat);
        // Every selection of such a composite is a line of its own.
        const auto again = runTask(store().addAndRetreiveCompositeBasketLine(basket, product, 1));
        EXPECT_NE(again, parent);
        // The new line starts again from the catalogue price 0 and takes over nothing of what the
        // components added to the earlier line.
        EXPECT_EQ(again->sell, 0.0);
        // Parks the basket so that the next case starts with an empty one.
        runTask(store().storeSale(basket, ""));
    }
    const auto stored = reopened<BasketLine>("basketLineBox");
    // The first stored line is the parent of the first case, with 10 + 5 + 5 = 20. It was changed
    // after it was first stored, so this shows that the additions were saved as well.
    EXPECT_EQ(stored[0]->sell, 20.0);
    EXPECT_EQ(stored[0]->vat, 15.0);
}

TEST_F(BasketTest, SellAndDiscountArePricedFromTheCatalogue) {
    signIn();
    struct Case {
        const char *name;
        double catalogue;
        std::vector<BasketLineChange> changes;
        double sell, discount, percentage;
    };
    // The discount is the distance to the catalogue price and the percentage its share of that
    // price: 20 off 80 gives 25. In the replaced case 10 % is taken from the catalogue's 100,
    // giving 90, not from the changed 80, which would give 72. A price 0.001 lower rounds to the
    // same cents and counts as no discount. For a free product the share is 0, as dividing by its
    // price is impossible.
    const Case cases[] = {
        {"a lower sell is a discount", 100, {BasketLineChange().withSell(80)}, 80, 20, 20},
        {"a higher sell is none", 100, {BasketLineChange().withSell(120)}, 120, 0, 0},
        {"a sell a hair below is the same price", 100, {BasketLineChange().withSell(99.999)}, 99.999, 0, 0},
        {"a percentage replaces a sell change",
         100,
         {BasketLineChange().withSell(80), BasketLineChange().withDiscount(10)},
         90,
         10,
         10},
        {"an amount", 80, {BasketLineChange().withDiscount(20, DiscountMode::value)}, 60, 20, 25},
        {"an amount off a free product",
         0,
         {BasketLineChange().withDiscount(5, DiscountMode::value)},
         -5,
         5,
         0},
        {"a negative sell of a free product", 0, {BasketLineChange().withSell(-5)}, -5, 5, 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new product for each case prevents a merge into an earlier line. The basket is the
        // same throughout, so the newest line is the last one.
        const auto product = addProduct(QStringLiteral("p-%1").arg(++n), c.catalogue);
        const auto basket = openBasket();
        runTask(store().addOrUpdateBasketLine(basket, product, 1));
        const auto line = store().basketLines(*basket->guid).back();
        // Applies the changes one after the other to the same line, so a later one meets the price
        // the earlier one left.
        for (const BasketLineChange &change : c.changes)
            runTask(store().updateBasketLine(basket, line, change));
        EXPECT_DOUBLE_EQ(*line->sell, c.sell);
        EXPECT_DOUBLE_EQ(*line->discount, c.discount);
        EXPECT_DOUBLE_EQ(*line->discountPercentage, c.percentage);
        EXPECT_TRUE(std::isfinite(*line->discountPercentage));
    }
}

TEST_F(BasketTest, UpdateStampsTheLineAndBasketAndFailsForAnUnknownProduct) {
    signIn();
    const auto product = addProduct("tea", 20);
    const auto basket = openBasket();
    runTask(store().addOrUpdateBasketLine(basket, product, 1));
    const auto line = store().basketLines(*basket->guid)[0];
    // Marks both records as sent, so the call below has something to undo. A changed line also
    // makes its basket due for sending again.
    line->isSynced = line->isUploaded = basket->isSynced = basket->isUploaded = true;
    line->note = QStringLiteral("no sugar");
    QSignalSpy changed(&store(), &Bloc::changed);
    // Passes no change at all. The call must still save the record, with the note that was set on
    // it directly, and clear the marks on both line and basket.
    runTask(store().updateBasketLine(basket, line));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(line->isSynced || line->isUploaded || basket->isSynced || basket->isUploaded);
    EXPECT_EQ(reopened<BasketLine>("basketLineBox")[0]->note, "no sugar");

    // This line is in no box and names a product the catalogue does not have.
    const auto stray = test::makeRecord<BasketLine>([](BasketLine &l) {
        l.productGuid = QStringLiteral("gone");
        l.qty = 1;
    });
    // The product has to be looked up before the new quantity is applied. In the other order the
    // line would keep the 3 although the call failed.
    EXPECT_THROW(runTask(store().updateBasketLine(basket, stray, BasketLineChange().withQty(3))),
                 NoElementError);
    EXPECT_EQ(stray->qty, 1.0);
}

TEST_F(BasketTest, NewQuantityRescalesChildrenByTheirRealComponentQuantity) {
    signIn();
    const auto meal = addProduct("meal", 50, 2);
    const auto basket = openBasket();
    const auto parent = runTask(store().addAndRetreiveBasketLine(basket, meal, 1));
    struct Child {
        const char *guid;
        std::optional<double> rowQty; // none: no row (a chosen variant)
        double expected;
    };
    // A child's new quantity is the parent's quantity times the component's quantity in its row: 3
    // x 2 = 6, 3 x 1.5 = 4.5, 3 x 0.5 = 1.5. A row without a quantity and a child without a row
    // both count as 1 and give 3.
    const Child children[] = {{"two", 2.0, 6},
                              {"one-and-a-half", 1.5, 4.5},
                              {"half", 0.5, 1.5},
                              {"no-qty", std::nullopt, 3},
                              {"variant", std::nullopt, 3}};
    for (const Child &child : children) {
        // The variant gets a line in the basket but no row, as a variant chosen at the till is not
        // listed in the composite itself.
        if (QLatin1String(child.guid) != QLatin1String("variant"))
            addRow("meal", child.guid, child.rowQty);
        runTask(store().addOrUpdateStandardCompositeBasketLine(basket, addProduct(child.guid, 1), parent,
                                                               child.rowQty.value_or(1)));
    }
    // A row of the same component in another composite does not count.
    addRow("other-meal", "two", 7);
    // Works on the stored records themselves, so the marks set here are the ones the update has to
    // clear on the children as well.
    for (const auto &line : store().basketLines(*basket->guid))
        line->isSynced = line->isUploaded = true;

    runTask(store().updateBasketLine(basket, parent, BasketLineChange().withQty(3)));
    EXPECT_EQ(parent->qty, 3.0);
    const auto lines = store().basketLines(*basket->guid);
    ASSERT_EQ(lines.size(), 6u);
    for (size_t i = 0; i < std::size(children); ++i) {
        SCOPED_TRACE(children[i].guid);
        EXPECT_DOUBLE_EQ(*lines[i + 1]->qty, children[i].expected);
        EXPECT_FALSE(lines[i + 1]->isSynced); // sent again with the sale
    }
    // Index 3 is the child "half": 0.5 x 3 = 1.5. The rescaled children are saved, not just
    // changed in memory.
    EXPECT_DOUBLE_EQ(*reopened<BasketLine>("basketLineBox")[3]->qty, 1.5);
}

TEST_F(BasketTest, CompositeLinePriceAgainstItsBase) {
    signIn();
    // Type 3 in one of its rows' products is what makes "outfit" a variant composite. The burger
    // has type 1, so "meal" is a plain one. The two kinds are priced against different amounts.
    addProduct("shirt", 100, 3); // a variant parent
    const auto variantMeal = addProduct("outfit", 0, 2);
    addRow("outfit", "shirt", 1);
    const auto plainMeal = addProduct("meal", 60, 2);
    addRow("meal", "burger", 1);
    addProduct("burger", 40);
    struct Case {
        const char *name;
        std::shared_ptr<Product> composite;
        double base;
        BasketLineChange change;
        double sell, discount, percentage;
    };
    // A variant composite is measured against the base passed in: 50 sold at 40 is 10 off, or 20
    // %. A plain one uses its catalogue price 60, so 45 is 15 off, or 25 %, whatever the base
    // says. An amount off a plain one is the mixed case: the sell is 60 - 10 = 50, but the
    // percentage is the share of the base, 10 / 40 = 25 %. A base of 0 gives 0 % instead of a
    // division by zero.
    const Case cases[] = {
        {"variant: sell below the base", variantMeal, 50, BasketLineChange().withSell(40), 40, 10, 20},
        {"variant: sell above the base", variantMeal, 50, BasketLineChange().withSell(60), 60, 0, 0},
        {"variant: a percentage of the base", variantMeal, 50, BasketLineChange().withDiscount(10), 45, 5,
         10},
        {"variant: an amount", variantMeal, 50, BasketLineChange().withDiscount(5, DiscountMode::value), 45,
         5, 10},
        {"variant: zero base", variantMeal, 0, BasketLineChange().withDiscount(5, DiscountMode::value), -5, 5,
         0},
        {"variant: zero base, sell", variantMeal, 0, BasketLineChange().withSell(-5), -5, 5, 0},
        {"plain: sell against the catalogue", plainMeal, 100, BasketLineChange().withSell(45), 45, 15, 25},
        {"plain: a percentage of the catalogue", plainMeal, 100, BasketLineChange().withDiscount(50), 30, 30,
         50},
        {"plain: an amount, share of the base", plainMeal, 40,
         BasketLineChange().withDiscount(10, DiscountMode::value), 50, 10, 25},
        {"plain: an amount, zero base", plainMeal, 0,
         BasketLineChange().withDiscount(10, DiscountMode::value), 50, 10, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto basket = openBasket();
        // This call makes a line of its own for every selection, so the cases can share one basket
        // without touching each other's lines.
        const auto line = runTask(store().addAndRetreiveCompositeBasketLine(basket, c.composite, 1));
        runTask(store().updateCompositeBasketLine(basket, line, c.base, c.change));
        EXPECT_DOUBLE_EQ(*line->sell, c.sell);
        EXPECT_DOUBLE_EQ(*line->discount, c.discount);
        EXPECT_DOUBLE_EQ(*line->discountPercentage, c.percentage);
        EXPECT_FALSE(basket->isSynced);
    }
}

TEST_F(BasketTest, CompositeContainsVariantLooksAtTheRowsProducts) {
    addProduct("plain", 1, 1);
    addProduct("parent", 1, 3);
    const auto plain = addRow("c", "plain", 1);
    const auto missing = addRow("c", "missing", 1);
    const auto variant = addRow("c", "parent", 1);
    // An empty list and a row whose product is not in the catalogue both count as "no variant" and
    // raise no error. The missing product must not end the search either: the variant behind it is
    // still found.
    EXPECT_FALSE(store().compositeContainsVariant({}));
    EXPECT_FALSE(store().compositeContainsVariant({plain, missing}));
    EXPECT_TRUE(store().compositeContainsVariant({missing, variant}));
    // A product changed after the first look-up is seen.
    box<Product>("productBox").valueAt(0)->type = 3;
    // Index 0 is "plain", the first product added. It answered false a moment ago, so an answer
    // remembered by the store would be wrong now.
    box<Product>("productBox").valueAt(0)->save();
    EXPECT_TRUE(store().compositeContainsVariant({plain}));
}

TEST_F(BasketTest, LinesWrittenBehindTheStoresBackAreSeen) {
    signIn();
    const auto basket = openBasket();
    runTask(store().addOrUpdateBasketLine(basket, addProduct("a", 1), 1));
    // A fetch writes to the box directly.
    auto lines = box<BasketLine>("basketLineBox");
    // Adds the line past the store and without a line number. If the store keeps the lines of a
    // basket, it has to notice the box has changed.
    lines.add(test::makeRecord<BasketLine>([&](BasketLine &l) {
        l.guid = QStringLiteral("fetched");
        l.basketGuid = basket->guid;
        l.productGuid = QStringLiteral("a");
    }));
    // A line of another basket, which must appear neither in the list nor in the counts below.
    lines.add(test::makeRecord<BasketLine>([&](BasketLine &l) { l.basketGuid = QStringLiteral("other"); }));
    EXPECT_EQ(store().basketLines(*basket->guid).size(), 2u);
    // Removes the line the store wrote itself and leaves the fetched one as the basket's single
    // line.
    lines.deleteAt(0);
    runTask(store().addOrUpdateBasketLine(basket, addProduct("b", 1), 1));
    const auto now = store().basketLines(*basket->guid);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0]->guid, "fetched");
    // One line of this basket was left, so the new one is number 2. The other basket's line does
    // not count, or it would be 3.
    EXPECT_EQ(now[1]->lineNumber, 2);
    EXPECT_EQ(basket->lineQty, 2);
}

// Parking, recall and refunds

TEST_F(BasketTest, ParkingAndRecallSwapTheOpenBasket) {
    signIn();
    const auto first = openBasket();
    // Marked as sent, so it shows that parking makes the basket due for sending again.
    first->isSynced = first->isUploaded = true;
    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(store().storeSale(first, "table 4"));
    EXPECT_EQ(first->status, 2);
    EXPECT_EQ(first->note, "table 4");
    EXPECT_FALSE(first->isSynced || first->isUploaded);
    const auto second = openBasket(); // a new one
    EXPECT_NE(second, first);
    // One signal for parking the first basket and one for creating the second.
    EXPECT_EQ(changed.count(), 2);

    // Another cashier recalls the parked sale and takes it over.
    box<User>("userBox").valueAt(0)->isSignedIn = false;
    box<User>("userBox").add(test::makeRecord<User>([](User &u) {
        u.guid = QStringLiteral("u-2");
        u.isSignedIn = true;
    }));
    // One call does both halves of the swap: it parks the basket in hand with its note and opens
    // the parked one again. Done separately, a look-up in between would find no open basket and
    // create one.
    runTask(store().storeAndRetrieveSale(second, "later", first));
    EXPECT_EQ(first->status, 1);
    EXPECT_EQ(first->cashierGuid, "u-2");
    EXPECT_EQ(second->status, 2);
    EXPECT_EQ(second->note, "later");
    EXPECT_EQ(openBasket(), first);
    // The box keeps the order of creation, so index 0 is the recalled basket and index 1 the one
    // parked in its place.
    const auto stored = reopened<Basket>("basketBox");
    EXPECT_EQ(stored[0]->status, 1);
    EXPECT_EQ(stored[1]->status, 2);
}

TEST_F(BasketTest, RecallWithoutASignedInUserChangesNothing) {
    signIn();
    const auto open = openBasket();
    const auto parked = basketAt("parked", 2, std::nullopt);
    box<Basket>("basketBox").add(parked);
    // The users go after openBasket(), because creating that basket still needed one.
    box<User>("userBox").clear();
    // Unlike the look-up of the open basket, this call logs the failure and does not throw. The
    // user has to be found before either basket is changed, or the open one would be parked with
    // nothing taking its place.
    runTask(store().storeAndRetrieveSale(open, "note", parked));
    EXPECT_EQ(log.lines(), QStringList{"Error storing basket: Bad state: No element"});
    EXPECT_EQ(open->status, 1);
    EXPECT_FALSE(open->note);
    EXPECT_EQ(parked->status, 2);
    // The parked basket was added second, so it is at index 1.
    EXPECT_EQ(reopened<Basket>("basketBox")[1]->status, 2);
}

TEST_F(BasketTest, UpdateAndDeleteOfAWholeBasket) {
    signIn();
    const auto basket = openBasket();
    basket->discount = 10;
    basket->isSynced = true;
    // Saves the whole record, including the discount set on it directly, and clears the mark that
    // it was sent.
    runTask(store().updateBasket(basket));
    EXPECT_FALSE(basket->isSynced);
    EXPECT_EQ(reopened<Basket>("basketBox")[0]->discount, 10.0);
    // The reopening above replaced the database, so the basket held from before no longer belongs
    // to the box. The rest of the test needs the newly loaded record.
    const auto stored = store().basketBox().valueAt(0);
    runTask(store().addOrUpdateBasketLine(stored, addProduct("a", 1), 1));
    runTask(store().deleteBasket(stored));
    EXPECT_TRUE(store().basketBox().isEmpty());
    EXPECT_EQ(store().basketLineBox().length(), 1); // the lines stay
    // The record is no longer in the box. Deleting it again logs one line and does not throw; that
    // the log holds one line in all shows that the first deletion reported nothing.
    runTask(store().deleteBasket(stored));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("Error deleting basket: "));
}

class RefundTest : public test::BasketStoreTest {
protected:
    // A sale of two loaves at 50 and a composite of 20 with two components, 10 off, 5 tip.
    void SetUp() override {
        BasketStoreTest::SetUp();
        signIn();
        // The numbers fit together: 104.35 + 15.65 = 120, which is 2 x 50 + 20, and 120 - 10 + 5 =
        // 115 was tendered. The percentages are 10 / 120 and 5 / 120. Site "s-9" and user "u-9"
        // differ from the signed-in "s-1" and "u-1", so a refund that took them from the session
        // would show.
        sale = test::makeRecord<Basket>([](Basket &b) {
            b.guid = QStringLiteral("sale-1");
            b.sguid = QStringLiteral("s-9");
            b.status = 3;
            b.excl = 104.35;
            b.vat = 15.65;
            b.incl = 120.0;
            b.tenderTotal = 115.0;
            b.tenderChange = 0.0;
            // As the completion stores it: the sale's own 10 and the lines' 1 each (5 in all).
            b.discount = 15.0;
            b.discountPercentage = 8.33;
            b.tip = 5.0;
            b.tipPercentage = 4.17;
            b.lineQty = 4;
            b.cashierGuid = QStringLiteral("u-9");
            b.note = QStringLiteral("gift");
            b.createdAt = QDateTime(QDate(2024, 3, 1), QTime(12, 0));
            b.isSynced = b.isUploaded = true;
        });
        box<Basket>("basketBox").add(sale);
        // Stores the line and returns the stored record. The combo's components cost 8 + 12 = 20,
        // the same as the combo, so counting them too would charge 20 too much.
        auto lineOf = [&](const char *guid, qint64 number, double qty, double sell, const char *parent) {
            auto line = test::makeRecord<BasketLine>([&](BasketLine &l) {
                l.guid = QString::fromLatin1(guid);
                l.basketGuid = sale->guid;
                l.lineNumber = number;
                l.productGuid = QStringLiteral("p-") + QString::fromLatin1(guid);
                l.qty = qty;
                l.sell = sell;
                l.discount = 1.0;
                l.vat = 15.0;
                l.serial = QStringLiteral("SN");
                if (parent)
                    l.parent = QString::fromLatin1(parent);
                l.isSynced = true;
            });
            box<BasketLine>("basketLineBox").add(line);
            return line;
        };
        // A child listed before its parent still finds the copy.
        lines = {lineOf("bread", 1, 2, 50, nullptr), lineOf("chips", 3, 1, 8, "combo"),
                 lineOf("combo", 2, 1, 20, nullptr), lineOf("cola", 4, 1, 12, "combo")};
    }

    std::shared_ptr<Basket> sale;
    // In the order bread, chips, combo, cola. Tests rely on it: index 0 is the bread and index 2
    // the combo.
    BasketBloc::Lines lines;
};

TEST_F(RefundTest, RefundMirrorsTheSaleAndPaysBackExactlyItsTotal) {
    // Leaves a basket open on purpose: a refund takes the place of the one in progress, which is
    // then gone from the box.
    const auto inProgress = openBasket();
    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(store().refundBasket({}, sale, lines));
    // One signal for the whole refund, although it removes a basket, adds another and copies four
    // lines.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(inProgress->isInBox());

    // The refund is itself the open basket, so the ordinary look-up finds it.
    const auto refund = openBasket();
    EXPECT_NE(refund, inProgress);
    EXPECT_EQ(refund->status, 1);
    EXPECT_EQ(refund->originalGuid, "sale-1");
    EXPECT_EQ(refund->sguid, "s-9");
    EXPECT_EQ(refund->cashierGuid, "u-9");
    EXPECT_EQ(refund->note, "gift");
    EXPECT_EQ(refund->lineQty, 4);
    EXPECT_EQ(refund->excl, -104.35);
    EXPECT_EQ(refund->vat, -15.65);
    EXPECT_EQ(refund->incl, -120.0);
    // The tender fields start at 0 and are not mirrored to -115.
    EXPECT_EQ(refund->tenderTotal, 0.0);
    EXPECT_EQ(refund->tenderChange, 0.0);
    // The stored 15 includes 1 for each of the 5 pieces, which the copied lines carry already.
    // Taking over 15 would count these 5 twice, so 15 - 5 = 10 is left.
    EXPECT_EQ(refund->discount, 10.0); // the sale's own, with its sign
    EXPECT_EQ(refund->tip, -5.0);
    // Percentages keep their sign, unlike the amounts excl, vat, incl and tip: they are shares and
    // hold in both directions.
    EXPECT_EQ(refund->discountPercentage, 8.33);
    EXPECT_EQ(refund->tipPercentage, 4.17);
    EXPECT_FALSE(refund->createdAt || refund->isSynced || refund->isUploaded);
    EXPECT_EQ(refund->documentNumber, "S-MTM-2"); // the gone basket in progress keeps its number

    const auto copies = store().basketLines(*refund->guid);
    ASSERT_EQ(copies.size(), 4u);
    for (size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(copies[i]->guid, lines[i]->guid);
        // The minus is in the quantity alone. The sell price stays positive, so quantity times
        // price gives the negative amount; turning both would make the refund charge again.
        EXPECT_EQ(copies[i]->qty, -*lines[i]->qty);
        EXPECT_EQ(copies[i]->sell, lines[i]->sell);
        EXPECT_EQ(copies[i]->lineNumber, lines[i]->lineNumber);
        EXPECT_EQ(copies[i]->serial, "SN");
        EXPECT_FALSE(copies[i]->isSynced);
    }
    EXPECT_FALSE(copies[0]->parent);
    EXPECT_FALSE(copies[2]->parent);
    // The children must point to the copied combo, not to the sale's own line. Otherwise they
    // would have a parent that is not in their basket.
    EXPECT_EQ(copies[1]->parent, copies[2]->guid);
    EXPECT_EQ(copies[3]->parent, copies[2]->guid);

    // The sale took lines 100 + 20, less its own 10, plus the tip 5 = 115: paid back to the cent.
    EXPECT_EQ(totalInCents(*refund, copies), -11500);

    // The refund is still open at this point, and the sale already counts as refunded.
    EXPECT_TRUE(store().basketRefunded(*sale));
    EXPECT_TRUE(store().isRefundOrHasRefund(*sale));
    EXPECT_TRUE(store().isRefundBasket(*refund));
    EXPECT_TRUE(store().isRefundOrHasRefund(*refund));
    // The sale's four lines stay next to the refund's four copies.
    EXPECT_EQ(reopened<BasketLine>("basketLineBox").size(), 8u);
}

// A refund returns a line at most as far as the sale sold it and its other refunds did not return
// it: a larger quantity (or a positive one) is refused and changes nothing, in memory or in the file.
TEST_F(RefundTest, ARefundReturnsALineAtMostAsFarAsItWasSoldAndNotYetReturned) {
    // The sale's lines name "p-bread", but the set-up adds no product. Changing a line looks its
    // product up, so without this record the calls below would fail for the wrong reason.
    box<Product>("productBox").add(test::makeRecord<Product>([](Product &p) {
        p.guid = QStringLiteral("p-bread");
        p.name = QStringLiteral("Bread");
        p.sell = 50.0;
    }));
    runTask(store().refundBasket({}, sale, lines));
    const auto refund = openBasket();
    const auto bread = store().basketLines(*refund->guid).front();
    ASSERT_EQ(bread->productGuid, QStringLiteral("p-bread"));
    // What may be returned is given as a positive number, although the refund line holds -2. A
    // line of the sale itself has no such limit and gives no value, which differs from a limit of
    // 0.
    EXPECT_EQ(store().refundableQty(*refund, *bread), 2.0);
    EXPECT_EQ(store().refundableQty(*sale, *lines[0]), std::nullopt);

    struct Case {
        double qty;
        bool taken;
    };
    // The refused values come first, while the line is still at -2. They cover a little too much
    // (-2.001), a quantity that would sell instead of return (1) and one far out of range. The
    // taken ones then move the line to -1 and back to -2, so the line's own quantity must not
    // count as already returned.
    const Case cases[] = {{-50, false}, {-2.001, false}, {1, false}, {-1e300, false}, {-1, true}, {-2, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.qty);
        const double before = *bread->qty;
        BasketLineChange change;
        change.withQty(c.qty);
        if (c.taken) {
            runTask(store().updateBasketLine(refund, bread, change));
            EXPECT_EQ(bread->qty, c.qty);
        } else {
            EXPECT_THROW(runTask(store().updateBasketLine(refund, bread, change)), RangeError);
            EXPECT_EQ(bread->qty, before);
        }
        EXPECT_EQ(store().lineReturningTooMuch(*refund), nullptr);
    }
    // A line that returns too much by any other way is found before any money moves.
    bread->qty = -50.0;
    // Writes the record without updateBasketLine() and so passes by its check. The separate search
    // over the whole basket has to find such a line.
    bread->save();
    EXPECT_EQ(store().lineReturningTooMuch(*refund), bread);
    bread->qty = -2.0;
    bread->save();

    // Once this refund is complete, a second one of the sale has nothing left: it copies no line,
    // and a bread line put into it by any other way returns too much.
    refund->status = 3;
    refund->save();
    EXPECT_TRUE(store().basketRefunded(*sale));
    runTask(store().refundBasket({}, sale, lines));
    const auto second = openBasket();
    ASSERT_NE(second, refund);
    // The first refund returned all four lines in full, so there is nothing left to copy.
    EXPECT_TRUE(store().basketLines(*second->guid).empty());
    // Copies the record itself, not the pointer; changing the shared one would alter the sale's
    // line. The copy needs its own guid and the new basket's guid to count as a line of the second
    // refund.
    auto again = std::make_shared<BasketLine>(*lines[0]);
    again->guid = QStringLiteral("again");
    again->basketGuid = second->guid;
    again->qty = -1.0;
    box<BasketLine>("basketLineBox").add(again);
    // Here the answer is a limit of 0, not the missing value a sale's line gives: the line is
    // bounded and nothing is left.
    EXPECT_EQ(store().refundableQty(*second, *again), 0.0);
    EXPECT_EQ(store().lineReturningTooMuch(*second), again);
    BasketLineChange one;
    one.withQty(-1);
    EXPECT_THROW(runTask(store().updateBasketLine(second, again, one)), RangeError);
    // Four lines of the sale, four of the first refund and the one added by hand. The refused
    // change added none.
    EXPECT_EQ(reopened<BasketLine>("basketLineBox").size(), 9u);
}

// A refund line pays back at most what the sale took for it (2 loaves for 100.00) less what earlier
// refunds paid back, whatever price or discount it is given: the catalogue price has gone up to 60
// since the sale. A change past that is refused and changes nothing.
TEST_F(RefundTest, ARefundLinePaysBackAtMostWhatTheSaleTookForItWhateverItsPrice) {
    box<Product>("productBox").add(test::makeRecord<Product>([](Product &p) {
        p.guid = QStringLiteral("p-bread");
        p.name = QStringLiteral("Bread");
        p.sell = 60.0;
    }));
    runTask(store().refundBasket({}, sale, lines));
    const auto refund = openBasket();
    const auto bread = store().basketLines(*refund->guid).front();
    // Two loaves at the sale's price: 2 x 50.00 = 10000 cents. The catalogue's 60 plays no part in
    // the limit.
    EXPECT_EQ(store().refundableCents(*refund, *bread), 10000);
    EXPECT_EQ(store().refundableCents(*sale, *lines[0]), std::nullopt);

    struct Case {
        const char *name;
        std::optional<double> sell, discount, qty;
        DiscountMode mode;
        bool taken;
    };
    const auto pct = DiscountMode::percentage;
    const auto value = DiscountMode::value;
    // The limit is on quantity times price, at most 100.00. Discounts start from the new price 60:
    // no discount gives 120.00 and 10 % gives 108.00, both refused, while 20 % gives 96.00 and
    // 10.00 off gives exactly 100.00. With 9.99 off it is 2 x 50.01 = 100.02, refused. A negative
    // discount raises the price: one loaf at 60 + 40 = 100.00 just fits. So one loaf may carry the
    // money of both.
    const Case cases[] = {
        {"the sale's price", 50.0, {}, {}, pct, true},
        {"a cent more", 50.01, {}, {}, pct, false},
        {"900 a loaf", 900.0, {}, {}, pct, false},
        {"one loaf at the two's money", 100.0, {}, -1.0, pct, true},
        {"one loaf past it", 100.01, {}, -1.0, pct, false},
        {"no discount off the new price", {}, 0.0, {}, pct, false},
        {"10 % off the new price", {}, 10.0, {}, pct, false},
        {"20 % off the new price", {}, 20.0, {}, pct, true},
        {"10.00 off the new price", {}, 10.0, {}, value, true},
        {"9.99 off the new price", {}, 9.99, {}, value, false},
        {"a negative discount", {}, -40.0, -1.0, value, true},
        {"a negative discount past it", {}, -40.01, -1.0, value, false},
        {"a cheaper price", 10.0, {}, {}, pct, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the line back to the sale's values, since a taken case has changed it and the
        // refused ones are compared with exactly these numbers.
        bread->qty = -2.0;
        bread->sell = 50.0;
        bread->discount = 1.0;
        bread->save();
        BasketLineChange change;
        // A value the case leaves out is not set on the change at all. Passing a 0 instead would
        // mean a free loaf or no discount and so test something else.
        if (c.sell)
            change.withSell(*c.sell);
        if (c.discount)
            change.withDiscount(*c.discount, c.mode);
        if (c.qty)
            change.withQty(*c.qty);
        if (c.taken) {
            runTask(store().updateBasketLine(refund, bread, change));
            // A refund line's amount is negative, so it is turned round before it is compared with
            // the limit.
            EXPECT_LE(-lineCentsOf(*bread->qty, *bread->sell), 10000);
        } else {
            // Catches by hand because the message is checked as well. ADD_FAILURE reports the case
            // where nothing was thrown.
            try {
                runTask(store().updateBasketLine(refund, bread, change));
                ADD_FAILURE() << "taken";
            } catch (const RangeError &refused) {
                EXPECT_EQ(refused.message(), QStringLiteral("A refund can pay back at most 100.00 for Bread, what "
                                                            "the sale took for it less earlier refunds."));
            }
            // All three values are checked: a change can set quantity and price together, and a
            // refusal must apply neither.
            EXPECT_EQ(bread->sell, 50.0);
            EXPECT_EQ(bread->discount, 1.0);
            EXPECT_EQ(bread->qty, -2.0);
        }
        EXPECT_EQ(store().lineReturningTooMuch(*refund), nullptr);
    }

    // A price raised by any other way is found before any money moves.
    bread->qty = -1.0;
    bread->sell = 900.0;
    bread->save();
    EXPECT_EQ(store().lineReturningTooMuch(*refund), bread);
    // A composite line's price is bounded alike (the combo sold once for 20).
    const auto combo = store().basketLines(*refund->guid)[2];
    EXPECT_THROW(runTask(store().updateCompositeBasketLine(refund, combo, 20.0, BasketLineChange{}.withSell(20.01))),
                 RangeError);
    EXPECT_EQ(combo->sell, 20.0);
    runTask(store().updateCompositeBasketLine(refund, combo, 20.0, BasketLineChange{}.withSell(15.0)));
    EXPECT_EQ(combo->sell, 15.0);

    // One loaf paid back at 50: a second refund has 50.00 of the bread left, at any price.
    bread->sell = 50.0;
    // The line now pays back one loaf at 50.00, which leaves 50.00 and one loaf of the sale's two.
    bread->save();
    refund->status = 3;
    refund->save();
    runTask(store().refundBasket({}, sale, {lines[0]}));
    const auto second = openBasket();
    ASSERT_NE(second, refund);
    const auto again = store().basketLines(*second->guid).front();
    // 10000 cents taken by the sale less the 5000 of the completed refund. The second refund's own
    // line does not reduce its limit.
    EXPECT_EQ(store().refundableCents(*second, *again), 5000);
    EXPECT_EQ(again->qty, -1.0); // the copy returns the loaf that is left
    EXPECT_EQ(store().lineReturningTooMuch(*second), nullptr);
    // The two limits are checked one at a time: first a second loaf that is no longer left, then
    // one cent too much for the single loaf.
    EXPECT_THROW(runTask(store().updateBasketLine(second, again, BasketLineChange{}.withQty(-2))),
                 RangeError);
    EXPECT_THROW(runTask(store().updateBasketLine(second, again, BasketLineChange{}.withSell(50.01))), RangeError);
    // A voided refund pays back nothing: its money is free again.
    refund->status = 4;
    // Status 4 takes the first refund out of the sum, so the second may pay back the full 10000
    // cents.
    refund->save();
    EXPECT_EQ(store().refundableCents(*second, *again), 10000);
}

TEST_F(RefundTest, WithoutAnOpenBasketOneIsMadeAndRemoved) {
    // No basket is open and no lines are passed. The refund still has to end with exactly one open
    // basket, linked to the sale, and without an error in the log.
    runTask(store().refundBasket({}, sale, {}));
    std::vector<std::shared_ptr<Basket>> open;
    for (const auto &basket : store().basketBox().values())
        if (basket->status == 1)
            open.push_back(basket);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0]->originalGuid, "sale-1");
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(RefundTest, WhichSalesMayBeRefunded) {
    struct Case {
        const char *name;
        std::optional<double> incl;
        std::optional<QString> originalGuid;
        bool excluded;
    };
    // A missing incl is not treated as zero and leaves the sale refundable, while 0.004 rounds to
    // 0 cents and counts as nothing paid. An empty originalGuid is present but links to nothing,
    // so such a basket is still a sale.
    const Case cases[] = {
        {"a sale", 10.0, std::nullopt, false},     {"without incl", std::nullopt, std::nullopt, false},
        {"nothing paid", 0.0, std::nullopt, true}, {"under a cent", 0.004, std::nullopt, true},
        {"negative", -5.0, std::nullopt, true},    {"a refund", 10.0, QStringLiteral("x"), true},
        {"an empty link", 10.0, QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The basket is in no box: the answer comes from its own fields and from a search for
        // refunds of its guid, of which there are none.
        Basket basket;
        basket.guid = QStringLiteral("b-%1").arg(c.name);
        basket.incl = c.incl;
        basket.originalGuid = c.originalGuid;
        EXPECT_EQ(store().isRefundOrHasRefund(basket), c.excluded);
    }
}

// Back-end writes

class BasketWriteTest : public test::BasketStoreTest {
protected:
    // Adds the basket to the box directly, so it needs no signed-in user and has fixed values that
    // the expected forms can name. The percentages and createdAt stay unset.
    std::shared_ptr<Basket> savedBasket(qint64 status) {
        auto basket = test::makeRecord<Basket>([&](Basket &b) {
            b.guid = QStringLiteral("b-1");
            b.sguid = QStringLiteral("s-1");
            b.documentNumber = QStringLiteral("S-MTM-1");
            b.excl = 100;
            b.vat = 15;
            b.incl = 115;
            b.lineQty = 2;
            b.cashierGuid = QStringLiteral("u-1");
            b.status = status;
            b.discount = 0.0;
            b.tip = 0.5;
            b.note = QString(); // an empty note is not sent either
        });
        box<Basket>("basketBox").add(basket);
        return basket;
    }
};

TEST_F(BasketWriteTest, BasketFormsLeaveOutWhatIsNotSet) {
    backend.route("POST", "/baskets", test::recordEcho(201));
    backend.route("PATCH", "/baskets", test::recordEcho(200, "Updated"));
    const auto basket = savedBasket(3);
    // The pairs are compared in order. Decimal values are sent with at least one decimal, 100 as
    // "100.0", and whole numbers without. The empty note, the unset percentages and the missing
    // createdAt have no pair at all, while a discount of 0.0 is sent because it is set.
    const test::TextPairs form{{"guid", "b-1"},     {"sguid", "s-1"},   {"document_number", "S-MTM-1"},
                               {"excl", "100.0"},   {"vat", "15.0"},    {"incl", "115.0"},
                               {"lineqty", "2"},    {"cashier", "u-1"}, {"status", "3"},
                               {"discount", "0.0"}, {"tip", "0.5"}};
    runTask(store().insertBasketTransporter(basket));
    const auto &posted = backend.requests().back();
    EXPECT_EQ(posted.method, "POST");
    EXPECT_EQ(posted.path, "/baskets");
    EXPECT_TRUE(posted.header("Content-Type").startsWith("application/x-www-form-urlencoded"));
    EXPECT_EQ(posted.form, form);
    // An accepted insert marks the record as sent and gives it a createdAt, which the later calls
    // in this test depend on.
    EXPECT_TRUE(basket->isSynced && basket->isUploaded);
    ASSERT_TRUE(basket->createdAt);

    // Parking sends "2" last whatever the local status; the created-at update adds its stamp last.
    basket->status = 1;
    runTask(store().insertStoredBasketTransporter(basket));
    runTask(store().updateStoredBasketTransporter(basket));
    runTask(store().updateBasketWithCreatedAtTransporter(basket));
    runTask(store().updateBasketTransporter(basket));
    const auto requests = backend.requests();
    ASSERT_EQ(requests.size(), 5u);
    test::TextPairs stored = form;
    // Index 8 is the "status" pair. It is taken out of its place and added at the end as "2", as
    // the parking calls send it.
    stored.removeAt(8);
    stored.append(std::pair<QString, QString>{"status", "2"});
    EXPECT_EQ(requests[1].form, stored);
    EXPECT_EQ(requests[2].method, "PATCH");
    EXPECT_EQ(requests[2].form, stored);
    EXPECT_EQ(requests[3].formKeys().back(), "created_at");
    EXPECT_EQ(requests[3].formValue("status"), "1");
    // The basket has a createdAt by now, so leaving it out is a property of this call and not due
    // to a missing value.
    EXPECT_FALSE(requests[4].formKeys().contains("created_at"));
    // The "2" was put into the forms alone; sending them must not park the basket at the till.
    EXPECT_EQ(basket->status, 1);

    const auto saved = reopened<Basket>("basketBox");
    EXPECT_TRUE(saved[0]->isSynced);
    EXPECT_TRUE(saved[0]->createdAt);
}

TEST_F(BasketWriteTest, CreatedAtIsSentInItsTextForm) {
    backend.route("PATCH", "/baskets", Answer::json(200, "{}"));
    const auto basket = savedBasket(3);
    // 42 milliseconds must come out as ".042". Without padding it would read as 420, and the
    // single-digit hour parts 5 and 9 need their zero too.
    const QDateTime created(QDate(2024, 3, 1), QTime(12, 5, 9, 42));
    basket->createdAt = created;
    runTask(store().updateBasketWithCreatedAtTransporter(basket));
    EXPECT_EQ(backend.requests().back().formValue("created_at"), "2024-03-01 12:05:09.042");
}

TEST_F(BasketWriteTest, RefusedWritesLeaveTheRecordsUnsynced) {
    signIn();
    const QByteArray refusal = R"({"error":"bad basket"})";
    backend.route("POST", "/baskets", Answer::json(400, refusal));
    backend.route("POST", "/basketlines", Answer::json(400, refusal));
    const auto basket = savedBasket(3);
    runTask(store().addOrUpdateBasketLine(basket, addProduct("a", 1), 1));
    const auto line = store().basketLines("b-1")[0];
    // Drops what the preparation logged, so the list below holds the lines of the two refused
    // calls alone.
    log.clear();
    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(store().insertBasketTransporter(basket));
    runTask(store().insertBasketLineTransporter(line));
    // A refusal changes no record, so listeners are not told of anything. The call itself does not
    // throw either.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(basket->isSynced || basket->isUploaded || basket->createdAt);
    EXPECT_FALSE(line->isSynced || line->isUploaded || line->createdAt);
    const QString status = QStringLiteral("API call status: 400, Response: ") + QString::fromUtf8(refusal);
    const QString error = QStringLiteral("Error: ") + QString::fromUtf8(refusal);
    // Each refused call logs two lines, the status with the raw body and then the error.
    EXPECT_EQ(log.lines(), (QStringList{status, error, status, error}));

    backend.route("PATCH", "/baskets", Answer::drop());
    // A dropped connection is not treated like a refusal: there is no answer to log, and the error
    // reaches the caller, who must be ready for it.
    EXPECT_THROW(runTask(store().updateBasketTransporter(basket)), NetworkError);
}

TEST_F(BasketWriteTest, LineFormsAndTheirSyncMarking) {
    signIn();
    backend.route("POST", "/basketlines", test::recordEcho(201));
    backend.route("PATCH", "/basketlines", test::recordEcho(200, "Updated"));
    backend.route("DELETE", "/basketlines", Answer::json(204, ""));
    backend.route("DELETE", "/baskets", Answer::json(200, ""));
    const auto basket = openBasket();
    const auto meal = addProduct("meal", 12, 2);
    const auto parent = runTask(store().addAndRetreiveBasketLine(basket, meal, 1));
    // The chips have no VAT rate in the catalogue. The line still sends "0.0", so a missing rate
    // becomes 0 on the way.
    runTask(store().addOrUpdateStandardCompositeBasketLine(basket, addProduct("chips", 0.5, 1, std::nullopt),
                                                           parent, 1));
    const auto child = store().basketLines(*basket->guid)[1];
    child->note = QStringLiteral("salt & vinegar");
    log.clear();

    // Sent with another basket: that basket's guid.
    const auto other = basketAt("other-basket", 1, std::nullopt);
    runTask(store().insertBasketLineWBasketTransporter(child, other));
    const auto &posted = backend.requests().back();
    EXPECT_EQ(posted.path, "/basketlines");
    // The basket guid is the one of the basket passed in, the parent guid is the line's own. The
    // ampersand in the note must arrive intact, although it separates fields in a form body.
    EXPECT_EQ(posted.form, (test::TextPairs{{"guid", *child->guid},
                                            {"basket_guid", "other-basket"},
                                            {"parent_guid", *parent->guid},
                                            {"line_no", "2"},
                                            {"product_guid", "chips"},
                                            {"sku", "SKU-chips"},
                                            {"qty", "1.0"},
                                            {"cost", "5.0"},
                                            {"sell", "0.5"},
                                            {"discount", "0.0"},
                                            {"discount_percentage", "0.0"},
                                            {"vat", "0.0"},
                                            {"note", "salt & vinegar"},
                                            {"tax_type_id", "tax-chips"}}));
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.lines()[0].startsWith("{guid: " + *child->guid + ", basket_guid: other-basket, "));
    EXPECT_EQ(log.lines()[1],
              "API call status: 201, Response: " + QString::fromUtf8(test::recordBody(*child->guid)));
    // The other basket's guid is used for sending only; the line stays in its own basket.
    EXPECT_EQ(child->basketGuid, basket->guid);
    EXPECT_TRUE(child->isSynced && child->isUploaded);
    ASSERT_TRUE(child->createdAt && child->updatedAt);
    EXPECT_EQ(*child->createdAt, *child->updatedAt);

    runTask(store().updateBasketLineWBasketTransporter(parent, other));
    EXPECT_EQ(backend.requests().back().method, "PATCH");
    EXPECT_EQ(backend.requests().back().formValue("basket_guid"), "other-basket");
    // A top-level line has no parent, so the key is left out and not sent empty.
    EXPECT_FALSE(backend.requests().back().formKeys().contains("parent_guid"));
    runTask(store().updateBasketLineTransporter(parent));
    EXPECT_EQ(backend.requests().back().formValue("basket_guid"), *basket->guid);
    EXPECT_TRUE(parent->isSynced);

    // Deletes name the record only; any status up to 299 is fine.
    log.clear();
    runTask(store().deleteBasketLineTransporter(child));
    runTask(store().deleteBasketTransporter(basket));
    const auto requests = backend.requests();
    // The line's deletion is the last request but one, the basket's the last.
    EXPECT_EQ(requests[requests.size() - 2].form, (test::TextPairs{{"guid", *child->guid}}));
    EXPECT_EQ(requests.back().method, "DELETE");
    EXPECT_EQ(requests.back().form, (test::TextPairs{{"guid", *basket->guid}}));
    EXPECT_EQ(log.lines(),
              (QStringList{"API call status: 204, Response: ", "API call status: 200, Response: "}));
    // Deleting at the back end leaves the local box alone; both lines are still there. Removing
    // them locally takes the separate delete calls.
    EXPECT_EQ(store().basketLineBox().length(), 2);

    const auto stored = reopened<BasketLine>("basketLineBox");
    EXPECT_TRUE(stored[1]->isSynced);
    EXPECT_TRUE(stored[1]->createdAt);
}

// Fetched records

TEST_F(BasketWriteTest, FetchedRecordsKeepTheLocalFields) {
    QSignalSpy changed(&store(), &Bloc::changed);
    const auto local = test::makeRecord<Basket>([](Basket &b) {
        b.guid = QStringLiteral("b-1");
        b.sguid = QStringLiteral("s-1");
        b.status = 2;
        b.discount = 10;
        b.tip = 2;
        b.originalGuid = QStringLiteral("sale-0");
        // Both marks are needed. Without them the basket would count as changed here and
        // updateBasketFromDB() would leave it as it is.
        b.isSynced = b.isUploaded = true; // as read from the back end
    });
    runTask(store().createBasketFromDB(local));
    // A plain value that never enters a box: the update copies its fields into the local record,
    // so that record keeps its place and its key.
    Basket fetched;
    fetched.guid = QStringLiteral("b-1");
    fetched.sguid = QStringLiteral("s-other");
    fetched.status = 3;
    fetched.incl = 115;
    fetched.note = QStringLiteral("from the web");
    fetched.discount = 99;
    fetched.tip = 0;
    // Status, incl and note are taken from the fetched copy. The site, discount, tip and the link
    // to the original sale stay as the till has them, so the 99 and the 0 set above must not
    // arrive.
    runTask(store().updateBasketFromDB(local, fetched));

    const auto line = test::makeRecord<BasketLine>([](BasketLine &l) {
        l.guid = QStringLiteral("l-1");
        l.basketGuid = QStringLiteral("b-1");
        l.qty = 1;
        l.isSynced = l.isUploaded = true;
    });
    runTask(store().createBasketLineFromDB(line));
    EXPECT_EQ(store().basketLines("b-1").size(), 1u);
    // Has no guid, because the first argument of the update names the record to change. Its
    // different basket guid must be ignored, or the line would leave its basket.
    BasketLine fetchedLine;
    fetchedLine.basketGuid = QStringLiteral("b-elsewhere");
    fetchedLine.qty = 4;
    fetchedLine.sell = 9.5;
    fetchedLine.parent = QStringLiteral("l-0");
    runTask(store().updateBasketLineFromDB(line, fetchedLine));
    EXPECT_EQ(store().basketLines("b-1").size(), 1u);
    // Storing and updating fetched records sends no signal from the store, four calls in all.
    EXPECT_EQ(changed.count(), 0);
    test::drainEvents();

    const auto baskets = reopened<Basket>("basketBox");
    ASSERT_EQ(baskets.size(), 1u);
    EXPECT_EQ(baskets[0]->status, 3);
    EXPECT_EQ(baskets[0]->incl, 115.0);
    EXPECT_EQ(baskets[0]->note, "from the web");
    EXPECT_EQ(baskets[0]->sguid, "s-1");
    EXPECT_EQ(baskets[0]->discount, 10.0);
    EXPECT_EQ(baskets[0]->tip, 2.0);
    EXPECT_EQ(baskets[0]->originalGuid, "sale-0");
    const auto lines = reopened<BasketLine>("basketLineBox");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->qty, 4.0);
    EXPECT_EQ(lines[0]->sell, 9.5);
    EXPECT_EQ(lines[0]->parent, "l-0");
    EXPECT_EQ(lines[0]->basketGuid, "b-1");

    // A missing local record is logged and does not throw.
    runTask(store().updateBasketFromDB(nullptr, fetched));
    EXPECT_EQ(log.lines(), QStringList{"Error updating basket from DB: Bad state: No element"});
}


// A fetched copy never undoes what the till holds: a basket or line with changes the back end has
// not taken yet stays as it is, and a finished basket (sale, void, account payment, pay-out) never
// goes back to open or parked, even when it is synced.
TEST_F(BasketWriteTest, AFetchedCopyNeverUndoesALocalChange) {
    struct Case {
        const char *name;
        std::optional<qint64> localStatus;
        bool synced;
        bool uploaded;
        std::optional<qint64> fetchedStatus;
        bool taken; // the fetched status and note are taken over
    };
    // Two rules decide. Both marks must be set, so "synced but not uploaded" is refused although
    // the status is the same. A basket with status 3 or above may change to another such status,
    // as 5 to 3 or 3 to 4, but not to 2, 1, 0 or none. A parked one, status 2, may take either.
    const Case cases[] = {
        {"paid, the PATCH refused, read back parked", 3, false, false, 2, false},
        {"retrieved, not sent, read back parked", 1, false, false, 2, false},
        {"synced but not uploaded", 3, true, false, 3, false},
        {"synced sale, an older parked copy", 3, true, true, 2, false},
        {"synced sale, an older open copy", 3, true, true, 1, false},
        {"synced void, a draft copy", 4, true, true, 0, false},
        {"synced pay-out, a copy without status", 6, true, true, std::nullopt, false},
        {"synced account payment read back as a sale", 5, true, true, 3, true},
        {"synced sale voided elsewhere", 3, true, true, 4, true},
        {"synced parked sale completed elsewhere", 2, true, true, 3, true},
        {"synced parked sale with a new note", 2, true, true, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto local = test::makeRecord<Basket>([&](Basket &b) {
            // A new guid for each case, since the baskets of earlier cases stay in the box.
            b.guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            b.status = c.localStatus;
            b.note = QStringLiteral("till");
            b.incl = 18;
            b.isSynced = c.synced;
            b.isUploaded = c.uploaded;
        });
        runTask(store().createBasketFromDB(local));
        Basket fetched;
        fetched.guid = local->guid;
        fetched.status = c.fetchedStatus;
        fetched.note = QStringLiteral("back end");
        fetched.incl = 36;
        runTask(store().updateBasketFromDB(local, fetched));
        test::drainEvents();
        // Reads the record back by its key, so what is checked is the stored basket and not just
        // the object passed in.
        const auto stored = box<Basket>("basketBox").get(*local->key());
        // A copy is taken or refused as a whole: status, note and incl go together. Refusing the
        // status alone would leave a paid basket with the back end's older amount.
        EXPECT_EQ(stored->status, c.taken ? c.fetchedStatus : c.localStatus);
        EXPECT_EQ(stored->note, c.taken ? QStringLiteral("back end") : QStringLiteral("till"));
        EXPECT_EQ(stored->incl, c.taken ? 36.0 : 18.0);
    }

    // Lines: one changed here and not sent, one removed here and not yet taken by the back end,
    // and one as read before, which takes the fetched quantity.
    const auto line = [&](const char *guid, bool synced, bool removed) {
        auto made = test::makeRecord<BasketLine>([&](BasketLine &l) {
            l.guid = QString::fromLatin1(guid);
            l.basketGuid = QStringLiteral("b-lines");
            l.qty = 1;
            l.isSynced = l.isUploaded = synced;
            if (removed)
                l.deletedAt = QDateTime(QDate(2024, 5, 1), QTime(9, 0));
        });
        runTask(store().createBasketLineFromDB(made));
        return made;
    };
    const auto changed = line("l-changed", false, false);
    // Marked as sent, so it is the deletion stamp alone that has to hold the fetched copy off.
    const auto removed = line("l-removed", true, true);
    const auto read = line("l-read", true, false);
    BasketLine fetched;
    fetched.qty = 5;
    // The same copy is offered to all three lines. They were stored in this order, which gives the
    // indexes 0, 1 and 2 below.
    for (const auto &each : {changed, removed, read})
        runTask(store().updateBasketLineFromDB(each, fetched));
    test::drainEvents();
    const auto lines = reopened<BasketLine>("basketLineBox");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->qty, 1.0);
    EXPECT_EQ(lines[1]->qty, 1.0);
    // The stamp has to survive as well; clearing it would bring a removed line back into the sale.
    EXPECT_TRUE(lines[1]->deletedAt.has_value());
    EXPECT_EQ(lines[2]->qty, 5.0);
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace vantro
