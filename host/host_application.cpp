/*
 * Sets up the desktop program around its main window and runs it until the last window closes.
 * runHost names the application and makes the QApplication before the DesktopHost, because widgets
 * cannot exist without it; being declared later, the host is also destroyed first. The host joins
 * the plugins and the printer bridge to one messenger, which has to outlive them.
 */
#include "host_application.h"

#include "main_window.h"
#include "platform/channels/binary_messenger.h"
#include "platform/memory_arenas.h"
#include "platform_plugins.h"
#include "root/app_main.h"

#include <QApplication>
#include <QTimer>

namespace vantro {

void setApplicationIdentity() {
    QCoreApplication::setOrganizationName(QStringLiteral("vantropos"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("vantropos.com"));
    QCoreApplication::setApplicationName(QStringLiteral("vantro"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTRO_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vantro"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.vantropos.app"));
}

DesktopHost::DesktopHost(UsbPrinterBridge::LogSink bridgeLog, PrintTools printTools)
    : m_messenger(std::make_unique<BinaryMessenger>())
    , m_window(std::make_unique<MainWindow>())
    , m_plugins(std::make_unique<PluginRegistry>(*m_messenger, m_window.get()))
    , m_bridge(std::make_unique<UsbPrinterBridge>(std::move(bridgeLog), std::move(printTools))) {
    m_window->setWindowTitle(QStringLiteral("Vantro"));
    m_window->resize(1280, 800);
    registerPlatformPlugins(*m_plugins);
    m_bridge->attach(*m_messenger);
}

// A receipt printed just before the window closed still reaches the printer and its log lines.
// The bridge and the window go before the messenger their handlers are registered on.
DesktopHost::~DesktopHost() {
    m_bridge->finishRunning();
    m_bridge.reset();
    m_plugins.reset();
    m_window.reset();
}

QMainWindow &DesktopHost::mainWindow() {
    return *m_window;
}

BinaryMessenger &DesktopHost::messenger() {
    return *m_messenger;
}

void DesktopHost::start() {
    m_window->show();
    // The zero timer fires once runHost has entered the event loop, so appMain starts with the
    // loop running. With the window as its context, the call is dropped if the window is destroyed
    // first.
    QTimer::singleShot(0, m_window.get(), [this] { appMain(*this); });
}

int runHost(int argc, char **argv) {
    limitMemoryArenas();
    setApplicationIdentity();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    DesktopHost host;
    host.start();
    return QApplication::exec();
}

} // namespace vantro
