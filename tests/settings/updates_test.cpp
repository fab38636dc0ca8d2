// The Software Updates section against the stand-in's release document and installer on 127.0.0.1,
// on an injected Linux x86_64 machine whose Downloads folder and temporary folder are the test's.
#include "components/dialog_presenter.h"
#include "net/update_checker.h"
#include "platform/update_platform.h"
#include "settings/settings_screen.h"
#include "settings/update_manage_screen.h"
#include "settings_fixture.h"
#include "support/async.h"
#include "support/scoped_env.h"
#include "support/wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QTcpServer>

using namespace vantro;

namespace {

// Runs the update section with a real HTTP checker and real folders: the screen reads the release
// document, downloads the installer it names, verifies it and files it in Downloads. offer() sets
// up the release and has to come before open(), because opening the section starts a check at
// once. updateApp() then answers the confirmation, and the tests read the folders, the recorded
// requests and the toasts. The machine and the checker belong to the fixture and the screens use
// them through pointers, so TearDown() waits for running work before anything is taken down.
constexpr char kDocument[] = "/releases/metadata.json";
// Has to match the system and processor names given to machine below, since the checker looks for
// this machine's entry in the document.
constexpr char kKey[] = "linux-x86_64";

class UpdatesTest : public test::SettingsFixture {
protected:
    // The temporary folder must exist before a download wants to create its own folder inside it.
    // A failed ASSERT in SetUp keeps the test body from running.
    void SetUp() override {
        SettingsFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(tempFolder()));
        platform.updateChecker = &checker;
        platform.updatePlatform = &machine;
    }
    void TearDown() override {
        // Every check and download the sections started has ended before the stores go.
        EXPECT_TRUE(test::waitFor(
            [this] {
                // findChildren searches all levels, so it also finds a section that sits inside a
                // SettingsScreen.
                for (auto *section : stack.findChildren<UpdateManageScreen *>())
                    if (section->isChecking() || section->isDownloading())
                        return false;
                return true;
            },
            20000));
        // A test that stopped early may have left its question open. It is closed here, and the
        // events it queued are run while the stores still exist.
        if (DialogLayer *dialog = topDialog(&stack))
            dialog->finish();
        test::drainEvents();
        SettingsFixture::TearDown();
    }

    QString tempFolder() const { return filePath(QStringLiteral("tmp")); }
    QString downloads() const { return filePath(QStringLiteral("Downloads")); }
    // Gives sorted names, and an empty list for a folder that does not exist, so a Downloads
    // folder that was never created counts as empty too.
    QStringList entries(const QString &folder) const {
        return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name);
    }
    size_t documentReads() const {
        return backend.requests(QStringLiteral("GET"), QString::fromLatin1(kDocument)).size();
    }
    size_t installerReads() const {
        return backend.requests(QStringLiteral("GET"), test::FakeBackend::installerPath(fileName)).size();
    }
    // The release as the stand-in offers it, with the document's digest replaced when given.
    void offer(const QString &version, std::optional<QString> digest = std::nullopt) {
        backend.offerRelease(QString::fromLatin1(kKey), version, installer, fileName);
        if (!digest)
            return;
        Json entry{{"version", toStd(version)},
                   {"url", toStd(backend.baseUrl() + test::FakeBackend::installerPath(fileName))},
                   {"fileName", toStd(fileName)}};
        if (!digest->isEmpty())
            entry["sha256"] = toStd(*digest);
        backend.route("GET", kDocument,
                      test::Answer::json(200, QByteArray::fromStdString(Json{{kKey, entry}}.dump())));
    }
    // Opening the section runs a check by itself, so documentReads() is already 1 when this
    // returns.
    UpdateManageScreen &open() {
        auto *screen = show(new UpdateManageScreen(*context, [] {}));
        EXPECT_TRUE(test::waitFor([screen] { return !screen->isChecking(); }, 20000));
        return *screen;
    }
    // "Update App", then the answer to "Confirm Update": 1 "Yes", 0 "Later", -1 closed otherwise.
    void updateApp(int answer) {
        click(QStringLiteral("updateAppButton"));
        ASSERT_TRUE(
            test::waitFor([this] { return control(QStringLiteral("updateConfirm")) != nullptr; }, 5000));
        EXPECT_EQ(text(QStringLiteral("updateConfirmTitle")), QStringLiteral("Confirm Update"));
        // Ends the dialog without pressing either button, the way a question is closed from
        // outside.
        if (answer < 0)
            topDialog(&stack)->finish();
        else
            click(answer == 1 ? QStringLiteral("updateConfirmYes") : QStringLiteral("updateConfirmLater"));
        // Waits until the question is gone, so that a second call cannot find the old one and
        // answer that instead.
        ASSERT_TRUE(
            test::waitFor([this] { return control(QStringLiteral("updateConfirm")) == nullptr; }, 5000));
    }
    // The state from which an update can be started: the button is there and the progress has been
    // put away. Tests use it to show that a failed or declined update can be tried again.
    bool showsUpdateApp() const {
        return shown(QStringLiteral("updateAppButton")) && !shown(QStringLiteral("updateProgress"));
    }

    // Declared before checker, which is built from it. Members are made in this order and
    // destroyed in reverse, so the checker never outlives its machine.
    DesktopUpdatePlatform machine{filePath(QStringLiteral("Downloads")), QStringLiteral("x86_64"),
                                  QStringLiteral("linux")};
    HttpUpdateChecker checker{machine};
    // Qt takes the temporary folder from TMPDIR on Linux, so downloads stay inside the test's own
    // files. The old value comes back when the fixture goes.
    test::ScopedEnv tmp{"TMPDIR", QFile::encodeName(filePath(QStringLiteral("tmp")))};
    // 200003 bytes, with a tail that differs from the filler, so an installer cut short cannot
    // have the right digest.
    const QByteArray installer = QByteArray(200000, 'i') + "end";
    const QString fileName = QStringLiteral("vantro-1.84.0.run");
};

