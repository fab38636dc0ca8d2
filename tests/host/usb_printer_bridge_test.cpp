#include "platform/channels/binary_messenger.h"
#include "platform/channels/channel_names.h"
#include "platform/channels/method_channel.h"
#include "support/channel_call.h"
#include "support/fake_lp.h"
#include "usb_printer_bridge.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vantro;
using vantro::test::waitForTask;

namespace {

const QString received = QStringLiteral("USB Plugin received method call: ");
const QString written = QStringLiteral("📄 Temp file written: ");
const QString sentOk = QStringLiteral("✅ Print job sent successfully");

QVariantMap printer(const QString &name, const char *status) {
    return {{QStringLiteral("guid"), name},
            {QStringLiteral("description"), name},
            {QStringLiteral("type"), QStringLiteral("usb")},
            {QStringLiteral("status"), QString::fromLatin1(status)}};
}

QVariantMap printRequest(const QVariant &printerId, const QVariant &commands) {
    QVariantMap map;
    if (printerId.isValid())
        map.insert(QStringLiteral("printerId"), printerId);
    if (commands.isValid())
        map.insert(QStringLiteral("commands"), commands);
    return map;
}

// Every byte value once, so a stream that is re-encoded or cut at a NUL shows.
QByteArray receiptBytes() {
    QByteArray bytes("\x1b@Receipt\n\x1dV\x00", 13);
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

class UsbPrinterBridgeTest : public ::testing::Test {
protected:
    // Declared before the bridge: the bridge goes first, then the fakes leave PATH.
    test::FakeLp lp;
    BinaryMessenger messenger;
    QStringList log;
    UsbPrinterBridge bridge{[this](const QString &line) { log.append(line); }};

    UsbPrinterBridgeTest() { bridge.attach(messenger); }

    MethodChannel channel{QString::fromLatin1(channels::usb), messenger};

    MethodResponse call(const QString &method, const QVariant &argument = {}) {
        return test::callChannel(channel, method, argument);
    }

    bool waitForLog(const QString &line, int count = 1) {
        return QTest::qWaitFor([&] { return log.count(line) >= count; }, 10000);
    }

    // The temporary files named in the log, in order.
    QStringList tempFiles() const {
        QStringList files;
        for (const QString &line : log)
            if (line.startsWith(written))
                files.append(line.mid(written.size()));
        return files;
    }
};

struct Listing {
    const char *name;
    QByteArray output;
    QVariantList printers;
};

TEST_F(UsbPrinterBridgeTest, ListsTheQueuesOfLpstat) {
    const QList<Listing> cases = {
        {"an enabled and a disabled queue",
         "printer Receipt_Printer is idle.  enabled since Mon 01 Jan 2024 10:00:00\n"
         "printer Kitchen disabled since Mon 01 Jan 2024 10:00:00 -\n"
         "\treason unknown\n",
         {printer(QStringLiteral("Receipt_Printer"), "online"),
          printer(QStringLiteral("Kitchen"), "offline")}},
        {"a name that contains disabled",
         "printer Till_disabled_2 is idle.  enabled since today\n",
         {printer(QStringLiteral("Till_disabled_2"), "offline")}},
        {"other lines, two-piece lines and runs of blanks",
         "scheduler is running\nprinter Solo\n\tDescription: printer X is idle.\n"
         "printer   Bar    is idle.\nPrinter Upper is idle.\n\n",
         {printer(QStringLiteral("Bar"), "online")}},
        {"names are kept as listed, also twice",
         "printer Bar is idle.\nprinter Bar is idle.\n",
         {printer(QStringLiteral("Bar"), "online"), printer(QStringLiteral("Bar"), "online")}},
        {"empty output", "", {}},
        {"output that is not UTF-8", "printer Caf\xe9 is idle.\nprinter Bar is idle.\n", {}},
    };
    for (const Listing &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        lp.setLpstat(c.output);
        const MethodResponse response = call(QStringLiteral("getPrinters"));
        ASSERT_TRUE(response.isSuccess());
        EXPECT_EQ(response.value, QVariant(c.printers));
        EXPECT_EQ(log, QStringList({received + QStringLiteral("getPrinters"),
                                    QStringLiteral("Handling getPrinters")}));
        EXPECT_EQ(lp.lpstatLocale(), QStringLiteral("C"));
    }
}

TEST_F(UsbPrinterBridgeTest, FailedListingAnswersAnEmptyList) {
    lp.setLpstat("printer Receipt_Printer is idle.\n", 1);
    MethodResponse response = call(QStringLiteral("getPrinters"));
    ASSERT_TRUE(response.isSuccess());
    EXPECT_EQ(response.value, QVariant(QVariantList()));
    EXPECT_EQ(log.last(), QStringLiteral("❌ lpstat failed (1)"));

    // No lpstat at all: still an empty list, and the reason in the log.
    log.clear();
    lp.hide(QStringLiteral("lpstat"));
    response = call(QStringLiteral("getPrinters"));
    ASSERT_TRUE(response.isSuccess());
    EXPECT_EQ(response.value, QVariant(QVariantList()));
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("❌ Failed to start lpstat process: ")))
        << log.last().toStdString();
}

