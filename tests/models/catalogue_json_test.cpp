// The JSON side of the catalogue kinds: what each reader takes from the back end's objects and
// rejects, what each writer gives, category identity and the card terminal's currency codes.
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/barcode.h"
#include "models/brand.h"
#include "models/composite.h"
#include "models/currency.h"
#include "models/currency_enum.h"
#include "models/onhand.h"
#include "models/product_tag.h"
#include "models/product_tag_join.h"
#include "models/product_variant_attribute_join.h"
#include "models/promotion.h"
#include "models/promotion_product.h"
#include "models/tax_type.h"
#include "models/v_category.h"
#include "models/v_image.h"

#include <gtest/gtest.h>
#include <string>
#include <unordered_set>
#include <vector>

using namespace vantro;

namespace {

const QString kRfcText = QStringLiteral("Wed, 21 Oct 2015 07:28:00 GMT");
// What the RFC texts in the cases below must give: 07:28 on the local clock, although the text
// says GMT. The readers keep the clock time and do not convert it; at UTC+2 a converted time would
// be 09:28 and fail the comparisons.
const QDateTime kRfcTime(QDate(2015, 10, 21), QTime(7, 28), Qt::LocalTime);

// Unlike QStringLiteral it also takes a pointer known only at run time, which the currency tables
// need for their rows. An empty literal gives an empty text, which in an optional field is a value
// and not none.
QString q(const char *text) {
    return QString::fromUtf8(text);
}

// TypeError stands for a JSON value of the wrong type, FormatError for one of the right type whose
// text cannot be parsed. For an amount sent as text, the number 12.5 is the first and "twelve" the
// second.
enum class CatalogueOutcome { Read, TypeError, FormatError };

// One JSON object of the back end and what the kind's reader makes of it.
template <class R> struct JsonCase {
    // Also serves as the trace text, so a failing case is found by its JSON.
    const char *json;
    CatalogueOutcome outcome = CatalogueOutcome::Read;
    // A plain function pointer, so the lambdas in the tables cannot capture anything. Rows that
    // expect an error leave it null, as it is not called for them.
    void (*check)(const R &) = nullptr;
};

// Runs a table of cases through R::fromJson. A failed expectation lets the following cases run,
// whereas a null record ends the whole table. ASSERT_NE returns from the function it stands in, so
// this one must keep its void return type.
template <class R> void runJsonCases(const std::vector<JsonCase<R>> &cases) {
    for (const JsonCase<R> &c : cases) {
        SCOPED_TRACE(c.json);
        // Parsed outside the EXPECT_THROW calls, so that an error in the literal itself cannot
        // pass for the reader's refusal.
        const Json json = Json::parse(c.json);
        switch (c.outcome) {
        case CatalogueOutcome::Read: {
            const std::shared_ptr<R> record = R::fromJson(json);
            // Must come before the check, which dereferences the pointer.
            ASSERT_NE(record, nullptr);
            if (c.check)
                c.check(*record);
            break;
        }
        case CatalogueOutcome::TypeError:
            // A record that is read after all, or an exception of an unrelated type, fails the
            // case, so the tables also fix which of the two errors a value gives.
            EXPECT_THROW(R::fromJson(json), TypeError);
            break;
        case CatalogueOutcome::FormatError:
            EXPECT_THROW(R::fromJson(json), FormatError);
            break;
        }
    }
}

// Views a record as its field struct, so that == compares the values and not the records'
// identity. The caller has to name Fields: left to deduction it would be the record's own type,
// and the record's own == would be chosen again. The result refers to the argument and copies
// nothing, so it must not outlive it.
template <class Fields> const Fields &fieldsOf(const Fields &record) {
    return record;
}

// Gives the keys in the order in which the object yields them. The expected lists start with "id",
// "guid" and are not alphabetical, so the order the writer inserted the keys in has to be kept by
// Json for the comparison to hold.
std::vector<std::string> catalogueKeysOf(const Json &json) {
    std::vector<std::string> keys;
    for (const auto &item : json.items())
        keys.push_back(item.key());
    return keys;
}

} // namespace

