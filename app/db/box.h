// An open box: a keyed collection of values held in memory and kept on disk in one append-only
// file of frames, laid out as box_format.h describes. Opening cuts the file at the first damaged
// frame, keeps a copy of it first and reads back the records after the damage from that copy
// (box_recovery.cpp); an unfinished last append is only cut off. A frame whose check value is right
// but that cannot be decoded fails the opening. Records
// whose encoder can vouch for their frame are decoded from the file when first asked for, the
// others at opening. The file is rewritten without replaced and deleted frames once those exceed
// the format's compaction threshold.
//
// BoxBase is the untyped box; Box<T> is the view that the stores use, handing out the very record
// objects the box holds. Every write is one synchronous append of all its frames; the index is
// updated first and restored when the write fails. All calls come from the one event loop.
#pragma once

#include "db/box_file.h"
#include "db/box_index.h"
#include "db/value.h"
#include "platform/errors.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace vantro::db {

class BinaryReader;
class BinaryWriter;
class BoxDatabase;

// The files of the box named name (lower-cased) in directory.
struct BoxPaths {
    BoxPaths(const QString &directory, const QString &name);
    QString box;
    QString compaction;
    QString lock;
};
class BoxObject;
class TextCache;
class TypeRegistry;

using KeyedValues = std::vector<std::pair<Key, Value>>;

// A box that opening cut at a damaged frame. The whole file as it was found is kept first, in
// keptCopy (a file under <directory>/recovery/<time>/), so that the records after the cut can
// still be got back from it.
struct BoxCut {
    QString box;      // the lower-cased name
    qint64 at = 0;    // where the file was cut
    qint64 size = 0;  // its size before the cut
    QString keptCopy; // the path of the copy
    // The records of the copy after the damage that decoded and were read back into the box, and
    // those left out because the box holds a later state of them.
    qint64 readBack = 0;
    qint64 leftOut = 0;
};

// The opening found the box's lock held: another process (or another database in this one) has
// the box open. Nothing is wrong with its files, and nothing may touch them.
class BoxHeldError : public DbError {
public:
    using DbError::DbError;
};

// The check value of a frame: the CRC-32 of ISO-HDLC (zlib's), over the bytes before it.
quint32 frameChecksum(const char *data, qsizetype size);

// The key of the read-back note (box_format.h), which no record may have.
const QString &readBackNoteKey();
inline bool isReadBackNoteKey(const Key &key) {
    const QString *text = std::get_if<QString>(&key);
    return text && !text->isEmpty() && text->front() == QChar(0) && *text == readBackNoteKey();
}

class BoxBase : public std::enable_shared_from_this<BoxBase> {
public:
    ~BoxBase();
    BoxBase(const BoxBase &) = delete;
    BoxBase &operator=(const BoxBase &) = delete;

    // The lower-cased name.
    const QString &name() const { return m_name; }
    bool isOpen() const { return m_open; }
    WriteSync writeSync() const { return m_sync; }
    std::type_index recordKind() const { return m_kind; }
    // The cut that this box's opening made, if it made one.
    const std::optional<BoxCut> &cutAtOpening() const { return m_cut; }

    // Reads are served from memory, a record's first read from its frame in the file (a frame that
    // no longer reads as it did at opening throws DbError). Every call on a closed box throws
    // DbError("Box has already been closed."); a position out of range throws RangeError.
    std::vector<Value> values() const;
    std::vector<Key> keys() const;
    qsizetype length() const;
    bool isEmpty() const { return length() == 0; }
    // The value under key; a null value when the key is absent.
    Value get(const Key &key) const;
    bool containsKey(const Key &key) const;
    Value valueAt(qsizetype position) const;
    Key keyAt(qsizetype position) const;
    std::map<Key, Value, KeyLess> toMap() const;
    // Calls f(const Key &, const Value &) for every entry in key order.
    // Goes up with every write that changes the box (and with clear), so a reader can keep an index
    // of the records and rebuild it only when the box has changed.
    quint64 changeCount() const { return m_changeCount; }
    // The keys that the writes after change count `since` wrote or deleted, in write order (a key
    // may repeat), so that an index a few writes behind catches up by those records alone. None
    // when the box no longer remembers every write since then: the box keeps the keys of its last
    // writes up to rememberedKeys() in all, and a clear or a larger write forgets the older ones.
    std::optional<std::vector<Key>> keysWrittenSince(quint64 since) const;
    // How many written keys the box keeps: kRememberedKeys, or half as many as it holds records
    // when that is more, so that a reader many writes behind still catches up by them alone.
    qsizetype rememberedKeys() const;
    static constexpr qsizetype kRememberedKeys = 4096;
    // Calls `watcher` after every write that changed the box, once the write is complete and
    // remembered (its keys are in keysWrittenSince), so that a reader can take it up at once instead
    // of at its next read. A watcher may read the box but must not write it nor add or remove
    // watchers; what it throws is dropped, and the write stays done. Not called for clear(). Returns
    // the number to hand to unwatchWrites().
    quint64 watchWrites(std::function<void()> watcher);
    void unwatchWrites(quint64 watch);
    // Decodes the pending entries among the `count` positions from `position` on (as far as the box
    // goes) side by side, reading their frames in file order, as the first forEach decodes the whole
    // box: a reader that goes through a large box a slice at a time, asking for this much ahead of
    // where it reads, decodes it about as fast without holding the thread for the whole of it.
    void decodeAhead(qsizetype position, qsizetype count) const;
    template <class F> void forEach(F &&f) const {
        checkOpen();
        if (m_mayHavePending)
            decodePending();
        m_index.forEach([&f](const Key &key, const BoxEntry &entry) { f(key, entry.value); });
    }

