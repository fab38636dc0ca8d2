/*
 * Keeps JSON records by collection and answers lookups and latest-change questions from an index
 * rather than a scan. put() and remove() date their writes with nextChangeTime() and pass them to
 * noteRecord(), which keeps the index in step, while records() only clears `current`, so that the
 * next indexed() or indexedForWrite() rebuilds through reindex(). The index holds positions in the
 * records vector, which stay good because these methods append and never erase. Lookups still
 * compare the record they reach with the key asked for, since a caller may go on changing records
 * through a reference it got earlier.
 */
#include "support/backend_data.h"

#include "models/date_text.h"

#include <QLocale>
#include <algorithm>

namespace vantro::test {

namespace {
// On-hand stock has no guid of its own: one record per product and site.
bool isOnhand(const QString &collection) {
    return collection == QLatin1String("onhand");
}

// For the collections named here the key comes from other fields, so put() may match their records
// even when they bring no guid.
bool keyedByGuid(const QString &collection) {
    return !isOnhand(collection) && collection != QLatin1String("product_tags") &&
           collection != QLatin1String("variants");
}

// Each value ends with a separator, so that "ab" and "c" give another key than "a" and "bc". A
// missing field counts as an empty text.
QString fieldsKey(const Json &record, std::initializer_list<const char *> keys) {
    QString key;
    for (const char *field : keys)
        key += valueText(record.value(field, Json())) + QChar(0x1f);
    return key;
}

// What put() matches records by: the guid; on-hand stock its product and site; links the till
// sends without guid (the stand-in gives them one) what they link, a product and a tag, a variant
// product and an option of an attribute.
QString recordKey(const QString &collection, const Json &record) {
    if (isOnhand(collection))
        return fieldsKey(record, {"pguid", "sguid"});
    if (collection == QLatin1String("product_tags"))
        return fieldsKey(record, {"product_guid", "tag_guid"});
    if (collection == QLatin1String("variants"))
        return fieldsKey(record, {"product_guid", "attribute_guid", "attribute_line_guid"});
    return valueText(record.value("guid", Json()));
}

// The owner fields whose stamps are kept as records change; any other is worked out on request.
constexpr const char *kStampOwners[] = {"", "cguid", "sguid"};

// Takes the latest of the three dates whatever their order, as a seeded record may carry any of
// them; none when no date can be read.
std::optional<QDateTime> latestChange(const Json &record) {
    std::optional<QDateTime> latest;
    for (const char *key : {"updated_at", "deleted_at", "created_at"}) {
        const std::optional<QDateTime> date = recordDate(record, key);
        if (date && (!latest || *date > *latest))
            latest = date;
    }
    return latest;
}
} // namespace

QString rfc1123Text(const QDateTime &utc) {
    // The C locale keeps day and month names English on every machine, and toUTC() makes the
    // literal GMT true for a local time.
    return QLocale::c().toString(utc.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

std::optional<QDateTime> recordDate(const Json &record, const char *key) {
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string())
        return std::nullopt;
    const QString text = fromStd(it->get<std::string>());
    // A result that is not marked UTC keeps its clock reading and is only relabelled: 10:00
    // without a zone becomes 10:00 UTC, whatever zone the machine is in.
    if (std::optional<QDateTime> iso = tryParseIsoDate(text))
        return iso->timeSpec() == Qt::UTC ? *iso : QDateTime(iso->date(), iso->time(), Qt::UTC);
    if (std::optional<QDateTime> date = parseDate(text))
        return QDateTime(date->date(), date->time(), Qt::UTC);
    return std::nullopt;
}

QString valueText(const Json &value) {
    if (value.is_string())
        return fromStd(value.get<std::string>());
    if (value.is_null())
        return {};
    // Texts are returned above because dump() would put quotes round them; a number such as 5
    // becomes "5", equal to the text "5".
    return fromStd(value.dump());
}

BackendData::BackendData()
    : m_clock([] { return QDateTime::currentDateTimeUtc(); }) {}

std::vector<Json> &BackendData::records(const QString &collection) {
    Collection &held = m_collections[collection];
    // The flag is cleared when the reference is handed out, not when the caller writes. Fetch the
    // reference again for each round of changes, or an index built in between goes on counting as
    // current.
    held.current = false;
    return held.records;
}

const std::vector<Json> *BackendData::findCollection(const QString &collection) const {
    const auto it = m_collections.find(collection);
    return it == m_collections.end() ? nullptr : &it->second.records;
}

void BackendData::noteRecord(const QString &name, Collection &collection, size_t position) {
    const Json &record = collection.records[position];
    const QString guid = valueText(record.value("guid", Json()));
    // The first record with a guid wins: reindex() goes through the records in order and put()
    // appends, so a later duplicate never takes over the entry.
    if (!collection.byGuid.contains(guid))
        collection.byGuid.insert(guid, position);
    const QString key = recordKey(name, record);
    if (!collection.byKey.contains(key))
        collection.byKey.insert(key, position);
    const std::optional<QDateTime> changed = latestChange(record);
    if (!changed)
        return;
    // One change raises three stamps: the overall one under the empty owner, the company's and the
    // site's. A record without the owner field counts under the empty value.
    for (const char *owner : kStampOwners) {
        const QString value = *owner ? valueText(record.value(owner, Json())) : QString();
        QHash<QString, QDateTime> &stamps = collection.latest[owner];
        const auto it = stamps.find(value);
        if (it == stamps.end())
            stamps.insert(value, *changed);
        else if (*changed > *it)
            *it = *changed;
    }
}

void BackendData::reindex(const QString &name, Collection &collection) {
    // All three must be emptied first, as noteRecord() neither replaces a position nor lowers a
    // stamp.
    collection.byGuid.clear();
    collection.byKey.clear();
    collection.latest.clear();
    for (size_t i = 0; i < collection.records.size(); ++i)
        noteRecord(name, collection, i);
    collection.current = true;
}

const BackendData::Collection *BackendData::indexed(const QString &collection) const {
    const auto it = m_collections.find(collection);
    if (it == m_collections.end())
        return nullptr;
    if (!it->second.current)
        reindex(collection, it->second);
    return &it->second;
}

BackendData::Collection &BackendData::indexedForWrite(const QString &collection) {
    Collection &held = m_collections[collection];
    if (!held.current)
        reindex(collection, held);
    return held;
}

const Json *BackendData::find(const QString &collection, const QString &guid) const {
    const Collection *held = indexed(collection);
    if (!held)
        return nullptr;
    const auto it = held->byGuid.find(guid);
    if (it == held->byGuid.end())
        return nullptr;
    const Json &record = held->records[*it];
    if (valueText(record.value("guid", Json())) == guid)
        return &record;
    // A write changed the record's guid since: look the slow way, and index afresh.
    for (const Json &each : held->records)
        if (valueText(each.value("guid", Json())) == guid) {
            m_collections[collection].current = false;
            return &each;
        }
    return nullptr;
}

const Json *BackendData::findMatch(const QString &collection, const Json &record) const {
    const Collection *held = indexed(collection);
    if (!held)
        return nullptr;
    const QString key = recordKey(collection, record);
    const auto it = held->byKey.find(key);
    if (it != held->byKey.end() && recordKey(collection, held->records[*it]) == key)
        return &held->records[*it];
    return nullptr;
}

QDateTime BackendData::nextChangeTime() {
    QDateTime now = m_clock().toUTC();
    // Milliseconds are dropped because the texts sent carry whole seconds. With the last change at
    // 10:00:05, a clock at 10:00:05.700 is cut to 10:00:05, which is not later, so the change gets
    // 10:00:06. A burst of writes thus runs ahead of the clock.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    if (m_lastChange.isValid() && now <= m_lastChange)
        now = m_lastChange.addSecs(1);
    m_lastChange = now;
    return now;
}

const Json &BackendData::put(const QString &collection, Json record) {
    Collection &held = indexedForWrite(collection);
    const QString now = rfc1123Text(nextChangeTime());
    // Without this, all guidless records of a guid-keyed collection would share the empty key and
    // be merged into one; they are appended instead.
    const bool matchable = !keyedByGuid(collection) || !record.value("guid", Json()).is_null();
    const QString key = recordKey(collection, record);
    const auto it = matchable ? held.byKey.find(key) : held.byKey.end();
    if (it != held.byKey.end() && recordKey(collection, held.records[*it]) == key) {
        const size_t position = *it;
        Json &stored = held.records[position];
        for (auto field = record.begin(); field != record.end(); ++field)
            stored[field.key()] = field.value();
        // Asks the incoming record, not the stored one, which usually has an older updated_at that
        // must give way.
        if (!record.contains("updated_at"))
            stored["updated_at"] = toStd(now);
        noteRecord(collection, held, position);
        return stored;
    }
    if (!record.contains("created_at"))
        record["created_at"] = toStd(now);
    if (!record.contains("updated_at"))
        record["updated_at"] = toStd(now);
    held.records.push_back(std::move(record));
    noteRecord(collection, held, held.records.size() - 1);
    // The reference lasts only until a later append makes the vector move its records.
    return held.records.back();
}

bool BackendData::remove(const QString &collection, const QString &guid) {
    Collection &held = indexedForWrite(collection);
    const auto it = held.byGuid.find(guid);
    if (it == held.byGuid.end() || valueText(held.records[*it].value("guid", Json())) != guid)
        return false;
    const size_t position = *it;
    const std::string now = toStd(rfc1123Text(nextChangeTime()));
    // The record keeps its position, so the index needs no repair; only the stamps have to rise.
    held.records[position]["deleted_at"] = now;
    held.records[position]["updated_at"] = now;
    noteRecord(collection, held, position);
    return true;
}

void BackendData::load(const Json &seed) {
    const auto collections = seed.find("collections");
    if (collections == seed.end() || !collections->is_object())
        return;
    for (auto it = collections->begin(); it != collections->end(); ++it) {
        const QString name = fromStd(it.key());
        Collection &held = m_collections[name];
        for (const Json &record : it.value())
            held.records.push_back(record);
        // The records were appended directly, past noteRecord(), so the index is built here.
        // Loading twice appends twice.
        reindex(name, held);
    }
}

std::optional<QDateTime> BackendData::stamp(const QString &collection, const QString &ownerField,
                                            const QString &ownerValue) const {
    const Collection *held = indexed(collection);
    if (!held)
        return std::nullopt;
    const std::string field = toStd(ownerField);
    const auto owners = held->latest.find(field);
    // A kept owner field is answered from the stamps alone, and a missing entry means no dated
    // record. Other fields fall through to the scan below.
    if (owners != held->latest.end() ||
        std::find(std::begin(kStampOwners), std::end(kStampOwners), field) != std::end(kStampOwners)) {
        if (owners == held->latest.end())
            return std::nullopt;
        const auto it = owners->second.find(field.empty() ? QString() : ownerValue);
        if (it == owners->second.end())
            return std::nullopt;
        return *it;
    }
    std::optional<QDateTime> latest;
    for (const Json &record : held->records) {
        if (!field.empty() && valueText(record.value(field, Json())) != ownerValue)
            continue;
        const std::optional<QDateTime> changed = latestChange(record);
        if (changed && (!latest || *changed > *latest))
            latest = changed;
    }
    return latest;
}

} // namespace vantro::test
