// The stand-in back end's families of endpoints, one table each.
#include "support/backend_booking.h"
#include "support/backend_data.h"
#include "support/backend_zip.h"
#include "support/fake_backend.h"
#include "models/date_text.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace vantro::test {

namespace {

QByteArray routeJsonBody(const Json &value) {
    const std::string text = value.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

Answer routeMessage(int status, const char *message) {
    return Answer::json(status, routeJsonBody(Json{{"message", message}}));
}

// ---- Read side ----------------------------------------------------------------------------------

// Which records one GET answers with: those of the collection whose fields hold the query's values
// (query key -> record field). A delta read (updated_at) adds the records changed at or after the
// stamp, deleted ones included; a whole list leaves deleted records out.
struct ReadEndpoint {
    const char *path;
    const char *listKey;
    const char *collection;
    std::array<std::pair<const char *, const char *>, 2> filters;
    // A further test of a record (promotion products belong to a site through their promotion).
    bool (*belongs)(const BackendData &, const Json &record, const RecordedRequest &) = nullptr;
};

// The documents to receive at a site are its own received stock and the transfers arriving there
// (type 5); the transfer itself belongs to the sender's list.
bool receivedAtSite(const BackendData &, const Json &record, const RecordedRequest &) {
    return valueText(record.value("type", Json())) != QLatin1String("4");
}

bool promotionRunsAtSite(const BackendData &data, const Json &record, const RecordedRequest &request) {
    const Json *promotion =
        data.find(QStringLiteral("promotions"), valueText(record.value("promotion_id", Json())));
    if (!promotion)
        return false;
    const Json sites = promotion->value("sites", Json());
    if (!sites.is_array() || sites.empty())
        return true;
    const std::string site = toStd(request.queryValue(QStringLiteral("sguid")));
    for (const Json &each : sites)
        if (each.is_string() && each.get<std::string>() == site)
            return true;
    return false;
}

// clang-format off
const ReadEndpoint kReadEndpoints[] = {
    {"/tags",                     "tags",               "tags",               {{{"cguid", "cguid"}}}},
    {"/tenders",                  "tenders",            "tenders",            {{{"sguid", "sguid"}}}},
    {"/supplierorder",            "supplierorders",     "supplierorder",      {{{"sguid", "sguid"}}}},
    {"/receiving-supplier-order", "supplierorders",     "supplierorder",      {{{"sguid", "receiving_location_guid"}}}, &receivedAtSite},
    {"/stocktake",                "stocktake",          "stocktake",          {{{"sguid", "sguid"}}}},
    {"/cashups",                  "cashups",            "cashups",            {{{"sguid", "sguid"}}}},
    {"/baskets",                  "baskets",            "baskets",            {{{"sguid", "sguid"}}}},
    {"/brands",                   "brands",             "brands",             {{{"cguid", "cguid"}}}},
    {"/categories",               "categories",         "categories",         {{{"cguid", "cguid"}}}},
    {"/variants",                 "variants",           "variants",           {{{"cguid", "cguid"}}}},
    // The lines of attributes are listed under the attributes' key.
    {"/attributelines",           "attributes",         "attributelines",     {{{"cguid", "cguid"}}}},
    {"/attributes",               "attributes",         "attributes",         {{{"cguid", "cguid"}}}},
    {"/products",                 "products",           "products",           {{{"cguid", "cguid"}}}},
    {"/communities",              "communities",        "communities",        {{{"cguid", "cguid"}}}},
    {"/onhand",                   "onhand",             "onhand",             {{{"sguid", "sguid"}}}},
    {"/tender_types",             "tender_types",       "tender_types",       {{{"cguid", "cguid"}}}},
    {"/users",                    "users",              "users",              {{{"cguid", "cguid"}}}},
    {"/sites",                    "sites",              "sites",              {{{"cguid", "cguid"}}}},
    {"/roles",                    "roles",              "roles",              {{{"sguid", "sguid"}}}},
    {"/permissions",              "permissions",        "permissions",        {}},
    {"/userpermissions",          "user_permissions",   "userpermissions",    {{{"uguid", "uguid"}}}},
    {"/rolesbuilt",               "rolesbuilt",         "rolesbuilt",         {{{"rguid", "rguid"}}}},
    {"/composite_products",       "composite_products", "composite_products", {{{"main_product_id", "main_product_id"}}}},
    {"/images",                   "images",             "images",             {{{"cguid", "cguid"}, {"type", "type"}}}},
    {"/basketlines",              "basketlines",        "basketlines",        {{{"basket_guid", "basket_guid"}}}},
    {"/advises",                  "advises",            "advises",            {{{"mid", "mid"}, {"tid", "tid"}}}},
    {"/supplierorderlines",       "supplierorderlines", "supplierorderlines", {{{"order_guid", "order_guid"}}}},
    {"/promotions",               "promotions",         "promotions",         {{{"cguid", "cguid"}}}},
    {"/product_promotions",       "product_promotions", "product_promotions", {}, &promotionRunsAtSite},
    {"/settings",                 "settings",           "settings",           {{{"cguid", "cguid"}, {"sguid", "sguid"}}}},
    {"/receiptlines",             "receiptlines",       "receiptlines",       {{{"sguid", "sguid"}}}},
    {"/barcodes",                 "barcodes",           "barcodes",           {{{"cguid", "cguid"}}}},
    {"/cashuplines",              "cashuplines",        "cashuplines",        {{{"cashup_guid", "cashup_guid"}}}},
    {"/stocktakelines",           "stocktakelines",     "stocktakelines",     {{{"stocktakeguid", "stocktakeguid"}}}},
};

// The change stamps of /checksums: stamp key, the collection it follows, and whether it is one of
// the company's (records owned through cguid) or of a site (through sguid). User permissions carry
// neither guid and follow every record of their collection.
struct StampRow {
    const char *key;
    const char *collection;
    const char *ownerField;
    bool siteLevel;
};

const StampRow kStampRows[] = {
    {"products",         "products",        "cguid", false},
    {"sites",            "sites",           "cguid", false},
    {"community",        "communities",     "cguid", false},
    {"users",            "users",           "cguid", false},
    {"categories",       "categories",      "cguid", false},
    {"brands",           "brands",          "cguid", false},
    {"tenderTypes",      "tender_types",    "cguid", false},
    {"tags",             "tags",            "cguid", false},
    {"attributes",       "attributes",      "cguid", false},
    {"images",           "images",          "cguid", false},
    {"user_permissions", "userpermissions", "",      false},
    {"variants",         "variants",        "cguid", false},
    {"attribute_lines",  "attributelines",  "cguid", false},
    {"baskets",          "baskets",         "sguid", true},
    {"cashups",          "cashups",         "sguid", true},
    {"movements",        "movements",       "sguid", true},
    {"stocktakes",       "stocktake",       "sguid", true},
    {"supplier_orders",  "supplierorder",   "sguid", true},
    {"tenders",          "tenders",         "sguid", true},
    {"onhand",           "onhand",          "sguid", true},
};
// clang-format on

Answer readAnswer(const BackendData &data, const ReadEndpoint &endpoint, const RecordedRequest &request) {
    for (const auto &[queryKey, field] : endpoint.filters)
        if (queryKey && request.queryValue(QString::fromLatin1(queryKey)).isNull())
            return Answer::json(400, routeJsonBody(Json{{"message", std::string("Missing ") + queryKey}}));
    std::optional<QDateTime> since;
    const QString stamp = request.queryValue(QStringLiteral("updated_at"));
    if (!stamp.isNull()) {
        since = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!since->isValid())
            return routeMessage(400, "Invalid updated_at");
        since->setTimeSpec(Qt::UTC);
    }
    // Written record by record: a list of 100,000 products is neither copied nor built twice.
    std::string text = "{" + Json(endpoint.listKey).dump() + ":[";
    bool first = true;
    if (const std::vector<Json> *records = data.findCollection(QString::fromLatin1(endpoint.collection))) {
        for (const Json &record : *records) {
            bool matches = true;
            for (const auto &[queryKey, field] : endpoint.filters)
                if (queryKey && valueText(record.value(field, Json())) !=
                                    request.queryValue(QString::fromLatin1(queryKey)))
                    matches = false;
            if (!matches || (endpoint.belongs && !endpoint.belongs(data, record, request)))
                continue;
            const bool deleted = recordDate(record, "deleted_at").has_value();
            if (since) {
                const std::optional<QDateTime> changed = recordDate(record, "updated_at");
                if (!changed || *changed < *since)
                    continue;
            } else if (deleted && !data.listsDeleted()) {
                continue;
            }
            if (records->size() > 1000 && first)
                text.reserve(records->size() * 400);
            if (!first)
                text += ',';
            first = false;
            text += record.dump();
        }
    }
    text += "]}";
    return Answer::json(200, QByteArray::fromStdString(text));
}

Json stampRecord(const BackendData &data, const QString &cguid, const QString &sguid, bool siteLevel) {
    Json record = Json::object();
    record["id"] = 1;
    record["cguid"] = toStd(cguid);
    record["sguid"] = siteLevel ? Json(toStd(sguid)) : Json();
    for (const StampRow &row : kStampRows) {
        if (row.siteLevel != siteLevel)
            continue;
        const std::optional<QDateTime> stamp =
            data.stamp(QString::fromLatin1(row.collection), QString::fromLatin1(row.ownerField),
                       siteLevel ? sguid : cguid);
        record[row.key] = stamp ? Json(toStd(rfc1123Text(*stamp))) : Json();
    }
    return record;
}

// One stamp record for a known company (cguid) or site (sguid); none for a guid the back end does
// not know.
Answer checksumAnswer(const BackendData &data, const RecordedRequest &request) {
    Json list = Json::array();
    const QString cguid = request.queryValue(QStringLiteral("cguid"));
    const QString sguid = request.queryValue(QStringLiteral("sguid"));
    if (!cguid.isNull()) {
        if (data.find(QStringLiteral("companies"), cguid))
            list.push_back(stampRecord(data, cguid, {}, false));
    } else if (!sguid.isNull()) {
        if (const Json *site = data.find(QStringLiteral("sites"), sguid))
            list.push_back(stampRecord(data, valueText(site->value("cguid", Json())), sguid, true));
    } else {
        return routeMessage(400, "Missing cguid or sguid");
    }
    return Answer::json(200, routeJsonBody(Json{{"CheckSum", list}}));
}

// The company's manager PIN list: one row per link of a company user to the "Manager Actions"
// permission, with that user's PIN in the clear, as the back end sends it.
Answer managerPinsAnswer(const BackendData &data, const RecordedRequest &request) {
    const QString cguid = request.queryValue(QStringLiteral("cguid"));
    if (cguid.isNull())
        return routeMessage(400, "Missing cguid");
    QString managerActions;
    if (const std::vector<Json> *permissions = data.findCollection(QStringLiteral("permissions")))
        for (const Json &permission : *permissions)
            if (valueText(permission.value("name", Json())) == QLatin1String("Manager Actions"))
                managerActions = valueText(permission.value("guid", Json()));
    Json list = Json::array();
    if (const std::vector<Json> *links = data.findCollection(QStringLiteral("userpermissions"))) {
        for (const Json &link : *links) {
            if (recordDate(link, "deleted_at") || valueText(link.value("pguid", Json())) != managerActions)
                continue;
            const Json *user = data.find(QStringLiteral("users"), valueText(link.value("uguid", Json())));
            if (!user || valueText(user->value("cguid", Json())) != cguid)
                continue;
            list.push_back(Json{{"uguid", link.value("uguid", Json())},
                                {"pguid", link.value("pguid", Json())},
                                {"login_pin", user->value("login_pin", Json())}});
        }
    }
    return Answer::json(200, routeJsonBody(Json{{"manager_pins", list}}));
}

// ---- Write side ---------------------------------------------------------------------------------

std::optional<double> promotionPercentage(const Json &value);

// Whether a promotion's rate or a product entry's rule is a percentage the back end takes: none, or
// a finite number from 0 to 100. Anything else is refused, never clamped to a discount nobody set.
bool promotionPercentageTaken(const Json &value) {
    if (value.is_null() || (value.is_string() && value.get<std::string>().empty()))
        return true;
    const std::optional<double> percentage = promotionPercentage(value);
    return percentage && std::isfinite(*percentage) && *percentage >= 0 && *percentage <= 100;
}

// The key of a kind's percentage that promotionPercentageTaken checks; nullptr for other kinds.
const char *promotionPercentageKey(const QString &collection) {
    if (collection == QLatin1String("promotions"))
        return "discount_value";
    if (collection == QLatin1String("product_promotions"))
        return "discount_percentage";
    return nullptr;
}

const char *const kPromotionPercentageRefusal = "The discount must be a percentage from 0 to 100";

// The collections the record stores write to, and how the form's texts become the JSON values the
// readers expect (every key not named here stays a text; "null" is null everywhere).
struct WriteEndpoint {
    const char *path;
    const char *collection;
    const char *integers;
    const char *reals;
    const char *flags;
    const char *lists;
};

// clang-format off
const WriteEndpoint kWriteEndpoints[] = {
    {"/products",           "products",           "id live type favourite print_label is_physical low_stock_warning_amount ecommerce_manage_stock ecommerce", "weight qty", "", ""},
    {"/composite_products", "composite_products", "id live", "qty cost sell markup vat disc discount_percentage", "", ""},
    {"/attributes",         "attributes",         "id live", "", "", "lines"},
    {"/attributelines",     "attributelines",     "id live", "", "", ""},
    {"/variants",           "variants",           "id live", "", "", ""},
    {"/product_tags",       "product_tags",       "", "", "", ""},
    {"/tags",               "tags",               "id live", "", "", ""},
    {"/brands",             "brands",             "id live", "", "", ""},
    {"/categories",         "categories",         "id live", "", "", ""},
    {"/barcodes",           "barcodes",           "", "", "", ""},
    {"/tenders",            "tenders",            "id checked", "", "", ""},
    {"/tender_types",       "tender_types",       "id index", "", "", ""},
    {"/cashups",            "cashups",            "id cashup_type checked step", "", "", ""},
    {"/cashuplines",        "cashuplines",        "id index", "", "", ""},
    {"/baskets",            "baskets",            "id status lineqty ecommerce", "", "", ""},
    {"/basketlines",        "basketlines",        "id line_no", "", "isWeighted", ""},
    {"/settings",           "settings",           "active", "", "", ""},
    {"/stocktake",          "stocktake",          "id type status", "", "", ""},
    {"/stocktakelines",     "stocktakelines",     "id checked counted", "", "", ""},
    {"/supplierorder",      "supplierorder",      "id type taxtype status", "", "", ""},
    {"/supplierorderlines", "supplierorderlines", "id line_no status", "", "", ""},
    {"/communities",        "communities",        "id type live", "", "", ""},
    {"/users",              "users",              "id live", "", "isSignedIn", ""},
    {"/sites",              "sites",              "id live", "", "isSignedIn", ""},
    {"/receiptlines",       "receiptlines",       "index top active", "", "", ""},
    {"/promotions",         "promotions",         "priority stackable active", "", "", "sites customers"},
    {"/product_promotions", "product_promotions", "", "", "", ""},
    {"/onhand",             "onhand",             "id checked", "", "", ""},
    {"/advises",            "advises",            "id status", "", "isSynced isUploaded", ""},
};
// clang-format on

bool listed(const char *names, const QString &key) {
    return QString::fromLatin1(names).split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(key);
}

Json wireValue(const WriteEndpoint &endpoint, const QString &key, const QString &text) {
    if (text == QLatin1String("null"))
        return nullptr;
    bool ok = false;
    if (listed(endpoint.integers, key)) {
        const qint64 whole = text.toLongLong(&ok);
        if (ok)
            return whole;
        const double real = text.toDouble(&ok);
        if (ok)
            return qint64(real);
    } else if (listed(endpoint.reals, key)) {
        const double real = text.toDouble(&ok);
        if (ok)
            return real;
    } else if (listed(endpoint.flags, key)) {
        return text == QLatin1String("true") || text == QLatin1String("1");
    } else if (listed(endpoint.lists, key)) {
        // The text form of a list: "[a, b]".
        Json list = Json::array();
        const QString inner = text.mid(1, text.size() - 2);
        if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) {
            for (const QString &item : inner.split(QStringLiteral(", "), Qt::SkipEmptyParts))
                list.push_back(toStd(item));
            return list;
        }
    }
    return toStd(text);
}

