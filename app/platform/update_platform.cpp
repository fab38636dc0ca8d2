/*
 * Checks a downloaded update against its SHA-256 digest and hands it over by moving it into the
 * downloads folder. runInstaller does the check first and calls openInstaller only on a match, so
 * openInstaller itself does not look at the digest. A rejected file is deleted and gives none,
 * while a failed move is thrown as an Error.
 */
#include "platform/update_platform.h"

#include "platform/errors.h"
#include "platform/log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <utility>

namespace vantro {

namespace update_platform_detail {

bool isSha256Text(const QString &digest) {
    // 32 bytes of digest, two hex digits each.
    if (digest.size() != 64)
        return false;
    for (const QChar c : digest)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    return true;
}

// The first free name of the file in the folder: "name.ext", then "name (2).ext", ...
QString freeTarget(const QDir &folder, const QString &fileName) {
    const QFileInfo info(fileName);
    // Only the last suffix is split off: for a taken "app.tar.gz" the next candidate is "app.tar
    // (2).gz".
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString candidate = folder.filePath(fileName);
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = folder.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix));
    return candidate;
}

} // namespace update_platform_detail

namespace upd = update_platform_detail;

// "linux" and "x86_64" give "linux-x86_64"; "darwin" gives "macos" on "arm64" and "macos-intel" on
// any other machine.
QString releaseEntryKey(const QString &system, const QString &machine) {
    if (system == QLatin1String("darwin"))
        return machine == QLatin1String("arm64") ? QStringLiteral("macos") : QStringLiteral("macos-intel");
    return system + QLatin1Char('-') + machine;
}

bool fileMatchesSha256(const QString &path, const QString &digest) {
    // A malformed or empty digest counts as a mismatch before the file is even opened.
    if (!upd::isSha256Text(digest))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Fed from the device, so the file need not be held in memory whole; a read error also counts
    // as a mismatch.
    if (!hash.addData(&file))
        return false;
    // toHex writes lower case, so a digest given in capitals is lowered first.
    return hash.result().toHex() == digest.toLatin1().toLower();
}

DesktopUpdatePlatform::DesktopUpdatePlatform(QString downloadsFolder, QString machine, QString system)
    : m_downloads(std::move(downloadsFolder))
    , m_machine(machine.isEmpty() ? QSysInfo::currentCpuArchitecture() : std::move(machine))
    , m_system(system.isEmpty() ? QSysInfo::kernelType() : std::move(system)) {}

QCoro::Task<QString> DesktopUpdatePlatform::openInstaller(QString checkedPath) {
    QString folderPath = m_downloads;
    if (folderPath.isEmpty())
        folderPath = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folderPath.isEmpty() || !QDir().mkpath(folderPath))
        throw Error(QStringLiteral("The Downloads folder is not available: ") + folderPath);
    const QString target = upd::freeTarget(QDir(folderPath), QFileInfo(checkedPath).fileName());
    QFile file(checkedPath);
    // QFile::rename does not overwrite, so a target that appeared since freeTarget looked ends in
    // the Error, not in a lost file.
    if (!file.rename(target))
        throw Error(QStringLiteral("Could not move the update to ") + target + QStringLiteral(": ") +
                    file.errorString());
    co_return target;
}

QCoro::Task<std::optional<QString>> runInstaller(UpdatePlatform &platform, QString path, QString sha256) {
    // False also stands for a file that could not be read, so that one is removed and rejected
    // too.
    if (!fileMatchesSha256(path, sha256)) {
        debugLog(QStringLiteral("Update rejected, its SHA-256 digest does not match: ") + path);
        QFile::remove(path);
        co_return std::nullopt;
    }
    auto handing = platform.openInstaller(path);
    co_return co_await std::move(handing);
}

} // namespace vantro
