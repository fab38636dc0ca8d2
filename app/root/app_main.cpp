#include "root/app_main.h"

#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "models/record_types.h"
#include "platform/analytics.h"
#include "platform/channels/channel_names.h"
#include "platform/channels/method_channel.h"
#include "platform/crash_reports.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "root/app_component.h"
#include "root/app_root.h"
#include "root/host.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMainWindow>
#include <QPointer>
#include <QStandardPaths>
#include <ctime>

namespace vantro {

namespace app_main_detail {

// The performance service is asked to collect; where there is none the request fails unseen.
QCoro::Task<> enablePerformanceCollection(BinaryMessenger &messenger) {
    try {
        const MethodChannel channel(QStringLiteral("vantro.performance"), messenger);
        const QString methodName = QStringLiteral("setPerformanceCollectionEnabled");
        const MethodResponse response = co_await channel.invoke(methodName, true);
        (void)response;
    } catch (...) {
    }
}

QCoro::Task<bool> startCoreService(BinaryMessenger &messenger) {
    try {
        const MethodChannel channel(QString::fromLatin1(channels::core), messenger);
        const QString methodName = QStringLiteral("initializeCore");
        const MethodResponse response = co_await channel.invoke(methodName);
        co_return response.isSuccess();
    } catch (...) {
    }
    co_return false;
}

} // namespace app_main_detail

QString dataFolder() {
    const QString folder = qEnvironmentVariable(kDataFolderVariable);
    if (!folder.isEmpty())
        return QDir(folder).absolutePath();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

bool useSystemZoneFile() {
    if (qEnvironmentVariableIsSet("TZ"))
        return false;
    static const char zoneFile[] = "/etc/localtime";
    if (!QFileInfo::exists(QString::fromLatin1(zoneFile)))
        return false;
    qputenv("TZ", QByteArray(":") + zoneFile);
    ::tzset();
    return true;
}

void appMain(Host &host) {
    fireAndForget(startApp(host, AppOptions{}));
}

QCoro::Task<> startApp(Host &host, AppOptions options) {
    QPointer<QMainWindow> window = &host.mainWindow();
    BinaryMessenger &messenger = host.messenger();
    // Until the crash-report layer takes over, uncaught errors go to the debug log (the console).
    setUncaughtErrorHandler({});
    useSystemZoneFile();

    // The look follows the desktop from the first frame on; toasts show over the main window.
    auto *theme = new ThemeService(window);
    theme->setObjectName(QStringLiteral("themeService"));
    auto *toastSink = new WidgetToastSink(window);
    auto *toasts = new ToastPresenter(*toastSink, window);
    toasts->setObjectName(QStringLiteral("toastService"));

    const QString folder = options.dataFolder.isEmpty() ? dataFolder() : options.dataFolder;
    AppParts parts;
    parts.database = std::make_unique<db::BoxDatabase>();
    parts.database->setDirectory(folder);
    if (options.boxFileOpener)
        parts.database->setFileOpener(options.boxFileOpener);
    registerRecordAdapters(parts.database->registry());
    parts.analyticsLayer =
        std::make_unique<LocalAnalyticsLayer>(QDir(folder).filePath(QStringLiteral("analytics.jsonl")));
    parts.crashReportLayer =
        std::make_unique<LocalCrashReportLayer>(QDir(folder).filePath(QStringLiteral("crash_reports.jsonl")));
    parts.flavor = options.flavor;

    // Three separate guards: a failure of one never skips the next.
    const bool coreStarted = co_await app_main_detail::startCoreService(messenger);
    if (!window)
        co_return;
    if (!coreStarted)
        debugLog(QStringLiteral("The core service did not start; uncaught errors stay on the console."));
    fireAndForget(app_main_detail::enablePerformanceCollection(messenger));

    setCurrentFlavor(options.flavor);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The desktop appends the application's display name to a title that does not end with it
    // ("Vantro 2.0 — Vantro"): the title is the display name as well.
    const QString title = windowTitle(options.flavor);
    QGuiApplication::setApplicationDisplayName(title);
    window->setWindowTitle(title);

    // Installing the root widget must not move or resize the window.
    const QRect frame = window->geometry();
    auto *root = new AppRoot(std::move(parts), messenger, *toasts, window);
    if (coreStarted)
        root->installCrashReporter();
    window->setCentralWidget(root);
    window->setGeometry(frame);
    root->start();
}

} // namespace vantro
