#include "db/box.h"

#include "db/binary_io.h"
#include "db/box_database.h"
#include "db/box_format.h"
#include "db/box_object.h"
#include "db/type_adapter.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/shares.h"
#include "platform/uncaught.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace vantro::db {

namespace {

// Another process may delete the lock file between our opening and locking it; after this many
// fresh starts something keeps replacing it, and the opening gives up.
constexpr int kLockAttempts = 16;

constexpr qint64 kReadWindow = 1 << 20;

constexpr size_t kEntriesPerDecodingShare = 8192;
constexpr size_t kMostDecodingShares = 4;
// decodeAhead's parts are small: a share of fewer entries still pays for its thread.
constexpr size_t kEntriesPerShareAhead = 512;
// Frames this close to one another are read with one read, the bytes between them included.
constexpr qint64 kReadAcrossGap = 4096;

// The processors this process may run on: a till held to a few of them gains nothing from more
// shares than that.
size_t usableProcessors() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return size_t(CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

BoxObject *objectOf(const Value &value) {
    const RecordPtr *record = value.getIf<RecordPtr>();
    return record && *record ? (*record)->asBoxObject() : nullptr;
}

// Reads a box file through a window of kReadWindow bytes (a larger frame gets a window of its
// own), read again whenever the bytes asked for lie outside it.
class FileWindow {
public:
    FileWindow(BoxFile &file, qint64 end)
        : m_file(file)
        , m_end(end) {}
    // Where the file ends: what it said at first, or sooner where a read came up short.
    qint64 end() const { return m_end; }
    // Makes the bytes [at, at + count) readable, as far as the file goes; gives them. When they are
    // not in the window, `span` bytes from `at` are read (count at least).
    const char *bytesAt(qint64 at, qint64 count, qint64 span = kReadWindow) {
        if (at < m_start || at + count > m_start + m_length) {
            const qint64 take = std::max<qint64>(0, std::min(std::max(count, span), m_end - at));
            if (m_bytes.size() < take)
                m_bytes.resize(take);
            m_start = at;
            m_length = m_file.read(at, m_bytes.data(), take);
            if (m_length < take)
                m_end = at + m_length;
        }
        return m_bytes.constData() + (at - m_start);
    }

private:
    BoxFile &m_file;
    qint64 m_end;
    QByteArray m_bytes;
    qint64 m_start = 0;
    qint64 m_length = 0;
};

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

quint32 frameChecksum(const char *data, qsizetype size) {
    return quint32(::crc32_z(0L, reinterpret_cast<const Bytef *>(data), z_size_t(size)));
}

namespace detail {
void throwWrongKind(const QString &boxName) {
    throw TypeError(QStringLiteral("Box %1 holds a value that is not of its record kind.").arg(boxName));
}
} // namespace detail

BoxPaths::BoxPaths(const QString &directory, const QString &name)
    : box(directory + u'/' + name + QLatin1StringView(format::kBoxFileExtension))
    , compaction(box + QLatin1Char(format::kCompactionFileSuffix))
    , lock(directory + u'/' + name + QLatin1StringView(format::kLockFileExtension)) {}

BoxBase::BoxBase(BoxDatabase *database, QString name, std::type_index kind, QString directory, WriteSync sync)
    : m_database(database)
    , m_registry(database->registry())
    , m_opener(database->m_opener)
    , m_name(std::move(name))
    , m_kind(kind)
    , m_directory(std::move(directory))
    , m_paths(m_directory, m_name)
    , m_sync(sync) {}

BoxBase::~BoxBase() {
    releaseFiles();
    detachAll();
}

// ---- opening ----

void BoxBase::forgetKeptCopies() {
    if (m_database) {
        const std::lock_guard<std::mutex> guard(m_database->m_keptCopiesMutex);
        m_database->m_keptCopies.clear();
    }
}

void BoxBase::open() {
    // An opening may keep, move or read back copies: what hasKeptCopy knew is asked again, at its
    // start and once its copies are dealt with.
    forgetKeptCopies();
    // The lock comes first, so that a second process never tidies or reads files that the first
    // one is writing.
    lock();
    try {
        tidyFiles();
        m_file = m_opener(m_paths.box, FileMode::ReadWrite);
        m_fileEnd = m_file->size();
        readFrames();
    } catch (...) {
        releaseFiles();
        detachAll();
        m_index.clear();
        m_mayHavePending = false;
        throw;
    }
    m_open = true;
    // A copy that cannot be read back now stays as it is, for the next opening to try again.
    try {
        readBackKeptCopies();
    } catch (...) {
        debugLog(QStringLiteral("Could not read back the kept copies of box %1: %2")
                     .arg(m_name, errorText(std::current_exception())));
    }
    forgetKeptCopies();
}

// Takes the exclusive lock on the lock file. A holder deletes its lock file while closing, so the
// file we opened may be gone by the time we hold its lock, and a third opening may have made a new
// one meanwhile: the lock only counts while the path still names the locked file.
void BoxBase::lock() {
    const QByteArray path = QFile::encodeName(m_paths.lock);
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        m_lockFd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (m_lockFd < 0)
            throw DbError(QStringLiteral("Could not open %1: %2").arg(m_paths.lock, errnoText()));
        if (m_database && m_database->m_beforeLock)
            m_database->m_beforeLock(m_paths.lock);
        if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
            const bool held = errno == EWOULDBLOCK;
            const QString reason = errnoText();
            // The lock file belongs to whoever holds it: close it, but leave it in place.
            ::close(m_lockFd);
            m_lockFd = -1;
            if (held)
                throw BoxHeldError(QStringLiteral("Box %1 is already open in another process.").arg(m_name));
            throw DbError(QStringLiteral("Could not lock %1: %2").arg(m_paths.lock, reason));
        }
        struct stat locked {};
        struct stat named {};
        if (::fstat(m_lockFd, &locked) == 0 && ::stat(path.constData(), &named) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
            return;
        // A lock on a file that no longer has this name guards nothing: start again.
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    throw DbError(QStringLiteral("Could not lock %1: the lock file keeps being replaced.").arg(m_paths.lock));
}

void BoxBase::tidyFiles() {
    const QString box = m_paths.box;
    const QString compaction = m_paths.compaction;
    if (QFile::exists(box)) {
        if (QFile::exists(compaction))
            QFile::remove(compaction);
    } else if (QFile::exists(compaction)) {
        debugLog(QStringLiteral("Restoring compacted file."));
        if (::rename(QFile::encodeName(compaction).constData(), QFile::encodeName(box).constData()) != 0)
            throw DbError(QStringLiteral("Could not restore %1: %2").arg(compaction, errnoText()));
    }
    // A missing box file is created empty when it is opened.
}

// Reads the file in windows of kReadWindow bytes (a larger frame gets a window of its own), so
// that a box holds no more than one window of its file's bytes while its records are decoded.
void BoxBase::readFrames() {
    FileWindow window(*m_file, m_fileEnd);
    TextCache texts;

    qint64 offset = 0;
    while (offset < window.end()) {
        const char *data = window.bytesAt(offset, format::kLengthSize);
        qint64 left = window.end() - offset;
        bool damaged = left < format::kLengthSize;
        qint64 length = 0;
        if (!damaged) {
            length = qFromLittleEndian<quint32>(data + format::kLengthOffset);
            damaged = length < format::kMinFrameLength || length > left;
        }
        if (!damaged) {
            data = window.bytesAt(offset, length);
            left = window.end() - offset;
            damaged = length > left;
        }
        const qint64 checked = length - format::kChecksumSize;
        if (!damaged)
            damaged = frameChecksum(data, checked) != qFromLittleEndian<quint32>(data + checked);
        if (damaged && isTornTail(offset, window.end())) {
            debugLog(QStringLiteral("Cut an unfinished write of %1 bytes at the end of box %2 (at %3).")
                         .arg(window.end() - offset)
                         .arg(m_name)
                         .arg(offset));
            m_file->truncate(offset);
            m_fileEnd = offset;
            return;
        }
        if (damaged) {
            debugLog(QStringLiteral("Recovering corrupted box."));
            // What the cut drops may hold unsent sales: the whole file is kept before it is cut,
            // and a box whose file cannot be kept is not cut (its opening fails instead).
            keepBeforeCut(offset);
            m_file->truncate(offset);
            m_fileEnd = offset;
            return;
        }

        // Decoding errors of a frame whose check value is right are not repaired: they propagate.
        BinaryReader reader(m_registry, data + format::kKeyOffset, checked - format::kKeyOffset, &texts);
        Key key = reader.readKey();
        if (isReadBackNoteKey(key)) {
            readReadBackNote(reader, offset, length);
        } else if (reader.available() == 0) {
            if (std::optional<BoxEntry> removed = m_index.remove(key)) {
                ++m_deletedCount;
                detach(objectOf(removed->value));
            }
        } else {
            // A record whose encoder vouches for its frame is decoded when it is first asked for.
            const TypeAdapter *adapter = nullptr;
            if (const quint8 type = quint8(data[format::kKeyOffset + reader.position()]);
                type >= format::FirstRecordType)
                adapter = m_registry.findById(type - format::FirstRecordType);
            bool pending = false;
            if (adapter) {
                BinaryReader probe = reader;
                probe.skip(1);
                pending = adapter->vouch(probe);
            }
            Value value = pending ? Value() : reader.read();
            m_mayHavePending = m_mayHavePending || pending;
            if (const quint32 *number = std::get_if<quint32>(&key); number && *number > m_lastIntegerKey)
                m_lastIntegerKey = *number;
            BoxObject *object = objectOf(value);
            std::optional<BoxEntry> replaced =
                m_index.put(key, BoxEntry{std::move(value), offset, quint32(length), pending});
            if (replaced) {
                ++m_deletedCount;
                detach(objectOf(replaced->value));
            }
            attach(object, key);
        }
        offset += length;
    }
    m_fileEnd = window.end();
}

void BoxBase::keepBeforeCut(qint64 at) {
    const qint64 size = m_file->size();
    const QString folder = newRecoveryFolder(m_directory);
    const QString copy = folder + u'/' + m_name + QLatin1StringView(format::kBoxFileExtension);
    const QByteArray path = QFile::encodeName(copy);
    // A copy that cannot be kept leaves nothing behind: not the part of it that was written, nor
    // the folder made for it (a new one, that holds nothing else).
    const auto dropFolder = [&folder] { ::rmdir(QFile::encodeName(folder).constData()); };
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const QString reason = errnoText();
        dropFolder();
        throw DbError(
            QStringLiteral("Could not keep the damaged box %1 in %2: %3").arg(m_name, copy, reason));
    }
    bool whole = true;
    QString reason;
    QByteArray buffer(format::kCompactionBufferSize, Qt::Uninitialized);
    try {
        for (qint64 done = 0; whole && done < size;) {
            const qint64 got =
                m_file->read(done, buffer.data(), std::min<qint64>(buffer.size(), size - done));
            if (got <= 0)
                break;
            for (qint64 written = 0; written < got;) {
                const ssize_t n = ::write(fd, buffer.constData() + written, size_t(got - written));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    whole = false;
                    reason = errnoText();
                    break;
                }
                written += n;
            }
            done += got;
        }
        if (whole && ::fsync(fd) != 0) {
            whole = false;
            reason = errnoText();
        }
    } catch (const Error &error) {
        whole = false;
        reason = error.message();
    }
    ::close(fd);
    if (!whole) {
        ::unlink(path.constData());
        dropFolder();
        throw DbError(
            QStringLiteral("Could not keep the damaged box %1 in %2: %3").arg(m_name, copy, reason));
    }
    debugLog(QStringLiteral("Kept box %1 (%2 bytes) in %3 before cutting it at %4.")
                 .arg(m_name)
                 .arg(size)
                 .arg(copy)
                 .arg(at));
    m_cut = BoxCut{m_name, at, size, copy};
}

