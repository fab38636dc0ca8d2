#include "usb_printer_bridge.h"

#include "platform/channels/binary_messenger.h"
#include "platform/channels/channel_names.h"
#include "platform/channels/method_channel.h"
#include "platform/utf8.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>
#include <cstdio>

namespace vantro {

namespace {

const QString invalidArgumentsCode = QStringLiteral("INVALID_ARGUMENTS");
const QString printFailedCode = QStringLiteral("PRINT_FAILED");

// The tools are looked up on PATH so that a test can put stand-ins first.
QString toolPath(const QString &name) {
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? name : found;
}

// A tool's output for the log: strict UTF-8 (anything else counts as empty), without the line
// break that ends it, so the log line stays one line.
QString outputText(const QByteArray &bytes) {
    QString text = decodeUtf8Strict(bytes).value_or(QString());
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text;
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

// One print request from the written file to the end of `lpr`. It owns the temporary file and
// removes it when it goes, also when the bridge is torn down with the job still running.
class PrintJob : public QObject {
public:
    PrintJob(QString file, QObject *parent)
        : QObject(parent)
        , m_file(std::move(file)) {}
    ~PrintJob() override {
        // Torn down before its end: the handlers, which use the bridge, must not run on the way out.
        QObject::disconnect(&m_process, nullptr, nullptr, nullptr);
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(1000);
        }
        removeFile();
    }

    QProcess &process() { return m_process; }
    // A failure to remove it is of no consequence to the job.
    void removeFile() const { QFile::remove(m_file); }

private:
    QString m_file;
    QProcess m_process;
};

} // namespace

UsbPrinterBridge::LogSink UsbPrinterBridge::standardOutput() {
    return [](const QString &line) {
        const QByteArray bytes = line.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    };
}

UsbPrinterBridge::UsbPrinterBridge(LogSink log, QObject *parent)
    : QObject(parent)
    , m_log(std::move(log)) {}

UsbPrinterBridge::~UsbPrinterBridge() {
    // A listing still running is stopped without its handlers, which use this object. Print jobs
    // stop themselves as children.
    for (QProcess *process : findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
        QObject::disconnect(process, nullptr, nullptr, nullptr);
        delete process;
    }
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
        m_log(line);
}

void UsbPrinterBridge::handle(const MethodCall &call, const MethodResult &result) {
    log(QStringLiteral("USB Plugin received method call: ") + call.method);
    if (call.method == QLatin1String("getPrinters")) {
        log(QStringLiteral("Handling getPrinters"));
        listPrinters(result);
        return;
    }
    if (call.method == QLatin1String("printReceipt")) {
        log(QStringLiteral("Handling printReceipt"));
        // A map with string keys only (one with other keys does not decode to QVariantMap), a text
        // printerId and the commands as a byte array; a list of numbers is not a byte stream.
        const QVariantMap args =
            call.arguments.typeId() == QMetaType::QVariantMap ? call.arguments.toMap() : QVariantMap();
        const QVariant printerId = args.value(QStringLiteral("printerId"));
        const QVariant commands = args.value(QStringLiteral("commands"));
        // The queue name goes to `lpr` as an argument of its own; one that starts with "-" could be
        // read as an option, so it is refused before anything is written or started.
        if (printerId.typeId() != QMetaType::QString || commands.typeId() != QMetaType::QByteArray ||
            printerId.toString().startsWith(u'-')) {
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
    process->setProgram(toolPath(QStringLiteral("lpstat")));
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
    connect(process, &QProcess::finished, this,
            [this, process, result](int exitCode, QProcess::ExitStatus exitStatus) {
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

void UsbPrinterBridge::printToPrinter(const QString &queue, const QByteArray &commands,
                                      const MethodResult &result) {
    const QString path = QDir(QDir::tempPath())
                             .absoluteFilePath(QStringLiteral("receipt_") +
                                               QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                               QStringLiteral(".raw"));

    // Created new (never an existing file or a link planted under the name) and readable by us only:
    // the stream may hold customer and card-slip details.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString reason = QStringLiteral("Could not write temp file: ") + file.errorString();
        log(QStringLiteral("❌ ") + reason);
        result.error(printFailedCode, reason);
        return;
    }
    const bool written = file.write(commands) == commands.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        const QString reason = QStringLiteral("Could not write temp file: ") + file.errorString();
        QFile::remove(path);
        log(QStringLiteral("❌ ") + reason);
        result.error(printFailedCode, reason);
        return;
    }
    log(QStringLiteral("📄 Temp file written: ") + path);

    auto *job = new PrintJob(path, this);
    QProcess &process = job->process();
    process.setProgram(toolPath(QStringLiteral("lpr")));
    process.setArguments({QStringLiteral("-P"), queue, path});

    connect(&process, &QProcess::started, job, [result] { result.success(); });
    connect(&process, &QProcess::errorOccurred, job, [this, job, result](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        const QString reason = QStringLiteral("Failed to start lp process: ") + job->process().errorString();
        log(QStringLiteral("❌ ") + reason);
        job->removeFile();
        result.error(printFailedCode, reason);
        job->deleteLater();
    });
    connect(&process, &QProcess::finished, job, [this, job](int exitCode, QProcess::ExitStatus exitStatus) {
        log(QStringLiteral("🖨️ lp stdout: ") + outputText(job->process().readAllStandardOutput()));
        log(QStringLiteral("⚠️ lp stderr: ") + outputText(job->process().readAllStandardError()));
        if (exitStatus == QProcess::NormalExit && exitCode == 0)
            log(QStringLiteral("✅ Print job sent successfully"));
        else
            log(QStringLiteral("❌ lp failed (") + QString::number(exitCode) + u')');
        job->removeFile();
        job->deleteLater();
    });
    process.start(QIODevice::ReadOnly);
}

} // namespace vantro
