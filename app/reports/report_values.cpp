/*
 * Turns JSON values into the texts of the report screens. The fixed-decimal formatters share
 * formatDecimals(), which writes integers from their digits and sends real numbers and readable
 * texts to fixedDecimals(); that one rounds on a string of the exact decimal digits, so no second
 * binary rounding creeps in. shownAsSent() takes the other path and keeps the value's own form.
 * ValueWidths writes several of these forms again by its own code, so a change to a form here has
 * to be made there too.
 */
#include "reports/report_values.h"

#include "platform/json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vantro {

namespace report_values_detail {

// The exact decimal expansion of |value|: a finite double has at most 53 significant bits, so
// 53 - (its binary exponent) fractional digits are always enough to end the expansion.
std::string exactExpansion(double value) {
    int exponent = 0;
    std::frexp(value, &exponent);
    // frexp gives 0.125 the exponent -2, so 55 digits are asked for. The smallest double has the
    // exponent -1073 and needs 1126, under the cap, and the buffer also has room for the 309 whole
    // digits of the largest.
    const int digits = std::min(std::max(0, 53 - exponent), 1130);
    std::array<char, 1600> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                      std::chars_format::fixed, digits);
    return std::string(buffer.data(), result.ptr);
}

// A text read as a decimal number: blanks around it allowed, a leading "+" too; nothing else may
// follow the number, and only finite numbers count.
bool readDecimal(const QString &text, double &out) {
    std::string bytes = text.trimmed().toStdString();
    // from_chars takes no leading "+", so it is cut off here; "+-5" is then refused below, because
    // the rest would read as -5.
    const bool plus = !bytes.empty() && bytes.front() == '+';
    if (plus)
        bytes.erase(0, 1);
    if (bytes.empty() || (plus && bytes.front() == '-'))
        return false;
    const char *begin = bytes.data();
    const char *end = begin + bytes.size();
    const auto result = std::from_chars(begin, end, out, std::chars_format::general);
    // Reaching the end refuses "12abc", and isfinite refuses "inf" and "nan", which from_chars
    // accepts. On false, out may already have been written, so use it only on true.
    return result.ec == std::errc() && result.ptr == end && std::isfinite(out);
}

QString integerWithDecimals(const QString &digits, int decimals) {
    return digits + QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
}

QString formatDecimals(const Json *value, int decimals) {
    static const QString kZero = QStringLiteral("0.00");
    if (!value || value->is_null())
        return kZero;
    if (value->is_number_integer() && !value->is_number_unsigned())
        return integerWithDecimals(QString::number(value->get<qint64>()), decimals);
    if (value->is_number_unsigned())
        return integerWithDecimals(QString::number(value->get<quint64>()), decimals);
    if (value->is_number_float()) {
        const double number = value->get<double>();
        return std::isfinite(number) ? fixedDecimals(number, decimals) : fromStd(value->dump());
    }
    // dump() would put quotes around a string, so a string is fetched as it is. A boolean goes
    // through here as "true" or "false" and comes back unchanged.
    const QString text = value->is_string() ? fromStd(value->get<std::string>()) : fromStd(value->dump());
    if (value->is_string() && text.isEmpty())
        return kZero;
    double number = 0;
    return readDecimal(text, number) ? fixedDecimals(number, decimals) : text;
}

} // namespace report_values_detail

namespace rvd = report_values_detail;

QString fixedDecimals(double value, int decimals) {
    const std::string exact = rvd::exactExpansion(value);
    const std::size_t point = exact.find('.');
    std::string whole = point == std::string::npos ? exact : exact.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : exact.substr(point + 1);
    // Read before the resize drops it. A position past the end counts as a 0, so nothing is
    // rounded up.
    const char next = std::size_t(decimals) < fraction.size() ? fraction[std::size_t(decimals)] : '0';
    fraction.resize(std::size_t(decimals), '0');
    // Halves away from zero: the first dropped digit alone decides, since the expansion is exact.
    if (next >= '5') {
        std::string digits = whole + fraction;
        int i = int(digits.size()) - 1;
        // The carry runs through the nines: 9.999 gives "999", which turns into "000" and gets a 1
        // in front. Splitting "1000" from the right then yields "10.00".
        for (; i >= 0 && digits[std::size_t(i)] == '9'; --i)
            digits[std::size_t(i)] = '0';
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[std::size_t(i)];
        whole = digits.substr(0, digits.size() - std::size_t(decimals));
        fraction = digits.substr(digits.size() - std::size_t(decimals));
    }
    std::string text = value < 0 ? "-" : "";
    text += whole;
    if (decimals > 0)
        text += "." + fraction;
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

bool readReportDecimal(const QString &text, double &out) {
    return rvd::readDecimal(text, out);
}

QString formatToTwoDecimals(const Json *value) {
    return rvd::formatDecimals(value, 2);
}

QString formatNumberTwoDecimals(const Json *value) {
    double number = 0;
    if (value && value->is_number() && !value->is_number_float())
        return formatToTwoDecimals(value);
    if (value && value->is_number_float() && std::isfinite(value->get<double>()))
        return fixedDecimals(value->get<double>(), 2);
    if (value && value->is_string() && rvd::readDecimal(fromStd(value->get<std::string>()), number))
        return fixedDecimals(number, 2);
    return QStringLiteral("0.00");
}

QString formatToThreeDecimals(const Json *value) {
    return rvd::formatDecimals(value, 3);
}

QString shownAsSent(const Json *value, const QString &absent) {
    if (!value || value->is_null())
        return absent;
    if (value->is_string())
        return fromStd(value->get<std::string>());
    if (value->is_number_unsigned())
        return QString::number(value->get<quint64>());
    if (value->is_number_integer())
        return QString::number(value->get<qint64>());
    if (value->is_number_float()) {
        const double number = value->get<double>();
        std::array<char, 64> buffer{};
        const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
        QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
        // A real number keeps at least one decimal, so 12.0 never reads as the integer 12.
        if (std::isfinite(number) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
            text += QStringLiteral(".0");
        return text;
    }
    return fromStd(value->dump());
}

bool shownAsSentIs(const Json *value, std::string_view text) {
    if (!value || value->is_null())
        return text.empty();
    if (value->is_string())
        return std::string_view(value->get_ref<const std::string &>()) == text;
    // Numbers are compared in written form, so 12.0 matches "12.0" but not "12".
    return shownAsSent(value) == QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString formatPercentTwoDecimals(const Json *value) {
    return formatToTwoDecimals(value) + QLatin1Char('%');
}

// An empty string is not absent: it gives a bare "%".
QString formatPercentAsSent(const Json *value) {
    return shownAsSent(value, QStringLiteral("0.0")) + QLatin1Char('%');
}

qint64 documentNumberKey(const QString &documentNumber) {
    qint64 number = 0;
    bool anyDigit = false;
    for (const QChar c : documentNumber) {
        // Letters and separators are skipped without ending the number, so "A1-20" gives 120.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            continue;
        anyDigit = true;
        const int digit = c.unicode() - '0';
        // Checked before multiplying, as signed overflow is undefined. With 922337203685477580
        // read so far, a next digit of 7 still fits and an 8 gives 0.
        if (number > (std::numeric_limits<qint64>::max() - digit) / 10)
            return 0;
        number = number * 10 + digit;
    }
    return anyDigit ? number : 0;
}

} // namespace vantro