void BoxBase::releaseFiles() {
    m_file.reset();
    if (m_lockFd >= 0) {
        // Delete the lock file while still holding the lock, so no other holder's file is removed.
        ::unlink(QFile::encodeName(m_paths.lock).constData());
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

// ---- reading ----

void BoxBase::checkOpen() const {
    if (!m_open)
        throw DbError(QStringLiteral("Box has already been closed."));
}

qsizetype BoxBase::checkPosition(qsizetype position) const {
    checkOpen();
    if (position < 0 || position >= m_index.size()) {
        throw RangeError(QStringLiteral("Position %1 is out of range for box %2 of %3 entries.")
                             .arg(position)
                             .arg(m_name)
                             .arg(m_index.size()));
    }
    return position;
}

std::vector<Value> BoxBase::values() const {
    std::vector<Value> out;
    out.reserve(length());
    forEach([&out](const Key &, const Value &value) { out.push_back(value); });
    return out;
}

std::vector<Key> BoxBase::keys() const {
    std::vector<Key> out;
    out.reserve(length());
    m_index.forEach([&out](const Key &key, const BoxEntry &) { out.push_back(key); });
    return out;
}

qsizetype BoxBase::length() const {
    checkOpen();
    return m_index.size();
}

Value BoxBase::get(const Key &key) const {
    checkOpen();
    const BoxEntry *entry = m_index.find(key);
    return entry ? valueOf(key, *entry) : Value();
}

bool BoxBase::containsKey(const Key &key) const {
    checkOpen();
    return m_index.find(key) != nullptr;
}

Value BoxBase::valueAt(qsizetype position) const {
    const BoxEntry &entry = m_index.entryAt(checkPosition(position));
    return entry.pending ? valueOf(m_index.keyAt(position), entry) : entry.value;
}

// ---- pending entries ----

namespace {
[[noreturn]] void throwChangedFrame(const QString &box, qint64 offset) {
    throw DbError(QStringLiteral("Box %1: the frame at %2 no longer reads as it did when the box was opened.")
                      .arg(box)
                      .arg(offset));
}
} // namespace

// The box's reads are logically const: decoding a pending entry only fills in what the frame
// already holds.
const Value &BoxBase::valueOf(const Key &key, const BoxEntry &entry) const {
    if (!entry.pending)
        return entry.value;
    auto *self = const_cast<BoxBase *>(this);
    QByteArray frame(entry.length, Qt::Uninitialized);
    if (m_file->read(entry.offset, frame.data(), entry.length) != entry.length)
        throwChangedFrame(m_name, entry.offset);
    if (!self->m_pendingTexts)
        self->m_pendingTexts = std::make_unique<TextCache>();
    BoxEntry &mutableEntry = const_cast<BoxEntry &>(entry);
    self->decode(key, mutableEntry, frame.constData(), self->m_pendingTexts.get());
    return entry.value;
}

void BoxBase::decodePending() const {
    auto *self = const_cast<BoxBase *>(this);
    std::vector<std::pair<const Key *, BoxEntry *>> pending;
    self->m_index.forEachMutable([&pending](const Key &key, BoxEntry &entry) {
        if (entry.pending)
            pending.emplace_back(&key, &entry);
    });
    // A large box is decoded in shares side by side.
    const size_t shares = std::clamp<size_t>(
        pending.size() / kEntriesPerDecodingShare, 1,
        std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), kMostDecodingShares));
    decodeInShares(pending, shares, nullptr);
    self->m_mayHavePending = false;
}

