// The desktop update check and the installer's download against the stand-in back end on
// 127.0.0.1, with injected machine names and a temporary folder of the test's own.
#include "net/flavor.h"
#include "net/update_checker.h"
#include "platform/errors.h"
#include "platform/update_platform.h"
#include "support/async.h"
#include "support/fake_backend.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::Answer;
using test::runTask;

// Parts are compared as numbers, not as text. "1.9.9" is older than 1.83.1 because 9 is less than
// 83, although "9" sorts after "8" as text.
TEST(UpdateVersionTest, ComparesDottedVersionsPartByPartWithTheRunningOne) {
    // The table below is worked out against 1.83.1, so any other running version stops the test
    // here. A version bump means revising these rows and the version numbers in the metadata tests
    // below.
    ASSERT_EQ(runningVersion(), QStringLiteral("1.83.1"));
    const struct {
        const char *candidate;
        bool newer;
    } cases[] = {
        {"1.84.0", true},  {"2.0.0", true}, {"1.83.2", true},  {"1.84", true},   {"1.83.1.0", true},
        {"1.83.1", false}, {"1.83", false}, {"1.83.0", false}, {"1.9.9", false}, {"0.99.99", false},
    };
    for (const auto &row : cases)
        EXPECT_EQ(isNewerVersion(QString::fromLatin1(row.candidate)), row.newer) << row.candidate;
    // Each part has to be an integer, and an empty part is not one, as in "1..2". In "1.84.0-beta"
    // the second part already decides the comparison (84 against 83), yet the bad last part must
    // still throw.
    for (const char *bad : {"1.x", "1..2", "", "1.84.0-beta"})
        EXPECT_THROW(isNewerVersion(QString::fromLatin1(bad)), FormatError) << bad;
}

class UpdateCheckTest : public test::TempDirTest {
protected:
    // The checks depend on this address leading to `backend`, because the routes set there decide
    // their outcome.
    QString address() const { return releaseMetadataAddress(Flavor::production); }

    // Platform and checker are built anew for each call, so neither carries state from one row to
    // the next. The platform is declared first because the checker is constructed from it, and
    // both live until runTask has returned. A failure inside the task comes out of this call as an
    // exception, which the EXPECT_THROW checks rely on.
    std::optional<UpdateMetadata> check(const QString &system, const QString &machine) {
        DesktopUpdatePlatform platform(path(), machine, system);
        HttpUpdateChecker checker(platform);
        return runTask(checker.getUpdateMetadataIfAvailable(address()));
    }

    // gtest builds a new fixture for each test, so routes and recorded requests do not pass from
    // one test to another.
    test::FakeBackend backend;
};

