/*
 * Answers the App's calls to platform services with Qt facilities or fixed replies.
 * registerPlatformPlugins() pairs each channel with a handler built by one of the factories below,
 * and the registry makes the channel and records its key. A handler is a closure that outlives its
 * factory, so it holds its own copies of what it needs. File dialogs are answered when they close;
 * the other calls are answered before the handler returns.
 */
#include "platform_plugins.h"

#include "platform/channels/channel_names.h"
#include "platform/channels/method_channel.h"
#include "platform/device_info.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

namespace vantro {

namespace {

using Handler = MethodChannel::Handler;

const QString unavailableCode = QStringLiteral("UNAVAILABLE");

// Declines every method on the channel, whereas unavailable() answers with an error code and a
// message.
Handler notImplemented() {
    return [](const MethodCall &, const MethodResult &result) { result.notImplemented(); };
}

// Accepts every call and keeps nothing: the App's own local layer records what it needs.
Handler acceptAll() {
    return [](const MethodCall &, const MethodResult &result) { result.success(); };
}

Handler unavailable(const QString &message) {
    return
        [message](const MethodCall &, const MethodResult &result) { result.error(unavailableCode, message); };
}

// Answers the one method of a plug-in with a value; other methods are not implemented.
Handler single(const QString &method, std::function<QVariant(const QVariant &argument)> answer) {
    // The answer function runs only when the method name matches, so it needs no check of its own.
    return [method, answer = std::move(answer)](const MethodCall &call, const MethodResult &result) {
        if (call.method == method)
            result.success(answer(call.arguments));
        else
            result.notImplemented();
    };
}

// The facts as the App's own reader gives them; a platform error is answered as an error.
Handler deviceInfo() {
    return [](const MethodCall &call, const MethodResult &result) {
        if (call.method != QLatin1String("getDeviceInfo")) {
            result.notImplemented();
            return;
        }
        // Only PlatformError becomes an answer here; another exception type would leave the
        // handler with the call unanswered.
        try {
            // QVariantMap sorts by key, so the reader's order is lost and a repeated key would
            // keep its last value.
            QVariantMap info;
            for (const auto &[key, value] : readLinuxDeviceFacts())
                info.insert(key, value);
            result.success(info);
        } catch (const PlatformError &error) {
            result.error(QStringLiteral("PLATFORM_ERROR"), error.message());
        }
    };
}

// Read afresh on each call, so the identity and version must be set on the application object
// before the App asks.
QVariant packageInfo(const QVariant &) {
    return QVariantMap{
        // Not the display name: the App sets that to its window title.
        {QStringLiteral("appName"), QStringLiteral("Vantro")},
        {QStringLiteral("packageName"), QGuiApplication::desktopFileName()},
        {QStringLiteral("version"), QCoreApplication::applicationVersion()},
    };
}

// The applicationSupport folder is built from the organisation and application names, so changing
// either one moves the folder.
Handler standardDirs() {
    return [](const MethodCall &call, const MethodResult &result) {
        if (call.method != QLatin1String("getDirectory")) {
            result.notImplemented();
            return;
        }
        // A missing argument becomes an empty string, matches none of the names and is answered as
        // an unknown directory.
        const QString which = call.arguments.toString();
        QStandardPaths::StandardLocation location;
        if (which == QLatin1String("documents"))
            location = QStandardPaths::DocumentsLocation;
        else if (which == QLatin1String("temporary"))
            location = QStandardPaths::TempLocation;
        else if (which == QLatin1String("applicationSupport"))
            location = QStandardPaths::AppDataLocation;
        else {
            result.error(QStringLiteral("INVALID_ARGUMENTS"), QStringLiteral("Unknown directory: ") + which);
            return;
        }
        // The folder is made when it is missing (an account without a Documents folder), so that
        // a caller can write into what it is given.
        const QString path = QStandardPaths::writableLocation(location);
        // mkpath() also creates missing parents and returns true for a folder that already exists.
        // The empty path, which Qt gives when it cannot determine a location, is ruled out first.
        if (path.isEmpty() || !QDir().mkpath(path)) {
            result.error(QStringLiteral("PLATFORM_ERROR"),
                         QStringLiteral("Cannot create the folder ") + path);
            return;
        }
        result.success(path);
    };
}

// The dialogs are opened window-modal and answered when they close; the event loop keeps running.
Handler filePicker(QWidget *window) {
    // QPointer turns null if the window is destroyed before a call arrives; the dialog then simply
    // has no parent.
    return [window = QPointer<QWidget>(window)](const MethodCall &call, const MethodResult &result) {
        const bool save = call.method == QLatin1String("saveFile");
        if (!save && call.method != QLatin1String("pickFile")) {
            result.notImplemented();
            return;
        }
        const QVariantMap args = call.arguments.toMap();
        auto *dialog = new QFileDialog(window, args.value(QStringLiteral("title")).toString());
        // The dialog frees itself on closing, and its connections go with it, so it must not be
        // used after that.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        if (save) {
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            dialog->selectFile(args.value(QStringLiteral("fileName")).toString());
        } else {
            // ExistingFile limits the choice to one file that exists. Save mode keeps the default,
            // which also accepts a new name.
            dialog->setFileMode(QFileDialog::ExistingFile);
            const QStringList filters = args.value(QStringLiteral("filters")).toStringList();
            if (!filters.isEmpty())
                dialog->setNameFilters(filters);
        }
        // finished also fires after a choice, so success() is then called twice; the path has to
        // reach the result ahead of the empty answer.
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                         [result](const QString &path) { result.success(path); });
        // Closed without a choice: the user cancelled.
        QObject::connect(dialog, &QDialog::finished, dialog, [result] { result.success(); });
        // open() returns at once, so the signals are connected beforehand and each lambda holds
        // its own copy of the result.
        dialog->open();
    };
}

