/*
 * Writes QVariant values as tagged bytes and reads them back, and builds method calls and answers
 * from such values. Encoding appends to one QByteArray through writeValue(), which calls itself
 * for the contents of lists and maps. Decoding runs a Reader over the message: its position only
 * moves forward, and its depth and estimated memory cost are checked as it goes. The public decode
 * functions read their parts in the order they were written and then call expectEnd(), so
 * left-over bytes are refused. Failures leave as exceptions, TypeError when encoding and
 * FormatError when decoding.
 */
#include "platform/channels/method_codec.h"

#include "platform/errors.h"
#include "platform/utf8.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtEndian>
#include <cstring>
#include <limits>

namespace vantro {

namespace {

// These numbers are the type bytes in the message, so changing one breaks the exchange with a side
// that still uses the old value. A byte not listed here, such as 5, is refused by Reader::value().
enum Type : quint8 {
    Null = 0,
    True = 1,
    False = 2,
    Int32 = 3,
    Int64 = 4,
    Float64 = 6,
    String = 7,
    Bytes = 8,
    List = 12,
    Map = 13,
};

template <typename T> void writeFixed(QByteArray &out, T value) {
    char raw[sizeof(T)];
    qToLittleEndian(value, raw);
    out.append(raw, sizeof(T));
}

// The first byte is either the size itself or a marker for the width that follows. 253 becomes the
// single byte 253, 254 becomes 254 254 0, and 65536 becomes 255 0 0 1 0. Reader::size() is the
// counterpart.
void writeSize(QByteArray &out, qsizetype size) {
    if (size < 254) {
        out.append(char(size));
    } else if (size <= 0xffff) {
        out.append(char(254));
        writeFixed<quint16>(out, quint16(size));
    } else {
        out.append(char(255));
        writeFixed<quint32>(out, quint32(size));
    }
}

// The size counts bytes, not characters: callers pass text already converted to UTF-8, where "é"
// counts as 2.
void writeBytes(QByteArray &out, Type type, const QByteArray &bytes) {
    out.append(char(type));
    writeSize(out, bytes.size());
    out.append(bytes);
}

// 2147483647 still goes out as an int32, five bytes with its type; 2147483648 needs an int64 and
// takes nine.
void writeInteger(QByteArray &out, qint64 value) {
    if (value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max()) {
        out.append(char(Int32));
        writeFixed<qint32>(out, qint32(value));
    } else {
        out.append(char(Int64));
        writeFixed<qint64>(out, value);
    }
}

// Container levels around the value being written; the top-level value is at 0.
void writeValue(QByteArray &out, const QVariant &value, int depth = 0);

// Entering a list or map: one more level than the other side will read is refused here already.
int enterContainer(int depth) {
    // A top-level list enters at depth 0, so the 64th nested container enters at depth 63 and
    // passes, while the 65th arrives with depth 64 and is refused.
    if (depth >= maxNestingDepth)
        throw TypeError(QStringLiteral("Values nested more than ") + QString::number(maxNestingDepth) +
                        QStringLiteral(" deep cannot be sent over a channel"));
    return depth + 1;
}

void writeValue(QByteArray &out, const QVariant &value, int depth) {
    const int type = value.typeId();
    switch (type) {
    // An invalid QVariant and a nullptr both become null, and both come back as an invalid
    // QVariant.
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        out.append(char(Null));
        return;
    case QMetaType::Bool:
        out.append(char(value.toBool() ? True : False));
        return;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        writeInteger(out, value.toLongLong());
        return;
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const quint64 u = value.toULongLong();
        // The format has no unsigned integers, so anything above 9223372036854775807 is refused;
        // the cast below would turn it negative.
        if (u > quint64(std::numeric_limits<qint64>::max()))
            throw TypeError(QStringLiteral("Integer too large for the channel: ") + QString::number(u));
        writeInteger(out, qint64(u));
        return;
    }
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = value.toDouble();
        quint64 bits;
        // The bit pattern is copied, not converted, so negative zero and the payload of a NaN are
        // kept. A float has been widened to double by then, which is exact.
        std::memcpy(&bits, &d, sizeof bits);
        out.append(char(Float64));
        writeFixed<quint64>(out, bits);
        return;
    }
    case QMetaType::QString:
        writeBytes(out, String, value.toString().toUtf8());
        return;
    case QMetaType::QByteArray:
        writeBytes(out, Bytes, value.toByteArray());
        return;
    case QMetaType::QStringList: {
        // Called for the check alone: the list counts as a level, but its strings cannot nest
        // further, so the returned depth is not needed.
        enterContainer(depth);
        const QStringList list = value.toStringList();
        out.append(char(List));
        writeSize(out, list.size());
        for (const QString &s : list)
            writeBytes(out, String, s.toUtf8());
        return;
    }
    case QMetaType::QVariantList: {
        const int inner = enterContainer(depth);
        const QVariantList list = value.toList();
        out.append(char(List));
        writeSize(out, list.size());
        for (const QVariant &v : list)
            writeValue(out, v, inner);
        return;
    }
    case QMetaType::QVariantMap: {
        const int inner = enterContainer(depth);
        const QVariantMap map = value.toMap();
        out.append(char(Map));
        writeSize(out, map.size());
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            writeBytes(out, String, it.key().toUtf8());
            writeValue(out, it.value(), inner);
        }
        return;
    }
    default:
        break;
    }
    // The id of a custom type is assigned at run time, so it cannot be a case label in the switch
    // above.
    if (type == qMetaTypeId<AnyKeyMap>()) {
        const int inner = enterContainer(depth);
        const AnyKeyMap map = value.value<AnyKeyMap>();
        out.append(char(Map));
        writeSize(out, map.entries.size());
        for (const auto &[key, v] : map.entries) {
            // Keys are full values here and may be containers themselves, so they count towards
            // the nesting limit just as the mapped values do.
            writeValue(out, key, inner);
            writeValue(out, v, inner);
        }
        return;
    }
    throw TypeError(QStringLiteral("A value of type ") + QString::fromLatin1(value.typeName()) +
                    QStringLiteral(" cannot be sent over a channel"));
}

