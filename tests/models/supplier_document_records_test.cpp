/*
 * Checks how supplier orders and their lines are read from back-end JSON, written to JSON, encoded
 * as numbered pairs and stored in box files. The builders give each field a value made from its
 * number, which the encoding tests use to match pairs to members and the JSON writing tests to
 * match keys to members. The tests that read JSON work from literal objects, because the back
 * end's keys and value kinds differ from those toJson writes. Each box test writes with one
 * database and reads with another.
 */
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"
#include "stored_record_support.h"

using namespace vantro;
using namespace vantro::test::stored;

namespace {

// Fields 0 to 28 must be numbered as the adapter numbers them. For example vat is field 8 and
// holds 8.25, so a pair 8 with another value shows that a member went out under the wrong number.
// The flags take 29 and 30.
SupplierOrder fullOrder() {
    SupplierOrder o({.id = integerOf(0),
                     .guid = textOf(1),
                     .sguid = textOf(2),
                     .supplierGuid = textOf(3),
                     .type = integerOf(4),
                     .excl = realOf(5),
                     .incl = realOf(6),
                     .taxTypeGuid = textOf(7),
                     .vat = realOf(8),
                     .status = integerOf(9),
                     .docNumber = textOf(10),
                     .note = textOf(11),
                     .parentGuid = textOf(12),
                     .name = textOf(13),
                     .address1 = textOf(14),
                     .address2 = textOf(15),
                     .address3 = textOf(16),
                     .latitude = textOf(17),
                     .longitude = textOf(18),
                     .state = textOf(19),
                     .zip = textOf(20),
                     .countryCode = textOf(21),
                     .city = textOf(22),
                     .deliveryDate = dateOf(23),
                     .createdAt = dateOf(24),
                     .updatedAt = dateOf(25),
                     .deletedAt = dateOf(26),
                     .sendingLocationGuid = textOf(27),
                     .receivingLocationGuid = textOf(28)});
    o.isUploaded = true; // the flags differ, so a swap shows
    return o;
}

// A line has fields 0 to 19, and its flags take 20 and 21.
SupplierOrderLine fullSupplierLine() {
    SupplierOrderLine l({.id = integerOf(0),
                         .guid = textOf(1),
                         .orderGuid = textOf(2),
                         .parentGuid = textOf(3),
                         .lineNumber = integerOf(4),
                         .status = integerOf(5),
                         .productGuid = textOf(6),
                         .qty = realOf(7),
                         .serial = textOf(8),
                         .cost = realOf(9),
                         .sell = realOf(10),
                         .discount = realOf(11),
                         .discountPercentage = realOf(12),
                         .vat = realOf(13),
                         .taxTypeGuid = textOf(14),
                         .movementGuid = textOf(15),
                         .note = textOf(16),
                         .createdAt = dateOf(17),
                         .updatedAt = dateOf(18),
                         .deletedAt = dateOf(19)});
    // The opposite choice to the order's builder: here isUploaded stays false and isSynced is
    // true. The two still differ, so a swap shows here as well.
    l.isSynced = true;
    return l;
}

} // namespace