TEST(CompositeJson, Cases) {
    // A component's amounts come as JSON numbers, so "2" and "5.00" are type errors; the stock
    // rows further down have it the other way round. "live" is taken as an integer only, and
    // neither "1" nor 1.0 passes.
    runJsonCases<Composite>({
        // Amounts of a component row stay none when absent, unlike a product's prices.
        {R"({})", CatalogueOutcome::Read,
         [](const Composite &c) {
             // The struct comparison covers all fields at once: the two flags are set by the
             // reader, and whatever is not named here must be none.
             EXPECT_EQ(fieldsOf<CompositeFields>(c), (CompositeFields{.isSynced = true, .isUploaded = true}));
         }},
        {R"({"id": 3.9, "guid": "g", "main_product_id": "parent", "parentGuid": "no", "qty": 2,
            "cost": 5, "sell": 11.5, "markup": 100, "vat": 15, "disc": 1.5, "discount": 9,
            "discount_percentage": 10, "product_id": "part", "productGuid": "no", "live": 0,
            "created_at": "Wed, 21 Oct 2015 07:28:00 GMT", "updated_at": "yesterday", "deleted_at": null,
            "isSynced": false, "isUploaded": false})",
         CatalogueOutcome::Read,
         [](const Composite &c) {
             // Each doubled key has a decoy. The parent comes from "main_product_id" and not
             // "parentGuid", the part from "product_id" and not "productGuid", and the discount is
             // the 1.5 of "disc", not the 9 of "discount". The id 3.9 is cut to 3, the integer 0
             // of "live" is kept as the text "0", and "yesterday" leaves updatedAt none. Both
             // flags are true although the object says false.
             EXPECT_EQ(fieldsOf<CompositeFields>(c), (CompositeFields{.id = 3,
                                                                      .guid = q("g"),
                                                                      .parentGuid = q("parent"),
                                                                      .qty = 2.0,
                                                                      .cost = 5.0,
                                                                      .sell = 11.5,
                                                                      .markup = 100.0,
                                                                      .vat = 15.0,
                                                                      .discount = 1.5,
                                                                      .discountPercentage = 10.0,
                                                                      .productGuid = q("part"),
                                                                      .live = q("0"),
                                                                      .isSynced = true,
                                                                      .createdAt = kRfcTime,
                                                                      .isUploaded = true}));
         }},
        {R"({"qty": "2"})", CatalogueOutcome::TypeError},
        {R"({"cost": "5.00"})", CatalogueOutcome::TypeError},
        {R"({"disc": true})", CatalogueOutcome::TypeError},
        {R"({"id": "3"})", CatalogueOutcome::TypeError},
        {R"({"live": "1"})", CatalogueOutcome::TypeError},
        {R"({"live": 1.0})", CatalogueOutcome::TypeError},
        {R"({"product_id": 12})", CatalogueOutcome::TypeError},
        {R"({"created_at": 1445412480})", CatalogueOutcome::TypeError},
    });
}

TEST(AttributeJson, Cases) {
    // An empty list is a value of its own and differs from the none of an absent key. A list is
    // taken whole or not at all: the single number in ["S", 1] makes the reader refuse the record.
    runJsonCases<Attribute>({
        {R"({})", CatalogueOutcome::Read,
         [](const Attribute &a) {
             EXPECT_EQ(fieldsOf<AttributeFields>(a), (AttributeFields{.isSynced = true, .isUploaded = true}));
         }},
        {R"({"id": 4, "guid": "g", "cguid": "0000", "name": "Size", "live": 1, "lines": ["S", "M"],
            "updated_at": "Wed, 21 Oct 2015 07:28:00 GMT", "isUploaded": false})",
         CatalogueOutcome::Read,
         [](const Attribute &a) {
             // The order of the lines is part of the comparison, so "S" must stay before "M". The
             // cguid is text, and "0000" keeps its zeros.
             EXPECT_EQ(fieldsOf<AttributeFields>(a), (AttributeFields{.id = 4,
                                                                      .guid = q("g"),
                                                                      .cguid = q("0000"),
                                                                      .name = q("Size"),
                                                                      .live = q("1"),
                                                                      .lines = QStringList{q("S"), q("M")},
                                                                      .isSynced = true,
                                                                      .updatedAt = kRfcTime,
                                                                      .isUploaded = true}));
         }},
        {R"({"lines": []})", CatalogueOutcome::Read, [](const Attribute &a) { EXPECT_EQ(a.lines, QStringList()); }},
        {R"({"lines": ["S", 1]})", CatalogueOutcome::TypeError},
        {R"({"lines": "S"})", CatalogueOutcome::TypeError},
        {R"({"live": "1"})", CatalogueOutcome::TypeError},
        {R"({"name": ["Size"]})", CatalogueOutcome::TypeError},
    });
}

TEST(AttributeLineJson, Cases) {
    runJsonCases<AttributeLine>({
        {R"({})", CatalogueOutcome::Read,
         [](const AttributeLine &l) {
             // Without "attribute_guid" the line is still read and just has no owner; compare the
             // join below, which is refused without its guid.
             EXPECT_EQ(fieldsOf<AttributeLineFields>(l),
                       (AttributeLineFields{.isSynced = true, .isUploaded = true}));
         }},
        {R"({"id": 8, "guid": "g", "cguid": "c", "name": "Small", "live": 1, "attribute_guid": "a",
            "attributeGuid": "no", "deleted_at": "Wed, 21 Oct 2015 07:28:00 GMT", "isSynced": false})",
         CatalogueOutcome::Read,
         [](const AttributeLine &l) {
             // The owner is taken from "attribute_guid"; the "attributeGuid" in the object is the
             // name the writer uses and must be passed over, or the field would hold "no".
             EXPECT_EQ(fieldsOf<AttributeLineFields>(l), (AttributeLineFields{.id = 8,
                                                                              .guid = q("g"),
                                                                              .cguid = q("c"),
                                                                              .name = q("Small"),
                                                                              .live = q("1"),
                                                                              .attributeGuid = q("a"),
                                                                              .isSynced = true,
                                                                              .deletedAt = kRfcTime,
                                                                              .isUploaded = true}));
         }},
        {R"({"live": "1"})", CatalogueOutcome::TypeError},
        {R"({"attribute_guid": 5})", CatalogueOutcome::TypeError},
    });
}

