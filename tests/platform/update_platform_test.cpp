// The update platform: the release document's key of a machine, the digest check of a downloaded
// installer and what handing a checked installer over does, in temporary folders.
#include "platform/update_platform.h"
#include "support/async.h"
#include "support/temp_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::runTask;

// Checks how a system and processor name become a release key, how a file is compared with a
// SHA-256 digest in hex, and what becomes of an installer that passes or fails that comparison.
// The fixture writes a file into "download" and gives the platform "Downloads" as its target. A
// test then passes the written path to openInstaller or runInstaller, and inDownloads shows what
// arrived.
class UpdatePlatformTest : public test::TempDirTest {
protected:
    QString write(const QString &name, const QByteArray &bytes) {
        QDir().mkpath(filePath(QStringLiteral("download")));
        // The same name gives the same path again, so a test can write a second installer once the
        // first has been moved or deleted.
        const QString file = filePath(QStringLiteral("download/") + name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        // The local QFile closes on return, which flushes the bytes before a caller hashes or
        // moves the file.
        out.write(bytes);
        return file;
    }
    QString downloads() const { return filePath(QStringLiteral("Downloads")); }
    // A folder that does not exist lists as empty, so this also works before anything has been
    // handed over.
    QStringList inDownloads() const { return QDir(downloads()).entryList(QDir::Files, QDir::Name); }

    const QByteArray installer = "#!/bin/sh\necho installer\n";
    // Must stay below installer: members are initialised in declaration order and this one hashes
    // it.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex());
};

TEST(UpdateEntryKeyTest, AMacTakesItsInstallerByProcessorAndEveryOtherSystemItsOwn) {
    const struct {
        const char *system;
        const char *machine;
        const char *key;
    } cases[] = {
        {"darwin", "arm64", "macos"},  {"darwin", "x86_64", "macos-intel"}, {"darwin", "i386", "macos-intel"},
        {"darwin", "", "macos-intel"}, {"linux", "x86_64", "linux-x86_64"}, {"linux", "arm64", "linux-arm64"},
    };
    // On darwin just arm64 gives "macos"; x86_64, i386 and a missing name give "macos-intel". On
    // linux the two names are joined with a hyphen.
    for (const auto &row : cases)
        EXPECT_EQ(releaseEntryKey(QString::fromLatin1(row.system), QString::fromLatin1(row.machine)),
                  QString::fromLatin1(row.key))
            << row.system << " " << row.machine;
    // This build reads its own names and never takes a Mac installer.
    const DesktopUpdatePlatform here;
    EXPECT_EQ(here.machineName(), QSysInfo::currentCpuArchitecture());
    // The fixed "linux-" prefix ties this expectation to a Linux build.
    EXPECT_EQ(here.entryKey(), QStringLiteral("linux-") + QSysInfo::currentCpuArchitecture());
    EXPECT_EQ(DesktopUpdatePlatform(QString(), QStringLiteral("arm64"), QStringLiteral("darwin")).entryKey(),
              QStringLiteral("macos"));
}

TEST_F(UpdatePlatformTest, OnlyTheFilesOwnSha256DigestMatches) {
    const QString file = write(QStringLiteral("vantro.run"), installer);
    // The comparison ignores letter case but wants 64 hex digits: 63 or 65 digits fail, as do a
    // final "g" and the 40 digits of a SHA-1.
    const struct {
        QString digest;
        bool matches;
    } cases[] = {
        {digest, true},
        {digest.toUpper(), true},
        {QString::fromLatin1(QCryptographicHash::hash("other", QCryptographicHash::Sha256).toHex()), false},
        {QString(), false},
        {digest.left(63), false},
        {digest + QLatin1Char('0'), false},
        {digest.left(63) + QLatin1Char('g'), false},
        {QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha1).toHex()), false},
    };
    for (const auto &row : cases)
        EXPECT_EQ(fileMatchesSha256(file, row.digest), row.matches) << row.digest.toStdString();
    EXPECT_FALSE(fileMatchesSha256(filePath(QStringLiteral("missing")), digest));
}

TEST_F(UpdatePlatformTest, ACheckedInstallerMovesToTheDownloadsFolderBesideWhatIsThere) {
    DesktopUpdatePlatform platform(downloads(), QStringLiteral("x86_64"), QStringLiteral("linux"));
    const QString first = runTask(platform.openInstaller(write(QStringLiteral("vantro.tar.gz"), installer)));
    EXPECT_EQ(first, QDir(downloads()).filePath(QStringLiteral("vantro.tar.gz")));
    const QString second = runTask(platform.openInstaller(write(QStringLiteral("vantro.tar.gz"), "newer")));
    // The number goes before the last suffix, so "vantro.tar.gz" becomes "vantro.tar (2).gz".
    EXPECT_EQ(second, QDir(downloads()).filePath(QStringLiteral("vantro.tar (2).gz")));
    // A blank sorts before a dot, which puts the numbered file first.
    EXPECT_EQ(inDownloads(), QStringList({"vantro.tar (2).gz", "vantro.tar.gz"}));
    QFile kept(first);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), installer);
    EXPECT_FALSE(QFileInfo::exists(filePath(QStringLiteral("download/vantro.tar.gz"))));
}

TEST_F(UpdatePlatformTest, AnInstallerThatFailsItsCheckIsDeletedAndNotHandedOver) {
    DesktopUpdatePlatform platform(downloads(), QStringLiteral("x86_64"), QStringLiteral("linux"));
    for (const QString &wrong : {QString(), QString(64, QLatin1Char('0'))}) {
        // Written anew each round, because the failed check deletes it.
        const QString file = write(QStringLiteral("vantro.run"), installer);
        EXPECT_EQ(runTask(runInstaller(platform, file, wrong)), std::nullopt);
        EXPECT_FALSE(QFileInfo::exists(file));
    }
    EXPECT_TRUE(inDownloads().isEmpty());

    const QString file = write(QStringLiteral("vantro.run"), installer);
    EXPECT_EQ(runTask(runInstaller(platform, file, digest)),
              std::optional<QString>(QDir(downloads()).filePath(QStringLiteral("vantro.run"))));
    EXPECT_EQ(inDownloads(), QStringList({"vantro.run"}));
}

} // namespace
} // namespace vantro