void BoxBase::decodeAhead(qsizetype position, qsizetype count) const {
    checkOpen();
    if (!m_mayHavePending || position < 0)
        return;
    auto *self = const_cast<BoxBase *>(this);
    const qsizetype end = std::min(m_index.size(), position + std::max<qsizetype>(count, 0));
    std::vector<std::pair<const Key *, BoxEntry *>> pending;
    for (qsizetype at = position; at < end; ++at)
        if (BoxEntry &entry = self->m_index.entryAt(at); entry.pending)
            pending.emplace_back(&m_index.keyAt(at), &entry);
    if (pending.empty())
        return;
    // Parts come one after another, each a few milliseconds' work: a share a processor this process
    // may use, and no more (another would only wait its turn).
    static const size_t kProcessors = usableProcessors();
    const size_t shares =
        std::clamp<size_t>(pending.size() / kEntriesPerShareAhead, 1, std::min(kProcessors, kMostDecodingShares));
    // A small part (a small box) shares its texts within itself only: the caches kept are for the
    // parts of a large box.
    if (shares == 1) {
        decodeInShares(pending, shares, nullptr);
        return;
    }
    if (self->m_aheadTexts.size() < shares)
        self->m_aheadTexts.resize(shares);
    for (size_t share = 0; share < shares; ++share)
        if (!self->m_aheadTexts[share])
            self->m_aheadTexts[share] = std::make_unique<TextCache>();
    decodeInShares(pending, shares, &self->m_aheadTexts);
}