// fromLocalFile() takes the text as a plain path, so a "#" in a file name is not read as a
// fragment. True means the desktop took the request, not that the file was shown.
Handler openFile() {
    return single(QStringLiteral("open"), [](const QVariant &path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path.toString()));
    });
}

// StrictMode does not repair a malformed address, such as one with a stray percent sign; the URL
// is then invalid and the answer is false.
Handler urlLauncher() {
    return single(QStringLiteral("launch"), [](const QVariant &url) {
        return QDesktopServices::openUrl(QUrl(url.toString(), QUrl::StrictMode));
    });
}

} // namespace

PluginRegistry::PluginRegistry(BinaryMessenger &messenger, QWidget *window)
    : m_messenger(messenger)
    , m_window(window) {}

// Q_ASSERT checks in debug builds only, so callers must keep the keys unique themselves.
MethodChannel PluginRegistry::channelFor(const QString &key) {
    Q_ASSERT(!m_keys.contains(key));
    m_keys.append(key);
    return MethodChannel(QStringLiteral("vantro.") + key, m_messenger);
}

void registerPlatformPlugins(PluginRegistry &registry) {
    const auto add = [&registry](const char *channel, Handler handler) {
        const QString name = QString::fromLatin1(channel);
        // Cuts the name after its first dot, since channelFor() puts the prefix back: "vantro.abc"
        // gives the key "abc". The MethodChannel is a temporary that is gone after this statement.
        registry.channelFor(name.mid(name.indexOf(u'.') + 1)).setMethodCallHandler(std::move(handler));
    };
    add(channels::crypto, notImplemented());
    add(channels::desktopUpdater, notImplemented());
    add(channels::deviceInfo, deviceInfo());
    add(channels::filePicker, filePicker(registry.window()));
    // These three report success for any method name, so a caller cannot tell from the answer that
    // nothing was done.
    add(channels::analytics, acceptAll());
    add(channels::core, acceptAll());
    add(channels::crashReports, acceptAll());
    // An UNAVAILABLE error carries a message, which a not-implemented answer would not.
    add(channels::bluetoothLe, unavailable(QStringLiteral("Bluetooth LE is not available on this till")));
    add(channels::thermalPrinter, notImplemented());
    add(channels::geolocation,
        unavailable(QStringLiteral("Location services are not available on this till")));
    add(channels::openFile, openFile());
    add(channels::packageInfo, single(QStringLiteral("getPackageInfo"), packageInfo));
    add(channels::standardDirs, standardDirs());
    add(channels::urlLauncher, urlLauncher());
}

} // namespace vantro
