/*
 * Checks the two written forms of a Community, JSON and numbered binary pairs, and that a box file
 * gives back what was put in. fullCommunity supplies a record whose values carry their field
 * numbers, so two fields exchanged in the writer show up as a wrong number. Reader and writer of
 * the JSON are tested apart because they use different keys. The encoding tests turn the full
 * record into pairs, drop one or cut the bytes, and read again.
 */
#include "models/community.h"
#include "stored_record_support.h"

using namespace vantro;
using namespace vantro::test::stored;

namespace {

// Every one of the 42 fields set, each to a value that names its field number.
Community fullCommunity() {
    // textOf(9) gives "f9" for type, and so on through the encoding's numbers. The list jumps from
    // 39 to 42 because 40 and 41 belong to the two flags. Designated initializers have to stay in
    // declaration order, so a new member goes where the struct declares it.
    Community c({.id = integerOf(0),
                 .guid = textOf(1),
                 .cguid = textOf(2),
                 .name = textOf(3),
                 .description = textOf(4),
                 .fname = textOf(5),
                 .sname = textOf(6),
                 .email = textOf(7),
                 .number = textOf(8),
                 .type = textOf(9),
                 .live = textOf(10),
                 .currentBalance = realOf(11),
                 .dailyLimit = realOf(12),
                 .creditLimit = realOf(13),
                 .taxReference = textOf(14),
                 .address1 = textOf(15),
                 .address2 = textOf(16),
                 .address3 = textOf(17),
                 .city = textOf(18),
                 .states = textOf(19),
                 .zip = textOf(20),
                 .countryCode = textOf(21),
                 .lat = textOf(22),
                 .long_ = textOf(23),
                 .billingFName = textOf(24),
                 .billingSName = textOf(25),
                 .billingEmail = textOf(26),
                 .billingAddress1 = textOf(27),
                 .billingAddress2 = textOf(28),
                 .billingAddress3 = textOf(29),
                 .billingCity = textOf(30),
                 .billingStates = textOf(31),
                 .billingZip = textOf(32),
                 .billingCountryCode = textOf(33),
                 .billingLat = textOf(34),
                 .billingLong = textOf(35),
                 .createdAt = dateOf(36),
                 .updatedAt = dateOf(37),
                 .deletedAt = dateOf(38),
                 .imagePath = textOf(39),
                 .appliedCharges = QStringList{textOf(42)}});
    c.isUploaded = true; // the flags differ, so a swap shows
    return c;
}

} // namespace

