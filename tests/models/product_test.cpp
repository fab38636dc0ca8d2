/*
 * Checks how a product passes between three forms: the back end's JSON, the JSON that toJson
 * writes, and stored bytes, a count followed by pairs of field number and value. The JSON tests go
 * through productFrom or Product::fromJson, while the fixture ProductEncoding runs ProductAdapter
 * directly on a writer or reader. fullProduct is the shared input for output and round trips, and
 * kNumbers is the order the stored pairs must keep. The readers treat missing data differently:
 * from JSON an absent price becomes 0.0 and both flags are set, whereas stored data must carry its
 * own flags.
 */
#include "models/product.h"

#include <gtest/gtest.h>

using namespace vantro;

namespace {

// The text has to be well-formed JSON, so that a TypeError or FormatError seen by a test comes
// from the field conversion and not from parsing.
std::shared_ptr<Product> productFrom(const char *json) {
    return Product::fromJson(Json::parse(json));
}

// The 31 field numbers in the order they are written: 0 to 24 without a gap, then 26, 28 and 30 to
// 33. They are part of the stored form: a renumbered field would no longer find its value in bytes
// written earlier.
const std::vector<int> kNumbers = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                   16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 28, 30, 31, 32, 33};

// Every field set, none of them to its default.
Product fullProduct() {
    // The leap day and the 250 ms both have to come through each conversion. updatedAt below is
    // this same instant in UTC, and deletedAt falls on 1 March.
    const QDateTime created(QDate(2024, 2, 29), QTime(13, 45, 1, 250), Qt::LocalTime);
    // ecommerceManageStock and ecommerce hold their own field numbers, 23 and 24, so a swap of
    // these neighbours shows up in the encoding test.
    Product p({.id = 42,
               .guid = QStringLiteral("0b6f0a4e-6d9a-4c39-9a55-6c0b8e7d2f10"),
               .cguid = QStringLiteral("0000"),
               .name = QStringLiteral("Rooibos 250 g"),
               .description = QStringLiteral("Loose leaf, ünïcode"),
               .live = QStringLiteral("1"),
               .sku = QStringLiteral("RB-250"),
               .categoryGuid = QStringLiteral("cat"),
               .brandGuid = QStringLiteral("brand"),
               .cost = 21.5,
               .sell = 39.99,
               .markup = 86.0,
               .vat = 15.0,
               .tax = QStringLiteral("tax-1"),
               .weight = 0.25,
               .parent = QStringLiteral("parent"),
               .type = 4,
               .favourite = 12,
               .printLabel = QStringLiteral("0"),
               .unit = QStringLiteral("g"),
               .isPhysical = 1,
               .qty = -3.5,
               .lowStockWarningAmount = 5,
               .ecommerceManageStock = 23,
               .ecommerce = 24,
               .imagePath = QStringLiteral("https://127.0.0.1/rooibos.png"),
               .createdAt = created,
               .updatedAt = created.toUTC(),
               .deletedAt = created.addDays(1)});
    // The two flags hold opposite values, so that writing one under the other's number is noticed.
    p.isSynced = true;
    p.isUploaded = false;
    return p;
}

// Works on bare record bytes, without a box file around them. What write returns begins with the
// count byte, with no type number or checksum before it, and read and pairsOf expect that form.
class ProductEncoding : public ::testing::Test {
protected:
    QByteArray write(const Product &product) const {
        db::BinaryWriter writer(m_registry);
        ProductAdapter().write(writer, product);
        return writer.takeBytes();
    }
    std::shared_ptr<Product> read(const QByteArray &bytes) const {
        db::BinaryReader reader(m_registry, bytes.constData(), bytes.size());
        // The cast is unchecked: it relies on ProductAdapter producing a Product behind the base
        // pointer.
        return std::static_pointer_cast<Product>(ProductAdapter().read(reader));
    }
    std::vector<std::pair<int, db::Value>> pairsOf(const QByteArray &bytes) const {
        db::BinaryReader reader(m_registry, bytes.constData(), bytes.size());
        std::vector<std::pair<int, db::Value>> pairs;
        const int count = reader.readByte();
        for (int i = 0; i < count; ++i) {
            // The number is read in its own statement because it precedes the value in the bytes.
            // As two arguments of one emplace_back call, the reads could happen in either order.
            const int number = reader.readByte();
            pairs.emplace_back(number, reader.read());
        }
        return pairs;
    }

    // No adapter is registered here: the tests call ProductAdapter themselves, so no type number
    // has to be looked up.
    db::TypeRegistry m_registry;
};

} // namespace