void BoxBase::decodeInShares(std::vector<std::pair<const Key *, BoxEntry *>> &pending, size_t shares,
                             std::vector<std::unique_ptr<TextCache>> *texts) const {
    auto *self = const_cast<BoxBase *>(this);
    // Integer keys given out by add are in file order already.
    const auto inFileOrder = [](const auto &a, const auto &b) { return a.second->offset < b.second->offset; };
    if (!std::is_sorted(pending.begin(), pending.end(), inFileOrder))
        std::sort(pending.begin(), pending.end(), inFileOrder);
    // Every entry is its own, and every share reads the file through its own window: one read takes
    // the frames that follow one another closely, up to a window's worth, and no more.
    const size_t count = pending.size();
    runShares(shares, [&](size_t share) {
        FileWindow window(*m_file, m_fileEnd);
        TextCache ownTexts;
        TextCache &shareTexts = texts ? *(*texts)[share] : ownTexts;
        const size_t last = count * (share + 1) / shares;
        size_t spanEnd = 0; // the entries before it lie in the bytes the last read took
        for (size_t i = count * share / shares; i < last; ++i) {
            const auto &[key, entry] = pending[i];
            qint64 span = entry->length;
            if (i >= spanEnd) {
                qint64 reach = entry->offset + entry->length;
                size_t next = i + 1;
                for (; next < last; ++next) {
                    const BoxEntry &following = *pending[next].second;
                    const qint64 followingEnd = following.offset + following.length;
                    if (following.offset - reach > kReadAcrossGap || followingEnd - entry->offset > kReadWindow)
                        break;
                    reach = std::max(reach, followingEnd);
                }
                span = reach - entry->offset;
                spanEnd = next;
            }
            const char *frame = window.bytesAt(entry->offset, entry->length, span);
            if (entry->offset + entry->length > window.end())
                throwChangedFrame(m_name, entry->offset);
            self->decode(*key, *entry, frame, &shareTexts);
        }
    });
}