TEST(ProductVariantAttributeJoinJson, Cases) {
    // The guid is the one key this reader insists on. Absent, null and numeric guids all end in a
    // type error, so the later error rows carry a valid guid to make sure that the other key is
    // what is refused.
    runJsonCases<ProductVariantAttributeJoin>({
        // The back end always sends the join's guid.
        {R"({})", CatalogueOutcome::TypeError},
        {R"({"guid": null, "cguid": "c"})", CatalogueOutcome::TypeError},
        {R"({"guid": 17})", CatalogueOutcome::TypeError},
        {R"({"guid": "g"})", CatalogueOutcome::Read,
         [](const ProductVariantAttributeJoin &j) {
             // With the guid alone the record is complete enough: the products, the attribute and
             // its line stay none.
             EXPECT_EQ(
                 fieldsOf<ProductVariantAttributeJoinFields>(j),
                 (ProductVariantAttributeJoinFields{.guid = q("g"), .isSynced = true, .isUploaded = true}));
         }},
        {R"({"id": 2, "guid": "g", "cguid": "c", "parent_product_guid": "parent", "product_guid": "variant",
            "parentProductGuid": "no", "variantProductGuid": "no", "attribute_guid": "a",
            "attribute_line_guid": "l", "live": 1, "created_at": "Wed, 21 Oct 2015 07:28:00 GMT",
            "isSynced": false, "isUploaded": false})",
         CatalogueOutcome::Read,
         [](const ProductVariantAttributeJoin &j) {
             // The two product keys are easily swapped: "parent_product_guid" fills
             // parentProductGuid, and the plain "product_guid" fills variantProductGuid. The
             // values "parent" and "variant" differ so that a swap shows, and the two keys in the
             // record's own spelling must not be read.
             EXPECT_EQ(fieldsOf<ProductVariantAttributeJoinFields>(j),
                       (ProductVariantAttributeJoinFields{.id = 2,
                                                          .guid = q("g"),
                                                          .cguid = q("c"),
                                                          .parentProductGuid = q("parent"),
                                                          .variantProductGuid = q("variant"),
                                                          .attributeGuid = q("a"),
                                                          .attributeLineGuid = q("l"),
                                                          .live = q("1"),
                                                          .isSynced = true,
                                                          .createdAt = kRfcTime,
                                                          .isUploaded = true}));
         }},
        {R"({"guid": "g", "live": "1"})", CatalogueOutcome::TypeError},
        {R"({"guid": "g", "product_guid": 5})", CatalogueOutcome::TypeError},
    });
}

TEST(VCategoryJson, Cases) {
    // Null is accepted for "live" and gives none, while the text "1" is refused. The colour must
    // be text; a number is a type error even though it could be written out as one.
    runJsonCases<VCategory>({
        {R"({})", CatalogueOutcome::Read,
         [](const VCategory &c) {
             EXPECT_EQ(fieldsOf<VCategoryFields>(c), (VCategoryFields{.isUploaded = true, .isSynced = true}));
         }},
        {R"({"id": 7.9, "guid": "g", "cguid": "c", "name": "Teas", "color": "ff8800", "live": 0,
            "created_at": "Wed, 21 Oct 2015 07:28:00 GMT", "updated_at": null, "deleted_at": "soon"})",
         CatalogueOutcome::Read,
         [](const VCategory &c) {
             // A category's id is cut like the others, 7.9 to 7. The null "updated_at" and the
             // unreadable "soon" both end as none, so a bad date does not cost the record.
             EXPECT_EQ(fieldsOf<VCategoryFields>(c), (VCategoryFields{.id = 7,
                                                                      .guid = q("g"),
                                                                      .cguid = q("c"),
                                                                      .name = q("Teas"),
                                                                      .color = q("ff8800"),
                                                                      .live = q("0"),
                                                                      .createdAt = kRfcTime,
                                                                      .isUploaded = true,
                                                                      .isSynced = true}));
         }},
        {R"({"live": null})", CatalogueOutcome::Read, [](const VCategory &c) { EXPECT_EQ(c.live, std::nullopt); }},
        {R"({"live": "1"})", CatalogueOutcome::TypeError},
        {R"({"color": 16746496})", CatalogueOutcome::TypeError},
        {R"({"id": "7"})", CatalogueOutcome::TypeError},
        {R"({"deleted_at": true})", CatalogueOutcome::TypeError},
    });
}

// A tag has exactly a brand's fields and keys.
template <class R, class Fields> void runBrandLikeCases() {
    // R is the kind whose reader runs, and Fields is the struct it is compared by; they are passed
    // separately because the comparison needs the struct's type by name. A kind that gains a field
    // of its own no longer fits this table and needs one to itself.
    runJsonCases<R>({
        {R"({})", CatalogueOutcome::Read,
         [](const R &r) { EXPECT_EQ(fieldsOf<Fields>(r), (Fields{.isUploaded = true, .isSynced = true})); }},
        {R"({"id": 7.9, "guid": "g", "cguid": "c", "name": "Acme", "live": 1, "color": "ignored",
            "updated_at": "Wed, 21 Oct 2015 07:28:00 GMT", "isSynced": false})",
         CatalogueOutcome::Read,
         [](const R &r) {
             // The "color" in the object belongs to neither kind: a key the reader does not know
             // is passed over without an error. The date that is sent lands in updatedAt, and the
             // other two stay none.
             EXPECT_EQ(fieldsOf<Fields>(r), (Fields{.id = 7,
                                                    .guid = q("g"),
                                                    .cguid = q("c"),
                                                    .name = q("Acme"),
                                                    .live = q("1"),
                                                    .updatedAt = kRfcTime,
                                                    .isUploaded = true,
                                                    .isSynced = true}));
         }},
        {R"({"live": "1"})", CatalogueOutcome::TypeError},
        {R"({"name": 3})", CatalogueOutcome::TypeError},
        {R"({"created_at": 1})", CatalogueOutcome::TypeError},
    });
}

