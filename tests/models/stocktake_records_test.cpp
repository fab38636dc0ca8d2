/*
 * Checks how stocktakes and their lines are read from back-end JSON, written to JSON, encoded as
 * numbered pairs and kept in box files. Two builders fill a record with values made from each
 * field's number, and the encoding tests use those numbers to tell which member a pair came from.
 * The tests that read JSON compare with values written out by hand instead. The round trips reopen
 * the box file in a second database, so the result rests on what the file holds.
 */
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "stored_record_support.h"

using namespace vantro;
using namespace vantro::test::stored;

namespace {

// The number given to each helper must be the one the adapter writes that member under. For
// example actual is field 5, so it holds 5.25, and pair 5 must hold 5.25 too. The flags follow as
// 16 and 17 and are set apart from this, since a bool cannot carry a number.
StockTake fullStockTake() {
    StockTake s({.id = integerOf(0),
                 .guid = textOf(1),
                 .sguid = textOf(2),
                 .type = integerOf(3),
                 .expected = realOf(4),
                 .actual = realOf(5),
                 .difference = realOf(6),
                 .total = realOf(7),
                 .status = integerOf(8),
                 .deviceId = textOf(9),
                 .createdAt = dateOf(10),
                 .updatedAt = dateOf(11),
                 .deletedAt = dateOf(12),
                 .supplierGuid = textOf(13),
                 .brandGuid = textOf(14),
                 .categoryGuid = textOf(15)});
    s.isUploaded = true; // the flags differ, so a swap shows
    return s;
}

// Fields 0 to 11 are numbered as in the header's builder. Three flags follow: counted is 12,
// isUploaded 13 and isSynced 14.
StockTakeLine fullStocktakeLine() {
    StockTakeLine l({.id = integerOf(0),
                     .guid = textOf(1),
                     .stocktakeGuid = textOf(2),
                     .productGuid = textOf(3),
                     .expected = realOf(4),
                     .actual = realOf(5),
                     .difference = realOf(6),
                     .note = textOf(7),
                     .checked = integerOf(8),
                     .createdAt = dateOf(9),
                     .updatedAt = dateOf(10),
                     .deletedAt = dateOf(11)});
    // isUploaded stays false between two true flags, so swapping it with either neighbour breaks
    // the pattern true, false, true.
    l.counted = true;
    l.isSynced = true;
    return l;
}

} // namespace

TEST(StockTakeJson, ReadsEveryKey) {
    // Every amount has a value of its own, so one read from another's key shows.
    const auto s = StockTake::fromJson(Json::parse(R"({
        "id": 3, "guid": "g", "sguid": "s", "type": 1, "expected": "10", "actual": "8",
        "difference": "-2", "total": "4.5", "status": 2, "device_id": "d",
        "created_at": "Wed, 21 Oct 2015 07:28:00 GMT", "updated_at": null, "deleted_at": "x",
        "supplier_guid": "sup", "brand_guid": "b", "category_guid": "c",
        "deviceId": "ignored", "brandGuid": "ignored"})"));
    // updatedAt and deletedAt are left out, so they must read as none: one was sent as null, the
    // other as text that is no date, which does not throw.
    StockTakeFields expected{.id = 3,
                             .guid = QStringLiteral("g"),
                             .sguid = QStringLiteral("s"),
                             .type = 1,
                             .expected = 10.0,
                             .actual = 8.0,
                             .difference = -2.0,
                             .total = 4.5,
                             .status = 2,
                             .deviceId = QStringLiteral("d"),
                             .createdAt = oct21(),
                             .supplierGuid = QStringLiteral("sup"),
                             .brandGuid = QStringLiteral("b"),
                             .categoryGuid = QStringLiteral("c")};
    // No key in the JSON carries these flags. fromJson sets both, because a record that came from
    // the back end needs no sending.
    expected.isUploaded = expected.isSynced = true;
    // The cast compares the fields part of the record with the plain struct, flags included.
    EXPECT_EQ(static_cast<const StockTakeFields &>(*s), expected);
}

