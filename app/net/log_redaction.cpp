#include "net/log_redaction.h"

#include "net/http_client.h"

#include <QRegularExpression>

namespace vantro {

const QStringList &credentialKeys() {
    static const QStringList keys{QStringLiteral("password"), QStringLiteral("pin"), QStringLiteral("pins"),
                                  QStringLiteral("login_pin"), QStringLiteral("manager_pin")};
    return keys;
}

namespace {

// Enough past the cut for every masked value and escaped break that the kept part can hold.
constexpr qsizetype kRedactionMargin = kMaxLoggedBodyLength;

QString keyAlternatives() {
    QStringList escaped;
    for (const QString &key : credentialKeys())
        escaped.append(QRegularExpression::escape(key));
    return escaped.join(QLatin1Char('|'));
}

// "key" followed by ":" — the value is measured by hand, since it may be of any JSON kind.
const QRegularExpression &jsonKeyPattern() {
    static const QRegularExpression pattern(QStringLiteral(R"re("(?:%1)"\s*:\s*)re").arg(keyAlternatives()),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// key=value in form text, at the start, after "&", "?" (of an address) or a line break.
const QRegularExpression &formPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"re((^|[&?\r\n])((?:%1)=)[^&\r\n]*)re").arg(keyAlternatives()),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The end of the JSON string that opens at `from` (just past its closing quote, or the end).
qsizetype redactionStringEnd(const QString &text, qsizetype from) {
    for (qsizetype i = from + 1; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\'))
            ++i;
        else if (text.at(i) == QLatin1Char('"'))
            return i + 1;
    }
    return text.size();
}

// The end of the JSON value that starts at `from`: a string, a list or an object (to its matching
// close), or a bare number or word. A value cut off by the end of the text runs to the end.
qsizetype redactionValueEnd(const QString &text, qsizetype from) {
    if (from >= text.size())
        return from;
    const QChar first = text.at(from);
    if (first == QLatin1Char('"'))
        return redactionStringEnd(text, from);
    if (first == QLatin1Char('[') || first == QLatin1Char('{')) {
        int depth = 0;
        for (qsizetype i = from; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('"')) {
                i = redactionStringEnd(text, i) - 1;
            } else if (c == QLatin1Char('[') || c == QLatin1Char('{')) {
                ++depth;
            } else if (c == QLatin1Char(']') || c == QLatin1Char('}')) {
                if (--depth == 0)
                    return i + 1;
            }
        }
        return text.size();
    }
    qsizetype i = from;
    while (i < text.size() && !text.at(i).isSpace() && text.at(i) != QLatin1Char(',') &&
           text.at(i) != QLatin1Char('}') && text.at(i) != QLatin1Char(']'))
        ++i;
    return i;
}

QString maskJsonValues(const QString &text) {
    QString out;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator matches = jsonKeyPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart() < copied)
            continue; // inside a value already masked
        const qsizetype valueStart = match.capturedEnd();
        out += QStringView(text).mid(copied, valueStart - copied);
        out += QStringLiteral("\"***\"");
        copied = redactionValueEnd(text, valueStart);
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

QString escapeLineBreaks(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case 0x85:
        case 0x2028:
        case 0x2029:
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Redacts the start of `text` (the first `looked` characters); cuts and adds the note when that
// start was not all of the body or the result is too long.
QString redactedStart(const QString &text, bool whole, const QString &note) {
    QString out = maskJsonValues(text);
    out.replace(formPattern(), QStringLiteral("\\1\\2***"));
    out = escapeLineBreaks(out);
    if (out.size() <= kMaxLoggedBodyLength && whole)
        return out;
    qsizetype keep = qMin(out.size(), kMaxLoggedBodyLength);
    if (keep > 0 && out.at(keep - 1).isHighSurrogate())
        --keep;
    out.truncate(keep);
    return out + note;
}

} // namespace

QString redactedForLog(const QString &body) {
    // Cut first (with a margin), then redact only what may be shown: a 60 MB answer must not hold
    // up the event loop.
    const qsizetype looked = qMin(body.size(), kMaxLoggedBodyLength + kRedactionMargin);
    return redactedStart(body.left(looked), looked == body.size(),
                         QStringLiteral("... (cut, %1 characters in all)").arg(body.size()));
}

QString redactedForLog(const QByteArray &bytes, const QString &contentType) {
    // No character takes more than four bytes, so this start holds every character looked at.
    const qsizetype looked = qMin(bytes.size(), (kMaxLoggedBodyLength + kRedactionMargin) * 4);
    if (looked == bytes.size())
        return redactedForLog(decodeBodyText(bytes, contentType));
    QString start = decodeBodyText(bytes.left(looked), contentType);
    start.truncate(kMaxLoggedBodyLength + kRedactionMargin);
    return redactedStart(start, false, QStringLiteral("... (cut, %1 bytes in all)").arg(bytes.size()));
}

} // namespace vantro
