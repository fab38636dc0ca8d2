// The JSON readers of baskets, basket lines and tenders, and the stored numbers that do not follow
// the declared order.
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/tender.h"
#include "trade_record_support.h"

#include <gtest/gtest.h>

using namespace vantro;
using namespace vantro::test;

namespace {

constexpr auto TypeFails = JsonOutcome::TypeError;
constexpr auto FormatFails = JsonOutcome::FormatError;
// Marks a key left out of the JSON, as opposed to nullptr, which is a null written there. In the
// expected column nullptr means that the field is none.
constexpr auto kAbsent = std::nullopt;

} // namespace

// Each row gives the JSON key, its value, the field to look at and the expected result. Amounts
// arrive as text, and a missing one becomes 0.0, whereas a missing integer stays none. Integers
// are cut, not rounded, so 3.9 gives 3. Failures differ too: an unreadable amount throws, but a
// date text in another format, such as ISO 8601, quietly becomes none; only a date that is not
// text throws.
TEST(BasketJson, ReadsEachKeyWithItsConversion) {
    checkJsonCases<Basket>({
        // amounts: a text, 0.0 when absent, a number or an unreadable text fails
        {"excl", "12.50", "excl", 12.5},
        {"excl", kAbsent, "excl", 0.0},
        {"excl", nullptr, "excl", 0.0},
        fails("excl", 12.5, TypeFails),
        fails("excl", "", FormatFails),
        fails("excl", "12,50", FormatFails),
        {"vat", kAbsent, "vat", 0.0},
        {"incl", "-3", "incl", -3.0},
        {"tender_total", kAbsent, "tenderTotal", 0.0},
        {"tender_change", "1.5", "tenderChange", 1.5},
        {"discount", kAbsent, "discount", 0.0},
        {"discount_percent", "10", "discountPercentage", 10.0},
        {"tip", kAbsent, "tip", 0.0},
        {"tip_percent", kAbsent, "tipPercentage", 0.0},
        fails("tip_percent", 5, TypeFails),
        // integers: a number, truncated; none when absent
        {"status", 3.0, "status", 3},
        {"status", 3.9, "status", 3},
        {"status", kAbsent, "status", nullptr},
        fails("status", "3", TypeFails),
        {"id", kAbsent, "id", nullptr},
        {"lineqty", 4, "lineQty", 4},
        {"ecommerce", 1, "ecommerce", 1},
        // renamed and run-together keys; the written names are not read
        {"latitude", "-33.92", "lat", "-33.92"},
        {"longitude", "18.42", "long", "18.42"},
        {"lat", "-33.92", "lat", nullptr},
        {"cashier", "u1", "cashierGuid", "u1"},
        {"document_number", "INV-1", "documentNumber", "INV-1"},
        {"documentNumber", "INV-1", "documentNumber", nullptr},
        {"community_guid", "c1", "communityGuid", "c1"},
        {"deviceguid", "d1", "deviceGuid", "d1"},
        {"tillguid", "t1", "tillGuid", "t1"},
        {"customertaxnumber", "4012", "customerTaxNumber", "4012"},
        {"original_guid", "o1", "originalGuid", "o1"},
        {"coupon", "SAVE5", "coupon", "SAVE5"},
        fails("guid", 5, TypeFails),
        fails("note", true, TypeFails),
        // dates: RFC 1123 texts, an unreadable one is none
        {"created_at", "Wed, 21 Oct 2015 07:28:00 GMT", "createdAt", "2015-10-21T07:28:00.000"},
        {"updated_at", "2015-10-21T07:28:00Z", "updatedAt", nullptr},
        {"deleted_at", kAbsent, "deletedAt", nullptr},
        fails("created_at", 1445412480, TypeFails),
    });
}

// A record read from JSON counts as synced and uploaded whatever the JSON says: both flags are
// sent as false here and must still come out true.
TEST(BasketJson, FromJsonSetsBothFlagsAndLeavesTheRestNone) {
    const auto basket = Basket::fromJson({{"isSynced", false}, {"isUploaded", false}});
    EXPECT_TRUE(basket->isSynced);
    EXPECT_TRUE(basket->isUploaded);
    EXPECT_EQ(basket->guid, std::nullopt);
    // Something other than an object must throw and not pass for a basket with no fields.
    EXPECT_THROW(Basket::fromJson(Json::array()), TypeError);
}

