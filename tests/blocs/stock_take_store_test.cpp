// The stock-take store over real box files and the stand-in back end: the products a full or a
// partial stocktake counts, expected quantities from on-hand rows, counting and the running
// figures with their stream, finalising into on-hand, the back-end writes and the fetched records.
#include "blocs/product_bloc.h"
#include "blocs/stock_take_bloc.h"
#include "platform/errors.h"
#include "stock_store_fixture.h"
#include "support/wait.h"

#include <algorithm>

namespace vantro {
namespace {

using test::Answer;
using test::runTask;
using test::TextPairs;

// Fixture for the stock-take store tests. Most tests store products and on-hand rows, let the
// store build a stocktake from them, and then find its lines by product guid to count them. As the
// store is asked of the registry at each call, store() also works after reopenedStock() has
// replaced the registry; records obtained before that are still the old objects.
class StockTakeStoreTest : public test::StockStoreTest {
protected:
    StockTakeBloc &store() { return registry->get<StockTakeBloc>(); }

    // A wrong number of stocktakes fails the test without stopping it: with several the last is
    // returned, with none a null pointer, so a caller that dereferences the result relies on
    // creation having worked.
    std::shared_ptr<StockTake> onlyStockTake() {
        const auto all = box<StockTake>("stockTakeBox").values();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? nullptr : all.back();
    }

    // The product guids of the lines, in box order.
    QStringList countedProducts(const StockTake &stockTake) {
        QStringList out;
        for (const auto &line : store().linesOf(stockTake))
            out.append(line->productGuid.value_or("none"));
        return out;
    }

    // Returns the first match in box order, or null. Where a stocktake has two lines for one
    // product, the later one cannot be reached through this helper.
    std::shared_ptr<StockTakeLine> lineOf(const StockTake &stockTake, const QString &productGuid) {
        for (const auto &line : store().linesOf(stockTake))
            if (line->productGuid == productGuid)
                return line;
        return nullptr;
    }

