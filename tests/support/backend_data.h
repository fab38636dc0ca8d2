// What the stand-in back end holds: its records, one collection per record kind, as the JSON
// objects the back end sends (dates as RFC 1123 texts, numbers as numbers, amounts as texts).
//
// A collection is named after its path ("products", "tags", "attributelines"). Records are kept in
// the order they arrived; a deleted record stays with its deleted_at set, as a back end keeps it,
// so that delta reads can tell the till about it. The change stamps of /checksums follow the
// records themselves (the latest change of a kind for the company or site), so they are always in
// step with the data. Every change takes a time from a clock that never repeats a second, so a
// change is never hidden behind an earlier stamp.
//
// Each collection keeps its records indexed by guid and by the key put() matches, and its latest
// change per company, per site and overall, updated as records change: a write and a /checksums
// answer cost the same at 100,000 products as at ten. Whoever changes records through the mutable
// records() makes the collection work its index and stamps out afresh at its next use.
#pragma once

#include "platform/json.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vantro::test {

class BackendData {
public:
    BackendData();

    // The records of a collection (created empty on first use), to change at will: the collection
    // works its index and stamps out again at its next use.
    std::vector<Json> &records(const QString &collection);
    const std::vector<Json> *findCollection(const QString &collection) const;

    // Adds a record, or replaces the fields it names in the record with the same key (guid; on-hand
    // stock: pguid and sguid; links the till sends without guid: product_guid and tag_guid, or product_guid,
    // attribute_guid and attribute_line_guid). Stamps created_at (new records) and updated_at with
    // the clock unless the record brings its own. Returns the stored record.
    const Json &put(const QString &collection, Json record);
    // Marks the record deleted (deleted_at and updated_at now); false when there is none.
    bool remove(const QString &collection, const QString &guid);
    const Json *find(const QString &collection, const QString &guid) const;
    // The record that put() would match `record` with (by guid, or by the key fields of the
    // collection's records without guid: on-hand stock by pguid and sguid); none when there is none.
    const Json *findMatch(const QString &collection, const Json &record) const;

    // Loads {"collections": {"<name>": [records...]}}; records are taken as they are.
    void load(const Json &seed);

    // The latest change of the collection's records whose ownerField holds ownerValue (an empty
    // ownerField: all records); none for a collection without dated records.
    std::optional<QDateTime> stamp(const QString &collection, const QString &ownerField,
                                   const QString &ownerValue) const;

    // The time of the next change, UTC, always later than the previous one by a second or more.
    QDateTime nextChangeTime();
    // Replaces the wall clock (tests).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Whether whole lists (reads without updated_at) name deleted records too, with their
    // deleted_at, as some back ends do; off by default, as the demo's back end leaves them out.
    void setListsDeleted(bool lists) { m_listsDeleted = lists; }
    bool listsDeleted() const { return m_listsDeleted; }

private:
    struct Collection {
        std::vector<Json> records;
        // Positions of the first record with each guid and with each key of put(); the latest
        // change per owner field ("", "cguid", "sguid") and its value.
        QHash<QString, size_t> byGuid;
        QHash<QString, size_t> byKey;
        std::map<std::string, QHash<QString, QDateTime>> latest;
        bool current = true; // the index and stamps match the records
    };

    // The collection with its index and stamps up to date; none when it does not exist.
    const Collection *indexed(const QString &collection) const;
    Collection &indexedForWrite(const QString &collection);
    static void reindex(const QString &name, Collection &collection);
    static void noteRecord(const QString &name, Collection &collection, size_t position);

    mutable std::map<QString, Collection> m_collections;
    std::function<QDateTime()> m_clock;
    QDateTime m_lastChange;
    bool m_listsDeleted = false;
};

// The back end's date forms.
QString rfc1123Text(const QDateTime &utc);
// A record date in either of the back end's forms (RFC 1123 or ISO 8601), read as UTC; none for
// null, a missing key or an unreadable text.
std::optional<QDateTime> recordDate(const Json &record, const char *key);

// The text of a JSON value as a query compares it: texts as they are, numbers in decimal.
QString valueText(const Json &value);

} // namespace vantro::test