// Stored fields are found by number and not by name, so the numbers must stay fixed for existing
// data to be readable. Number 23 holds a text here that must be skipped without upsetting the
// fields after it. The values "lat" and "long" would reveal 11 and 12 being swapped.
TEST(BasketStored, IgnoresNumber23AndKeepsLatitudeApartFromLongitude) {
    const db::TypeRegistry registry;
    const auto basket =
        readStored<Basket, BasketAdapter>(registry, storedFrame(registry, {
                                                                              {11, QStringLiteral("lat")},
                                                                              {12, QStringLiteral("long")},
                                                                              {23, QStringLiteral("gone")},
                                                                              {29, true},
                                                                              {30, false},
                                                                          }));
    EXPECT_EQ(basket->lat, QStringLiteral("lat"));
    EXPECT_EQ(basket->long_, QStringLiteral("long"));
    EXPECT_EQ(basket->tillGuid, std::nullopt);
    // None, and not the 0.0 that the JSON reader gives for a missing discount: the stored form
    // keeps the difference.
    EXPECT_EQ(basket->discount, std::nullopt);
    // Comparing the whole field struct catches the text of number 23 landing in a field that is
    // not checked by name above.
    const BasketFields expected{
        .lat = QStringLiteral("lat"), .long_ = QStringLiteral("long"), .isSynced = true};
    EXPECT_EQ(static_cast<const BasketFields &>(*basket), expected);
}

// Quantities and amounts follow the basket's rule: text only, with 0.0 when absent. Several keys
// differ from their fields, so "line_no" fills lineNumber and "parent_guid" fills parent, while
// the field names themselves are not read as keys. isWeighted takes a real boolean only; neither 1
// nor "1" will do, though it may be absent. The day of a date needs two digits: "05 Nov" is read,
// "5 Nov" gives none.
TEST(BasketLineJson, ReadsEachKeyWithItsConversion) {
    checkJsonCases<BasketLine>({
        {"qty", "2.5", "qty", 2.5},
        {"qty", kAbsent, "qty", 0.0},
        fails("qty", 2, TypeFails),
        fails("qty", "two", FormatFails),
        {"cost", kAbsent, "cost", 0.0},
        {"sell", "19.99", "sell", 19.99},
        {"discount", kAbsent, "discount", 0.0},
        {"discount_percentage", "5", "discountPercentage", 5.0},
        {"vat", kAbsent, "vat", 0.0},
        fails("vat", "", FormatFails),
        {"line_no", 2, "lineNumber", 2},
        {"line_no", kAbsent, "lineNumber", nullptr},
        {"lineNumber", 2, "lineNumber", nullptr},
        fails("line_no", "2", TypeFails),
        {"basket_guid", "b1", "basketGuid", "b1"},
        {"product_guid", "p1", "productGuid", "p1"},
        {"tax_type_id", "x1", "taxTypeId", "x1"},
        {"parent_guid", "l1", "parent", "l1"},
        {"parent", "l1", "parent", nullptr},
        {"movementguid", "m1", "movementGuid", "m1"},
        {"sku", "SKU-1", "sku", "SKU-1"},
        fails("sku", 1, TypeFails),
        {"isWeighted", true, "isWeighted", true},
        {"isWeighted", kAbsent, "isWeighted", nullptr},
        fails("isWeighted", "1", TypeFails),
        fails("isWeighted", 1, TypeFails),
        {"created_at", "Sat, 05 Nov 2022 14:03:09 GMT", "createdAt", "2022-11-05T14:03:09.000"},
        {"created_at", "Sat, 5 Nov 2022 14:03:09 GMT", "createdAt", nullptr},
    });
}

// An empty object is enough: no key of a line is required, and both flags are set without being
// sent.
TEST(BasketLineJson, FromJsonSetsBothFlags) {
    const auto line = BasketLine::fromJson(Json::object());
    EXPECT_TRUE(line->isSynced);
    EXPECT_TRUE(line->isUploaded);
}

