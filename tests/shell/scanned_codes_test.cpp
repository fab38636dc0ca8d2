// Scanned codes over real boxes: price-embedded codes, extra barcodes, product codes, and the
// quantity a scan adds.
#include "blocs/catalogue_store_fixture.h"
#include "shell/scanned_codes.h"

using namespace vantro;

namespace {

class ScannedCodeTest : public test::CatalogueStoreTest {
protected:
    std::shared_ptr<Product> product(const char *guid, const char *sku, std::optional<double> sell = 25.0) {
        return stored<Product>("productBox", [&](Product &p) {
            p.guid = QString::fromLatin1(guid);
            p.sku = QString::fromLatin1(sku);
            p.sell = sell;
            p.type = 1;
        });
    }
    void barcode(const char *productGuid, const char *code) {
        stored<Barcode>("barcodeBox", [&](Barcode &b) {
            b.guid = QStringLiteral("bc-") + QString::fromLatin1(code);
            b.productGuid = QString::fromLatin1(productGuid);
            b.barcode = QString::fromLatin1(code);
        });
    }
};

TEST_F(ScannedCodeTest, CodeTable) {
    product("p-weighed", "123456");
    product("p-full", "2123456012505");
    product("p-letters", "ABCDEFGHIJKL");
    product("p-dotted", "21234561.2505");
    product("p-short", "21234560125");
    product("p-extra", "X1");
    barcode("p-extra", "9990001112223");
    barcode("p-missing", "5550001112223"); // names a product that is not stored
    product("p-sku-after-missing", "5550001112223");
    // A registered EAN-13 whose digits 2-7 are another product's numeric code.
    product("p-six-zeros", "000000");
    product("p-ean", "EAN-1");
    barcode("p-ean", "6000000054321");

    struct Case {
        const char *code;
        const char *guid; // null: nothing found
        std::optional<double> price;
    };
    const std::vector<Case> cases{
        {"2123456012505", "p-weighed", 12.50},       // characters 2-7 the code, 8-12 the price in cents
        {"21234560125", "p-short", std::nullopt},    // 11 characters: never price-embedded
        {"ABCDEFGHIJKL", "p-letters", std::nullopt}, // no number in 8-12: the whole code
        {"21234561.2505", "p-dotted", std::nullopt}, // "1.250" reads as a number but is no amount
        {"9990001112223", "p-extra", std::nullopt},
        {"5550001112223", "p-sku-after-missing", std::nullopt},
        {"6000000054321", "p-ean", std::nullopt}, // the barcode record before the embedded price
        {"6000000012345", "p-six-zeros", 12.34},  // no barcode record: the embedded price
        {"x1", nullptr, std::nullopt},            // exact comparison
        {"", nullptr, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto result = getProductFromBarcode(*registry, QString::fromLatin1(c.code));
        if (c.guid) {
            ASSERT_TRUE(result.product) << c.code;
            EXPECT_EQ(result.product->guid, QString::fromLatin1(c.guid)) << c.code;
        } else {
            EXPECT_FALSE(result.product) << c.code;
        }
        EXPECT_EQ(result.price, c.price) << c.code;
    }

    // Without a product of code 123456 the same code is looked up whole.
    for (const auto &p : box<Product>("productBox").values())
        if (p->guid == "p-weighed")
            p->remove();
    const auto whole = getProductFromBarcode(*registry, "2123456012505");
    ASSERT_TRUE(whole.product);
    EXPECT_EQ(whole.product->guid, "p-full");
    EXPECT_EQ(whole.price, std::nullopt);
}

// A catalogue large enough for its look-up tables to be made in shares: the first scans find by
// every kind of code, and products and barcodes written after them (by the stores or behind their
// backs, as a sync or an import writes) are found by the next ones.
TEST_F(ScannedCodeTest, ALargeCatalogueFindsWhatWasWrittenAfterTheFirstScan) {
    constexpr int kCount = 20000;
    std::vector<std::shared_ptr<Product>> products;
    std::vector<std::shared_ptr<Barcode>> codes;
    for (int i = 0; i < kCount; ++i) {
        products.push_back(test::makeRecord<Product>([&](Product &p) {
            p.guid = QStringLiteral("p-%1").arg(i);
            p.sku = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
            p.sell = 25.0;
            p.type = 1;
        }));
        codes.push_back(test::makeRecord<Barcode>([&](Barcode &b) {
            b.guid = QStringLiteral("bc-%1").arg(i);
            b.productGuid = QStringLiteral("p-%1").arg(i);
            b.barcode = QStringLiteral("600%1").arg(i, 10, 10, QLatin1Char('0'));
        }));
    }
    box<Product>("productBox").addAll(products);
    box<Barcode>("barcodeBox").addAll(codes);
    const auto found = [&](const QString &code) {
        const auto result = getProductFromBarcode(*registry, code);
        return result.product ? result.product->guid.value_or(QStringLiteral("?")) : QStringLiteral("none");
    };
    EXPECT_EQ(found("6000000012345"), "p-12345");
    EXPECT_EQ(found("004567"), "p-4567");
    EXPECT_EQ(found("2019999012505"), "p-19999");
    EXPECT_EQ(found("777777"), "none");

    product("p-late", "777777");
    barcode("p-late", "4440000000001");
    codes[123]->productGuid = QStringLiteral("p-5");
    codes[123]->save();
    products[4567]->sku = QStringLiteral("X4567");
    products[4567]->save();
    EXPECT_EQ(found("777777"), "p-late");
    EXPECT_EQ(found("4440000000001"), "p-late");
    EXPECT_EQ(found("2777777012505"), "p-late");
    EXPECT_EQ(found("6000000000123"), "p-5");
    EXPECT_EQ(found("004567"), "none");
    EXPECT_EQ(found("X4567"), "p-4567");
}

TEST_F(ScannedCodeTest, WeightedQuantity) {
    const auto at = [](std::optional<double> sell) {
        Product p;
        p.sell = sell;
        return p;
    };
    EXPECT_DOUBLE_EQ(calculateWeightedQty(12.50, at(25.0)), 0.5);
    EXPECT_DOUBLE_EQ(calculateWeightedQty(std::nullopt, at(25.0)), 1.0);
    EXPECT_DOUBLE_EQ(calculateWeightedQty(10.0, at(3.0)), 3.333);
    EXPECT_DOUBLE_EQ(calculateWeightedQty(10.0, at(0.0)), 0.0);
    EXPECT_DOUBLE_EQ(calculateWeightedQty(std::nullopt, at(std::nullopt)), 0.0);
    EXPECT_DOUBLE_EQ(calculateWeightedQty(5.0, at(-2.0)), 0.0);
}

} // namespace
