// The settings' writes of the stand-in back end: the company's names (PATCH /companies), the
// support desk's temporary access (POST /support_login), and the company's locations (POST, PATCH
// and DELETE /sites) with the change stamps of a new one (POST /checksums).
#include "support/backend_data.h"
#include "support/fake_backend.h"

#include <QUuid>

namespace vantro::test {

namespace {

Answer settingsMessage(int status, const char *message) {
    const std::string text = Json{{"message", message}}.dump();
    return Answer::json(status, QByteArray(text.data(), qsizetype(text.size())));
}

Answer settingsJson(int status, const Json &value) {
    const std::string text = value.dump();
    return Answer::json(status, QByteArray(text.data(), qsizetype(text.size())));
}

// The form's text as the back end keeps it: "null" is no value, a number stays a number.
Json companyWireValue(const QString &key, const QString &text) {
    if (text == QLatin1String("null"))
        return nullptr;
    if (key == QLatin1String("live") || key == QLatin1String("OnBoarded")) {
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        if (ok)
            return number;
    }
    return text.toStdString();
}

Answer companyPatchAnswer(BackendData &data, const RecordedRequest &request) {
    const QString guid = request.formValue(QStringLiteral("guid"));
    if (guid.isEmpty() || guid == QLatin1String("null"))
        return settingsMessage(400, "Missing guid");
    if (!data.find(QStringLiteral("companies"), guid))
        return settingsMessage(404, "Company not found");
    Json record = Json::object();
    for (const auto &[key, value] : request.form) {
        // The company's name travels as "company" and is kept as "name".
        const std::string field = key == QLatin1String("company") ? "name" : key.toStdString();
        record[field] = companyWireValue(key, value);
    }
    record["updated_at"] = data.nextChangeTime().toString(Qt::ISODateWithMs).toStdString();
    const Json &stored = data.put(QStringLiteral("companies"), std::move(record));
    return settingsJson(200, Json{{"message", "Updated"}, {"data", stored}});
}

// A back end grants the support desk a temporary sign-in for the company and answers with it.
Answer supportLoginAnswer(BackendData &data, const RecordedRequest &request) {
    const QString cguid = request.formValue(QStringLiteral("cguid"));
    if (cguid.isEmpty() || cguid == QLatin1String("null"))
        return settingsMessage(400, "Missing cguid");
    if (!data.find(QStringLiteral("companies"), cguid))
        return settingsMessage(404, "Company not found");
    const QString secret = QUuid::createUuid().toString(QUuid::Id128);
    Json grant{
        {"guid", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
        {"cguid", cguid.toStdString()},
        {"email", QString(QStringLiteral("support+") + cguid + QStringLiteral("@vantro.app")).toStdString()},
        {"password", secret.toStdString()},
        {"expires_at", data.nextChangeTime().addSecs(3600).toString(Qt::ISODate).toStdString()}};
    data.put(QStringLiteral("support_logins"), grant);
    return settingsJson(201, Json{{"message", "Created"}, {"data", std::move(grant)}});
}

bool missing(const QString &text) {
    return text.isEmpty() || text == QLatin1String("null");
}

// A location as the form gives it: "null" is no value, live and id are numbers.
Json siteRecord(const RecordedRequest &request) {
    Json record = Json::object();
    for (const auto &[key, value] : request.form) {
        if (value == QLatin1String("null")) {
            record[key.toStdString()] = nullptr;
            continue;
        }
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        if ((key == QLatin1String("live") || key == QLatin1String("id")) && ok)
            record[key.toStdString()] = number;
        else
            record[key.toStdString()] = value.toStdString();
    }
    return record;
}

// POST adds a location of a known company (a guid it holds already is written again, so that a
// till repeating a create whose answer it never got is not refused for good); PATCH changes a
// known one; DELETE marks a known one deleted and answers 200, the only answer the till counts.
Answer siteWriteAnswer(BackendData &data, const RecordedRequest &request) {
    const QString collection = QStringLiteral("sites");
    const QString guid = request.formValue(QStringLiteral("guid"));
    if (missing(guid))
        return settingsMessage(400, "Missing guid");
    if (request.method == QLatin1String("DELETE"))
        return data.remove(collection, guid) ? settingsMessage(200, "Deleted")
                                             : settingsMessage(404, "Site not found");
    if (request.method == QLatin1String("PATCH")) {
        if (!data.find(collection, guid))
            return settingsMessage(404, "Site not found");
        const Json &stored = data.put(collection, siteRecord(request));
        return settingsJson(200, Json{{"message", "Updated"}, {"data", stored}});
    }
    const QString cguid = request.formValue(QStringLiteral("cguid"));
    if (missing(cguid))
        return settingsMessage(400, "Missing cguid");
    if (!data.find(QStringLiteral("companies"), cguid))
        return settingsMessage(404, "Company not found");
    if (missing(request.formValue(QStringLiteral("name"))))
        return settingsMessage(422, "Missing name");
    const Json &stored = data.put(collection, siteRecord(request));
    return settingsJson(201, Json{{"message", "Created"}, {"data", stored}});
}

// The first change stamps of a known location, kept as sent under the location's guid.
Answer siteCheckSumAnswer(BackendData &data, const RecordedRequest &request) {
    const QString sguid = request.formValue(QStringLiteral("sguid"));
    if (missing(sguid))
        return settingsMessage(400, "Missing sguid");
    if (!data.find(QStringLiteral("sites"), sguid))
        return settingsMessage(404, "Site not found");
    Json record = Json::object();
    record["guid"] = sguid.toStdString();
    for (const auto &[key, value] : request.form)
        record[key.toStdString()] = value == QLatin1String("null") ? Json() : Json(value.toStdString());
    const Json &stored = data.put(QStringLiteral("site_checksums"), std::move(record));
    return settingsJson(201, Json{{"message", "Created"}, {"CheckSum", stored}});
}

} // namespace

void FakeBackend::addSettingsEndpoints() {
    route(QStringLiteral("PATCH"), QStringLiteral("/companies"),
          [this](const RecordedRequest &request) { return companyPatchAnswer(*m_data, request); });
    route(QStringLiteral("POST"), QStringLiteral("/support_login"),
          [this](const RecordedRequest &request) { return supportLoginAnswer(*m_data, request); });
    for (const char *method : {"POST", "PATCH", "DELETE"})
        route(QString::fromLatin1(method), QStringLiteral("/sites"),
              [this](const RecordedRequest &request) { return siteWriteAnswer(*m_data, request); });
    route(QStringLiteral("POST"), QStringLiteral("/checksums"),
          [this](const RecordedRequest &request) { return siteCheckSumAnswer(*m_data, request); });
}

} // namespace vantro::test