TEST(SupplierOrderJson, ReadsEveryKey) {
    // The keys follow no single style: supplierguid and taxtype are run together, doc_number has
    // an underscore, and the state arrives under "states". The "state" key is a decoy whose text
    // must not reach the record.
    const auto o = SupplierOrder::fromJson(Json::parse(R"({
        "id": 11, "guid": "g", "sguid": "s", "supplierguid": "sup", "type": 2, "excl": "100",
        "incl": "115", "taxtype": 15, "vat": "15", "status": 1, "doc_number": "REF-9",
        "note": "n", "parent_guid": "p", "name": "IN-ABC-1", "address1": "a1", "address2": "a2",
        "address3": "a3", "latitude": "-33.9", "longitude": "18.4", "states": "Western Cape",
        "state": "ignored", "zip": "8001", "country_code": "ZA", "city": "Cape Town",
        "delivery_date": "Wed, 21 Oct 2015 07:28:00 GMT", "created_at": "Wed, 21 Oct 2015 07:28:00 GMT",
        "updated_at": "Wed, 21 Oct 2015 07:28:00 GMT", "deleted_at": null,
        "sending_location_guid": "from", "receiving_location_guid": "to"})"));
    // taxTypeGuid is text although the JSON holds the number 15, while the amounts go from text to
    // numbers. Latitude and longitude arrive as text and stay text. deletedAt is left out because
    // null reads as none.
    SupplierOrderFields expected{.id = 11,
                                 .guid = QStringLiteral("g"),
                                 .sguid = QStringLiteral("s"),
                                 .supplierGuid = QStringLiteral("sup"),
                                 .type = 2,
                                 .excl = 100.0,
                                 .incl = 115.0,
                                 .taxTypeGuid = QStringLiteral("15"),
                                 .vat = 15.0,
                                 .status = 1,
                                 .docNumber = QStringLiteral("REF-9"),
                                 .note = QStringLiteral("n"),
                                 .parentGuid = QStringLiteral("p"),
                                 .name = QStringLiteral("IN-ABC-1"),
                                 .address1 = QStringLiteral("a1"),
                                 .address2 = QStringLiteral("a2"),
                                 .address3 = QStringLiteral("a3"),
                                 .latitude = QStringLiteral("-33.9"),
                                 .longitude = QStringLiteral("18.4"),
                                 .state = QStringLiteral("Western Cape"),
                                 .zip = QStringLiteral("8001"),
                                 .countryCode = QStringLiteral("ZA"),
                                 .city = QStringLiteral("Cape Town"),
                                 .deliveryDate = oct21(),
                                 .createdAt = oct21(),
                                 .updatedAt = oct21(),
                                 .sendingLocationGuid = QStringLiteral("from"),
                                 .receivingLocationGuid = QStringLiteral("to")};
    // Both flags must be true after reading, though the JSON has no key for them.
    expected.isUploaded = expected.isSynced = true;
    EXPECT_EQ(static_cast<const SupplierOrderFields &>(*o), expected);
}

TEST(SupplierOrderJson, Cases) {
    // The returned check keeps just the pointer to its text. That holds because the callers pass
    // string literals, which live as long as the program.
    const auto taxType = [](const char *text) {
        return [text](const SupplierOrder &o) { EXPECT_EQ(o.taxTypeGuid, QString::fromLatin1(text)); };
    };
    // The number is parsed before it becomes text again, so 12.50 gives "12.5", while 15.0 keeps
    // its ".0". Text and true are refused even though the field itself holds text.
    runJsonCases<SupplierOrder>({
        // The tax type keeps the text of the number as sent: an integer and a real stay apart.
        {R"({"taxtype": 15})", Outcome::Read, taxType("15")},
        {R"({"taxtype": 15.0})", Outcome::Read, taxType("15.0")},
        {R"({"taxtype": 0.5})", Outcome::Read, taxType("0.5")},
        {R"({"taxtype": -3})", Outcome::Read, taxType("-3")},
        {R"({"taxtype": 0})", Outcome::Read, taxType("0")},
        {R"({"taxtype": 12.50})", Outcome::Read, taxType("12.5")},
        {R"({"taxtype": null})", Outcome::Read,
         [](const SupplierOrder &o) { EXPECT_EQ(o.taxTypeGuid, std::nullopt); }},
        {R"({"taxtype": "15"})", Outcome::TypeError, {}},
        {R"({"taxtype": true})", Outcome::TypeError, {}},
        {R"({})", Outcome::Read,
         [](const SupplierOrder &o) {
             // The three amounts fall back to 0.0 when their keys are missing. The integers and
             // the tax type have no such default and stay none, so a missing status can be told
             // from a status of 0.
             EXPECT_EQ(o.excl, 0.0);
             EXPECT_EQ(o.incl, 0.0);
             EXPECT_EQ(o.vat, 0.0);
             EXPECT_EQ(o.id, std::nullopt);
             EXPECT_EQ(o.type, std::nullopt);
             EXPECT_EQ(o.status, std::nullopt);
             EXPECT_EQ(o.taxTypeGuid, std::nullopt);
             // Even an empty object gives a record marked as uploaded and synced: the flags depend
             // on where the record came from, not on its content.
             EXPECT_TRUE(o.isUploaded && o.isSynced);
         }},
        {R"({"excl": "12.50"})", Outcome::Read, [](const SupplierOrder &o) { EXPECT_EQ(o.excl, 12.5); }},
        {R"({"excl": 12.5})", Outcome::TypeError, {}},
        {R"({"vat": "abc"})", Outcome::FormatError, {}},
        {R"({"incl": ""})", Outcome::FormatError, {}},
        {R"({"type": 2.0, "status": 1})", Outcome::Read,
         [](const SupplierOrder &o) {
             // 2.0 is accepted for an integer field and reads as 2, while the text "2" is a
             // TypeError. Dates differ again: a number is a TypeError, but text that is no date,
             // such as "tomorrow", reads as none.
             EXPECT_EQ(o.type, 2);
             EXPECT_EQ(o.status, 1);
         }},
        {R"({"type": "2"})", Outcome::TypeError, {}},
        {R"({"doc_number": 12})", Outcome::TypeError, {}},
        {R"({"delivery_date": 0})", Outcome::TypeError, {}},
        {R"({"delivery_date": "tomorrow"})", Outcome::Read,
         [](const SupplierOrder &o) { EXPECT_EQ(o.deliveryDate, std::nullopt); }},
    });
}

