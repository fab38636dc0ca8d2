#include "support/backend_data.h"

#include "models/date_text.h"

#include <QLocale>

namespace vantro::test {

namespace {
// On-hand stock has no guid of its own: one record per product and site.
bool isOnhand(const QString &collection) {
    return collection == QLatin1String("onhand");
}

bool sameKey(const QString &collection, const Json &stored, const Json &incoming) {
    if (isOnhand(collection))
        return valueText(stored.value("pguid", Json())) == valueText(incoming.value("pguid", Json())) &&
               valueText(stored.value("sguid", Json())) == valueText(incoming.value("sguid", Json()));
    // Links the till sends without guid (the stand-in gives them one) are keyed by what they link: a product and a tag, a
    // variant product and an option of an attribute.
    auto sameFields = [&](std::initializer_list<const char *> keys) {
        for (const char *key : keys)
            if (valueText(stored.value(key, Json())) != valueText(incoming.value(key, Json())))
                return false;
        return true;
    };
    if (collection == QStringLiteral("product_tags"))
        return sameFields({"product_guid", "tag_guid"});
    if (collection == QStringLiteral("variants"))
        return sameFields({"product_guid", "attribute_guid", "attribute_line_guid"});
    const Json guid = incoming.value("guid", Json());
    return !guid.is_null() && valueText(stored.value("guid", Json())) == valueText(guid);
}
} // namespace

QString rfc1123Text(const QDateTime &utc) {
    return QLocale::c().toString(utc.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

std::optional<QDateTime> recordDate(const Json &record, const char *key) {
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string())
        return std::nullopt;
    const QString text = fromStd(it->get<std::string>());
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
    return fromStd(value.dump());
}

BackendData::BackendData()
    : m_clock([] { return QDateTime::currentDateTimeUtc(); }) {}

std::vector<Json> &BackendData::records(const QString &collection) {
    return m_collections[collection];
}

const std::vector<Json> *BackendData::findCollection(const QString &collection) const {
    const auto it = m_collections.find(collection);
    return it == m_collections.end() ? nullptr : &it->second;
}

const Json *BackendData::find(const QString &collection, const QString &guid) const {
    if (const std::vector<Json> *list = findCollection(collection))
        for (const Json &record : *list)
            if (valueText(record.value("guid", Json())) == guid)
                return &record;
    return nullptr;
}

QDateTime BackendData::nextChangeTime() {
    QDateTime now = m_clock().toUTC();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    if (m_lastChange.isValid() && now <= m_lastChange)
        now = m_lastChange.addSecs(1);
    m_lastChange = now;
    return now;
}

const Json &BackendData::put(const QString &collection, Json record) {
    std::vector<Json> &list = records(collection);
    const QString now = rfc1123Text(nextChangeTime());
    for (Json &stored : list) {
        if (!sameKey(collection, stored, record))
            continue;
        for (auto it = record.begin(); it != record.end(); ++it)
            stored[it.key()] = it.value();
        if (!record.contains("updated_at"))
            stored["updated_at"] = toStd(now);
        return stored;
    }
    if (!record.contains("created_at"))
        record["created_at"] = toStd(now);
    if (!record.contains("updated_at"))
        record["updated_at"] = toStd(now);
    list.push_back(std::move(record));
    return list.back();
}

bool BackendData::remove(const QString &collection, const QString &guid) {
    for (Json &stored : records(collection)) {
        if (valueText(stored.value("guid", Json())) != guid)
            continue;
        const std::string now = toStd(rfc1123Text(nextChangeTime()));
        stored["deleted_at"] = now;
        stored["updated_at"] = now;
        return true;
    }
    return false;
}

void BackendData::load(const Json &seed) {
    const auto collections = seed.find("collections");
    if (collections == seed.end() || !collections->is_object())
        return;
    for (auto it = collections->begin(); it != collections->end(); ++it) {
        std::vector<Json> &list = records(fromStd(it.key()));
        for (const Json &record : it.value())
            list.push_back(record);
    }
}

std::optional<QDateTime> BackendData::stamp(const QString &collection, const QString &ownerField,
                                            const QString &ownerValue) const {
    std::optional<QDateTime> latest;
    const std::vector<Json> *list = findCollection(collection);
    if (!list)
        return latest;
    const std::string field = toStd(ownerField);
    for (const Json &record : *list) {
        if (!field.empty() && valueText(record.value(field, Json())) != ownerValue)
            continue;
        for (const char *key : {"updated_at", "deleted_at", "created_at"}) {
            const std::optional<QDateTime> date = recordDate(record, key);
            if (date && (!latest || *date > *latest))
                latest = date;
        }
    }
    return latest;
}

} // namespace vantro::test