TEST_F(UpdatesTest, UpToDateShowsTheInstalledVersionAndChecksAgainOnRequest) {
    offer(QStringLiteral("1.83.1"));
    UpdateManageScreen &screen = open();
    EXPECT_FALSE(screen.isUpdateAvailable());
    EXPECT_TRUE(shown(QStringLiteral("updateIdle")));
    EXPECT_EQ(text(QStringLiteral("updateIdleTitle")), QStringLiteral("You're up to date!"));
    EXPECT_EQ(text(QStringLiteral("updateIdleText")),
              QStringLiteral("You're running the latest version of the app."));
    EXPECT_EQ(text(QStringLiteral("updateInstalledVersion")), QStringLiteral("Version 1.83.1 installed"));
    EXPECT_EQ(documentReads(), 1u);

    offer(QStringLiteral("1.84.0"));
    click(QStringLiteral("updateCheckButton"));
    // The check must be running as soon as the click returns; otherwise the wait below would end
    // at once on the old result.
    EXPECT_TRUE(screen.isChecking());
    EXPECT_TRUE(shown(QStringLiteral("updateChecking")));
    ASSERT_TRUE(test::waitFor([&] { return !screen.isChecking(); }, 20000));
    EXPECT_EQ(documentReads(), 2u);
    EXPECT_TRUE(shown(QStringLiteral("updateAvailable")));
    EXPECT_EQ(text(QStringLiteral("updateAvailableTitle")),
              QStringLiteral("Update Available - Version 1.84.0"));
    EXPECT_TRUE(showsUpdateApp());
    EXPECT_TRUE(sink.toasts.empty());
}

TEST_F(UpdatesTest, AFailedCheckToastsAndOffersTheCheckAgain) {
    // The answer is valid JSON with status 200, so it is the version 1.x that makes the check
    // fail, not the connection.
    backend.route(
        "GET", kDocument,
        test::Answer::json(200, R"({"linux-x86_64": {"version": "1.x", "url": "u", "fileName": "f"}})"));
    UpdateManageScreen &screen = open();
    EXPECT_FALSE(screen.isUpdateAvailable());
    EXPECT_EQ(toastTitles(), QStringList({"Could not check for updates"}));
    EXPECT_TRUE(shown(QStringLiteral("updateCheckButton")));
    EXPECT_FALSE(shown(QStringLiteral("updateChecking")));

    backend.route("GET", kDocument, test::Answer::drop());
    click(QStringLiteral("updateCheckButton"));
    ASSERT_TRUE(test::waitFor([&] { return !screen.isChecking(); }, 20000));
    EXPECT_EQ(sink.toasts.size(), 2u);
    EXPECT_TRUE(shown(QStringLiteral("updateCheckButton")));

    // A release host nobody answers on (a till without the internet): the section says so.
    QTcpServer gone;
    // Listening without a port number takes a free one. Closing the server again leaves an address
    // where a connection is refused at once.
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    // The checker was built long before this, so the test passes only if the release address is
    // read anew at each check.
    const test::ScopedEnv deadHost(kReleaseUrlVariable,
                                   "http://127.0.0.1:" + QByteArray::number(gone.serverPort()));
    gone.close();
    click(QStringLiteral("updateCheckButton"));
    ASSERT_TRUE(test::waitFor([&] { return !screen.isChecking(); }, 20000));
    EXPECT_EQ(sink.toasts.size(), 3u);
    EXPECT_EQ(text(QStringLiteral("updateIdleTitle")), QStringLiteral("Could not check for updates"));
    EXPECT_EQ(text(QStringLiteral("updateIdleText")),
              QStringLiteral("The update check did not get through. Please try again."));
    EXPECT_TRUE(shown(QStringLiteral("updateCheckButton")));
}

