// Local times built from a wall-clock reading or from a zone-less count of milliseconds.
//
// Where clocks go forward for summer time, an hour of readings never happens; where they go back,
// an hour happens twice. A reading in the skipped hour is moved forward by the gap, as the system
// clock moves, and one in the repeated hour takes its first occurrence, so every reading of a valid
// date and time gives a valid local time.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace vantro::db {

// date and time must be valid.
QDateTime localDateTime(QDate date, QTime time);

// The instant msecs after 1970-01-01T00:00:00Z, as a local time.
QDateTime localDateTimeFromMSecs(qint64 msecs);

// Reads the instants of many date-times, as QDateTime::toMSecsSinceEpoch gives them. That asks the
// system for the zone of every local time (a look-up under the C library's lock); a reader asks
// once for each day it meets, and only near a change of offset for each time. One reader for each
// thread; the zone (TZ) is the one in force when the reader was made.
class InstantReader {
public:
    InstantReader();
    // dateTime must be valid.
    qint64 msecsSinceEpoch(const QDateTime &dateTime);

private:
    struct Offsets;
    static Offsets &threadOffsets();
    Offsets &m_offsets;
};

} // namespace vantro::db