// System and machine name together choose the entry, and its version then decides whether there is
// an offer. No matching entry, an error status or a document that is not an object means no offer,
// not a failure.
TEST_F(UpdateCheckTest, TheEntryOfTheMachinesKeyIsOfferedWhenItIsNewer) {
    // The three versions differ, so the offered version shows which entry was picked. Only the
    // Linux entry has a digest, and its "notes" key must not disturb the reading.
    const QByteArray everyKind = R"({
        "macos": {"version": "2.0.0", "url": "https://x/arm.dmg", "fileName": "arm.dmg"},
        "macos-intel": {"version": "1.90.0", "url": "https://x/intel.dmg", "fileName": "intel.dmg"},
        "linux-x86_64": {"version": "1.84.0", "url": "https://x/vantro.run", "fileName": "vantro.run",
                         "sha256": "ab", "notes": "ignored"}})";
    // Without a "macos" entry an arm Mac must get nothing: it does not fall back to the Intel one.
    const QByteArray intelOnly =
        R"({"macos-intel": {"version": "1.84.0", "url": "https://x/i.dmg", "fileName": "i.dmg"}})";
    // The 404 and 500 rows carry documents with a newer entry for their machine, so only the
    // status can explain the missing offer.
    const struct {
        const char *name;
        const char *system;
        const char *machine;
        Answer document;
        const char *offered; // the offer's version; null: none
    } cases[] = {
        {"arm Mac, only the Intel entry", "darwin", "arm64", Answer::json(200, intelOnly), nullptr},
        {"Intel Mac", "darwin", "x86_64", Answer::json(200, intelOnly), "1.84.0"},
        {"arm Mac", "darwin", "arm64", Answer::json(200, everyKind), "2.0.0"},
        {"this Linux build", "linux", "x86_64", Answer::json(200, everyKind), "1.84.0"},
        {"a Linux machine without an entry", "linux", "aarch64", Answer::json(200, everyKind), nullptr},
        {"a document that is not there", "linux", "x86_64", Answer::json(404, everyKind), nullptr},
        {"a server error", "darwin", "x86_64", Answer::json(500, intelOnly), nullptr},
        {"the running version", "linux", "x86_64",
         Answer::json(200, R"({"linux-x86_64": {"version": "1.83.1", "url": "u", "fileName": "f"}})"),
         nullptr},
        {"not an object", "linux", "x86_64", Answer::json(200, "[1, 2]"), nullptr},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // Setting the route again replaces the answer of the row before.
        backend.route("GET", "/releases/metadata.json", row.document);
        const std::optional<UpdateMetadata> offer =
            check(QString::fromLatin1(row.system), QString::fromLatin1(row.machine));
        // Checked before the version, since a row without an offer has no version text to compare
        // with.
        ASSERT_EQ(offer.has_value(), row.offered != nullptr);
        if (offer) {
            EXPECT_EQ(offer->version, QString::fromLatin1(row.offered));
        }
    }
    // The last row left "[1, 2]" on this route, so the full document has to be put back before the
    // single fields are checked.
    backend.route("GET", "/releases/metadata.json", Answer::json(200, everyKind));
    const std::optional<UpdateMetadata> linux = check(QStringLiteral("linux"), QStringLiteral("x86_64"));
    // Reading through an empty optional is undefined behaviour, so the test must stop here if
    // there is no offer.
    ASSERT_TRUE(linux);
    EXPECT_EQ(linux->url, QStringLiteral("https://x/vantro.run"));
    EXPECT_EQ(linux->fileName, QStringLiteral("vantro.run"));
    EXPECT_EQ(linux->sha256, QStringLiteral("ab"));
    const std::optional<UpdateMetadata> intel = check(QStringLiteral("darwin"), QStringLiteral("i386"));
    ASSERT_TRUE(intel);
    // A missing digest is no error; it reads as an empty string. QString's == treats null and
    // empty alike, so either passes.
    EXPECT_EQ(intel->sha256, QString());
    // A plain GET of the document, nothing added.
    const auto asked = backend.requests("GET", "/releases/metadata.json");
    // Calling back() on an empty list is undefined behaviour, hence the ASSERT.
    ASSERT_FALSE(asked.empty());
    EXPECT_TRUE(asked.back().query.isEmpty());
    EXPECT_TRUE(asked.back().header("Authorization").isEmpty());
}

