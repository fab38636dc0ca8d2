/*
 * Turns text fields into one form body in list order, keeping duplicates and empty values;
 * formEncode() passes keys and values alike through formEncodeComponent(), so the only bare "&"
 * and "=" are its separators.
 */
#include "net/form_encoder.h"

namespace vantro {

QByteArray formEncodeComponent(const QString &text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        // Unsigned, so that a UTF-8 byte above 0x7F still gives hex indexes 0 to 15: "é" is C3 A9
        // and becomes %C3%A9.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            out.append(char(byte));
        } else if (byte == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(hex[byte >> 4]);
            out.append(hex[byte & 0xF]);
        }
    }
    return out;
}

QByteArray formEncode(const FormFields &fields) {
    QByteArray body;
    for (const auto &[key, value] : fields) {
        if (!body.isEmpty())
            body.append('&');
        body.append(formEncodeComponent(key));
        body.append('=');
        body.append(formEncodeComponent(value));
    }
    return body;
}

} // namespace vantro
