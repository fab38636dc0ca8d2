/*
 * Turns database values into bytes and back. The writer visits a value, puts down one type byte
 * and then the payload in little-endian order, and goes through itself again for the elements of
 * mixed lists and maps; records are handed to the adapter the registry finds. The reader takes the
 * type byte, picks the matching decoding and throws when bytes are missing or malformed. A second,
 * quicker path steps over simple values without building them and answers false instead of
 * throwing. Writer and reader must agree on type bytes, field order and nesting depth, so a change
 * to one needs the same change in the other.
 */
#include "db/binary_io.h"

#include "db/box_format.h"
#include "db/local_time.h"
#include "db/type_adapter.h"
#include "platform/errors.h"

#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>

namespace vantro::db {

namespace {

// Lists of values of varying size grow as they are read; a count from the file reserves no more
// than this many elements up front, so nested counts cannot multiply into a huge allocation.
constexpr qsizetype maxReserve = 4096;

// Tests eight bytes at once: the mask picks the top bit of each byte, which ASCII leaves clear, so
// byte order does not matter. The memcpy lets the data start at an unaligned address.
bool isAscii(const char *data, qsizetype size) {
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        if (word & 0x8080808080808080ULL)
            return false;
    }
    // The last zero to seven bytes are tested singly, since loading a whole word there would read
    // past the end.
    for (; i < size; ++i) {
        if (static_cast<unsigned char>(data[i]) & 0x80)
            return false;
    }
    return true;
}

// When this holds, the text's UTF-8 length equals its number of UTF-16 units, which writeText
// relies on for its length prefix.
bool isAscii(const QString &text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// The length of the strict UTF-8 sequence (no overlong forms, no surrogates, nothing above
// U+10FFFF) that starts at s[i], or 0 when it is malformed.
inline int utf8SequenceLength(const unsigned char *s, qsizetype size, qsizetype i) {
    // The bound is tested before the byte is read, so a sequence cut off by the end of the data
    // counts as malformed.
    auto cont = [&](qsizetype at) { return at < size && (s[at] & 0xC0) == 0x80; };
    const unsigned char b = s[i];
    if (b < 0x80)
        return 1;
    // Lead bytes start at 0xC2 because 0xC0 and 0xC1 could only spell characters below 0x80 in two
    // bytes. A stray continuation byte (0x80 to 0xBF) matches no range and ends at the final 0.
    if (b >= 0xC2 && b <= 0xDF)
        return cont(i + 1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (!cont(i + 1) || !cont(i + 2))
            return 0;
        const unsigned char b1 = s[i + 1];
        // After 0xE0 a second byte below 0xA0 would spell a character under U+0800, which fits in
        // two bytes; after 0xED one above 0x9F would spell a surrogate.
        return (b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 > 0x9F) ? 0 : 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3))
            return 0;
        const unsigned char b1 = s[i + 1];
        // After 0xF0 a second byte below 0x90 would spell a character under U+10000, and after
        // 0xF4 one above 0x8F would pass U+10FFFF.
        return (b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 > 0x8F) ? 0 : 4;
    }
    return 0;
}