// What decoded values cost in memory, estimated: a list slot or value is a QVariant, a map entry a
// key and a value held twice while the map is built plus the map's node, text two bytes a byte.
constexpr qsizetype valueCost = qsizetype(sizeof(QVariant));
// Where a QVariant takes 32 bytes, one entry is charged 4 * 32 + 32 = 160 bytes.
constexpr qsizetype mapEntryCost = 4 * valueCost + 32;
constexpr qsizetype allocationCost = 32;

// Reads one message; every read checks the bytes left, so a short or forged size never reads past
// the end. Nesting and the decoded size are bounded (maxNestingDepth, maxDecodedBytes).
class Reader {
public:
    // Keeps a reference, not a copy, so the byte array must outlive the reader.
    explicit Reader(const QByteArray &bytes)
        : m_bytes(bytes) {}

    bool atEnd() const { return m_pos == m_bytes.size(); }

    void expectEnd() const {
        if (!atEnd())
            throw FormatError(QStringLiteral("Unexpected bytes after the message"));
    }

    quint8 byte() {
        need(1);
        return quint8(m_bytes[m_pos++]);
    }

    // The bytes are read through a pointer that need not be aligned for T, which qFromLittleEndian
    // allows.
    template <typename T> T fixed() {
        need(sizeof(T));
        const T value = qFromLittleEndian<T>(m_bytes.constData() + m_pos);
        m_pos += sizeof(T);
        return value;
    }

    // Longer forms than necessary are accepted: 254 5 0 reads as 5, the same as the single byte 5.
    // The result is only a claim by the sender, so callers pass it to need() before using it.
    qsizetype size() {
        const quint8 first = byte();
        if (first < 254)
            return first;
        if (first == 254)
            return fixed<quint16>();
        return qsizetype(fixed<quint32>());
    }

