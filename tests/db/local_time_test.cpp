// Local times from instants: the same as Qt's own, remembered instants included, and a change of
// zone heard at once.
#include "db/local_time.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>
#include <ctime>

using namespace vantro;

namespace {

struct ZoneCase {
    const char *zone;
    qint64 from; // ms since the epoch
    qint64 step; // ms
};

void expectSameAsQt(qint64 msecs) {
    const QDateTime ours = db::localDateTimeFromMSecs(msecs);
    const QDateTime theirs = QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
    ASSERT_EQ(ours.timeSpec(), Qt::LocalTime) << msecs;
    ASSERT_EQ(ours.toMSecsSinceEpoch(), msecs) << msecs;
    ASSERT_EQ(ours.date(), theirs.date()) << msecs;
    ASSERT_EQ(ours.time(), theirs.time()) << msecs;
    ASSERT_EQ(ours.offsetFromUtc(), theirs.offsetFromUtc()) << msecs;
}

// Every instant, built twice (the second from memory), is Qt's local time of it, also over the
// changes of summer time either way.
TEST(LocalTimeTest, InstantsGiveQtsLocalTimeOverTheChangesOfOffset) {
    const std::vector<ZoneCase> cases = {
        // 2024-03-31 01:00 UTC, Berlin goes forward; 2024-10-27 01:00 UTC, back.
        {"Europe/Berlin", 1711846800000 - 3 * 3600000, 60000},
        {"Europe/Berlin", 1729990800000 - 3 * 3600000, 60000},
        // 2024-11-03 06:00 UTC, New York goes back.
        {"America/New_York", 1730613600000 - 3 * 3600000, 60000},
        {"Africa/Johannesburg", 1700000000000, 60000},
        {"UTC", -86400000, 3600000},
    };
    for (const ZoneCase &c : cases) {
        SCOPED_TRACE(c.zone);
        test::ScopedEnv zone("TZ", QByteArray(c.zone));
        ::tzset();
        for (int i = 0; i < 6 * 60; ++i) {
            expectSameAsQt(c.from + i * c.step);
            expectSameAsQt(c.from + i * c.step);
        }
    }
    ::tzset();
}

// The reader gives Qt's instant of every local time: near a change of offset either way (the
// repeated hour's two readings told apart), in zones that change by half an hour or twice within
// a month, on days read before and after it met them, and once TZ changed, in the new zone.
TEST(LocalTimeTest, TheInstantReaderGivesQtsInstantOfEveryLocalTime) {
    const std::vector<ZoneCase> cases = {
        {"Europe/Berlin", 1711846800000 - 50 * 3600000, 600000},
        {"Europe/Berlin", 1729990800000 - 50 * 3600000, 600000},
        {"America/New_York", 1730613600000 - 50 * 3600000, 600000},
        // Lord Howe Island goes back by half an hour on 2024-04-07.
        {"Australia/Lord_Howe", 1712415600000 - 50 * 3600000, 600000},
        // Casablanca leaves its offset for Ramadan 2024 and takes it back a month later.
        {"Africa/Casablanca", 1710036000000 - 50 * 3600000, 600000},
        {"Africa/Casablanca", 1712455200000 - 50 * 3600000, 600000},
        {"Africa/Johannesburg", -3 * 86400000, 600000},
        {"UTC", 1700000000000, 600000},
    };
    for (const ZoneCase &c : cases) {
        SCOPED_TRACE(c.zone);
        test::ScopedEnv zone("TZ", QByteArray(c.zone));
        ::tzset();
        db::InstantReader reader;
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < 100 * 6; ++i) {
                const qint64 msecs = c.from + i * c.step;
                const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
                ASSERT_EQ(reader.msecsSinceEpoch(local), local.toMSecsSinceEpoch()) << msecs;
                ASSERT_EQ(reader.msecsSinceEpoch(local.toUTC()), msecs) << msecs;
            }
    }
    ::tzset();
}

TEST(LocalTimeTest, AChangeOfZoneForgetsTheRememberedTimes) {
    const qint64 instant = 1700000000000; // 2023-11-14 22:13:20 UTC
    {
        test::ScopedEnv zone("TZ", QByteArray("Europe/Berlin"));
        ::tzset();
        EXPECT_EQ(db::localDateTimeFromMSecs(instant).time(), QTime(23, 13, 20));
    }
    {
        test::ScopedEnv zone("TZ", QByteArray("Asia/Tokyo"));
        ::tzset();
        EXPECT_EQ(db::localDateTimeFromMSecs(instant).time(), QTime(7, 13, 20));
        EXPECT_EQ(db::localDateTimeFromMSecs(instant).date(), QDate(2023, 11, 15));
    }
    ::tzset();
}

} // namespace