TEST(BrandJson, Cases) {
    runBrandLikeCases<Brand, BrandFields>();
}

TEST(ProductTagJson, Cases) {
    runBrandLikeCases<ProductTag, ProductTagFields>();
}

TEST(BarcodeJson, Cases) {
    // The digits of a barcode have to come as text; the same digits as a number are a type error.
    // In the row with a null "pguid" the null is harmless, and the numeric "sguid" causes the
    // refusal.
    runJsonCases<Barcode>({
        {R"({})", CatalogueOutcome::Read,
         [](const Barcode &b) {
             EXPECT_EQ(fieldsOf<BarcodeFields>(b), (BarcodeFields{.isUploaded = true, .isSynced = true}));
         }},
        {R"({"guid": "g", "cguid": "c", "sguid": "s", "pguid": "p", "productGuid": "no",
            "barcode": "6001234567890", "created_at": "Wed, 21 Oct 2015 07:28:00 GMT",
            "isUploaded": false, "isSynced": false})",
         CatalogueOutcome::Read,
         [](const Barcode &b) {
             // The product is read from "pguid", not from "productGuid". There is no id in a
             // barcode's fields; it is known by its guids and its text.
             EXPECT_EQ(fieldsOf<BarcodeFields>(b), (BarcodeFields{.guid = q("g"),
                                                                  .cguid = q("c"),
                                                                  .sguid = q("s"),
                                                                  .productGuid = q("p"),
                                                                  .barcode = q("6001234567890"),
                                                                  .createdAt = kRfcTime,
                                                                  .isUploaded = true,
                                                                  .isSynced = true}));
             // The writer has the flags, and the product under its own name.
             const Json json = b.toJson();
             // Read under "pguid" and written under "productGuid", so the reader would not find
             // the product in the writer's output. The flags are true here because the reader set
             // them, against the false in the object.
             EXPECT_EQ(json["productGuid"], "p");
             EXPECT_EQ(json["isUploaded"], true);
             EXPECT_EQ(json["isSynced"], true);
         }},
        {R"({"barcode": 6001234567890})", CatalogueOutcome::TypeError},
        {R"({"pguid": null, "sguid": 1})", CatalogueOutcome::TypeError},
        {R"({"deleted_at": 0})", CatalogueOutcome::TypeError},
    });
}

TEST(VImageJson, Cases) {
    // This reader differs from its neighbours: it sets no flags, so an empty object equals a
    // default field struct, and a date it cannot parse raises an error where the other kinds leave
    // the field none.
    runJsonCases<VImage>({
        {R"({})", CatalogueOutcome::Read,
         [](const VImage &i) { EXPECT_EQ(fieldsOf<VImageFields>(i), VImageFields()); }},
        {R"({"id": 5, "guid": "owner", "cguid": "c", "url": "http://127.0.0.1/a.png", "size": "12kb",
            "live": 1.0, "type": "product", "created_at": "2024-03-01T10:20:30",
            "updated_at": "2024-03-01T10:20:30.5Z"})",
         CatalogueOutcome::Read,
         [](const VImage &i) {
             // "live" is an integer in an image, and 1.0 is accepted as 1, although the kinds that
             // keep it as text refuse 1.0. A date without a zone is local time, one ending in Z is
             // UTC, and the ".5" means 500 milliseconds.
             EXPECT_EQ(
                 fieldsOf<VImageFields>(i),
                 (VImageFields{.id = 5,
                               .guid = q("owner"),
                               .cguid = q("c"),
                               .url = q("http://127.0.0.1/a.png"),
                               .size = q("12kb"),
                               .live = 1,
                               .type = q("product"),
                               .createdAt = QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30), Qt::LocalTime),
                               .updatedAt = QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30, 500), Qt::UTC)}));
             // QDateTime's == compares moments in time, so a UTC value converted to local time
             // would still have passed above. The time spec is therefore checked by itself; the
             // writer depends on it to decide on the zone mark.
             EXPECT_EQ(i.updatedAt->timeSpec(), Qt::UTC);
             EXPECT_EQ(i.createdAt->timeSpec(), Qt::LocalTime);
         }},
        // Images carry ISO dates: the back end's RFC texts are a format error here.
        {R"({"created_at": "Wed, 21 Oct 2015 07:28:00 GMT"})", CatalogueOutcome::FormatError},
        {R"({"deleted_at": 20240301})", CatalogueOutcome::TypeError},
        {R"({"live": "1"})", CatalogueOutcome::TypeError},
        {R"({"id": "5"})", CatalogueOutcome::TypeError},
        {R"({"size": 12})", CatalogueOutcome::TypeError},
    });
}

