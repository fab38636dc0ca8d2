// A hash index of one box's records by a few text keys (guid, sku, parent, name ...), so that a
// store answers a look-up without scanning a box that may hold a whole catalogue.
//
// The index follows the box's change count. The first look-up after anybody wrote the box brings
// it up to date: by the records of the keys written since, when the box still remembers them and
// they are few, or else by a rebuild, the texts of all keys read in one pass over the records, in
// shares side by side (the table of one key is made from them at the first look-up by that key).
// Writes the owning store makes itself keep it current without either when the store reports
// them: read changeCount() before the write and hand it to noteWritten() or noteRemoved()
// afterwards. A report is taken only when the index was current before the write and exactly that
// one write happened since. So a sync that adds or saves one product after another never rebuilds per
// record, and neither does a write by another store.
//
// Records are handed out as the box holds them. A record whose field was changed in memory and not
// saved yet is no longer found under its old key (find() checks the field again), and is found
// under its new one once a reported save or a rebuild has seen it. Records that left the box are
// never returned.
//
// A caller may make the index ready ahead of the first look-ups, a step at a time (prepareStep);
// a large box's tables are then made on threads of their own from copies of the texts, and what is
// written meanwhile is applied when they are taken up; so are the look-ups that catching up with
// writes since the last step needs. The first write reported or caught up needs
// the entry of each record and box key: prepareWrites() makes them ahead, on a thread of its own.
//
// An index may also keep a tally of its records: each record counts under at most one group with
// one number (a status and the number in a document number, say), and tally() says how many
// records count under a group and the highest of their numbers, without reading the records. The
// tally follows the box as the tables do: it is of the records as they were last written, not of
// fields changed in memory since.
//
// The index holds shared references to the records it lists; it lives as long as its store.
#pragma once

#include "db/box.h"
#include "models/optional_text.h"
#include "platform/shares.h"

#include <QHash>
#include <QString>
#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