TEST(StockTakeJson, Cases) {
    // Cases that throw pass {} as their check, because runJsonCases calls the check for
    // Outcome::Read alone. A Read case needs a real one, since calling an empty std::function
    // throws.
    runJsonCases<StockTake>({
        {R"({})", Outcome::Read,
         [](const StockTake &s) {
             // Missing amounts read as 0.0, while a missing type or status stays none.
             EXPECT_EQ(s.expected, 0.0);
             EXPECT_EQ(s.actual, 0.0);
             EXPECT_EQ(s.difference, 0.0);
             EXPECT_EQ(s.total, 0.0);
             EXPECT_EQ(s.type, std::nullopt);
             EXPECT_EQ(s.status, std::nullopt);
             EXPECT_TRUE(s.isUploaded && s.isSynced);
         }},
        {R"({"expected": "10", "actual": "8"})", Outcome::Read,
         [](const StockTake &s) {
             EXPECT_EQ(s.expected, 10.0);
             EXPECT_EQ(s.actual, 8.0);
             // The difference comes from its own key and is not worked out: 10 expected and 8
             // counted still give 0.0, not -2.
             EXPECT_EQ(s.difference, 0.0);
         }},
        {R"({"expected": 10})", Outcome::TypeError, {}},
        {R"({"actual": 8.0})", Outcome::TypeError, {}},
        {R"({"difference": "minus two"})", Outcome::FormatError, {}},
        {R"({"total": ""})", Outcome::FormatError, {}},
        {R"({"type": 1.0, "status": 3})", Outcome::Read,
         [](const StockTake &s) {
             // Type was sent as 1.0: a real is accepted for an integer field, but text such as "1"
             // is a TypeError. Amounts go the other way and must be text.
             EXPECT_EQ(s.type, 1);
             EXPECT_EQ(s.status, 3);
         }},
        {R"({"status": "1"})", Outcome::TypeError, {}},
        {R"({"brand_guid": 4})", Outcome::TypeError, {}},
        {R"({"updated_at": false})", Outcome::TypeError, {}},
    });
}

TEST(StockTakeJson, ToJsonWritesFieldNamesWithoutFlags) {
    const Json json = fullStockTake().toJson();
    // Comparing vectors pins the order of the keys as well as their names.
    EXPECT_EQ(keysOf(json),
              (std::vector<std::string>{"id", "guid", "sguid", "type", "expected", "actual", "difference",
                                        "total", "status", "deviceId", "createdAt", "updatedAt", "deletedAt",
                                        "supplierGuid", "brandGuid", "categoryGuid"}));
    // 5.25 is realOf(5) and 1008 is integerOf(8), so each value sits under the key of its own
    // field.
    EXPECT_EQ(json["actual"], 5.25);
    EXPECT_EQ(json["status"], 1008);
    const Json empty = StockTake().toJson();
    // Unset fields are still written, as the null below shows: 16 keys for fields 0 to 15.
    EXPECT_EQ(empty.size(), 16u);
    EXPECT_TRUE(empty["deletedAt"].is_null());
}

TEST(StockTakeLineJson, ReadsEveryKey) {
    const auto l = StockTakeLine::fromJson(Json::parse(R"({
        "id": 4, "guid": "g", "stocktakeguid": "st", "pguid": "p", "expected": "12",
        "actual": "11.5", "difference": "-0.5", "note": "", "checked": 1, "counted": 1,
        "created_at": "Wed, 21 Oct 2015 07:28:00 GMT", "updated_at": "Wed, 21 Oct 2015 07:28:00 GMT",
        "deleted_at": null, "productGuid": "ignored", "stocktakeGuid": "ignored"})"));
    StockTakeLineFields expected{.id = 4,
                                 .guid = QStringLiteral("g"),
                                 .stocktakeGuid = QStringLiteral("st"),
                                 .productGuid = QStringLiteral("p"),
                                 .expected = 12.0,
                                 .actual = 11.5,
                                 .difference = -0.5,
                                 .note = QString(),
                                 .checked = 1,
                                 .createdAt = oct21(),
                                 .updatedAt = oct21()};
    // The back end sends counted as the number 1 and it becomes a bool, while checked, also sent
    // as 1, stays a number.
    expected.counted = true;
    expected.isUploaded = expected.isSynced = true;
    EXPECT_EQ(static_cast<const StockTakeLineFields &>(*l), expected);
}

TEST(StockTakeLineJson, Cases) {
    // The inner lambda captures value by copy, because the outer call has returned long before
    // runJsonCases runs the check.
    const auto counted = [](bool value) {
        return [value](const StockTakeLine &l) { EXPECT_EQ(l.counted, value); };
    };
    // Of the integers tried, 1 alone means counted; 2 and -1 read as false. The reader is strict
    // about the kind too: true, "1" and 1.0 are each a TypeError, although the header's type
    // accepts 1.0.
    runJsonCases<StockTakeLine>({
        {R"({"counted": 1})", Outcome::Read, counted(true)},
        {R"({"counted": 0})", Outcome::Read, counted(false)},
        {R"({"counted": 2})", Outcome::Read, counted(false)},
        {R"({"counted": -1})", Outcome::Read, counted(false)},
        {R"({"counted": null})", Outcome::Read, counted(false)},
        {R"({"counted": true})", Outcome::TypeError, {}},
        {R"({"counted": "1"})", Outcome::TypeError, {}},
        {R"({"counted": 1.0})", Outcome::TypeError, {}},
        {R"({})", Outcome::Read,
         [](const StockTakeLine &l) {
             EXPECT_FALSE(l.counted);
             EXPECT_EQ(l.expected, 0.0);
             EXPECT_EQ(l.actual, 0.0);
             EXPECT_EQ(l.difference, 0.0);
             EXPECT_EQ(l.note, std::nullopt);
             EXPECT_EQ(l.checked, std::nullopt);
             EXPECT_TRUE(l.isUploaded && l.isSynced);
         }},
        {R"({"expected": 12})", Outcome::TypeError, {}},
        {R"({"actual": "1,5"})", Outcome::FormatError, {}},
        {R"({"pguid": 17})", Outcome::TypeError, {}},
        {R"({"checked": "0"})", Outcome::TypeError, {}},
    });
}

