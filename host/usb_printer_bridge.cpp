#include "usb_printer_bridge.h"

#include "platform/channels/binary_messenger.h"
#include "platform/channels/channel_names.h"
#include "platform/channels/method_channel.h"
#include "platform/durations.h"
#include "platform/utf8.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>
#include <algorithm>
#include <cstdio>

namespace vantro {

namespace {

const QString invalidArgumentsCode = QStringLiteral("INVALID_ARGUMENTS");
const QString printFailedCode = QStringLiteral("PRINT_FAILED");
const QString printUnconfirmedCode = QStringLiteral("PRINT_UNCONFIRMED");
const QString printStoppedCode = QStringLiteral("PRINT_STOPPED");
const QString unknownJobCode = QStringLiteral("UNKNOWN_JOB");
const QString listingTimedOutCode = QStringLiteral("LISTING_TIMED_OUT");

// How long a tool of the print system may run before it is stopped, as the durations table gives it
// now; shortened (tests), never below two seconds, so that a busy machine can still start a tool.
int toolLimitMs(int ms) {
    constexpr int kShortestMs = 2000;
    return std::max(scaledMs(ms), std::min(ms, kShortestMs));
}

// A tool's output for the log: strict UTF-8 (anything else counts as empty), without the line
// break that ends it.
QString outputText(const QByteArray &bytes) {
    QString text = decodeUtf8Strict(bytes).value_or(QString());
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

// Writes all of the bytes (the file is unbuffered). A write that stops short, as at a file-size
// limit, gives no reason; the next one fails with it. The reason when one fails.
std::optional<QString> writeAll(QFile &file, const QByteArray &bytes) {
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return file.error() != QFileDevice::NoError ? file.errorString()
                                                        : QStringLiteral("Nothing written");
        done += n;
    }
    return std::nullopt;
}

// One entry is one line, whatever the text it carries.
QString oneLine(QString line) {
    line.replace(u'\r', QStringLiteral("\\r"));
    line.replace(u'\n', QStringLiteral("\\n"));
    return line;
}

// A queue name goes to `lpr` as an argument of its own. One that starts with "-" would be read as
// an option; an empty one or one with a control character (NUL cuts the argument short) names no
// queue the App can have listed.
bool isQueueName(const QString &name) {
    if (name.isEmpty() || name.startsWith(u'-'))
        return false;
    return std::none_of(name.cbegin(), name.cend(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The system's temporary folder; a TMPDIR that names a relative path or no existing folder would
// put receipts into the current folder or fail every print, so /tmp stands in then.
QString printTempDir() {
    const QString dir = QDir::tempPath();
    if (QDir::isRelativePath(dir) || !QFileInfo(dir).isDir())
        return QStringLiteral("/tmp");
    return dir;
}

// One description per "printer <name> ..." line of `lpstat -p`, in the order of the lines.
QVariantList parsePrinters(const QByteArray &output) {
    QVariantList printers;
    const std::optional<QString> text = decodeUtf8Strict(output);
    if (!text)
        return printers;
    const QStringList lines = text->split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (!line.startsWith(QStringLiteral("printer ")))
            continue;
        const QStringList pieces = line.split(u' ', Qt::SkipEmptyParts);
        if (pieces.size() < 3)
            continue;
        const QString &name = pieces.at(1);
        // The whole line counts, the name included: that is what the App has always been told.
        const bool disabled = line.contains(QStringLiteral("disabled"));
        printers.append(QVariantMap{
            {QStringLiteral("guid"), name},
            {QStringLiteral("description"), name},
            {QStringLiteral("type"), QStringLiteral("usb")},
            {QStringLiteral("status"), disabled ? QStringLiteral("offline") : QStringLiteral("online")},
        });
    }
    return printers;
}

} // namespace

// One print request from the written file to the end of `lpr`. It owns the temporary file and
// removes it when it goes, also when the bridge is torn down with the job still running. Its name
// (the UUID of its file) is what an answer "PRINT_UNCONFIRMED" hands the App, and "printOutcome"
// calls for it wait here until it has ended.
class PrintJob : public QObject {
public:
    PrintJob(QString name, QString file, QObject *parent)
        : QObject(parent)
        , m_name(std::move(name))
        , m_file(std::move(file)) {}
    ~PrintJob() override {
        // Torn down before its end (the bridge stops its jobs first, so only as a last resort): the
        // handlers, which use the bridge, must not run on the way out.
        QObject::disconnect(&m_process, nullptr, nullptr, nullptr);
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(1000);
        }
        removeFile();
        // Nobody is left waiting for an outcome that will never be given.
        for (const MethodResult &waiter : waiters)
            waiter.error(printFailedCode, QStringLiteral("lp stopped with the bridge"));
    }

    const QString &name() const { return m_name; }
    QProcess &process() { return m_process; }
    // A failure to remove it is of no consequence to the job.
    void removeFile() const { QFile::remove(m_file); }

    bool unconfirmed = false;          // answered "PRINT_UNCONFIRMED" while lpr still ran
    QString stopped;                   // why it was stopped at its limit; empty: it was not
    bool ended = false;                // lpr has ended (or never started); the job goes soon
    std::vector<MethodResult> waiters; // "printOutcome" calls for it

private:
    QString m_name;
    QString m_file;
    QProcess m_process;
};

UsbPrinterBridge::LogSink UsbPrinterBridge::standardOutput() {
    return [](const QString &line) {
        const QByteArray bytes = line.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    };
}

UsbPrinterBridge::UsbPrinterBridge(LogSink log, PrintTools tools, QObject *parent)
    : QObject(parent)
    , m_log(std::move(log))
    , m_tools(std::move(tools)) {}

UsbPrinterBridge::~UsbPrinterBridge() {
    settle(0);
    if (m_messenger)
        m_messenger->setMessageHandler(QString::fromLatin1(channels::usb), {});
}

void UsbPrinterBridge::attach(BinaryMessenger &messenger) {
    m_messenger = &messenger;
    MethodChannel(QString::fromLatin1(channels::usb), messenger)
        .setMethodCallHandler([this](const MethodCall &call, MethodResult result) { handle(call, result); });
}

void UsbPrinterBridge::log(const QString &line) const {
    if (m_log)
        m_log(oneLine(line));
}

void UsbPrinterBridge::finishRunning() {
    settle(m_tools.exitGraceMs);
}

void UsbPrinterBridge::settle(int graceMs) {
    // The handlers run inside waitForFinished(), so outcomes are logged, files removed and a
    // listing answered as on any other end.
    struct Running {
        QProcess *process;
        const char *tool;
    };
    std::vector<Running> running;
    for (const QPointer<QProcess> &listing : m_listings)
        if (listing && listing->state() != QProcess::NotRunning)
            running.push_back({listing, "lpstat"});
    for (const QPointer<PrintJob> &job : m_jobs)
        if (job && job->process().state() != QProcess::NotRunning)
            running.push_back({&job->process(), "lp"});

    const QDeadlineTimer deadline(graceMs);
    for (const Running &r : running)
        r.process->waitForFinished(int(deadline.remainingTime()));
    for (const Running &r : running) {
        if (r.process->state() == QProcess::NotRunning)
            continue;
        log(QStringLiteral("❌ ") + QString::fromLatin1(r.tool) +
            QStringLiteral(" still running at exit; stopped"));
        r.process->kill();
        if (!r.process->waitForFinished(1000))
            QObject::disconnect(r.process, nullptr, nullptr, nullptr); // gone with its owner
    }
}

void UsbPrinterBridge::handle(const MethodCall &call, const MethodResult &result) {
    log(QStringLiteral("USB Plugin received method call: ") + call.method);
    if (call.method == QLatin1String("getPrinters")) {
        log(QStringLiteral("Handling getPrinters"));
        listPrinters(result);
        return;
    }
    if (call.method == QLatin1String("printOutcome")) {
        log(QStringLiteral("Handling printOutcome"));
        const QVariantMap args =
            call.arguments.typeId() == QMetaType::QVariantMap ? call.arguments.toMap() : QVariantMap();
        const QVariant job = args.value(QStringLiteral("job"));
        if (job.typeId() != QMetaType::QString || job.toString().isEmpty()) {
            log(QStringLiteral("Invalid arguments"));
            result.error(invalidArgumentsCode, QStringLiteral("Missing job"));
            return;
        }
        answerOutcome(job.toString(), result);
        return;
    }
    if (call.method == QLatin1String("printReceipt")) {
        log(QStringLiteral("Handling printReceipt"));
        // A map with string keys only (one with other keys does not decode to QVariantMap), a text
        // printerId that can be a queue name and the commands as a byte array; a list of numbers is
        // not a byte stream. Nothing is written or started for anything else.
        const QVariantMap args =
            call.arguments.typeId() == QMetaType::QVariantMap ? call.arguments.toMap() : QVariantMap();
        const QVariant printerId = args.value(QStringLiteral("printerId"));
        const QVariant commands = args.value(QStringLiteral("commands"));
        if (printerId.typeId() != QMetaType::QString || commands.typeId() != QMetaType::QByteArray ||
            !isQueueName(printerId.toString())) {
            log(QStringLiteral("Invalid arguments"));
            result.error(invalidArgumentsCode, QStringLiteral("Missing printerId or commands"));
            return;
        }
        printToPrinter(printerId.toString(), commands.toByteArray(), result);
        return;
    }
    log(QStringLiteral("Unknown method: ") + call.method);
    result.notImplemented();
}

void UsbPrinterBridge::listPrinters(const MethodResult &result) {
    auto *process = new QProcess(this);
    std::erase_if(m_listings, [](const QPointer<QProcess> &p) { return p.isNull(); });
    m_listings.emplace_back(process);
    process->setProgram(m_tools.lpstat);
    process->setArguments({QStringLiteral("-p")});
    // Its output is localised; the words we look for are the C locale's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process->setProcessEnvironment(env);
    process->setStandardErrorFile(QProcess::nullDevice());

    connect(process, &QProcess::errorOccurred, this, [this, process, result](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        // Without the tool there is nothing to list; the App sees no printers, as on a failed listing.
        log(QStringLiteral("❌ Failed to start lpstat process: ") + process->errorString());
        result.success(QVariantList());
        process->deleteLater();
    });
    // A print system that holds the listing (a hung scheduler) must not hold the printer search: the
    // listing is stopped at its limit and answered as failed.
    auto *limit = new QTimer(process);
    limit->setSingleShot(true);
    const int limitMs = toolLimitMs(durations().printerListingMs);
    connect(limit, &QTimer::timeout, process, [this, process, result, limitMs] {
        if (result.answered() || process->state() == QProcess::NotRunning)
            return;
        const QString reason =
            QStringLiteral("lpstat still running after ") + QString::number(limitMs) + QStringLiteral(" ms");
        log(QStringLiteral("❌ ") + reason + QStringLiteral("; stopped"));
        result.error(listingTimedOutCode, reason);
        process->kill();
    });
    connect(process, &QProcess::started, limit, [limit, limitMs] { limit->start(limitMs); });
    connect(process, &QProcess::finished, this,
            [this, process, result](int exitCode, QProcess::ExitStatus exitStatus) {
                if (result.answered()) {
                    process->deleteLater();
                    return;
                }
                if (exitStatus != QProcess::NormalExit || exitCode != 0) {
                    log(QStringLiteral("❌ lpstat failed (") + QString::number(exitCode) + u')');
                    result.success(QVariantList());
                } else {
                    result.success(parsePrinters(process->readAllStandardOutput()));
                }
                process->deleteLater();
            });
    process->start(QIODevice::ReadOnly);
}

void UsbPrinterBridge::answerOutcome(const QString &job, const MethodResult &result) {
    for (const QPointer<PrintJob> &running : m_jobs) {
        if (running && !running->ended && running->name() == job) {
            running->waiters.push_back(result);
            return;
        }
    }
    const auto ended = std::find_if(m_outcomes.begin(), m_outcomes.end(),
                                    [&job](const auto &kept) { return kept.first == job; });
    if (ended == m_outcomes.end()) {
        result.error(unknownJobCode, QStringLiteral("No print job ") + job);
        return;
    }
    const JobOutcome outcome = ended->second;
    m_outcomes.erase(ended);
    if (outcome.code.isEmpty())
        result.success();
    else
        result.error(outcome.code, outcome.message);
}

void UsbPrinterBridge::jobEnded(PrintJob &job, const JobOutcome &outcome) {
    job.ended = true;
    std::vector<MethodResult> waiters = std::move(job.waiters);
    job.waiters.clear();
    for (const MethodResult &waiter : waiters) {
        if (outcome.code.isEmpty())
            waiter.success();
        else
            waiter.error(outcome.code, outcome.message);
    }
    // The App was told that the job may not print; it may still ask how it ended.
    if (job.unconfirmed && waiters.empty()) {
        m_outcomes.emplace_back(job.name(), outcome);
        while (m_outcomes.size() > kKeptOutcomes)
            m_outcomes.pop_front();
    }
}

void UsbPrinterBridge::printToPrinter(const QString &queue, const QByteArray &commands,
                                      const MethodResult &result) {
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString path =
        QDir(printTempDir()).absoluteFilePath(QStringLiteral("receipt_") + name + QStringLiteral(".raw"));
    const auto failed = [&](const QString &reason) {
        log(QStringLiteral("❌ Could not write temp file: ") + reason);
        result.error(printFailedCode, QStringLiteral("Could not write temp file: ") + reason);
    };

    // Created new (never an existing file or a link planted under the name) and readable by us only:
    // the stream may hold customer and card-slip details.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        failed(file.errorString());
        return;
    }
    const std::optional<QString> writeError = writeAll(file, commands);
    file.close();
    // close() clears the reason of a failed write, so it is read where the write failed.
    const std::optional<QString> error =
        writeError
            ? writeError
            : (file.error() != QFileDevice::NoError ? std::optional(file.errorString()) : std::nullopt);
    if (error) {
        QFile::remove(path);
        failed(*error);
        return;
    }
    log(QStringLiteral("📄 Temp file written: ") + path);