// A document that breaks its format throws instead of counting as "no update". The kind of error
// depends on the fault: a JSON value of the wrong type is a TypeError, text that cannot be parsed
// is a FormatError.
TEST_F(UpdateCheckTest, AMalformedDocumentOrEntryFailsTheCheck) {
    const struct {
        const char *name;
        QByteArray body;
        // The version 184 is a JSON number where text is expected, so true; "1.x" is text but no
        // version, so false.
        bool typeError; // else a format error
    } cases[] = {
        {"not JSON", "<html>maintenance</html>", false},
        {"a version that is no number", R"({"linux-x86_64": {"version": 184, "url": "u", "fileName": "f"}})",
         true},
        {"an entry that is no object", R"({"linux-x86_64": "1.84.0"})", true},
        {"a url that is no text", R"({"linux-x86_64": {"version": "1.84.0", "url": null, "fileName": "f"}})",
         true},
        {"a version part that is no integer",
         R"({"linux-x86_64": {"version": "1.x", "url": "u", "fileName": "f"}})", false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        backend.route("GET", "/releases/metadata.json", Answer::json(200, row.body));
        // EXPECT_THROW needs the exception type at compile time, so the flag selects between two
        // statements.
        if (row.typeError) {
            EXPECT_THROW(check(QStringLiteral("linux"), QStringLiteral("x86_64")), TypeError);
        } else {
            EXPECT_THROW(check(QStringLiteral("linux"), QStringLiteral("x86_64")), FormatError);
        }
    }
    // A connection that breaks is an error, unlike a 404 or 500 answer, which yields no offer.
    backend.route("GET", "/releases/metadata.json", Answer::drop());
    EXPECT_THROW(check(QStringLiteral("linux"), QStringLiteral("x86_64")), NetworkError);
}

TEST_F(UpdateCheckTest, APlainHttpDocumentBeyondThisMachineIsNeverAsked) {
    DesktopUpdatePlatform platform(path(), QStringLiteral("x86_64"), QStringLiteral("linux"));
    HttpUpdateChecker checker(platform);
    EXPECT_THROW(
        runTask(checker.getUpdateMetadataIfAvailable(QStringLiteral("http://releases.example/m.json"))),
        NetworkError);
    // The variable takes the place of the flavor's own address. Its trailing slash must not be
    // doubled when the document's path is appended.
    const test::ScopedEnv host(kReleaseUrlVariable, "http://127.0.0.1:1/");
    EXPECT_EQ(releaseMetadataAddress(Flavor::qa),
              QStringLiteral("http://127.0.0.1:1/releases/metadata.json"));
}

// Downloads go into a temporary folder of the test's own, so what is left there can be seen.
class InstallerDownloadTest : public test::TempDirTest {
protected:
    // The folder has to exist before the test body runs. Listing a missing folder gives an empty
    // list, so the "nothing left" checks would otherwise prove nothing.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(tempFolder())); }

    // Must name the same folder as the TMPDIR value set in `tmp`.
    QString tempFolder() const { return filePath(QStringLiteral("tmp")); }
    // Without NoDotAndDotDot the list would hold "." and ".." and never be empty.
    QStringList leftInTemp() const {
        return QDir(tempFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    }
    QString url(const QString &name) const {
        return backend.baseUrl() + test::FakeBackend::installerPath(name);
    }

    // Fractions are appended and never cleared, so a second download in the same test adds to
    // those of the first. The callback may capture `this` because runTask returns only when the
    // download is over.
    QString download(const QString &fileName, const QString &address) {
        return runTask(downloadInstallerWithProgressCallback(
            fileName, [this](double fraction) { progress.push_back(fraction); }, address));
    }
    // The message of the download's failure; empty when it succeeded.
    QString failure(const QString &fileName, const QString &address) {
        // Only UpdateDownloadError is turned into text; another exception type escapes and fails
        // the test. Each caught error must also carry the address that was asked for.
        try {
            download(fileName, address);
        } catch (const UpdateDownloadError &error) {
            EXPECT_EQ(error.address(), address);
            return error.message();
        }
        return {};
    }

    test::FakeBackend backend;
    // On Unix, Qt takes its temporary folder from TMPDIR. As a member this is set before SetUp and
    // lasts as long as the fixture.
    test::ScopedEnv tmp{"TMPDIR", QFile::encodeName(filePath(QStringLiteral("tmp")))};
    std::vector<double> progress;
    const QByteArray installer = QByteArray(300000, 'v') + "end";
};

TEST_F(InstallerDownloadTest, TheInstallerIsSavedWithProgressWhileItsLengthIsKnown) {
    backend.offerRelease(QStringLiteral("linux-x86_64"), QStringLiteral("1.84.0"), installer,
                         QStringLiteral("vantro.run"));
    const QString saved = download(QStringLiteral("vantro.run"), url(QStringLiteral("vantro.run")));

    EXPECT_EQ(QFileInfo(saved).fileName(), QStringLiteral("vantro.run"));
    EXPECT_TRUE(QFileInfo(saved).absolutePath().startsWith(tempFolder() + QStringLiteral("/vantro_updater")));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), installer);
    // Guards the back() call below, which needs at least one element.
    ASSERT_FALSE(progress.empty());
    // Equal neighbours pass: a fraction may repeat but must not fall.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);

    // Each download has a folder of its own.
    const QString again = download(QStringLiteral("vantro.run"), url(QStringLiteral("vantro.run")));
    EXPECT_NE(QFileInfo(again).absolutePath(), QFileInfo(saved).absolutePath());
    // The first installer is still there after the second download, so a finished file is left to
    // the caller.
    EXPECT_EQ(leftInTemp().size(), 2);
}

