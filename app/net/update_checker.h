// The desktop update check and the installer's download.
//
// The check reads the release document of the flavour's web host: one entry per installer kind,
// under the key of the machine it is for (UpdatePlatform::entryKey), each with "version", "url",
// "fileName" and "sha256" (the installer's SHA-256 digest, which the download is checked against
// before anything is done with it). An entry whose version is newer than the running one is the
// offer. The navigation bar asks the check once when it is made, the Software Updates section
// whenever it opens.
//
// The document and the installer are fetched over HTTPS only (plain HTTP to a loopback address,
// for tests and the demo), redirects are not followed, and a transfer that stalls for the
// durations table's request limit fails.
#pragma once

#include "platform/errors.h"

#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantro {

enum class Flavor;
class UpdatePlatform;

struct UpdateMetadata {
    QString version;
    QString url;
    QString fileName;
    QString sha256; // empty when the entry carries none (such an installer never passes its check)
};

class UpdateChecker {
public:
    virtual ~UpdateChecker() = default;
    // The newer release offered by the document at `metadataAddress`, or none. A failed request or
    // a malformed document throws.
    virtual QCoro::Task<std::optional<UpdateMetadata>>
    getUpdateMetadataIfAvailable(QString metadataAddress) = 0;
};

class NoUpdateChecker final : public UpdateChecker {
public:
    QCoro::Task<std::optional<UpdateMetadata>> getUpdateMetadataIfAvailable(QString metadataAddress) override;
};

// The check against the document: a status other than 200, no entry under the machine's key or a
// version that is not newer give none; a body that is not JSON (FormatError), an entry or value of
// the wrong kind (TypeError), a version part that is not a decimal integer (FormatError), a refused
// address or no answer (NetworkError) throw.
class HttpUpdateChecker final : public UpdateChecker {
public:
    // The platform must outlive the checker.
    explicit HttpUpdateChecker(const UpdatePlatform &platform)
        : m_platform(platform) {}
    QCoro::Task<std::optional<UpdateMetadata>> getUpdateMetadataIfAvailable(QString metadataAddress) override;

private:
    const UpdatePlatform &m_platform;
};

// The version of the running program, as the settings show it.
QString runningVersion();

// Whether the dotted version is newer than `running`: the parts are compared as decimal integers
// from the first; a candidate with a part where `running` has none is newer (1.83.1.0 over
// 1.83.1), one whose parts run out first is not. Throws FormatError for a part that is no integer.
bool isNewerVersion(const QString &candidate, const QString &running = runningVersion());

// The environment variable that replaces the release document's web host (tests and the demo
// point it at the stand-in back end on 127.0.0.1).
inline constexpr const char *kReleaseUrlVariable = "VANTRO_RELEASE_URL";

// The release document of the flavour: its web host followed by "/releases/metadata.json".
QString releaseMetadataAddress(Flavor flavor);

// A failed download; the message is what the user is shown, the address the installer's.
class UpdateDownloadError : public NetworkError {
public:
    UpdateDownloadError(const QString &message, QString address)
        : NetworkError(message)
        , m_address(std::move(address)) {}
    const QString &address() const { return m_address; }

private:
    QString m_address;
};

// The name a download is saved under: the last path component of `fileName` ("../x" gives "x").
// Throws ArgumentError for a name that leaves none, or "." or "..".
QString installerFileName(const QString &fileName);

// Downloads `url` into a new folder "vantro_updater..." of the system's temporary folder, under
// installerFileName(fileName), and gives the saved file's path. The answer is written as it
// arrives; while its length is known, `onProgress` is told the fraction received after each piece.
// A status other than 200 fails with "Failed to download: <status> <reason>", a stream that breaks
// off (or a file that cannot be written) with "Download failed: <reason>", an address that is not
// HTTPS (or HTTP to a loopback address) is refused; whatever fails, the partial file and its folder
// are removed.
QCoro::Task<QString>
downloadInstallerWithProgressCallback(QString fileName, std::function<void(double)> onProgress, QString url);

} // namespace vantro