// A product promotion sent without a guid is the one of its promotion and product.
QString productPromotionGuid(const BackendData &data, const QString &collection, const RecordedRequest &request) {
    if (collection != QLatin1String("product_promotions"))
        return {};
    const auto value = [&request](const QString &key) {
        const QString text = request.formValue(key);
        return text.isNull() ? request.queryValue(key) : text;
    };
    const QString promotion = value(QStringLiteral("promotion_id"));
    const QString product = value(QStringLiteral("product_id"));
    if (const std::vector<Json> *records = data.findCollection(collection))
        for (const Json &record : *records)
            if (valueText(record.value("promotion_id", Json())) == promotion &&
                valueText(record.value("product_id", Json())) == product)
                return valueText(record.value("guid", Json()));
    return {};
}

// Marks every live link of the variant deleted; 404 when it has none.
Answer variantLinksRemoved(BackendData &data, const QString &variantGuid) {
    QStringList guids;
    if (const std::vector<Json> *links = data.findCollection(QStringLiteral("variants")))
        for (const Json &link : *links)
            if (valueText(link.value("product_guid", Json())) == variantGuid && !recordDate(link, "deleted_at"))
                guids.append(valueText(link.value("guid", Json())));
    for (const QString &guid : guids)
        data.remove(QStringLiteral("variants"), guid);
    return guids.isEmpty() ? routeMessage(404, "Not found") : routeMessage(200, "Deleted");
}