    // Writes. Each call appends all its frames with one write, or throws and leaves the box as it
    // was. A record object is stored in at most one box under one key.
    quint32 add(Value value);
    std::vector<quint32> addAll(std::vector<Value> values);
    void put(const Key &key, Value value);
    void putAll(KeyedValues entries);
    void putAt(qsizetype position, Value value);
    void deleteKey(const Key &key);
    void deleteAll(const std::vector<Key> &keys);
    void deleteAt(qsizetype position);
    // Empties the box and its file; returns the number of entries removed.
    qsizetype clear();
    // Closes the box and its files and releases its lock; closing a closed box does nothing.
    void close();

private:
    friend class BoxDatabase;

    struct Frame {
        Key key;
        std::optional<Value> value; // none: a deletion
    };
    struct Change {
        Key key;
        std::optional<BoxEntry> previous;
        bool isValue = false;
        bool wasAttached = false;
        quint32 frameLength = 0;
    };

    BoxBase(BoxDatabase *database, QString name, std::type_index kind, QString directory, WriteSync sync);

    void open();
    void lock();
    void tidyFiles();
    void readFrames();
    void keepBeforeCut(qint64 at);
    // Whether the damage at `at` is an append that a kill or a power cut left unfinished: nothing
    // from there to the end reads as a frame, and the first frame there is not one that ends inside
    // the file with a check value that is not zeros (that is damage to a confirmed write). Cutting
    // such a tail loses nothing that was ever confirmed.
    bool isTornTail(qint64 at, qint64 fileEnd);
    // Reads back, into the open box, the records after the damage in every copy of this box under
    // <directory>/recovery/ that has not been read back yet (see box_recovery.cpp).
    void readBackKeptCopies();
    void forgetKeptCopies();
    std::optional<BoxCut> readBackCopy(const QString &copy, bool movedWhole);
    // Adds the copy (its folder's name) to the box's read-back note and writes the note.
    void noteReadBack(const QString &copy);
    void writeReadBackNote();
    // Takes the note's frame at `offset` while the file is read.
    void readReadBackNote(BinaryReader &reader, qint64 offset, qint64 length);
    void releaseFiles();

    void checkOpen() const;
    // The entry's value, decoded from its frame if it is pending.
    const Value &valueOf(const Key &key, const BoxEntry &entry) const;
    // Decodes every pending entry, reading the file in order.
    void decodePending() const;
    // Decodes the given pending entries in shares side by side, each share in file order, each
    // share's texts shared through texts[share] when given.
    void decodeInShares(std::vector<std::pair<const Key *, BoxEntry *>> &pending, std::size_t shares,
                        std::vector<std::unique_ptr<TextCache>> *texts) const;
    void decode(const Key &key, BoxEntry &entry, const char *frame, TextCache *texts);
    qsizetype checkPosition(qsizetype position) const;
    std::vector<quint32> takeIntegerKeys(qsizetype count);
    void writeFrames(std::vector<Frame> frames, qint64 lastIntegerKeyBefore);
    quint32 encodeFrame(BinaryWriter &writer, const Key &key, const Value *value) const;
    void undo(std::vector<Change> &changes);
    void restoreStoredValues(const std::vector<std::pair<BoxObject *, BoxEntry>> &objects);
    void rememberWrite(const std::vector<Change> &changes);
    void forgetWrites();
    void maybeCompact();
    void compact();
    void syncAfterWrite();

    void attach(BoxObject *object, const Key &key);
    void detach(BoxObject *object);
    void detachAll();

    BoxDatabase *m_database;
    const TypeRegistry &m_registry;
    BoxFileOpener m_opener;
    QString m_name;
    std::type_index m_kind;
    QString m_directory;
    BoxPaths m_paths;
    WriteSync m_sync;
    bool m_open = false;

