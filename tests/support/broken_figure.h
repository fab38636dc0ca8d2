// A figure as the screens must never show it, whatever a record read from the back end or a box
// held: not a number, infinite, in exponent form, or beyond what money or a count holds (ten
// digits before the point).
#pragma once

#include <QRegularExpression>
#include <QString>

namespace vantro::test {

inline bool brokenFigure(const QString &text) {
    static const QRegularExpression broken(QStringLiteral("nan|inf|\\de[+-]?\\d|\\d{10}"),
                                           QRegularExpression::CaseInsensitiveOption);
    return text.contains(broken);
}

} // namespace vantro::test