TEST_F(UsbPrinterBridgeTest, PrintsExactlyTheBytesSent) {
    lp.setLpr("request id is Receipt_Printer-12 (1 file(s))\n", "", 0);
    const MethodResponse response =
        call(QStringLiteral("printReceipt"), printRequest(QStringLiteral("Receipt_Printer"), receiptBytes()));
    ASSERT_TRUE(response.isSuccess());
    EXPECT_FALSE(response.value.isValid());
    ASSERT_TRUE(waitForLog(sentOk));

    const QStringList files = tempFiles();
    ASSERT_EQ(files.size(), 1);
    const QString file = files.first();
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^receipt_[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                                          "[0-9A-F]{12}\\.raw$"))
            .match(QFileInfo(file).fileName())
            .hasMatch())
        << file.toStdString();

    const QList<test::FakeLp::Job> jobs = lp.jobs();
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].arguments,
              QStringList({QStringLiteral("-P"), QStringLiteral("Receipt_Printer"), file}));
    EXPECT_EQ(jobs[0].data, receiptBytes());
    EXPECT_EQ(log,
              QStringList({received + QStringLiteral("printReceipt"), QStringLiteral("Handling printReceipt"),
                           written + file,
                           QStringLiteral("🖨️ lp stdout: request id is Receipt_Printer-12 (1 file(s))"),
                           QStringLiteral("⚠️ lp stderr: "), sentOk}));
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(UsbPrinterBridgeTest, AnswersBeforeTheJobEndsAndRemovesItsFileAfter) {
    lp.holdJobs();
    const MethodResponse response =
        call(QStringLiteral("printReceipt"), printRequest(QStringLiteral("Receipt_Printer"), receiptBytes()));
    ASSERT_TRUE(response.isSuccess());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lp.jobs().size() == 1; }, 10000));

    ASSERT_EQ(tempFiles().size(), 1);
    const QString file = tempFiles().first();
    EXPECT_FALSE(log.contains(sentOk));
    ASSERT_TRUE(QFile::exists(file));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    lp.release();
    ASSERT_TRUE(waitForLog(sentOk));
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(UsbPrinterBridgeTest, TwoQuickPrintsUseTwoFiles) {
    lp.holdJobs();
    // Both calls are under way before either answer is looked at.
    QCoro::Task<MethodResponse> firstCall = channel.invoke(
        QStringLiteral("printReceipt"), printRequest(QStringLiteral("A"), QByteArray("first")));
    QCoro::Task<MethodResponse> secondCall = channel.invoke(
        QStringLiteral("printReceipt"), printRequest(QStringLiteral("B"), QByteArray("second")));
    const std::optional<MethodResponse> first = waitForTask(std::move(firstCall));
    const std::optional<MethodResponse> second = waitForTask(std::move(secondCall));
    ASSERT_TRUE(first && first->isSuccess());
    ASSERT_TRUE(second && second->isSuccess());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lp.jobs().size() == 2; }, 10000));

    const QStringList files = tempFiles();
    ASSERT_EQ(files.size(), 2);
    EXPECT_NE(files[0], files[1]);
    EXPECT_TRUE(QFile::exists(files[0]) && QFile::exists(files[1]));
    QList<QByteArray> printed;
    for (const test::FakeLp::Job &job : lp.jobs())
        printed.append(job.data);
    std::sort(printed.begin(), printed.end());
    EXPECT_EQ(printed, QList<QByteArray>({"first", "second"}));

    lp.release();
    ASSERT_TRUE(waitForLog(sentOk, 2));
    EXPECT_FALSE(QFile::exists(files[0]));
    EXPECT_FALSE(QFile::exists(files[1]));
}

TEST_F(UsbPrinterBridgeTest, FailedJobIsLoggedOnly) {
    lp.setLpr("", "lpr: The printer or class does not exist.\n", 1);
    const MethodResponse response =
        call(QStringLiteral("printReceipt"), printRequest(QStringLiteral("Gone"), receiptBytes()));
    EXPECT_TRUE(response.isSuccess());
    ASSERT_TRUE(waitForLog(QStringLiteral("❌ lp failed (1)")));
    EXPECT_TRUE(log.contains(QStringLiteral("🖨️ lp stdout: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ lp stderr: lpr: The printer or class does not exist.")));
    EXPECT_FALSE(log.contains(sentOk));
    EXPECT_FALSE(QFile::exists(tempFiles().value(0)));
}

