/*
 * Reads and writes the date texts by hand. A Cursor walks the text, parseIsoParts picks the length
 * of the year and parseAfterYear matches the rest, filling an IsoParts with plain numbers. Those
 * numbers are checked for real days and times only in tryParseIsoDate, which then builds a local
 * or UTC time. parseDate rearranges an RFC 1123 text into the ISO shape and goes the same way,
 * while isoDateText is the reverse direction.
 */
#include "models/date_text.h"

#include "db/local_time.h"
#include "platform/errors.h"

#include <QStringList>
#include <array>
#include <cstdlib>

namespace vantro {

namespace {

// Walks a text left to right; every take either consumes what it asked for or nothing.
class Cursor {
public:
    // Keeps a pointer to the text, so the text must outlive the cursor. Copying a cursor is cheap,
    // and the parser uses copies to try an optional part without losing its place.
    Cursor(const QString &text, qsizetype pos)
        : m_text(&text)
        , m_pos(pos) {}

    bool atEnd() const { return m_pos >= m_text->size(); }
    qsizetype pos() const { return m_pos; }
    bool peekIs(char c) const { return !atEnd() && m_text->at(m_pos) == QLatin1Char(c); }
    bool peekDigit() const { return !atEnd() && isDigit(m_text->at(m_pos)); }

    bool take(char c) {
        if (!peekIs(c))
            return false;
        ++m_pos;
        return true;
    }

    // Exactly `count` ASCII digits.
    bool takeDigits(int count, int &value) {
        // The length is tested first so that at() stays within the text. On failure neither the
        // position nor value changes.
        if (m_pos + count > m_text->size())
            return false;
        int result = 0;
        for (int i = 0; i < count; ++i) {
            const QChar c = m_text->at(m_pos + i);
            if (!isDigit(c))
                return false;
            result = result * 10 + (c.unicode() - '0');
        }
        m_pos += count;
        value = result;
        return true;
    }

