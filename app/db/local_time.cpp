#include "db/local_time.h"

#include <algorithm>
#include <array>
#include <optional>

namespace vantro::db {

namespace {

constexpr qint64 kMSecsPerDay = 86'400'000;

// Seconds east of UTC of local time at the instant msecs.
int localOffsetAt(qint64 msecs) {
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime).offsetFromUtc();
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