TEST(SupplierOrderJson, ToJsonWritesStateUnderItsOwnName) {
    const Json json = fullOrder().toJson();
    // The names and their order are both fixed here. The flags are absent, so the list ends at
    // field 28. These are not the keys fromJson reads: the state goes out as "state" but is read
    // from "states", so this JSON cannot stand in for a back-end reply.
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"id",
                                                      "guid",
                                                      "sguid",
                                                      "supplierGuid",
                                                      "type",
                                                      "excl",
                                                      "incl",
                                                      "taxTypeGuid",
                                                      "vat",
                                                      "status",
                                                      "docNumber",
                                                      "note",
                                                      "parentGuid",
                                                      "name",
                                                      "address1",
                                                      "address2",
                                                      "address3",
                                                      "latitude",
                                                      "longitude",
                                                      "state",
                                                      "zip",
                                                      "countryCode",
                                                      "city",
                                                      "deliveryDate",
                                                      "createdAt",
                                                      "updatedAt",
                                                      "deletedAt",
                                                      "sendingLocationGuid",
                                                      "receivingLocationGuid"}));
    // f19 is textOf(19), the state's own number, so the value cannot have come from a neighbour
    // such as zip, which holds f20.
    EXPECT_EQ(json["state"], "f19");
    // The kind of number is checked as well as the key: type must stay an integer and excl a real,
    // since amounts go out as numbers even though the back end sends them as text.
    EXPECT_TRUE(json["type"].is_number_integer());
    EXPECT_TRUE(json["excl"].is_number_float());
    // dateOf(23) is 08:00:00.125 plus 23 minutes, which gives 08:23:00.125. The milliseconds are
    // written, and a local time carries no zone mark.
    EXPECT_EQ(json["deliveryDate"], "2024-02-29T08:23:00.125");
    const Json empty = SupplierOrder().toJson();
    // An order with nothing set still writes its 29 keys, with null for a date that is none.
    EXPECT_EQ(empty.size(), 29u);
    EXPECT_TRUE(empty["createdAt"].is_null());
}