TEST_F(UpdatesTest, AVerifiedInstallerGoesToDownloadsAndOnlyItsFolderIsOpened) {
    offer(QStringLiteral("1.84.0"));
    UpdateManageScreen &screen = open();
    ASSERT_TRUE(screen.isUpdateAvailable());
    updateApp(1);
    ASSERT_TRUE(test::waitFor([this] { return control(QStringLiteral("updateSaved")) != nullptr; }, 20000));
    const QString saved = QDir(downloads()).filePath(fileName);
    EXPECT_EQ(screen.savedInstaller(), saved);
    EXPECT_EQ(text(QStringLiteral("updateSavedPath")), QDir::toNativeSeparators(saved));
    EXPECT_EQ(entries(downloads()), QStringList({fileName}));
    // The temporary folder of the download is gone with it.
    EXPECT_TRUE(entries(tempFolder()).isEmpty()) << entries(tempFolder()).join(' ').toStdString();
    EXPECT_FALSE(screen.isDownloading());
    EXPECT_TRUE(showsUpdateApp());
    // Saving must not start anything by itself; only the button pressed below opens something, and
    // that is the folder rather than the installer.
    EXPECT_TRUE(fileOpener.opened.isEmpty());

    click(QStringLiteral("updateSavedOpenFolder"));
    ASSERT_TRUE(test::waitFor([this] { return !fileOpener.opened.isEmpty(); }, 5000));
    EXPECT_EQ(fileOpener.opened, QStringList({downloads()}));
    EXPECT_TRUE(sink.toasts.empty());
    // The program carries on: the section is still there and can offer the update again.
    EXPECT_TRUE(shown(QStringLiteral("UpdateManageScreen")));
}

TEST_F(UpdatesTest, AnInstallerWithoutItsDigestIsDeletedAndNothingIsOpened) {
    // A well-formed SHA-256 of other bytes, so the refusal comes from the comparison and not from
    // a digest that cannot be read.
    const QString other =
        QString::fromLatin1(QCryptographicHash::hash("another build", QCryptographicHash::Sha256).toHex());
    // The empty string in the second round makes offer() leave the digest out. A missing digest
    // must be refused exactly like a wrong one.
    for (const QString &digest : {other, QString()}) {
        SCOPED_TRACE(digest.toStdString());
        sink.toasts.clear();
        offer(QStringLiteral("1.84.0"), digest);
        UpdateManageScreen &screen = open();
        updateApp(1);
        ASSERT_TRUE(test::waitFor([&] { return !screen.isBusy(); }, 20000));
        EXPECT_EQ(toastTitles(), QStringList({"Update not verified"}));
        EXPECT_TRUE(entries(downloads()).isEmpty());
        EXPECT_TRUE(entries(tempFolder()).isEmpty());
        EXPECT_EQ(control(QStringLiteral("updateSaved")), nullptr);
        EXPECT_TRUE(fileOpener.opened.isEmpty());
        EXPECT_TRUE(showsUpdateApp());
        EXPECT_TRUE(screen.savedInstaller().isEmpty());
        // The next round's section is the only one on the stack.
        delete &screen;
        test::drainEvents();
    }
    // One read for each round: the installer was fetched both times and refused afterwards, so the
    // empty folders above show a real deletion.
    EXPECT_EQ(installerReads(), 2u);
}