// Decodes a pending entry from its frame's bytes. The opening checked them, and the file is ours
// while the box is open: only the length is looked at again.
void BoxBase::decode(const Key &key, BoxEntry &entry, const char *frame, TextCache *texts) {
    const qsizetype checked = qsizetype(entry.length) - format::kChecksumSize;
    if (qFromLittleEndian<quint32>(frame + format::kLengthOffset) != entry.length)
        throwChangedFrame(m_name, entry.offset);
    BinaryReader reader(m_registry, frame + format::kKeyOffset, checked - format::kKeyOffset, texts);
    reader.readKey();
    entry.value = reader.read();
    entry.pending = false;
    attach(objectOf(entry.value), key);
}

Key BoxBase::keyAt(qsizetype position) const {
    return m_index.keyAt(checkPosition(position));
}

std::map<Key, Value, KeyLess> BoxBase::toMap() const {
    std::map<Key, Value, KeyLess> out;
    forEach([&out](const Key &key, const Value &value) { out.emplace_hint(out.end(), key, value); });
    return out;
}

// ---- writing ----

std::vector<quint32> BoxBase::takeIntegerKeys(qsizetype count) {
    if (m_lastIntegerKey + count > qint64(std::numeric_limits<quint32>::max()))
        throw DbError(QStringLiteral("Box %1 has no integer keys left.").arg(m_name));
    std::vector<quint32> keys;
    keys.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        keys.push_back(quint32(++m_lastIntegerKey));
    return keys;
}

quint32 BoxBase::add(Value value) {
    return addAll({std::move(value)}).front();
}

std::vector<quint32> BoxBase::addAll(std::vector<Value> values) {
    checkOpen();
    const qint64 lastBefore = m_lastIntegerKey;
    std::vector<quint32> keys = takeIntegerKeys(qsizetype(values.size()));
    std::vector<Frame> frames;
    frames.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        frames.push_back(Frame{keys[i], std::move(values[i])});
    writeFrames(std::move(frames), lastBefore);
    return keys;
}

void BoxBase::put(const Key &key, Value value) {
    std::vector<Frame> frames;
    frames.push_back(Frame{key, std::move(value)});
    writeFrames(std::move(frames), m_lastIntegerKey);
}

void BoxBase::putAll(KeyedValues entries) {
    std::vector<Frame> frames;
    frames.reserve(entries.size());
    for (auto &[key, value] : entries)
        frames.push_back(Frame{std::move(key), std::move(value)});
    writeFrames(std::move(frames), m_lastIntegerKey);
}

void BoxBase::putAt(qsizetype position, Value value) {
    put(m_index.keyAt(checkPosition(position)), std::move(value));
}

void BoxBase::deleteKey(const Key &key) {
    deleteAll({key});
}

void BoxBase::deleteAll(const std::vector<Key> &keys) {
    std::vector<Frame> frames;
    frames.reserve(keys.size());
    for (const Key &key : keys)
        frames.push_back(Frame{key, std::nullopt});
    writeFrames(std::move(frames), m_lastIntegerKey);
}

void BoxBase::deleteAt(qsizetype position) {
    deleteKey(m_index.keyAt(checkPosition(position)));
}

quint32 BoxBase::encodeFrame(BinaryWriter &writer, const Key &key, const Value *value) const {
    const qsizetype start = writer.size();
    writer.writeUint32(0); // the length, once it is known
    writer.writeKey(key);
    if (value)
        writer.write(*value);
    const qint64 length = writer.size() - start + format::kChecksumSize;
    if (length > qint64(std::numeric_limits<quint32>::max()))
        throw DbError(QStringLiteral("A value of %1 bytes is too large for a box.").arg(length));
    writer.writeUint32At(start + format::kLengthOffset, quint32(length));
    writer.writeUint32(frameChecksum(writer.bytes().constData() + start, length - format::kChecksumSize));
    return quint32(length);
}