TEST(OnhandJson, Cases) {
    // Stock amounts must be text, the reverse of a component's: 12.5 as a number is a type error.
    // Empty text is not taken as absent or as zero but is a format error.
    runJsonCases<Onhand>({
        // Absent amounts are 0.0, not none.
        {R"({})", CatalogueOutcome::Read,
         [](const Onhand &o) {
             EXPECT_EQ(
                 fieldsOf<OnhandFields>(o),
                 (OnhandFields{
                     .onhandQty = 0.0, .isUploaded = true, .isSynced = true, .sell = 0.0, .cost = 0.0}));
         }},
        {R"({"id": 9, "sguid": "s", "pguid": "p", "productGuid": "no", "onhand": "12.5", "checked": 1.0,
            "created_at": "Wed, 21 Oct 2015 07:28:00 GMT", "updated_at": "garbled",
            "deleted_at": "Wed, 21 Oct 2015 07:28:00 GMT", "sell": "39.99", "cost": "-2",
            "isUploaded": false})",
         CatalogueOutcome::Read,
         [](const Onhand &o) {
             // The quantity is sent as "onhand" and the product as "pguid". A negative cost is
             // accepted, "-2" giving -2.0, so this reader sets no lower limit on it. "checked" is
             // an integer and takes 1.0 as 1; "garbled" leaves updatedAt none.
             EXPECT_EQ(fieldsOf<OnhandFields>(o), (OnhandFields{.id = 9,
                                                                .sguid = q("s"),
                                                                .productGuid = q("p"),
                                                                .onhandQty = 12.5,
                                                                .checked = 1,
                                                                .createdAt = kRfcTime,
                                                                .isUploaded = true,
                                                                .isSynced = true,
                                                                .sell = 39.99,
                                                                .cost = -2.0}));
         }},
        {R"({"onhand": 12.5})", CatalogueOutcome::TypeError},
        {R"({"cost": 3})", CatalogueOutcome::TypeError},
        {R"({"sell": ""})", CatalogueOutcome::FormatError},
        {R"({"onhand": "twelve"})", CatalogueOutcome::FormatError},
        {R"({"checked": "1"})", CatalogueOutcome::TypeError},
        {R"({"pguid": 4})", CatalogueOutcome::TypeError},
    });
}

TEST(PromotionJson, Cases) {
    runJsonCases<Promotion>({
        // A promotion from the back end is live with a discount of 0.0 when none is sent.
        {R"({})", CatalogueOutcome::Read,
         [](const Promotion &p) {
             // The lists and dates stay none here, which differs from an empty list sent by the
             // back end.
             EXPECT_EQ(
                 fieldsOf<PromotionFields>(p),
                 (PromotionFields{.discountValue = 0.0, .live = 1, .isUploaded = true, .isSynced = true}));
         }},
        {R"({"guid": "g", "cguid": "c", "name": "Winter", "type": "percent", "sites": ["s1", "s2"],
            "customers": [], "discount_value": "12.5", "start_date": "Wed, 21 Oct 2015 07:28:00 GMT",
            "end_date": "bad", "priority": 2.7, "stackable": 0, "coupon_code": "WINTER", "active": 1,
            "live": 0, "deleted_at": null, "isUploaded": false, "isSynced": false})",
         CatalogueOutcome::Read,
         [](const Promotion &p) {
             // "sites" becomes sguids and "customers" becomes internalLinks, where the empty list
             // is kept as an empty list. The priority 2.7 is cut to 2. "live" is 0 in the object
             // but 1 in the record: the value sent is not used, and "active" is the one that
             // follows the object.
             EXPECT_EQ(fieldsOf<PromotionFields>(p), (PromotionFields{.guid = q("g"),
                                                                      .cguid = q("c"),
                                                                      .name = q("Winter"),
                                                                      .type = q("percent"),
                                                                      .sguids = QStringList{q("s1"), q("s2")},
                                                                      .internalLinks = QStringList(),
                                                                      .discountValue = 12.5,
                                                                      .startDate = kRfcTime,
                                                                      .priority = 2,
                                                                      .stackable = 0,
                                                                      .couponCode = q("WINTER"),
                                                                      .active = 1,
                                                                      .live = 1,
                                                                      .isUploaded = true,
                                                                      .isSynced = true}));
         }},
        // Lists and dates that cannot be read are left none and named, for a refresh to keep the
        // stored ones; so is a list sent back only under the till's own form key.
        {R"({"sites": ["s1", 2], "customers": "c1", "end_date": "2026-12-31 23:59:59.000"})",
         CatalogueOutcome::Read,
         [](const Promotion &p) {
             // Optionals in a chain of || give false only when all three are none. The usable "s1"
             // is not rescued from the mixed list; the list is given up as a whole.
             EXPECT_FALSE(p.sguids || p.internalLinks || p.endDate);
             // Each entry pairs the back end's key with the text received. A list is written back
             // as compact JSON, ["s1",2], while a value that was text already stands without
             // quotes, as c1. The entries follow the order sites, customers, end_date.
             EXPECT_EQ(p.unreadTexts, (QList<std::pair<QString, QString>>{{q("sites"), q(R"(["s1",2])")},
                                                                           {q("customers"), q("c1")},
                                                                           {q("end_date"), q("2026-12-31 23:59:59.000")}}));
         }},
        {R"({"sguid": "[s1]", "internal_link": "null", "start_date": ""})", CatalogueOutcome::Read,
         [](const Promotion &p) {
             // Values found under "sguid" and "internal_link" are reported under "sites" and
             // "customers", so whoever reads the list needs to know just one name for each. The
             // word "null" sent as text is reported too, but the empty "start_date" is not.
             EXPECT_EQ(p.unreadTexts,
                       (QList<std::pair<QString, QString>>{{q("sites"), q("[s1]")}, {q("customers"), q("null")}}));
         }},
        {R"({"discount_value": 12.5})", CatalogueOutcome::TypeError},
        {R"({"discount_value": "ten"})", CatalogueOutcome::FormatError},
        {R"({"active": "1"})", CatalogueOutcome::TypeError},
        {R"({"end_date": 5})", CatalogueOutcome::TypeError},
    });
}