// A price arrives as text. Absent or null gives 0.0, a JSON number is a TypeError even when whole,
// and text that is not a number, the empty text included, is a FormatError.
TEST(ProductJson, PriceTexts) {
    const struct {
        const char *json;
        std::optional<double> cost; // none: rejected
        bool typeError;
    } cases[] = {
        {R"({})", 0.0, false},
        {R"({"cost": null})", 0.0, false},
        {R"({"cost": "12.50"})", 12.5, false},
        {R"({"cost": "-0.5"})", -0.5, false},
        {R"({"cost": 12.5})", std::nullopt, true},
        {R"({"cost": 12})", std::nullopt, true},
        {R"({"cost": "twelve"})", std::nullopt, false},
        {R"({"cost": ""})", std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        // Asks whether a value is expected, not whether it is non-zero: the 0.0 expected for {}
        // takes this branch too.
        if (c.cost) {
            EXPECT_EQ(productFrom(c.json)->cost, c.cost);
        } else if (c.typeError) {
            EXPECT_THROW(productFrom(c.json), TypeError);
        } else {
            EXPECT_THROW(productFrom(c.json), FormatError);
        }
    }
    // The same rule holds for each price field.
    for (const char *key : {"sell", "markup", "vat"}) {
        SCOPED_TRACE(key);
        Json json = Json::object();
        json[key] = "7.25";
        const auto p = Product::fromJson(json);
        EXPECT_EQ(std::string(key) == "sell"     ? p->sell
                  : std::string(key) == "markup" ? p->markup
                                                 : p->vat,
                  7.25);
        // Assigning to the same key replaces the text, so the object still holds one price, now of
        // the wrong JSON type.
        json[key] = 7.25;
        EXPECT_THROW(Product::fromJson(json), TypeError);
        // A decimal comma is refused outright; the text is not read as 7 up to the comma.
        json[key] = "7,25";
        EXPECT_THROW(Product::fromJson(json), FormatError);
    }
}

TEST(ProductJson, NumberConversions) {
    // live and print_label go the opposite way to prices: they arrive as integers and are kept as
    // text, and text is refused.
    EXPECT_EQ(productFrom(R"({"live": 1})")->live, QStringLiteral("1"));
    EXPECT_EQ(productFrom(R"({"live": 0})")->live, QStringLiteral("0"));
    EXPECT_THROW(productFrom(R"({"live": "1"})"), TypeError);
    // Written with a decimal point, 1.0 parses as a real number and is refused, although it equals
    // 1.
    EXPECT_THROW(productFrom(R"({"live": 1.0})"), TypeError);
    EXPECT_EQ(productFrom(R"({"print_label": 0})")->printLabel, QStringLiteral("0"));
    EXPECT_THROW(productFrom(R"({"print_label": "0"})"), TypeError);

    const auto p =
        productFrom(R"({"type": 2.9, "qty": 5, "weight": 1, "favourite": -1.5, "is_physical": 1})");
    // A real number in an integer field is cut toward zero: 2.9 gives 2, and -1.5 gives -1 where
    // rounding down would give -2.
    EXPECT_EQ(p->type, 2);
    EXPECT_EQ(p->qty, 5.0);
    EXPECT_EQ(p->weight, 1.0);
    EXPECT_EQ(p->favourite, -1);
    EXPECT_EQ(p->isPhysical, 1);
    EXPECT_THROW(productFrom(R"({"type": "2"})"), TypeError);
    EXPECT_THROW(productFrom(R"({"qty": "5"})"), TypeError);
    // A JSON boolean does not count as a number, so true is not taken as 1.
    EXPECT_THROW(productFrom(R"({"ecommerce": true})"), TypeError);
    EXPECT_THROW(productFrom(R"({"name": 5})"), TypeError);
    // A date of the wrong JSON type throws, whereas text that cannot be read as a date gives none,
    // as updated_at shows in the next test.
    EXPECT_THROW(productFrom(R"({"created_at": 1445412480})"), TypeError);
    EXPECT_THROW(productFrom(R"([])"), TypeError);
}

TEST(ProductJson, ReadsTheBackEndKeys) {
    // category_id, brand_id and tax_id fill categoryGuid, brandGuid and tax. The camel-case
    // spellings come later in this text and must not overwrite them.
    const auto p = productFrom(R"({
        "id": 7, "guid": "g", "cguid": "c", "name": "Tea", "description": "d", "sku": "s",
        "category_id": "cat", "brand_id": "brand", "categoryGuid": "ignored", "brandGuid": "ignored",
        "tax_id": "t", "parent": "p", "unit": "kg", "low_stock_warning_amount": 3,
        "ecommerce_manage_stock": 1, "ecommerce": 0,
        "created_at": "Wed, 21 Oct 2015 07:28:00 GMT", "updated_at": "not a date", "deleted_at": null,
        "isSynced": false, "isUploaded": false, "imagePath": "x.png", "image_path": "x.png"})");
    EXPECT_EQ(p->id, 7);
    EXPECT_EQ(p->guid, QStringLiteral("g"));
    EXPECT_EQ(p->cguid, QStringLiteral("c"));
    EXPECT_EQ(p->name, QStringLiteral("Tea"));
    EXPECT_EQ(p->description, QStringLiteral("d"));
    EXPECT_EQ(p->sku, QStringLiteral("s"));
    EXPECT_EQ(p->categoryGuid, QStringLiteral("cat"));
    EXPECT_EQ(p->brandGuid, QStringLiteral("brand"));
    EXPECT_EQ(p->tax, QStringLiteral("t"));
    EXPECT_EQ(p->parent, QStringLiteral("p"));
    EXPECT_EQ(p->unit, QStringLiteral("kg"));
    EXPECT_EQ(p->lowStockWarningAmount, 3);
    EXPECT_EQ(p->ecommerceManageStock, 1);
    EXPECT_EQ(p->ecommerce, 0);
    // The clock digits are kept and marked as local time; GMT is not applied as an offset. In a
    // UTC+2 zone a conversion would give 09:28 instead of 07:28.
    EXPECT_EQ(p->createdAt, QDateTime(QDate(2015, 10, 21), QTime(7, 28), Qt::LocalTime));
    EXPECT_EQ(p->createdAt->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(p->updatedAt, std::nullopt);
    EXPECT_EQ(p->deletedAt, std::nullopt);
    // Flags forced, the image never read.
    EXPECT_TRUE(p->isSynced);
    EXPECT_TRUE(p->isUploaded);
    EXPECT_EQ(p->imagePath, std::nullopt);
}

// The reader looks for each key from after the one before: any order of the keys, a missing key
// and an extra one read as the back end's own order does.
TEST(ProductJson, KeysInAnyOrderReadTheSame) {
    Json sent = Json::parse(R"({
        "id": 7, "guid": "g", "cguid": "c", "name": "Tea", "description": "d", "sku": "s", "live": 1,
        "category_id": "cat", "brand_id": "brand", "cost": "10.00", "sell": "15.50", "vat": "15",
        "tax_id": "t", "parent": "p", "unit": "kg", "low_stock_warning_amount": 3, "extra": 1,
        "ecommerce_manage_stock": 1, "ecommerce": 0, "created_at": "Wed, 21 Oct 2015 07:28:00 GMT"})");
    std::vector<std::pair<std::string, Json>> items;
    for (const auto &item : sent.items())
        items.emplace_back(item.key(), item.value());
    // Builds an object whose i-th key is items[order(i)]. order must be a permutation of 0 to n -
    // 1: a repeated index would assign the same key twice and leave another key out.
    const auto reordered = [&](auto order) {
        Json json = Json::object();
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto &[key, value] = items[order(i)];
            json[key] = value;
        }
        return Product::fromJson(json);
    };
    const std::size_t n = items.size();
    const auto expected = Product::fromJson(sent);
    EXPECT_EQ(expected->sku, QStringLiteral("s"));
    EXPECT_EQ(expected->sell, 15.5);
    // With the 20 keys here, the first order runs backwards from 19 to 0, the second starts at
    // index 7 (category_id) and wraps round, and the third alternates between the ends: 19, 0, 18,
    // 1 and so on.
    for (const auto &read : {reordered([n](std::size_t i) { return n - 1 - i; }),
                             reordered([n](std::size_t i) { return (i + 7) % n; }),
                             reordered([n](std::size_t i) { return i % 2 ? i / 2 : n - 1 - i / 2; })})
        EXPECT_TRUE(sameFields(*read, *expected));
    // A search for a key that is not there has to end with none, and not with the value of a
    // neighbour.
    sent.erase("sku");
    EXPECT_EQ(Product::fromJson(sent)->sku, std::nullopt);
}

