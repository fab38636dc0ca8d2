/*
 * Checks the date readers and the writer by running tables of texts through them. One reader takes
 * the mail and HTTP style of date and gives an empty optional when it can't read it. The ISO
 * grammar has two readers, one that gives an empty optional on bad text and one that throws
 * FormatError, and they are run on the same rows. Rows are compared through one helper that looks
 * at presence, instant and kind of time. The writer's output is compared as text and then read
 * back, so the writer and the ISO reader must change together.
 */
#include "models/date_text.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

using namespace vantro;

namespace {

// Parts left out default to midnight, so a row for a date without a time can name the date alone.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

// The year goes to QDate unchanged, and QDate has no year 0, so years before 1 are given as -1, -2
// and so on.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Same instant and same kind of time (local or UTC).
void expectSameTime(const std::optional<QDateTime> &actual, const std::optional<QDateTime> &expected,
                    const char *text) {
    SCOPED_TRACE(text);
    // An ASSERT leaves only this helper, so a presence mismatch skips the dereferences below while
    // the caller's loop goes on to its next row.
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (!expected)
        return;
    EXPECT_EQ(*actual, *expected);
    // QDateTime's == compares instants, so a local and a UTC value can be equal; the kind of time
    // needs its own check.
    EXPECT_EQ(actual->timeSpec(), expected->timeSpec());
}

} // namespace

// The clock digits are taken as they stand: 07:28:00 GMT and 07:28:00 +0200 both give 07:28 local
// time, with no shift. Day and hour need two digits, and an unreadable text gives an empty
// optional instead of an error.
TEST(ParseDate, ReadsRfc1123AsLocalTime) {
    const struct {
        const char *text;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"Wed, 21 Oct 2015 07:28:00 GMT", local(2015, 10, 21, 7, 28)},
        // The zone word is ignored, as is anything after it.
        {"Wed, 21 Oct 2015 07:28:00 +0200", local(2015, 10, 21, 7, 28)},
        {"Wed, 21 Oct 2015 07:28:00 GMT extra words", local(2015, 10, 21, 7, 28)},
        {"Wed, 21 Oct 2015 07:28:00 ", local(2015, 10, 21, 7, 28)},
        {"Wed, 21 Oct 2015 07:28:00", local(2015, 10, 21, 7, 28)},
        {"Sat, 29 Feb 2020 23:59:59 GMT", local(2020, 2, 29, 23, 59, 59)},
        {"Mon, 01 Dec 1999 00:00 GMT", local(1999, 12, 1)},
        // Unknown or differently capitalised month words read as January.
        {"Wed, 21 NOV 2015 07:28:00 GMT", local(2015, 1, 21, 7, 28)},
        {"Wed, 21 November 2015 07:28:00 GMT", local(2015, 1, 21, 7, 28)},
        {"Wed, 21 oct 2015 07:28:00 GMT", local(2015, 1, 21, 7, 28)},
        // Fewer than five pieces.
        {"", std::nullopt},
        {"2015-10-21T07:28:00Z", std::nullopt},
        {"Wed, 21 Oct 2015", std::nullopt},
        {"21 Oct 2015 07:28:00", std::nullopt},
        // Pieces that do not make an ISO text.
        {"Wed, 5 Oct 2015 07:28:00 GMT", std::nullopt},
        {"Wed, 21 Oct 2015 7:28:00 GMT", std::nullopt},
        {"Wed,  21 Oct 2015 07:28:00 GMT", std::nullopt},
        {"Wed, 31 Feb 2015 07:28:00 GMT", std::nullopt},
        {"Wed, 21 Oct 15 07:28:00 GMT", std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00pm GMT", std::nullopt},
    };
    for (const auto &c : cases)
        expectSameTime(parseDate(QString::fromUtf8(c.text)), c.expected, c.text);
}

