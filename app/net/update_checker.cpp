/*
 * Looks for a newer release and downloads installers. HttpUpdateChecker fetches a JSON document,
 * picks the entry under its platform's key and returns an offer only if isNewerVersion accepts the
 * version. The download takes a file name and address such as an offer holds, streams the body
 * into a new temporary folder and returns the file's path. Having nothing to offer is an empty
 * result, while a refused address, a malformed entry or a failed download is thrown.
 */
#include "net/update_checker.h"

#include "net/flavor.h"
#include "net/http_client.h"
#include "net/write_request.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/update_platform.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <memory>

namespace vantro {

namespace update_checker_detail {

constexpr char kProductionReleaseHost[] = "https://releases.vantro.app";
constexpr char kQaReleaseHost[] = "https://qa-releases.vantro.app";

// Frees the reply through the event loop, because the coroutine may be resumed from inside one of
// the reply's own signals, where Qt does not allow a direct delete.
struct DeleteReplyLater {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// Drops the user name and password from an address before it goes into a message or the log.
QString shownAddress(const QString &address) {
    return QUrl(address).toString(QUrl::RemoveUserInfo);
}

void refuseUnsafe(const QString &address, const QString &what) {
    if (!isAcceptableBackendUrl(QUrl(address, QUrl::StrictMode)))
        throw NetworkError(QStringLiteral("Refused ") + what + QStringLiteral(" address (HTTPS required): ") +
                           shownAddress(address));
}

// A missing key and a value of another kind end in the same TypeError, so callers get a string or
// an exception.
QString stringOf(const Json &entry, const char *key) {
    const auto found = entry.find(key);
    if (found == entry.end() || !found->is_string())
        throw TypeError(QStringLiteral("The release entry's \"%1\" is not a string").arg(QLatin1String(key)));
    return fromStd(found->get<std::string>());
}

// Each part must be a whole number that fits 64 bits. "1.10.0" gives 1, 10, 0, while "1.2.0-beta",
// "1..2" and an empty text throw FormatError.
QList<qint64> versionParts(const QString &version) {
    QList<qint64> parts;
    for (const QString &part : version.split(QLatin1Char('.'))) {
        bool ok = false;
        const qint64 value = part.toLongLong(&ok, 10);
        if (!ok)
            throw FormatError(QStringLiteral("Invalid radix-10 number (at character 1): ") + part);
        parts << value;
    }
    return parts;
}

// Removes the download's file and its folder.
void discardDownload(const QString &folder) {
    QDir(folder).removeRecursively();
}

} // namespace update_checker_detail

namespace ucd = update_checker_detail;

QCoro::Task<std::optional<UpdateMetadata>> NoUpdateChecker::getUpdateMetadataIfAvailable(QString) {
    co_return std::nullopt;
}

QCoro::Task<std::optional<UpdateMetadata>>
HttpUpdateChecker::getUpdateMetadataIfAvailable(QString metadataAddress) {
    ucd::refuseUnsafe(metadataAddress, QStringLiteral("release document"));
    // Read before the request: nothing of the checker is touched once it has been sent.
    const std::string key = toStd(m_platform.entryKey());
    auto reading = sendGetRequest(metadataAddress);
    const HttpResponse response = co_await std::move(reading);
    if (response.statusCode != 200)
        co_return std::nullopt;
    Json document;
    try {
        document =
            Json::parse(response.bytes.constData(), response.bytes.constData() + response.bytes.size());
    } catch (const Json::exception &error) {
        throw FormatError(QStringLiteral("The release document is not JSON: ") +
                          QString::fromUtf8(error.what()));
    }
    // A document without this platform's key means there is no release for it, which is not an
    // error. The test also keeps operator[] below from inserting a null entry.
    if (!document.is_object() || !document.contains(key))
        co_return std::nullopt;
    const Json &entry = document[key];
    if (!entry.is_object())
        throw TypeError(QStringLiteral("The release entry is not an object"));
    UpdateMetadata offer;
    offer.version = ucd::stringOf(entry, "version");
    // Tested before the other fields are read, so an entry that is not newer gives nothing even
    // when its url or fileName is missing.
    if (!isNewerVersion(offer.version))
        co_return std::nullopt;
    offer.url = ucd::stringOf(entry, "url");
    offer.fileName = ucd::stringOf(entry, "fileName");
    // The digest is optional: when it is absent or not a string, offer.sha256 keeps its initial
    // value and the offer still stands.
    const auto digest = entry.find("sha256");
    if (digest != entry.end() && digest->is_string())
        offer.sha256 = fromStd(digest->get<std::string>());
    co_return offer;
}

QString runningVersion() {
    return QStringLiteral(VANTRO_VERSION);
}

bool isNewerVersion(const QString &candidate, const QString &running) {
    const QList<qint64> offered = ucd::versionParts(candidate);
    const QList<qint64> own = ucd::versionParts(running);
    for (qsizetype i = 0; i < offered.size(); ++i) {
        if (i >= own.size() || offered[i] > own[i])
            return true;
        if (offered[i] < own[i])
            return false;
    }
    return false;
}

// A non-empty environment variable replaces the host of either flavor. Trailing slashes are cut so
// that the joined path starts with exactly one.
QString releaseMetadataAddress(Flavor flavor) {
    QString host = qEnvironmentVariable(kReleaseUrlVariable);
    if (host.isEmpty())
        host = QString::fromLatin1(flavor == Flavor::qa ? ucd::kQaReleaseHost : ucd::kProductionReleaseHost);
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host + QStringLiteral("/releases/metadata.json");
}

// Keeps what follows the last slash, so "win/setup.exe" gives "setup.exe". A name ending in a
// slash leaves nothing and is refused, as are "." and "..", which stand for folders.
QString installerFileName(const QString &fileName) {
    const QString name = fileName.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        throw ArgumentError(QStringLiteral("Refused installer file name: ") + fileName);
    return name;
}

// Name and address are checked before anything is created, so those refusals leave nothing to
// clean up. On success the folder belongs to the caller, who gets the path of the file in it.
QCoro::Task<QString>
downloadInstallerWithProgressCallback(QString fileName, std::function<void(double)> onProgress, QString url) {
    const QString name = installerFileName(fileName);
    if (!isAcceptableBackendUrl(QUrl(url, QUrl::StrictMode)))
        throw UpdateDownloadError(
            QStringLiteral("Refused installer address (HTTPS required): ") + ucd::shownAddress(url), url);
    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("vantro_updaterXXXXXX")));
    if (!folder.isValid())
        throw UpdateDownloadError(QStringLiteral("Download failed: ") + folder.errorString(), url);
    // The folder stays once the file in it is complete; a failure below removes it.
    folder.setAutoRemove(false);
    const QString folderPath = folder.path();
    const QString target = QDir(folderPath).filePath(name);
    debugLog(QStringLiteral("Download URL: ") + ucd::shownAddress(url));

    QFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        const QString reason = file.errorString();
        ucd::discardDownload(folderPath);
        throw UpdateDownloadError(QStringLiteral("Download failed: ") + reason, url);
    }
    QNetworkAccessManager manager;
    keepNoCookies(manager);
    QNetworkRequest request{QUrl(url)};
    const int timeoutMs = transferTimeoutMs(TimeLimit::request);
    request.setTransferTimeout(timeoutMs);
    // Redirects are not followed, so the address checked above is the one that must answer; a 302
    // ends as a failed download with that status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply, ucd::DeleteReplyLater> reply(manager.get(request));
    QNetworkReply *raw = reply.get();

    qint64 received = 0;
    // -1 means the status and length have not been read yet. 0 means the length is unknown or
    // zero, and then no progress is reported.
    qint64 total = -1;
    bool wrongStatus = false;
    QString writeError;
    // The connection ends with this frame; the reply may outlive it until deleteLater runs.
    QObject frame;
    QObject::connect(raw, &QIODevice::readyRead, &frame, [&] {
        if (wrongStatus || !writeError.isEmpty())
            return;
        if (total < 0) {
            if (raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
                // Nothing of an error page goes into the file; the status is read when it ends.
                wrongStatus = true;
                // The flag is set before abort, since abort can emit the reply's signals before it
                // returns and the handler must then do nothing.
                raw->abort();
                return;
            }
            const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
            total = length.isValid() ? std::max<qint64>(0, length.toLongLong()) : 0;
        }
        const QByteArray chunk = raw->readAll();
        received += chunk.size();
        if (file.write(chunk) != chunk.size()) {
            writeError = file.errorString();
            raw->abort();
            return;
        }
        // With 25 of 100 bytes received, the callback gets 0.25.
        if (total > 0 && onProgress)
            onProgress(double(received) / double(total));
    });
    co_await replyFinished(*raw);
    QObject::disconnect(raw, nullptr, &frame, nullptr);

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    QString failure;
    // The order of these tests matters. Aborting after a write error or a wrong status also leaves
    // the reply cancelled, so both causes are tested before a cancelled reply is put down to the
    // time-out.
    if (!writeError.isEmpty()) {
        failure = QStringLiteral("Download failed: ") + writeError;
    } else if (status.isValid() && status.toInt() != 200) {
        failure = QStringLiteral("Failed to download: ") + QString::number(status.toInt()) +
                  QLatin1Char(' ') + raw->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    } else if (raw->error() == QNetworkReply::OperationCanceledError && !wrongStatus) {
        // Only the transfer time-out cancels this request.
        failure = QStringLiteral("Download failed: no data for %1 s").arg(timeoutMs / 1000);
    } else if (raw->error() != QNetworkReply::NoError || !status.isValid()) {
        failure = QStringLiteral("Download failed: ") + raw->errorString();
    } else {
        // Bytes that arrived without a readyRead reaching the handler are still in the reply and
        // belong to the file and the count.
        const QByteArray rest = raw->readAll();
        received += rest.size();
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (file.write(rest) != rest.size())
            failure = QStringLiteral("Download failed: ") + file.errorString();
        else if (!file.flush())
            failure = QStringLiteral("Download failed: ") + file.errorString();
        else if (length.isValid() && received != length.toLongLong())
            // Qt can take a connection that closes before the end of the body for the end of the
            // reply, without an error.
            failure = QStringLiteral("Download failed: the connection closed after %1 of %2 bytes")
                          .arg(received)
                          .arg(length.toLongLong());
    }
    // Closed before the folder is removed, because Windows does not delete a file that is still
    // open.
    file.close();
    if (!failure.isEmpty()) {
        ucd::discardDownload(folderPath);
        throw UpdateDownloadError(failure, url);
    }
    debugLog(QStringLiteral("Downloaded to: ") + target);
    co_return target;
}

} // namespace vantro