TEST(ProductJson, EmptyObjectGivesNoneButPricesAndFlags) {
    ProductFields expected;
    expected.cost = expected.sell = expected.markup = expected.vat = 0.0;
    expected.isSynced = expected.isUploaded = true;
    // The cast picks the comparison by fields. As a Product, a record equals only itself, so two
    // separate objects with the same content would differ.
    EXPECT_EQ(static_cast<const ProductFields &>(*productFrom("{}")), expected);
}

TEST(ProductJson, ToJsonWritesThirtyKeysWithoutIsUploaded) {
    const Product p = fullProduct();
    const Json json = p.toJson();
    std::vector<std::string> keys;
    for (const auto &item : json.items())
        keys.push_back(item.key());
    // The order is compared as well as the names, so Json has to keep keys in the order they were
    // inserted.
    EXPECT_EQ(keys, (std::vector<std::string>{"id",
                                              "guid",
                                              "cguid",
                                              "name",
                                              "description",
                                              "live",
                                              "sku",
                                              "categoryGuid",
                                              "brandGuid",
                                              "cost",
                                              "sell",
                                              "markup",
                                              "vat",
                                              "tax",
                                              "weight",
                                              "parent",
                                              "type",
                                              "favourite",
                                              "printLabel",
                                              "unit",
                                              "isPhysical",
                                              "qty",
                                              "lowStockWarningAmount",
                                              "ecommerceManageStock",
                                              "ecommerce",
                                              "imagePath",
                                              "isSynced",
                                              "createdAt",
                                              "updatedAt",
                                              "deletedAt"}));
    // live and printLabel leave as text, although fromJson takes them as integers: what toJson
    // writes is not input for fromJson.
    EXPECT_EQ(json["live"], "1");
    EXPECT_EQ(json["printLabel"], "0");
    EXPECT_TRUE(json["type"].is_number_integer());
    EXPECT_EQ(json["type"], 4);
    EXPECT_TRUE(json["qty"].is_number_float());
    EXPECT_EQ(json["isSynced"], true);
    EXPECT_EQ(json["createdAt"], "2024-02-29T13:45:01.250");
    // The same instant as createdAt, two hours earlier on the clock and with a Z. The test
    // therefore needs a local zone that is at UTC+2 on this date.
    EXPECT_EQ(json["updatedAt"], "2024-02-29T11:45:01.250Z");

    // An unset field is still written, as null, so the number of keys does not depend on the
    // content.
    const Json empty = Product().toJson();
    EXPECT_EQ(empty.size(), 30u);
    EXPECT_FALSE(empty.contains("isUploaded"));
    EXPECT_TRUE(empty["createdAt"].is_null());
    EXPECT_TRUE(empty["name"].is_null());
    EXPECT_EQ(empty["isSynced"], false);
}