// Values must arrive in the member's own type: the number 0 becomes the text "0", and the text
// "1000.5" becomes a double. The last keys are decoys: "lat" must not displace "latitude", and
// "isSynced": false must not clear the flag.
TEST(CommunityJson, ReadsEveryKey) {
    const auto c = Community::fromJson(Json::parse(R"({
        "id": 21, "guid": "g", "cguid": "c", "name": "Acme", "description": "d", "fname": "Thandi",
        "sname": "Mokoena", "email": "t@example.org", "number": "021 555 0100", "type": 0, "live": 1,
        "current_balance": "-150.25", "daily_limit": 500, "credit_limit": "1000.5",
        "tax_reference": "4123456789", "address1": "1 Long St", "address2": "Floor 2",
        "address3": "Unit 3", "city": "Cape Town", "states": "Western Cape", "zip": "8001",
        "country_code": "ZA", "latitude": "-33.92", "longitude": "18.42",
        "billing_fname": "Sipho", "billing_sname": "Dlamini", "billingEmail": "b@example.org",
        "billing_address1": "b1", "billing_address2": "b2", "billing_address3": "b3",
        "billing_city": "Durban", "billing_states": "KwaZulu-Natal", "billing_zip": "4001",
        "billing_country_code": "ZA", "billing_latitude": "-29.85", "billing_longitude": "31.02",
        "created_at": "Wed, 21 Oct 2015 07:28:00 GMT", "updated_at": "Wed, 21 Oct 2015 07:28:00 GMT",
        "deleted_at": null, "imagePath": "https://127.0.0.1/acme.png", "lat": "ignored",
        "long": "ignored", "taxReference": "ignored", "isSynced": false})"));
    // deletedAt, imagePath and appliedCharges stay unset here: deleted_at is sent as null, and the
    // reader does not take imagePath even though the JSON holds one.
    CommunityFields expected{.id = 21,
                             .guid = QStringLiteral("g"),
                             .cguid = QStringLiteral("c"),
                             .name = QStringLiteral("Acme"),
                             .description = QStringLiteral("d"),
                             .fname = QStringLiteral("Thandi"),
                             .sname = QStringLiteral("Mokoena"),
                             .email = QStringLiteral("t@example.org"),
                             .number = QStringLiteral("021 555 0100"),
                             .type = QStringLiteral("0"),
                             .live = QStringLiteral("1"),
                             .currentBalance = -150.25,
                             .dailyLimit = 500.0,
                             .creditLimit = 1000.5,
                             .taxReference = QStringLiteral("4123456789"),
                             .address1 = QStringLiteral("1 Long St"),
                             .address2 = QStringLiteral("Floor 2"),
                             .address3 = QStringLiteral("Unit 3"),
                             .city = QStringLiteral("Cape Town"),
                             .states = QStringLiteral("Western Cape"),
                             .zip = QStringLiteral("8001"),
                             .countryCode = QStringLiteral("ZA"),
                             .lat = QStringLiteral("-33.92"),
                             .long_ = QStringLiteral("18.42"),
                             .billingFName = QStringLiteral("Sipho"),
                             .billingSName = QStringLiteral("Dlamini"),
                             .billingEmail = QStringLiteral("b@example.org"),
                             .billingAddress1 = QStringLiteral("b1"),
                             .billingAddress2 = QStringLiteral("b2"),
                             .billingAddress3 = QStringLiteral("b3"),
                             .billingCity = QStringLiteral("Durban"),
                             .billingStates = QStringLiteral("KwaZulu-Natal"),
                             .billingZip = QStringLiteral("4001"),
                             .billingCountryCode = QStringLiteral("ZA"),
                             .billingLat = QStringLiteral("-29.85"),
                             .billingLong = QStringLiteral("31.02"),
                             .createdAt = oct21(),
                             .updatedAt = oct21()};
    // The reader turns both flags on itself, whatever the JSON says about them.
    expected.isUploaded = expected.isSynced = true;
    EXPECT_EQ(static_cast<const CommunityFields &>(*c), expected);
}

