// The host side of the channel "vantro.usb": lists the system's print queues with `lpstat -p` and
// sends a raw ESC/POS stream to one of them with `lpr`. It keeps no printer list and no queue of its
// own; each call stands alone. Both tools run as child processes started with an argument list,
// never through a shell, and the event loop never waits for them.
//
// Every outcome goes to the log sink, one line per call of the sink (standard output by default).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace vantro {

class BinaryMessenger;
class MethodResult;
struct MethodCall;

class UsbPrinterBridge : public QObject {
    Q_OBJECT
public:
    using LogSink = std::function<void(const QString &line)>;

    // Writes each line to standard output.
    static LogSink standardOutput();

    explicit UsbPrinterBridge(LogSink log = standardOutput(), QObject *parent = nullptr);
    // Takes the bridge off its channel; print jobs still running are stopped and their files removed.
    ~UsbPrinterBridge() override;

    // Puts the bridge on the channel "vantro.usb" of the messenger.
    void attach(BinaryMessenger &messenger);

    // Answers one call of the channel.
    void handle(const MethodCall &call, const MethodResult &result);

private:
    void listPrinters(const MethodResult &result);
    void printToPrinter(const QString &queue, const QByteArray &commands, const MethodResult &result);
    void log(const QString &line) const;

    LogSink m_log;
    QPointer<BinaryMessenger> m_messenger;
};

} // namespace vantro
