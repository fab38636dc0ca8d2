// Readable form of an ESC/POS stream for golden tests: the commands the slips use become tokens,
// LF a line break, printable ASCII itself, and every other byte {xNN}. The goldens hold no "{" in
// their texts, so the form is unambiguous for them.
#pragma once

#include <QByteArray>
#include <QString>

namespace vantro::test {

inline QString escposText(const QByteArray &bytes) {
    QString out;
    const auto at = [&](qsizetype i) { return i < bytes.size() ? quint8(bytes[i]) : -1; };
    for (qsizetype i = 0; i < bytes.size();) {
        const int b = at(i);
        if (b == 27 && at(i + 1) == 64) {
            out += QStringLiteral("{init}");
            i += 2;
        } else if (b == 27 && (at(i + 1) == 97 || at(i + 1) == 69) && at(i + 2) >= 0) {
            out += QStringLiteral("{%1 %2}").arg(at(i + 1) == 97 ? "align" : "bold").arg(at(i + 2));
            i += 3;
        } else if (b == 29 && at(i + 1) == 33 && at(i + 2) >= 0) {
            out += QStringLiteral("{size %1}").arg(at(i + 2));
            i += 3;
        } else if (b == 29 && at(i + 1) == 86 && at(i + 2) == 66 && at(i + 3) == 0) {
            out += QStringLiteral("{cut}");
            i += 4;
        } else if (b == 27 && at(i + 1) == 112 && at(i + 2) == 0 && at(i + 3) == 50 && at(i + 4) == 50) {
            out += QStringLiteral("{drawer}");
            i += 5;
        } else if (b == 10) {
            out += QLatin1Char('\n');
            ++i;
        } else if (b >= 32 && b < 127) {
            out += QLatin1Char(char(b));
            ++i;
        } else {
            out += QStringLiteral("{x%1}").arg(b, 2, 16, QLatin1Char('0'));
            ++i;
        }
    }
    return out;
}

// How often needle occurs in bytes (overlaps not counted).
inline int countOf(const QByteArray &bytes, const QByteArray &needle) {
    return int(bytes.count(needle));
}

} // namespace vantro::test