// The form keys the till writes under another name than the back end answers them by.
struct FormRename {
    const char *collection;
    const char *formKey;
    const char *readKey;
};

// clang-format off
const FormRename kFormRenames[] = {
    {"promotions", "sguid",         "sites"},
    {"promotions", "internal_link", "customers"},
    {"baskets",    "till_guid",     "tillguid"},
    {"baskets",    "device_guid",   "deviceguid"},
};
// clang-format on

QString readKeyOf(const QString &collection, const QString &formKey) {
    for (const FormRename &rename : kFormRenames)
        if (collection == QLatin1String(rename.collection) && formKey == QLatin1String(rename.formKey))
            return QString::fromLatin1(rename.readKey);
    return formKey;
}

// The kinds whose records carry their dates in ISO form; every other kind answers RFC 1123 texts.
bool readsIsoDates(const QString &collection) {
    return collection == QLatin1String("advises");
}

// A date the till sends in its text form ("2026-12-18 02:59:25.000", a local time, or with "Z" an
// instant in UTC) in the back end's own form: the clock reading in RFC 1123, as the back end keeps
// the time it was given. Other values stay as they are.
Json readFormDate(const QString &collection, const QString &key, Json value) {
    if (readsIsoDates(collection) || !value.is_string() ||
        !(key.endsWith(QLatin1String("_at")) || key.endsWith(QLatin1String("_date"))))
        return value;
    const std::optional<QDateTime> date = tryParseIsoDate(fromStd(value.get<std::string>()));
    if (!date)
        return value;
    const QDateTime clock = date->timeSpec() == Qt::UTC ? *date : QDateTime(date->date(), date->time(), Qt::UTC);
    return toStd(rfc1123Text(clock));
}

// A product's prices are its on-hand rows' prices too: every write of the product gives each of its
// rows (at every site) the product's sell and cost as they now stand, so that a row read after the
// write never carries the prices from before it.
void keepOnhandPrices(BackendData &data, const Json &product) {
    const QString guid = valueText(product.value("guid", Json()));
    const std::vector<Json> *rows = data.findCollection(QStringLiteral("onhand"));
    if (guid.isEmpty() || !rows)
        return;
    std::vector<Json> changed;
    for (const Json &row : *rows) {
        if (valueText(row.value("pguid", Json())) != guid)
            continue;
        Json update{{"sguid", row.value("sguid", Json())}, {"pguid", row.value("pguid", Json())}};
        bool differs = false;
        for (const char *price : {"sell", "cost"}) {
            const auto sent = product.find(price);
            if (sent == product.end() || sent->is_null() ||
                valueText(*sent) == valueText(row.value(price, Json())))
                continue;
            update[price] = toStd(valueText(*sent));
            differs = true;
        }
        if (differs)
            changed.push_back(std::move(update));
    }
    for (Json &update : changed)
        data.put(QStringLiteral("onhand"), std::move(update));
}