// The basket's guid has the number between the two flags, 19 for isSynced and 21 for isUploaded,
// so numbering the fields in sequence would misread stored lines. The flags are given different
// values so that a swap would show.
TEST(BasketLineStored, BasketGuidLivesUnderNumber20BetweenTheFlags) {
    const db::TypeRegistry registry;
    const auto line = readStored<BasketLine, BasketLineAdapter>(
        registry,
        storedFrame(registry, {{2, qint64(3)}, {19, false}, {20, QStringLiteral("b1")}, {21, true}}));
    EXPECT_EQ(line->basketGuid, QStringLiteral("b1"));
    EXPECT_EQ(line->lineNumber, 3);
    EXPECT_FALSE(line->isSynced);
    EXPECT_TRUE(line->isUploaded);
}

// Codes and references such as category, rrn and res_code stay text, which keeps leading zeros
// like those of "00" and "07"; a number in their place throws. "tender_type_id" fills
// tenderTypeGuid, and the field's own name is not read as a key. An offset in a date is not
// applied: 00:00:01 +0200 keeps 00:00:01 as its clock time.
TEST(TenderJson, ReadsEachKeyWithItsConversion) {
    checkJsonCases<Tender>({
        {"amount", "-5.00", "amount", -5.0},
        {"amount", kAbsent, "amount", 0.0},
        fails("amount", 5, TypeFails),
        fails("amount", "R5", FormatFails),
        {"checked", 0, "checked", 0},
        fails("checked", "0", TypeFails),
        {"id", 42.7, "id", 42},
        {"category", "13", "category", "13"},
        fails("category", 13, TypeFails),
        {"tender_type_id", "tt1", "tenderTypeGuid", "tt1"},
        {"tenderTypeGuid", "tt1", "tenderTypeGuid", nullptr},
        {"basket_guid", "b1", "basketGuid", "b1"},
        {"sguid", "s1", "sguid", "s1"},
        {"auth_id", "A1", "authId", "A1"},
        {"card_masked", "4111****1111", "cardMasked", "4111****1111"},
        {"res_code", "00", "resCode", "00"},
        {"res_desc", "APPROVED", "resDesc", "APPROVED"},
        {"pos_entry_code", "07", "posEntryCode", "07"},
        {"transaction_type", "20", "transactionType", "20"},
        {"statusinfo", "S", "statusinfo", "S"},
        {"cvmresults", "C", "cvmresults", "C"},
        {"budgetperiod", "00", "budgetperiod", "00"},
        {"eftuuid", "e1", "eftuuid", "e1"},
        {"mid", "M1", "mid", "M1"},
        {"tid", "T1", "tid", "T1"},
        {"rrn", "R1", "rrn", "R1"},
        {"cvr", "V", "cvr", "V"},
        {"identifier", "I", "identifier", "I"},
        {"tvr", "0000", "tvr", "0000"},
        {"certificate", "X", "certificate", "X"},
        fails("rrn", 12345, TypeFails),
        {"updated_at", "Mon, 01 Jan 2024 00:00:01 +0200", "updatedAt", "2024-01-01T00:00:01.000"},
        {"deleted_at", "Mon, 01 NOV 2024 00:00:01 GMT", "deletedAt", "2024-01-01T00:00:01.000"},
    });
}

// As with baskets and their lines, reading from JSON marks the tender as synced and uploaded, even
// from an empty object.
TEST(TenderJson, FromJsonSetsBothFlags) {
    const auto tender = Tender::fromJson(Json::object());
    EXPECT_TRUE(tender->isUploaded);
    EXPECT_TRUE(tender->isSynced);
}

// A tender stores isUploaded at 12 and isSynced at 13, the reverse of the order in baskets (29
// isSynced, 30 isUploaded) and lines. Copying the flag order from another adapter would swap them
// in existing data; the true and false stored here would expose that.
TEST(TenderStored, SguidLivesUnderNumber11AndIsUploadedBeforeIsSynced) {
    const db::TypeRegistry registry;
    const auto tender = readStored<Tender, TenderAdapter>(
        registry,
        storedFrame(registry,
                    {{2, QStringLiteral("b1")}, {11, QStringLiteral("s1")}, {12, true}, {13, false}}));
    EXPECT_EQ(tender->sguid, QStringLiteral("s1"));
    EXPECT_EQ(tender->basketGuid, QStringLiteral("b1"));
    EXPECT_TRUE(tender->isUploaded);
    EXPECT_FALSE(tender->isSynced);
}