    BoxIndex m_index;
    // The kept copies whose records were read back into this box (box_format.h's read-back note),
    // and where the note's frame lies (length 0: the file holds none).
    QStringList m_readBackCopies;
    BoxEntry m_readBackNote;
    qint64 m_lastIntegerKey = -1;
    qint64 m_deletedCount = 0;
    quint64 m_changeCount = 0;
    // Whether an entry may still be pending (false: none is).
    bool m_mayHavePending = false;
    std::unique_ptr<TextCache> m_pendingTexts;
    // The texts of decodeAhead's shares, one cache a share, kept from one call to the next so that
    // texts repeated through the box stay shared.
    std::vector<std::unique_ptr<TextCache>> m_aheadTexts;
    // The keys of one write: a run of ascending whole-number keys (records added one after
    // another) as its first key and count, any others one by one.
    struct WrittenKeys {
        std::vector<Key> keys;
        quint32 runFirst = 0;
        qsizetype runCount = 0;
        qsizetype size() const { return runCount ? runCount : qsizetype(keys.size()); }
    };
    // The keys of the last writes, each with the change count it made; every write after
    // m_rememberedFrom is among them.
    std::deque<std::pair<quint64, WrittenKeys>> m_writtenKeys;
    qsizetype m_rememberedKeyCount = 0;
    quint64 m_rememberedFrom = 0;
    std::vector<std::pair<quint64, std::function<void()>>> m_writeWatchers;
    quint64 m_lastWatch = 0;
    qint64 m_fileEnd = 0;
    std::unique_ptr<BoxFile> m_file;
    int m_lockFd = -1;
    std::optional<BoxCut> m_cut;
};

namespace detail {
[[noreturn]] void throwWrongKind(const QString &boxName);

template <class T> std::shared_ptr<T> recordOf(const Value &value, const QString &boxName) {
    if (const RecordPtr *record = value.getIf<RecordPtr>()) {
        if (!*record)
            return nullptr;
        const Record &object = **record;
        if (typeid(object) == typeid(T))
            return std::static_pointer_cast<T>(*record);
        if (auto cast = std::dynamic_pointer_cast<T>(*record))
            return cast;
    } else if (value.isNull()) {
        return nullptr;
    }
    throwWrongKind(boxName);
}
} // namespace detail

// The typed view of an open box that the stores keep. It shares the box: copies are cheap and see
// the same records. A null value reads as nullptr; a value of another kind throws TypeError.
template <class T> class Box {
    static_assert(std::is_base_of_v<Record, T>, "a box holds records");

public:
    using Entries = std::vector<std::pair<Key, std::shared_ptr<T>>>;

    Box() = default;
    explicit Box(std::shared_ptr<BoxBase> base)
        : m_base(std::move(base)) {}

    BoxBase &base() const { return *m_base; }
    const QString &name() const { return m_base->name(); }
    bool isOpen() const { return m_base->isOpen(); }

    std::vector<std::shared_ptr<T>> values() const {
        std::vector<std::shared_ptr<T>> out;
        out.reserve(m_base->length());
        m_base->forEach([&](const Key &, const Value &value) { out.push_back(cast(value)); });
        return out;
    }
    std::vector<Key> keys() const { return m_base->keys(); }
    qsizetype length() const { return m_base->length(); }
    bool isEmpty() const { return m_base->isEmpty(); }
    quint64 changeCount() const { return m_base->changeCount(); }
    std::shared_ptr<T> get(const Key &key) const { return cast(m_base->get(key)); }
    bool containsKey(const Key &key) const { return m_base->containsKey(key); }
    std::shared_ptr<T> valueAt(qsizetype position) const { return cast(m_base->valueAt(position)); }
    void decodeAhead(qsizetype position, qsizetype count) const { m_base->decodeAhead(position, count); }
    Key keyAt(qsizetype position) const { return m_base->keyAt(position); }
    std::map<Key, std::shared_ptr<T>, KeyLess> toMap() const {
        std::map<Key, std::shared_ptr<T>, KeyLess> out;
        m_base->forEach(
            [&](const Key &key, const Value &value) { out.emplace_hint(out.end(), key, cast(value)); });
        return out;
    }

    quint32 add(std::shared_ptr<T> record) { return m_base->add(wrap(std::move(record))); }
    std::vector<quint32> addAll(const std::vector<std::shared_ptr<T>> &records) {
        std::vector<Value> values;
        values.reserve(records.size());
        for (const auto &record : records)
            values.push_back(wrap(record));
        return m_base->addAll(std::move(values));
    }
    void put(const Key &key, std::shared_ptr<T> record) { m_base->put(key, wrap(std::move(record))); }
    void putAll(const Entries &entries) {
        KeyedValues values;
        values.reserve(entries.size());
        for (const auto &[key, record] : entries)
            values.emplace_back(key, wrap(record));
        m_base->putAll(std::move(values));
    }
    void putAt(qsizetype position, std::shared_ptr<T> record) {
        m_base->putAt(position, wrap(std::move(record)));
    }
    void deleteKey(const Key &key) { m_base->deleteKey(key); }
    void deleteAll(const std::vector<Key> &keys) { m_base->deleteAll(keys); }
    void deleteAt(qsizetype position) { m_base->deleteAt(position); }
    qsizetype clear() { return m_base->clear(); }
    void close() { m_base->close(); }

private:
    std::shared_ptr<T> cast(const Value &value) const { return detail::recordOf<T>(value, m_base->name()); }
    static Value wrap(std::shared_ptr<T> record) {
        if (!record)
            return {};
        return Value(RecordPtr(std::move(record)));
    }

    std::shared_ptr<BoxBase> m_base;
};

} // namespace vantro::db
