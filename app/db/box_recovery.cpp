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
//
// A frame after the damage may also be stale: a block of the file written again with older bytes,
// or one that landed in the wrong place. A frame that repeats, byte for byte, a state that its
// record held before the damage and left since is such a repeat and is never taken, and a record
// that the base holds deleted is never made again from the frames after the damage. Once a copy
// is read back the box's own file notes it (box_format.h), so that a copy whose marker beside it
// was lost is not read a second time over what the till changed or deleted since.
#include "db/binary_io.h"
#include "db/box.h"
#include "db/box_database.h"
#include "db/box_format.h"
#include "db/type_adapter.h"
#include "platform/errors.h"
#include "platform/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <iterator>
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

const QString &readBackNoteKey() {
    static const QString key(reinterpret_cast<const QChar *>(format::kReadBackNoteKey),
                             qsizetype(std::size(format::kReadBackNoteKey) - 1));
    return key;
}

// A tail with no frame in it is an append that never finished, whatever its bytes: random, or the
// zeros that a power cut leaves when the file's new size reached the disk before its data did
// (all of the append's bytes, or those after its first ones).
bool BoxBase::isTornTail(qint64 at, qint64 fileEnd) {
    const qint64 left = fileEnd - at;
    if (left >= format::kLengthSize) {
        QByteArray length(format::kLengthSize, Qt::Uninitialized);
        if (m_file->read(at, length.data(), length.size()) != length.size())
            return false;
        const qint64 declared = qFromLittleEndian<quint32>(length.constData());
        // A frame that ends inside the file and fails its check is damage, not an unfinished write,
        // unless its check value is zeros: the rest of its bytes never reached the disk.
        if (declared >= format::kMinFrameLength && declared <= left) {
            QByteArray check(format::kChecksumSize, Qt::Uninitialized);
            if (m_file->read(at + declared - format::kChecksumSize, check.data(), check.size()) != check.size() ||
                check.count('\0') != check.size())
                return false;
        }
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
        const QString folder = QFileInfo(copy.path).dir().dirName();
        if (m_readBackCopies.contains(folder)) {
            // Read back by an earlier opening, whose marker was lost.
            debugLog(QStringLiteral("The copy %1 of box %2 was read back before; it is not read again.")
                         .arg(copy.path, m_name));
            markKeptCopyRead(copy, QStringLiteral("read back before, as the box notes"));
            continue;
        }
        const std::optional<BoxCut> read = readBackCopy(copy.path, copy.movedWhole);
        if (read)
            noteReadBack(folder);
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

    // Every frame after the damage that decodes, by record, in file order.
    std::map<Key, std::vector<FramePlace>, KeyLess> later;
    for (qint64 pos = damage; pos < size;) {
        qint64 length = 0;
        if (recovery::checkedFrameAt(data, size, pos, length) && recovery::decodes(m_registry, data + pos, length)) {
            bool deletion = false;
            const Key key = recovery::keyOfFrame(m_registry, data + pos, length, deletion);
            if (!isReadBackNoteKey(key))
                later[key].push_back(FramePlace{pos, length, deletion});
            pos += length;
            continue;
        }
        const std::optional<qint64> next = recovery::nextFrame(m_registry, data, size, pos + 1);
        if (!next)
            break;
        pos = *next;
    }

    // The frames of those records before the damage: the last is the base state.
    std::map<Key, std::vector<FramePlace>, KeyLess> before;
    for (qint64 pos = 0; pos < damage;) {
        qint64 length = 0;
        recovery::checkedFrameAt(data, size, pos, length);
        bool deletion = false;
        const Key key = recovery::keyOfFrame(m_registry, data + pos, length, deletion);
        if (later.count(key))
            before[key].push_back(FramePlace{pos, length, deletion});
        pos += length;
    }
    const auto sameBytes = [data](const FramePlace &a, const FramePlace &b) {
        return a.length == b.length && std::memcmp(data + a.offset, data + b.offset, size_t(a.length)) == 0;
    };

    // A record's state after the damage: its last frame there that is no stale repeat. None where
    // the base holds it deleted, or where every frame after the damage repeats an older state.
    std::map<Key, FramePlace, KeyLess> base;
    std::map<Key, FramePlace, KeyLess> latest;
    qint64 stale = 0;
    for (const auto &[key, frames] : later) {
        const auto found = before.find(key);
        const std::vector<FramePlace> *earlier = found == before.end() ? nullptr : &found->second;
        if (earlier) {
            base[key] = earlier->back();
            if (earlier->back().deletion) {
                ++stale;
                continue;
            }
        }
        std::optional<FramePlace> state;
        for (const FramePlace &frame : frames) {
            const bool repeat = earlier && std::any_of(earlier->begin(), earlier->end() - 1, [&](const FramePlace &old) {
                                    return sameBytes(old, frame);
                                });
            if (!repeat)
                state = frame;
        }
        if (state)
            latest[key] = *state;
        else
            ++stale;
    }
    if (stale > 0)
        debugLog(QStringLiteral("Left out %1 records of %2 whose frames after the damage repeat an older state "
                                "or would make a deleted record again.")
                     .arg(stale)
                     .arg(copy));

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
    result.leftOut = stale;
    KeyedValues puts;
    std::vector<Key> deletions;
    TextCache texts;
    for (const auto &[key, place] : latest) {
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

void BoxBase::noteReadBack(const QString &copy) {
    if (m_readBackCopies.contains(copy))
        return;
    m_readBackCopies.append(copy);
    try {
        writeReadBackNote();
    } catch (...) {
        m_readBackCopies.removeLast();
        throw;
    }
}

void BoxBase::writeReadBackNote() {
    checkOpen();
    BinaryWriter writer(m_registry);
    const Value note(m_readBackCopies);
    const quint32 length = encodeFrame(writer, readBackNoteKey(), &note);
    try {
        m_file->write(m_fileEnd, writer.bytes().constData(), writer.size());
        syncAfterWrite();
    } catch (...) {
        try {
            m_file->truncate(m_fileEnd);
        } catch (const Error &) {
        }
        throw;
    }
    if (m_readBackNote.length > 0)
        ++m_deletedCount;
    m_readBackNote = BoxEntry{Value(), m_fileEnd, length};
    m_fileEnd += length;
}

void BoxBase::readReadBackNote(BinaryReader &reader, qint64 offset, qint64 length) {
    if (m_readBackNote.length > 0)
        ++m_deletedCount;
    m_readBackNote = BoxEntry{Value(), offset, quint32(length)};
    m_readBackCopies.clear();
    if (reader.available() > 0)
        if (const Value note = reader.read(); const QStringList *copies = note.getIf<QStringList>())
            m_readBackCopies = *copies;
}

} // namespace vantro::db
