// The two halves of the tagged value encoding as a record encoder sees them: a writer that appends
// bytes and values to a frame under construction, and a reader that takes them back.
#pragma once

#include "db/value.h"

#include <QByteArray>

namespace vantro::db {

class TypeRegistry;

// Appends to a growing byte buffer. The registry picks the encoder for record values.
class BinaryWriter {
public:
    explicit BinaryWriter(const TypeRegistry &registry);

    void writeByte(quint8 byte);
    void writeUint32(quint32 value);
    void writeDouble(double value);
    void writeKey(const Key &key);
    // Appends one value with its type byte. Throws DbError when the value's kind has no encoder.
    void write(const Value &value);

    const QByteArray &bytes() const { return m_bytes; }
    QByteArray takeBytes();
    qsizetype size() const { return m_bytes.size(); }

private:
    const TypeRegistry &m_registry;
    QByteArray m_bytes;
};

// Reads from a byte range that must outlive the reader. Every read checks the bytes left and
// throws RangeError("Not enough bytes available.") past the end; malformed UTF-8 and unknown type
// bytes throw DbError.
class BinaryReader {
public:
    BinaryReader(const TypeRegistry &registry, const char *data, qsizetype size);

    quint8 readByte();
    quint32 readUint32();
    double readDouble();
    Key readKey();
    Value read();

    qsizetype available() const { return m_size - m_pos; }
    qsizetype position() const { return m_pos; }
    void skip(qsizetype count);

private:
    Value readValue(int depth);
    QString readUtf8(qsizetype length);
    void need(qsizetype count) const;

    const TypeRegistry &m_registry;
    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

} // namespace vantro::db
