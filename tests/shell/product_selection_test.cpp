// Product selection with the real basket store over real boxes: plain products, composites (with
// rows stored, and fetched from the stand-in back end), variant choices through a fake chooser, the
// sale permission, and the promotion discount applied to the line.
#include "blocs/basket_bloc.h"
#include "models/basket_line.h"
#include "models/composite.h"
#include "models/local_config.h"
#include "models/promotion.h"
#include "shell/product_selection.h"
#include "shell_context_fixture.h"
#include "support/file_size_limit.h"
#include "support/wait.h"
#include "sync/retrieval_utility.h"

#include <QFileInfo>

using namespace vantro;

namespace {

using test::Answer;
using test::runTask;

// The variant choices asked for, answered when the test says.
struct FakeChooser {
    struct Asked {
        QString parentGuid;
        VariantChosen chosen;
    };
    std::vector<Asked> asked;
};

class ProductSelectionTest : public test::ShellContextTest {
protected:
    void SetUp() override {
        ShellContextTest::SetUp();
        addPermission(QStringLiteral("p-sale"), QStringLiteral("Allow Sale"));
        addUser(QStringLiteral("u-1"), true);
        grant(QStringLiteral("u-1"), QStringLiteral("p-sale"));
        setVariantChooser(
            [this](ScreenContext &, std::shared_ptr<Product> parent, ProductBloc &, VariantChosen chosen) {
                chooser.asked.push_back({parent->guid.value_or(QString()), std::move(chosen)});
            });
    }
    void TearDown() override {
        setVariantChooser({});
        ShellContextTest::TearDown();
    }