TEST_F(UpdatesTest, AFailedDownloadToastsClearsTheProgressAndLeavesNothing) {
    offer(QStringLiteral("1.84.0"));
    const QString path = test::FakeBackend::installerPath(fileName);
    const struct {
        const char *name;
        test::Answer answer;
        const char *message; // the whole message, or its start
    } cases[] = {
        {"missing", test::Answer::json(404, "{}"), "Failed to download: 404 Not Found"},
        {"cut midway", test::Answer::cutOff(200, installer.left(5000)), "Download failed: "},
    };
    UpdateManageScreen &screen = open();
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        sink.toasts.clear();
        // Only the installer's answer changes between rounds. The screen stays the same, so the
        // second round also shows that a failed download can be followed by another.
        backend.route("GET", path, row.answer);
        updateApp(1);
        ASSERT_TRUE(test::waitFor([&] { return !screen.isBusy(); }, 20000));
        ASSERT_EQ(toastTitles(), QStringList({"Update download failed"}));
        EXPECT_TRUE(toastMessages().front().startsWith(QString::fromLatin1(row.message)));
        EXPECT_EQ(screen.progress(), 0.0);
        EXPECT_TRUE(showsUpdateApp());
        EXPECT_TRUE(entries(tempFolder()).isEmpty());
        EXPECT_TRUE(entries(downloads()).isEmpty());
    }
}

TEST_F(UpdatesTest, TheBarShowsTheWholePercentReceivedUntilTheStreamBreaks) {
    offer(QStringLiteral("1.84.0"));
    // 409 of 1000 announced bytes arrive and the rest is held back, which keeps the download at
    // 0.409 while the checks run. The percentage is cut, not rounded: 40.9 shows as 40.
    backend.route("GET", test::FakeBackend::installerPath(fileName),
                  test::Answer::stall(200, QByteArray(409, 'i'), 1000, "application/octet-stream"));
    UpdateManageScreen &screen = open();
    updateApp(1);
    ASSERT_TRUE(test::waitFor(
        [this] { return text(QStringLiteral("updateProgressText")) == "Downloading... 40%"; }, 20000));
    EXPECT_TRUE(screen.isDownloading());
    EXPECT_DOUBLE_EQ(screen.progress(), 0.409);
    EXPECT_EQ(control<QProgressBar>(QStringLiteral("updateProgressBar"))->value(), 40);
    EXPECT_TRUE(shown(QStringLiteral("updateProgress")));
    EXPECT_FALSE(shown(QStringLiteral("updateAppButton")));

    // Breaks the held connection, so the waiting download ends as a failure and the progress goes
    // back to zero.
    backend.dropHeld();
    ASSERT_TRUE(test::waitFor([&] { return !screen.isBusy(); }, 20000));
    ASSERT_EQ(toastTitles(), QStringList({"Update download failed"}));
    EXPECT_TRUE(toastMessages().front().startsWith(QStringLiteral("Download failed: ")));
    EXPECT_EQ(screen.progress(), 0.0);
    EXPECT_TRUE(showsUpdateApp());
    EXPECT_TRUE(entries(tempFolder()).isEmpty());
}

TEST_F(UpdatesTest, LaterOrClosingTheQuestionDownloadsNothing) {
    offer(QStringLiteral("1.84.0"));
    UpdateManageScreen &screen = open();
    for (int answer : {0, -1}) {
        updateApp(answer);
        // Lets queued work run first, so a download started by mistake would already show in
        // isBusy().
        test::drainEvents();
        EXPECT_FALSE(screen.isBusy());
        EXPECT_TRUE(showsUpdateApp());
    }
    EXPECT_EQ(installerReads(), 0u);
    EXPECT_TRUE(entries(tempFolder()).isEmpty());
}

TEST_F(UpdatesTest, TheSectionChecksAgainEachTimeItIsOpened) {
    offer(QStringLiteral("1.84.0"));
    auto *settings = show(new SettingsScreen(*context, SettingsScreen::softwareUpdates));
    // Looks the section up at each call, because choosing another section replaces the screen and
    // a kept pointer would dangle. The cast gives null while a different section is shown.
    auto section = [settings] { return qobject_cast<UpdateManageScreen *>(settings->sectionScreen()); };
    ASSERT_TRUE(section());
    ASSERT_TRUE(test::waitFor([&] { return !section()->isChecking(); }, 20000));
    EXPECT_TRUE(section()->isUpdateAvailable());
    EXPECT_EQ(documentReads(), 1u);

    settings->selectSection(SettingsScreen::account);
    EXPECT_EQ(section(), nullptr);
    settings->selectSection(SettingsScreen::softwareUpdates);
    ASSERT_TRUE(section());
    // The new section starts its own check instead of taking over the earlier result, which the
    // second document read below confirms.
    EXPECT_TRUE(section()->isChecking());
    ASSERT_TRUE(test::waitFor([&] { return !section()->isChecking(); }, 20000));
    EXPECT_EQ(documentReads(), 2u);
}

} // namespace
