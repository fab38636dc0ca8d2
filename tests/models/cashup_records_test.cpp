/*
 * Takes cash-ups and their lines through the back end's JSON, the till's own JSON and the numbered
 * pairs of a box file. The two builders fill each constructor field from its own position number,
 * so a value that ends up under another field's key or number shows in the comparison. The JSON
 * tests compare the plain fields with what was expected or expect an error; the encoding tests
 * leave single pairs out of a stored record to see it refused; the box tests compare records with
 * what a box file gives back.
 */
#include "models/cashup.h"
#include "models/cashup_line.h"
#include "stored_record_support.h"

using namespace vantro;
using namespace vantro::test::stored;

namespace {

// A cash-up whose values tell their place: position 3 gives the text "f3", position 5 the real
// 5.25, position 14 the integer 1014. A new field needs the next free number here, or two fields
// would carry the same value and a swap between them would pass unseen.
CashUp fullCashUp() {
    CashUp c({.id = integerOf(0),
              .guid = textOf(1),
              .sguid = textOf(2),
              .userGuid = textOf(3),
              .cashupType = integerOf(4),
              .difference = realOf(5),
              .total = realOf(6),
              .checked = integerOf(7),
              .deviceName = textOf(8),
              .deviceGuid = textOf(9),
              .note = textOf(10),
              .createdAt = dateOf(11),
              .updatedAt = dateOf(12),
              .deletedAt = dateOf(13)});
    // The constructor sets step to 1 and both flags to false whatever it is given, so these values
    // have to be assigned after it.
    c.step = integerOf(14);
    c.isUploaded = true; // the flags differ, so a swap shows
    return c;
}

// Numbered in the same way as the cash-up, from 0 to 10; the two flags follow as pairs 11 and 12.
CashUpLine fullLine() {
    CashUpLine l({.id = integerOf(0),
                  .guid = textOf(1),
                  .cashupGuid = textOf(2),
                  .tenderTypeGuid = textOf(3),
                  .tenderName = textOf(4),
                  .declared = realOf(5),
                  .calculated = realOf(6),
                  .index = integerOf(7),
                  .createdAt = dateOf(8),
                  .updatedAt = dateOf(9),
                  .deletedAt = dateOf(10)});
    // The opposite choice to the cash-up's: isUploaded stays false and isSynced is true, so pair
    // 11 holds false and pair 12 true.
    l.isSynced = true;
    return l;
}

} // namespace

TEST(CashUpJson, ReadsEveryKey) {
    // The user comes from "user_id", and the "userGuid" beside it must have no effect. Amounts are
    // sent as text, "-12.50" becoming -12.5. The dates end in GMT and +0200 but both give oct21():
    // the clock time is taken as written and the zone does not shift it.
    const auto c = CashUp::fromJson(Json::parse(R"({
        "id": 5, "guid": "g", "sguid": "s", "user_id": "u", "userGuid": "ignored", "cashup_type": 1,
        "difference": "-12.50", "total": "300", "checked": 0, "devicename": "Till 1",
        "deviceguid": "d", "note": "short", "created_at": "Wed, 21 Oct 2015 07:28:00 GMT",
        "updated_at": "Wed, 21 Oct 2015 07:28:00 +0200", "deleted_at": null, "step": 2,
        "isUploaded": false, "isSynced": false})"));
    CashUpFields expected{.id = 5,
                          .guid = QStringLiteral("g"),
                          .sguid = QStringLiteral("s"),
                          .userGuid = QStringLiteral("u"),
                          .cashupType = 1,
                          .difference = -12.5,
                          .total = 300.0,
                          .checked = 0,
                          .deviceName = QStringLiteral("Till 1"),
                          .deviceGuid = QStringLiteral("d"),
                          .note = QStringLiteral("short"),
                          .createdAt = oct21(),
                          .updatedAt = oct21()};
    expected.step = 2;
    // The object says false for both flags, yet a record from the back end is read as uploaded and
    // synced.
    expected.isUploaded = expected.isSynced = true;
    // Comparing the whole field struct also proves that what expected leaves out, such as
    // deletedAt, was read as none.
    EXPECT_EQ(static_cast<const CashUpFields &>(*c), expected);
}