TEST_F(UsbPrinterBridgeTest, TearDownStopsRunningJobsAndRemovesTheirFiles) {
    lp.holdJobs();
    QString file;
    {
        BinaryMessenger ownMessenger;
        QStringList ownLog;
        UsbPrinterBridge other([&ownLog](const QString &line) { ownLog.append(line); });
        other.attach(ownMessenger);
        const MethodChannel ownChannel(QString::fromLatin1(channels::usb), ownMessenger);
        ASSERT_TRUE(test::callChannel(ownChannel, QStringLiteral("printReceipt"),
                                      printRequest(QStringLiteral("Receipt_Printer"), receiptBytes()))
                        .isSuccess());
        ASSERT_TRUE(QTest::qWaitFor([&] { return lp.jobs().size() == 1; }, 10000));
        file = ownLog.value(2).mid(written.size());
        ASSERT_TRUE(QFile::exists(file));
    }
    EXPECT_FALSE(QFile::exists(file));
}

struct BadPrint {
    const char *name;
    QVariant argument;
};

TEST_F(UsbPrinterBridgeTest, RejectsBadPrintArguments) {
    const QByteArray bytes("\x1b@", 2);
    const QString queue = QStringLiteral("Receipt_Printer");
    const QList<BadPrint> cases = {
        {"no argument", QVariant()},
        {"a list", QVariantList{queue, bytes}},
        {"a text", queue},
        {"printerId missing", printRequest({}, bytes)},
        {"commands missing", printRequest(queue, {})},
        {"printerId not text", printRequest(42, bytes)},
        {"commands as a list of numbers", printRequest(queue, QVariantList{27, 64})},
        {"commands as text", printRequest(queue, QStringLiteral("\x1b@"))},
        {"a map with a key that is not text",
         QVariant::fromValue(AnyKeyMap{{{QVariant(QStringLiteral("printerId")), QVariant(queue)},
                                        {QVariant(QStringLiteral("commands")), QVariant(bytes)},
                                        {QVariant(1), QVariant(true)}}})},
        {"a queue name that reads as an option", printRequest(QStringLiteral("-oraw"), bytes)},
        {"a queue name that reads as a long option", printRequest(QStringLiteral("--help"), bytes)},
    };
    for (const BadPrint &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const MethodResponse response = call(QStringLiteral("printReceipt"), c.argument);
        ASSERT_TRUE(response.isError());
        EXPECT_EQ(response.code, QStringLiteral("INVALID_ARGUMENTS"));
        EXPECT_EQ(response.message, QStringLiteral("Missing printerId or commands"));
        EXPECT_FALSE(response.details.isValid());
        EXPECT_EQ(
            log, QStringList({received + QStringLiteral("printReceipt"),
                              QStringLiteral("Handling printReceipt"), QStringLiteral("Invalid arguments")}));
    }
    EXPECT_TRUE(lp.jobs().isEmpty());
}

TEST_F(UsbPrinterBridgeTest, UnknownMethodIsNotImplemented) {
    EXPECT_TRUE(call(QStringLiteral("openCashDrawer"), QVariantMap()).isNotImplemented());
    EXPECT_EQ(log, QStringList({received + QStringLiteral("openCashDrawer"),
                                QStringLiteral("Unknown method: openCashDrawer")}));
}

TEST_F(UsbPrinterBridgeTest, UnwritableTempFileFailsThePrint) {
    // A temporary "directory" that is a plain file: nothing can be created in it.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(lp.dir() + QStringLiteral("/lpr")));
    const MethodResponse response =
        call(QStringLiteral("printReceipt"), printRequest(QStringLiteral("Receipt_Printer"), receiptBytes()));
    if (oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);

    ASSERT_TRUE(response.isError());
    EXPECT_EQ(response.code, QStringLiteral("PRINT_FAILED"));
    EXPECT_TRUE(response.message.startsWith(QStringLiteral("Could not write temp file: ")));
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log.last(), QStringLiteral("❌ ") + response.message);
    EXPECT_TRUE(lp.jobs().isEmpty());
}

TEST_F(UsbPrinterBridgeTest, LprThatCannotStartFailsThePrint) {
    lp.hide(QStringLiteral("lpr"));
    const MethodResponse response =
        call(QStringLiteral("printReceipt"), printRequest(QStringLiteral("Receipt_Printer"), receiptBytes()));
    ASSERT_TRUE(response.isError());
    EXPECT_EQ(response.code, QStringLiteral("PRINT_FAILED"));
    EXPECT_TRUE(response.message.startsWith(QStringLiteral("Failed to start lp process: ")));
    EXPECT_EQ(log.last(), QStringLiteral("❌ ") + response.message);
    ASSERT_EQ(tempFiles().size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(tempFiles().first()); }, 10000));
}

} // namespace
