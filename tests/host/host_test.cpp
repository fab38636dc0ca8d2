/*
 * Builds a whole DesktopHost inside the test process, with FakeLp supplying the print tools and a
 * temporary folder holding the data, and checks what its window shows and what its channels
 * answer. Tests of the running app call start() and then turn the event loop until the main window
 * has a central widget. The others skip start() and invoke channels at once, which works because
 * the handlers are in place when the host has been constructed. Calls travel by channel name over
 * the host's messenger, and the print bridge reports through the log callback given to the host.
 */
#include "host_application.h"
#include "net/flavor.h"
#include "platform/channels/binary_messenger.h"
#include "platform/channels/channel_names.h"
#include "platform/channels/method_channel.h"
#include "platform_plugins.h"
#include "support/channel_call.h"
#include "support/fake_lp.h"
#include "support/scoped_env.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vantro;

namespace {

// Member order matters. The folder comes first, then the variable that names it, then the log and
// the fakes, and the host last, so the host's constructor already finds them all. Destruction runs
// the other way, so the host goes while its log and tools still exist.
class HostTest : public ::testing::Test {
protected:
    // The body runs after the members are built, so the identity is set after the host's
    // constructor but before the test body.
    HostTest() { setApplicationIdentity(); }
    // The flavor is set through a free function and not held by the fixture, so it is cleared here
    // to keep one test's flavor out of the next.
    ~HostTest() override { setCurrentFlavor(std::nullopt); }

    // The App keeps its boxes in a folder of the test's own.
    QTemporaryDir dataFolder;
    test::ScopedEnv dataFolderVariable{"VANTRO_DATA_DIR", dataFolder.path().toUtf8()};

    // The host's callback appends here through the captured this, so the list has to be declared
    // before the host.
    QStringList bridgeLog;
    test::FakeLp lp;
    DesktopHost host{[this](const QString &line) { bridgeLog.append(line); }, lp.tools()};

    // The central widget is missing until appMain has run, so its presence tells that start-up got
    // that far. False means the limit passed first.
    bool waitForAppMain() {
        return test::waitFor([&] { return host.mainWindow().centralWidget() != nullptr; }, 10000);
    }

