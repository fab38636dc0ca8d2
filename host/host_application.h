// The host program: the application's identity, the one main window, the platform plug-ins and
// the USB printer bridge, and the App's entry routine run on the first turn of the event loop.
#pragma once

#include "root/host.h"
#include "usb_printer_bridge.h"

#include <memory>

namespace vantro {

class PluginRegistry;

// Fixes the names that the application-data directory and the desktop entry derive from; the
// desktop file name is the application's identifier, "com.vantropos.app".
void setApplicationIdentity();

// Owns what lives for the whole run. Creating it registers the plug-ins and the bridge; start()
// shows the window and lets appMain run once the event loop turns. It goes once the event loop has
// ended, and lets print jobs still running finish first (for the bridge's exit grace at most).
class DesktopHost final : public Host {
public:
    explicit DesktopHost(UsbPrinterBridge::LogSink bridgeLog = UsbPrinterBridge::standardOutput(),
                         PrintTools printTools = PrintTools());
    ~DesktopHost() override;

    QMainWindow &mainWindow() override;
    BinaryMessenger &messenger() override;
    const PluginRegistry &plugins() const { return *m_plugins; }

    void start();

private:
    std::unique_ptr<BinaryMessenger> m_messenger;
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<PluginRegistry> m_plugins;
    std::unique_ptr<UsbPrinterBridge> m_bridge;
};

int runHost(int argc, char **argv);

} // namespace vantro
