// The two halves of the tagged value encoding as a record encoder sees them: a writer that appends
// bytes and values to a frame under construction, and a reader that takes them back. The layout of
// keys and values is in box_format.h; both halves keep its limits.
#pragma once

#include "db/value.h"

#include <QByteArray>
#include <array>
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
    // Appends one value with its type byte. Throws DbError for what the reader would refuse: a
    // value whose kind has no encoder, an invalid date-time or one beyond the format's range, and
    // values nested deeper than the format's limit.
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
    int m_depth = 0;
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

    // For checking a frame without decoding it. Each moves past what it reads and never throws.
    // False from skipPlain: the value is not of a plain kind (null, a number, a flag, a text of valid
    // UTF-8 or a list of them, a date-time), or read() would fail on it; true: read() would give a value of
    // that type. Either way, the position is then unspecified.
    bool takeByte(quint8 &byte);
    bool skipPlain(quint8 &type);
    // A record's stored pairs (the count, then each field number and its value), every value
    // plain: types[number] is then the type of the number's last value, kNoField where none.
    static constexpr quint8 kNoField = 0xFF;
    bool skipPlainFields(std::array<quint8, 256> &types);

private:
    Value readTagged(quint8 type);
    qint64 readWholeNumber();
    QDateTime readDateTime(bool withZoneFlag);
    QString readUtf8(qsizetype length);
    bool skipText();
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