    std::shared_ptr<Product> product(const char *guid, qint64 type, std::optional<double> sell = 10.0) {
        auto p = test::makeRecord<Product>([&](Product &p) {
            p.guid = QString::fromLatin1(guid);
            p.name = QString::fromLatin1(guid);
            p.sku = QStringLiteral("SKU-") + QString::fromLatin1(guid);
            p.sell = sell;
            p.cost = 5.0;
            p.vat = 15.0;
            p.type = type;
            p.live = QStringLiteral("1");
        });
        box<Product>("productBox").add(p);
        return p;
    }
    void row(const char *composite, const char *component, std::optional<double> qty, bool deleted = false) {
        box<Composite>("compositeBox").add(test::makeRecord<Composite>([&](Composite &c) {
            c.guid = QString::fromLatin1(composite) + QLatin1Char('/') + QString::fromLatin1(component);
            c.parentGuid = QString::fromLatin1(composite);
            c.productGuid = QString::fromLatin1(component);
            c.qty = qty;
            if (deleted)
                c.deletedAt = QDateTime::currentDateTimeUtc();
        }));
    }
    void select(const char *guid, double quantity = 1.0) {
        runTask(handleProductSelection(*context, QString::fromLatin1(guid), retrieval, quantity));
    }
    BasketBloc &baskets() { return registry->get<BasketBloc>(); }
    // The open basket's lines as (product, quantity, parent product), in box order.
    struct Line {
        QString product;
        double qty;
        QString parentProduct;
        bool operator==(const Line &) const = default;
    };
    std::vector<Line> lines() {
        std::vector<Line> out;
        for (const auto &basket : box<Basket>("basketBox").values()) {
            const auto all = baskets().basketLines(basket->guid.value_or(QString()));
            for (const auto &line : all) {
                QString parentProduct;
                for (const auto &other : all)
                    if (line->parent && other->guid == line->parent)
                        parentProduct = other->productGuid.value_or(QString());
                out.push_back({line->productGuid.value_or(QString()), line->qty.value_or(0), parentProduct});
            }
        }
        return out;
    }
    std::shared_ptr<BasketLine> topLine(const char *productGuid) {
        for (const auto &line : box<BasketLine>("basketLineBox").values())
            if (line->productGuid == QString::fromLatin1(productGuid) &&
                line->parent.value_or(QString()).isEmpty())
                return line;
        return nullptr;
    }
    void storePromotion() {
        box<Promotion>("promotionBox").add(test::makeRecord<Promotion>([](Promotion &p) {
            p.guid = QStringLiteral("promo-1");
            p.discountValue = 20.0;
        }));
    }
    static Answer promotionAnswer(const char *productGuid, double percent) {
        return Answer::json(200, QByteArray(R"({"code":"ok","products":[{"product_id":")") + productGuid +
                                     R"(","promotions":[{"discount_value":)" + QByteArray::number(percent) +
                                     "}]}]}");
    }

    RetrievalUtility retrieval;
    FakeChooser chooser;
};

TEST_F(ProductSelectionTest, APriceOrQuantityNoLineTakesAddsNothingAndSaysWhy) {
    // As the back end or an older till stored them.
    product("p-negative", 1, -20.0);
    product("p-huge", 1, 1e20);
    product("p-1", 1);
    product("p-variant", 4, -5.0);
    // No price at all: the back end's was refused on reading and the till held none.
    product("p-unpriced", 1, std::nullopt);
    product("p-unpriced-variant", 4, std::nullopt);
    product("p-unpriced-combo", 2, std::nullopt);
    row("p-unpriced-combo", "p-1", 1.0);
    select("p-negative");
    select("p-huge");
    select("p-unpriced");
    select("p-unpriced-variant");
    select("p-unpriced-combo");
    select("p-1", 0.0);
    select("p-1", -1.0);
    select("p-variant");
    // A scanned weight of a product without a positive price: quantity 0 and its price.
    select("p-negative", 0.0);
    EXPECT_TRUE(lines().empty());
    QStringList messages;
    for (const Toast &toast : sink.toasts)
        if (toast.title == QStringLiteral("Cannot add to the sale"))
            messages << toast.message;
    EXPECT_EQ(messages,
              QStringList({QStringLiteral("p-negative has a selling price of -20.00. Correct its price in "
                                          "Inventory and try again."),
                           QStringLiteral("p-huge has a selling price of 100000000000000000000.00. Correct its "
                                          "price in Inventory and try again."),
                           QStringLiteral("p-unpriced has no selling price and cannot be sold. Set its price in "
                                          "Inventory and try again."),
                           QStringLiteral("p-unpriced-variant has no selling price and cannot be sold. Set its "
                                          "price in Inventory and try again."),
                           QStringLiteral("p-unpriced-combo has no selling price and cannot be sold. Set its "
                                          "price in Inventory and try again."),
                           QStringLiteral("The quantity must be above 0, up to 999,999,999."),
                           QStringLiteral("The quantity must be above 0, up to 999,999,999."),
                           QStringLiteral("p-variant has a selling price of -5.00. Correct its price in "
                                          "Inventory and try again."),
                           QStringLiteral("p-negative has a selling price of -20.00. Correct its price in "
                                          "Inventory and try again.")}));
    select("p-1");
    EXPECT_EQ(lines(), (std::vector<Line>{{QStringLiteral("p-1"), 1.0, QString()}}));
}

TEST_F(ProductSelectionTest, AnAddThatWouldPassWhatMoneyHoldsIsRefusedWhole) {
    // Each price and quantity fits; the line's amount or the basket's total would not.
    product("dear", 1, 600000000.0);
    product("cheap", 1, 1.0);
    product("combo", 2, 400000000.0);
    product("shirt", 3);
    product("part", 1, 300000000.0);
    row("combo", "shirt", 1.0);
    row("combo", "part", 1.0);
    select("dear");
    select("dear"); // the merged line would be 1,200,000,000.00
    select("cheap", 999999999.0); // a scanned quantity: the basket would pass the bound
    select("combo"); // its parent line would sell at 700,000,000.00 beside 600,000,000.00
    EXPECT_EQ(lines(), (std::vector<Line>{{"dear", 1.0, ""}}));
    EXPECT_TRUE(chooser.asked.empty());
    QStringList messages;
    for (const Toast &toast : sink.toasts)
        if (toast.title == QStringLiteral("Cannot add to the sale"))
            messages << toast.message;
    const QString rule = QStringLiteral(": Enter an amount from 0.00 to 999,999,999.99");
    EXPECT_EQ(messages, QStringList({QStringLiteral("The line amount would be 1200000000.00") + rule,
                                     QStringLiteral("The basket total would be 1599999999.00") + rule,
                                     QStringLiteral("The basket total would be 1300000000.00") + rule}));
    const auto basket = box<Basket>("basketBox").values().front();
    EXPECT_EQ(basket->lineQty, 1);

    // A quantity change that would pass it is refused by the store too, changing nothing.
    const auto line = topLine("dear");
    BasketLineChange change;
    change.withQty(2.0);
    EXPECT_THROW(runTask(baskets().updateBasketLine(basket, line, change)), BoundError);
    EXPECT_DOUBLE_EQ(topLine("dear")->qty.value_or(0), 1.0);
    select("cheap", 3.0);
    EXPECT_EQ(lines(), (std::vector<Line>{{"dear", 1.0, ""}, {"cheap", 3.0, ""}}));
}

TEST_F(ProductSelectionTest, PlainProductsPermissionAndUnknownGuids) {
    product("p-1", 1);
    product("p-4", 4);
    select("p-1");
    select("p-1");
    select("p-4", 0.5);
    select("nope");
    EXPECT_EQ(lines(), (std::vector<Line>{{"p-1", 2.0, ""}, {"p-4", 0.5, ""}}));
    EXPECT_EQ(box<Basket>("basketBox").values().size(), 1u);

    // Without "Allow Sale" nothing is added and nothing is shown.
    box<UserPermission>("userPermissionBox").clear();
    select("p-1");
    EXPECT_EQ(lines(), (std::vector<Line>{{"p-1", 2.0, ""}, {"p-4", 0.5, ""}}));
    EXPECT_TRUE(sink.toasts.empty());
}

TEST_F(ProductSelectionTest, StandardCompositeExpandsIntoItsRows) {
    product("combo", 2, 30.0);
    product("a", 1);
    product("b", 1);
    product("c", 4);
    row("combo", "a", 2.0);
    row("combo", "gone", 1.0); // names no stored product: skipped
    row("combo", "b", std::nullopt);
    row("combo", "old", 5.0, true); // deleted
    row("combo", "c", 0.5);
    select("combo");
    const std::vector<Line> once{{"combo", 1, ""}, {"a", 2, "combo"}, {"b", 1, "combo"}, {"c", 0.5, "combo"}};
    EXPECT_EQ(lines(), once);
    select("combo");
    EXPECT_EQ(lines(),
              (std::vector<Line>{{"combo", 2, ""}, {"a", 4, "combo"}, {"b", 2, "combo"}, {"c", 1, "combo"}}));
    EXPECT_TRUE(chooser.asked.empty());
    EXPECT_TRUE(backend.requests("GET", "/composite_products").empty());
    EXPECT_DOUBLE_EQ(topLine("combo")->sell.value_or(0), 30.0); // the composite's own price
}

TEST_F(ProductSelectionTest, CompositeWithoutRowsFetchesThemFirst) {
    product("combo", 2, 30.0);
    product("a", 1);
    product("shirt", 3);
    product("shirt-m", 4, 12.0);
    backend.route("GET", "/health", Answer::json(500, "{}"));
    backend.route("GET", "/composite_products",
                  Answer::json(200,
                               R"({"composite_products":[)"
                               R"({"guid":"r-1","main_product_id":"combo","product_id":"a","qty":3},)"
                               R"({"guid":"r-2","main_product_id":"combo","product_id":"shirt","qty":1}]})"));
    select("combo");
    QStringList paths;
    for (const auto &request : backend.requests())
        paths << request.path;
    ASSERT_FALSE(paths.isEmpty());
    EXPECT_EQ(paths.front(), QStringLiteral("/health"));
    EXPECT_GT(paths.indexOf(QStringLiteral("/composite_products")), 0);
    const auto fetches = backend.requests("GET", "/composite_products");
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0].queryValue(QStringLiteral("main_product_id")), QStringLiteral("combo"));
    // The fetched rows hold a variant parent: the composite takes a line of its own and asks.
    EXPECT_EQ(lines(), (std::vector<Line>{{"combo", 1, ""}, {"a", 3, "combo"}}));
    ASSERT_EQ(chooser.asked.size(), 1u);
    EXPECT_EQ(chooser.asked[0].parentGuid, QStringLiteral("shirt"));