// Without a zone mark the result is local time; with Z or an offset it is UTC. Taking the offset
// off can change the day: 00:30 on the 21st at +01 is 23:30 UTC on the 20th.
TEST(IsoDate, AcceptsTheGrammar) {
    const struct {
        const char *text;
        QDateTime expected;
    } cases[] = {
        {"2015-10-21T07:28:00.000", local(2015, 10, 21, 7, 28)},
        {"2015-10-21 07:28:00", local(2015, 10, 21, 7, 28)},
        {"20151021T072800", local(2015, 10, 21, 7, 28)},
        {"2015-1021", local(2015, 10, 21)},
        {"2015-10-21", local(2015, 10, 21)},
        {"2015-10-21T07", local(2015, 10, 21, 7)},
        {"2015-10-21T07:28", local(2015, 10, 21, 7, 28)},
        {"2015-10-21T0728:09", local(2015, 10, 21, 7, 28, 9)},
        {"2015-10-21T07:28:00,5", local(2015, 10, 21, 7, 28, 0, 500)},
        {"2015-10-21T07:28:00.12", local(2015, 10, 21, 7, 28, 0, 120)},
        // Finer than a millisecond is cut, not rounded.
        {"2015-10-21T07:28:00.123999", local(2015, 10, 21, 7, 28, 0, 123)},
        {"+002015-10-21T07:28:00", local(2015, 10, 21, 7, 28)},
        {"123456-01-02", local(123456, 1, 2)},
        // A zone mark makes it UTC, the offset taken off.
        {"2015-10-21T07:28:00Z", utc(2015, 10, 21, 7, 28)},
        {"2015-10-21T07:28:00.123456z", utc(2015, 10, 21, 7, 28, 0, 123)},
        {"2015-10-21 07:28:00 Z", utc(2015, 10, 21, 7, 28)},
        {"2015-10-21T09:28:00+02:00", utc(2015, 10, 21, 7, 28)},
        {"2015-10-21T09:58:00 +0230", utc(2015, 10, 21, 7, 28)},
        {"2015-10-21T05:28:00-02", utc(2015, 10, 21, 7, 28)},
        {"2015-10-21T00:30:00+01", utc(2015, 10, 20, 23, 30)},
        {"2015-10-21Z", utc(2015, 10, 21)},
        // Year 0 is the year before year 1 (QDate calls it -1).
        {"0000-06-01T00:00:00Z", utc(-1, 6, 1)},
        {"-0001-06-01T00:00:00Z", utc(-2, 6, 1)},
    };
    for (const auto &c : cases) {
        expectSameTime(tryParseIsoDate(QString::fromUtf8(c.text)), c.expected, c.text);
        // This compares the instant alone; the kind of time is checked only for the optional
        // reader, in the call above.
        EXPECT_EQ(parseIsoDate(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
}

// Each text must fail in both readers, one by an empty optional and the other by FormatError.
// Besides broken grammar, the rows hold well-formed but impossible values, such as 29 February in
// 2015, month 13 and hour 24.
TEST(IsoDate, RejectsEverythingElse) {
    const char *cases[] = {
        "",
        "2015",
        "15-10-21",
        "2015-1-21",
        "2015-10-1",
        "1234567-10-21",
        " 2015-10-21",
        "2015-10-21 ",
        "2015-10-21x",
        "2015-10-21T",
        "2015-10-21T7:28",
        "2015-10-21T07:2",
        "2015-10-21T07:28:00.",
        "2015-10-21T07:28:00ZZ",
        "2015-10-21T07:28:00  Z",
        "2015-10-21T07:28:00 GMT",
        "2015-10-21T07:28:00+2",
        "2015-10-21T07:28:00+02:0",
        "2015/10/21",
        "2015-10-21t07:28:00",
        "2015-13-01",
        "2015-02-29",
        "2015-10-21T24:00:00",
        "2015-10-21T07:60:00",
        "Wed, 21 Oct 2015 07:28:00 GMT",
    };
    for (const char *text : cases) {
        EXPECT_FALSE(tryParseIsoDate(QString::fromUtf8(text))) << text;
        EXPECT_THROW(parseIsoDate(QString::fromUtf8(text)), FormatError) << text;
    }
}

// The fraction has three digits even when it is zero, and Z marks UTC while local time has no
// mark. Years beyond four digits get a sign and six digits. QDate years below 1 move up by one: -1
// is written 0000 and -10001 is written -010000.
TEST(IsoDate, WritesTheRecordForm) {
    const struct {
        QDateTime value;
        const char *expected;
    } cases[] = {
        {local(2015, 10, 21, 7, 28), "2015-10-21T07:28:00.000"},
        {utc(2015, 10, 21, 7, 28, 0, 123), "2015-10-21T07:28:00.123Z"},
        {local(5, 1, 2, 3, 4, 5, 6), "0005-01-02T03:04:05.006"},
        {utc(9999, 12, 31, 23, 59, 59, 999), "9999-12-31T23:59:59.999Z"},
        {utc(10000, 1, 1), "+010000-01-01T00:00:00.000Z"},
        {utc(-1, 6, 1), "0000-06-01T00:00:00.000Z"},
        {utc(-2, 6, 1), "-0001-06-01T00:00:00.000Z"},
        {utc(-10001, 6, 1), "-010000-06-01T00:00:00.000Z"},
        // Neither local nor UTC: the same instant in UTC.
        {QDateTime(QDate(2015, 10, 21), QTime(9, 28), Qt::OffsetFromUTC, 7200), "2015-10-21T07:28:00.000Z"},
    };
    for (const auto &c : cases) {
        // The row with an offset, 09:28 at 7200 seconds, is written as 07:28 with Z and so reads
        // back as UTC. Its expected value is turned into UTC first, because the helper also
        // compares the kind of time.
        const QString text = isoDateText(c.value);
        EXPECT_EQ(text, QString::fromUtf8(c.expected));
        // What is written reads back as the same time.
        expectSameTime(tryParseIsoDate(text),
                       c.value.timeSpec() == Qt::OffsetFromUTC ? c.value.toUTC() : c.value, c.expected);
    }
}
