/*
 * Masks credential values in a body on its way to the log, then shortens it. One key list feeds
 * two patterns, each built once at first use, for JSON and for form text. Both replacements run on
 * the whole text before the cut, so the cut can't split a value ahead of its masking.
 */
#include "sync/log_redaction.h"

#include <QRegularExpression>

namespace vantro {

const QStringList &credentialKeys() {
    static const QStringList keys{QStringLiteral("password"), QStringLiteral("pin"),
                                  QStringLiteral("login_pin")};
    return keys;
}

namespace {
QString keyAlternatives() {
    QStringList escaped;
    for (const QString &key : credentialKeys())
        escaped.append(QRegularExpression::escape(key));
    return escaped.join(QLatin1Char('|'));
}

// "key": "value" (escapes inside the value allowed) or "key": bare-value.
const QRegularExpression &jsonPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"re(("(?:%1)"\s*:\s*)("(?:[^"\\]|\\.)*"?|[^,}\]\s]*))re").arg(keyAlternatives()),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// key=value in form text, at the start or after "&" (or "?" of an address).
const QRegularExpression &formPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"re((^|[&?])((?:%1)=)[^&]*)re").arg(keyAlternatives()),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}
} // namespace

QString redactedForLog(const QString &body) {
    QString text = body;
    text.replace(jsonPattern(), QStringLiteral("\\1\"***\""));
    text.replace(formPattern(), QStringLiteral("\\1\\2***"));
    if (text.size() > kMaxLoggedBodyLength) {
        // Counted after the masking and before the cut.
        const qsizetype total = text.size();
        qsizetype keep = kMaxLoggedBodyLength;
        // With a high surrogate at index 3999, 3999 units are kept, since cutting between the
        // halves of a pair would leave a broken character.
        if (text.at(keep - 1).isHighSurrogate())
            --keep;
        text.truncate(keep);
        text += QStringLiteral("... (cut, %1 characters in all)").arg(total);
    }
    return text;
}

} // namespace vantro