    // Still none after the fetch: nothing is added.
    product("empty", 2);
    backend.route("GET", "/composite_products", Answer::json(200, R"({"composite_products":[]})"));
    select("empty");
    EXPECT_EQ(lines().size(), 2u);
    // Back end unreachable: nothing either.
    backend.route("GET", "/composite_products", Answer::drop());
    select("empty");
    EXPECT_EQ(lines().size(), 2u);
}

TEST_F(ProductSelectionTest, VariantChoicesAddTheChosenChild) {
    product("shirt", 3);
    product("shirt-s", 4, 11.0);
    product("shirt-m", 4, 12.0);
    product("cap", 3);
    product("cap-red", 4, 5.0);
    product("set", 2, 40.0);
    product("socks", 1, 3.0);
    row("set", "shirt", 1.0);
    row("set", "socks", 2.0);
    row("set", "cap", 2.0);

    // A variant parent asks, adds nothing until a child is chosen, and a choice left alone adds nothing.
    select("shirt", 2.0);
    ASSERT_EQ(chooser.asked.size(), 1u);
    EXPECT_TRUE(lines().empty());
    chooser.asked[0].chosen(box<Product>("productBox").values()[2]); // shirt-m
    ASSERT_TRUE(test::waitFor([&] { return !lines().empty(); }, 10000));
    EXPECT_EQ(lines(), (std::vector<Line>{{"shirt-m", 2, ""}}));

    // A composite with variant components: one choice per variant row, the last one on top.
    select("set");
    ASSERT_EQ(chooser.asked.size(), 3u);
    EXPECT_EQ(chooser.asked[1].parentGuid, QStringLiteral("shirt"));
    EXPECT_EQ(chooser.asked[2].parentGuid, QStringLiteral("cap"));
    EXPECT_EQ(lines(), (std::vector<Line>{{"shirt-m", 2, ""}, {"set", 1, ""}, {"socks", 2, "set"}}));
    // Answered in any order; each child goes under the composite line with its row's quantity.
    chooser.asked[2].chosen(box<Product>("productBox").values()[4]); // cap-red
    ASSERT_TRUE(test::waitFor([&] { return lines().size() == 4; }, 10000));
    chooser.asked[1].chosen(box<Product>("productBox").values()[1]); // shirt-s
    ASSERT_TRUE(test::waitFor([&] { return lines().size() == 5; }, 10000));
    EXPECT_EQ(lines(), (std::vector<Line>{{"shirt-m", 2, ""},
                                          {"set", 1, ""},
                                          {"socks", 2, "set"},
                                          {"cap-red", 2, "set"},
                                          {"shirt-s", 1, "set"}}));
}

