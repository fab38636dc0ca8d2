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
