// What an opening does about a damaged box file beyond cutting it: telling an unfinished last
// append from damage, and reading back the records that a kept copy still holds after the damage.
//
// Reading back is a three-way merge, one record at a time. The copy's frames before its first
// damage are the base; the frames after it that still decode are the later state. A record takes
// that later state only where the box still holds exactly the base state of it (or, where the base
// has none, holds none either): a record that the till wrote again since the cut keeps what it
// holds. So a copy kept by this opening's own cut gives back everything after the damage, and an
// older copy gives back what was lost and nothing that was changed since. Reading a copy twice
// changes nothing more, so a kill while a copy is read back only means it is read again.
#include "db/binary_io.h"
#include "db/box.h"
#include "db/box_database.h"
#include "db/box_format.h"
#include "db/type_adapter.h"
#include "platform/errors.h"
#include "platform/log.h"

#include <QFile>
#include <QtEndian>
#include <cstring>
#include <map>

namespace vantro::db {

namespace box_recovery_detail {

// A tail longer than this is never taken for an unfinished append: a frame is far smaller.
constexpr qint64 kMostTornTail = qint64(64) << 20;

// Whether the bytes at pos begin a whole frame whose check value is right; its length then.
bool checkedFrameAt(const char *data, qint64 size, qint64 pos, qint64 &length) {
    if (size - pos < format::kMinFrameLength + 1)
        return false;
    length = qFromLittleEndian<quint32>(data + pos + format::kLengthOffset);
    if (length < format::kMinFrameLength + 1 || length > size - pos)
        return false;
    const quint8 keyByte = quint8(data[pos + format::kKeyOffset]);
    if (keyByte != format::IntegerKey && keyByte != format::TextKey)
        return false;
    const qint64 checked = length - format::kChecksumSize;
    return frameChecksum(data + pos, checked) == qFromLittleEndian<quint32>(data + pos + checked);
}

struct DecodedFrame {
    Key key;
    std::optional<Value> value; // none: a deletion
};

// Decodes a frame whose check value is right; throws where it does not decode.
DecodedFrame decodeFrame(const TypeRegistry &registry, const char *frame, qint64 length, TextCache *texts) {
    const qint64 checked = length - format::kChecksumSize;
    BinaryReader reader(registry, frame + format::kKeyOffset, checked - format::kKeyOffset, texts);
    DecodedFrame decoded{reader.readKey(), std::nullopt};
    if (reader.available() > 0)
        decoded.value = reader.read();
    return decoded;
}

Key keyOfFrame(const TypeRegistry &registry, const char *frame, qint64 length, bool &deletion) {
    const qint64 checked = length - format::kChecksumSize;
    BinaryReader reader(registry, frame + format::kKeyOffset, checked - format::kKeyOffset);
    Key key = reader.readKey();
    deletion = reader.available() == 0;
    return key;
}

bool decodes(const TypeRegistry &registry, const char *frame, qint64 length) {
    try {
        TextCache texts;
        (void)decodeFrame(registry, frame, length, &texts);
        return true;
    } catch (...) {
        return false;
    }
}

// The first offset at or after `from` where a whole frame that decodes begins.
std::optional<qint64> nextFrame(const TypeRegistry &registry, const char *data, qint64 size, qint64 from) {
    for (qint64 pos = from; pos + format::kMinFrameLength < size; ++pos) {
        qint64 length = 0;
        if (checkedFrameAt(data, size, pos, length) && decodes(registry, data + pos, length))
            return pos;
    }
    return std::nullopt;
}

struct FramePlace {
    qint64 offset = 0;
    qint64 length = 0;
    bool deletion = false;
};

} // namespace box_recovery_detail

namespace recovery = box_recovery_detail;

bool BoxBase::isTornTail(qint64 at, qint64 fileEnd) {
    const qint64 left = fileEnd - at;
    if (left >= format::kLengthSize) {
        QByteArray length(format::kLengthSize, Qt::Uninitialized);
        if (m_file->read(at, length.data(), length.size()) != length.size())
            return false;
        const qint64 declared = qFromLittleEndian<quint32>(length.constData());
        // A frame that ends inside the file and fails its check is damage, not an unfinished write.
        if (declared < format::kMinFrameLength || declared <= left)
            return false;
    }
    if (left > recovery::kMostTornTail)
        return false;
    QByteArray tail(left, Qt::Uninitialized);
    if (m_file->read(at, tail.data(), left) != left)
        return false;
    return !recovery::nextFrame(m_registry, tail.constData(), left, 1);
}

void BoxBase::readBackKeptCopies() {
    if (m_directory.isEmpty())
        return;
    for (const KeptCopy &copy : unreadKeptCopies(m_directory, m_name)) {
        const std::optional<BoxCut> read = readBackCopy(copy.path, copy.movedWhole);
        const qint64 readBack = read ? read->readBack : 0;
        const qint64 leftOut = read ? read->leftOut : 0;
        markKeptCopyRead(copy, QStringLiteral("read back %1 records, left out %2 that the box holds a later "
                                              "state of")
                                   .arg(readBack)
                                   .arg(leftOut));
        if (!read)
            continue;
        debugLog(QStringLiteral("Read back %1 records of box %2 from %3 (%4 left out: the box holds a later "
                                "state of them).")
                     .arg(readBack)
                     .arg(m_name, copy.path)
                     .arg(leftOut));
        if (m_cut && m_cut->keptCopy == copy.path) {
            m_cut->readBack = readBack;
            m_cut->leftOut = leftOut;
        } else if (readBack > 0) {
            BoxCut cut = m_cut.value_or(BoxCut{m_name, 0, read->size, copy.path});
            cut.readBack += readBack;
            cut.leftOut += leftOut;
            m_cut = cut;
        }
    }
}

std::optional<BoxCut> BoxBase::readBackCopy(const QString &copy, bool movedWhole) {
    using recovery::FramePlace;
    QFile file(copy);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Could not open %1: %2").arg(copy, file.errorString()));
    const qint64 size = file.size();
    if (size == 0)
        return std::nullopt;
    const uchar *mapped = file.map(0, size);
    if (!mapped)
        throw DbError(QStringLiteral("Could not read %1: %2").arg(copy, file.errorString()));
    const char *data = reinterpret_cast<const char *>(mapped);

    // Where the damage begins: a copy moved whole counts from its start, as the box lost all of it.
    qint64 damage = 0;
    if (!movedWhole) {
        qint64 length = 0;
        while (damage < size && recovery::checkedFrameAt(data, size, damage, length))
            damage += length;
        if (damage >= size)
            return std::nullopt; // nothing in it was damaged, so nothing was cut off
    }

    // The last state of every record after the damage, skipping what does not decode.
    std::map<Key, FramePlace, KeyLess> later;
    for (qint64 pos = damage; pos < size;) {
        qint64 length = 0;
        if (recovery::checkedFrameAt(data, size, pos, length) && recovery::decodes(m_registry, data + pos, length)) {
            bool deletion = false;
            const Key key = recovery::keyOfFrame(m_registry, data + pos, length, deletion);
            later[key] = FramePlace{pos, length, deletion};
            pos += length;
            continue;
        }
        const std::optional<qint64> next = recovery::nextFrame(m_registry, data, size, pos + 1);
        if (!next)
            break;
        pos = *next;
    }

    // The state before the damage of those records.
    std::map<Key, FramePlace, KeyLess> base;
    for (qint64 pos = 0; pos < damage;) {
        qint64 length = 0;
        recovery::checkedFrameAt(data, size, pos, length);
        bool deletion = false;
        const Key key = recovery::keyOfFrame(m_registry, data + pos, length, deletion);
        if (later.count(key))
            base[key] = FramePlace{pos, length, deletion};
        pos += length;
    }

    const auto holdsBase = [&](const Key &key) {
        const BoxEntry *live = m_index.find(key);
        const auto found = base.find(key);
        if (found == base.end() || found->second.deletion)
            return live == nullptr;
        if (!live || live->length != found->second.length)
            return false;
        QByteArray stored(live->length, Qt::Uninitialized);
        return m_file->read(live->offset, stored.data(), stored.size()) == stored.size() &&
               std::memcmp(stored.constData(), data + found->second.offset, size_t(stored.size())) == 0;
    };

    BoxCut result{m_name, damage, size, copy};
    KeyedValues puts;
    std::vector<Key> deletions;
    TextCache texts;
    for (const auto &[key, place] : later) {
        if (!holdsBase(key)) {
            ++result.leftOut;
            continue;
        }
        recovery::DecodedFrame frame = recovery::decodeFrame(m_registry, data + place.offset, place.length, &texts);
        if (!frame.value) {
            if (m_index.find(key))
                deletions.push_back(key);
            continue;
        }
        puts.emplace_back(key, std::move(*frame.value));
    }
    result.readBack = qint64(puts.size() + deletions.size());
    if (!puts.empty())
        putAll(std::move(puts));
    if (!deletions.empty())
        deleteAll(deletions);
    return result;
}

} // namespace vantro::db
