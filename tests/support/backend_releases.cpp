// The desktop release the stand-in offers: its release document and its installer.
#include "platform/json.h"
#include "support/fake_backend.h"

#include <QCryptographicHash>

namespace vantro::test {

// Joins the name on as it is, without escaping, so "setup.exe" gives "/releases/setup.exe".
QString FakeBackend::installerPath(const QString &fileName) {
    return QStringLiteral("/releases/") + fileName;
}

// Sets up two GET routes, one for the release document and one for the installer it points to.
void FakeBackend::offerRelease(const QString &entryKey, const QString &version, const QByteArray &installer,
                               const QString &fileName, bool sized) {
    // Used for both the advertised url and the installer's route, so the two must stay the same
    // string.
    const QString path = installerPath(fileName);
    // The digest is taken from the same bytes the installer route serves, as 64 lower-case hex
    // digits.
    const Json entry{
        {"version", toStd(version)},
        {"url", toStd(baseUrl() + path)},
        {"fileName", toStd(fileName)},
        {"sha256", QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex().toStdString()}};
    const Json document{{toStd(entryKey), entry}};
    route(QStringLiteral("GET"), QStringLiteral("/releases/metadata.json"),
          Answer::json(200, QByteArray::fromStdString(document.dump())));
    const QByteArray type = "application/octet-stream";
    // Status, body and type are the same either way; `sized` only picks the kind of answer.
    route(QStringLiteral("GET"), path,
          sized ? Answer{Answer::Kind::reply, 200, installer, type, {}}
                : Answer::unsized(200, installer, type));
}

} // namespace vantro::test
