// A hash index of one box's records by a few text keys (guid, sku, parent, name ...), so that a
// store answers a look-up without scanning a box that may hold a whole catalogue.
//
// The index follows the box's change count. The first look-up after anybody wrote the box brings
// it up to date: by the records of the keys written since, when the box still remembers them and
// they are few, or else by a rebuild, all keys in one pass over the records. Writes the owning
// store makes itself keep it current without either when the store reports them: read
// changeCount() before the write and hand it to noteWritten() or noteRemoved() afterwards. A
// report is taken only when the index was current before the write and exactly that one write
// happened since. So a sync that adds or saves one product after another never rebuilds per
// record, and neither does a write by another store.
//
// Records are handed out as the box holds them. A record whose field was changed in memory and not
// saved yet is no longer found under its old key (find() checks the field again), and is found
// under its new one once a reported save or a rebuild has seen it. Records that left the box are
// never returned.
//
// The index holds shared references to the records it lists; it lives as long as its store.
#pragma once

#include "db/box.h"

#include <QHash>
#include <QString>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vantro {

template <class T> class RecordIndex {
public:
    using Records = std::vector<std::shared_ptr<T>>;
    // The text a record is listed under for one key; none: not listed.
    using KeyOf = std::function<std::optional<QString>(const T &)>;

    RecordIndex(db::Box<T> box, std::vector<KeyOf> keys)
        : m_box(std::move(box))
        , m_keys(std::move(keys))
        , m_maps(m_keys.size()) {}

    // The records listed under `text` for key number `which`, in box order. Throws as a read of
    // the box does when the box is closed.
    Records find(std::size_t which, const QString &text) const {
        Records out;
        const Records *listed = candidates(which, text);
        if (!listed)
            return out;
        for (const auto &record : *listed)
            if (holds(which, *record, text))
                out.push_back(record);
        return out;
    }

    // The first of find(), or none.
    std::shared_ptr<T> first(std::size_t which, const QString &text) const {
        if (const Records *listed = candidates(which, text))
            for (const auto &record : *listed)
                if (holds(which, *record, text))
                    return record;
        return nullptr;
    }

    quint64 changeCount() const { return m_box.changeCount(); }

    // `record` was added or saved by the caller; `before` is changeCount() read before that write.
    void noteWritten(const std::shared_ptr<T> &record, quint64 before) {
        if (!tookOneWrite(before))
            return;
        unlist(record.get());
        if (record->isInBox() && record->key())
            list(record);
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
    bool tookOneWrite(quint64 before) const {
        return m_indexedChange == before && m_box.changeCount() == before + 1;
    }

    bool holds(std::size_t which, const T &record, const QString &text) const {
        if (!record.isInBox())
            return false;
        const std::optional<QString> now = m_keys[which](record);
        return now && *now == text;
    }

    const Records *candidates(std::size_t which, const QString &text) const {
        // length() fails on a closed box, as a scan would.
        if (m_box.isEmpty())
            return nullptr;
        bringUpToDate();
        const auto found = m_maps[which].constFind(text);
        return found == m_maps[which].cend() ? nullptr : &*found;
    }

    void bringUpToDate() const {
        const quint64 change = m_box.changeCount();
        if (m_indexedChange == change)
            return;
        if (m_indexedChange && catchUp(*m_indexedChange)) {
            m_indexedChange = change;
            return;
        }
        for (auto &map : m_maps)
            map.clear();
        m_listedUnder.clear();
        m_byKey.clear();
        m_box.base().forEach([this](const db::Key &, const db::Value &value) {
            if (auto record = db::detail::recordOf<T>(value, m_box.name()))
                list(record);
        });
        m_indexedChange = change;
        ++m_builds;
    }

    // Relists the records of the keys written since `since`; false when the box cannot say which
    // they are, or they are so many that a rebuild is as quick.
    bool catchUp(quint64 since) const {
        const std::optional<std::vector<db::Key>> keys = m_box.base().keysWrittenSince(since);
        if (!keys || qsizetype(keys->size()) > std::max<qsizetype>(64, m_box.length() / 16))
            return false;
        for (const db::Key &key : *keys) {
            if (const auto listed = m_byKey.find(key); listed != m_byKey.end())
                unlist(listed->second);
            if (auto record = m_box.get(key))
                list(record);
        }
        return true;
    }

    void list(const std::shared_ptr<T> &record) const {
        std::vector<std::optional<QString>> texts;
        texts.reserve(m_keys.size());
        for (std::size_t which = 0; which < m_keys.size(); ++which) {
            std::optional<QString> text = m_keys[which](*record);
            if (text)
                insertInBoxOrder(m_maps[which][*text], record);
            texts.push_back(std::move(text));
        }
        m_listedUnder.insert(record.get(), Listed{*record->key(), std::move(texts)});
        m_byKey.insert_or_assign(*record->key(), record.get());
    }

    static void insertInBoxOrder(Records &records, const std::shared_ptr<T> &record) {
        // Most records are added last; others find their place by key.
        const db::KeyLess less;
        if (records.empty() || less(*records.back()->key(), *record->key())) {
            records.push_back(record);
            return;
        }
        const auto at = std::upper_bound(records.begin(), records.end(), record,
                                         [&less](const std::shared_ptr<T> &a, const std::shared_ptr<T> &b) {
                                             return less(*a->key(), *b->key());
                                         });
        records.insert(at, record);
    }

    void unlist(const T *record) const {
        const auto found = m_listedUnder.find(record);
        if (found == m_listedUnder.end())
            return;
        for (std::size_t which = 0; which < m_keys.size(); ++which) {
            const std::optional<QString> &text = found->texts[which];
            if (!text)
                continue;
            const auto listed = m_maps[which].find(*text);
            if (listed == m_maps[which].end())
                continue;
            std::erase_if(*listed, [record](const std::shared_ptr<T> &r) { return r.get() == record; });
            if (listed->empty())
                m_maps[which].erase(listed);
        }
        if (const auto byKey = m_byKey.find(found->key); byKey != m_byKey.end() && byKey->second == record)
            m_byKey.erase(byKey);
        m_listedUnder.erase(found);
    }

    db::Box<T> m_box;
    std::vector<KeyOf> m_keys;
    mutable std::vector<QHash<QString, Records>> m_maps;
    // The box key and the texts each listed record is listed under, one per index key, to take it
    // out again; and the listed record of each box key.
    struct Listed {
        db::Key key;
        std::vector<std::optional<QString>> texts;
    };
    mutable QHash<const T *, Listed> m_listedUnder;
    mutable std::map<db::Key, const T *, db::KeyLess> m_byKey;
    mutable std::optional<quint64> m_indexedChange;
    mutable qsizetype m_builds = 0;
};

} // namespace vantro