    QByteArray bytes(qsizetype count) {
        need(count);
        const QByteArray part = m_bytes.mid(m_pos, count);
        m_pos += count;
        return part;
    }

    QString string() {
        const qsizetype length = size();
        need(length);
        // Ten bytes of text are charged 2 * 10 + 32 = 52, before the text is decoded.
        charge(2 * length + allocationCost);
        const std::optional<QString> text = decodeUtf8Strict(bytes(length));
        if (!text)
            throw FormatError(QStringLiteral("A string on the channel is not valid UTF-8"));
        return *text;
    }

    // Reads one value with everything inside it, calling itself for list items, map keys and map
    // values. The position ends just after the value, which lets callers read several in a row.
    QVariant value() {
        const quint8 type = byte();
        switch (type) {
        case Null:
            return {};
        case True:
            return true;
        case False:
            return false;
        case Int32:
            return int(fixed<qint32>());
        case Int64:
            return qlonglong(fixed<qint64>());
        case Float64: {
            const quint64 bits = fixed<quint64>();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        case String:
            return string();
        case Bytes: {
            const qsizetype count = size();
            need(count);
            charge(count + allocationCost);
            return bytes(count);
        }
        case List: {
            const Level level(m_depth);
            // Every value takes at least one byte, so a count beyond the bytes left is forged.
            const qsizetype count = size();
            need(count);
            // Small messages can decode to much more: 1000 nulls take 1003 bytes as a list, but
            // with a 32-byte QVariant they are charged 1000 * 32 + 32 = 32032.
            charge(count * valueCost + allocationCost);
            QVariantList list;
            list.reserve(count);
            for (qsizetype i = 0; i < count; ++i)
                list.append(value());
            return list;
        }
        case Map: {
            const Level level(m_depth);
            const qsizetype count = size();
            // A pair takes at least two bytes, one for the key and one for the value.
            need(2 * count);
            charge(count * mapEntryCost + allocationCost);
            AnyKeyMap entries;
            entries.entries.reserve(count);
            // Stays true for an empty map, which therefore decodes to a QVariantMap. One key of
            // another type, null included, makes the whole map an AnyKeyMap.
            bool stringKeys = true;
            for (qsizetype i = 0; i < count; ++i) {
                QVariant key = value();
                // The key's type has to be looked at before the next line moves the key away.
                stringKeys = stringKeys && key.typeId() == QMetaType::QString;
                entries.entries.append({std::move(key), value()});
            }
            if (!stringKeys)
                return QVariant::fromValue(entries);
            QVariantMap map;
            // A repeated key keeps its last value: the pairs a=1, a=2 give a map with a=2. An
            // AnyKeyMap keeps both pairs in the order received.
            for (const auto &[key, v] : entries.entries)
                map.insert(key.toString(), v);
            return map;
        }
        default:
            throw FormatError(QStringLiteral("Unknown value type on the channel: ") + QString::number(type));
        }
    }

private:
    // One list or map level for as long as it lives.
    class Level {
    public:
        // Uses the same limit as enterContainer(), so whatever depth the encoder lets through can
        // be read back. The check comes before the increment: when it throws, the destructor does
        // not run, and the depth is still right.
        explicit Level(int &depth)
            : m_depth(depth) {
            if (m_depth >= maxNestingDepth)
                throw FormatError(QStringLiteral("Channel message nested more than ") +
                                  QString::number(maxNestingDepth) + QStringLiteral(" deep"));
            ++m_depth;
        }
        ~Level() { --m_depth; }
        Level(const Level &) = delete;
        Level &operator=(const Level &) = delete;

    private:
        int &m_depth;
    };

    // Compares with the bytes left instead of adding count to the position, which could overflow
    // for a huge count. A negative count is refused as well.
    void need(qsizetype count) const {
        if (count < 0 || m_bytes.size() - m_pos < count)
            throw FormatError(QStringLiteral("Channel message ends too early"));
    }

    // Checked before the memory is taken, so a refused message never gets to allocate it.
    void charge(qsizetype cost) {
        // A running total for the whole message that is not reduced when a value is complete, so
        // many small values reach the limit just as one large value does. Exactly 67108864 still
        // passes.
        m_decoded += cost;
        if (m_decoded > maxDecodedBytes)
            throw FormatError(QStringLiteral("Channel message decodes to more than ") +
                              QString::number(maxDecodedBytes >> 20) + QStringLiteral(" MiB"));
    }

    const QByteArray &m_bytes;
    // Stays between 0 and the message size, because each advance follows a need() for the same
    // number of bytes.
    qsizetype m_pos = 0;
    int m_depth = 0;
    qsizetype m_decoded = 0;
};

} // namespace