// Applies the frames to the index in the order of the call, encodes them into one buffer and
// appends it with one write. Any failure undoes the call's changes, so the index, the counters and
// the file end stay as they were.
void BoxBase::writeFrames(std::vector<Frame> frames, qint64 lastIntegerKeyBefore) {
    checkOpen();
    const qint64 deletedBefore = m_deletedCount;
    std::vector<Change> changes;
    changes.reserve(frames.size());
    BinaryWriter writer(m_registry);
    bool writing = false;

    auto restore = [&] {
        // A stored object that the caller changed before this write holds values that never
        // reached the file: it gets back those of its last frame, so memory shows what is stored.
        std::vector<std::pair<BoxObject *, BoxEntry>> changedObjects;
        for (const Change &change : changes)
            if (change.isValue && change.wasAttached && change.previous)
                if (BoxObject *object = objectOf(change.previous->value))
                    changedObjects.emplace_back(object, *change.previous);
        undo(changes);
        restoreStoredValues(changedObjects);
        m_deletedCount = deletedBefore;
        m_lastIntegerKey = lastIntegerKeyBefore;
    };

    try {
        for (Frame &frame : frames) {
            if (isReadBackNoteKey(frame.key))
                throw DbError(QStringLiteral("No record may be stored under the key of the read-back note."));
            if (!frame.value) {
                std::optional<BoxEntry> removed = m_index.remove(frame.key);
                if (!removed)
                    continue;
                ++m_deletedCount;
                detach(objectOf(removed->value));
                Change &change = changes.emplace_back(Change{frame.key, std::move(removed), false, false, 0});
                change.frameLength = encodeFrame(writer, frame.key, nullptr);
                continue;
            }
            BoxObject *object = objectOf(*frame.value);
            const bool wasAttached = object && object->m_box;
            if (wasAttached && (object->m_box != this || compareKeys(object->m_key, frame.key) != 0)) {
                throw DbError(
                    object->m_box == this
                        ? QStringLiteral("This object is already stored in this box under another key.")
                        : QStringLiteral("This object is already stored in another box."));
            }
            const quint32 length = encodeFrame(writer, frame.key, &*frame.value);
            // As at opening: an integer key in use is never given out again by add.
            if (const quint32 *number = std::get_if<quint32>(&frame.key);
                number && *number > m_lastIntegerKey)
                m_lastIntegerKey = *number;
            std::optional<BoxEntry> replaced =
                m_index.put(frame.key, BoxEntry{std::move(*frame.value), 0, 0});
            if (replaced) {
                ++m_deletedCount;
                if (BoxObject *old = objectOf(replaced->value); old != object)
                    detach(old);
            }
            attach(object, frame.key);
            changes.push_back(Change{frame.key, std::move(replaced), true, wasAttached, length});
        }
        if (changes.empty())
            return;
        writing = true;
        m_file->write(m_fileEnd, writer.bytes().constData(), writer.size());
        syncAfterWrite();
    } catch (...) {
        // Drop whatever part of the buffer reached the file; the next write starts at the file end.
        if (writing) {
            try {
                m_file->truncate(m_fileEnd);
            } catch (const Error &) {
            }
        }
        restore();
        if (m_database) {
            ++m_database->m_failedWrites;
            m_database->m_lastWriteFailure = errorText(std::current_exception());
        }
        throw;
    }

    qint64 offset = m_fileEnd;
    for (const Change &change : changes) {
        if (change.isValue) {
            BoxEntry *entry = m_index.find(change.key);
            entry->offset = offset;
            entry->length = change.frameLength;
        }
        offset += change.frameLength;
    }
    m_fileEnd = offset;
    ++m_changeCount;
    rememberWrite(changes);
    maybeCompact();
    // By place, and each watcher called from a copy: a watcher may watch or stop watching (its
    // own or another's) while it runs. One skipped that way catches up at its next read.
    for (std::size_t i = 0; i < m_writeWatchers.size(); ++i) {
        const std::function<void()> watcher = m_writeWatchers[i].second;
        try {
            watcher();
        } catch (...) {
        }
    }
}

quint64 BoxBase::watchWrites(std::function<void()> watcher) {
    m_writeWatchers.emplace_back(++m_lastWatch, std::move(watcher));
    return m_lastWatch;
}

void BoxBase::unwatchWrites(quint64 watch) {
    std::erase_if(m_writeWatchers, [watch](const auto &w) { return w.first == watch; });
}