TEST(StockTakeLineJson, NewLineIsUncountedAndUnsent) {
    // A line built in code starts with its flags false, unlike one from fromJson, which is marked
    // uploaded and synced.
    const StockTakeLine l({.guid = QStringLiteral("g"), .expected = 3.0, .actual = 0.0, .note = QString()});
    EXPECT_FALSE(l.counted);
    EXPECT_FALSE(l.isUploaded);
    EXPECT_FALSE(l.isSynced);
}

TEST(StockTakeLineJson, ToJsonWritesCountedAsAFlag) {
    const Json json = fullStocktakeLine().toJson();
    // counted comes last and is the one flag written. It goes out as true or false, a form that
    // fromJson refuses for the same key.
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"id", "guid", "stocktakeGuid", "productGuid",
                                                      "expected", "actual", "difference", "note", "checked",
                                                      "createdAt", "updatedAt", "deletedAt", "counted"}));
    EXPECT_EQ(json["productGuid"], "f3");
    EXPECT_EQ(json["stocktakeGuid"], "f2");
    EXPECT_EQ(json["counted"], true);
    EXPECT_EQ(StockTakeLine().toJson()["counted"], false);
}

TEST(StockTakeEncoding, PairsFollowTheFieldNumbers) {
    const auto headerFlags = expectPairsCarryTheirNumbers(pairsOf<StockTakeAdapter>(fullStockTake()));
    // Flags come back as (number, value) for the caller to check, since a bool cannot name its
    // field.
    EXPECT_EQ(headerFlags, (std::vector<std::pair<int, bool>>{{16, true}, {17, false}}));
    const auto lineFlags = expectPairsCarryTheirNumbers(pairsOf<StockTakeLineAdapter>(fullStocktakeLine()));
    EXPECT_EQ(lineFlags, (std::vector<std::pair<int, bool>>{{12, true}, {13, false}, {14, true}}));
    // A default record writes a pair for each field too: 16 fields and 2 flags make 18, and a
    // line's 12 fields and 3 flags make 15.
    EXPECT_EQ(pairsOf<StockTakeAdapter>(StockTake()).size(), 18u);
    EXPECT_EQ(pairsOf<StockTakeLineAdapter>(StockTakeLine()).size(), 15u);
}

TEST(StockTakeEncoding, StoredWithoutCountedOrFlagsIsRefused) {
    const auto pairs = pairsOf<StockTakeAdapter>(fullStockTake());
    // framedWithout writes a matching count byte, 17 instead of 18, so the throw comes from the
    // absent flag and not from bytes that end early.
    for (const int missing : {16, 17})
        EXPECT_THROW(readFrom<StockTakeAdapter>(framedWithout(pairs, missing)), TypeError) << missing;
    const auto linePairs = pairsOf<StockTakeLineAdapter>(fullStocktakeLine());
    for (const int missing : {12, 13, 14})
        EXPECT_THROW(readFrom<StockTakeLineAdapter>(framedWithout(linePairs, missing)), TypeError) << missing;
}

// TEST_F takes the suite name from the class, so this empty fixture gives these tests a name of
// their own.
class StockTakeBox : public BoxRoundTrip {};

TEST_F(StockTakeBox, StockTakesRoundTripThroughABoxFile) {
    // The three records cover a filled one, a default one and one from JSON, where absent amounts
    // are 0.0 and both flags are true.
    const std::vector<std::shared_ptr<StockTake>> stockTakes = {
        std::make_shared<StockTake>(fullStockTake()), std::make_shared<StockTake>(),
        StockTake::fromJson(Json::parse(R"({"expected": "10"})"))};
    expectSameAfterBoxFile<StockTakeFields>(QStringLiteral("stockTakeBox"), stockTakes);
}

TEST_F(StockTakeBox, LinesRoundTripThroughABoxFile) {
    const std::vector<std::shared_ptr<StockTakeLine>> lines = {
        std::make_shared<StockTakeLine>(fullStocktakeLine()), std::make_shared<StockTakeLine>(),
        StockTakeLine::fromJson(Json::parse(R"({"counted": 1})"))};
    // A round trip alone would miss two numbers swapped in both writing and reading; the pair test
    // above pins the numbers.
    expectSameAfterBoxFile<StockTakeLineFields>(QStringLiteral("stockTakeLineBox"), lines);
}
