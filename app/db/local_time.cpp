#include "db/local_time.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <memory>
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

// Making a local QDateTime asks the system for the zone again (under a lock shared by all threads),
// and a list of records often repeats its stamps, so each thread remembers the local times of the
// readings it has built, forgetting them when TZ changes as the offsets are.
class BuiltTimes {
public:
    template <class Build> QDateTime at(qint64 wall, Build build) {
        const char *zone = std::getenv("TZ");
        const std::string_view now = zone ? std::string_view(zone) : std::string_view("\x01", 1);
        if (now != m_zone) {
            m_zone.assign(now);
            m_times.clear();
        }
        if (const auto found = m_times.constFind(wall); found != m_times.constEnd())
            return found.value();
        if (m_times.size() >= kMostTimes)
            m_times.clear();
        const QDateTime built = build();
        m_times.insert(wall, built);
        return built;
    }

private:
    static constexpr qsizetype kMostTimes = 1 << 14;
    std::string m_zone = "\x02";
    QHash<qint64, QDateTime> m_times;
};

// Building a local time from an instant asks the C library for the zone twice (Qt converts to the
// reading and back, each under the library's zone lock, which the threads that open boxes share),
// and records repeat their instants: a record made and never changed, a sync's one stamp on all it
// wrote. So each thread remembers the local times of the instants it built last, in a
// direct-mapped table that a change of TZ empties.
class RecentTimes {
public:
    RecentTimes()
        : m_slots(std::make_unique<Slot[]>(kSlots)) {}

    QDateTime at(qint64 msecs) {
        const char *zone = std::getenv("TZ");
        const std::string_view now = zone ? std::string_view(zone) : std::string_view("\x01", 1);
        if (now != m_zone) {
            m_zone.assign(now);
            for (size_t i = 0; i < kSlots; ++i)
                m_slots[i] = Slot{};
        }
        Slot &slot = m_slots[slotOf(msecs)];
        if (!slot.used || slot.msecs != msecs) {
            slot.time = QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
            slot.msecs = msecs;
            slot.used = true;
        }
        return slot.time;
    }

private:
    struct Slot {
        qint64 msecs = 0;
        bool used = false;
        QDateTime time;
    };
    static constexpr size_t kSlots = 1024;
    static size_t slotOf(qint64 msecs) {
        const quint64 mixed = quint64(msecs) * 0x9E3779B97F4A7C15ull;
        return size_t(mixed >> 54); // the top 10 bits
    }

    std::string m_zone = "\x02";
    std::unique_ptr<Slot[]> m_slots;
};

} // namespace

QDateTime localDateTimeFromMSecs(qint64 msecs) {
    thread_local RecentTimes recent;
    return recent.at(msecs);
}

namespace {

// The local time showing the reading `wall` (taken as if it were UTC): an instant t shows it when
// t + offset(t) = wall.
QDateTime localDateTimeAtWall(qint64 wall) {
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

} // namespace

// The offsets of the days a thread's readers met: the offset at each UTC midnight, and whether the
// local offset is one and the same at every instant whose reading falls on a given day. Both in
// direct-mapped tables, so a look-up is one read; a change of TZ empties them.
struct InstantReader::Offsets {
    static constexpr size_t kSlots = 1 << 15; // 89 years of consecutive days without a clash
    struct Midnight {
        qint64 day = std::numeric_limits<qint64>::min();
        int offset = 0;
    };
    struct WallDay {
        qint64 day = std::numeric_limits<qint64>::min();
        int offset = 0;
        bool plain = false;
    };

    Offsets()
        : midnights(std::make_unique<Midnight[]>(kSlots))
        , wallDays(std::make_unique<WallDay[]>(kSlots)) {}

    void follow(std::string_view now) {
        if (now == zone)
            return;
        zone.assign(now);
        for (size_t i = 0; i < kSlots; ++i) {
            midnights[i] = Midnight{};
            wallDays[i] = WallDay{};
        }
    }
    int atMidnight(qint64 day) {
        Midnight &slot = midnights[size_t(day) & (kSlots - 1)];
        if (slot.day != day) {
            slot.offset = systemOffsetAt(day * kMSecsPerDay);
            slot.day = day;
        }
        return slot.offset;
    }
    // Every instant that reads as a time of wall day `day` lies within a day of it (offsets stay
    // within 14 hours of UTC), and a zone changes its offset at most once within two days: with
    // the same offset at the four midnights around it, each reading of the day is that offset
    // away from its one instant.
    const WallDay &of(qint64 day) {
        WallDay &slot = wallDays[size_t(day) & (kSlots - 1)];
        if (slot.day != day) {
            const int offset = atMidnight(day - 1);
            slot.plain = atMidnight(day) == offset && atMidnight(day + 1) == offset && atMidnight(day + 2) == offset;
            slot.offset = offset;
            slot.day = day;
        }
        return slot;
    }

    std::string zone = "\x02";
    std::unique_ptr<Midnight[]> midnights;
    std::unique_ptr<WallDay[]> wallDays;
};

InstantReader::Offsets &InstantReader::threadOffsets() {
    thread_local Offsets offsets;
    return offsets;
}

InstantReader::InstantReader()
    : m_offsets(threadOffsets()) {
    const char *zone = std::getenv("TZ");
    m_offsets.follow(zone ? std::string_view(zone) : std::string_view("\x01", 1));
}

qint64 InstantReader::msecsSinceEpoch(const QDateTime &dateTime) {
    if (dateTime.timeSpec() != Qt::LocalTime)
        return dateTime.toMSecsSinceEpoch();
    // The reading as if it were UTC; date() and time() of a local time ask nothing of the system.
    constexpr qint64 kJulianDayOfEpoch = 2440588;
    const qint64 day = dateTime.date().toJulianDay() - kJulianDayOfEpoch;
    const Offsets::WallDay &wallDay = m_offsets.of(day);
    if (!wallDay.plain)
        return dateTime.toMSecsSinceEpoch();
    return day * kMSecsPerDay + dateTime.time().msecsSinceStartOfDay() - qint64(wallDay.offset) * 1000;
}

QDateTime localDateTime(QDate date, QTime time) {
    const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    thread_local BuiltTimes built;
    return built.at(wall, [wall] { return localDateTimeAtWall(wall); });
}

} // namespace vantro::db