    // Compares code points because QChar::isDigit would also accept digits of other scripts, which
    // the arithmetic in takeDigits cannot convert.
    static bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

private:
    const QString *m_text;
    qsizetype m_pos;
};

struct IsoParts {
    int year = 0; // as written: year 0 is the year before 1
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    bool hasZone = false;
    int zoneSeconds = 0; // east of UTC
};

// Everything after the year. The grammar is deterministic from here on, so one pass decides.
bool parseAfterYear(Cursor &in, IsoParts &parts) {
    // Each separator is optional by itself, so "2015-10-21", "20151021" and "2015-1021" all match.
    in.take('-');
    if (!in.takeDigits(2, parts.month))
        return false;
    in.take('-');
    if (!in.takeDigits(2, parts.day))
        return false;

    if (in.peekIs(' ') || in.peekIs('T')) {
        // An optional part is tried on a copy, and the copy replaces the real cursor only once its
        // digits are read. In "07:" the colon is therefore left unread and the end test at the
        // bottom refuses the text.
        Cursor time = in;
        if (!time.take(' '))
            time.take('T');
        if (time.takeDigits(2, parts.hour)) {
            in = time;
            Cursor minutes = in;
            minutes.take(':');
            if (minutes.takeDigits(2, parts.minute)) {
                in = minutes;
                Cursor seconds = in;
                seconds.take(':');
                if (seconds.takeDigits(2, parts.second)) {
                    in = seconds;
                    if (in.peekIs('.') || in.peekIs(',')) {
                        Cursor fraction = in;
                        if (!fraction.take('.'))
                            fraction.take(',');
                        int digits = 0;
                        int millis = 0;
                        while (fraction.peekDigit()) {
                            int d = 0;
                            fraction.takeDigits(1, d);
                            // Digits after the third are consumed but not counted in, so ".123987"
                            // gives 123 and is never rounded up.
                            if (digits < 3)
                                millis = millis * 10 + d;
                            ++digits;
                        }
                        if (digits > 0) {
                            // Scales a short fraction to milliseconds: ".5" gives 5, then 50, then
                            // 500.
                            for (int i = digits; i < 3; ++i)
                                millis *= 10;
                            parts.millisecond = millis;
                            in = fraction;
                        }
                    }
                }
            }
        }
        // A blank not followed by an hour may still introduce the zone mark.
    }

    // The blank is taken on a copy as well, so a text that merely ends in a blank is refused.
    Cursor zone = in;
    zone.take(' ');
    if (zone.take('Z') || zone.take('z')) {
        parts.hasZone = true;
        in = zone;
    } else if (zone.peekIs('+') || zone.peekIs('-')) {
        const int sign = zone.take('-') ? -1 : 1;
        zone.take('+');
        int hours = 0;
        if (zone.takeDigits(2, hours)) {
            int minutes = 0;
            Cursor zoneMinutes = zone;
            zoneMinutes.take(':');
            if (zoneMinutes.takeDigits(2, minutes))
                zone = zoneMinutes;
            // The only range check made while matching; month, day and time of day are left to
            // tryParseIsoDate.
            if (hours > 23 || minutes > 59)
                return false;
            parts.hasZone = true;
            // "+02:00" gives 7200 and "-05:30" gives -19800; the sign covers the minutes too.
            parts.zoneSeconds = sign * (hours * 3600 + minutes * 60);
            in = zone;
        }
    }
    return in.atEnd();
}

bool parseIsoParts(const QString &text, IsoParts &parts) {
    Cursor start(text, 0);
    int sign = 1;
    if (start.take('-'))
        sign = -1;
    else
        start.take('+');
    // Counts the digits that follow the sign, so that no year length is tried that the text cannot
    // fill.
    qsizetype run = 0;
    while (start.pos() + run < text.size() && Cursor::isDigit(text.at(start.pos() + run)))
        ++run;
    // The year takes four to six digits; the longest that lets the rest match wins.
    for (int length = 6; length >= 4; --length) {
        if (length > run)
            continue;
        Cursor in = start;
        int year = 0;
        in.takeDigits(length, year);
        // A fresh attempt for each length keeps the numbers of a failed one out of the result. For
        // "20151021", six digits leave "21" and no day, five leave "02" and a lone "1", and four
        // give 2015, 10, 21.
        IsoParts attempt;
        attempt.year = sign * year;
        if (parseAfterYear(in, attempt)) {
            parts = attempt;
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<QDateTime> tryParseIsoDate(const QString &text) {
    IsoParts parts;
    if (!parseIsoParts(text, parts))
        return std::nullopt;
    // QDate counts no year 0: the written year 0 is its year -1.
    const QDate date(parts.year <= 0 ? parts.year - 1 : parts.year, parts.month, parts.day);
    // Hour 24 and second 60 match the grammar but are refused here.
    if (!date.isValid() || parts.hour > 23 || parts.minute > 59 || parts.second > 59)
        return std::nullopt;
    const QTime time(parts.hour, parts.minute, parts.second, parts.millisecond);
    if (!parts.hasZone)
        return db::localDateTime(date, time);
    // The parts are first taken as UTC and then moved back by the offset: 10:00 at +02:00 becomes
    // 08:00 UTC.
    return QDateTime(date, time, Qt::UTC).addSecs(-parts.zoneSeconds);
}

QDateTime parseIsoDate(const QString &text) {
    if (auto result = tryParseIsoDate(text))
        return *result;
    throw FormatError(QStringLiteral("Invalid date format: ") + text);
}

std::optional<QDateTime> parseDate(const QString &text) {
    static const std::array<const char *, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The first five space-separated pieces (empty ones too); the fifth runs to the next space.
    std::array<QStringView, 5> pieces;
    const QStringView whole(text);
    qsizetype start = 0;
    for (qsizetype i = 0; i < qsizetype(pieces.size()); ++i) {
        // The start lies beyond the end only when the previous piece ran to the end of the text,
        // which means there are fewer than five pieces.
        if (start > whole.size())
            return std::nullopt;
        const qsizetype space = whole.indexOf(QLatin1Char(' '), start);
        const qsizetype end = space < 0 ? whole.size() : space;
        pieces[size_t(i)] = whole.sliced(start, end - start);
        start = end + 1;
    }
    const char *month = "01";
    static const std::array<const char *, 12> numbers = {"01", "02", "03", "04", "05", "06",
                                                         "07", "08", "09", "10", "11", "12"};
    for (size_t i = 0; i < months.size(); ++i) {
        if (pieces[2] == QLatin1String(months[i])) {
            month = numbers[i];
            break;
        }
    }
    // "Wed, 21 Oct 2015 07:28:00 GMT" becomes "2015-10-21 07:28:00". The zone word is dropped, so
    // the clock time is kept as it stands and not converted. A one-digit day fails the two-digit
    // rule and gives none.
    QString iso;
    iso.reserve(pieces[3].size() + pieces[1].size() + pieces[4].size() + 5);
    iso.append(pieces[3]).append(u'-').append(QLatin1String(month)).append(u'-').append(pieces[1]);
    iso.append(u' ').append(pieces[4]);
    return tryParseIsoDate(iso);
}

QString isoDateText(const QDateTime &input) {
    if (!input.isValid())
        return {};
    // Only local and UTC times have a written form; any other zone is given as the same instant in UTC.
    const QDateTime dateTime =
        (input.timeSpec() == Qt::LocalTime || input.timeSpec() == Qt::UTC) ? input : input.toUTC();
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    // Undoes the shift made on reading: QDate's year -1 is written as year 0, and -2 as -1.
    const int year = date.year() < 0 ? date.year() + 1 : date.year();
    const int absYear = std::abs(year);
    QString text;
    // Year 0 gives "0000", -44 gives "-0044" and 12345 gives "+012345".
    if (year >= -9999 && year <= 9999)
        text = (year < 0 ? QStringLiteral("-") : QString()) +
               QStringLiteral("%1").arg(absYear, 4, 10, QLatin1Char('0'));
    else
        text = (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
               QStringLiteral("%1").arg(absYear, 6, 10, QLatin1Char('0'));
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    text += u'-' + two(date.month()) + u'-' + two(date.day()) + u'T' + two(time.hour()) + u':' +
            two(time.minute()) + u':' + two(time.second()) + u'.' +
            QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0'));
    // A local time carries no mark, which is how tryParseIsoDate knows to read it back as local.
    if (dateTime.timeSpec() == Qt::UTC)
        text += u'Z';
    return text;
}

} // namespace vantro