Answer writeAnswer(BackendData &data, const WriteEndpoint &endpoint, const RecordedRequest &request) {
    const QString collection = QString::fromLatin1(endpoint.collection);
    if (request.method == QLatin1String("DELETE")) {
        // A variant's links go all at once by the variant (product_guid), one link by its guid.
        if (collection == QLatin1String("variants") && request.formValue(QStringLiteral("guid")).isNull() &&
            !request.formValue(QStringLiteral("product_guid")).isNull())
            return variantLinksRemoved(data, request.formValue(QStringLiteral("product_guid")));
        QString guid = request.formValue(QStringLiteral("guid"));
        if (guid.isNull())
            guid = request.queryValue(QStringLiteral("guid"));
        if (guid.isNull())
            guid = productPromotionGuid(data, collection, request);
        return data.remove(collection, guid) ? routeMessage(200, "Deleted") : routeMessage(404, "Not found");
    }
    Json record = Json::object();
    for (const auto &[formKey, value] : request.form) {
        const QString key = readKeyOf(collection, formKey);
        record[toStd(key)] = readFormDate(collection, key, wireValue(endpoint, key, value));
    }
    if (const char *key = promotionPercentageKey(collection);
        key && !promotionPercentageTaken(record.value(key, Json())))
        return routeMessage(400, kPromotionPercentageRefusal);
    if (!record.contains("guid") || record["guid"].is_null())
        if (const QString known = productPromotionGuid(data, collection, request); !known.isEmpty())
            record["guid"] = toStd(known);
    const bool isNew = !data.find(collection, valueText(record.value("guid", Json())));
    if (isNew && collection != QLatin1String("onhand")) {
        if (!record.contains("guid") || record["guid"].is_null())
            record["guid"] = toStd(QUuid::createUuid().toString(QUuid::WithoutBraces));
        if (listed(endpoint.integers, QStringLiteral("id")) && !record.contains("id"))
            record["id"] =
                qint64((data.findCollection(collection) ? data.findCollection(collection)->size() : 0) + 1);
    }
    // A cash-up keeps the start its till sent, held as the back end writes its times (the wall
    // clock of the till, which reads them back as its local time).
    if (collection == QLatin1String("cashups") && record.contains("created_at") &&
        record["created_at"].is_string()) {
        if (std::optional<QDateTime> sent = tryParseIsoDate(fromStd(record["created_at"].get<std::string>()))) {
            const QDateTime wall = sent->timeSpec() == Qt::UTC ? sent->toLocalTime() : *sent;
            record["created_at"] = toStd(rfc1123Text(QDateTime(wall.date(), wall.time(), Qt::UTC)));
        }
    }
    // The back end keeps its own change times, and stamps the creation of a record sent without one
    // (a till sends created_at=null for a record it made): a record made on one till reads on every
    // other as held by the back end.
    if (const auto created = record.find("created_at");
        created != record.end() &&
        (created->is_null() || (created->is_string() && created->get<std::string>().empty())))
        record.erase(created);
    record.erase("updated_at");
    record.erase("deleted_at");
    // A setting switched off is held as deleted; writing it again (switched on) makes it live.
    if (!isNew && collection == QLatin1String("settings"))
        record["deleted_at"] = nullptr;
    const Json stored = data.put(collection, std::move(record));
    bookWrittenRecord(data, collection, stored);
    if (collection == QLatin1String("products"))
        keepOnhandPrices(data, stored);
    const int status = request.method == QLatin1String("POST") ? 201 : 200;
    return Answer::json(
        status, routeJsonBody(Json{{"message", status == 201 ? "Created" : "Updated"}, {"data", stored}}));
}

// A user's permission links: each POST adds one link (uguid, pguid), and a DELETE with uguid
// removes every link of that user, as the user editors rely on when they replace a user's links.
Answer userPermissionWriteAnswer(BackendData &data, const RecordedRequest &request) {
    const QString collection = QStringLiteral("userpermissions");
    const QString userGuid = request.formValue(QStringLiteral("uguid"));
    if (userGuid.isNull())
        return routeMessage(400, "Missing uguid");
    if (request.method == QLatin1String("DELETE")) {
        QStringList removed;
        const std::vector<Json> none;
        const std::vector<Json> *links = data.findCollection(collection);
        for (const Json &link : links ? *links : none)
            if (valueText(link.value("uguid", Json())) == userGuid && !recordDate(link, "deleted_at"))
                removed.append(valueText(link.value("guid", Json())));
        for (const QString &guid : removed)
            data.remove(collection, guid);
        return routeMessage(200, "Deleted");
    }
    Json link = Json::object();
    link["guid"] = toStd(QUuid::createUuid().toString(QUuid::WithoutBraces));
    link["uguid"] = toStd(userGuid);
    link["pguid"] = toStd(request.formValue(QStringLiteral("pguid")));
    const Json &stored = data.put(collection, std::move(link));
    return Answer::json(201, routeJsonBody(Json{{"message", "Created"}, {"data", stored}}));
}

// ---- Sign-in -------------------------------------------------------------------------------------

Answer signInText(int status, const char *text) {
    return Answer::text(status, QByteArray(text));
}

bool isLive(const Json &record) {
    return valueText(record.value("live", Json(1))) == QLatin1String("1") && !recordDate(record, "deleted_at");
}

// What the back end answers a successful sign-in of the user with: the user's company, the user
// and the company's live sites.
Json signedInAnswer(const BackendData &data, const Json &user, bool technician) {
    const QString cguid = valueText(user.value("cguid", Json()));
    Json companies = Json::array();
    if (const Json *company = data.find(QStringLiteral("companies"), cguid))
        companies.push_back(*company);
    Json sites = Json::array();
    if (const std::vector<Json> *records = data.findCollection(QStringLiteral("sites")))
        for (const Json &site : *records)
            if (valueText(site.value("cguid", Json())) == cguid && isLive(site))
                sites.push_back(site);
    return Json{{"company", companies}, {"user", user}, {"sites", sites}, {"technicians", technician ? 1 : 0}};
}

const Json *accountWhere(const BackendData &data, const char *field, const QString &value,
                         Qt::CaseSensitivity sensitivity = Qt::CaseSensitive) {
    if (const std::vector<Json> *accounts = data.findCollection(QStringLiteral("accounts")))
        for (const Json &account : *accounts)
            if (valueText(account.value(field, Json())).compare(value, sensitivity) == 0)
                return &account;
    return nullptr;
}

Answer accountAnswer(const BackendData &data, const Json &account) {
    const Json *user = data.find(QStringLiteral("users"), valueText(account.value("uguid", Json())));
    if (!user || !isLive(*user))
        return routeMessage(403, "Invalid credentials");
    return Answer::json(200, routeJsonBody(signedInAnswer(data, *user, account.value("technician", false))));
}

Answer authenticateAnswer(const BackendData &data, const RecordedRequest &request) {
    const QString email = request.queryValue(QStringLiteral("username"));
    const QString password = request.queryValue(QStringLiteral("password"));
    if (email.isEmpty())
        return signInText(400, "username Not Provided");
    if (password.isEmpty())
        return signInText(400, "password Not Provided");
    const Json *account = accountWhere(data, "email", email, Qt::CaseInsensitive);
    if (!account || valueText(account->value("password", Json())) != password)
        return routeMessage(403, "Invalid credentials");
    const Json mfa = account->value("mfa", Json());
    if (mfa.is_null())
        return accountAnswer(data, *account);
    // The second factor first: only the company comes with it.
    Json companies = Json::array();
    if (const Json *user = data.find(QStringLiteral("users"), valueText(account->value("uguid", Json()))))
        companies = signedInAnswer(data, *user, false)["company"];
    const QString url = QStringLiteral("otpauth://totp/Vantro:%1?secret=%2&issuer=Vantro")
                            .arg(QString::fromLatin1(QUrl::toPercentEncoding(email)),
                                 valueText(account->value("mfa_secret", Json())));
    const Json factor{{"mfa_guid", account->value("mfa_guid", Json())}, {"provisioning_url", toStd(url)}, {"mfa", mfa}};
    return Answer::json(200, routeJsonBody(Json{{"company", companies}, {"mfa", Json::array({factor})}}));
}