TEST(CashUpJson, Cases) {
    // Amounts are accepted as text alone: the number 300 is a type error, while "R300" is text
    // that cannot be parsed and so a format error. The step is stricter than the other integers:
    // 3.0 is refused here, where cashup_type takes 1.9.
    runJsonCases<CashUp>({
        // A cash-up the back end sends without a step is a completed one.
        {R"({})", Outcome::Read,
         [](const CashUp &c) {
             // Absent amounts become 0.0, while an absent id or date stays none.
             EXPECT_EQ(c.step, 3);
             EXPECT_EQ(c.difference, 0.0);
             EXPECT_EQ(c.total, 0.0);
             EXPECT_EQ(c.id, std::nullopt);
             EXPECT_EQ(c.createdAt, std::nullopt);
             EXPECT_TRUE(c.isUploaded && c.isSynced);
         }},
        {R"({"step": null})", Outcome::Read, [](const CashUp &c) { EXPECT_EQ(c.step, 3); }},
        {R"({"step": 1})", Outcome::Read, [](const CashUp &c) { EXPECT_EQ(c.step, 1); }},
        {R"({"step": "3"})", Outcome::TypeError, {}},
        {R"({"step": 3.0})", Outcome::TypeError, {}},
        {R"({"step": true})", Outcome::TypeError, {}},
        {R"({"difference": -12.5})", Outcome::TypeError, {}},
        {R"({"total": 300})", Outcome::TypeError, {}},
        {R"({"total": "R300"})", Outcome::FormatError, {}},
        {R"({"difference": ""})", Outcome::FormatError, {}},
        {R"({"cashup_type": 1.9, "checked": -0.5})", Outcome::Read,
         [](const CashUp &c) {
             // Fractions are cut towards zero: 1.9 gives 1, and -0.5 gives 0 rather than -1.
             EXPECT_EQ(c.cashupType, 1);
             EXPECT_EQ(c.checked, 0);
         }},
        {R"({"cashup_type": "1"})", Outcome::TypeError, {}},
        {R"({"user_id": 7})", Outcome::TypeError, {}},
        {R"({"created_at": 1445412480})", Outcome::TypeError, {}},
        {R"({"created_at": "2015-10-21T07:28:00"})", Outcome::Read,
         [](const CashUp &c) { EXPECT_EQ(c.createdAt, std::nullopt); }},
        {R"([])", Outcome::TypeError, {}},
    });
}

TEST(CashUpJson, NewCashUpStartsAtStepOneUnsent) {
    // Asks for a finished, sent cash-up to show that the constructor overrules all three values
    // and keeps the guid.
    CashUpFields asked{.guid = QStringLiteral("g")};
    asked.step = 3;
    asked.isUploaded = asked.isSynced = true;
    const CashUp c(asked);
    EXPECT_EQ(c.step, 1);
    EXPECT_FALSE(c.isUploaded);
    EXPECT_FALSE(c.isSynced);
    EXPECT_EQ(c.guid, QStringLiteral("g"));
    EXPECT_EQ(CashUp().step, 1);
}

TEST(CashUpJson, ToJsonWritesFieldNamesWithoutFlags) {
    const Json json = fullCashUp().toJson();
    // These are the record's own names, not the ones the reader takes: "userGuid" is written where
    // "user_id" is read, and amounts go out as numbers, which the reader refuses. The output
    // therefore cannot be fed back to fromJson.
    EXPECT_EQ(keysOf(json),
              (std::vector<std::string>{"id", "guid", "sguid", "userGuid", "cashupType", "difference",
                                        "total", "checked", "deviceName", "deviceGuid", "note", "createdAt",
                                        "updatedAt", "deletedAt", "step"}));
    EXPECT_EQ(json["userGuid"], "f3");
    EXPECT_EQ(json["difference"], 5.25);
    EXPECT_EQ(json["step"], 1014);
    EXPECT_EQ(json["createdAt"], "2024-02-29T08:11:00.125");

    const Json empty = CashUp().toJson();
    // An empty cash-up still writes its 14 constructor fields and the step, 15 keys in all. The
    // total is null here, though an object read without one gets 0.0.
    EXPECT_EQ(empty.size(), 15u);
    EXPECT_TRUE(empty["createdAt"].is_null());
    EXPECT_TRUE(empty["total"].is_null());
    EXPECT_EQ(empty["step"], 1);
}

TEST(CashUpLineJson, ReadsEveryKey) {
    // An "updated_at" that is no date does not fail the record; it is read as none, so expected
    // has no updatedAt.
    const auto l = CashUpLine::fromJson(Json::parse(R"({
        "id": 9, "guid": "g", "cashup_guid": "c", "tender_type_guid": "t", "tender_name": "Cash",
        "declared": "150.25", "calculated": "150", "index": 2,
        "created_at": "Wed, 21 Oct 2015 07:28:00 GMT", "updated_at": "garbage",
        "deleted_at": "Wed, 21 Oct 2015 07:28:00 GMT"})"));
    CashUpLineFields expected{.id = 9,
                              .guid = QStringLiteral("g"),
                              .cashupGuid = QStringLiteral("c"),
                              .tenderTypeGuid = QStringLiteral("t"),
                              .tenderName = QStringLiteral("Cash"),
                              .declared = 150.25,
                              .calculated = 150.0,
                              .index = 2,
                              .createdAt = oct21(),
                              .deletedAt = oct21()};
    expected.isUploaded = expected.isSynced = true;
    EXPECT_EQ(static_cast<const CashUpLineFields &>(*l), expected);
}