TEST_F(ProductSelectionTest, PromotionReplacesTheLinesDiscountUnlessTheRequestFails) {
    product("p-1", 1, 100.0);
    // No promotion stored: no request, the hand-set discount stays.
    select("p-1");
    auto line = topLine("p-1");
    ASSERT_TRUE(line);
    auto basket = box<Basket>("basketBox").values().front();
    runTask(baskets().updateBasketLine(basket, line, BasketLineChange().withDiscount(10.0)));
    runTask(applyPromotion(basket, *context, QStringLiteral("p-1")));
    EXPECT_TRUE(backend.requests("GET", "/apply-promotions").empty());
    EXPECT_DOUBLE_EQ(topLine("p-1")->discountPercentage.value_or(-1), 10.0);

    storePromotion();
    struct Case {
        const char *label;
        Answer answer;
        double percentage, sell;
    };
    const std::vector<Case> cases{
        {"a promotion", promotionAnswer("p-1", 25), 25.0, 75.0},
        {"a failed request keeps the hand-set discount", Answer::text(500, "boom"), 10.0, 90.0},
        {"a dropped connection too", Answer::drop(), 10.0, 90.0},
        {"an answer of another code too", Answer::json(200, R"({"code":"error"})"), 10.0, 90.0},
        {"no promotion applies: 0 %", Answer::json(200, R"({"code":"ok","products":[]})"), 0.0, 100.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        line = topLine("p-1");
        runTask(baskets().updateBasketLine(basket, line, BasketLineChange().withDiscount(10.0)));
        backend.route("GET", "/apply-promotions", c.answer);
        backend.clearRequests();
        runTask(applyPromotion(basket, *context, QStringLiteral("p-1")));
        EXPECT_DOUBLE_EQ(topLine("p-1")->discountPercentage.value_or(-1), c.percentage);
        EXPECT_NEAR(topLine("p-1")->sell.value_or(-1), c.sell, 0.005);
    }
    // Without coupon and customer both go as "null"; with them, as they are.
    auto request = backend.requests("GET", "/apply-promotions").at(0);
    EXPECT_EQ(request.queryValue(QStringLiteral("coupon_code")), QStringLiteral("null"));
    EXPECT_EQ(request.queryValue(QStringLiteral("internal_link")), QStringLiteral("null"));
    EXPECT_EQ(request.queryValue(QStringLiteral("pguid")), QStringLiteral("p-1"));
    basket->coupon = QStringLiteral("SPRING");
    basket->communityGuid = QStringLiteral("cust-1");
    basket->save();
    backend.clearRequests();
    runTask(applyPromotion(basket, *context, QStringLiteral("p-1")));
    request = backend.requests("GET", "/apply-promotions").at(0);
    EXPECT_EQ(request.queryValue(QStringLiteral("coupon_code")), QStringLiteral("SPRING"));
    EXPECT_EQ(request.queryValue(QStringLiteral("internal_link")), QStringLiteral("cust-1"));

    // Selecting applies it to the product's top-level line.
    backend.route("GET", "/apply-promotions", promotionAnswer("p-1", 50));
    select("p-1");
    EXPECT_EQ(topLine("p-1")->qty, 2.0);
    EXPECT_DOUBLE_EQ(topLine("p-1")->discountPercentage.value_or(-1), 50.0);
}

// A promotion neither waits on a back end the till knows is away nor changes a sale that was paid
// while its answer was on the way.
TEST_F(ProductSelectionTest, APromotionAsksNothingOfflineAndChangesNoPaidSale) {
    product("p-1", 1, 100.0);
    storePromotion();
    select("p-1");
    auto basket = box<Basket>("basketBox").values().front();
    auto line = topLine("p-1");
    runTask(baskets().updateBasketLine(basket, line, BasketLineChange().withDiscount(10.0)));
    backend.route("GET", "/apply-promotions", promotionAnswer("p-1", 25));

    // The till's record, made when the basket was numbered.
    ASSERT_EQ(box<VLocalConfig>("localConfigBox").length(), 1);
    auto config = box<VLocalConfig>("localConfigBox").valueAt(0);
    config->isOnline = false;
    config->save();
    backend.clearRequests();
    runTask(applyPromotion(basket, *context, QStringLiteral("p-1")));
    EXPECT_TRUE(backend.requests("GET", "/apply-promotions").empty());
    EXPECT_DOUBLE_EQ(topLine("p-1")->discountPercentage.value_or(-1), 10.0);

    config->isOnline = true;
    config->save();
    for (const qint64 paid : {3, 4}) {
        SCOPED_TRACE(paid);
        basket->status = paid;
        basket->save();
        runTask(applyPromotion(basket, *context, QStringLiteral("p-1")));
        EXPECT_DOUBLE_EQ(topLine("p-1")->discountPercentage.value_or(-1), 10.0);
    }
    basket->status = 1;
    basket->save();
    runTask(applyPromotion(basket, *context, QStringLiteral("p-1")));
    EXPECT_DOUBLE_EQ(topLine("p-1")->discountPercentage.value_or(-1), 25.0);
}

} // namespace