MethodResponse MethodResponse::success(QVariant value) {
    MethodResponse r;
    r.kind = Kind::Success;
    r.value = std::move(value);
    return r;
}

MethodResponse MethodResponse::error(QString code, QString message, QVariant details) {
    MethodResponse r;
    r.kind = Kind::Error;
    r.code = std::move(code);
    r.message = std::move(message);
    r.details = std::move(details);
    return r;
}

QByteArray encodeValue(const QVariant &value) {
    QByteArray out;
    writeValue(out, value);
    return out;
}

QVariant decodeValue(const QByteArray &bytes) {
    Reader reader(bytes);
    QVariant value = reader.value();
    reader.expectEnd();
    return value;
}

QByteArray encodeMethodCall(const MethodCall &call) {
    QByteArray out;
    // The method "open" without an argument becomes 7 4, the four letters and a 0 for the null
    // argument.
    writeBytes(out, String, call.method.toUtf8());
    writeValue(out, call.arguments);
    return out;
}

MethodCall decodeMethodCall(const QByteArray &bytes) {
    Reader reader(bytes);
    MethodCall call;
    // The type byte is consumed here, so string() can go on with the size.
    if (reader.byte() != String)
        throw FormatError(QStringLiteral("A method call must start with the method name"));
    call.method = reader.string();
    call.arguments = reader.value();
    reader.expectEnd();
    return call;
}

QByteArray encodeSuccess(const QVariant &value) {
    // The leading 0 keeps even a null result from being empty: it is sent as 0 0, while no bytes
    // at all would mean not implemented.
    QByteArray out(1, char(0));
    writeValue(out, value);
    return out;
}

QByteArray encodeError(const QString &code, const QString &message, const QVariant &details) {
    QByteArray out(1, char(1));
    writeBytes(out, String, code.toUtf8());
    // A null message is sent as null and an empty one as a string of size 0, so the two stay
    // distinct in the bytes. Code "X" with a null message and null details gives 1 7 1 88 0 0.
    if (message.isNull())
        out.append(char(Null));
    else
        writeBytes(out, String, message.toUtf8());
    writeValue(out, details);
    return out;
}

MethodResponse decodeResponse(const QByteArray &bytes) {
    if (bytes.isEmpty())
        return MethodResponse::notImplemented();
    Reader reader(bytes);
    const quint8 envelope = reader.byte();
    if (envelope == 0) {
        QVariant value = reader.value();
        reader.expectEnd();
        return MethodResponse::success(std::move(value));
    }
    if (envelope != 1)
        throw FormatError(QStringLiteral("Unknown answer envelope on the channel"));
    // Separate statements fix the order of the reads, which must match encodeError().
    const QVariant code = reader.value();
    const QVariant message = reader.value();
    QVariant details = reader.value();
    reader.expectEnd();
    // A null message is an invalid QVariant and passes, then turns into a null QString below. A
    // null code is refused.
    if (code.typeId() != QMetaType::QString || (message.isValid() && message.typeId() != QMetaType::QString))
        throw FormatError(QStringLiteral("An error answer needs a text code and message"));
    return MethodResponse::error(code.toString(), message.toString(), std::move(details));
}

} // namespace vantro
