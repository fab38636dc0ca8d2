// Strict UTF-8: text from outside (a channel message, a tool's output) is either valid UTF-8 or
// rejected as a whole, never patched with replacement characters.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <optional>

namespace vantro {

inline std::optional<QString> decodeUtf8Strict(const QByteArray &bytes) {
    // Keep a leading byte-order mark as a character: the text must come back exactly as sent.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace vantro