qsizetype BoxBase::rememberedKeys() const {
    return std::max(kRememberedKeys, m_index.size() / 2);
}

void BoxBase::rememberWrite(const std::vector<Change> &changes) {
    const qsizetype most = rememberedKeys();
    if (qsizetype(changes.size()) > most) {
        forgetWrites();
        return;
    }
    WrittenKeys keys;
    const auto isRun = [&changes] {
        for (std::size_t i = 0; i < changes.size(); ++i) {
            const quint32 *number = std::get_if<quint32>(&changes[i].key);
            if (!number || (i > 0 && *number != *std::get_if<quint32>(&changes[0].key) + i))
                return false;
        }
        return changes.size() > 1;
    };
    if (isRun()) {
        keys.runFirst = std::get<quint32>(changes.front().key);
        keys.runCount = qsizetype(changes.size());
    } else {
        keys.keys.reserve(changes.size());
        for (const Change &change : changes)
            keys.keys.push_back(change.key);
    }
    m_rememberedKeyCount += keys.size();
    m_writtenKeys.emplace_back(m_changeCount, std::move(keys));
    while (m_rememberedKeyCount > most) {
        m_rememberedKeyCount -= m_writtenKeys.front().second.size();
        m_rememberedFrom = m_writtenKeys.front().first;
        m_writtenKeys.pop_front();
    }
}

void BoxBase::forgetWrites() {
    m_writtenKeys.clear();
    m_rememberedKeyCount = 0;
    m_rememberedFrom = m_changeCount;
}

std::optional<std::vector<Key>> BoxBase::keysWrittenSince(quint64 since) const {
    checkOpen();
    if (since < m_rememberedFrom || since > m_changeCount)
        return std::nullopt;
    // The remembered writes are in change order: those after `since` are the last ones.
    const auto first = std::partition_point(m_writtenKeys.begin(), m_writtenKeys.end(),
                                            [since](const auto &write) { return write.first <= since; });
    std::vector<Key> keys;
    for (auto it = first; it != m_writtenKeys.end(); ++it) {
        const WrittenKeys &written = it->second;
        keys.insert(keys.end(), written.keys.begin(), written.keys.end());
        for (qsizetype i = 0; i < written.runCount; ++i)
            keys.emplace_back(quint32(written.runFirst + quint32(i)));
    }
    return keys;
}

void BoxBase::restoreStoredValues(const std::vector<std::pair<BoxObject *, BoxEntry>> &objects) {
    for (const auto &[object, entry] : objects) {
        if (entry.length < format::kMinFrameLength)
            continue;
        try {
            QByteArray frame(entry.length, Qt::Uninitialized);
            if (m_file->read(entry.offset, frame.data(), entry.length) != entry.length)
                throwChangedFrame(m_name, entry.offset);
            const qsizetype checked = qsizetype(entry.length) - format::kChecksumSize;
            BinaryReader reader(m_registry, frame.constData() + format::kKeyOffset,
                                checked - format::kKeyOffset);
            reader.readKey();
            const Value stored = reader.read();
            const RecordPtr *record = stored.getIf<RecordPtr>();
            const TypeAdapter *adapter = record && *record ? m_registry.findFor(**record) : nullptr;
            if (!adapter || !adapter->restore(*object, **record))
                debugLog(QStringLiteral("Box %1: a record changed before a failed write keeps its changes.")
                             .arg(m_name));
        } catch (const Error &error) {
            debugLog(QStringLiteral("Box %1: a record changed before a failed write keeps its changes: %2")
                         .arg(m_name, error.message()));
        }
    }
}

void BoxBase::undo(std::vector<Change> &changes) {
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
        Change &change = *it;
        std::optional<BoxEntry> current;
        if (change.previous)
            current = m_index.put(change.key, std::move(*change.previous));
        else
            current = m_index.remove(change.key);
        if (change.isValue && current && !change.wasAttached)
            detach(objectOf(current->value));
        if (const BoxEntry *restored = m_index.find(change.key))
            attach(objectOf(restored->value), change.key);
    }
    changes.clear();
}

// ---- compaction ----

void BoxBase::syncAfterWrite() {
    if (m_sync == WriteSync::EveryWrite)
        m_file->sync();
}

void BoxBase::maybeCompact() {
    // An empty box counts as above the ratio.
    if (m_deletedCount > format::kCompactionMinStale &&
        m_deletedCount * format::kCompactionRatioDenominator >
            m_index.size() * format::kCompactionRatioNumerator)
        compact();
}