TEST(SupplierOrderLineJson, ReadsEveryKey) {
    // The line's keys differ from the order's: the tax type is "tax_type_id" and arrives as text,
    // and the movement is "movementguid". orderGuid and lineNumber are the names toJson writes,
    // and they must be ignored here, so lineNumber stays 3 and not 99.
    const auto l = SupplierOrderLine::fromJson(Json::parse(R"({
        "id": 1, "guid": "g", "order_guid": "o", "parent_guid": "p", "line_no": 3, "status": 0,
        "product_guid": "prod", "qty": "2", "serial": "SN1", "cost": "20", "sell": "10",
        "discount": "1.5", "discount_percentage": "7.5", "vat": "3", "tax_type_id": "15",
        "movementguid": "m", "note": "n", "created_at": "Wed, 21 Oct 2015 07:28:00 GMT",
        "updated_at": null, "deleted_at": "Wed, 21 Oct 2015 07:28:00 GMT",
        "orderGuid": "ignored", "lineNumber": 99})"));
    // updatedAt is the date left out, as it was sent as null; deletedAt is set this time. A status
    // of 0 must read as the value 0 and not as none.
    SupplierOrderLineFields expected{.id = 1,
                                     .guid = QStringLiteral("g"),
                                     .orderGuid = QStringLiteral("o"),
                                     .parentGuid = QStringLiteral("p"),
                                     .lineNumber = 3,
                                     .status = 0,
                                     .productGuid = QStringLiteral("prod"),
                                     .qty = 2.0,
                                     .serial = QStringLiteral("SN1"),
                                     .cost = 20.0,
                                     .sell = 10.0,
                                     .discount = 1.5,
                                     .discountPercentage = 7.5,
                                     .vat = 3.0,
                                     .taxTypeGuid = QStringLiteral("15"),
                                     .movementGuid = QStringLiteral("m"),
                                     .note = QStringLiteral("n"),
                                     .createdAt = oct21(),
                                     .deletedAt = oct21()};
    // As for an order, reading sets both flags without any key for them.
    expected.isUploaded = expected.isSynced = true;
    // The comparison covers the whole fields struct, so a key read into the wrong member fails
    // here without a check of its own.
    EXPECT_EQ(static_cast<const SupplierOrderLineFields &>(*l), expected);
}

TEST(SupplierOrderLineJson, Cases) {
    // Amounts must be text that is a number in full: "5%" is a FormatError, and the bare number 2
    // a TypeError. A line number may be a real, and its fraction is cut off, not rounded: 2.7
    // gives 2.
    runJsonCases<SupplierOrderLine>({
        {R"({})", Outcome::Read,
         [](const SupplierOrderLine &l) {
             // The six amounts share one rule, 0.0 when missing, so one loop covers them.
             for (const auto &amount : {l.qty, l.cost, l.sell, l.discount, l.discountPercentage, l.vat})
                 EXPECT_EQ(amount, 0.0);
             EXPECT_EQ(l.lineNumber, std::nullopt);
             EXPECT_EQ(l.status, std::nullopt);
             EXPECT_TRUE(l.isUploaded && l.isSynced);
         }},
        // Unlike the header's "taxtype", the line's tax type must already be text.
        {R"({"tax_type_id": 15})", Outcome::TypeError, {}},
        {R"({"qty": 2})", Outcome::TypeError, {}},
        {R"({"discount_percentage": "5%"})", Outcome::FormatError, {}},
        {R"({"line_no": 2.7})", Outcome::Read,
         [](const SupplierOrderLine &l) { EXPECT_EQ(l.lineNumber, 2); }},
        {R"({"line_no": "2"})", Outcome::TypeError, {}},
        {R"({"serial": 123})", Outcome::TypeError, {}},
    });
}

TEST(SupplierOrderLineJson, ToJsonWritesFieldNamesWithoutFlags) {
    const Json json = fullSupplierLine().toJson();
    // The order of the keys is that of field numbers 0 to 19, and the flags are left out.
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"id",
                                                      "guid",
                                                      "orderGuid",
                                                      "parentGuid",
                                                      "lineNumber",
                                                      "status",
                                                      "productGuid",
                                                      "qty",
                                                      "serial",
                                                      "cost",
                                                      "sell",
                                                      "discount",
                                                      "discountPercentage",
                                                      "vat",
                                                      "taxTypeGuid",
                                                      "movementGuid",
                                                      "note",
                                                      "createdAt",
                                                      "updatedAt",
                                                      "deletedAt"}));
    // 1004 is integerOf(4), which tells the line number from status beside it, 1005.
    EXPECT_EQ(json["lineNumber"], 1004);
    // A default line writes its 20 keys as well, so whoever reads the JSON finds the same set of
    // keys for a filled line and a blank one.
    EXPECT_EQ(SupplierOrderLine().toJson().size(), 20u);
}

