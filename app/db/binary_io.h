// The two halves of the tagged value encoding as a record encoder sees them: a writer that appends
// bytes and values to a frame under construction, and a reader that takes them back.
//
// Value layout: one type byte, then its data; multi-byte numbers are little-endian.
//   0 null | 1 whole number (double) | 2 real (double) | 3 truth value (1 byte)
//   4 text (u32 byte count, UTF-8) | 5 byte list (u32 count, bytes)
//   6 whole numbers / 7 reals (u32 count, doubles) | 8 truth values (u32 count, bytes)
//   9 texts (u32 count, then u32 byte count + UTF-8 each) | 10 mixed list (u32 count, values)
//   11 map (u32 count, key value + value each) | 12 references (u32 count, u8 box name length,
//   Latin-1 name, keys) | 16 zone-less date-time (double ms since epoch, read as local)
//   17 big integer (u8 length, decimal text) | 18 date-time (double ms since epoch, u8 1 = UTC)
//   32 + t a record of the encoder registered under type number t.
// Key layout: 0 + u32 integer key, or 1 + u8 length + UTF-8 text key.
#pragma once

#include "db/value.h"

#include <QByteArray>
#include <memory>

namespace vantro::db {

class TypeRegistry;

// Appends to a growing byte buffer. The registry picks the encoder for record values and must
// outlive the writer.
class BinaryWriter {
public:
    explicit BinaryWriter(const TypeRegistry &registry);

    void writeByte(quint8 byte);
    void writeUint32(quint32 value);
    void writeDouble(double value);
    // Throws DbError for a text key of more than 255 UTF-8 bytes.
    void writeKey(const Key &key);
    // Appends one value with its type byte. Throws DbError when the value's kind has no encoder.
    void write(const Value &value);

    // Overwrites four bytes already written (a frame's length once its size is known).
    void writeUint32At(qsizetype offset, quint32 value);

    const QByteArray &bytes() const { return m_bytes; }
    QByteArray takeBytes();
    qsizetype size() const { return m_bytes.size(); }

private:
    void reserveFor(qsizetype count);
    void append(const char *data, qsizetype count);
    void writeText(const QString &text);
    void writeRecord(const RecordPtr &record);

    const TypeRegistry &m_registry;
    QByteArray m_bytes;
};

// Shares repeated short texts among the values decoded by one opening (company and category
// guids, flags such as "1", units), so each is one string in memory. Direct-mapped: a miss only
// replaces its slot, so the cache never grows. Not thread-safe: one per decoding thread.
class TextCache {
public:
    TextCache();
    ~TextCache();
    // The text of size ASCII bytes.
    QString asciiText(const char *data, qsizetype size);

    static constexpr qsizetype maxLength = 40;

private:
    struct Slot {
        quint64 hash = 0;
        QString text;
    };
    static constexpr size_t slotCount = 4096;
    std::unique_ptr<Slot[]> m_slots;
};

// Reads from a byte range that must outlive the reader. Every read checks the bytes left and
// throws RangeError("Not enough bytes available.") past the end; malformed UTF-8, invalid
// numbers, unknown type bytes and values nested too deeply throw DbError. No count read from the
// bytes is trusted for an allocation beyond what the bytes left can hold.
class BinaryReader {
public:
    // The cache, when given, must outlive the reader.
    BinaryReader(const TypeRegistry &registry, const char *data, qsizetype size, TextCache *cache = nullptr);

    quint8 readByte();
    quint32 readUint32();
    double readDouble();
    Key readKey();
    Value read();

    qsizetype available() const { return m_size - m_pos; }
    qsizetype position() const { return m_pos; }
    void skip(qsizetype count);

    // Mixed lists, maps and records nest at most this deep.
    static constexpr int maxDepth = 64;

private:
    Value readTagged(quint8 type);
    qint64 readWholeNumber();
    QDateTime readDateTime(bool withZoneFlag);
    QString readUtf8(qsizetype length);
    // The count of a list whose elements take at least elementSize bytes each.
    qsizetype readCount(qsizetype elementSize);
    void need(qsizetype count) const;

    const TypeRegistry &m_registry;
    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    int m_depth = 0;
    TextCache *m_cache;
};

} // namespace vantro::db