// The six-digit time-based code of a base-32 secret for the 30-second step `step`.
QString timeCode(const QString &base32Secret, qint64 step) {
    QByteArray key;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar c : base32Secret.toUpper()) {
        const int value = c >= QLatin1Char('A') && c <= QLatin1Char('Z')   ? c.unicode() - 'A'
                          : c >= QLatin1Char('2') && c <= QLatin1Char('7') ? c.unicode() - '2' + 26
                                                                           : -1;
        if (value < 0)
            continue;
        buffer = (buffer << 5) | quint32(value);
        bits += 5;
        if (bits >= 8) {
            key.append(char((buffer >> (bits - 8)) & 0xFF));
            bits -= 8;
        }
    }
    QByteArray counter(8, '\0');
    for (int i = 7; i >= 0; --i, step >>= 8)
        counter[i] = char(step & 0xFF);
    const QByteArray mac = QMessageAuthenticationCode::hash(counter, key, QCryptographicHash::Sha1);
    const int offset = mac[mac.size() - 1] & 0x0F;
    const quint32 value = (quint32(quint8(mac[offset]) & 0x7F) << 24) | (quint32(quint8(mac[offset + 1])) << 16) |
                          (quint32(quint8(mac[offset + 2])) << 8) | quint32(quint8(mac[offset + 3]));
    return QStringLiteral("%1").arg(value % 1000000, 6, 10, QLatin1Char('0'));
}

// The account's fixed code, or the authenticator app's code of now (a step either side allowed).
bool codeAccepted(const Json &account, const QString &code) {
    if (valueText(account.value("mfa_code", Json())) == code)
        return true;
    const QString secret = valueText(account.value("mfa_secret", Json()));
    if (secret.isEmpty())
        return false;
    const qint64 step = QDateTime::currentSecsSinceEpoch() / 30;
    for (qint64 each : {step - 1, step, step + 1})
        if (timeCode(secret, each) == code)
            return true;
    return false;
}

Answer pinLoginAnswer(const BackendData &data, const RecordedRequest &request) {
    const QString pin = request.queryValue(QStringLiteral("pin"));
    const QString cguid = request.queryValue(QStringLiteral("cguid"));
    if (pin.isEmpty())
        return signInText(400, "pin Not Provided");
    if (cguid.isEmpty())
        return signInText(400, "cguid Not Provided");
    if (const std::vector<Json> *users = data.findCollection(QStringLiteral("users")))
        for (const Json &user : *users)
            if (valueText(user.value("cguid", Json())) == cguid && isLive(user) &&
                valueText(user.value("login_pin", Json())) == pin) {
                const Json *account = accountWhere(data, "uguid", valueText(user.value("guid", Json())));
                const bool technician = account && account->value("technician", false);
                return Answer::json(200, routeJsonBody(signedInAnswer(data, user, technician)));
            }
    return routeMessage(403, "Invalid credentials");
}

Answer mfaLoginAnswer(BackendData &data, const RecordedRequest &request) {
    const QString code = request.queryValue(QStringLiteral("mfa_code"));
    const QString mfaGuid = request.queryValue(QStringLiteral("mfa_guid"));
    if (code.isEmpty() || mfaGuid.isEmpty())
        return signInText(400, "Missing mfa_guid or mfa_code parameter");
    const Json *account = accountWhere(data, "mfa_guid", mfaGuid);
    if (!account || account->value("mfa", Json()).is_null() ||
        !codeAccepted(*account, code))
        return routeMessage(403, "Invalid verification code");
    Json setUp = *account;
    setUp["mfa"] = 1;
    const Json &stored = data.put(QStringLiteral("accounts"), std::move(setUp));
    return accountAnswer(data, stored);
}

// What a new business starts with, so that its owner can sell straight after onboarding: its first
// location (named after the company), a "Manager" role there holding every permission, the owner
// linked to every permission, the tender types Cash, Card and Account, the location's default
// settings and a receipt heading with the company's name.
void setUpNewBusiness(BackendData &data, const std::string &cguid, const std::string &uguid,
                      const std::string &company) {
    const auto newGuid = [] { return toStd(QUuid::createUuid().toString(QUuid::WithoutBraces)); };
    const std::string sguid = newGuid();
    data.put(QStringLiteral("sites"), Json{{"guid", sguid},
                                           {"cguid", cguid},
                                           {"name", company},
                                           {"live", 1},
                                           {"address1", ""},
                                           {"address2", ""},
                                           {"address3", ""},
                                           {"city", ""},
                                           {"states", ""},
                                           {"zip", ""},
                                           {"country_code", "ZA"},
                                           {"deleted_at", nullptr}});
    const std::string role = newGuid();
    data.put(QStringLiteral("roles"),
             Json{{"guid", role}, {"sguid", sguid}, {"name", "Manager"}, {"live", 1}, {"deleted_at", nullptr}});
    std::vector<Json> permissions;
    if (const std::vector<Json> *all = data.findCollection(QStringLiteral("permissions")))
        for (const Json &permission : *all)
            if (!recordDate(permission, "deleted_at"))
                permissions.push_back(permission);
    for (const Json &permission : permissions) {
        data.put(QStringLiteral("rolesbuilt"), Json{{"guid", newGuid()},
                                                    {"name", permission.value("name", Json())},
                                                    {"pguid", permission.value("guid", Json())},
                                                    {"rguid", role},
                                                    {"sguid", sguid},
                                                    {"live", 1},
                                                    {"deleted_at", nullptr}});
        data.put(QStringLiteral("userpermissions"), Json{{"guid", newGuid()},
                                                         {"uguid", uguid},
                                                         {"pguid", permission.value("guid", Json())},
                                                         {"deleted_at", nullptr}});
    }
    int index = 0;
    for (const char *name : {"Cash", "Card", "Account"})
        data.put(QStringLiteral("tender_types"), Json{{"guid", newGuid()},
                                                      {"cguid", cguid},
                                                      {"name", name},
                                                      {"category", toStd(QString::fromLatin1(name).toLower())},
                                                      {"index", index++},
                                                      {"live", "1"},
                                                      {"deleted_at", nullptr}});
    const std::pair<const char *, const char *> settings[] = {
        {"auto_print_receipts", "1"}, {"auto_open_cash_drawer", "1"}, {"doc_no_prefix", "S"},
        {"blind_cashup", "0"},        {"blind_stocktake", "0"},       {"number_of_receipts", "1"}};
    for (const auto &[setting, value] : settings)
        data.put(QStringLiteral("settings"), Json{{"guid", newGuid()},
                                                  {"cguid", cguid},
                                                  {"sguid", sguid},
                                                  {"setting", setting},
                                                  {"value", value},
                                                  {"active", 1},
                                                  {"deleted_at", nullptr}});
    data.put(QStringLiteral("receiptlines"), Json{{"guid", newGuid()},
                                                  {"cguid", cguid},
                                                  {"sguid", sguid},
                                                  {"index", 0},
                                                  {"content", company},
                                                  {"top", 1},
                                                  {"active", 1},
                                                  {"deleted_at", nullptr}});
}