namespace vantro {

template <class T> class RecordIndex {
public:
    using Records = std::vector<std::shared_ptr<T>>;
    // The text a record is listed under for one key; none: not listed.
    using KeyOf = std::function<OptionalText(const T &)>;
    static constexpr qint32 kMostGroups = 64;
    static constexpr qint32 kNoGroup = -1;
    // The group a record counts under in the tally (0 to kMostGroups - 1), and its number.
    struct Tallied {
        qint32 group = kNoGroup;
        qint64 number = 0;
        bool operator==(const Tallied &) const = default;
    };
    // None, or a group outside the range: the record counts nowhere.
    using TallyOf = std::function<std::optional<Tallied>(const T &)>;

    RecordIndex(db::Box<T> box, std::vector<KeyOf> keys, TallyOf tallyOf = {})
        : m_box(std::move(box))
        , m_keys(std::move(keys))
        , m_tallyOf(std::move(tallyOf))
        , m_maps(m_keys.size()) {}
    RecordIndex(const RecordIndex &) = delete;
    RecordIndex &operator=(const RecordIndex &) = delete;
    ~RecordIndex() { waitForLookUps(); }

    // The records that count under `group`: how many, and the highest of their numbers above 0
    // (0 when none is). Throws as a read of the box does when the box is closed.
    struct Tally {
        qsizetype count = 0;
        qint64 highest = 0;
    };
    Tally tally(qint32 group) const {
        if (m_box.isEmpty() || group < 0)
            return {};
        bringUpToDate();
        if (group >= qint32(m_groups.size()))
            return {};
        Group &counted = m_groups[std::size_t(group)];
        return {counted.count, counted.highest()};
    }

    // Brings the index up to date and starts making, on a thread of its own, the entry of each
    // record and box key that the first write reported or caught up needs; that write waits for
    // them only when they are not made yet. Throws as a read of the box does when the box is closed.
    void prepareWrites() const {
        if (m_box.isEmpty())
            return;
        bringUpToDate();
        if (m_lookUpsMade)
            return;
        if (m_entries.size() < kRecordsPerShare) {
            makeLookUps();
            return;
        }
        (void)startLookUps();
    }

    // Whether the look-ups that prepareWrites() started on their thread are still being made, so
    // that the first write would wait for them.
    bool preparingWrites() const {
        return m_lookUpsThread.joinable() && !m_lookUpsDone.load(std::memory_order_acquire);
    }

    // The records listed under `text` for key number `which`, in box order. Throws as a read of
    // the box does when the box is closed.
    Records find(std::size_t which, const QString &text) const {
        Records out;
        const Bucket *listed = candidates(which, text);
        if (!listed)
            return out;
        for (const quint32 id : listed->ids())
            if (const auto &record = m_entries[id].record; holds(which, *record, text))
                out.push_back(record);
        return out;
    }

    // The first of find(), or none.
    std::shared_ptr<T> first(std::size_t which, const QString &text) const {
        if (const Bucket *listed = candidates(which, text))
            for (const quint32 id : listed->ids())
                if (const auto &record = m_entries[id].record; holds(which, *record, text))
                    return record;
        return nullptr;
    }

    // One step of making the index ready for the first look-ups by these keys, so that they cost
    // what later ones do: the index brought up to date (a large box's tables then made on threads
    // of their own, from a copy of the texts), a table made on its thread taken up, or else the
    // table of the first of these keys not made yet made here. True while a step remains: a caller
    // that keeps its turns short takes one step a turn, and gives the threads a pause meanwhile.
    // Throws as a read of the box does when the box is closed.
    bool prepareStep(std::initializer_list<std::size_t> which) const {
        if (m_box.isEmpty())
            return false;
        const auto valid = [this](std::size_t key) { return key < m_maps.size(); };
        const auto remaining = [&] {
            return std::any_of(which.begin(), which.end(),
                               [&](std::size_t key) { return valid(key) && !m_maps[key].made; });
        };
        if (m_indexedChange != m_box.changeCount()) {
            // Catching up with writes needs the look-ups of records and keys: a large box's are
            // made on their thread first, while the steps go on, rather than in this turn.
            if (preparingWrites())
                return true;
            if (m_indexedChange && !m_lookUpsMade && m_entries.size() >= kRecordsPerShare &&
                keysToCatchUp(*m_indexedChange) && startLookUps())
                return true;
            bringUpToDate();
            return remaining();
        }
        bool waiting = false;
        for (const std::size_t key : which)
            if (valid(key) && m_maps[key].making) {
                if (m_maps[key].making->done.load(std::memory_order_acquire))
                    takeUp(key);
                else
                    waiting = true;
            }
        // One table a step: a large box's on a thread (while its ids still stand in box order),
        // one at a time, so that one copy of a key's texts stands beside the box's records; any
        // other here.
        for (const std::size_t key : which)
            if (valid(key) && !m_maps[key].made && !m_maps[key].making) {
                if (waiting)
                    break;
                if (m_entries.size() >= kRecordsPerShare && m_idsInBoxOrder) {
                    startMaking(key);
                    if (m_maps[key].making)
                        return true;
                }
                mapOf(key);
                break;
            }
        return remaining();
    }

    quint64 changeCount() const { return m_box.changeCount(); }

    // `record` was added or saved by the caller; `before` is changeCount() read before that write.
    void noteWritten(const std::shared_ptr<T> &record, quint64 before) {
        if (!tookOneWrite(before))
            return;
        unlist(record.get());
        if (record->isInBox() && record->key())
            list(record, *record->key());
        m_indexedChange = before + 1;
    }

    // `record` was removed from the box by the caller; `before` as for noteWritten().
    void noteRemoved(const T *record, quint64 before) {
        if (!tookOneWrite(before))
            return;
        unlist(record);
        m_indexedChange = before + 1;
    }

    // The caller wrote records of the box (any number of writes since `before`, changeCount() read
    // before them) without changing the key texts of any of them: the index stays as it is.
    void noteRewritten(quint64 before) {
        if (m_indexedChange == before)
            m_indexedChange = m_box.changeCount();
    }

    // How often the index was built from the whole box (tests and benchmarks).
    qsizetype builds() const { return m_builds; }

private:
    static constexpr quint32 kNone = std::numeric_limits<quint32>::max();
    static constexpr std::size_t kRecordsPerShare = 16384;
    static constexpr std::size_t kMostShares = 4;

    // One listed record under its box key: a number, or a text held in m_textKeys (most boxes are
    // keyed by number, and a db::Key takes the room of a text in each of a million entries). A free
    // place has no record.
    struct Entry {
        std::shared_ptr<T> record;
        quint32 number = 0;
        bool textKey = false;
    };
    static_assert(sizeof(Entry) <= sizeof(std::shared_ptr<T>) + 8);

    // The ids of the entries listed under one text, in box order. Most texts name one record: its
    // id is held in the bucket itself, and a bucket takes the room of one pointer (a table of a
    // million texts holds a million of them). The two words hold nothing (both zero), one id (the
    // first word kOne, the id in the second) or the address of a list of ids of its own, which is
    // aligned, so its low word is never kOne.
    class Bucket {
    public:
        Bucket() = default;
        Bucket(const Bucket &other)
            : m_words(other.many() ? wordsOf(new std::vector<quint32>(*other.many())) : other.m_words) {}
        Bucket(Bucket &&other) noexcept
            : m_words(std::exchange(other.m_words, Words{})) {}
        Bucket &operator=(const Bucket &other) {
            if (this != &other)
                *this = Bucket(other);
            return *this;
        }
        Bucket &operator=(Bucket &&other) noexcept {
            if (this != &other) {
                delete many();
                m_words = std::exchange(other.m_words, Words{});
            }
            return *this;
        }
        ~Bucket() { delete many(); }

        std::span<const quint32> ids() const {
            if (const std::vector<quint32> *list = many(); list && !list->empty())
                return *list;
            return holdsOne() ? std::span<const quint32>(&m_words[1], 1) : std::span<const quint32>();
        }
        bool empty() const {
            const std::vector<quint32> *list = many();
            return list ? list->empty() : !holdsOne();
        }

        // `before(a, b)`: entry a comes before entry b in the box.
        template <class Before> void insert(quint32 id, const Before &before) {
            std::vector<quint32> *list = many();
            if (!list || list->empty()) {
                if (!list && !holdsOne()) {
                    m_words = Words{kOne, id};
                    return;
                }
                if (!list) {
                    const quint32 one = m_words[1];
                    list = new std::vector<quint32>{one};
                    m_words = wordsOf(list);
                } else if (list->empty()) {
                    list->push_back(id);
                    return;
                }
            }
            // Most records are added last; others find their place by key.
            std::vector<quint32> &ids = *list;
            if (before(ids.back(), id))
                ids.push_back(id);
            else
                ids.insert(std::upper_bound(ids.begin(), ids.end(), id, before), id);
        }
        void erase(quint32 id) {
            if (std::vector<quint32> *list = many()) {
                std::erase(*list, id);
                return;
            }
            if (holdsOne() && m_words[1] == id)
                m_words = Words{};
        }

    private:
        using Words = std::array<quint32, 2>;
        static constexpr quint32 kOne = 1;
        static_assert(sizeof(Words) == sizeof(std::vector<quint32> *));
        static_assert(std::endian::native == std::endian::little, "the first word is an address's low one");

        static Words wordsOf(std::vector<quint32> *list) { return std::bit_cast<Words>(list); }
        bool holdsOne() const { return m_words[0] == kOne; }
        std::vector<quint32> *many() const {
            return holdsOne() ? nullptr : std::bit_cast<std::vector<quint32> *>(m_words);
        }

        Words m_words{};
    };
    static_assert(sizeof(Bucket) == sizeof(void *));

    // The records that count under one group: their number, and their numbers above 0 in a heap
    // from which a number that no longer counts is dropped when it comes to the top (or when the
    // dropped ones grow to half the heap).
    struct Group {
        qsizetype count = 0;
        std::vector<qint64> heap;
        QHash<qint64, qsizetype> dropped;
        qsizetype droppedCount = 0;

        void add(qint64 number, bool ordered = true) {
            ++count;
            if (number <= 0)
                return;
            heap.push_back(number);
            if (ordered)
                std::push_heap(heap.begin(), heap.end());
        }
        void remove(qint64 number) {
            --count;
            if (number <= 0)
                return;
            ++dropped[number];
            if (++droppedCount > qsizetype(heap.size() / 2) + 32)
                compact();
        }
        qint64 highest() {
            while (!heap.empty()) {
                const auto found = dropped.find(heap.front());
                if (found == dropped.end())
                    return heap.front();
                if (--*found == 0)
                    dropped.erase(found);
                --droppedCount;
                std::pop_heap(heap.begin(), heap.end());
                heap.pop_back();
            }
            return 0;
        }
        void compact() {
            std::erase_if(heap, [this](qint64 number) {
                const auto found = dropped.find(number);
                if (found == dropped.end())
                    return false;
                if (--*found == 0)
                    dropped.erase(found);
                return true;
            });
            dropped.clear();
            droppedCount = 0;
            std::make_heap(heap.begin(), heap.end());
        }
    };

    // A table made on a thread of its own from a copy of one key's texts as a rebuild left them
    // (the ids in box order then). What is listed and unlisted meanwhile is noted, and applied
    // when the table is taken up.
    struct Making {
        struct Change {
            quint32 id;
            QString text;
            bool listed; // false: unlisted
        };
        std::vector<OptionalText> texts; // the thread's alone until it is done
        QHash<QString, Bucket> buckets;
        bool failed = false;
        std::atomic<bool> done{false};
        std::vector<Change> changes; // this thread's
        std::thread thread;
        ~Making() {
            if (thread.joinable())
                thread.join();
        }
    };

    // The records by the text of one key. Made at its first look-up after a rebuild, from the
    // texts the records were listed under: a key nobody asks for costs no table.
    struct Map {
        QHash<QString, Bucket> buckets;
        bool made = false;
        std::unique_ptr<Making> making;
    };

    void startMaking(std::size_t which) const {
        auto making = std::make_unique<Making>();
        const quint32 count = quint32(m_entries.size());
        making->texts.resize(count);
        for (quint32 id = 0; id < count; ++id)
            if (m_entries[id].record)
                making->texts[id] = textAt(id, which);
        Making *job = making.get();
        try {
            job->thread = std::thread([job] {
                try {
                    qsizetype listed = 0;
                    for (const OptionalText &text : job->texts)
                        listed += text ? 1 : 0;
                    job->buckets.reserve(listed);
                    const auto inIdOrder = [](quint32 a, quint32 b) { return a < b; };
                    for (quint32 id = 0; id < quint32(job->texts.size()); ++id)
                        if (const OptionalText &text = job->texts[id])
                            job->buckets[*text].insert(id, inIdOrder);
                } catch (...) {
                    job->failed = true;
                }
                job->texts = {};
                job->done.store(true, std::memory_order_release);
            });
        } catch (...) {
            return; // no thread: the table is made at its first look-up
        }
        m_maps[which].making = std::move(making);
    }

    // The table made on its thread, waited for, with what was listed and unlisted since its copy.
    void takeUp(std::size_t which) const {
        Map &map = m_maps[which];
        const std::unique_ptr<Making> making = std::move(map.making);
        making->thread.join();
        if (making->failed)
            return; // made here at its first look-up
        map.buckets = std::move(making->buckets);
        map.made = true;
        const auto inBoxOrder = [this](quint32 a, quint32 b) { return before(a, b); };
        for (const typename Making::Change &change : making->changes) {
            if (change.listed) {
                map.buckets[change.text].insert(change.id, inBoxOrder);
                continue;
            }
            const auto listed = map.buckets.find(change.text);
            if (listed != map.buckets.end()) {
                listed->erase(change.id);
                if (listed->empty())
                    map.buckets.erase(listed);
            }
        }
    }

    bool tookOneWrite(quint64 before) const {
        return m_indexedChange == before && m_box.changeCount() == before + 1;
    }

    bool holds(std::size_t which, const T &record, const QString &text) const {
        if (!record.isInBox())
            return false;
        const OptionalText now = m_keys[which](record);
        return now && *now == text;
    }

    const Bucket *candidates(std::size_t which, const QString &text) const {
        // length() fails on a closed box, as a scan would.
        if (m_box.isEmpty())
            return nullptr;
        bringUpToDate();
        const Map &map = mapOf(which);
        const auto found = map.buckets.constFind(text);
        return found == map.buckets.cend() ? nullptr : &*found;
    }

    // The text a record is listed under for one key.
    const OptionalText &textAt(quint32 id, std::size_t which) const {
        static const OptionalText none;
        const std::vector<OptionalText> &column = m_texts[which];
        return column.empty() ? none : column[id];
    }
    // Lists the record of an id under `text` for one key, its key's column made where it had none.
    void setTextAt(quint32 id, std::size_t which, OptionalText text) const {
        std::vector<OptionalText> &column = m_texts[which];
        if (column.empty()) {
            if (!text)
                return;
            column.reserve(m_entries.capacity());
            column.resize(m_entries.size());
        }
        column[id] = std::move(text);
    }

    bool before(quint32 a, quint32 b) const {
        const Entry &x = m_entries[a];
        const Entry &y = m_entries[b];
        if (!x.textKey && !y.textKey)
            return x.number < y.number;
        return db::compareKeys(keyOf(a), keyOf(b)) < 0;
    }
    db::Key keyOf(quint32 id) const {
        const Entry &entry = m_entries[id];
        return entry.textKey ? db::Key(m_textKeys[id]) : db::Key(entry.number);
    }
    // The entry of `id` (one past the last: a new one) made for a record under its key.
    void setEntry(quint32 id, std::shared_ptr<T> record, const db::Key &key) const {
        Entry entry{std::move(record)};
        if (const quint32 *number = std::get_if<quint32>(&key)) {
            entry.number = *number;
            if (id < m_textKeys.size())
                m_textKeys[id] = QString();
        } else {
            entry.textKey = true;
            if (m_textKeys.size() <= id)
                m_textKeys.resize(std::max<std::size_t>(id + 1, m_entries.size()));
            m_textKeys[id] = std::get<QString>(key);
        }
        if (id == m_entries.size())
            m_entries.push_back(std::move(entry));
        else
            m_entries[id] = std::move(entry);
    }

    const Map &mapOf(std::size_t which) const {
        Map &map = m_maps[which];
        if (map.making)
            takeUp(which);
        if (map.made)
            return map;
        map.made = true;
        qsizetype listed = 0;
        for (quint32 id = 0; id < quint32(m_entries.size()); ++id)
            listed += m_entries[id].record && textAt(id, which) ? 1 : 0;
        map.buckets.reserve(listed);
        const auto inBoxOrder = [this](quint32 a, quint32 b) { return before(a, b); };
        for (quint32 id = 0; id < quint32(m_entries.size()); ++id)
            if (const OptionalText &text = textAt(id, which); m_entries[id].record && text)
                map.buckets[*text].insert(id, inBoxOrder);
        return map;
    }

    void bringUpToDate() const {
        const quint64 change = m_box.changeCount();
        if (m_indexedChange == change)
            return;
        if (m_indexedChange && catchUp(*m_indexedChange)) {
            m_indexedChange = change;
            return;
        }
        rebuild();
        m_indexedChange = change;
        ++m_builds;
    }

    // Lists every record of the box, in box order, with its texts; the tables are made when first
    // needed. The texts are read in shares: the records are only read meanwhile, and this thread
    // waits for the shares.
    void rebuild() const {
        waitForLookUps();
        m_entries.clear();
        m_textKeys.clear();
        m_texts.assign(m_keys.size(), {});
        m_tallied.clear();
        m_groups.clear();
        m_free.clear();
        for (Map &map : m_maps) {
            map.making.reset(); // its copy is of the texts that go now
            map.buckets.clear();
            map.made = false;
        }
        m_lookUpsMade = false;
        m_idsInBoxOrder = true;
        m_lastFreed.reset();
        m_idOfRecord.clear();
        m_idOfNumber.clear();
        m_idOfText.clear();
        // Room for the records added after the rebuild: the first of them would move every entry.
        const std::size_t length = std::size_t(m_box.length());
        const std::size_t room = length + length / 16 + 64;
        m_entries.reserve(room);
        if (length < kRecordsPerShare) {
            m_box.base().forEach([this](const db::Key &key, const db::Value &value) {
                if (auto record = db::detail::recordOf<T>(value, m_box.name()))
                    setEntry(quint32(m_entries.size()), std::move(record), key);
            });
        } else {
            fillEntries(length);
        }
        const std::size_t count = m_entries.size();
        for (std::vector<OptionalText> &column : m_texts) {
            column.reserve(room);
            column.resize(count);
        }
        if (m_tallyOf) {
            m_tallied.reserve(room);
            m_tallied.resize(count);
        }
        const std::size_t shares = std::clamp<std::size_t>(count / kRecordsPerShare, 1, kMostShares);
        runShares(shares, [&](std::size_t share) {
            for (std::size_t id = count * share / shares; id < count * (share + 1) / shares; ++id) {
                for (std::size_t which = 0; which < m_keys.size(); ++which)
                    m_texts[which][id] = m_keys[which](*m_entries[id].record);
                if (m_tallyOf)
                    m_tallied[id] = talliedOf(*m_entries[id].record);
            }
        });
        // A key that lists none of the records keeps no column (a product's parent, say, which only
        // variants have): its texts come as records are listed under it.
        for (std::vector<OptionalText> &column : m_texts)
            if (std::none_of(column.begin(), column.end(), [](const OptionalText &text) { return bool(text); }))
                column = {};
        for (const Tallied &tallied : m_tallied)
            if (tallied.group != kNoGroup)
                groupOf(tallied.group).add(tallied.number, false);
        for (Group &group : m_groups)
            std::make_heap(group.heap.begin(), group.heap.end());
    }

    // A large box's entries: the keys taken in one pass over the box, the records (each a visit to
    // a record that may lie anywhere on the heap) in shares side by side; the places of values
    // that hold no record are then closed up.
    void fillEntries(std::size_t length) const {
        std::vector<const db::Value *> values;
        values.reserve(length);
        m_entries.resize(length);
        m_box.base().forEach([this, &values](const db::Key &key, const db::Value &value) {
            const std::size_t id = values.size();
            values.push_back(&value);
            Entry &entry = m_entries[id];
            if (const quint32 *number = std::get_if<quint32>(&key)) {
                entry.number = *number;
                return;
            }
            entry.textKey = true;
            if (m_textKeys.empty())
                m_textKeys.resize(m_entries.size());
            m_textKeys[id] = std::get<QString>(key);
        });
        const std::size_t count = values.size();
        m_entries.resize(count);
        const std::size_t shares = std::clamp<std::size_t>(count / kRecordsPerShare, 1, kMostShares);
        std::atomic<bool> holes{false};
        runShares(shares, [&](std::size_t share) {
            constexpr std::size_t kAhead = 16;
            const std::size_t from = count * share / shares;
            const std::size_t to = count * (share + 1) / shares;
            for (std::size_t id = from; id < to; ++id) {
                if (id + kAhead < to)
                    if (const db::RecordPtr *ahead = values[id + kAhead]->getIf<db::RecordPtr>(); ahead && *ahead)
                        __builtin_prefetch(ahead->get());
                m_entries[id].record = db::detail::recordOf<T>(*values[id], m_box.name());
                if (!m_entries[id].record)
                    holes.store(true, std::memory_order_relaxed);
            }
        });
        if (!holes.load())
            return;
        std::size_t kept = 0;
        for (std::size_t id = 0; id < count; ++id) {
            if (!m_entries[id].record)
                continue;
            if (kept != id) {
                m_entries[kept] = std::move(m_entries[id]);
                if (!m_textKeys.empty())
                    m_textKeys[kept] = std::move(m_textKeys[id]);
            }
            ++kept;
        }
        m_entries.resize(kept);
        if (!m_textKeys.empty())
            m_textKeys.resize(kept);
    }

    Tallied talliedOf(const T &record) const {
        if (!m_tallyOf)
            return {};
        const std::optional<Tallied> tallied = m_tallyOf(record);
        if (!tallied || tallied->group < 0 || tallied->group >= kMostGroups)
            return {};
        return *tallied;
    }

    Group &groupOf(qint32 group) const {
        if (std::size_t(group) >= m_groups.size())
            m_groups.resize(std::size_t(group) + 1);
        return m_groups[std::size_t(group)];
    }

    // Relists the records of the keys written since `since`; false when the box cannot say which
    // they are, or they are so many that a rebuild is as quick. A record saved again under the
    // texts it is listed under (a change of price or stock) keeps its place as it is.
    bool catchUp(quint64 since) const {
        const std::optional<std::vector<db::Key>> keys = keysToCatchUp(since);
        if (!keys)
            return false;
        makeLookUps();
        for (const db::Key &key : *keys) {
            const quint32 id = idOfKey(key);
            auto record = m_box.get(key);
            if (id != kNone && record && record == m_entries[id].record && listedAsItIs(id, *record))
                continue;
            if (id != kNone)
                unlist(m_entries[id].record.get());
            if (record)
                list(record, key);
        }
        return true;
    }

    // The keys written since `since`, when they are few enough to catch up by (a step makes the
    // look-ups for them only then); none when a rebuild is due.
    std::optional<std::vector<db::Key>> keysToCatchUp(quint64 since) const {
        std::optional<std::vector<db::Key>> keys = m_box.base().keysWrittenSince(since);
        if (!keys || qsizetype(keys->size()) > std::max<qsizetype>(64, m_box.length() / 4))
            return std::nullopt;
        return keys;
    }

    bool listedAsItIs(quint32 id, const T &record) const {
        for (std::size_t which = 0; which < m_keys.size(); ++which)
            if (m_keys[which](record) != textAt(id, which))
                return false;
        return !m_tallyOf || talliedOf(record) == m_tallied[id];
    }

    // The entry of each listed record and of each box key, made at the first write after a
    // rebuild that needs them.
    // The two are made side by side when the box is large.
    void makeLookUps() const {
        waitForLookUps();
        if (m_lookUpsMade)
            return;
        m_lookUpsMade = true;
        buildLookUps();
    }

    // The look-ups made on their thread (prepareWrites) waited for; made again here when they
    // failed there.
    void waitForLookUps() const {
        if (!m_lookUpsThread.joinable())
            return;
        m_lookUpsThread.join();
        if (m_lookUpsFailed) {
            m_lookUpsFailed = false;
            m_lookUpsMade = false;
            m_idOfRecord.clear();
            m_idOfNumber.clear();
            m_idOfText.clear();
        }
    }

    // Starts making the look-ups on a thread of their own; false when no thread is to be had (they
    // are made at the first write then).
    bool startLookUps() const {
        if (m_lookUpsThread.joinable())
            m_lookUpsThread.join(); // an earlier one, done and its look-ups dropped since
        m_lookUpsMade = true;
        m_lookUpsDone = false;
        try {
            m_lookUpsThread = std::thread([this] {
                try {
                    buildLookUps();
                } catch (...) {
                    m_lookUpsFailed = true;
                }
                m_lookUpsDone.store(true, std::memory_order_release);
            });
        } catch (...) {
            m_lookUpsMade = false;
            return false;
        }
        return true;
    }

    // Reads only the entries: on prepareWrites()'s thread, nothing writes them meanwhile (every
    // write waits for it first).
    void buildLookUps() const {
        const quint32 count = quint32(m_entries.size());
        const auto byRecord = [this, count] {
            m_idOfRecord.reserve(qsizetype(count));
            for (quint32 id = 0; id < count; ++id)
                if (const Entry &entry = m_entries[id]; entry.record)
                    m_idOfRecord.insert(entry.record.get(), id);
        };
        const auto byKey = [this, count] {
            if (count && !m_entries[0].textKey)
                m_idOfNumber.reserve(qsizetype(count));
            for (quint32 id = 0; id < count; ++id)
                if (const Entry &entry = m_entries[id]; entry.record)
                    setIdOfKey(keyOf(id), id);
        };
        if (count < kRecordsPerShare) {
            byRecord();
            byKey();
            return;
        }
        runShares(2, [&](std::size_t share) { share == 0 ? byRecord() : byKey(); });
    }

    quint32 idOfKey(const db::Key &key) const {
        if (const quint32 *number = std::get_if<quint32>(&key))
            return m_idOfNumber.value(*number, kNone);
        return m_idOfText.value(std::get<QString>(key), kNone);
    }
    void setIdOfKey(const db::Key &key, quint32 id) const {
        if (const quint32 *number = std::get_if<quint32>(&key))
            m_idOfNumber.insert(*number, id);
        else
            m_idOfText.insert(std::get<QString>(key), id);
    }
    void forgetKey(const db::Key &key) const {
        if (const quint32 *number = std::get_if<quint32>(&key))
            m_idOfNumber.remove(*number);
        else
            m_idOfText.remove(std::get<QString>(key));
    }

    void list(const std::shared_ptr<T> &record, const db::Key &key) const {
        makeLookUps();
        if (m_idOfRecord.contains(record.get()))
            unlist(record.get()); // listed once, under its latest texts
        quint32 id;
        if (!m_free.empty()) {
            id = m_free.back();
            m_free.pop_back();
            // The ids stay in box order when a record takes back its own place (a save).
            m_idsInBoxOrder = m_idsInBoxOrder && m_lastFreed && m_lastFreed->first == id &&
                              db::compareKeys(m_lastFreed->second, key) == 0;
            setEntry(id, record, key);
        } else {
            id = quint32(m_entries.size());
            setEntry(id, record, key);
            for (std::vector<OptionalText> &column : m_texts)
                if (!column.empty())
                    column.emplace_back();
            if (m_tallyOf)
                m_tallied.emplace_back();
            // ... or when a record comes after the last (an add at the end of the box).
            m_idsInBoxOrder = m_idsInBoxOrder && (id == 0 || (m_entries[id - 1].record && before(id - 1, id)));
        }
        m_lastFreed.reset();
        const auto inBoxOrder = [this](quint32 a, quint32 b) { return before(a, b); };
        for (std::size_t which = 0; which < m_keys.size(); ++which) {
            setTextAt(id, which, m_keys[which](*record));
            const OptionalText &text = textAt(id, which);
            if (text && m_maps[which].made)
                m_maps[which].buckets[*text].insert(id, inBoxOrder);
            else if (text && m_maps[which].making)
                m_maps[which].making->changes.push_back({id, *text, true});
        }
        if (m_tallyOf) {
            Tallied &tallied = m_tallied[id];
            tallied = talliedOf(*record);
            if (tallied.group != kNoGroup)
                groupOf(tallied.group).add(tallied.number);
        }
        m_idOfRecord.insert(record.get(), id);
        setIdOfKey(key, id);
    }

    void unlist(const T *record) const {
        makeLookUps();
        const auto found = m_idOfRecord.constFind(record);
        if (found == m_idOfRecord.cend())
            return;
        const quint32 id = *found;
        m_idOfRecord.erase(found);
        for (std::size_t which = 0; which < m_keys.size(); ++which) {
            const OptionalText &text = textAt(id, which);
            if (text && m_maps[which].made) {
                const auto listed = m_maps[which].buckets.find(*text);
                if (listed != m_maps[which].buckets.end()) {
                    listed->erase(id);
                    if (listed->empty())
                        m_maps[which].buckets.erase(listed);
                }
            } else if (text && m_maps[which].making) {
                m_maps[which].making->changes.push_back({id, *text, false});
            }
            setTextAt(id, which, std::nullopt);
        }
        if (m_tallyOf) {
            Tallied &tallied = m_tallied[id];
            if (tallied.group != kNoGroup)
                groupOf(tallied.group).remove(tallied.number);
            tallied = {};
        }
        const db::Key key = keyOf(id);
        if (idOfKey(key) == id)
            forgetKey(key);
        m_lastFreed.emplace(id, key);
        m_entries[id] = Entry{};
        if (id < m_textKeys.size())
            m_textKeys[id] = QString();
        m_free.push_back(id);
    }

    db::Box<T> m_box;
    std::vector<KeyOf> m_keys;
    TallyOf m_tallyOf;
    mutable std::vector<Map> m_maps;
    // The listed records by id, and the texts each is listed under: a column per index key, by
    // id, and none (no column) while the key lists no record.
    mutable std::vector<Entry> m_entries;
    mutable std::vector<QString> m_textKeys; // by id; empty while no entry is keyed by a text
    mutable std::vector<std::vector<OptionalText>> m_texts = std::vector<std::vector<OptionalText>>(m_keys.size());
    // What each listed record counts under (only with a tally), and the groups' counts.
    mutable std::vector<Tallied> m_tallied;
    mutable std::vector<Group> m_groups;
    mutable std::vector<quint32> m_free; // ids of free entries
    // To take a record out again: the id of each listed record and of each box key.
    mutable bool m_lookUpsMade = false;
    mutable QHash<const T *, quint32> m_idOfRecord;
    mutable QHash<quint32, quint32> m_idOfNumber;
    mutable QHash<QString, quint32> m_idOfText;
    mutable std::thread m_lookUpsThread;  // prepareWrites()'s
    mutable bool m_lookUpsFailed = false; // on that thread, read once it is joined
    mutable std::atomic<bool> m_lookUpsDone{false}; // set by that thread as it ends
    mutable std::optional<quint64> m_indexedChange;
    // Whether the ids still stand in box order, as a rebuild left them (a table made on a thread
    // is made in the order of its ids), and the place the last unlisting freed.
    mutable bool m_idsInBoxOrder = true;
    mutable std::optional<std::pair<quint32, db::Key>> m_lastFreed;
    mutable qsizetype m_builds = 0;
};

} // namespace vantro
