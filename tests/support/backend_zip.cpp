/*
 * Builds and reads zip archives in memory. The writer appends each entry's local header and
 * content to the archive while collecting a matching central record in a second buffer, then adds
 * that directory and the end record. The reader goes the other way: it finds the end record, walks
 * the central directory and follows each record to its data. Both rely on little-endian fields at
 * fixed offsets, so field order and widths must not change.
 */
#include "support/backend_zip.h"

#include <zlib.h>

namespace vantro::test {

namespace {

quint32 zipCrc32(const QByteArray &bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        // Each step shifts one bit out; the subtraction makes an all-ones mask when that bit is 1
        // and zero otherwise, so the polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the lowest byte first: 20 in two bytes becomes 14 00 in hex.
void zipPut(QByteArray &out, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

} // namespace

QByteArray storedZip(const ZipEntries &entries) {
    QByteArray zip;
    QByteArray directory;
    for (const auto &[name, content] : entries) {
        // Taken before the local header is appended, since the central record must point at that
        // header's first byte.
        const quint32 offset = quint32(zip.size());
        const quint32 crc = zipCrc32(content);
        // Both headers share this field order; the central-only fields bring 30 fixed bytes to 46,
        // the sizes the reader steps by.
        auto header = [&](QByteArray &out, bool central) {
            zipPut(out, central ? 0x02014b50u : 0x04034b50u, 4);
            if (central)
                zipPut(out, 20, 2); // made by
            zipPut(out, 20, 2);     // needed to extract
            zipPut(out, 0, 2);      // flags
            zipPut(out, 0, 2);      // stored
            zipPut(out, 0, 4);      // time and date
            zipPut(out, crc, 4);
            zipPut(out, quint32(content.size()), 4);
            zipPut(out, quint32(content.size()), 4);
            zipPut(out, quint32(name.size()), 2);
            zipPut(out, 0, 2); // extra
            if (central) {
                zipPut(out, 0, 2); // comment
                zipPut(out, 0, 2); // disk
                zipPut(out, 0, 2); // internal attributes
                zipPut(out, 0, 4); // external attributes
                zipPut(out, offset, 4);
            }
            out.append(name);
        };
        header(zip, false);
        zip.append(content);
        header(directory, true);
    }
    // For one entry "a" holding "hi" this is 30 + 1 + 2 = 33.
    const quint32 directoryOffset = quint32(zip.size());
    zip.append(directory);
    zipPut(zip, 0x06054b50u, 4);
    zipPut(zip, 0, 4);
    zipPut(zip, quint32(entries.size()), 2);
    zipPut(zip, quint32(entries.size()), 2);
    zipPut(zip, quint32(directory.size()), 4);
    zipPut(zip, directoryOffset, 4);
    zipPut(zip, 0, 2);
    return zip;
}

ZipEntries zipEntries(const QByteArray &zip) {
    // A read outside the archive gives 0, which then fails the signature check below.
    const auto number = [&zip](qsizetype at, int bytes) {
        quint32 value = 0;
        if (at < 0 || at + bytes > zip.size())
            return value;
        for (int i = bytes - 1; i >= 0; --i)
            value = (value << 8) | quint8(zip[at + i]);
        return value;
    };
    ZipEntries entries;
    // Searches from the back because stored content may hold the same four bytes.
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return {};
    qsizetype entry = qsizetype(number(end + 16, 4));
    for (quint32 i = 0, count = number(end + 10, 2); i < count; ++i) {
        if (number(entry, 4) != 0x02014b50u)
            return {};
        const quint32 method = number(entry + 10, 2);
        const quint32 packed = number(entry + 20, 4);
        const quint32 size = number(entry + 24, 4);
        const quint32 nameLength = number(entry + 28, 2);
        const quint32 extra = number(entry + 30, 2);
        const quint32 comment = number(entry + 32, 2);
        const qsizetype local = qsizetype(number(entry + 42, 4));
        const QByteArray name = zip.mid(entry + 46, nameLength);
        // The local header's own name and extra lengths are used, as its extra field may differ
        // from the central one.
        const qsizetype data = local + 30 + number(local + 26, 2) + number(local + 28, 2);
        if (data + qsizetype(packed) > zip.size())
            return {};
        QByteArray content;
        if (method == 0) {
            content = zip.mid(data, packed);
        } else if (method == 8) {
            content = QByteArray(qsizetype(size), '\0');
            z_stream stream{};
            // Negative window bits select raw deflate, the form zip entries hold, without a zlib
            // header.
            if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
                return {};
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zip.constData() + data));
            stream.avail_in = packed;
            stream.next_out = reinterpret_cast<Bytef *>(content.data());
            stream.avail_out = size;
            const int result = inflate(&stream, Z_FINISH);
            inflateEnd(&stream);
            if (result != Z_STREAM_END)
                return {};
        } else {
            return {};
        }
        entries.append({name, content});
        entry += 46 + nameLength + extra + comment;
    }
    return entries;
}

} // namespace vantro::test