    // The metrics pushed from now on, as they arrive.
    std::shared_ptr<std::vector<StockTakeMetrics>> listen() {
        // The vector is shared between the connection and the test, so it stays valid whichever
        // goes first. Each call adds another connection with a vector of its own: a test that
        // listens anew in each pass of a loop sees in the new vector just the pushes delivered
        // from then on.
        auto pushed = std::make_shared<std::vector<StockTakeMetrics>>();
        QObject::connect(&store().stockTakeMetricsStream(), &StockTakeMetricsStream::pushed,
                         &store().stockTakeMetricsStream(),
                         [pushed](const StockTakeMetrics &m) { pushed->push_back(m); });
        return pushed;
    }
};

// ---- Which products a stocktake counts ----

TEST_F(StockTakeStoreTest, FullStockTakeCountsLivePhysicalProductsButCompositesAndVariantParents) {
    signIn(QStringLiteral("c-1"), QStringLiteral("s-1"));
    // The products differ from the fixture's live, physical, type 1 default in one respect (the
    // variant also names its parent), so a wrong list below points to the rule that failed. Their
    // order matters as well, because the lines are expected in the order of the products.
    product("standard");
    product("composite", [](Product &p) { p.type = kCompositeProduct; });
    product("parent", [](Product &p) { p.type = kVariantParent; });
    product("variant", [](Product &p) {
        p.type = kVariantChild;
        p.parent = QStringLiteral("parent");
    });
    product("service", [](Product &p) { p.isPhysical = 0; });
    // An unset isPhysical keeps a product out of a full stocktake, just as 0 does. The partial
    // stocktake is laxer: it counts products whose flag is unset.
    product("unmanaged", [](Product &p) { p.isPhysical.reset(); });
    product("inactive", [](Product &p) { p.live = QStringLiteral("0"); });
    // A missing live value counts as live; the product with "0" is left out. In the same way a
    // missing or unfamiliar type does not exclude a product, since composites and variant parents
    // are what the type rule drops.
    product("no-live", [](Product &p) { p.live.reset(); });
    product("no-type", [](Product &p) { p.type.reset(); });
    product("other-type", [](Product &p) { p.type = 7; });
    onhand("standard", 4.0);
    setCurrentFlavor(Flavor::production);
    QSignalSpy changed(&store(), &Bloc::changed);
    // Taken before the call, so the creation stamp can be checked against a lower bound without
    // knowing the exact time.
    const QDateTime before = QDateTime::currentDateTime();

    runTask(store().createFullStockTake());

    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(analytics.events, QStringList{"stockTake_created"});
    const auto stockTake = onlyStockTake();
    ASSERT_TRUE(stockTake);
    EXPECT_TRUE(test::isVersion4Guid(stockTake->guid));
    // Just the guid and the creation time are copied from the result, as they cannot be known
    // beforehand. The other fields are spelled out or left at their defaults, so a field set
    // unexpectedly breaks the comparison. updatedAt has to equal createdAt exactly.
    StockTakeFields expected;
    expected.guid = stockTake->guid;
    expected.sguid = QStringLiteral("s-1");
    expected.type = 0;
    expected.expected = expected.actual = expected.difference = expected.total = 0.0;
    expected.status = 0;
    expected.deviceId = QStringLiteral("0000");
    expected.createdAt = expected.updatedAt = stockTake->createdAt;
    EXPECT_EQ(static_cast<const StockTakeFields &>(*stockTake), expected);
    ASSERT_TRUE(stockTake->createdAt);
    EXPECT_GE(*stockTake->createdAt, before);
    EXPECT_EQ(stockTake->createdAt->timeSpec(), Qt::LocalTime);

    EXPECT_EQ(countedProducts(*stockTake),
              (QStringList{"standard", "variant", "no-live", "no-type", "other-type"}));
    const auto line = lineOf(*stockTake, "standard");
    ASSERT_TRUE(line);
    EXPECT_TRUE(test::isVersion4Guid(line->guid));
    // A fresh line expects the 4.0 on hand but has a difference of 0.0, not -4.0: the difference
    // is worked out when the line is counted. Its updatedAt stays unset, unlike that of the
    // stocktake.
    StockTakeLineFields line1;
    line1.guid = line->guid;
    line1.stocktakeGuid = stockTake->guid;
    line1.productGuid = QStringLiteral("standard");
    line1.expected = 4.0;
    line1.actual = line1.difference = 0.0;
    line1.note = QStringLiteral("");
    line1.checked = 0;
    line1.createdAt = line->createdAt;
    EXPECT_EQ(static_cast<const StockTakeLineFields &>(*line), line1);
    ASSERT_TRUE(line->createdAt);

    // What reached the files.
    const auto lines = reopenedStock<StockTakeLine>("stockTakeLineBox");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(static_cast<const StockTakeLineFields &>(*lines[0]), line1);
    // The reopening above has replaced the database, so this box too is read from its file. The
    // expected values were copied out beforehand and do not depend on the old objects.
    EXPECT_EQ(static_cast<const StockTakeFields &>(*box<StockTake>("stockTakeBox").valueAt(0)), expected);
}

TEST_F(StockTakeStoreTest, ExpectedQuantitiesComeFromTheLaterOnhandRowOfAProduct) {
    signIn(QStringLiteral("c-1"), QStringLiteral("s-1"));
    product("twice");
    product("none");
    product("empty");
    onhand("twice", 3.0);
    onhand("empty", std::nullopt);
    onhand("other", 9.0);
    // For "twice" the later row wins, 5.5 over 3.0, when the lines are made. Finalising goes by
    // the first row of a product instead, so the two rows of one product are not interchangeable.
    onhand("twice", 5.5);

    runTask(store().createFullStockTake());

    const auto stockTake = onlyStockTake();
    EXPECT_EQ(lineOf(*stockTake, "twice")->expected, 5.5);
    // A product without an on-hand row and one whose row has no quantity both expect 0.0, so a
    // line's expected value is set in either case.
    EXPECT_EQ(lineOf(*stockTake, "none")->expected, 0.0);
    EXPECT_EQ(lineOf(*stockTake, "empty")->expected, 0.0);
    EXPECT_EQ(box<Onhand>("onhandBox").length(), 4); // only read
}

TEST_F(StockTakeStoreTest, PartialStockTakeFiltersByBrandAndCategoryThroughVariantParents) {
    signIn(QStringLiteral("c-1"), QStringLiteral("s-1"));
    // Returns a setter to pass to product(). The captured pointers come from string literals,
    // which live as long as the program, so the setter may safely outlast this call.
    const auto brandAndCategory = [](const char *brand, const char *category) {
        return [brand, category](Product &p) {
            p.brandGuid = QString::fromLatin1(brand);
            p.categoryGuid = QString::fromLatin1(category);
        };
    };
    const auto variantOf = [](const char *parent, const char *brand, const char *category) {
        return [parent, brand, category](Product &p) {
            p.type = kVariantChild;
            p.parent = QString::fromLatin1(parent);
            p.brandGuid = QString::fromLatin1(brand);
            p.categoryGuid = QString::fromLatin1(category);
        };
    };
    product("b1c1", brandAndCategory("b1", "c1"));
    product("b2c1", brandAndCategory("b2", "c1"));
    product("b1c2", brandAndCategory("b1", "c2"));
    product("unmanaged", [&](Product &p) {
        brandAndCategory("b1", "c1")(p);
        p.isPhysical.reset();
    });
    // A value of 2 is counted as well, which shows that the partial stocktake drops products with
    // 0 rather than asking for 1.
    product("odd-physical", [&](Product &p) {
        brandAndCategory("b1", "c1")(p);
        p.isPhysical = 2;
    });
    product("service", [&](Product &p) {
        brandAndCategory("b1", "c1")(p);
        p.isPhysical = 0;
    });
    product("inactive", [&](Product &p) {
        brandAndCategory("b1", "c1")(p);
        p.live = QStringLiteral("0");
    });
    product("composite", [&](Product &p) {
        brandAndCategory("b1", "c1")(p);
        p.type = kCompositeProduct;
    });
    // Variants before their parents: the parent is looked up in the whole box.
    product("v-both", variantOf("p1", "b1", "c1"));
    // A variant has to pass the brand filter itself and through its parent. This one is b2 under a
    // b1 parent: filter b1 fails on the variant, filter b2 on the parent, so it is counted only
    // when no brand is asked for. The next product is the mirror case, b1 under a b2 parent.
    product("v-own-b2", variantOf("p1", "b2", "c1"));
    product("v-parent-b2", variantOf("p2", "b1", "c1"));
    // A variant whose parent is not in the box, or whose parent guid is empty, is left out in each
    // case below, even when there is no filter at all.
    product("v-orphan", variantOf("missing", "b1", "c1"));
    product("v-no-parent", variantOf("", "b1", "c1"));
    product("p1", [&](Product &p) {
        brandAndCategory("b1", "c1")(p);
        p.type = kVariantParent;
    });
    product("p2", [&](Product &p) {
        brandAndCategory("b2", "c1")(p);
        p.type = kVariantParent;
    });

    struct Case {
        std::optional<QString> brand;
        std::optional<QString> category;
        QStringList counted;
    };
    // Expected guids are in the order the products were stored. With both filters set a product
    // must match both: b1 with c2 leaves just "b1c2", since "b1c1" fails on category and the
    // variants all belong to c1. A brand that no product has still creates a stocktake, with no
    // lines.
    const Case cases[] = {
        {std::nullopt,
         std::nullopt,
         {"b1c1", "b2c1", "b1c2", "unmanaged", "odd-physical", "v-both", "v-own-b2", "v-parent-b2"}},
        {QStringLiteral("b1"), std::nullopt, {"b1c1", "b1c2", "unmanaged", "odd-physical", "v-both"}},
        {std::nullopt,
         QStringLiteral("c1"),
         {"b1c1", "b2c1", "unmanaged", "odd-physical", "v-both", "v-own-b2", "v-parent-b2"}},
        {QStringLiteral("b1"), QStringLiteral("c2"), {"b1c2"}},
        {QStringLiteral("b2"), std::nullopt, {"b2c1"}},
        {QStringLiteral(""),
         QStringLiteral(""), // an empty filter filters nothing
         {"b1c1", "b2c1", "b1c2", "unmanaged", "odd-physical", "v-both", "v-own-b2", "v-parent-b2"}},
        {QStringLiteral("nobody"), std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString(c.brand.value_or("none") + " / " + c.category.value_or("none")).toStdString());
        // Clearing lets onlyStockTake() find this case's stocktake alone. The lines of earlier
        // cases stay in their box, which does no harm because linesOf() picks lines by the guid of
        // the stocktake.
        box<StockTake>("stockTakeBox").clear();
        runTask(store().createPartialStockTake(c.brand, c.category));
        const auto stockTake = onlyStockTake();
        ASSERT_TRUE(stockTake);
        EXPECT_EQ(stockTake->type, 1);
        // The filter is stored as it was given: an empty text stays an empty text and does not
        // become unset, although both filter nothing.
        EXPECT_EQ(stockTake->brandGuid, c.brand);
        EXPECT_EQ(stockTake->categoryGuid, c.category);
        EXPECT_FALSE(stockTake->supplierGuid);
        EXPECT_EQ(countedProducts(*stockTake), c.counted);
    }
}

TEST_F(StockTakeStoreTest, CreatingWithoutASignedInSiteStoresNothing) {
    product("standard");
    // Without a signed-in site the exception does not reach the caller: each call logs one line
    // and leaves both boxes empty, so no stocktake without lines, and no line without a stocktake,
    // is left behind.
    runTask(store().createFullStockTake());
    runTask(store().createPartialStockTake(QStringLiteral("b1"), std::nullopt));
    EXPECT_TRUE(box<StockTake>("stockTakeBox").isEmpty());
    EXPECT_TRUE(box<StockTakeLine>("stockTakeLineBox").isEmpty());
    EXPECT_EQ(log.lines(), (QStringList{"Error creating stockTakeBox: Bad state: No element",
                                        "Error creating stockTakeBox: Bad state: No element"}));
}

// ---- Counting and the running figures ----

TEST_F(StockTakeStoreTest, CountsAreStoredAndTheFiguresPushedInOrder) {
    signIn(QStringLiteral("c-1"), QStringLiteral("s-1"));
    product("a");
    product("b");
    product("c");
    onhand("a", 10.0);
    onhand("b", 5.0);
    onhand("c", 5.0);
    const auto pushed = listen(); // the store was made just now: its all-zero push is still due
    runTask(store().createFullStockTake());
    const auto stockTake = onlyStockTake();
    const auto a = lineOf(*stockTake, "a");
    const auto b = lineOf(*stockTake, "b");
    QSignalSpy changed(&store(), &Bloc::changed);

    runTask(store().updateStockTakeLine(stockTake, a, 7.0));
    runTask(store().updateStockTakeLine(stockTake, a, 8.0)); // a recount replaces the count
    runTask(store().updateStockTakeLine(stockTake, b, 6.0));
    // Three counts give two notices each. One belongs to the push of the figures; the finished
    // stocktake further down, where nothing is saved, gets that one alone.
    EXPECT_EQ(changed.count(), 6);

    EXPECT_TRUE(a->counted);
    EXPECT_EQ(a->actual, 8.0);
    // The difference is counted minus expected: 8 - 10 = -2, so a shortage is negative.
    EXPECT_EQ(a->difference, -2.0);
    // Counting sets the counted flag and leaves checked and updatedAt as they were.
    EXPECT_EQ(a->checked, 0);
    EXPECT_FALSE(a->updatedAt);
    EXPECT_FALSE(lineOf(*stockTake, "c")->counted);
    // Counted 14 of 20 expected; the stocktake's own expected waits for finalising.
    EXPECT_EQ(stockTake->actual, 14.0);
    // The uncounted line takes part with its expected quantity but adds nothing to the count: 14 -
    // (10 + 5 + 5) = -6.
    EXPECT_EQ(stockTake->difference, -6.0);
    EXPECT_EQ(stockTake->expected, 0.0);

    // The figures are delivered through the event loop, after the calls have returned, so the test
    // waits for the first push and one for each count.
    ASSERT_TRUE(test::waitFor([&] { return pushed->size() == 4; }, 10000));
    // The values are lines, progress, accuracy, expected, actual and difference. After the first
    // count 1 of 3 lines is done, so progress is 33.3, and 7 of 20 pieces give an accuracy of 35.
    // The recount changes the quantities but not the progress. After the third count 2 of 3 lines
    // give 66.7, and 14 of 20 give 70.
    const std::vector<StockTakeMetrics> expected{
        {},
        {3.0, 100.0 / 3.0, 35.0, 20.0, 7.0, -13.0},
        {3.0, 100.0 / 3.0, 40.0, 20.0, 8.0, -12.0},
        {3.0, 200.0 / 3.0, 70.0, 20.0, 14.0, -6.0},
    };
    ASSERT_EQ(pushed->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ((*pushed)[i].totalLines, expected[i].totalLines);
        EXPECT_DOUBLE_EQ((*pushed)[i].progress, expected[i].progress);
        EXPECT_DOUBLE_EQ((*pushed)[i].accuracy, expected[i].accuracy);
        EXPECT_DOUBLE_EQ((*pushed)[i].totalExpected, expected[i].totalExpected);
        EXPECT_DOUBLE_EQ((*pushed)[i].totalActual, expected[i].totalActual);
        EXPECT_DOUBLE_EQ((*pushed)[i].totalDifference, expected[i].totalDifference);
    }

    // Counts and figures reached the files.
    const auto lines = reopenedStock<StockTakeLine>("stockTakeLineBox");
    EXPECT_EQ(lines[0]->actual, 8.0);
    EXPECT_TRUE(lines[0]->counted);
    EXPECT_EQ(box<StockTake>("stockTakeBox").valueAt(0)->actual, 14.0);
}

TEST_F(StockTakeStoreTest, RunningTotalsStayEqualToAFullRecount) {
    signIn(QStringLiteral("c-1"), QStringLiteral("s-1"));
    for (const char *guid : {"a", "b", "c", "d"}) {
        product(guid);
        onhand(guid, 4.0);
    }
    runTask(store().createFullStockTake());
    const auto stockTake = onlyStockTake();
    runTask(store().createFullStockTake()); // another one, whose counts must not reach the first
    const auto other = box<StockTake>("stockTakeBox").values().back();
    // Adds up the lines afresh. It is the yardstick for totalsOf(), whose totals have to agree
    // with it after each kind of change below.
    const auto recount = [&](const StockTake &of) { return stockTakeMetricsOf(store().linesOf(of)); };
    const auto expectEqual = [&](const char *step) {
        SCOPED_TRACE(step);
        for (const auto &each : {stockTake, other}) {
            // Both stocktakes are compared at each step, so a change that leaks from one into the
            // other's totals shows at once.
            const StockTakeMetrics running = store().totalsOf(*each).metrics();
            const StockTakeMetrics full = recount(*each);
            EXPECT_EQ(running.totalLines, full.totalLines);
            EXPECT_EQ(running.progress, full.progress);
            // Sums get a small tolerance because adding and taking away quantities such as 0.1
            // leaves rounding errors that depend on the order. The number of lines and the
            // progress have to match exactly.
            EXPECT_NEAR(running.totalExpected, full.totalExpected, 1e-9);
            EXPECT_NEAR(running.totalActual, full.totalActual, 1e-9);
            EXPECT_NEAR(running.accuracy, full.accuracy, 1e-9);
        }
    };
    expectEqual("fresh");
    runTask(store().updateStockTakeLine(stockTake, lineOf(*stockTake, "a"), 7.0));
    expectEqual("first count");
    // A recount has to take the old count out of the totals before adding the new one: adding
    // alone would give 9.5 for this line instead of 2.5.
    runTask(store().updateStockTakeLine(stockTake, lineOf(*stockTake, "a"), 2.5));
    expectEqual("a recount");
    runTask(store().updateStockTakeLine(stockTake, lineOf(*stockTake, "b"), 0.1));
    // The other stocktake has its own line for the same product, so totals kept by product instead
    // of by stocktake would mix the two.
    runTask(store().updateStockTakeLine(other, lineOf(*other, "b"), 9.0));
    expectEqual("another stocktake's count");
    onhand("c", 11.0); // a later on-hand row: the refresh rewrites every line
    store().refreshExpectedQuantities(stockTake);
    expectEqual("refreshed");
    // A line changed from elsewhere (a fetch) and saved behind the store's back.
    const auto d = lineOf(*stockTake, "d");
    d->counted = true;
    d->actual = 5.0;
    // The record saves itself and no method of the store is called, so the totals have to pick up
    // the change from the box.
    d->save();
    expectEqual("saved elsewhere");
    runTask(store().updateStockTakeLine(stockTake, lineOf(*stockTake, "c"), 12.0));
    expectEqual("counted after");
    // By now a, b, c and d are counted once each in the totals, with a at its recounted 2.5: 2.5 +
    // 0.1 + 12.0 + 5.0 = 19.6.
    EXPECT_EQ(store().totalsOf(*stockTake).counted, 4);
    EXPECT_NEAR(store().totalsOf(*stockTake).actual, 2.5 + 0.1 + 12.0 + 5.0, 1e-9);
}

TEST_F(StockTakeStoreTest, FiguresWithNothingExpectedOrNoLines) {
    signIn(QStringLiteral("c-1"), QStringLiteral("s-1"));
    struct Case {
        const char *name;
        std::vector<std::pair<double, std::optional<double>>> lines; // expected, count (none: uncounted)
        StockTakeMetrics metrics;
    };
    // Accuracy falls with the gap between counted and expected in either direction: 10 found where
    // 5 were expected is off by the whole expected quantity and gives 0, not 200. With nothing
    // expected there is nothing to divide by, so it is 100 when nothing was found and 0 when
    // something was. Without lines progress is 0.
    const Case cases[] = {
        {"no lines", {}, {0.0, 0.0, 100.0, 0.0, 0.0, 0.0}},
        {"nothing expected, nothing counted",
         {{0.0, 0.0}, {0.0, std::nullopt}},
         {2.0, 50.0, 100.0, 0.0, 0.0, 0.0}},
        {"nothing expected, some found", {{0.0, 3.0}}, {1.0, 100.0, 0.0, 0.0, 3.0, 3.0}},
        {"twice the expected", {{5.0, 10.0}}, {1.0, 100.0, 0.0, 5.0, 10.0, 5.0}},
        {"uncounted lines only", {{4.0, std::nullopt}}, {1.0, 0.0, 0.0, 4.0, 0.0, -4.0}},
    };
    store(); // its first push is delivered before the cases listen
    test::drainEvents();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto stockTake = stored<StockTake>("stockTakeBox", [](StockTake &s) {
            s.guid = newGuid();
            // Status 0 keeps the stocktake open. With status 1 or 2 updateMetrics() would push the
            // figures but not write them to the record, and the checks on actual and difference
            // below would not hold.
            s.status = 0;
        });
        for (const auto &[expected, count] : c.lines)
            stored<StockTakeLine>("stockTakeLineBox", [&](StockTakeLine &l) {
                l.guid = newGuid();
                l.stocktakeGuid = stockTake->guid;
                l.expected = expected;
                l.actual = count.value_or(99.0); // an uncounted line's actual is not summed
                l.counted = count.has_value();
            });
        // Each case listens anew, after its lines are stored, so the wait below ends with the push
        // of this case and not with one left from the case before.
        const auto pushed = listen();
        store().updateMetrics(stockTake);
        ASSERT_TRUE(test::waitFor([&] { return !pushed->empty(); }, 10000));
        EXPECT_EQ(pushed->back(), c.metrics);
        // Besides pushing the figures, updateMetrics() writes the counted total and the difference
        // onto the stocktake itself.
        EXPECT_EQ(stockTake->actual, c.metrics.totalActual);
        EXPECT_EQ(stockTake->difference, c.metrics.totalDifference);
    }
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(StockTakeStoreTest, FiguresCoverOnlyTheLinesOfTheirOwnStockTake) {
    signIn(QStringLiteral("c-1"), QStringLiteral("s-1"));
    product("a");
    onhand("a", 2.0);
    runTask(store().createFullStockTake());
    runTask(store().createFullStockTake());
    const auto both = box<StockTake>("stockTakeBox").values();
    ASSERT_EQ(both.size(), 2u);
    const auto first = both[0];
    const auto second = both[1];

    // A fetched line joins the first; another moves from the second to the first.
    auto fetched = test::makeRecord<StockTakeLine>([&](StockTakeLine &l) {
        l.guid = QStringLiteral("fetched");
        l.stocktakeGuid = first->guid;
        l.productGuid = QStringLiteral("b");
        l.expected = 1.0;
        l.actual = 1.0;
        l.counted = true;
    });
    runTask(store().createStocktakeLineFromDB(fetched));
    // A copy is changed rather than the stored line, so that the line still belongs to the second
    // stocktake when the store receives the update and has to move it.
    auto moved = std::make_shared<StockTakeLine>(*store().linesOf(*second)[0]);
    moved->stocktakeGuid = first->guid;
    runTask(store().updateStocktakeLineFromDB(store().linesOf(*second)[0], moved));

    // The first now has its own line, the fetched one and the moved one. Lines grouped by
    // stocktake have to follow both an added record and a changed stocktakeGuid.
    EXPECT_EQ(store().linesOf(*first).size(), 3u);
    EXPECT_TRUE(store().linesOf(*second).empty());
    // Index 0 is still the first stocktake's own line, as it was stored before the others.
    runTask(store().updateStockTakeLine(first, store().linesOf(*first)[0], 2.0));
    EXPECT_EQ(first->actual, 3.0); // 2.0 counted here and the fetched 1.0
    // Expected are 2 for its own line, 1 for the fetched and 2 for the moved, uncounted one: 3 - 5
    // = -2.
    EXPECT_EQ(first->difference, -2.0);
    EXPECT_EQ(second->actual, 0.0);
}

TEST_F(StockTakeStoreTest, AFailedMetricsSaveIsLoggedAndTheFiguresStillPushed) {
    // The record is made but not put in a box, so saving the figures to it has to fail.
    auto notStored = test::makeRecord<StockTake>([](StockTake &s) {
        s.guid = QStringLiteral("t-1");
        s.status = 0;
    });
    const auto pushed = listen();
    store().updateMetrics(notStored);
    // Two pushes are due: the all-zero one from the creation of the store and the one from this
    // call.
    ASSERT_TRUE(test::waitFor([&] { return pushed->size() == 2; }, 10000));
    // An accuracy of 100 is what a stocktake without lines gets, and it tells this push from the
    // first, whose accuracy is 0.
    EXPECT_EQ(pushed->back().accuracy, 100.0);
    EXPECT_EQ(log.lines(),
              QStringList{"Error updating stocktake metrics: This object is currently not in a box."});
}

TEST_F(StockTakeStoreTest, AFinishedStockTakeKeepsItsFiguresButTheyAreStillPushed) {
    // Statuses 1 and 2 both count as finished here; the stocktakes of the other tests have status
    // 0 and take the new figures.
    for (const qint64 status : {1, 2}) {
        SCOPED_TRACE(status);
        auto stockTake = stored<StockTake>("stockTakeBox", [&](StockTake &s) {
            s.guid = newGuid();
            s.status = status;
            s.expected = 5.0;
            s.actual = 5.0;
            s.difference = 0.0;
        });
        // As fetched back: a line without the counted flag.
        stored<StockTakeLine>("stockTakeLineBox", [&](StockTakeLine &l) {
            l.guid = newGuid();
            l.stocktakeGuid = stockTake->guid;
            l.expected = 5.0;
            l.actual = 5.0;
        });
        const auto pushed = listen();
        QSignalSpy changed(&store(), &Bloc::changed);
        // The line holds 5.0 but lacks the counted flag, so the recalculated total is 0.0. Writing
        // that back would wipe out the 5.0 the finished stocktake had; therefore the figures are
        // pushed but not saved.
        store().updateMetrics(stockTake);
        ASSERT_TRUE(test::waitFor([&] { return !pushed->empty(); }, 10000));
        EXPECT_EQ(pushed->back().totalActual, 0.0);
        EXPECT_EQ(changed.count(), 1); // the push's notice only: nothing was saved
        EXPECT_EQ(stockTake->actual, 5.0);
        EXPECT_EQ(stockTake->difference, 0.0);
    }
}

TEST_F(StockTakeStoreTest, DisposeClosesTheStreamAndLetsTheListenersGo) {
    signIn(QStringLiteral("c-1"), QStringLiteral("s-1"));
    const auto pushed = listen();
    bool closed = false;
    QObject::connect(&store().stockTakeMetricsStream(), &StockTakeMetricsStream::closed,
                     [&closed] { closed = true; });
    int changes = 0;
    QObject::connect(&store(), &Bloc::changed, [&changes] { ++changes; });
    auto stockTake = stored<StockTake>("stockTakeBox", [](StockTake &s) {
        s.guid = QStringLiteral("t-1");
        s.status = 0;
    });

    // One update before dispose() and one after it: the second must neither push nor notify.
    store().updateMetrics(stockTake);
    store().dispose();
    store().updateMetrics(stockTake);
    EXPECT_TRUE(store().stockTakeMetricsStream().isClosed());
    // The closed signal arrives through the event loop as well. Waiting for it ensures that the
    // pushes made before closing have been delivered, since disposing must not swallow them.
    ASSERT_TRUE(test::waitFor([&] { return closed; }, 10000));
    EXPECT_EQ(pushed->size(), 2u); // the first push and the one before closing
    // Both notices stem from the update before dispose(): one for the saved figures and one for
    // the push.
    EXPECT_EQ(changes, 2);
}

// ---- Finalising ----

TEST_F(StockTakeStoreTest, FinalisingDropsUncountedLinesAndWritesTheCountsIntoOnhand) {
    signIn(QStringLiteral("c-1"), QStringLiteral("s-1"));
    for (const char *guid : {"more", "same", "uncounted", "no-row", "twice"})
        product(guid);
    onhand("more", 4.0);
    onhand("same", 6.0);
    onhand("uncounted", 3.0);
    onhand("twice", 2.0);
    onhand("twice", 8.0);
    runTask(store().createFullStockTake());
    const auto stockTake = onlyStockTake();
    runTask(store().updateStockTakeLine(stockTake, lineOf(*stockTake, "more"), 5.0));
    runTask(store().updateStockTakeLine(stockTake, lineOf(*stockTake, "same"), 6.0));
    runTask(store().updateStockTakeLine(stockTake, lineOf(*stockTake, "no-row"), 1.0));
    runTask(store().updateStockTakeLine(stockTake, lineOf(*stockTake, "twice"), 9.0));
    const QString otherGuid = QStringLiteral("other");
    // An uncounted line of another stocktake, for a product that is counted here as well.
    // Finalising must neither delete it with the uncounted lines nor use it for the on-hand
    // quantity.
    stored<StockTakeLine>("stockTakeLineBox", [&](StockTakeLine &l) {
        l.guid = QStringLiteral("elsewhere");
        l.stocktakeGuid = otherGuid;
        l.productGuid = QStringLiteral("more");
    });
    // The four counts: 5 + 6 + 1 + 9 = 21. Finalising does not change this total, so it is fixed
    // here for the checks below.
    ASSERT_EQ(stockTake->actual, 21.0);
    QSignalSpy changed(&store(), &Bloc::changed);

    // Finalising has to read the quantity of an on-hand row before it writes the count over it:
    // read afterwards, "more" would add its new 5 to the expected total instead of the 4 it had.
    runTask(store().finaliseStockTake(stockTake));

    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(countedProducts(*stockTake), (QStringList{"more", "same", "no-row", "twice"}));
    // The on-hand quantities before the count, from the first row of each product: 4 + 6 + 0 (no
    // row) + 2 (the line was made expecting the later row's 8).
    EXPECT_EQ(stockTake->expected, 12.0);
    EXPECT_EQ(stockTake->actual, 21.0);
    // Counted minus the expected total just worked out: 21 - 12 = 9. Before finalising the line
    // for "twice" expected 8, so the running difference was based on other quantities.
    EXPECT_EQ(stockTake->difference, 9.0);
    // Finalising locally does not raise the status. The value 1 appears in the form that
    // finaliseStocktakeTransporter() sends, and the local record keeps 0 even then.
    EXPECT_EQ(stockTake->status, 0);
    EXPECT_EQ(stockTake->total, 0.0);

    const auto rows = reopenedStock<Onhand>("onhandBox");
    ASSERT_EQ(rows.size(), 5u); // none made for "no-row"
    EXPECT_EQ(rows[0]->onhandQty, 5.0);
    EXPECT_EQ(rows[1]->onhandQty, 6.0);
    // The uncounted product keeps its quantity: a line that was not counted means unknown, not
    // zero.
    EXPECT_EQ(rows[2]->onhandQty, 3.0);
    EXPECT_EQ(rows[3]->onhandQty, 9.0); // the first row of the product
    EXPECT_EQ(rows[4]->onhandQty, 8.0);
    EXPECT_TRUE(rows[0]->isSynced); // not sent from here
    const auto lines = box<StockTakeLine>("stockTakeLineBox").values();
    ASSERT_EQ(lines.size(), 5u); // four counted, and the other stocktake's line
    EXPECT_EQ(lines.back()->guid, "elsewhere");
    const auto kept = box<StockTake>("stockTakeBox").valueAt(0);
    EXPECT_EQ(kept->expected, 12.0);
    EXPECT_EQ(kept->difference, 9.0);
}

TEST_F(StockTakeStoreTest, FinalisingWithoutCountsDeletesEveryLineAndLeavesOnhandAlone) {
    signIn(QStringLiteral("c-1"), QStringLiteral("s-1"));
    product("a");
    product("b");
    // The row is kept so that the test can see whether finalising changes the object in the box.
    const auto row = onhand("a", 4.0);
    runTask(store().createFullStockTake());
    const auto stockTake = onlyStockTake();
    stockTake->actual = 2.5; // as a fetched copy may hold

    runTask(store().finaliseStockTake(stockTake));

    EXPECT_TRUE(box<StockTakeLine>("stockTakeLineBox").isEmpty());
    EXPECT_EQ(row->onhandQty, 4.0);
    EXPECT_EQ(stockTake->expected, 0.0);
    // Finalising does not add up the counts again; it takes the actual total the stocktake holds,
    // so the difference is 2.5 - 0 even with no line left.
    EXPECT_EQ(stockTake->difference, 2.5);
}

TEST_F(StockTakeStoreTest, AProductCountedOnTwoLinesKeepsTheLaterCount) {
    signIn(QStringLiteral("c-1"), QStringLiteral("s-1"));
    product("a");
    const auto row = onhand("a", 4.0);
    runTask(store().createFullStockTake());
    const auto stockTake = onlyStockTake();
    // The count is made before the second line exists, so lineOf() finds the line made with the
    // stocktake, and that line comes first in the box.
    runTask(store().updateStockTakeLine(stockTake, lineOf(*stockTake, "a"), 6.0));
    // A second line of the same product, as a fetch may bring.
    stored<StockTakeLine>("stockTakeLineBox", [&](StockTakeLine &l) {
        l.guid = QStringLiteral("again");
        l.stocktakeGuid = stockTake->guid;
        l.productGuid = QStringLiteral("a");
        l.actual = 7.0;
        l.counted = true;
    });

    // The lines are applied in box order, 6.0 and then 7.0, and each overwrites the same on-hand
    // row, so the later line decides the quantity.
    runTask(store().finaliseStockTake(stockTake));

    // Each line adds the row's quantity as it stands then: 4, then the 6 the first line wrote.
    EXPECT_EQ(stockTake->expected, 10.0);
    EXPECT_EQ(row->onhandQty, 7.0);
    EXPECT_EQ(reopenedStock<Onhand>("onhandBox")[0]->onhandQty, 7.0);
}

// ---- Back-end writes ----

TEST_F(StockTakeStoreTest, TheStockTakeAndItsLinesAreSentAndMarkedWhenAccepted) {
    // The signed-in site differs from the site of the stocktake on purpose: the stocktake is sent
    // with its own "s-then", a line with the signed-in "s-here".
    signIn(QStringLiteral("c-1"), QStringLiteral("s-here"));
    auto stockTake = stored<StockTake>("stockTakeBox", [](StockTake &s) {
        s.guid = QStringLiteral("t-1");
        s.sguid = QStringLiteral("s-then");
        s.type = 1;
        s.expected = 12.0;
        s.actual = 21.0;
        s.difference = 9.0;
        s.total = 0.0;
        s.status = 0;
        s.deviceId = QStringLiteral("0000");
    });
    auto line = stored<StockTakeLine>("stockTakeLineBox", [](StockTakeLine &l) {
        l.guid = QStringLiteral("l-1");
        l.stocktakeGuid = QStringLiteral("t-1");
        l.productGuid = QStringLiteral("p-1");
        l.expected = 4.0;
        l.actual = 5.0;
        l.difference = 1.0;
        l.note = QStringLiteral("on the top shelf & behind");
        l.checked = 0;
    });

    runTask(store().finaliseStocktakeTransporter(stockTake));
    runTask(store().insertStocktakeLineTransporter(line));
    // Only the flag changes between the POST and the PATCH, so the two forms may differ in nothing
    // but their last pair.
    line->counted = true;
    runTask(store().updateStocktakeLineTransporter(line));

    // The status goes out as 1 although the record holds 0. Quantities keep a decimal place, 12.0,
    // while whole-number fields such as type do not.
    EXPECT_EQ(backend.requests("POST", "/stocktake").at(0).form, (TextPairs{{"guid", "t-1"},
                                                                            {"sguid", "s-then"},
                                                                            {"type", "1"},
                                                                            {"expected", "12.0"},
                                                                            {"actual", "21.0"},
                                                                            {"difference", "9.0"},
                                                                            {"total", "0.0"},
                                                                            {"status", "1"},
                                                                            {"device_id", "0000"}}));
    const TextPairs lineForm{{"guid", "l-1"},          {"sguid", "s-here"},
                             {"stocktakeguid", "t-1"}, {"pguid", "p-1"},
                             {"expected", "4.0"},      {"actual", "5.0"},
                             {"difference", "1.0"},    {"note", "on the top shelf & behind"},
                             {"checked", "0"},         {"counted", "0"}};
    EXPECT_EQ(backend.requests("POST", "/stocktakelines").at(0).form, lineForm);
    TextPairs counted = lineForm;
    // The counted flag is the last pair of the form, sent as 0 or 1, so adding a field after it
    // would make this line change the wrong value.
    counted.last().second = QStringLiteral("1");
    EXPECT_EQ(backend.requests("PATCH", "/stocktakelines").at(0).form, counted);
    EXPECT_EQ(backend.requests("POST", "/stocktake").at(0).header("Content-Type"),
              "application/x-www-form-urlencoded; charset=utf-8");
    // Accepted writes set the flags of what they sent, and only those.
    EXPECT_EQ(stockTake->status, 0);
    EXPECT_TRUE(stockTake->isSynced && stockTake->isUploaded);
    EXPECT_TRUE(line->isSynced && line->isUploaded);
    EXPECT_FALSE(stockTake->createdAt || line->createdAt);
    // One status line for each of the three requests; a refusal would have added an error line.
    EXPECT_EQ(log.lines().size(), 3);
    EXPECT_TRUE(log.lines()[0].startsWith("API call status: 201, Response: "));
}

TEST_F(StockTakeStoreTest, RefusedWritesAreLoggedAndFailedRequestsReachTheCaller) {
    auto line =
        stored<StockTakeLine>("stockTakeLineBox", [](StockTakeLine &l) { l.guid = QStringLiteral("l-1"); });
    // The line carries no site of its own, so without a signed-in site the form cannot be built:
    // the exception reaches the caller and no request goes out.
    EXPECT_THROW(runTask(store().insertStocktakeLineTransporter(line)), NoElementError);
    EXPECT_TRUE(backend.requests().empty());

    // A signed-in site without a guid is enough to send: "0000" stands in for it in the form, and
    // an unset quantity goes as the text "null".
    signIn(QStringLiteral("c-1"), std::nullopt);
    backend.route("POST", "/stocktakelines", Answer::json(500, "down"));
    runTask(store().insertStocktakeLineTransporter(line));
    EXPECT_EQ(backend.requests("POST", "/stocktakelines").at(0).formValue("sguid"), "0000");
    EXPECT_EQ(backend.requests("POST", "/stocktakelines").at(0).formValue("expected"), "null");
    EXPECT_EQ(log.lines(), (QStringList{"API call status: 500, Response: down", "Error: down"}));
    EXPECT_EQ(backend.requests().size(), 1u); // not tried again
    // After a refusal both flags stay false, so the line can still be told from one the back end
    // has accepted.
    EXPECT_FALSE(line->isSynced || line->isUploaded);

    backend.route("POST", "/stocktake", Answer::drop());
    auto stockTake = stored<StockTake>("stockTakeBox", [](StockTake &s) { s.guid = QStringLiteral("t-1"); });
    // With no answer at all there is no status to log, so the failure is thrown to the caller,
    // unlike the 500 above.
    EXPECT_THROW(runTask(store().finaliseStocktakeTransporter(stockTake)), NetworkError);
}

// ---- Fetched records ----

TEST_F(StockTakeStoreTest, FetchedStockTakesAndLinesKeepTheirLocalIdentityAndStamps) {
    const QDateTime stamp(QDate(2024, 5, 2), QTime(10, 0));
    QSignalSpy changed(&store(), &Bloc::changed);
    auto stockTake = test::makeRecord<StockTake>([&](StockTake &s) {
        s.guid = QStringLiteral("t-1");
        s.sguid = QStringLiteral("s-1");
        s.createdAt = stamp;
        s.brandGuid = QStringLiteral("b-1");
        s.isSynced = s.isUploaded = true;
    });
    runTask(store().createStocktakeFromDB(stockTake));
    // Starts as a copy and is then given values that differ from the stored record, so the
    // comparison below shows for each changed field which side won.
    auto fetched = std::make_shared<StockTake>(*stockTake);
    fetched->guid = QStringLiteral("t-other");
    fetched->sguid = QStringLiteral("s-other");
    fetched->brandGuid.reset();
    fetched->createdAt.reset();
    fetched->isSynced = false;
    fetched->type = 1;
    fetched->expected = 3.0;
    fetched->actual = 4.0;
    fetched->difference = 1.0;
    fetched->total = 7.0;
    fetched->status = 1;
    fetched->deviceId = QStringLiteral("dev");
    runTask(store().updateStocktakeFromDB(stockTake, fetched));

    // The expected result starts as the fetched record. The fields put back afterwards are the
    // ones the update must leave alone: guid, site, brand, creation time and the synced flag. The
    // rest, from type to deviceId, is taken over.
    StockTakeFields expected = *fetched;
    expected.guid = QStringLiteral("t-1");
    expected.sguid = QStringLiteral("s-1");
    expected.brandGuid = QStringLiteral("b-1");
    expected.createdAt = stamp;
    expected.isSynced = true;
    const auto stockTakes = reopenedStock<StockTake>("stockTakeBox");
    ASSERT_EQ(stockTakes.size(), 1u);
    EXPECT_EQ(static_cast<const StockTakeFields &>(*stockTakes[0]), expected);

    // Reopening has replaced the store, so the first spy can no longer hear anything; the second
    // one watches the store that handles the lines.
    QSignalSpy changedLater(&store(), &Bloc::changed);
    auto line = test::makeRecord<StockTakeLine>([&](StockTakeLine &l) {
        l.guid = QStringLiteral("l-1");
        l.stocktakeGuid = QStringLiteral("t-1");
        l.counted = true;
        l.createdAt = stamp;
        l.isSynced = l.isUploaded = true;
    });
    runTask(store().createStocktakeLineFromDB(line));
    // The counted flag, the creation time and the sync flags are left unset here, while the stored
    // line has them, so an update that copied everything would clear them.
    auto fetchedLine = test::makeRecord<StockTakeLine>([](StockTakeLine &l) {
        l.guid = QStringLiteral("l-other");
        l.stocktakeGuid = QStringLiteral("t-2");
        l.productGuid = QStringLiteral("p-1");
        l.expected = 2.0;
        l.actual = 1.0;
        l.difference = -1.0;
        l.note = QStringLiteral("n");
        l.checked = 1;
    });
    runTask(store().updateStocktakeLineFromDB(line, fetchedLine));
    // The line moves to the fetched stocktake "t-2" and takes the fetched quantities, note and
    // checked value, but keeps its own guid, counted flag, creation time and sync flags.
    StockTakeLineFields expectedLine = *fetchedLine;
    expectedLine.guid = QStringLiteral("l-1");
    expectedLine.counted = true;
    expectedLine.createdAt = stamp;
    expectedLine.isSynced = expectedLine.isUploaded = true;
    const auto lines = reopenedStock<StockTakeLine>("stockTakeLineBox");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(static_cast<const StockTakeLineFields &>(*lines[0]), expectedLine);
    // Storing or updating fetched records raises no change notice, for stocktakes or for lines.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(changedLater.count(), 0);

    // A null local record is logged as a missing element and does not throw, so one unmatched
    // record does not stop the caller.
    runTask(registry->get<StockTakeBloc>().updateStocktakeFromDB(nullptr, fetched));
    runTask(registry->get<StockTakeBloc>().updateStocktakeLineFromDB(nullptr, fetchedLine));
    EXPECT_EQ(log.lines(), (QStringList{"Error updating stocktake from DB: Bad state: No element",
                                        "Error updating stocktake line from DB: Bad state: No element"}));
    EXPECT_TRUE(uncaught.isEmpty());
}

} // namespace
} // namespace vantro
