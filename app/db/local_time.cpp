#include "db/local_time.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace vantro::db {

namespace {

constexpr qint64 kMSecsPerDay = 86'400'000;

int systemOffsetAt(qint64 msecs) {
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime).offsetFromUtc();
}

// Asking the system for the offset is slow (a zone look-up under a lock) and a sync reads
// thousands of stamps, so each thread remembers the offset of every UTC day it has seen that has
// no change of offset in it (the same offset at its first and its last millisecond). A day with a
// change is always asked. A change of TZ empties the memory.
class DayOffsets {
public:
    int at(qint64 msecs) {
        const char *zone = std::getenv("TZ");
        const std::string_view now = zone ? std::string_view(zone) : std::string_view("\x01", 1);
        if (now != m_zone) {
            m_zone.assign(now);
            m_days.clear();
        }
        const qint64 day = msecs >= 0 ? msecs / kMSecsPerDay : -((-msecs + kMSecsPerDay - 1) / kMSecsPerDay);
        auto found = m_days.constFind(day);
        if (found == m_days.constEnd()) {
            if (m_days.size() >= kMostDays)
                m_days.clear();
            const int first = systemOffsetAt(day * kMSecsPerDay);
            const int last = systemOffsetAt(day * kMSecsPerDay + kMSecsPerDay - 1);
            found = m_days.insert(day, first == last ? std::optional<int>(first) : std::nullopt);
        }
        return found.value() ? *found.value() : systemOffsetAt(msecs);
    }

private:
    static constexpr qsizetype kMostDays = 1 << 16;
    std::string m_zone = "\x02";
    QHash<qint64, std::optional<int>> m_days;
};

// Seconds east of UTC of local time at the instant msecs.
int localOffsetAt(qint64 msecs) {
    thread_local DayOffsets offsets;
    return offsets.at(msecs);
}

} // namespace

QDateTime localDateTimeFromMSecs(qint64 msecs) {
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
}

QDateTime localDateTime(QDate date, QTime time) {
    // The reading taken as if it were UTC; an instant t shows this reading when t + offset(t) = wall.
    const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    // Zones change their offset at most once within two days, so the offsets two days either side
    // and at the reading itself are the only candidates.
    const int before = localOffsetAt(wall - 2 * kMSecsPerDay);
    const std::array<int, 3> offsets = {before, localOffsetAt(wall), localOffsetAt(wall + 2 * kMSecsPerDay)};
    std::optional<qint64> first;
    for (const int offset : offsets) {
        const qint64 instant = wall - qint64(offset) * 1000;
        if (localOffsetAt(instant) == offset)
            first = first ? std::min(*first, instant) : instant;
    }
    // No instant shows the reading: it lies in a gap. With the offset from before the gap it comes
    // out later by the gap's length.
    return localDateTimeFromMSecs(first ? *first : wall - qint64(before) * 1000);
}

} // namespace vantro::db