// Strict UTF-8 to UTF-16. Returns false on any malformed sequence.
bool decodeUtf8(const unsigned char *s, qsizetype size, QString &out) {
    // One UTF-16 unit per input byte is always enough: even a four-byte sequence gives just two
    // units. The surplus is cut off at the end; after a false return the content must not be used.
    out = QString(size, Qt::Uninitialized);
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
    qsizetype n = 0;
    qsizetype i = 0;
    while (i < size) {
        const unsigned char b = s[i];
        switch (utf8SequenceLength(s, size, i)) {
        case 1:
            d[n++] = b;
            i += 1;
            break;
        case 2:
            // Example: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
            d[n++] = char16_t(((b & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
            break;
        case 3:
            // Example: E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
            d[n++] = char16_t(((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
            i += 3;
            break;
        case 4: {
            const char32_t cp = (char32_t(b & 0x07) << 18) | (char32_t(s[i + 1] & 0x3F) << 12) |
                                (char32_t(s[i + 2] & 0x3F) << 6) | char32_t(s[i + 3] & 0x3F);
            // Characters from U+10000 up do not fit in one UTF-16 unit and become a surrogate
            // pair, high half first.
            d[n++] = QChar::highSurrogate(cp);
            d[n++] = QChar::lowSurrogate(cp);
            i += 4;
            break;
        }
        default:
            return false;
        }
    }
    out.truncate(n);
    return true;
}

// Whether decodeUtf8 takes the bytes, without decoding them.
bool isValidUtf8(const unsigned char *s, qsizetype size) {
    qsizetype i = 0;
    while (i < size) {
        // Runs of ASCII, eight bytes at a time.
        while (i + 8 <= size) {
            quint64 word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        // The eight-byte steps can end exactly at the end of the data; without this test the next
        // line would read one byte too far.
        if (i >= size)
            break;
        const int length = utf8SequenceLength(s, size, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// An optional sign followed by at least one ASCII digit. An empty text and a lone "-" are refused.
// The writer and the reader both apply this test.
bool isBigIntText(const QString &text) {
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    return true;
}

} // namespace

// ---- TextCache ----

// The slots come with the first text: most boxes a till opens are empty, and the slots cost more
// to make and free than a small box to read.
TextCache::TextCache() = default;

TextCache::~TextCache() = default;

// Returns a shared QString for bytes seen before, so repeated texts need no new allocation. Each
// slot holds one text and a newcomer with the same slot replaces it. The caller must have checked
// that the bytes are ASCII; texts over maxLength bypass the slots.
QString TextCache::asciiText(const char *data, qsizetype size) {
    if (size > maxLength)
        return QString::fromLatin1(data, size);
    // A multiplicative hash over eight bytes at a time.
    quint64 hash = quint64(size) * 0x9E3779B97F4A7C15ULL;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ULL;
        hash ^= hash >> 29;
    }
    if (i < size) {
        // The remaining bytes are padded with zeros to a full word. The size is already mixed into
        // the hash, so a text and the same text followed by zero bytes start from different seeds.
        quint64 word = 0;
        std::memcpy(&word, data + i, size_t(size - i));
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ULL;
        hash ^= hash >> 29;
    }
    if (!m_slots)
        m_slots = std::make_unique<Slot[]>(slotCount);
    Slot &slot = m_slots[hash % slotCount];
    // The hash comparison is a quick filter; the bytes themselves decide, so two texts with the
    // same hash are never mistaken for one another.
    if (slot.hash == hash && slot.text.size() == size && QLatin1StringView(data, size) == slot.text)
        return slot.text;
    slot.hash = hash;
    slot.text = QString::fromLatin1(data, size);
    return slot.text;
}

// ---- BinaryWriter ----

BinaryWriter::BinaryWriter(const TypeRegistry &registry)
    : m_registry(registry) {
    m_bytes.reserve(4096);
}

// Leaves the writer with an empty buffer. Offsets noted earlier for writeUint32At no longer apply,
// and the next write reserves room afresh.
QByteArray BinaryWriter::takeBytes() {
    return std::exchange(m_bytes, QByteArray());
}

// Makes room ahead of each write so that the buffer grows in large steps rather than once per
// small append. With 4000 bytes held and 200 to come, 4200 are needed, twice that is 8400, and the
// loop reserves 16384.
void BinaryWriter::reserveFor(qsizetype count) {
    const qsizetype needed = m_bytes.size() + count;
    if (needed <= m_bytes.capacity())
        return;
    // Grow to the smallest power of two not below twice the bytes needed.
    qsizetype capacity = 4096;
    while (capacity < 2 * needed)
        capacity *= 2;
    m_bytes.reserve(capacity);
}

void BinaryWriter::append(const char *data, qsizetype count) {
    reserveFor(count);
    m_bytes.append(data, count);
}

void BinaryWriter::writeByte(quint8 byte) {
    reserveFor(1);
    m_bytes.append(char(byte));
}

void BinaryWriter::writeUint32(quint32 value) {
    char buffer[4];
    qToLittleEndian(value, buffer);
    append(buffer, 4);
}

// Overwrites four bytes that were already written, so a caller can put down a placeholder and fill
// in a length once it is known. It never extends the buffer, and the range is asserted in debug
// builds only, so the caller must keep the offset valid.
void BinaryWriter::writeUint32At(qsizetype offset, quint32 value) {
    Q_ASSERT(offset >= 0 && offset + 4 <= m_bytes.size());
    qToLittleEndian(value, m_bytes.data() + offset);
}

// The bit pattern is copied into an integer so that the byte order can be fixed without changing
// the number.
void BinaryWriter::writeDouble(double value) {
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    char buffer[8];
    qToLittleEndian(bits, buffer);
    append(buffer, 8);
}

// The prefix counts UTF-8 bytes, not characters. For ASCII the two are equal, so the characters
// are narrowed straight into the buffer without a temporary array.
void BinaryWriter::writeText(const QString &text) {
    if (isAscii(text)) {
        writeUint32(quint32(text.size()));
        reserveFor(text.size());
        const qsizetype start = m_bytes.size();
        m_bytes.resize(start + text.size());
        char *out = m_bytes.data() + start;
        for (QChar c : text)
            *out++ = char(c.unicode());
        return;
    }
    // Here the length is known only after encoding: a single "é" is one UTF-16 unit but two bytes,
    // and the prefix must say 2.
    const QByteArray utf8 = text.toUtf8();
    writeUint32(quint32(utf8.size()));
    append(utf8.constData(), utf8.size());
}

void BinaryWriter::writeKey(const Key &key) {
    if (const quint32 *number = std::get_if<quint32>(&key)) {
        writeByte(format::IntegerKey);
        writeUint32(*number);
        return;
    }
    const QByteArray utf8 = std::get<QString>(key).toUtf8();
    // The length is stored in one byte, and the limit is on encoded bytes: 128 letters of two
    // bytes each make 256 and are refused. The check comes before the first byte of the key is
    // written.
    if (utf8.size() > format::kMaxTextKeyBytes)
        throw DbError(QStringLiteral("A text key can have at most 255 bytes."));
    writeByte(format::TextKey);
    writeByte(quint8(utf8.size()));
    append(utf8.constData(), utf8.size());
}

void BinaryWriter::writeRecord(const RecordPtr &record) {
    // A null record is written as the plain null type, so it reads back as an empty value and not
    // as a record.
    if (!record) {
        writeByte(format::NullType);
        return;
    }
    const Record &object = *record;
    const TypeAdapter *adapter = m_registry.findFor(object);
    if (!adapter) {
        throw DbError(QStringLiteral("Cannot write, unknown type: %1. Did you forget to register an adapter?")
                          .arg(QString::fromLatin1(typeid(object).name())));
    }
    // Record types share the type byte with the built-in ones and start at FirstRecordType; the
    // reader subtracts it again to find the adapter. The sum must therefore fit in one byte.
    writeByte(quint8(format::FirstRecordType + adapter->typeId()));
    adapter->write(*this, object);
}

void BinaryWriter::write(const Value &value) {
    // The reader's limit, counted the same way: one level per value, records and lists included.
    if (m_depth >= format::kMaxNestingDepth)
        throw DbError(
            QStringLiteral("Cannot write values nested more than %1 deep.").arg(format::kMaxNestingDepth));
    ++m_depth;
    // The destructor lowers the depth on an exception too, so a refused value does not leave the
    // writer counting a level too many.
    struct Leave {
        int &depth;
        ~Leave() { --depth; }
    } leave{m_depth};
    std::visit(
        [this](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                writeByte(format::NullType);
            } else if constexpr (std::is_same_v<T, qint64>) {
                writeByte(format::WholeNumberType);
                // Whole numbers are stored as doubles, which are exact up to 2^53 either side of
                // zero; 9007199254740993 is stored as 9007199254740992.
                writeDouble(double(v));
            } else if constexpr (std::is_same_v<T, double>) {
                writeByte(format::RealType);
                writeDouble(v);
            } else if constexpr (std::is_same_v<T, bool>) {
                writeByte(format::BoolType);
                writeByte(v ? 1 : 0);
            } else if constexpr (std::is_same_v<T, QString>) {
                writeByte(format::TextType);
                writeText(v);
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                writeByte(format::ByteListType);
                writeUint32(quint32(v.size()));
                append(v.constData(), v.size());
            } else if constexpr (std::is_same_v<T, std::vector<qint64>>) {
                writeByte(format::WholeNumberListType);
                writeUint32(quint32(v.size()));
                for (qint64 n : v)
                    writeDouble(double(n));
            } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                writeByte(format::RealListType);
                writeUint32(quint32(v.size()));
                for (double n : v)
                    writeDouble(n);
            } else if constexpr (std::is_same_v<T, HeldApart<std::vector<bool>>>) {
                writeByte(format::BoolListType);
                writeUint32(quint32(v.get().size()));
                for (bool b : v.get())
                    writeByte(b ? 1 : 0);
            } else if constexpr (std::is_same_v<T, QStringList>) {
                writeByte(format::TextListType);
                writeUint32(quint32(v.size()));
                for (const QString &text : v)
                    writeText(text);
            } else if constexpr (std::is_same_v<T, MixedList>) {
                writeByte(format::MixedListType);
                writeUint32(quint32(v.size()));
                for (const Value &element : v)
                    write(element);
            } else if constexpr (std::is_same_v<T, Map>) {
                writeByte(format::MapType);
                writeUint32(quint32(v.size()));
                // Entries go out in the order the map holds them, key before value. Keys are full
                // values with their own type byte, unlike box keys, which go through writeKey.
                for (const MapEntry &entry : v) {
                    write(entry.key);
                    write(entry.value);
                }
            } else if constexpr (std::is_same_v<T, HeldApart<RecordRefs>>) {
                const RecordRefs &refs = v.get();
                const QByteArray name = refs.boxName.toLatin1();
                if (name.size() > format::kMaxBoxNameBytes)
                    throw DbError(QStringLiteral("A box name can have at most 255 characters."));
                writeByte(format::RecordRefsType);
                // The key count comes before the box name and the keys after it; the reader takes
                // them in this order.
                writeUint32(quint32(refs.keys.size()));
                writeByte(quint8(name.size()));
                append(name.constData(), name.size());
                for (const Key &key : refs.keys)
                    writeKey(key);
            } else if constexpr (std::is_same_v<T, QDateTime>) {
                // The checks come before the type byte, so a refused date-time adds nothing to the
                // buffer. An invalid one has no meaningful milliseconds to store.
                if (!v.isValid())
                    throw DbError(QStringLiteral("Cannot write an invalid date-time."));
                const double msecs = double(v.toMSecsSinceEpoch());
                if (std::fabs(msecs) > format::kMaxDateTimeMsecs)
                    throw DbError(QStringLiteral("Cannot write a date-time of the year %1: box files hold "
                                                 "100,000,000 days either side of 1970.")
                                      .arg(v.toUTC().date().year()));
                writeByte(format::DateTimeType);
                writeDouble(msecs);
                // The flag tells only UTC from everything else. A time in another zone keeps its
                // instant but reads back as local time.
                writeByte(v.timeSpec() == Qt::UTC ? 1 : 0);
            } else if constexpr (std::is_same_v<T, BigInt>) {
                // The length must fit the single byte written below. Since the text is then known
                // to hold just a sign and digits, its Latin-1 form has one byte per character.
                if (v.digits.size() > format::kMaxBigIntDigits || !isBigIntText(v.digits))
                    throw DbError(QStringLiteral("Cannot write big integer \"%1\".").arg(v.digits));
                writeByte(format::BigIntType);
                writeByte(quint8(v.digits.size()));
                const QByteArray latin1 = v.digits.toLatin1();
                append(latin1.constData(), latin1.size());
            } else if constexpr (std::is_same_v<T, RecordPtr>) {
                writeRecord(v);
            } else {
                // The condition depends on T, so it fails only when this branch is compiled for
                // some type: a new kind of value without an encoding stops the build.
                static_assert(sizeof(T) == 0, "every kind of value needs its encoding");
            }
        },
        value.data);
}

// ---- BinaryReader ----

BinaryReader::BinaryReader(const TypeRegistry &registry, const char *data, qsizetype size, TextCache *cache)
    : m_registry(registry)
    , m_data(data)
    , m_size(size)
    , m_cache(cache) {}

// Compares with the bytes left instead of adding to the position, so a huge count cannot overflow
// the sum. A count of zero passes even at the end of the data.
void BinaryReader::need(qsizetype count) const {
    if (count < 0 || count > m_size - m_pos)
        throw RangeError(QStringLiteral("Not enough bytes available."));
}

void BinaryReader::skip(qsizetype count) {
    need(count);
    m_pos += count;
}

// The counterpart of readByte for the skipping path: at the end of the data it answers false and
// leaves the position alone.
bool BinaryReader::takeByte(quint8 &byte) {
    if (m_pos >= m_size)
        return false;
    byte = quint8(m_data[m_pos++]);
    return true;
}

// A text's length and bytes, ASCII only (other texts are left to read()).
// A text that readUtf8 reads without an error: ASCII, or else valid UTF-8.
bool BinaryReader::skipText() {
    if (m_size - m_pos < 4)
        return false;
    const qsizetype length = qFromLittleEndian<quint32>(m_data + m_pos);
    m_pos += 4;
    // The length is tested first, because the validation reads that many bytes.
    if (length > m_size - m_pos ||
        !isValidUtf8(reinterpret_cast<const unsigned char *>(m_data + m_pos), length))
        return false;
    m_pos += length;
    return true;
}

// Steps over one value and reports its type without building anything. False means that the value
// is cut short, that read() would reject it, or that its type is not handled here, as with maps
// and records. The position may then stand in the middle of the value, so the caller must go back
// to a known position before reading on.
bool BinaryReader::skipPlain(quint8 &type) {
    if (!takeByte(type))
        return false;
    const auto takeDouble = [this](double &value) {
        if (m_size - m_pos < 8)
            return false;
        const quint64 bits = qFromLittleEndian<quint64>(m_data + m_pos);
        std::memcpy(&value, &bits, 8);
        m_pos += 8;
        return true;
    };
    double number = 0;
    quint8 byte = 0;
    switch (type) {
    case format::NullType:
        return true;
    case format::WholeNumberType:
        // readWholeNumber throws on infinities and NaN, so they are refused here as well; a real
        // number may hold them.
        return takeDouble(number) && std::isfinite(number);
    case format::RealType:
        return takeDouble(number);
    case format::BoolType:
        return takeByte(byte);
    case format::TextType:
        return skipText();
    case format::TextListType: {
        if (m_size - m_pos < 4)
            return false;
        const qsizetype count = qFromLittleEndian<quint32>(m_data + m_pos);
        m_pos += 4;
        // Each text needs at least its four length bytes, so a count that cannot fit is refused
        // before the loop: with 8 bytes left, at most 2 texts are possible.
        if (count * 4 > m_size - m_pos)
            return false;
        for (qsizetype i = 0; i < count; ++i)
            if (!skipText())
                return false;
        return true;
    }
    case format::ZonelessDateTimeType:
    case format::DateTimeType: {
        if (!takeDouble(number) || !std::isfinite(number) || std::fabs(number) > format::kMaxDateTimeMsecs)
            return false;
        // The zoneless form ends after the number; the other has the UTC flag byte still to pass.
        return type == format::ZonelessDateTimeType || takeByte(byte);
    }
    default:
        return false;
    }
}

// Walks a field count followed by number, type and value for each field, and notes the type under
// the field's number. Numbers that do not occur stay kNoField, and for a repeated number the last
// type stands. After a false return the table may be partly filled.
bool BinaryReader::skipPlainFields(std::array<quint8, 256> &types) {
    types.fill(kNoField);
    quint8 count = 0;
    if (!takeByte(count))
        return false;
    for (int i = 0; i < count; ++i) {
        quint8 number = 0;
        quint8 type = 0;
        if (!takeByte(number) || !skipPlain(type))
            return false;
        types[number] = type;
    }
    return true;
}

quint8 BinaryReader::readByte() {
    need(1);
    return quint8(m_data[m_pos++]);
}

quint32 BinaryReader::readUint32() {
    need(4);
    const quint32 value = qFromLittleEndian<quint32>(m_data + m_pos);
    m_pos += 4;
    return value;
}

double BinaryReader::readDouble() {
    need(8);
    const quint64 bits = qFromLittleEndian<quint64>(m_data + m_pos);
    m_pos += 8;
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

// Takes a count and checks that the elements can be there at all, elementSize being the fewest
// bytes one can take. A count of 1000 with size 8 needs 8000 bytes left, so a damaged count throws
// before memory is reserved. The position stays at the first element.
qsizetype BinaryReader::readCount(qsizetype elementSize) {
    const qsizetype count = readUint32();
    need(count * elementSize);
    return count;
}

QString BinaryReader::readUtf8(qsizetype length) {
    need(length);
    const char *start = m_data + m_pos;
    m_pos += length;
    // ASCII reads the same as Latin-1, which spares the decoding and lets the cache, when there is
    // one, share repeated texts. Other texts are decoded strictly and are not cached.
    if (isAscii(start, length))
        return m_cache ? m_cache->asciiText(start, length) : QString::fromLatin1(start, length);
    QString text;
    if (!decodeUtf8(reinterpret_cast<const unsigned char *>(start), length, text))
        throw DbError(QStringLiteral("Malformed UTF-8 text. Frame might be corrupted."));
    return text;
}

Key BinaryReader::readKey() {
    switch (readByte()) {
    case format::IntegerKey:
        return readUint32();
    case format::TextKey: {
        const quint8 length = readByte();
        return readUtf8(length);
    }
    default:
        throw DbError(QStringLiteral("Unsupported key type. Frame might be corrupted."));
    }
}

qint64 BinaryReader::readWholeNumber() {
    // Stored as a double; the fraction is dropped, and numbers beyond 64 bits saturate.
    const double value = readDouble();
    // Must come before the conversion: NaN passes both range tests below, and converting it to an
    // integer is undefined.
    if (!std::isfinite(value))
        throw DbError(QStringLiteral("Invalid whole number. Frame might be corrupted."));
    // This bound is 2^63, one more than the largest qint64, which a double cannot hold exactly;
    // hence >= here. The lower bound -2^63 is itself a valid qint64, hence < there. In between the
    // cast cuts toward zero: -2.7 becomes -2.
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (value < -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

QDateTime BinaryReader::readDateTime(bool withZoneFlag) {
    const double msecs = readDouble();
    if (!std::isfinite(msecs) || std::fabs(msecs) > format::kMaxDateTimeMsecs)
        throw DbError(QStringLiteral("Invalid date-time. Frame might be corrupted."));
    // The order of the operands matters: without a zone flag in the format no byte may be
    // consumed, or everything after it would be read one byte off.
    const bool utc = withZoneFlag && readByte() != 0;
    return utc ? QDateTime::fromMSecsSinceEpoch(qint64(msecs), Qt::UTC)
               : localDateTimeFromMSecs(qint64(msecs));
}

// Reads one value with its type byte. The depth limit bounds the recursion through lists, maps and
// records, so damaged data cannot exhaust the stack; the guard restores the depth when a nested
// read throws.
Value BinaryReader::read() {
    if (m_depth >= format::kMaxNestingDepth)
        throw DbError(QStringLiteral("Values nested too deeply. Frame might be corrupted."));
    ++m_depth;
    struct Leave {
        int &depth;
        ~Leave() { --depth; }
    } leave{m_depth};
    return readTagged(readByte());
}

// Expects the type byte to be consumed already and the position at the payload. Nested values go
// back through read(), which counts their depth.
Value BinaryReader::readTagged(quint8 type) {
    switch (type) {
    case format::NullType:
        return {};
    case format::WholeNumberType:
        return readWholeNumber();
    case format::RealType:
        return readDouble();
    case format::BoolType:
        return readByte() != 0;
    case format::TextType: {
        const qsizetype length = readUint32();
        return readUtf8(length);
    }
    case format::ByteListType: {
        const qsizetype count = readCount(1);
        QByteArray bytes(m_data + m_pos, count);
        m_pos += count;
        return bytes;
    }
    case format::WholeNumberListType: {
        const qsizetype count = readCount(8);
        std::vector<qint64> list;
        // The full count can be reserved here, since readCount has shown that eight bytes per
        // element are present and an element takes no more in memory.
        list.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            list.push_back(readWholeNumber());
        return list;
    }
    case format::RealListType: {
        const qsizetype count = readCount(8);
        std::vector<double> list;
        list.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            list.push_back(readDouble());
        return list;
    }
    case format::BoolListType: {
        const qsizetype count = readCount(1);
        std::vector<bool> list(count);
        for (qsizetype i = 0; i < count; ++i)
            list[i] = m_data[m_pos + i] != 0;
        m_pos += count;
        return list;
    }
    case format::TextListType: {
        const qsizetype count = readCount(4);
        QStringList list;
        // A text of four bytes in the data takes a larger QString in memory, so the reservation is
        // capped and the list grows as texts arrive.
        list.reserve(std::min(count, maxReserve));
        for (qsizetype i = 0; i < count; ++i) {
            const qsizetype length = readUint32();
            list.append(readUtf8(length));
        }
        return list;
    }
    case format::MixedListType: {
        // The shortest element is a null, a single type byte; a map entry below needs two, one
        // each for key and value.
        const qsizetype count = readCount(1);
        MixedList list;
        list.reserve(std::min(count, maxReserve));
        for (qsizetype i = 0; i < count; ++i)
            list.push_back(read());
        return list;
    }
    case format::MapType: {
        const qsizetype count = readCount(2);
        Map map;
        map.reserve(std::min(count, maxReserve));
        for (qsizetype i = 0; i < count; ++i) {
            // Two separate statements fix the order, key first. Entries with equal keys are all
            // kept.
            Value key = read();
            Value value = read();
            map.push_back(MapEntry{std::move(key), std::move(value)});
        }
        return map;
    }
    case format::RecordRefsType: {
        // readCount does not fit here because the box name stands between the count and the keys;
        // the room for the keys is checked after the name.
        const qsizetype count = readUint32();
        const quint8 nameLength = readByte();
        need(nameLength);
        RecordRefs refs;
        refs.boxName = QString::fromLatin1(m_data + m_pos, nameLength);
        m_pos += nameLength;
        // The shortest key takes two bytes.
        need(count * 2);
        refs.keys.reserve(std::min(count, maxReserve));
        for (qsizetype i = 0; i < count; ++i)
            refs.keys.push_back(readKey());
        return refs;
    }
    case format::ZonelessDateTimeType:
        return readDateTime(false);
    case format::BigIntType: {
        const quint8 length = readByte();
        need(length);
        BigInt big{QString::fromLatin1(m_data + m_pos, length)};
        m_pos += length;
        // Latin-1 turns any byte into a character, so this test is what catches damaged digits.
        if (!isBigIntText(big.digits))
            throw DbError(QStringLiteral("Invalid big integer. Frame might be corrupted."));
        return big;
    }
    case format::DateTimeType:
        return readDateTime(true);
    default:
        break;
    }
    // Type bytes below FirstRecordType that matched no case have no adapter to look up and end in
    // the same error as an unregistered record type.
    const TypeAdapter *adapter =
        type >= format::FirstRecordType ? m_registry.findById(type - format::FirstRecordType) : nullptr;
    if (!adapter) {
        throw DbError(
            QStringLiteral("Cannot read, unknown typeId: %1. Did you forget to register an adapter?")
                .arg(type));
    }
    // The adapter reads the record's content from this same reader and must consume exactly what
    // its write put down, or the values after the record are read from the wrong place.
    return adapter->read(*this);
}

} // namespace vantro::db