TEST_F(ProductEncoding, WritesThirtyOnePairsInTableOrder) {
    // An empty and a full product must give the same numbers, since a field that holds none is
    // written as a pair too.
    for (const Product &product : {Product(), fullProduct()}) {
        const auto pairs = pairsOf(write(product));
        std::vector<int> numbers;
        for (const auto &pair : pairs)
            numbers.push_back(pair.first);
        EXPECT_EQ(numbers, kNumbers);
    }
    const auto pairs = pairsOf(write(fullProduct()));
    // Up to 24 the position in the list equals the field number. After that the gaps shift it:
    // position 25 holds number 26, position 26 holds 28 and position 30 holds 33.
    EXPECT_EQ(pairs[23].second.as<qint64>(), 23); // ecommerceManageStock
    EXPECT_EQ(pairs[24].second.as<qint64>(), 24); // ecommerce
    EXPECT_EQ(pairs[25].second.as<QString>(), QStringLiteral("https://127.0.0.1/rooibos.png"));
    EXPECT_EQ(pairs[26].second.as<bool>(), true);  // 28 isSynced
    EXPECT_EQ(pairs[30].second.as<bool>(), false); // 33 isUploaded
}

TEST_F(ProductEncoding, ReadsBackEveryField) {
    // The third product mixes the cases: one text, prices of 0.0, both flags set by the JSON
    // reader and none elsewhere.
    for (const Product &product : {Product(), fullProduct(), *productFrom(R"({"name": "x"})")}) {
        const auto back = read(write(product));
        EXPECT_EQ(static_cast<const ProductFields &>(*back), static_cast<const ProductFields &>(product));
    }
    const auto back = read(write(fullProduct()));
    // Equality of QDateTime compares instants, so the loop above would not notice a UTC time that
    // came back as local. The time spec is therefore checked on its own.
    EXPECT_EQ(back->createdAt->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(back->updatedAt->timeSpec(), Qt::UTC);
    EXPECT_EQ(back->createdAt->time().msec(), 250);
}

TEST_F(ProductEncoding, IgnoresTheUnusedNumbers) {
    db::BinaryWriter writer(m_registry);
    // Five pairs follow: three under the unused numbers and the two flags, without which the read
    // would fail.
    writer.writeByte(5);
    for (const int number : {25, 27, 29}) {
        writer.writeByte(quint8(number));
        // The reader has to consume this value even though it drops it, or the next number would
        // be read from the middle of the text.
        writer.write(QStringLiteral("stray"));
    }
    writer.writeByte(28);
    writer.write(true);
    writer.writeByte(33);
    writer.write(true);
    const auto p = read(writer.takeBytes());
    // The prices are not set to 0.0 here, unlike for an empty JSON object: that default belongs to
    // the JSON reader.
    ProductFields expected;
    expected.isSynced = expected.isUploaded = true;
    EXPECT_EQ(static_cast<const ProductFields &>(*p), expected);
}