// With no total there is nothing to divide by, so the callback is not called at all, not even with
// 0 or 1.
TEST_F(InstallerDownloadTest, WithoutALengthTheDownloadCompletesWithoutProgress) {
    backend.offerRelease(QStringLiteral("linux-x86_64"), QStringLiteral("1.84.0"), installer,
                         QStringLiteral("vantro.run"), false);
    const QString saved = download(QStringLiteral("vantro.run"), url(QStringLiteral("vantro.run")));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), installer);
    EXPECT_TRUE(progress.empty());
}

// A name with a path in it must not lead out of the download's folder: "../x" is saved as "x".
TEST_F(InstallerDownloadTest, OnlyTheLastPartOfTheNameIsUsed) {
    backend.route("GET", test::FakeBackend::installerPath(QStringLiteral("x")),
                  Answer{Answer::Kind::reply, 200, installer, "application/octet-stream", {}});
    const QString saved = download(QStringLiteral("../x"), url(QStringLiteral("x")));
    EXPECT_EQ(QFileInfo(saved).fileName(), QStringLiteral("x"));
    EXPECT_TRUE(QFileInfo(saved).absolutePath().startsWith(tempFolder() + QStringLiteral("/vantro_updater")));
    EXPECT_EQ(installerFileName(QStringLiteral("/abs/path/setup.run")), QStringLiteral("setup.run"));

    // Forgets the successful download above, so the empty list below speaks for the refused names
    // alone.
    backend.clearRequests();
    // The last part decides: it is empty for "dir/" and ".." for "a/..". Such names fail before a
    // request is sent.
    for (const char *refused : {"..", ".", "", "dir/", "a/.."})
        EXPECT_THROW(download(QString::fromLatin1(refused), url(QStringLiteral("x"))), ArgumentError)
            << refused;
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(InstallerDownloadTest, AFailedDownloadSaysWhyAndLeavesNothing) {
    const QString name = QStringLiteral("vantro.run");
    const QString path = test::FakeBackend::installerPath(name);
    backend.route("GET", path, Answer::json(404, R"({"message":"Not found"})"));
    EXPECT_EQ(failure(name, url(name)), QStringLiteral("Failed to download: 404 Not Found"));

    backend.route("GET", path, Answer::cutOff(200, installer.left(1000)));
    EXPECT_TRUE(failure(name, url(name)).startsWith(QStringLiteral("Download failed: ")));
    // A chunked body cut off: Qt takes a close that arrives together with the last data as the
    // end of the body, so on a busy machine the download can come back as done. What it saved is
    // then only what came, which the installer's digest check refuses.
    backend.route("GET", path, Answer::cutMidChunk(200, installer.left(1000)));
    // Both outcomes are accepted, but a saved file must hold just the 1000 bytes sent and fail the
    // digest of the full installer.
    try {
        const QString saved = download(name, url(name));
        EXPECT_EQ(QFileInfo(saved).size(), 1000);
        EXPECT_FALSE(fileMatchesSha256(
            saved, QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex())));
        // A download that came back as done leaves its folder behind, which would upset the
        // empty-folder check below.
        EXPECT_TRUE(QDir(QFileInfo(saved).absolutePath()).removeRecursively());
    } catch (const UpdateDownloadError &error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Download failed: "))) << error.message().toStdString();
    }
    backend.route("GET", path, Answer::drop());
    EXPECT_TRUE(failure(name, url(name)).startsWith(QStringLiteral("Download failed: ")));
    // A redirect is not followed.
    backend.route("GET", path, Answer::json(302, "{}").withHeader("Location", "https://elsewhere.example/x"));
    EXPECT_EQ(failure(name, url(name)), QStringLiteral("Failed to download: 302 Found"));
    // Checked once after all the failures, so a folder left by any of them shows up here.
    EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(QLatin1Char(' ')).toStdString();

    backend.clearRequests();
    EXPECT_TRUE(failure(name, QStringLiteral("http://downloads.example/vantro.run"))
                    .startsWith(QStringLiteral("Refused installer address")));
    // The scheme counts too: ftp is refused even for this machine.
    EXPECT_TRUE(failure(name, QStringLiteral("ftp://127.0.0.1/vantro.run"))
                    .startsWith(QStringLiteral("Refused installer address")));
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_TRUE(leftInTemp().isEmpty());
}

} // namespace
} // namespace vantro
