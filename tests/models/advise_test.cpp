// The card-terminal advice's JSON form: its own field names both ways, ISO 8601 dates and flags
// that must be present.
#include "models/advise.h"
#include "trade_record_support.h"

#include <gtest/gtest.h>

using namespace vantro;
using namespace vantro::test;

namespace {

// Type is a value of the wrong kind, or a required one that is missing or null. Format is a text
// of the right kind that cannot be read, such as "5 March 2024" for a date.
constexpr auto Type = JsonOutcome::TypeError;
constexpr auto Format = JsonOutcome::FormatError;

// The keys a record cannot be read without. They go in with the table so that a case about another
// key does not fail for want of these.
const Json kMinimal = {{"xml", "<Envelope/>"}, {"isSynced", false}, {"isUploaded", true}};

} // namespace

// Each row gives the JSON key, its value, the field to look at and the expected result. A date
// with an offset is turned into UTC, so 10:15:30.5+02:00 becomes 08:15:30.500Z, while one without
// a zone gets no Z. Dates may be absent or null, but the text and both flags may not. The
// "created_at" row shows that the underscore spelling is ignored, and an id of 9.5 is cut to 9.
TEST(AdviseJson, ReadsEachKeyWithItsConversion) {
    checkJsonCases<Advise>(
        {
            {"deletedAt", "2024-03-05T10:15:30", "deletedAt", "2024-03-05T10:15:30.000"},
            {"deletedAt", "2024-03-05T10:15:30Z", "deletedAt", "2024-03-05T10:15:30.000Z"},
            {"createdAt", "2024-03-05 10:15:30.5+02:00", "createdAt", "2024-03-05T08:15:30.500Z"},
            {"updatedAt", std::nullopt, "updatedAt", nullptr},
            {"updatedAt", nullptr, "updatedAt", nullptr},
            fails("deletedAt", "5 March 2024", Format),
            fails("deletedAt", "Tue, 05 Mar 2024 10:15:30 GMT", Format),
            fails("createdAt", 1709633730, Type),
            {"created_at", "2024-03-05T10:15:30", "createdAt", nullptr},
            {"xml", "<Envelope><Advice/></Envelope>", "xml", "<Envelope><Advice/></Envelope>"},
            fails("xml", std::nullopt, Type),
            fails("xml", nullptr, Type),
            fails("xml", 5, Type),
            {"isSynced", false, "isSynced", false},
            {"isSynced", true, "isSynced", true},
            fails("isSynced", std::nullopt, Type),
            fails("isSynced", "true", Type),
            {"isUploaded", false, "isUploaded", false},
            fails("isUploaded", nullptr, Type),
            fails("isUploaded", 1, Type),
            {"status", 2, "status", 2},
            fails("status", "2", Type),
            {"id", 9.5, "id", 9},
            {"mid", "", "mid", ""},
            {"tid", "T0001", "tid", "T0001"},
            fails("tid", 1, Type),
            {"guid", "g1", "guid", "g1"},
            {"cguid", "0000", "cguid", "0000"},
            {"sguid", "0000", "sguid", "0000"},
        },
        kMinimal);
}

// Writes a record and reads it back with the awkward values in it: milliseconds, a UTC and a local
// date, a missing sguid, an empty mid and a deletedAt that was never set.
TEST(AdviseJson, ItsOwnJsonReadsBackAsAnEqualRecord) {
    Advise advise({.id = 4,
                   .guid = QStringLiteral("g"),
                   .cguid = QStringLiteral("c"),
                   .sguid = std::nullopt,
                   .createdAt = QDateTime(QDate(2024, 3, 5), QTime(10, 15, 30, 250), Qt::UTC),
                   .updatedAt = QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::LocalTime),
                   .xml = QStringLiteral("<Envelope/>"),
                   .status = 1,
                   .mid = QString(),
                   .tid = QStringLiteral("T1")});
    // Only one flag is set, so a reader or writer that swapped the two would be noticed.
    advise.isSynced = true;
    const auto back = Advise::fromJson(advise.toJson());
    // The casts compare the field structs that the records are built on.
    EXPECT_EQ(static_cast<const AdviseFields &>(*back), static_cast<const AdviseFields &>(advise));
    // QDateTime's equality compares the moment and not how it is expressed, so the comparison
    // above would accept a UTC date that came back as local time. The time specs are therefore
    // checked on their own.
    EXPECT_EQ(back->createdAt->timeSpec(), Qt::UTC);
    EXPECT_EQ(back->updatedAt->timeSpec(), Qt::LocalTime);
    EXPECT_TRUE(back->isSynced);
    EXPECT_FALSE(back->isUploaded);
}

// Built from a guid and a text alone, the record must not invent dates: they stay none and are not
// set to the current time.
TEST(AdviseRecord, ANewAdviceHasNoDatesAndBothFlagsFalse) {
    const Advise advise({.guid = QStringLiteral("g"), .xml = QStringLiteral("<Envelope/>")});
    EXPECT_FALSE(advise.isSynced);
    EXPECT_FALSE(advise.isUploaded);
    EXPECT_EQ(advise.createdAt, std::nullopt);
    EXPECT_EQ(advise.updatedAt, std::nullopt);
    EXPECT_EQ(advise.deletedAt, std::nullopt);
}