Answer signUpAnswer(BackendData &data, const RecordedRequest &request) {
    const QString email = request.formValue(QStringLiteral("email"));
    const QString password = request.formValue(QStringLiteral("password"));
    const QString company = request.formValue(QStringLiteral("company_name"));
    if (email.isEmpty() || password.isEmpty() || company.isEmpty() ||
        request.formValue(QStringLiteral("fname")).isEmpty() || request.formValue(QStringLiteral("sname")).isEmpty())
        return routeMessage(400, "Missing fields");
    if (accountWhere(data, "email", email, Qt::CaseInsensitive))
        return routeMessage(301, "Account already exists");
    const auto newGuid = [] { return toStd(QUuid::createUuid().toString(QUuid::WithoutBraces)); };
    const std::string cguid = newGuid();
    const std::string uguid = newGuid();
    // Companies carry their dates in ISO form, as the back end sends them.
    const std::string now = toStd(data.nextChangeTime().toString(Qt::ISODateWithMs));
    data.put(QStringLiteral("companies"), Json{{"guid", cguid},
                                               {"name", toStd(company)},
                                               {"live", 1},
                                               {"OnBoarded", 0},
                                               {"created_at", now},
                                               {"updated_at", now},
                                               {"deleted_at", nullptr}});
    data.put(QStringLiteral("users"), Json{{"guid", uguid},
                                           {"cguid", cguid},
                                           {"fname", toStd(request.formValue(QStringLiteral("fname")))},
                                           {"sname", toStd(request.formValue(QStringLiteral("sname")))},
                                           {"email", toStd(email)},
                                           {"live", 1},
                                           {"deleted_at", nullptr}});
    data.put(QStringLiteral("accounts"), Json{{"guid", newGuid()},
                                              {"email", toStd(email)},
                                              {"password", toStd(password)},
                                              {"uguid", uguid},
                                              {"mfa", nullptr}});
    setUpNewBusiness(data, cguid, uguid, toStd(company));
    return routeMessage(200, "Account created");
}