// type and live want a JSON integer: type refuses 1.0 and "1", live refuses "1" and true. id is
// looser, as 7.9 is cut to 7, but it refuses text.
TEST(CommunityJson, Cases) {
    // value is captured by copy because the returned check runs after balance has returned.
    const auto balance = [](std::optional<double> value) {
        return [value](const Community &c) { EXPECT_EQ(c.currentBalance, value); };
    };
    // Each row gives the JSON, the expected outcome and a check on the record; rows that must fail
    // have no check. Amounts fail with FormatError where other fields give TypeError. For dates, a
    // number is a TypeError, but unreadable text such as "yesterday" just leaves the field unset.
    runJsonCases<Community>({
        {R"({"type": 1, "live": 0})", Outcome::Read,
         [](const Community &c) {
             EXPECT_EQ(c.type, QStringLiteral("1"));
             EXPECT_EQ(c.live, QStringLiteral("0"));
         }},
        // A partner sent without a type or an active mark holds the text "null", not none.
        {R"({})", Outcome::Read,
         [](const Community &c) {
             EXPECT_EQ(c.type, QStringLiteral("null"));
             EXPECT_EQ(c.live, QStringLiteral("null"));
             EXPECT_EQ(c.currentBalance, std::nullopt);
             EXPECT_EQ(c.dailyLimit, std::nullopt);
             EXPECT_EQ(c.creditLimit, std::nullopt);
             EXPECT_EQ(c.imagePath, std::nullopt);
             EXPECT_TRUE(c.isUploaded && c.isSynced);
         }},
        {R"({"type": null, "live": null})", Outcome::Read,
         [](const Community &c) {
             // An explicit null ends in the same text as a missing key, so the two cannot be told
             // apart after reading.
             EXPECT_EQ(c.type, QStringLiteral("null"));
             EXPECT_EQ(c.live, QStringLiteral("null"));
         }},
        {R"({"type": "1"})", Outcome::TypeError, {}},
        {R"({"type": 1.0})", Outcome::TypeError, {}},
        {R"({"live": "1"})", Outcome::TypeError, {}},
        {R"({"live": true})", Outcome::TypeError, {}},
        // Balances and limits come as numbers or as texts.
        {R"({"current_balance": 150.25})", Outcome::Read, balance(150.25)},
        {R"({"current_balance": "150.25"})", Outcome::Read, balance(150.25)},
        {R"({"current_balance": 150})", Outcome::Read, balance(150.0)},
        {R"({"current_balance": "-0.5"})", Outcome::Read, balance(-0.5)},
        {R"({"current_balance": null})", Outcome::Read, balance(std::nullopt)},
        {R"({"current_balance": ""})", Outcome::FormatError, {}},
        {R"({"credit_limit": "abc"})", Outcome::FormatError, {}},
        {R"({"daily_limit": true})", Outcome::FormatError, {}},
        {R"({"daily_limit": "250", "credit_limit": 1000})", Outcome::Read,
         [](const Community &c) {
             EXPECT_EQ(c.dailyLimit, 250.0);
             EXPECT_EQ(c.creditLimit, 1000.0);
         }},
        // Only "billingEmail" carries the billing e-mail.
        {R"({"billing_email": "b@example.org", "billingemail": "b@example.org"})", Outcome::Read,
         [](const Community &c) { EXPECT_EQ(c.billingEmail, std::nullopt); }},
        {R"({"imagePath": "x.png", "image_path": "x.png"})", Outcome::Read,
         [](const Community &c) { EXPECT_EQ(c.imagePath, std::nullopt); }},
        {R"({"id": 7.9})", Outcome::Read, [](const Community &c) { EXPECT_EQ(c.id, 7); }},
        {R"({"id": "7"})", Outcome::TypeError, {}},
        {R"({"name": 5})", Outcome::TypeError, {}},
        {R"({"latitude": -33.9})", Outcome::TypeError, {}},
        {R"({"created_at": 1445412480})", Outcome::TypeError, {}},
        {R"({"updated_at": "yesterday"})", Outcome::Read,
         [](const Community &c) { EXPECT_EQ(c.updatedAt, std::nullopt); }},
    });
}

// A record built in code starts with both flags off, the opposite of one from fromJson, and an
// omitted live stays unset instead of becoming the text "null".
TEST(CommunityJson, NewCommunityIsUnsent) {
    const Community c({.guid = QStringLiteral("g"), .type = QStringLiteral("0")});
    EXPECT_FALSE(c.isUploaded);
    EXPECT_FALSE(c.isSynced);
    EXPECT_EQ(c.live, std::nullopt);
}

// The entries are fields 0 to 39; the two flags and appliedCharges, 40 to 42, are left out of the
// JSON.
TEST(CommunityJson, ToJsonWritesFortyEntries) {
    const Json json = fullCommunity().toJson();
    // Vectors are compared, so the order of the keys counts as well as their names. A key added or
    // moved in toJson needs the same change here.
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"id",
                                                      "guid",
                                                      "cguid",
                                                      "name",
                                                      "description",
                                                      "fname",
                                                      "sname",
                                                      "email",
                                                      "number",
                                                      "type",
                                                      "live",
                                                      "currentBalance",
                                                      "dailyLimit",
                                                      "creditLimit",
                                                      "taxReference",
                                                      "address1",
                                                      "address2",
                                                      "address3",
                                                      "city",
                                                      "states",
                                                      "zip",
                                                      "countryCode",
                                                      "lat",
                                                      "long",
                                                      "billingFName",
                                                      "billingSName",
                                                      "billingEmail",
                                                      "billingAddress1",
                                                      "billingAddress2",
                                                      "billingAddress3",
                                                      "billingCity",
                                                      "billingStates",
                                                      "billingZip",
                                                      "billingCountryCode",
                                                      "billingLat",
                                                      "billingLong",
                                                      "createdAt",
                                                      "updatedAt",
                                                      "deletedAt",
                                                      "imagePath"}));
    EXPECT_EQ(json["lat"], "f22");
    EXPECT_EQ(json["long"], "f23");
    EXPECT_EQ(json["type"], "f9");
    EXPECT_TRUE(json["currentBalance"].is_number_float());
    EXPECT_EQ(json["imagePath"], "f39");
    // The field number sits in the minutes: 38 gives 08:38, so a swap with createdAt (36) or
    // updatedAt (37) would show.
    EXPECT_EQ(json["deletedAt"], "2024-02-29T08:38:00.125");

    // Reading and writing are not inverses: the number 2 is written as the text "2", which
    // fromJson would refuse with TypeError.
    const Json fromBackEnd =
        Community::fromJson(Json::parse(R"({"type": 2, "current_balance": 12})"))->toJson();
    EXPECT_EQ(fromBackEnd["type"], "2");
    EXPECT_EQ(fromBackEnd["live"], "null");
    EXPECT_FALSE(fromBackEnd.contains("current_balance")); // the writer uses the field names
    EXPECT_TRUE(fromBackEnd["currentBalance"].is_number_float());
    // Unset fields still get an entry, so an empty record has as many keys as a full one.
    EXPECT_EQ(Community().toJson().size(), 40u);
}

