// The settings' writes of the stand-in back end: the company's names (PATCH /companies) and the
// support desk's temporary access (POST /support_login).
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
    return settingsJson(200, Json{{"message", "Updated"}, {"company", stored}});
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

} // namespace

void FakeBackend::addSettingsEndpoints() {
    route(QStringLiteral("PATCH"), QStringLiteral("/companies"),
          [this](const RecordedRequest &request) { return companyPatchAnswer(*m_data, request); });
    route(QStringLiteral("POST"), QStringLiteral("/support_login"),
          [this](const RecordedRequest &request) { return supportLoginAnswer(*m_data, request); });
}

} // namespace vantro::test
