// The text form of a value in a back-end form or log line:
//   text unchanged; whole number in decimal; real number as the shortest text that reads back to
//   the same number, with ".0" when whole and the exponent form only below 1e-6 or from 1e21 up
//   (1e-7, 1e+21); truth value "true"/"false"; date-time "yyyy-MM-dd HH:mm:ss.zzz", a local time as
//   it is and any other (UTC, a fixed offset, a named zone, Qt's UTC zone) as the same instant in
//   UTC followed by "Z"; list "[a, b]"; a missing value "null".
#pragma once

#include "models/optional_number.h"
#include "models/optional_text.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <concepts>
#include <optional>
#include <type_traits>
#include <vector>

namespace vantro {

inline QString textForm(const QString &text) {
    return text;
}
QString textForm(qint64 number);
QString textForm(quint64 number);

// Every integer type (not bool, not the character types) in decimal.
template <class T>
requires std::integral<T> &&
    (!std::same_as<T, bool>)&&(!std::same_as<T, char>)&&(!std::same_as<T, char16_t>)&&(
        !std::same_as<
            T, char32_t>)&&(!std::same_as<T, wchar_t>)&&(!std::same_as<T, qint64>)&&(!std::same_as<T,
                                                                                                   quint64>)
        QString textForm(T number) {
    if constexpr (std::is_signed_v<T>)
        return textForm(qint64(number));
    else
        return textForm(quint64(number));
}
QString textForm(double number);
// The text form of number written as ASCII into out, without allocating; gives its length.
inline constexpr int kMaxDoubleTextForm = 32;
int writeTextForm(double number, char (&out)[kMaxDoubleTextForm]);
QString textForm(const QDateTime &dateTime);
inline QString textForm(std::nullopt_t) {
    return QStringLiteral("null");
}

// Only a real bool: keeps pointers and integers from picking this overload.
template <class T>
requires std::same_as<T, bool> QString textForm(T value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Lists and optionals nest (a list of optional texts, an optional list), so all are declared first.
template <class T> QString textForm(const QList<T> &list);
template <class T> QString textForm(const std::vector<T> &list);
template <class T> QString textForm(const std::optional<T> &value);

template <class T> QString textForm(const std::optional<T> &value) {
    return value ? textForm(*value) : QStringLiteral("null");
}
inline QString textForm(const OptionalText &value) {
    return value ? *value : QStringLiteral("null");
}
template <class T> QString textForm(const OptionalNumber<T> &value) {
    return value ? textForm(*value) : QStringLiteral("null");
}

template <class Range> QString listTextForm(const Range &items) {
    QString text = QStringLiteral("[");
    bool first = true;
    for (const auto &item : items) {
        if (!first)
            text += QStringLiteral(", ");
        first = false;
        text += textForm(item);
    }
    return text + QLatin1Char(']');
}

template <class T> QString textForm(const QList<T> &list) {
    return listTextForm(list);
}
template <class T> QString textForm(const std::vector<T> &list) {
    return listTextForm(list);
}

} // namespace vantro
