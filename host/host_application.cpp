#include "host_application.h"

#include "platform/channels/binary_messenger.h"
#include "shell/app_main.h"
#include "shell/host.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

namespace vantro {

namespace {
class DesktopHost final : public Host {
public:
    QMainWindow &mainWindow() override { return m_window; }
    BinaryMessenger &messenger() override { return m_messenger; }

private:
    QMainWindow m_window;
    BinaryMessenger m_messenger;
};
} // namespace

int runHost(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    DesktopHost host;
    host.mainWindow().resize(1280, 800);
    host.mainWindow().show();
    QTimer::singleShot(0, &app, [&host] { appMain(host); });
    return app.exec();
}

} // namespace vantro
