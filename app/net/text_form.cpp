/*
 * Lays out numbers and date-times as text. For a real number, writeTextForm takes digits from the
 * standard library in scientific form and only rearranges them in a caller's buffer, so it does no
 * rounding of its own; textForm(double) wraps that buffer in a QString. No state is kept between
 * calls.
 */
#include "net/text_form.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace vantro {

QString textForm(qint64 number) {
    return QString::number(number);
}

QString textForm(quint64 number) {
    return QString::number(number);
}

// No terminating zero is written, so only the returned length marks the end. The longest result
// has 25 characters (a sign, "0.", five zeros and 17 digits), which fits the 32 of out.
int writeTextForm(double number, char (&out)[kMaxDoubleTextForm]) {
    const auto put = [&out](const char *text) {
        const int length = int(std::strlen(text));
        std::memcpy(out, text, size_t(length));
        return length;
    };
    if (std::isnan(number))
        return put("NaN");
    if (std::isinf(number))
        return put(number < 0 ? "-Infinity" : "Infinity");
    if (number == 0)
        return put(std::signbit(number) ? "-0.0" : "0.0");

    // The shortest digits that read back to the same double, as d.ddde±x.
    char scientific[kMaxDoubleTextForm];
    const auto result = std::to_chars(scientific, scientific + sizeof scientific, number, std::chars_format::scientific);
    const char *at = scientific;
    int length = 0;
    if (*at == '-') {
        out[length++] = '-';
        ++at;
    }
    char digits[kMaxDoubleTextForm];
    int digitCount = 0;
    while (at < result.ptr && *at != 'e') {
        if (*at != '.')
            digits[digitCount++] = *at;
        ++at;
    }
    int exponent = 0;
    // from_chars accepts a minus but no leading plus, so a plus is stepped over first.
    std::from_chars(at + 1 + (at[1] == '+' ? 1 : 0), result.ptr, exponent);

    const auto append = [&](const char *from, int count) {
        std::memcpy(out + length, from, size_t(count));
        length += count;
    };
    if (exponent < -6 || exponent >= 21) {
        append(digits, 1);
        if (digitCount > 1) {
            out[length++] = '.';
            append(digits + 1, digitCount - 1);
        }
        out[length++] = 'e';
        out[length++] = exponent < 0 ? '-' : '+';
        const auto written = std::to_chars(out + length, out + kMaxDoubleTextForm, std::abs(exponent));
        length = int(written.ptr - out);
    } else if (exponent < 0) {
        append("0.", 2);
        // 0.00015 has digits 15 and exponent -4, so three zeros come before the digits.
        for (int i = 0; i < -exponent - 1; ++i)
            out[length++] = '0';
        append(digits, digitCount);
    } else {
        // 1500 has digits 15 and exponent 3, hence four integer places: two zeros fill up, then
        // ".0" follows. 12.5 has digits 125 and exponent 1, so the point falls after two digits.
        const int intDigits = exponent + 1;
        if (digitCount <= intDigits) {
            append(digits, digitCount);
            for (int i = digitCount; i < intDigits; ++i)
                out[length++] = '0';
            append(".0", 2);
        } else {
            append(digits, intDigits);
            out[length++] = '.';
            append(digits + intDigits, digitCount - intDigits);
        }
    }
    return length;
}

QString textForm(double number) {
    char text[kMaxDoubleTextForm];
    const int length = writeTextForm(number, text);
    return QString::fromLatin1(text, length);
}

QString textForm(const QDateTime &dateTime) {
    if (!dateTime.isValid())
        return QStringLiteral("null");
    // Only a local time is written as it is; a time in any zone is the same instant in UTC.
    const bool utc = dateTime.timeSpec() != Qt::LocalTime;
    // The conversion can change the date too: 00:30 on 1 March at +02:00 becomes 22:30 on the last
    // day of February.
    const QDateTime own = utc ? dateTime.toUTC() : dateTime;
    const QDate date = own.date();
    const QTime time = own.time();
    QString text = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", date.year(), date.month(),
                                     date.day(), time.hour(), time.minute(), time.second(), time.msec());
    if (utc)
        text += QLatin1Char('Z');
    return text;
}

} // namespace vantro