// The pairs run from 0 to 42. Stored data is read by these numbers, so giving an existing one to
// another field would misread older records.
TEST(CommunityEncoding, FortyThreePairsFollowTheFieldNumbers) {
    const auto pairs = pairsOf<CommunityAdapter>(fullCommunity());
    ASSERT_EQ(pairs.size(), 43u);
    // A bool cannot carry a field number the way "f9" does, so the helper hands the flags back to
    // be checked here.
    const auto flags = expectPairsCarryTheirNumbers(pairs);
    EXPECT_EQ(flags, (std::vector<std::pair<int, bool>>{{40, true}, {41, false}}));
    EXPECT_EQ(pairsOf<CommunityAdapter>(Community()).size(), 43u);
    // One stored before the till noted applied charges reads with none.
    const auto older = std::static_pointer_cast<Community>(readFrom<CommunityAdapter>(framedWithout(pairs, 42)));
    // Pair 42 may be absent and then reads as unset, not as an empty list. A field added later
    // needs the same tolerance, or records already stored can no longer be read.
    EXPECT_EQ(older->appliedCharges, std::nullopt);
}

// The flags have no fallback, unlike appliedCharges: without pair 40 or 41 the read throws rather
// than assuming false.
TEST(CommunityEncoding, StoredWithoutFlagsOrCutShortIsRefused) {
    // framedWithout drops the pair with the given number. -1 matches none, so the cut below starts
    // from complete data and keeps its first 40 bytes.
    const auto pairs = pairsOf<CommunityAdapter>(fullCommunity());
    for (const int missing : {40, 41})
        EXPECT_THROW(readFrom<CommunityAdapter>(framedWithout(pairs, missing)), TypeError) << missing;
    // Data cut inside the pairs.
    const QByteArray cut = framedWithout(pairs, -1).left(40);
    // A plain try block lets the message be checked as well as the type. ADD_FAILURE covers a read
    // that returns normally, which would otherwise pass unnoticed.
    try {
        readFrom<CommunityAdapter>(cut);
        ADD_FAILURE() << "read of cut data succeeded";
    } catch (const RangeError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Not enough bytes available."));
    }
}

// The empty subclass gives the suite its own name, while the fixture's behaviour comes from
// BoxRoundTrip.
class CommunityBox : public BoxRoundTrip {};

TEST_F(CommunityBox, RoundTripThroughABoxFile) {
    // Three origins are covered: a filled record, an empty one, and one from fromJson with both
    // flags on and "null" as live.
    const std::vector<std::shared_ptr<Community>> communities = {
        std::make_shared<Community>(fullCommunity()), std::make_shared<Community>(),
        Community::fromJson(Json::parse(R"({"type": 1, "credit_limit": "99.5"})"))};
    const auto back = expectSameAfterBoxFile<CommunityFields>(QStringLiteral("communityBox"), communities);
    // ASSERT ends the test on a wrong count, before back[2] could index past the end.
    ASSERT_EQ(back.size(), 3u);
    // lat and long, and the two flags, come back where they were.
    EXPECT_EQ(back[0]->lat, QStringLiteral("f22"));
    EXPECT_EQ(back[0]->long_, QStringLiteral("f23"));
    EXPECT_TRUE(back[0]->isUploaded);
    EXPECT_FALSE(back[0]->isSynced);
    // The text "null" has to survive as text; turning it into an unset value would change the
    // record.
    EXPECT_EQ(back[2]->live, QStringLiteral("null"));
}