TEST(PromotionProductJson, Cases) {
    runJsonCases<PromotionProduct>({
        {R"({})", CatalogueOutcome::Read,
         [](const PromotionProduct &p) {
             // Both discounts start at 0.0 when they are not sent, so a reader of the record
             // cannot tell an absent discount from one of zero.
             EXPECT_EQ(
                 fieldsOf<PromotionProductFields>(p),
                 (PromotionProductFields{
                     .discountPercentage = 0.0, .discountValue = 0.0, .isUploaded = true, .isSynced = true}));
         }},
        {R"({"guid": "g", "promotion_id": "promo", "product_id": "prod", "promotionGuid": "no",
            "discount_percentage": "15", "discount_value": "2.5",
            "updated_at": "Wed, 21 Oct 2015 07:28:00 GMT", "isSynced": false})",
         CatalogueOutcome::Read,
         [](const PromotionProduct &p) {
             // Percentage and value are separate fields and both are kept when both are sent; they
             // differ, 15 and 2.5, so a swap shows. The promotion comes from "promotion_id", and
             // "promotionGuid" in the object must have no effect.
             EXPECT_EQ(fieldsOf<PromotionProductFields>(p),
                       (PromotionProductFields{.guid = q("g"),
                                               .promotionGuid = q("promo"),
                                               .productGuid = q("prod"),
                                               .discountPercentage = 15.0,
                                               .discountValue = 2.5,
                                               .updatedAt = kRfcTime,
                                               .isUploaded = true,
                                               .isSynced = true}));
         }},
        {R"({"discount_percentage": 15})", CatalogueOutcome::TypeError},
        {R"({"discount_value": "x"})", CatalogueOutcome::FormatError},
        {R"({"product_id": 3})", CatalogueOutcome::TypeError},
    });
}

