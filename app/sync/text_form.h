// The text form of a value in a back-end form or log line:
//   text unchanged; whole number in decimal; real number as the shortest text that reads back to
//   the same number, with ".0" when whole and the exponent form only below 1e-6 or from 1e21 up
//   (1e-7, 1e+21); truth value "true"/"false"; date-time "yyyy-MM-dd HH:mm:ss.zzz" in its own
//   time, with "Z" for UTC; list "[a, b]"; a missing value "null".
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <concepts>
#include <optional>
#include <vector>

namespace vantro {

inline QString textForm(const QString &text) {
    return text;
}
QString textForm(qint64 number);
inline QString textForm(int number) {
    return textForm(qint64(number));
}
QString textForm(double number);
QString textForm(const QDateTime &dateTime);
inline QString textForm(std::nullopt_t) {
    return QStringLiteral("null");
}

// Only a real bool: keeps pointers and integers from picking this overload.
template <class T>
requires std::same_as<T, bool> QString textForm(T value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

template <class T> QString textForm(const std::optional<T> &value) {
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