TEST(CashUpLineJson, Cases) {
    runJsonCases<CashUpLine>({
        {R"({})", Outcome::Read,
         [](const CashUpLine &l) {
             EXPECT_EQ(l.declared, 0.0);
             EXPECT_EQ(l.calculated, 0.0);
             EXPECT_EQ(l.index, std::nullopt);
             EXPECT_TRUE(l.isUploaded && l.isSynced);
         }},
        {R"({"declared": null, "calculated": "-0.5"})", Outcome::Read,
         [](const CashUpLine &l) {
             // An explicit null amount counts as an absent one and gives 0.0.
             EXPECT_EQ(l.declared, 0.0);
             EXPECT_EQ(l.calculated, -0.5);
         }},
        {R"({"declared": 10})", Outcome::TypeError, {}},
        {R"({"calculated": "ten"})", Outcome::FormatError, {}},
        {R"({"index": "2"})", Outcome::TypeError, {}},
        {R"({"tender_name": null})", Outcome::Read,
         [](const CashUpLine &l) { EXPECT_EQ(l.tenderName, std::nullopt); }},
    });
}

TEST(CashUpLineJson, ToJsonWritesFieldNamesWithoutFlags) {
    const Json json = fullLine().toJson();
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"id", "guid", "cashupGuid", "tenderTypeGuid",
                                                      "tenderName", "declared", "calculated", "index",
                                                      "createdAt", "updatedAt", "deletedAt"}));
    EXPECT_EQ(json["cashupGuid"], "f2");
    EXPECT_TRUE(CashUpLine().toJson()["declared"].is_null());
}

TEST(CashUpEncoding, PairsFollowTheFieldNumbers) {
    // A flag has room for just true or false and cannot carry its number, so the helper's returned
    // flags are compared separately with their pair numbers.
    const auto cashUpFlags = expectPairsCarryTheirNumbers(pairsOf<CashUpAdapter>(fullCashUp()));
    EXPECT_EQ(cashUpFlags, (std::vector<std::pair<int, bool>>{{15, true}, {16, false}}));
    const auto lineFlags = expectPairsCarryTheirNumbers(pairsOf<CashUpLineAdapter>(fullLine()));
    EXPECT_EQ(lineFlags, (std::vector<std::pair<int, bool>>{{11, false}, {12, true}}));
    // Empty records write their none fields too: pairs 0 to 16 make 17, and 0 to 12 make 13. The
    // constructor's positions must stay in step with these numbers.
    EXPECT_EQ(pairsOf<CashUpAdapter>(CashUp()).size(), 17u);
    EXPECT_EQ(pairsOf<CashUpLineAdapter>(CashUpLine()).size(), 13u);
}

TEST(CashUpEncoding, StoredWithoutStepOrFlagsIsRefused) {
    const auto pairs = pairsOf<CashUpAdapter>(fullCashUp());
    // Pair 14 is the step, 15 and 16 are the flags. None of them has a none state to fall back on,
    // so a record stored without one is refused instead of being given a default.
    for (const int missing : {14, 15, 16})
        EXPECT_THROW(readFrom<CashUpAdapter>(framedWithout(pairs, missing)), TypeError) << missing;
    const auto linePairs = pairsOf<CashUpLineAdapter>(fullLine());
    for (const int missing : {11, 12})
        EXPECT_THROW(readFrom<CashUpLineAdapter>(framedWithout(linePairs, missing)), TypeError) << missing;
}

class CashUpBox : public BoxRoundTrip {};

TEST_F(CashUpBox, CashUpsRoundTripThroughABoxFile) {
    // One record with all values, one with nearly none, and one from the back end, whose step of 3
    // differs from the 1 a constructor gives.
    const std::vector<std::shared_ptr<CashUp>> cashUps = {
        std::make_shared<CashUp>(fullCashUp()), std::make_shared<CashUp>(),
        CashUp::fromJson(Json::parse(R"({"guid": "from the back end"})"))};
    const auto back = expectSameAfterBoxFile<CashUpFields>(QStringLiteral("cashUpBox"), cashUps);
    ASSERT_EQ(back.size(), 3u);
    // Reading from the box must restore the stored step after construction; a reader relying on
    // the constructor alone would return 1.
    EXPECT_EQ(back[2]->step, 3);
}

TEST_F(CashUpBox, LinesRoundTripThroughABoxFile) {
    const std::vector<std::shared_ptr<CashUpLine>> lines = {std::make_shared<CashUpLine>(fullLine()),
                                                            std::make_shared<CashUpLine>()};
    expectSameAfterBoxFile<CashUpLineFields>(QStringLiteral("cashUpLineBox"), lines);
}