// Whether a live user holds the e-mail address: users added on the till have no account of their
// own until they set a password.
bool liveUserWithEmail(const BackendData &data, const QString &email) {
    if (const std::vector<Json> *users = data.findCollection(QStringLiteral("users")))
        for (const Json &user : *users)
            if (isLive(user) && valueText(user.value("email", Json())).compare(email, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

Answer resetAnswer(const BackendData &data, const RecordedRequest &request) {
    const QString email = request.formValue(QStringLiteral("email"));
    if (email.isEmpty() || (!accountWhere(data, "email", email, Qt::CaseInsensitive) && !liveUserWithEmail(data, email)))
        return routeMessage(404, "No account with that email");
    return routeMessage(200, "Reset email sent");
}

Answer validationAnswer(const BackendData &data, const RecordedRequest &request) {
    const Json *user = data.find(QStringLiteral("users"), request.queryValue(QStringLiteral("uguid")));
    return user && isLive(*user) ? routeMessage(200, "Valid") : routeMessage(401, "Invalid session");
}

// One image by its guid and type (GET /images?guid=&type=), as the image pickers ask after an
// upload: {"images": [the image]}, or 404 when there is none of that type. Types are compared
// without regard to case, as the till writes them either way.
Answer singleImageAnswer(const BackendData &data, const RecordedRequest &request) {
    const QString guid = request.queryValue(QStringLiteral("guid"));
    const QString type = request.queryValue(QStringLiteral("type"));
    if (guid.isEmpty() || type.isNull())
        return routeMessage(400, "Missing guid or type");
    const Json *image = data.find(QStringLiteral("images"), guid);
    if (!image || recordDate(*image, "deleted_at") ||
        valueText(image->value("type", Json())).compare(type, Qt::CaseInsensitive) != 0)
        return routeMessage(404, "Not found");
    return Answer::json(200, routeJsonBody(Json{{"images", Json::array({*image})}}));
}

// ---- Import and export --------------------------------------------------------------------------

// The collections behind the three exchange types, and the fields of their sheets.
struct ImpexType {
    const char *type;
    const char *collection;
    int communityType; // customers 0, suppliers 1; -1: every record
    std::array<const char *, 6> columns;
};

const ImpexType kImpexTypes[] = {
    {"Products", "products", -1, {"guid", "name", "sku", "cost", "sell", "description"}},
    {"Customers", "communities", 0, {"guid", "name", "fname", "sname", "email", "number"}},
    {"Suppliers", "communities", 1, {"guid", "name", "fname", "sname", "email", "number"}},
};

const ImpexType *impexType(const QString &type) {
    for (const ImpexType &each : kImpexTypes)
        if (type == QLatin1String(each.type))
            return &each;
    return nullptr;
}

bool impexRowBelongs(const ImpexType &type, const Json &record, const QString &cguid) {
    if (valueText(record.value("cguid", Json())) != cguid || recordDate(record, "deleted_at"))
        return false;
    return type.communityType < 0 ||
           valueText(record.value("type", Json())) == QString::number(type.communityType);
}

QByteArray xmlEscaped(const QString &text) {
    return text.toHtmlEscaped().toUtf8();
}

// A money column of the exports: its cells are numbers rounded to the cent in a money format.
bool impexMoneyColumn(const char *column) {
    return qstrcmp(column, "cost") == 0 || qstrcmp(column, "sell") == 0;
}

// A one-sheet workbook with inline texts: the header row, then one row per record; a money value
// is a number (style 1: two decimals) in the shortest form that reads back as its cents.
QByteArray impexWorkbook(const ImpexType &type, const std::vector<const Json *> &rows) {
    QByteArray sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    const auto text = [](const QString &cell) -> QByteArray {
        return "<c t=\"inlineStr\"><is><t>" + xmlEscaped(cell) + "</t></is></c>";
    };
    sheet += "<row>";
    for (const char *column : type.columns)
        sheet += text(QString::fromLatin1(column));
    sheet += "</row>";
    for (const Json *record : rows) {
        sheet += "<row>";
        for (const char *column : type.columns) {
            const QString value = valueText(record->value(column, Json()));
            bool number = false;
            const double amount = value.toDouble(&number);
            if (impexMoneyColumn(column) && number && std::isfinite(amount)) {
                const double cents = std::round(amount * 100.0);
                sheet += "<c s=\"1\"><v>" +
                         QByteArray::number(cents == 0.0 ? 0.0 : cents / 100.0, 'g', QLocale::FloatingPointShortest) +
                         "</v></c>";
            } else {
                sheet += text(value);
            }
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    const QByteArray contentTypes =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>";
    const QByteArray styles =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"#,##0.00;-#,##0.00\"/></numFmts>"
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
        "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
        "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
        "</cellXfs></styleSheet>";
    const QByteArray rootRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"xl/workbook.xml\"/></Relationships>";
    const QByteArray workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"" +
        QByteArray(type.type) + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray workbookRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/></Relationships>";
    return storedZip({{"[Content_Types].xml", contentTypes},
                      {"_rels/.rels", rootRels},
                      {"xl/workbook.xml", workbook},
                      {"xl/_rels/workbook.xml.rels", workbookRels},
                      {"xl/worksheets/sheet1.xml", sheet},
                      {"xl/styles.xml", styles}});
}

// GET /impex?cguid=&sguid=&type=&file=XLSX: the company's records of the type as a workbook.
Answer impexExportAnswer(const BackendData &data, const RecordedRequest &request) {
    const QString cguid = request.queryValue(QStringLiteral("cguid"));
    const ImpexType *type = impexType(request.queryValue(QStringLiteral("type")));
    if (cguid.isEmpty() || request.queryValue(QStringLiteral("sguid")).isNull())
        return routeMessage(400, "Missing cguid or sguid");
    if (!type)
        return routeMessage(400, "Unknown type");
    if (request.queryValue(QStringLiteral("file")).compare(QLatin1String("XLSX"), Qt::CaseInsensitive) != 0)
        return routeMessage(400, "Unsupported file type");
    std::vector<const Json *> rows;
    if (const std::vector<Json> *records = data.findCollection(QString::fromLatin1(type->collection)))
        for (const Json &record : *records)
            if (impexRowBelongs(*type, record, cguid))
                rows.push_back(&record);
    Answer answer{Answer::Kind::reply,
                  200,
                  impexWorkbook(*type, rows),
                  "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                  {}};
    return answer.withHeader("Content-Disposition",
                             "attachment; filename=\"" + QByteArray(type->type) + "-Export.xlsx\"");
}

// One line of a comma-separated file, with double-quoted fields ("" inside a quote is one ").
QStringList csvFields(const QString &line) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields.append(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.append(field);
    return fields;
}

// POST /impex (multipart: cguid, sguid, type, the file in "impex"): a CSV file's rows become
// records of the type, keyed by their guid column (a new guid when it has none); 201 with the
// number imported. Spreadsheet files are taken as they come, and nothing is read from them.
Answer impexImportAnswer(BackendData &data, const RecordedRequest &request) {
    const QString cguid = request.formValue(QStringLiteral("cguid"));
    const ImpexType *type = impexType(request.formValue(QStringLiteral("type")));
    if (cguid.isEmpty() || request.formValue(QStringLiteral("sguid")).isNull())
        return routeMessage(400, "Missing cguid or sguid");
    if (!type)
        return routeMessage(400, "Unknown type");
    const auto file = std::find_if(request.files.begin(), request.files.end(), [](const RecordedFile &each) {
        return each.fieldName == QLatin1String("impex");
    });
    if (file == request.files.end() || file->bytes.isEmpty())
        return routeMessage(422, "A file is required");
    const QString suffix = file->fileName.section(QLatin1Char('.'), -1).toLower();
    if (suffix != QLatin1String("csv") && suffix != QLatin1String("xls") && suffix != QLatin1String("xlsx"))
        return routeMessage(422, "Only csv, xls and xlsx files are imported");
    int imported = 0;
    if (suffix == QLatin1String("csv")) {
        QStringList lines = QString::fromUtf8(file->bytes).split(QLatin1Char('\n'));
        const QStringList header = lines.isEmpty() ? QStringList() : csvFields(lines.takeFirst().trimmed());
        for (const QString &line : lines) {
            if (line.trimmed().isEmpty())
                continue;
            const QStringList cells = csvFields(line.trimmed());
            Json record = Json::object();
            for (qsizetype i = 0; i < header.size() && i < cells.size(); ++i)
                if (!header[i].isEmpty())
                    record[toStd(header[i])] = toStd(cells[i]);
            if (valueText(record.value("guid", Json())).isEmpty())
                record["guid"] = toStd(QUuid::createUuid().toString(QUuid::WithoutBraces));
            record["cguid"] = toStd(cguid);
            if (type->communityType >= 0)
                record["type"] = type->communityType;
            if (!record.contains("live"))
                record["live"] = 1;
            data.put(QString::fromLatin1(type->collection), std::move(record));
            ++imported;
        }
    }
    return Answer::json(201, routeJsonBody(Json{{"message", "File imported"}, {"imported", imported}}));
}

// ---- Mailed documents ---------------------------------------------------------------------------

// GET /cashup_cancel_email and /cashup_diff_email: 200 once the mail is on its way, 400 without a
// cash-up guid. The other keys (email, name, cashier_name, site_name) may be empty: the till sends
// an empty text for a recipient without an address.
Answer cashUpEmailAnswer(const RecordedRequest &request) {
    if (request.queryValue(QStringLiteral("guid")).isEmpty())
        return routeMessage(400, "A cash-up guid is required");
    return routeMessage(200, "Email sent");
}

Answer invoiceEmailAnswer(const RecordedRequest &request) {
    const bool hasPdf = std::any_of(request.files.begin(), request.files.end(), [](const RecordedFile &file) {
        return file.fieldName == QLatin1String("pdf") && !file.bytes.isEmpty();
    });
    if (!hasPdf || request.formValue(QStringLiteral("email")).isEmpty())
        return routeMessage(422, "An email and a pdf are required");
    return routeMessage(200, "Email sent");
}

// ---- Promotions ---------------------------------------------------------------------------------

// Whether a list of guids (none or empty: everybody) holds the value.
bool promotionListHolds(const Json &list, const QString &value) {
    if (!list.is_array() || list.empty())
        return true;
    for (const Json &each : list)
        if (valueText(each) == value)
            return true;
    return false;
}

// A percentage as the back end keeps it (a text or a number); none for null or no number.
std::optional<double> promotionPercentage(const Json &value) {
    if (value.is_null())
        return std::nullopt;
    bool ok = false;
    const double number = valueText(value).toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

// GET /apply-promotions: the promotions that give the product (pguid) a discount at the site
// (sguid) for the customer (internal_link) and coupon (coupon_code; "null" for none), best first.
// A promotion applies while it is active and not deleted, within its period, at its sites, to its
// customers (an empty list: all of them) and, when it has a coupon code, with that code; its
// discount is the product entry's own percentage, else the promotion's. A promotion gives its own
// percentage to every product without an entry in it, applied automatically or, when it has a
// coupon code, once the code is given (what its editor says: "applied to all other products").
// The best is the lowest priority number; when it is stackable, the other stackable ones add to it
// (100 at most). A rule or rate held outside 0-100 % answers 400, never a clamped discount.
Answer applyPromotionsAnswer(const BackendData &data, const RecordedRequest &request) {
    const QString product = request.queryValue(QStringLiteral("pguid"));
    const QString site = request.queryValue(QStringLiteral("sguid"));
    const QString customer = request.queryValue(QStringLiteral("internal_link"));
    const QString coupon = request.queryValue(QStringLiteral("coupon_code"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Offer {
        qint64 priority;
        bool stackable;
        double percentage;
        Json promotion;
    };
    std::vector<Offer> offers;
    // Whether the promotion applies here and now (with its coupon code, when it asks for one).
    auto applies = [&](const Json &promotion) {
        if (recordDate(promotion, "deleted_at") ||
            valueText(promotion.value("active", Json(1))) != QLatin1String("1"))
            return false;
        const std::optional<QDateTime> start = recordDate(promotion, "start_date");
        const std::optional<QDateTime> end = recordDate(promotion, "end_date");
        if ((start && now < *start) || (end && now > *end))
            return false;
        if (!promotionListHolds(promotion.value("sites", Json()), site) ||
            !promotionListHolds(promotion.value("customers", Json()), customer))
            return false;
        const Json code = promotion.value("coupon_code", Json());
        const bool byCoupon = !code.is_null() && !valueText(code).isEmpty();
        return !byCoupon || valueText(code) == coupon;
    };
    bool refused = false;
    auto offer = [&](const Json &promotion, const Json &ownPercentage) {
        // A rule held outside 0-100 % (written before the check, or by hand) prices nothing.
        if (!promotionPercentageTaken(ownPercentage) ||
            !promotionPercentageTaken(promotion.value("discount_value", Json()))) {
            refused = true;
            return;
        }
        std::optional<double> percentage = promotionPercentage(ownPercentage);
        if (!percentage)
            percentage = promotionPercentage(promotion.value("discount_value", Json()));
        if (!percentage)
            return;
        offers.push_back(Offer{valueText(promotion.value("priority", Json(0))).toLongLong(),
                               valueText(promotion.value("stackable", Json(0))) == QLatin1String("1"),
                               *percentage, promotion});
    };
    std::set<QString> withEntry;
    const std::vector<Json> *entries = data.findCollection(QStringLiteral("product_promotions"));
    for (const Json &entry : entries ? *entries : std::vector<Json>{}) {
        if (recordDate(entry, "deleted_at") || valueText(entry.value("product_id", Json())) != product)
            continue;
        const QString promotionGuid = valueText(entry.value("promotion_id", Json()));
        withEntry.insert(promotionGuid);
        const Json *promotion = data.find(QStringLiteral("promotions"), promotionGuid);
        if (promotion && applies(*promotion))
            offer(*promotion, entry.value("discount_percentage", Json()));
    }
    const std::vector<Json> *promotions = data.findCollection(QStringLiteral("promotions"));
    for (const Json &promotion : promotions ? *promotions : std::vector<Json>{}) {
        if (withEntry.count(valueText(promotion.value("guid", Json()))) == 0 && applies(promotion))
            offer(promotion, Json());
    }
    if (refused)
        return routeMessage(400, kPromotionPercentageRefusal);
    std::stable_sort(offers.begin(), offers.end(),
                     [](const Offer &a, const Offer &b) { return a.priority < b.priority; });
    Json products = Json::array();
    if (!offers.empty()) {
        double best = offers.front().percentage;
        if (offers.front().stackable)
            for (std::size_t i = 1; i < offers.size(); ++i)
                if (offers[i].stackable)
                    best += offers[i].percentage;
        best = std::min(best, 100.0);
        Json promotions = Json::array();
        for (std::size_t i = 0; i < offers.size(); ++i) {
            const Json &promotion = offers[i].promotion;
            const double shown = i == 0 ? best : offers[i].percentage;
            promotions.push_back(Json{{"guid", promotion.value("guid", Json())},
                                      {"name", promotion.value("name", Json())},
                                      {"priority", offers[i].priority},
                                      {"stackable", offers[i].stackable ? 1 : 0},
                                      {"discount_value", toStd(QString::number(shown, 'f', 2))}});
        }
        products.push_back(Json{{"product_id", toStd(product)}, {"promotions", std::move(promotions)}});
    }
    return Answer::json(200, routeJsonBody(Json{{"code", "ok"}, {"products", std::move(products)}}));
}

// Books the live lines of a supplier document: their status becomes 1.
void bookDocumentLines(BackendData &data, const QString &documentGuid) {
    const std::string owner = toStd(documentGuid);
    std::vector<Json> booked;
    for (const Json &line : data.records(QStringLiteral("supplierorderlines"))) {
        const auto at = line.find("order_guid");
        const auto deleted = line.find("deleted_at");
        if (at != line.end() && at->is_string() && at->get_ref<const std::string &>() == owner &&
            (deleted == line.end() || deleted->is_null()) && line.contains("guid"))
            booked.push_back(line.at("guid"));
    }
    for (const Json &guid : booked)
        data.put(QStringLiteral("supplierorderlines"), Json{{"guid", guid}, {"status", 1}});
}

} // namespace

void FakeBackend::addPromotionEndpoints() {
    route(QStringLiteral("GET"), QStringLiteral("/apply-promotions"),
          [this](const RecordedRequest &request) { return applyPromotionsAnswer(*m_data, request); });
}

void FakeBackend::addMailEndpoints() {
    route(QStringLiteral("POST"), QStringLiteral("/invoice_email"),
          [](const RecordedRequest &request) { return invoiceEmailAnswer(request); });
    for (const char *path : {"/cashup_cancel_email", "/cashup_diff_email"})
        route(QStringLiteral("GET"), QString::fromLatin1(path),
              [](const RecordedRequest &request) { return cashUpEmailAnswer(request); });
}

void FakeBackend::addImpexEndpoints() {
    route(QStringLiteral("GET"), QStringLiteral("/impex"),
          [this](const RecordedRequest &request) { return impexExportAnswer(*m_data, request); });
    route(QStringLiteral("POST"), QStringLiteral("/impex"),
          [this](const RecordedRequest &request) { return impexImportAnswer(*m_data, request); });
}

void FakeBackend::addSignInEndpoints() {
    route(QStringLiteral("POST"), QStringLiteral("/authenticate"),
          [this](const RecordedRequest &request) { return authenticateAnswer(*m_data, request); });
    route(QStringLiteral("POST"), QStringLiteral("/pin-login"),
          [this](const RecordedRequest &request) { return pinLoginAnswer(*m_data, request); });
    route(QStringLiteral("POST"), QStringLiteral("/mfalogin"),
          [this](const RecordedRequest &request) { return mfaLoginAnswer(*m_data, request); });
    route(QStringLiteral("POST"), QStringLiteral("/signup"),
          [this](const RecordedRequest &request) { return signUpAnswer(*m_data, request); });
    route(QStringLiteral("POST"), QStringLiteral("/reset_password_email"),
          [this](const RecordedRequest &request) { return resetAnswer(*m_data, request); });
    route(QStringLiteral("GET"), QStringLiteral("/health"),
          [](const RecordedRequest &) { return routeMessage(200, "OK"); });
    route(QStringLiteral("GET"), QStringLiteral("/validation"),
          [this](const RecordedRequest &request) { return validationAnswer(*m_data, request); });
}

void FakeBackend::addReadEndpoints() {
    for (const ReadEndpoint &endpoint : kReadEndpoints)
        route(QStringLiteral("GET"), QString::fromLatin1(endpoint.path),
              [this, &endpoint](const RecordedRequest &request) {
                  return readAnswer(*m_data, endpoint, request);
              });
    // /images lists a company's images of a type, or gives one image by its guid.
    for (const ReadEndpoint &endpoint : kReadEndpoints)
        if (QLatin1String(endpoint.path) == QLatin1String("/images"))
            route(QStringLiteral("GET"), QStringLiteral("/images"),
                  [this, &endpoint](const RecordedRequest &request) {
                      if (request.queryValue(QStringLiteral("cguid")).isNull() &&
                          !request.queryValue(QStringLiteral("guid")).isNull())
                          return singleImageAnswer(*m_data, request);
                      return readAnswer(*m_data, endpoint, request);
                  });
    route(QStringLiteral("GET"), QStringLiteral("/checksums"),
          [this](const RecordedRequest &request) { return checksumAnswer(*m_data, request); });
    route(QStringLiteral("GET"), QStringLiteral("/managerpins"),
          [this](const RecordedRequest &request) { return managerPinsAnswer(*m_data, request); });
}

void FakeBackend::addWriteEndpoints() {
    for (const WriteEndpoint &endpoint : kWriteEndpoints)
        for (const char *method : {"POST", "PATCH", "DELETE"})
            route(QString::fromLatin1(method), QString::fromLatin1(endpoint.path),
                  [this, &endpoint](const RecordedRequest &request) {
                      return writeAnswer(*m_data, endpoint, request);
                  });
    for (const char *method : {"POST", "DELETE"})
        route(QString::fromLatin1(method), QStringLiteral("/userpermissions"),
              [this](const RecordedRequest &request) { return userPermissionWriteAnswer(*m_data, request); });
    // Processing books a stored document's stock: known documents only. Its lines come out booked
    // (status 1).
    route(QStringLiteral("POST"), QStringLiteral("/process-order"), [this](const RecordedRequest &request) {
        const QString guid = request.formValue(QStringLiteral("guid"));
        const Json *document = m_data->find(QStringLiteral("supplierorder"), guid);
        if (!document)
            return routeMessage(404, "Not found");
        Json processed(*document);
        bookProcessedDocument(*m_data, processed);
        bookDocumentLines(*m_data, guid);
        return Answer::json(200, routeJsonBody(Json{{"message", "Processed"}, {"data", std::move(processed)}}));
    });
}

} // namespace vantro::test
