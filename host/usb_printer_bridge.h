// The host side of the channel "vantro.usb": lists the system's print queues with `lpstat -p`,
// sends a raw ESC/POS stream to one of them with `lpr`, and tells how a print it answered as not
// confirmed ended ("printOutcome"). It keeps no printer list and no queue of its own, only the
// outcomes of such prints until they are asked for. Both tools run as child processes started with
// an argument list, never through a shell, and the event loop never waits for them.
//
// Every outcome goes to the log sink, one line per call of the sink (standard output by default);
// line breaks inside a line (a tool's output, a method name) are written as "\n" and "\r".
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

class QProcess;

namespace vantro {

class BinaryMessenger;
class MethodResult;
class PrintJob;
struct MethodCall;

// Where the bridge finds the print system's tools (absolute paths, never looked up on PATH: a
// folder early on PATH must not receive the receipts), how long a print waits for `lpr` before it
// is answered, and how long the tools may run at exit. How long each tool may run at all comes
// from the durations table: a listing still running at printerListingMs is stopped and answered
// with the error "LISTING_TIMED_OUT"; an `lpr` still running at printJobToolMs is stopped (its
// print answered as failed if it was not answered yet, else its outcome answered as stopped to
// whoever asks with "printOutcome") and its outcome logged.
struct PrintTools {
    QString lpstat = QStringLiteral("/usr/bin/lpstat");
    QString lpr = QStringLiteral("/usr/bin/lpr");
    // `lpr` ends once the print system has taken the job (it does not wait for the paper), so a
    // print is answered by its outcome: a queue that does not exist or a stopped scheduler fails
    // the print. One still running after this long is answered "PRINT_UNCONFIRMED" (it may still
    // print, fail or be stopped at its limit), with its job's name in the details; its outcome is
    // logged, and answered to a "printOutcome" call for that job.
    int answerWaitMs = 10000;
    int exitGraceMs = 5000;
};

class UsbPrinterBridge : public QObject {
    Q_OBJECT
public:
    using LogSink = std::function<void(const QString &line)>;

    // Writes each line to standard output.
    static LogSink standardOutput();

    // The sink must outlive the bridge: the destructor still logs.
    explicit UsbPrinterBridge(LogSink log = standardOutput(), PrintTools tools = PrintTools(),
                              QObject *parent = nullptr);
    // Takes the bridge off its channel; what is still running is stopped as in finishRunning().
    ~UsbPrinterBridge() override;

    // Puts the bridge on the channel "vantro.usb" of the messenger.
    void attach(BinaryMessenger &messenger);

    // Answers one call of the channel.
    void handle(const MethodCall &call, const MethodResult &result);

    // For the end of the program, once the event loop has stopped (it blocks): lets the print jobs
    // and a listing still running end, for at most the exit grace in all, and logs their outcome and
    // removes their files as usual. What is still running then is stopped, logged and cleaned up; a
    // listing stopped so is answered with no printers.
    void finishRunning();

    // How a print job ended: printed (lpr took it), failed (lpr refused it or could not run it)
    // or stopped at its limit; the error code and message of the last two.
    struct JobOutcome {
        QString code; // empty: printed
        QString message;
    };

    // The ended jobs answered as not confirmed whose outcome nobody has asked for yet, kept for
    // "printOutcome" (the oldest are forgotten past this many).
    static constexpr std::size_t kKeptOutcomes = 32;

private:
    void listPrinters(const MethodResult &result);
    void printToPrinter(const QString &queue, const QByteArray &commands, const MethodResult &result);
    void answerOutcome(const QString &job, const MethodResult &result);
    void jobEnded(PrintJob &job, const JobOutcome &outcome);
    void settle(int graceMs);
    void log(const QString &line) const;

    LogSink m_log;
    PrintTools m_tools;
    QPointer<BinaryMessenger> m_messenger;
    std::vector<QPointer<QProcess>> m_listings;
    std::vector<QPointer<PrintJob>> m_jobs;
    std::deque<std::pair<QString, JobOutcome>> m_outcomes; // oldest first
};

} // namespace vantro