// Taps on a till whose files cannot grow: each write fails in the kernel. A tap then changes
// nothing in memory (the line keeps its stored quantity) and the cashier is told why the product
// does not appear; once the files can grow again, one tap adds one.
TEST_F(ProductSelectionTest, ATapWhoseWriteFailsChangesNothingAndSaysWhy) {
    product("espresso", 1, 24.0);
    select("espresso");
    ASSERT_EQ(lines(), (std::vector<Line>{{QStringLiteral("espresso"), 1.0, QString()}}));
    sink.toasts.clear();

    // The line's write is the first of a tap.
    const qint64 lineFile = QFileInfo(path() + QStringLiteral("/basketlinebox.box")).size();
    ASSERT_GT(lineFile, 0);
    {
        const test::FileSizeLimit full{rlim_t(lineFile)};
        for (int tap = 0; tap < 7; ++tap)
            select("espresso");
    }
    EXPECT_EQ(lines(), (std::vector<Line>{{QStringLiteral("espresso"), 1.0, QString()}}));
    ASSERT_EQ(sink.toasts.size(), 7u);
    EXPECT_EQ(sink.toasts.front().title, QStringLiteral("Cannot add to the sale"));
    EXPECT_TRUE(sink.toasts.front().message.startsWith(
        QStringLiteral("The product was not added: this till could not store the sale (")))
        << sink.toasts.front().message.toStdString();
    EXPECT_TRUE(sink.toasts.front().message.contains(QStringLiteral("File too large")))
        << sink.toasts.front().message.toStdString();

    select("espresso");
    EXPECT_EQ(lines(), (std::vector<Line>{{QStringLiteral("espresso"), 2.0, QString()}}));
}