    // Looks the channel up by name for each call, so a channel without a handler gives a response
    // with an error code to compare.
    MethodResponse call(const char *channel, const QString &method, const QVariant &argument = {}) {
        return test::callChannel(MethodChannel(QString::fromLatin1(channel), host.messenger()), method,
                                 argument);
    }
};

TEST_F(HostTest, RunsTheAppOnTheFirstTurnWithoutMovingTheWindow) {
    host.start();
    // appMain waits for the event loop, so everything is registered before it runs.
    EXPECT_EQ(host.mainWindow().centralWidget(), nullptr);
    // Taken before appMain runs, to compare with the geometry once the app's content is in the
    // window.
    const QRect frame = host.mainWindow().geometry();
    EXPECT_EQ(host.mainWindow().windowTitle(), QStringLiteral("Vantro"));

    ASSERT_TRUE(waitForAppMain());
    EXPECT_EQ(host.mainWindow().centralWidget()->objectName(), QStringLiteral("appRoot"));
    EXPECT_EQ(host.mainWindow().geometry(), frame);
    EXPECT_EQ(host.mainWindow().windowTitle(), QStringLiteral("Vantro 2.0"));
    // The box file may appear later than the central widget, so it gets a wait of its own. Finding
    // it in this folder also shows that VANTRO_DATA_DIR was followed.
    EXPECT_TRUE(test::waitFor([&] { return QFile::exists(dataFolder.filePath("companybox.box")); }, 10000));
    EXPECT_TRUE(host.mainWindow().isVisible());
}

TEST_F(HostTest, ClosingTheMainWindowQuits) {
    host.start();
    // exec() blocks, so the close has to come from a timer that fires inside the loop.
    QTimer::singleShot(50, &host.mainWindow(), [this] { host.mainWindow().close(); });
    QTimer guard;
    guard.setSingleShot(true);
    // If closing the window does not quit, this ends the loop with 1 after ten seconds, and the
    // test fails on the exit code instead of hanging.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(host.mainWindow().isVisible());
}

TEST_F(HostTest, BridgeAnswersGetPrintersAfterStartUp) {
    lp.setLpstat("printer Receipt_Printer is idle.  enabled since today\n");
    host.start();
    ASSERT_TRUE(waitForAppMain());
    const MethodResponse response = call(channels::usb, QStringLiteral("getPrinters"));
    ASSERT_TRUE(response.isSuccess());
    ASSERT_EQ(response.value.toList().size(), 1);
    // The guid of a listed printer is the queue name, the second word of the lpstat line.
    EXPECT_EQ(response.value.toList().first().toMap().value(QStringLiteral("guid")),
              QStringLiteral("Receipt_Printer"));
    EXPECT_TRUE(bridgeLog.contains(QStringLiteral("Handling getPrinters")));
}

TEST_F(HostTest, PrintJobRunningAtExitEndsAndIsLogged) {
    lp.holdJobs();
    // Declared outside the block, because the lines checked at the end are written while the host
    // is being destroyed.
    QStringList log;
    QString file;
    PrintTools patient = lp.tools();
    patient.exitGraceMs = 30000; // more than a loaded machine needs
    patient.answerWaitMs = 100;  // lpr is held: the print is answered as not confirmed
    {
        DesktopHost ending([&log](const QString &line) { log.append(line); }, patient);
        // The length is given because the data ends in a NUL: 2 bytes of ESC @, 7 of text, a line
        // feed, GS V and the NUL make 13.
        const QVariantMap request{{QStringLiteral("printerId"), QStringLiteral("Receipt_Printer")},
                                  {QStringLiteral("commands"), QByteArray("\x1b@receipt\n\x1dV\x00", 13)}};
        ASSERT_EQ(test::callChannel(MethodChannel(QString::fromLatin1(channels::usb), ending.messenger()),
                                    QStringLiteral("printReceipt"), request)
                      .code,
                  QStringLiteral("PRINT_UNCONFIRMED"));
        ASSERT_TRUE(test::waitFor([&] { return lp.jobs().size() == 1; }, 10000));
        // The third log line is "📄 Temp file written: " and the path. Split at spaces, the pieces
        // 0 to 3 are the symbol and three words, so section 4 onwards is the path, even one with
        // spaces in it.
        file = log.value(2).section(u' ', 4);
        ASSERT_TRUE(QFile::exists(file));
        // The window has closed and the event loop has ended; lpr is still at work.
        lp.release();
    }
    // The host's destructor has waited for the released lpr, so the outcome is in the log and the
    // file is gone without another turn of the event loop.
    EXPECT_EQ(log.last(), QStringLiteral("✅ Print job sent successfully"));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(lp.jobs().value(0).data, QByteArray("\x1b@receipt\n\x1dV\x00", 13));
}

TEST_F(HostTest, RegistersThePlatformPluginsInOrder) {
    EXPECT_EQ(host.plugins().keys(),
              QStringList({"crypto", "desktop_updater", "device_info", "file_picker", "analytics", "core",
                           "crash_reports", "bluetooth_le", "thermal_printer", "geolocation", "open_file",
                           "package_info", "standard_dirs", "url_launcher"}));

    // A registered plug-in that does not know the method answers "not implemented", unlike a
    // channel with no handler, which gives unavailableCode at the end of this test.
    EXPECT_TRUE(call(channels::crypto, QStringLiteral("sha256")).isNotImplemented());
    EXPECT_TRUE(call(channels::desktopUpdater, QStringLiteral("checkForUpdates")).isNotImplemented());
    EXPECT_TRUE(call(channels::thermalPrinter, QStringLiteral("print")).isNotImplemented());
    // These channels accept the call and answer success with no value.
    for (const char *channel : {channels::analytics, channels::core, channels::crashReports}) {
        const MethodResponse response = call(channel, QStringLiteral("logEvent"), QVariantMap());
        EXPECT_TRUE(response.isSuccess()) << channel;
        EXPECT_FALSE(response.value.isValid()) << channel;
    }
    // These answer an error code for the call, so the caller can tell a missing service from an
    // unknown method.
    for (const char *channel : {channels::bluetoothLe, channels::geolocation})
        EXPECT_EQ(call(channel, QStringLiteral("getCurrentPosition")).code, QStringLiteral("UNAVAILABLE"))
            << channel;

    const QVariantMap package = call(channels::packageInfo, QStringLiteral("getPackageInfo")).value.toMap();
    EXPECT_EQ(package.value(QStringLiteral("appName")), QStringLiteral("Vantro"));
    EXPECT_EQ(package.value(QStringLiteral("packageName")), QStringLiteral("com.vantropos.app"));
    EXPECT_EQ(package.value(QStringLiteral("version")), QStringLiteral("1.83.1"));

    const QVariantMap device = call(channels::deviceInfo, QStringLiteral("getDeviceInfo")).value.toMap();
    // The count is exact: a field added to or dropped from the answer has to be matched here.
    EXPECT_EQ(device.size(), 14);
    EXPECT_EQ(device.value(QStringLiteral("arch")), QSysInfo::currentCpuArchitecture());

    const QString support =
        call(channels::standardDirs, QStringLiteral("getDirectory"), QStringLiteral("applicationSupport"))
            .value.toString();
    EXPECT_EQ(support, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/vantropos/vantro"));
    EXPECT_EQ(call(channels::standardDirs, QStringLiteral("getDirectory"), QStringLiteral("temporary")).value,
              QDir::tempPath());
    EXPECT_EQ(call(channels::standardDirs, QStringLiteral("getDirectory"), QStringLiteral("music")).code,
              QStringLiteral("INVALID_ARGUMENTS"));

    // Services that have no plug-in find no handler.
    EXPECT_EQ(call("vantro.performance", QStringLiteral("start")).code,
              QString::fromLatin1(MethodChannel::unavailableCode));
}

TEST_F(HostTest, AnswersADocumentsFolderThatExists) {
    // An account without a Documents folder, as a fresh desktop account or a service account has.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    test::ScopedEnv homeVariable{"HOME", home.path().toUtf8()};
    // Qt reads the user's own folder settings from the configuration folder, so that has to move
    // along with HOME, or a Documents folder set there would be found.
    test::ScopedEnv configVariable{"XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8()};
    test::ScopedEnv documentsVariable{"XDG_DOCUMENTS_DIR", QByteArray()};
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Both checks guard the test itself: the folder must lie in the temporary home and must not
    // exist yet, or its existence afterwards would prove nothing.
    ASSERT_TRUE(expected.startsWith(home.path())) << expected.toStdString();
    ASSERT_FALSE(QFileInfo::exists(expected));

    const MethodResponse response =
        call(channels::standardDirs, QStringLiteral("getDirectory"), QStringLiteral("documents"));
    ASSERT_TRUE(response.isSuccess());
    EXPECT_EQ(response.value.toString(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());

    // A folder that cannot be made is an error, not a path that fails later.
    QFile blocker(home.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // HOME now names a plain file, so no folder can be made beneath it.
    test::ScopedEnv blockedHome{"HOME", blocker.fileName().toUtf8()};
    const MethodResponse blocked =
        call(channels::standardDirs, QStringLiteral("getDirectory"), QStringLiteral("documents"));
    EXPECT_EQ(blocked.code, QStringLiteral("PLATFORM_ERROR"));
}

} // namespace