    auto *job = new PrintJob(name, path, this);
    std::erase_if(m_jobs, [](const QPointer<PrintJob> &j) { return j.isNull(); });
    m_jobs.emplace_back(job);
    QProcess &process = job->process();
    process.setProgram(m_tools.lpr);
    process.setArguments({QStringLiteral("-P"), queue, path});

    // The answer waits for lpr's end, for a while: a job lpr refused must not pass for a printed one.
    auto *answerLimit = new QTimer(job);
    answerLimit->setSingleShot(true);
    // A print system that has not taken the job by then (a held or hung scheduler) has printed
    // nothing yet, and may never: the call is answered as not confirmed, never as sent. The answer's
    // details name the job, so that the App can ask how it ended.
    connect(answerLimit, &QTimer::timeout, job, [this, job, result] {
        if (result.answered())
            return;
        const QString waited =
            QStringLiteral("lp still running after ") + QString::number(m_tools.answerWaitMs) + QStringLiteral(" ms");
        log(QStringLiteral("⏳ ") + waited + QStringLiteral("; answered as not confirmed, its outcome follows"));
        job->unconfirmed = true;
        result.error(printUnconfirmedCode, waited, QVariantMap{{QStringLiteral("job"), job->name()}});
    });
    // An lpr that never ends (a print system that holds its jobs for good) is stopped at its limit, so
    // that no tool outlives its print by more than that.
    auto *runLimit = new QTimer(job);
    runLimit->setSingleShot(true);
    const int runLimitMs = toolLimitMs(durations().printJobToolMs);
    connect(runLimit, &QTimer::timeout, job, [this, job, result, runLimitMs] {
        if (job->process().state() == QProcess::NotRunning)
            return;
        const QString reason =
            QStringLiteral("lp still running after ") + QString::number(runLimitMs) + QStringLiteral(" ms");
        log(QStringLiteral("❌ ") + reason + QStringLiteral("; stopped"));
        if (!result.answered())
            result.error(printFailedCode, reason);
        job->stopped = reason;
        job->process().kill();
    });
    connect(&process, &QProcess::started, answerLimit, [answerLimit, runLimit, runLimitMs, this] {
        answerLimit->start(m_tools.answerWaitMs);
        runLimit->start(runLimitMs);
    });
    connect(&process, &QProcess::errorOccurred, job, [this, job, result](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        const QString reason = QStringLiteral("Failed to start lp process: ") + job->process().errorString();
        log(QStringLiteral("❌ ") + reason);
        job->removeFile();
        jobEnded(*job, {printFailedCode, reason});
        result.error(printFailedCode, reason);
        job->deleteLater();
    });
    connect(
        &process, &QProcess::finished, job,
        [this, job, result](int exitCode, QProcess::ExitStatus exitStatus) {
            const QString errorOutput = outputText(job->process().readAllStandardError());
            log(QStringLiteral("🖨️ lp stdout: ") + outputText(job->process().readAllStandardOutput()));
            log(QStringLiteral("⚠️ lp stderr: ") + errorOutput);
            const bool sent = exitStatus == QProcess::NormalExit && exitCode == 0;
            const QString failure = QStringLiteral("lp failed (") + QString::number(exitCode) + u')';
            if (sent)
                log(QStringLiteral("✅ Print job sent successfully"));
            else
                log(QStringLiteral("❌ ") + failure);
            job->removeFile();
            job->deleteLater();
            JobOutcome outcome;
            if (!job->stopped.isEmpty() && !sent)
                outcome = {printStoppedCode, job->stopped};
            else if (!sent)
                outcome = {printFailedCode,
                           errorOutput.isEmpty() ? failure : failure + QStringLiteral(": ") + errorOutput};
            jobEnded(*job, outcome);
            if (result.answered())
                return;
            if (sent)
                result.success();
            else
                result.error(printFailedCode, outcome.message);
        });
    process.start(QIODevice::ReadOnly);
}

} // namespace vantro
