// What the host program hands the App: its main window and the messenger of the named channels.
// The App reaches host code only over the channels.
#pragma once

class QMainWindow;

namespace vantro {

class BinaryMessenger;

class Host {
public:
    virtual ~Host() = default;
    virtual QMainWindow &mainWindow() = 0;
    virtual BinaryMessenger &messenger() = 0;
};

} // namespace vantro
