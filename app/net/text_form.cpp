#include "net/text_form.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vantro {

QString textForm(qint64 number) {
    return QString::number(number);
}

QString textForm(quint64 number) {
    return QString::number(number);
}

QString textForm(double number) {
    if (std::isnan(number))
        return QStringLiteral("NaN");
    if (std::isinf(number))
        return number < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    if (number == 0)
        return std::signbit(number) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // The shortest digits that read back to the same double, as d.ddde±x.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const auto ePos = scientific.find('e');
    std::string mantissa = scientific.substr(0, ePos);
    const int exponent = std::stoi(scientific.substr(ePos + 1));

    std::string sign;
    if (mantissa.front() == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::string digits = mantissa;
    if (const auto dot = digits.find('.'); dot != std::string::npos)
        digits.erase(dot, 1);

    std::string text;
    if (exponent < -6 || exponent >= 21) {
        text = digits.substr(0, 1);
        if (digits.size() > 1)
            text += '.' + digits.substr(1);
        text += 'e';
        text += exponent < 0 ? '-' : '+';
        text += std::to_string(std::abs(exponent));
    } else if (exponent < 0) {
        text = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else {
        const auto intDigits = size_t(exponent) + 1;
        if (digits.size() <= intDigits)
            text = digits + std::string(intDigits - digits.size(), '0') + ".0";
        else
            text = digits.substr(0, intDigits) + '.' + digits.substr(intDigits);
    }
    return QString::fromStdString(sign + text);
}

QString textForm(const QDateTime &dateTime) {
    if (!dateTime.isValid())
        return QStringLiteral("null");
    // Only a local time is written as it is; a time in any zone is the same instant in UTC.
    const bool utc = dateTime.timeSpec() != Qt::LocalTime;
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