TEST(SupplierDocumentEncoding, PairsFollowTheFieldNumbers) {
    // The helper expects the pairs in the order 0, 1, 2 and so on, and compares each value with
    // the one made from its number. It hands the flags back unchecked, so the comparison below is
    // what tests them.
    const auto orderFlags = expectPairsCarryTheirNumbers(pairsOf<SupplierOrderAdapter>(fullOrder()));
    EXPECT_EQ(orderFlags, (std::vector<std::pair<int, bool>>{{29, true}, {30, false}}));
    const auto lineFlags = expectPairsCarryTheirNumbers(pairsOf<SupplierOrderLineAdapter>(fullSupplierLine()));
    // The values are reversed from the order's because fullSupplierLine sets the other flag.
    EXPECT_EQ(lineFlags, (std::vector<std::pair<int, bool>>{{20, false}, {21, true}}));
    // Fields that are none are still written: 29 fields and 2 flags make 31 pairs, and a line's 20
    // fields and 2 flags make 22.
    EXPECT_EQ(pairsOf<SupplierOrderAdapter>(SupplierOrder()).size(), 31u);
    EXPECT_EQ(pairsOf<SupplierOrderLineAdapter>(SupplierOrderLine()).size(), 22u);
}

TEST(SupplierDocumentEncoding, StoredWithoutFlagsIsRefused) {
    const auto pairs = pairsOf<SupplierOrderAdapter>(fullOrder());
    // The count byte is rewritten to match the 30 pairs that remain, so the record is well formed
    // and the TypeError is due to the missing flag. The number is streamed so that a failure names
    // the flag.
    for (const int missing : {29, 30})
        EXPECT_THROW(readFrom<SupplierOrderAdapter>(framedWithout(pairs, missing)), TypeError) << missing;
    const auto linePairs = pairsOf<SupplierOrderLineAdapter>(fullSupplierLine());
    // A line's flags are required in the same way, under their own numbers.
    for (const int missing : {20, 21})
        EXPECT_THROW(readFrom<SupplierOrderLineAdapter>(framedWithout(linePairs, missing)), TypeError)
            << missing;
    // Every optional field may be missing: it reads as none.
    const auto order =
        std::static_pointer_cast<SupplierOrder>(readFrom<SupplierOrderAdapter>(framedWithout(pairs, 7)));
    EXPECT_EQ(order->taxTypeGuid, std::nullopt);
    // vat is the pair right after the one left out. It still reads as 8.25, which shows that
    // values are placed by their number and not by their position.
    EXPECT_EQ(order->vat, realOf(8));
}

// An empty class is enough: the temporary directory and the reopened database come from
// BoxRoundTrip, and the name gives the tests their suite.
class SupplierDocumentBox : public BoxRoundTrip {};

TEST_F(SupplierDocumentBox, OrdersRoundTripThroughABoxFile) {
    // The third order comes from JSON, so the text made from a number goes through the file along
    // with the 0.0 amounts and the true flags.
    const std::vector<std::shared_ptr<SupplierOrder>> orders = {
        std::make_shared<SupplierOrder>(fullOrder()), std::make_shared<SupplierOrder>(),
        SupplierOrder::fromJson(Json::parse(R"({"taxtype": 15.0})"))};
    const auto back = expectSameAfterBoxFile<SupplierOrderFields>(QStringLiteral("supplierOrderBox"), orders);
    // This has to be an ASSERT: the size check inside the helper does not stop the test, and
    // back[2] below would read past the end if a record were lost.
    ASSERT_EQ(back.size(), 3u);
    // The ".0" must survive storage. If the tax type were stored as a number, 15.0 and 15 could no
    // longer be told apart.
    EXPECT_EQ(back[2]->taxTypeGuid, QStringLiteral("15.0"));
}

TEST_F(SupplierDocumentBox, LinesRoundTripThroughABoxFile) {
    // One filled and one default line: the first carries a value in each field, the second shows
    // that unset fields come back as they were. The two flags differ in the filled line, so a swap
    // between writing and reading shows.
    const std::vector<std::shared_ptr<SupplierOrderLine>> lines = {
        std::make_shared<SupplierOrderLine>(fullSupplierLine()), std::make_shared<SupplierOrderLine>()};
    // The fields struct is named as the template argument because it cannot be deduced from the
    // call; the record kind is.
    expectSameAfterBoxFile<SupplierOrderLineFields>(QStringLiteral("supplierOrderLineBox"), lines);
}
