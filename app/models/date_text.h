// Date texts of the back end and of the records' JSON form.
//
// The ISO 8601 grammar accepted here is deliberately narrow and written out by hand (Qt::ISODate
// takes other texts):
//   [+|-]YYYY..YYYYYY [-] MM [-] DD
//   optionally: (" " | "T") hh [[:] mm [[:] ss [("." | ",") fraction]]]
//   optionally: [" "] ("Z" | "z" | (+|-) hh [[:] mm])
// and nothing else. Without a zone mark the result is a local time; with one it is in UTC. A
// fraction finer than a millisecond is cut off (toward the past).
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace vantro {

// Reads an RFC 1123 text ("Wed, 21 Oct 2015 07:28:00 GMT") as a local time, ignoring the weekday
// and the zone word. Never fails: an unreadable text gives none. An unknown month word reads as
// January, as the back end's older texts have always been read.
std::optional<QDateTime> parseDate(const QString &text);

// Reads a text of the grammar above; none when the text does not match it (or names a day or time
// that does not exist).
std::optional<QDateTime> tryParseIsoDate(const QString &text);
// As tryParseIsoDate, but throws FormatError for a text outside the grammar.
QDateTime parseIsoDate(const QString &text);

// "2015-10-21T07:28:00.000" for a local time, with "Z" appended for a UTC time. Four-digit years
// (with "-" before year 0), six digits and a sign outside -9999 to 9999.
QString isoDateText(const QDateTime &dateTime);

} // namespace vantro