// Copies the frames of the live entries, byte for byte and in file order, into the compaction file,
// then puts it in place of the box file. Until the rename the box file and the index are untouched.
void BoxBase::compact() {
    std::vector<BoxEntry *> entries;
    entries.reserve(m_index.size());
    m_index.forEachMutable([&entries](const Key &, BoxEntry &entry) { entries.push_back(&entry); });
    if (m_readBackNote.length > 0)
        entries.push_back(&m_readBackNote);
    std::sort(entries.begin(), entries.end(),
              [](const BoxEntry *a, const BoxEntry *b) { return a->offset < b->offset; });

    const QString compaction = m_paths.compaction;
    std::unique_ptr<BoxFile> out = m_opener(compaction, FileMode::Truncate);
    try {
        QByteArray readBuffer(format::kCompactionBufferSize, Qt::Uninitialized);
        qint64 bufferStart = 0;
        qint64 bufferLength = 0;
        QByteArray pending;
        pending.reserve(2 * format::kCompactionBufferSize);
        qint64 written = 0;
        auto flush = [&] {
            out->write(written, pending.constData(), pending.size());
            written += pending.size();
            pending.resize(0);
        };
        for (const BoxEntry *entry : entries) {
            qint64 offset = entry->offset;
            qint64 remaining = entry->length;
            while (remaining > 0) {
                if (offset < bufferStart || offset >= bufferStart + bufferLength) {
                    bufferStart = offset;
                    bufferLength = m_file->read(offset, readBuffer.data(), format::kCompactionBufferSize);
                    if (bufferLength == 0)
                        throw DbError(QStringLiteral("Could not compact box: Unexpected EOF."));
                }
                const qint64 take = std::min(remaining, bufferStart + bufferLength - offset);
                pending.append(readBuffer.constData() + (offset - bufferStart), take);
                offset += take;
                remaining -= take;
            }
            if (pending.size() >= format::kCompactionBufferSize)
                flush();
        }
        flush();
        // The new file must be whole on the disk before its name replaces the old one.
        out->sync();
        out.reset();
        if (::rename(QFile::encodeName(compaction).constData(), QFile::encodeName(m_paths.box).constData()) !=
            0)
            throw DbError(QStringLiteral("Could not compact box: %1").arg(errnoText()));
    } catch (...) {
        out.reset();
        QFile::remove(compaction);
        throw;
    }

    try {
        m_file = m_opener(m_paths.box, FileMode::ReadWrite);
    } catch (...) {
        // The frames are safe in the new box file, but this box can no longer reach them.
        close();
        throw;
    }

    qint64 offset = 0;
    for (BoxEntry *entry : entries) {
        entry->offset = offset;
        offset += entry->length;
    }
    m_fileEnd = offset;
    m_deletedCount = 0;
    // Makes the rename itself durable. The box is consistent already should this fail.
    m_opener(m_directory, FileMode::Directory)->sync();
}

// ---- clearing and closing ----

qsizetype BoxBase::clear() {
    checkOpen();
    m_file->truncate(0);
    m_fileEnd = 0;
    const qsizetype removed = m_index.size();
    detachAll();
    m_index.clear();
    m_mayHavePending = false;
    m_deletedCount = 0;
    m_lastIntegerKey = -1;
    ++m_changeCount;
    forgetWrites();
    m_readBackNote = BoxEntry{};
    // What was read back stays noted, so that an emptied box never takes an old copy's records.
    if (!m_readBackCopies.isEmpty()) {
        try {
            writeReadBackNote();
        } catch (...) {
            debugLog(QStringLiteral("Could not keep the read-back note of box %1: %2")
                         .arg(m_name, errorText(std::current_exception())));
        }
    }
    syncAfterWrite();
    return removed;
}

void BoxBase::close() {
    if (!m_open)
        return;
    m_open = false;
    const std::shared_ptr<BoxBase> keepAlive = shared_from_this();
    if (m_database) {
        m_database->forget(this);
        m_database = nullptr;
    }
    releaseFiles();
}

// ---- stored objects ----

void BoxBase::attach(BoxObject *object, const Key &key) {
    if (!object)
        return;
    object->m_box = this;
    object->m_key = key;
}

void BoxBase::detach(BoxObject *object) {
    if (!object || object->m_box != this)
        return;
    object->m_box = nullptr;
    object->m_key = Key(); // lets go of a text key
}

void BoxBase::detachAll() {
    m_index.forEach([this](const Key &, const BoxEntry &entry) { detach(objectOf(entry.value)); });
}

} // namespace vantro::db