// Each writer's keys, in order, for a record whose optional fields are all none: every key is
// present, none written as null.
TEST(CatalogueToJson, KeysInOrderAndNoneAsNull) {
    // The objects are made when the table is built, each from a record constructed without
    // arguments. That also shows that the constructors fill in no amounts: the 0.0 of absent stock
    // or promotion amounts comes from the readers alone.
    const struct {
        const char *kind;
        Json json;
        std::vector<std::string> keys;
    } cases[] = {
        {"Composite",
         Composite().toJson(),
         {"id", "guid", "parentGuid", "qty", "cost", "sell", "markup", "vat", "discount",
          "discountPercentage", "productGuid", "live", "isSynced", "createdAt", "updatedAt", "deletedAt"}},
        {"Attribute",
         Attribute().toJson(),
         {"id", "guid", "cguid", "name", "live", "lines", "isSynced", "createdAt", "updatedAt", "deletedAt"}},
        {"AttributeLine",
         AttributeLine().toJson(),
         {"id", "guid", "cguid", "name", "live", "attributeGuid", "isSynced", "createdAt", "updatedAt",
          "deletedAt"}},
        {"ProductVariantAttributeJoin",
         ProductVariantAttributeJoin().toJson(),
         {"id", "guid", "cguid", "parentProductGuid", "variantProductGuid", "attributeGuid",
          "attributeLineGuid", "live", "isSynced", "createdAt", "updatedAt", "deletedAt"}},
        {"VCategory",
         VCategory().toJson(),
         {"id", "guid", "cguid", "name", "color", "live", "createdAt", "updatedAt", "deletedAt"}},
        {"Brand",
         Brand().toJson(),
         {"id", "guid", "cguid", "name", "live", "createdAt", "updatedAt", "deletedAt"}},
        {"ProductTag",
         ProductTag().toJson(),
         {"id", "guid", "cguid", "name", "live", "createdAt", "updatedAt", "deletedAt"}},
        {"ProductTagJoin", ProductTagJoin().toJson(), {"id", "productGuid", "tagGuid"}},
        {"Barcode",
         Barcode().toJson(),
         {"guid", "cguid", "sguid", "productGuid", "barcode", "createdAt", "updatedAt", "deletedAt",
          "isUploaded", "isSynced"}},
        {"VImage",
         VImage().toJson(),
         {"id", "guid", "cguid", "url", "size", "live", "type", "createdAt", "updatedAt", "deletedAt"}},
        {"Onhand",
         Onhand().toJson(),
         {"id", "sguid", "productGuid", "onhandQty", "checked", "createdAt", "updatedAt", "deletedAt",
          "isUploaded", "isSynced", "sell", "cost"}},
        {"TaxType",
         TaxType().toJson(),
         {"id", "guid", "countryCode", "name", "abbreviation", "noTax", "percentage", "createdAt",
          "updatedAt", "deletedAt"}},
        {"Promotion",
         Promotion().toJson(),
         {"guid", "cguid", "name", "type", "sguids", "internalLinks", "discountValue", "startDate", "endDate",
          "priority", "stackable", "couponCode", "active", "live", "createdAt", "updatedAt", "deletedAt",
          "isUploaded", "isSynced"}},
        {"PromotionProduct",
         PromotionProduct().toJson(),
         {"guid", "promotionGuid", "productGuid", "discountPercentage", "discountValue", "createdAt",
          "updatedAt", "isUploaded", "isSynced"}},
        {"Currency",
         Currency().toJson(),
         {"id", "guid", "symbol", "description", "onStripe", "sageId", "createdAt", "updatedAt",
          "deletedAt"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // Comparing whole lists catches a missing key, an extra one and a changed order alike.
        // Which flags are written depends on the kind: a barcode writes both, a component only
        // isSynced, a brand neither, so a new field or flag needs its key added to the row.
        EXPECT_EQ(catalogueKeysOf(c.json), c.keys);
        for (const auto &item : c.json.items()) {
            // The flags are booleans without a none state, so they are written as false and cannot
            // be null.
            if (item.key() != "isSynced" && item.key() != "isUploaded") {
                EXPECT_TRUE(item.value().is_null()) << item.key();
            }
        }
    }
}

TEST(CatalogueToJson, ValueForms) {
    // Has 250 milliseconds so that a writer dropping the fraction would be noticed.
    const QDateTime local(QDate(2024, 2, 29), QTime(13, 45, 1, 250), Qt::LocalTime);

    TaxType tax({.id = 1, .noTax = 1, .percentage = 15, .createdAt = local});
    Json json = tax.toJson();
    // noTax is a yes or no kept as an integer, and it must leave as 1, not as true.
    EXPECT_TRUE(json["noTax"].is_number_integer());
    EXPECT_EQ(json["noTax"], 1);
    // The percentage was given as the whole number 15 but is held as a real, so it is written as a
    // floating-point number.
    EXPECT_TRUE(json["percentage"].is_number_float());
    // A local time is written without a zone mark, with three digits for the milliseconds.
    EXPECT_EQ(json["createdAt"], "2024-02-29T13:45:01.250");
    EXPECT_TRUE(json["updatedAt"].is_null());

    // Lists as lists, under the record's names rather than the reader's "sites" and "customers".
    Promotion promotion({.sguids = QStringList{q("s1")}, .internalLinks = QStringList(), .live = 1});
    json = promotion.toJson();
    EXPECT_EQ(json["sguids"], Json::array({"s1"}));
    // An empty list is written as [], where a none list would be null, so the two remain apart in
    // the output too.
    EXPECT_EQ(json["internalLinks"], Json::array());
    EXPECT_FALSE(json.contains("sites"));
    EXPECT_FALSE(json.contains("customers"));
    EXPECT_EQ(json["live"], 1);

    // Amounts as numbers, a UTC date with its zone mark.
    const auto onhand = Onhand::fromJson(
        Json::parse(R"({"onhand": "3.5", "sell": "10", "cost": "4.25", "pguid": "p", "sguid": "s"})"));
    // The same moment as before, now held in UTC: 13:45 at UTC+2 is 11:45. The writer takes the
    // time spec from the value and does not convert it back to local time.
    onhand->deletedAt = local.toUTC();
    json = onhand->toJson();
    // The amounts came in as text and go out as numbers, so this output would be refused by the
    // reader with a type error.
    EXPECT_EQ(json["onhandQty"], 3.5);
    EXPECT_EQ(json["sell"], 10.0);
    EXPECT_EQ(json["cost"], 4.25);
    EXPECT_EQ(json["isUploaded"], true);
    EXPECT_EQ(json["isSynced"], true);
    EXPECT_EQ(json["deletedAt"], "2024-02-29T11:45:01.250Z"); // the tests run at UTC+2

    // live stays text where the kind keeps it as text, an integer where it keeps an integer.
    EXPECT_EQ(VCategory({.live = q("0")}).toJson()["live"], "0");
    EXPECT_EQ(Composite({.live = q("1")}).toJson()["live"], "1");
    EXPECT_EQ(VImage({.live = 1}).toJson()["live"], 1);
    EXPECT_EQ(Attribute({.lines = QStringList{q("S"), q("M")}}).toJson()["lines"], Json::array({"S", "M"}));
}

TEST(VCategoryIdentity, EqualAndHashByGuidOnly) {
    // The three are chosen to separate guid from content: teas and renamed share g1 and differ in
    // name and other fields, while teas and other share name and colour and differ in the guid
    // alone.
    const VCategory teas({.guid = q("g1"), .name = q("Teas"), .color = q("ff0000")});
    const VCategory renamed({.id = 4, .guid = q("g1"), .name = q("Tea and infusions"), .live = q("0")});
    const VCategory other({.guid = q("g2"), .name = q("Teas"), .color = q("ff0000")});

    EXPECT_TRUE(teas == teas);
    EXPECT_TRUE(teas == renamed);
    // Equal categories must have equal hashes, or a hashed set could look in the wrong bucket and
    // keep both. Whoever adds a field to == has to add it to the hash as well.
    EXPECT_EQ(std::hash<VCategory>()(teas), std::hash<VCategory>()(renamed));
    EXPECT_FALSE(teas == other);
    // The fields themselves still tell the two apart.
    EXPECT_FALSE(fieldsOf<VCategoryFields>(teas) == fieldsOf<VCategoryFields>(renamed));

    // Two categories without a guid are the same category.
    EXPECT_TRUE(VCategory({.name = q("a")}) == VCategory({.name = q("b")}));
    // The hash, like ==, ignores the name: a named category without a guid hashes as an entirely
    // empty one does.
    EXPECT_EQ(VCategory({.name = q("a")}).hashCode(), VCategory().hashCode());
    // An empty guid is a value and none is the lack of one, so they are different categories.
    EXPECT_FALSE(VCategory({.guid = q("")}) == VCategory());

    // Another kind with the same guid is never equal to a category.
    const Brand brand({.guid = q("g1"), .name = q("Teas")});
    // equals takes a record of another kind too, so it has to check the kind before the guid; both
    // here have g1.
    EXPECT_FALSE(teas.equals(brand));
    EXPECT_TRUE(teas.equals(renamed));

    // A hashed set keeps one entry per guid.
    std::unordered_set<VCategory> set;
    // The set takes copies, which is possible for categories because a copy with the same guid is
    // equal. The second insert finds g1 present and leaves the first entry, named Teas, in place;
    // other adds g2, which makes two.
    set.insert(teas);
    set.insert(renamed);
    set.insert(other);
    EXPECT_EQ(set.size(), 2u);
}

TEST(CurrencyCodes, CodeFromName) {
    // The name is compared exactly, with no change of case and no trimming, so "nam" and "NAM "
    // both fall through to 710. An unknown name raises no error, and the caller cannot tell it
    // from a genuine ZAR. Codes are text because 072 would lose its zero as a number.
    const struct {
        const char *name;
        const char *code;
    } cases[] = {
        {"ZAR", "710"},
        {"NAM", "516"},
        {"BWP", "072"},
        // Anything else is rand: other spellings, the empty text, other currencies.
        {"nam", "710"},
        {"Bwp", "710"},
        {"", "710"},
        {"USD", "710"},
        {" NAM", "710"},
        {"NAM ", "710"},
        {"Currency.NAM", "710"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(currency::codeFromName(q(c.name)), q(c.code));
    }
}

TEST(CurrencyCodes, MembersInIndexOrder) {
    // Each row ties the enum value, the position in kAll, the name, the terminal's code and the
    // text form together. The text "Currency.NAM" is for output only: given to codeFromName it
    // would yield 710 and not 516.
    const struct {
        CurrencyCode member;
        int index;
        const char *name;
        const char *code;
        const char *text;
    } cases[] = {
        {CurrencyCode::ZAR, 0, "ZAR", "710", "Currency.ZAR"},
        {CurrencyCode::NAM, 1, "NAM", "516", "Currency.NAM"},
        {CurrencyCode::BWP, 2, "BWP", "072", "Currency.BWP"},
    };
    // Stops the test before kAll is indexed if the sizes differ, and makes a newly added member
    // fail until it has a row here.
    ASSERT_EQ(currency::kAll.size(), std::size(cases));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The enum's number and the place in kAll have to agree, so a member put in the middle
        // would shift the numbers of those after it and fail here.
        EXPECT_EQ(currency::kAll[c.index], c.member);
        EXPECT_EQ(static_cast<int>(c.member), c.index);
        EXPECT_EQ(currency::name(c.member), q(c.name));
        EXPECT_EQ(currency::code(c.member), q(c.code));
        EXPECT_EQ(currency::text(c.member), q(c.text));
    }
}

// Every other kind is equal only to itself: a copy with the same fields is another record, and a
// brand is never a tag, though the two kinds share their fields.
TEST(RecordIdentity, EqualFieldsMakeNoEqualRecords) {
    // Brand and tag get the same guid and name, so that just their kind separates them.
    const Brand brand({.guid = q("g1"), .name = q("Teas")});
    // A copy is a separate object, and for these kinds that is enough to make it unequal. A
    // look-up by == therefore needs the very object that was stored; only categories are matched
    // by guid.
    const Brand copy = brand;
    const ProductTag tag({.guid = q("g1"), .name = q("Teas")});
    const TaxType tax({.guid = q("t1")});
    const TaxType otherTax = tax;

    EXPECT_TRUE(brand == brand);
    EXPECT_FALSE(brand == copy);
    EXPECT_TRUE(brand != copy);
    // To compare contents, code has to ask for it by name with sameFields, since == answers for
    // identity.
    EXPECT_TRUE(sameFields(brand, copy));
    // Tried in both directions, because the left-hand side decides which kind's comparison runs.
    EXPECT_FALSE(brand == tag);
    EXPECT_FALSE(tag == brand);
    // Repeated with a second kind, which holds numbers besides its texts, to show that the rule is
    // not the brand's alone.
    EXPECT_TRUE(tax == tax);
    EXPECT_FALSE(tax == otherTax);
    EXPECT_TRUE(sameFields(tax, otherTax));
    // Through the base class as well, as a store's look-up sees them.
    EXPECT_FALSE(static_cast<const db::Record &>(brand) == static_cast<const db::Record &>(copy));
}
