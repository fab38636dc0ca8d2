/*
 * Drives UsbPrinterBridge over its method channel against FakeLp's lpstat and lpr, and checks the
 * answer, the log lines and the temporary file of a call. A print has its arguments checked, its
 * bytes written to a temporary file and lpr started on that file. It is answered when lpr ends, or
 * earlier as unconfirmed once the answer wait has passed, and the file is removed at the job's
 * end. holdJobs() and release() on the fakes decide when a tool may end, so a test can look at the
 * state in between. Tests that need other limits or their own teardown build a second bridge with
 * its own messenger and log.
 */
#include "platform/channels/binary_messenger.h"
#include "platform/channels/channel_names.h"
#include "platform/channels/method_channel.h"
#include "platform/durations.h"
#include "support/channel_call.h"
#include "support/fake_lp.h"
#include "support/scoped_env.h"
#include "support/wait.h"
#include "usb_printer_bridge.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace vantro;
using vantro::test::ScopedEnv;
using vantro::test::waitForTask;

namespace {

// The bridge logs this with the method name as the first line of a call, before it looks at the
// method or its arguments.
const QString received = QStringLiteral("USB Plugin received method call: ");
// For a print this is the third line, after the received and handling lines, which is why tests
// read the path from log.value(2). The path follows the prefix directly.
const QString written = QStringLiteral("📄 Temp file written: ");
const QString sentOk = QStringLiteral("✅ Print job sent successfully");

// One entry of the getPrinters answer. The queue name serves as both guid and description, and the
// status is "online" or "offline".
QVariantMap printer(const QString &name, const char *status) {
    return {{QStringLiteral("guid"), name},
            {QStringLiteral("description"), name},
            {QStringLiteral("type"), QStringLiteral("usb")},
            {QStringLiteral("status"), QString::fromLatin1(status)}};
}

// An invalid QVariant leaves its key out altogether, so printRequest({}, bytes) gives a map with
// "commands" alone.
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
    // The length keeps the closing NUL, which a plain C string would lose: 13 bytes here and 256
    // from the loop make 269.
    QByteArray bytes("\x1b@Receipt\n\x1dV\x00", 13);
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// The fakes with a grace at exit that a loaded machine cannot outrun.
PrintTools patientTools(const test::FakeLp &lp) {
    PrintTools tools = lp.tools();
    tools.exitGraceMs = 30000;
    return tools;
}

class UsbPrinterBridgeTest : public ::testing::Test {
protected:
    // Declared before the bridge: the bridge goes first, with the fakes still there.
    test::FakeLp lp;
    // Like the fakes, the messenger, the log and the sink are declared before the bridge that uses
    // them, so they outlive it.
    BinaryMessenger messenger;
    QStringList log;
    UsbPrinterBridge::LogSink sink = [this](const QString &line) {
        // One entry is one line of the log. The check sits in the sink, so it holds for whatever
        // the fixture's bridge logs, text from lpr and method names included.
        EXPECT_FALSE(line.contains(u'\n') || line.contains(u'\r')) << line.toStdString();
        log.append(line);
    };
    UsbPrinterBridge bridge{sink, patientTools(lp)};

    // The channel member is already built when this body runs. That is fine, as the handler has to
    // be there only when a call is made.
    UsbPrinterBridgeTest() { bridge.attach(messenger); }

    MethodChannel channel{QString::fromLatin1(channels::usb), messenger};

    MethodResponse call(const QString &method, const QVariant &argument = {}) {
        return test::callChannel(channel, method, argument);
    }

    // A call under way: its answer lands in the optional once it comes.
    std::shared_ptr<std::optional<MethodResponse>> startCall(const MethodChannel &on, const QString &method,
                                                             const QVariant &argument) {
        // Shared between the caller and the coroutine, so the answer has somewhere to go even if
        // the caller has dropped its pointer, as the teardown test does.
        auto answer = std::make_shared<std::optional<MethodResponse>>();
        // The lambda takes the call and the pointer as parameters because parameters are kept in
        // the coroutine's frame, while captures would go with the lambda object at the end of this
        // statement. A QCoro task starts at once and runs on when its Task object is dropped, so
        // nothing has to hold it.
        [](QCoro::Task<MethodResponse> call,
           std::shared_ptr<std::optional<MethodResponse>> out) -> QCoro::Task<> {
            *out = co_await std::move(call);
        }(on.invoke(method, argument), answer);
        return answer;
    }

    // Takes a count because the same line is logged once per job: two prints under way are over
    // when sentOk has come twice.
    bool waitForLog(const QString &line, int count = 1) {
        return test::waitFor([&] { return log.count(line) >= count; }, 10000);
    }

    // The temporary files named in the log, in order.
    QStringList tempFiles() const {
        // Read from the log and not from the folder, so the names are still known after the files
        // have been removed.
        QStringList files;
        for (const QString &line : log)
            if (line.startsWith(written))
                files.append(line.mid(written.size()));
        return files;
    }
};

// One lpstat output and the list the bridge has to make of it.
struct Listing {
    const char *name;
    QByteArray output;
    QVariantList printers;
};

TEST_F(UsbPrinterBridgeTest, ListsTheQueuesOfLpstat) {
    // The rows fix the parsing rules. A line counts when it starts with lower-case "printer" and
    // has more than two pieces, a run of blanks separates like a single one, and the second piece
    // is the name. "disabled" anywhere in the line gives "offline", so Till_disabled_2 is offline
    // by its name alone. A byte that is not UTF-8 empties the whole list, the valid line for Bar
    // included.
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
        // The log is compared whole below, so it must hold the lines of this row alone.
        log.clear();
        lp.setLpstat(c.output);
        const MethodResponse response = call(QStringLiteral("getPrinters"));
        ASSERT_TRUE(response.isSuccess());
        EXPECT_EQ(response.value, QVariant(c.printers));
        EXPECT_EQ(log, QStringList({received + QStringLiteral("getPrinters"),
                                    QStringLiteral("Handling getPrinters")}));
        // The parser looks for English words such as "printer" and "disabled", which a translated
        // lpstat would not print, so the tool has to run in the C locale.
        EXPECT_EQ(lp.lpstatLocale(), QStringLiteral("C"));
    }
}

TEST_F(UsbPrinterBridgeTest, FailedListingAnswersAnEmptyList) {
    // The output is well formed but the exit code is 1: a failed lpstat has its output ignored,
    // and the caller still gets success with an empty list.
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
    // The received line, the handling line and the reason.
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("❌ Failed to start lpstat process: ")))
        << log.last().toStdString();
}

// A print system that never answers (a hung scheduler): lpstat is stopped at its limit from the
// durations table (two seconds as tests have it) and the listing answered as failed, and an lpr that
// never ends is stopped at its own, its print answered as failed and its file removed.
TEST_F(UsbPrinterBridgeTest, AToolThePrintSystemHoldsIsStoppedAtItsLimit) {
    // Has to stay in scope for both calls below. The scaled limit also appears in the messages, so
    // another scale here would change the expected 2000 ms.
    const ScopedDurationScale quick(0.01);
    // Holds lpstat as well as lpr, which is why the listing runs into its limit too. Unlike a
    // listing that fails, one that times out is answered as an error.
    lp.holdJobs();
    const MethodResponse listed = call(QStringLiteral("getPrinters"));
    EXPECT_TRUE(listed.isError());
    EXPECT_EQ(listed.code, QStringLiteral("LISTING_TIMED_OUT"));
    EXPECT_EQ(listed.message, QStringLiteral("lpstat still running after 2000 ms"));
    EXPECT_TRUE(log.contains(QStringLiteral("❌ lpstat still running after 2000 ms; stopped")))
        << log.join(u'|').toStdString();

    log.clear();
    const auto printed = startCall(channel, QStringLiteral("printReceipt"),
                                   printRequest(QStringLiteral("Receipt_Printer"), receiptBytes()));
    ASSERT_TRUE(test::waitFor([&] { return printed->has_value(); }, 30000));
    EXPECT_TRUE((*printed)->isError());
    EXPECT_EQ((*printed)->code, QStringLiteral("PRINT_FAILED"));
    EXPECT_EQ((*printed)->message, QStringLiteral("lp still running after 2000 ms"));
    // Waited for separately, as the answer may come before the log line of the stopped process.
    // Just the prefix is compared, leaving open the code of a process that was stopped.
    ASSERT_TRUE(test::waitFor([&] {
        return std::any_of(log.cbegin(), log.cend(),
                           [](const QString &line) { return line.startsWith(QStringLiteral("❌ lp failed (")); });
    }, 10000)) << log.join(u'|').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("❌ lp still running after 2000 ms; stopped")));
    ASSERT_EQ(tempFiles().size(), 1);
    EXPECT_FALSE(QFile::exists(tempFiles().first()));
    EXPECT_FALSE(log.contains(sentOk));
}

TEST_F(UsbPrinterBridgeTest, PrintsExactlyTheBytesSent) {
    lp.setLpr("request id is Receipt_Printer-12 (1 file(s))\n", "", 0);
    const MethodResponse response =
        call(QStringLiteral("printReceipt"), printRequest(QStringLiteral("Receipt_Printer"), receiptBytes()));
    ASSERT_TRUE(response.isSuccess());
    // A confirmed print answers success with no value.
    EXPECT_FALSE(response.value.isValid());
    ASSERT_TRUE(waitForLog(sentOk));

    const QStringList files = tempFiles();
    ASSERT_EQ(files.size(), 1);
    const QString file = files.first();
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    // The name holds a random UUID in upper case: the third group starts with 4 for the version,
    // and the fourth with 8, 9, A or B for the variant. The UUID later serves as the job's name
    // for printOutcome.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^receipt_[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                                          "[0-9A-F]{12}\\.raw$"))
            .match(QFileInfo(file).fileName())
            .hasMatch())
        << file.toStdString();

    const QList<test::FakeLp::Job> jobs = lp.jobs();
    ASSERT_EQ(jobs.size(), 1);
    // The queue and the file reach lpr as separate arguments, so blanks or signs in either are not
    // split or read as something else.
    EXPECT_EQ(jobs[0].arguments,
              QStringList({QStringLiteral("-P"), QStringLiteral("Receipt_Printer"), file}));
    EXPECT_EQ(jobs[0].data, receiptBytes());
    // The full log of a good print, in order. Both outputs of lpr are logged even when empty, and
    // the line feed that ended its stdout is cut off.
    EXPECT_EQ(log,
              QStringList({received + QStringLiteral("printReceipt"), QStringLiteral("Handling printReceipt"),
                           written + file,
                           QStringLiteral("🖨️ lp stdout: request id is Receipt_Printer-12 (1 file(s))"),
                           QStringLiteral("⚠️ lp stderr: "), sentOk}));
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(UsbPrinterBridgeTest, AnswersOnceLprHasTakenTheJobAndRemovesItsFileAfter) {
    lp.holdJobs();
    const auto answer = startCall(channel, QStringLiteral("printReceipt"),
                                  printRequest(QStringLiteral("Receipt_Printer"), receiptBytes()));
    ASSERT_TRUE(test::waitFor([&] { return lp.jobs().size() == 1; }, 10000));

    ASSERT_EQ(tempFiles().size(), 1);
    const QString file = tempFiles().first();
    EXPECT_FALSE(log.contains(sentOk));
    // lpr has the job but has not ended, so neither the log nor the caller may hear of success
    // yet.
    EXPECT_FALSE(answer->has_value());
    ASSERT_TRUE(QFile::exists(file));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    // The mask 07777 takes in the special bits as well, so the mode must be exactly 0600: the
    // receipt can be read and written by its owner and by no other account's permissions.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    lp.release();
    ASSERT_TRUE(test::waitFor([&] { return answer->has_value(); }, 10000));
    EXPECT_TRUE((*answer)->isSuccess());
    // Checked with no further wait: the log line and the removal of the file have to be done by
    // the time the answer arrives.
    EXPECT_TRUE(log.contains(sentOk));
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(UsbPrinterBridgeTest, AJobLprHoldsPastTheAnswerWaitIsAnsweredAsUnconfirmedAndLoggedAtItsEnd) {
    lp.holdJobs();
    QStringList ownLog;
    PrintTools tools = patientTools(lp);
    tools.answerWaitMs = 100; // lpr is held: it cannot end first
    // A bridge of its own, because the answer wait is given with the tools at construction. The
    // list it logs to is declared first and so outlives it.
    UsbPrinterBridge other([&ownLog](const QString &line) { ownLog.append(line); }, tools);
    BinaryMessenger ownMessenger;
    other.attach(ownMessenger);
    const MethodChannel ownChannel(QString::fromLatin1(channels::usb), ownMessenger);
    const MethodResponse response = test::callChannel(ownChannel, QStringLiteral("printReceipt"),
                                                      printRequest(QStringLiteral("A"), QByteArray("held")));
    // Unconfirmed is neither success nor the end of the job: lpr runs on, and its outcome is
    // logged after the release below.
    EXPECT_FALSE(response.isSuccess());
    EXPECT_EQ(response.code, QStringLiteral("PRINT_UNCONFIRMED"));
    EXPECT_EQ(response.message, QStringLiteral("lp still running after 100 ms"));
    EXPECT_TRUE(ownLog.contains(
        QStringLiteral("⏳ lp still running after 100 ms; answered as not confirmed, its outcome follows")))
        << ownLog.join(u'|').toStdString();
    lp.release();
    ASSERT_TRUE(test::waitFor([&] { return ownLog.contains(sentOk); }, 10000));
}

// An unconfirmed answer names its job (the UUID of its file); "printOutcome" for it is answered at
// the job's end: an lpr stopped at its limit (two seconds as tests have it) as stopped. The outcome
// is given once.
TEST_F(UsbPrinterBridgeTest, AnUnconfirmedJobStoppedAtItsLimitIsAnsweredAsStoppedToWhoeverAsks) {
    const ScopedDurationScale quick(0.01);
    lp.holdJobs();
    QStringList ownLog;
    PrintTools tools = patientTools(lp);
    // Two limits work on the same job here: at 100 ms the caller is answered as unconfirmed, and
    // at 2000 ms lpr itself is stopped.
    tools.answerWaitMs = 100; // lpr is held: it cannot end first
    UsbPrinterBridge other([&ownLog](const QString &line) { ownLog.append(line); }, tools);
    BinaryMessenger ownMessenger;
    other.attach(ownMessenger);
    const MethodChannel ownChannel(QString::fromLatin1(channels::usb), ownMessenger);
    const MethodResponse printed = test::callChannel(ownChannel, QStringLiteral("printReceipt"),
                                                     printRequest(QStringLiteral("A"), QByteArray("held")));
    ASSERT_EQ(printed.code, QStringLiteral("PRINT_UNCONFIRMED"));
    ASSERT_EQ(printed.details.typeId(), QMetaType::QVariantMap);
    // The third log line names the file, receipt_ followed by this job and .raw, which ties the
    // answer to the file that was written.
    const QString job = printed.details.toMap().value(QStringLiteral("job")).toString();
    EXPECT_TRUE(ownLog.value(2).endsWith(QStringLiteral("receipt_") + job + QStringLiteral(".raw")))
        << ownLog.join(u'|').toStdString();

    // Asked while lpr is still held, so this call stays open until the limit ends the job.
    const auto outcome = startCall(ownChannel, QStringLiteral("printOutcome"), QVariantMap{{"job", job}});
    ASSERT_TRUE(test::waitFor([&] { return outcome->has_value(); }, 30000));
    EXPECT_TRUE((*outcome)->isError());
    EXPECT_EQ((*outcome)->code, QStringLiteral("PRINT_STOPPED"));
    EXPECT_EQ((*outcome)->message, QStringLiteral("lp still running after 2000 ms"));
    EXPECT_TRUE(ownLog.contains(QStringLiteral("❌ lp still running after 2000 ms; stopped")));
    EXPECT_TRUE(ownLog.contains(QStringLiteral("Handling printOutcome")));
    // The first answer used up the outcome, so the same name is now as unknown as one that never
    // existed.
    const MethodResponse again =
        test::callChannel(ownChannel, QStringLiteral("printOutcome"), QVariantMap{{"job", job}});
    EXPECT_EQ(again.code, QStringLiteral("UNKNOWN_JOB"));
}

// One way for an unconfirmed job to end. A job that printed has both code and message empty, which
// is how the checks below tell success from failure.
struct LateOutcome {
    const char *name;
    QByteArray error;
    int exitCode;
    bool askedWhileItRuns; // else once it has ended
    const char *endLine;   // what the bridge logs at the job's end
    const char *code;      // empty: printed
    const char *message;
};

// "printOutcome" for an unconfirmed job that lpr then ends: asked while the job runs, the answer
// waits for its end; asked after it, the job's outcome was kept for the first to ask. Either way
// printed after all, or failed with lpr's reason. Asking wrongly is refused.
TEST_F(UsbPrinterBridgeTest, AnUnconfirmedJobsOutcomeIsAnsweredOnceItHasEnded) {
    // The rows cross two choices, printed or refused and asked before or after the end, so both
    // the waiting answer and the kept one are tried with either result.
    const QList<LateOutcome> cases = {
        {"printed after all, asked while it runs", "", 0, true, "✅ Print job sent successfully", "", ""},
        {"refused, asked after its end", "lpr: Error - scheduler not responding.\n", 1, false,
         "❌ lp failed (1)", "PRINT_FAILED", "lp failed (1): lpr: Error - scheduler not responding."},
        {"refused, asked while it runs", "lpr: Error - scheduler not responding.\n", 1, true,
         "❌ lp failed (1)", "PRINT_FAILED", "lp failed (1): lpr: Error - scheduler not responding."},
        {"printed after all, asked after its end", "", 0, false, "✅ Print job sent successfully", "", ""},
    };
    for (const LateOutcome &c : cases) {
        SCOPED_TRACE(c.name);
        // New fakes for each row, since the release of one row would otherwise leave nothing held
        // for the next.
        test::FakeLp own;
        own.setLpr("", c.error, c.exitCode);
        own.holdJobs();
        PrintTools tools = patientTools(own);
        tools.answerWaitMs = 100;
        QStringList ownLog;
        UsbPrinterBridge other([&ownLog](const QString &line) { ownLog.append(line); }, tools);
        BinaryMessenger ownMessenger;
        other.attach(ownMessenger);
        const MethodChannel ownChannel(QString::fromLatin1(channels::usb), ownMessenger);
        const QVariantMap request = printRequest(QStringLiteral("A"), QByteArray("late"));
        const MethodResponse printed = test::callChannel(ownChannel, QStringLiteral("printReceipt"), request);
        ASSERT_EQ(printed.code, QStringLiteral("PRINT_UNCONFIRMED"));
        const QString job = printed.details.toMap().value(QStringLiteral("job")).toString();
        std::shared_ptr<std::optional<MethodResponse>> asked;
        if (c.askedWhileItRuns) {
            asked = startCall(ownChannel, QStringLiteral("printOutcome"), QVariantMap{{"job", job}});
            // Gives the open call a chance to be answered too early before the check that it is
            // still waiting.
            test::drainEvents();
            EXPECT_FALSE(asked->has_value()); // lpr is held
        }
        own.release();
        // The end line marks the job as over. Without this wait, the rows that ask afterwards
        // could still find it running.
        ASSERT_TRUE(test::waitFor([&] { return ownLog.contains(QString::fromUtf8(c.endLine)); }, 10000));
        if (!asked)
            asked = startCall(ownChannel, QStringLiteral("printOutcome"), QVariantMap{{"job", job}});
        ASSERT_TRUE(test::waitFor([&] { return asked->has_value(); }, 10000));
        // The first star goes through the shared pointer, the second through the optional, which
        // is known to be filled here.
        const MethodResponse outcome = **asked;
        EXPECT_EQ(outcome.isSuccess(), *c.code == '\0');
        EXPECT_EQ(outcome.code, QLatin1String(c.code));
        EXPECT_EQ(outcome.message, QLatin1String(c.message));
        const MethodResponse again =
            test::callChannel(ownChannel, QStringLiteral("printOutcome"), QVariantMap{{"job", job}});
        EXPECT_EQ(again.code, QStringLiteral("UNKNOWN_JOB"));
    }

    // Each of these lacks a usable text under "job". The number 7 is refused and not turned into
    // text.
    const QList<QVariant> badArguments = {QVariant(), QVariant(QStringLiteral("job")),
                                          QVariant(QVariantMap{{"job", 7}}),
                                          QVariant(QVariantMap{{"job", QString()}})};
    for (const QVariant &argument : badArguments) {
        const MethodResponse refused = call(QStringLiteral("printOutcome"), argument);
        EXPECT_EQ(refused.code, QStringLiteral("INVALID_ARGUMENTS"));
        EXPECT_EQ(refused.message, QStringLiteral("Missing job"));
    }
    // A text that names no job passes the argument check and fails at the lookup, hence the other
    // code.
    EXPECT_EQ(call(QStringLiteral("printOutcome"), QVariantMap{{"job", "receipt_1"}}).code,
              QStringLiteral("UNKNOWN_JOB"));
}

TEST_F(UsbPrinterBridgeTest, TwoQuickPrintsUseTwoFiles) {
    lp.holdJobs();
    // Both calls are under way before either answer is looked at.
    const auto first = startCall(channel, QStringLiteral("printReceipt"),
                                 printRequest(QStringLiteral("A"), QByteArray("first")));
    const auto second = startCall(channel, QStringLiteral("printReceipt"),
                                  printRequest(QStringLiteral("B"), QByteArray("second")));
    // Both lpr processes are held at the same moment, so two prints sharing one file would show up
    // in the data or the names.
    ASSERT_TRUE(test::waitFor([&] { return lp.jobs().size() == 2; }, 10000));

    const QStringList files = tempFiles();
    ASSERT_EQ(files.size(), 2);
    EXPECT_NE(files[0], files[1]);
    EXPECT_TRUE(QFile::exists(files[0]) && QFile::exists(files[1]));
    QList<QByteArray> printed;
    for (const test::FakeLp::Job &job : lp.jobs())
        printed.append(job.data);
    // The two lpr processes run side by side and may record their jobs in either order, so the
    // data is sorted before it is compared.
    std::sort(printed.begin(), printed.end());
    EXPECT_EQ(printed, QList<QByteArray>({"first", "second"}));

    lp.release();
    ASSERT_TRUE(test::waitFor([&] { return first->has_value() && second->has_value(); }, 10000));
    EXPECT_TRUE((*first)->isSuccess() && (*second)->isSuccess());
    ASSERT_TRUE(waitForLog(sentOk, 2));
    EXPECT_FALSE(QFile::exists(files[0]));
    EXPECT_FALSE(QFile::exists(files[1]));
}

TEST_F(UsbPrinterBridgeTest, AJobLprRefusesFailsThePrintWithItsReason) {
    // As with a stopped print scheduler or a queue that is gone.
    lp.setLpr("", "lpr: The printer or class does not exist.\nlpr: see the scheduler's log\n", 1);
    const MethodResponse response =
        call(QStringLiteral("printReceipt"), printRequest(QStringLiteral("Gone"), receiptBytes()));
    ASSERT_TRUE(response.isError());
    EXPECT_EQ(response.code, QStringLiteral("PRINT_FAILED"));
    // The caller gets lpr's stderr with the last line feed cut off and the inner one kept. The log
    // has the same text with the inner one written as a backslash and an n, to stay on one line.
    EXPECT_EQ(response.message,
              QStringLiteral(
                  "lp failed (1): lpr: The printer or class does not exist.\nlpr: see the scheduler's log"));
    EXPECT_TRUE(log.contains(QStringLiteral("❌ lp failed (1)")));
    EXPECT_TRUE(log.contains(QStringLiteral("🖨️ lp stdout: ")));
    EXPECT_TRUE(log.contains(QStringLiteral(
        "⚠️ lp stderr: lpr: The printer or class does not exist.\\nlpr: see the scheduler's log")))
        << log.join(u'|').toStdString();
    EXPECT_FALSE(log.contains(sentOk));
    EXPECT_FALSE(QFile::exists(tempFiles().value(0)));
}

TEST_F(UsbPrinterBridgeTest, TearDownStopsRunningJobsAndRemovesTheirFiles) {
    lp.holdJobs();
    // Kept outside the block, to look for the file once the bridge is gone.
    QString file;
    {
        BinaryMessenger ownMessenger;
        QStringList ownLog;
        // Declared after the messenger and the log, so it is destroyed before them at the end of
        // the block.
        UsbPrinterBridge other([&ownLog](const QString &line) { ownLog.append(line); }, lp.tools());
        other.attach(ownMessenger);
        const MethodChannel ownChannel(QString::fromLatin1(channels::usb), ownMessenger);
        // The answer is not looked at: the bridge goes while this call is still open.
        startCall(ownChannel, QStringLiteral("printReceipt"),
                  printRequest(QStringLiteral("Receipt_Printer"), receiptBytes()));
        ASSERT_TRUE(test::waitFor([&] { return lp.jobs().size() == 1; }, 10000));
        file = ownLog.value(2).mid(written.size());
        ASSERT_TRUE(QFile::exists(file));
    }
    // lpr was never released, so it cannot have ended by itself, and there is no wait here: the
    // bridge's destructor has to stop it and remove the file before it returns.
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(UsbPrinterBridgeTest, JobRunningAtExitEndsAndIsLogged) {
    lp.holdJobs();
    const auto answer = startCall(channel, QStringLiteral("printReceipt"),
                                  printRequest(QStringLiteral("Receipt_Printer"), receiptBytes()));
    ASSERT_TRUE(test::waitFor([&] { return lp.jobs().size() == 1; }, 10000));
    const QString file = tempFiles().value(0);
    ASSERT_TRUE(QFile::exists(file));

    // lpr is still running when the program ends; it is let finish without the event loop.
    lp.release();
    // Blocks until lpr has ended, within the 30000 ms grace of patientTools, and handles its end
    // without help from the event loop.
    bridge.finishRunning();
    // Skips the received, handling and file lines, leaving what finishRunning() logged.
    EXPECT_EQ(log.mid(3), QStringList({QStringLiteral("🖨️ lp stdout: "),
                                       QStringLiteral("⚠️ lp stderr: "), sentOk}));
    EXPECT_FALSE(QFile::exists(file));
    // The caller's coroutine may need the event loop to go on, so the answer is waited for and not
    // expected at once.
    ASSERT_TRUE(test::waitFor([&] { return answer->has_value(); }, 10000));
    EXPECT_TRUE((*answer)->isSuccess());
}

TEST_F(UsbPrinterBridgeTest, WhatOutlastsTheExitGraceIsStoppedLoggedAndCleanedUp) {
    lp.holdJobs();
    QStringList ownLog;
    PrintTools tools = lp.tools();
    // lpr and lpstat are held and never released, so both are sure to outlast this.
    tools.exitGraceMs = 100;
    // Held by pointer so that the test can destroy it at a chosen moment, after finishRunning(),
    // and watch the log meanwhile.
    auto other =
        std::make_unique<UsbPrinterBridge>([&ownLog](const QString &line) { ownLog.append(line); }, tools);
    BinaryMessenger ownMessenger;
    other->attach(ownMessenger);
    const MethodChannel ownChannel(QString::fromLatin1(channels::usb), ownMessenger);

    const auto printed = startCall(ownChannel, QStringLiteral("printReceipt"),
                                   printRequest(QStringLiteral("Receipt_Printer"), receiptBytes()));
    // Can be read straight after startCall(), because a print runs up to the writing of its file
    // before invoke() returns.
    const QString file = ownLog.value(2).mid(written.size());
    QCoro::Task<MethodResponse> listing = ownChannel.invoke(QStringLiteral("getPrinters"));
    // Both tools must really be running before the exit: a recorded job shows it for lpr, a
    // recorded locale for lpstat.
    ASSERT_TRUE(
        test::waitFor([&] { return lp.jobs().size() == 1 && !lp.lpstatLocale().isEmpty(); }, 10000));

    other->finishRunning();
    EXPECT_TRUE(ownLog.contains(QStringLiteral("❌ lp still running at exit; stopped")));
    EXPECT_TRUE(ownLog.contains(QStringLiteral("❌ lpstat still running at exit; stopped")));
    // Stopping lpr also goes through the ordinary failure path, which logs this line. Just the
    // prefix is compared, whatever code the stopped process ends with.
    EXPECT_TRUE(std::any_of(ownLog.cbegin(), ownLog.cend(), [](const QString &line) {
        return line.startsWith(QStringLiteral("❌ lp failed ("));
    })) << ownLog.join(u'\n').toStdString();
    EXPECT_FALSE(ownLog.contains(sentOk));
    EXPECT_FALSE(QFile::exists(file));
    // The stopped job is answered as failed.
    ASSERT_TRUE(test::waitFor([&] { return printed->has_value(); }, 10000));
    EXPECT_TRUE((*printed)->isError());

    // The listing is answered (with no printers), and nothing is left to stop.
    const std::optional<MethodResponse> listed = waitForTask(std::move(listing));
    ASSERT_TRUE(listed && listed->isSuccess());
    EXPECT_EQ(listed->value, QVariant(QVariantList()));
    // finishRunning() has dealt with both processes, so the destructor must find nothing to stop
    // and add no line.
    const qsizetype lines = ownLog.size();
    other.reset();
    EXPECT_EQ(ownLog.size(), lines);
}

struct BadPrint {
    const char *name;
    QVariant argument;
};

TEST_F(UsbPrinterBridgeTest, RejectsBadPrintArguments) {
    const QByteArray bytes("\x1b@", 2);
    const QString queue = QStringLiteral("Receipt_Printer");
    // The commands must be a byte array: a list of numbers or a text is not converted. The queue
    // name becomes an argument of lpr, so one that starts with a dash would be read as an option,
    // and one with a NUL would end there; the 13 passed to fromUtf8 keeps that NUL in the test (7
    // + 1 + 5). Control characters are refused up to the C1 range. The map with the key 1 is
    // refused although both proper entries are in it.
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
        {"an empty queue name", printRequest(QString(""), bytes)},
        {"a queue name with a NUL", printRequest(QString::fromUtf8("Receipt\0-oraw", 13), bytes)},
        {"a queue name with a line break", printRequest(QStringLiteral("Receipt\nPrinter"), bytes)},
        {"a queue name with a tab", printRequest(QStringLiteral("Receipt\tPrinter"), bytes)},
        {"a queue name with an escape", printRequest(QStringLiteral("Receipt\x1b[2J"), bytes)},
        {"a queue name with DEL", printRequest(QStringLiteral("Receipt\x7f"), bytes)},
        {"a queue name with a C1 control",
         printRequest(QString(QStringLiteral("Receipt") + QChar(0x85)), bytes)},
    };
    for (const BadPrint &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const MethodResponse response = call(QStringLiteral("printReceipt"), c.argument);
        ASSERT_TRUE(response.isError());
        EXPECT_EQ(response.code, QStringLiteral("INVALID_ARGUMENTS"));
        EXPECT_EQ(response.message, QStringLiteral("Missing printerId or commands"));
        EXPECT_FALSE(response.details.isValid());
        // The log has no line for a temporary file: a refused request is turned away before
        // anything is written.
        EXPECT_EQ(
            log, QStringList({received + QStringLiteral("printReceipt"),
                              QStringLiteral("Handling printReceipt"), QStringLiteral("Invalid arguments")}));
    }
    // Checked once after the loop, as no row may have reached lpr.
    EXPECT_TRUE(lp.jobs().isEmpty());
}

TEST_F(UsbPrinterBridgeTest, UnknownMethodIsNotImplemented) {
    EXPECT_TRUE(call(QStringLiteral("openCashDrawer"), QVariantMap()).isNotImplemented());
    // An unknown method gets no handling line, just the received line and this one.
    EXPECT_EQ(log, QStringList({received + QStringLiteral("openCashDrawer"),
                                QStringLiteral("Unknown method: openCashDrawer")}));

    // A name with line breaks stays on one line of the log.
    log.clear();
    EXPECT_TRUE(call(QStringLiteral("open\r\nCashDrawer")).isNotImplemented());
    // The line break in the name is logged as visible backslash sequences. A raw one would also
    // fail the check in the sink.
    EXPECT_EQ(log, QStringList({received + QStringLiteral("open\\r\\nCashDrawer"),
                                QStringLiteral("Unknown method: open\\r\\nCashDrawer")}));
}

TEST_F(UsbPrinterBridgeTest, WriteFailureGivesItsReason) {
    // A job larger than the file-size limit: the write fails part-way with EFBIG (the signal that
    // would end the program is ignored, as the limit is there to be hit).
    QTemporaryDir tmp;
    // An empty folder of the test's own, so the check at the end sees nothing but what this job
    // left behind.
    const ScopedEnv tmpdir("TMPDIR", QFile::encodeName(tmp.path()));
    // 262144 bytes against a limit of 4096, so the write starts well and then fails.
    const QByteArray big(256 * 1024, '\x1b');
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    limited.rlim_cur = 4096;
    // Ignored before the limit is set and put back after the limit is lifted, so no write in
    // between can meet the limit with the default action, which ends the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The file is written before invoke() returns; the answer comes on the event loop.
    QCoro::Task<MethodResponse> printing =
        channel.invoke(QStringLiteral("printReceipt"), printRequest(QStringLiteral("Receipt_Printer"), big));
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The limit holds for the whole process, so both are restored before the event loop turns and
    // anything else writes a file.
    std::signal(SIGXFSZ, oldHandler);

    const std::optional<MethodResponse> response = waitForTask(std::move(printing));
    ASSERT_TRUE(response && response->isError());
    EXPECT_EQ(response->code, QStringLiteral("PRINT_FAILED"));
    EXPECT_EQ(response->message, QStringLiteral("Could not write temp file: File too large"));
    EXPECT_EQ(log.value(2), QStringLiteral("❌ Could not write temp file: File too large"));
    // The received line, the handling line and the failure: lpr was not started, so none of its
    // output lines follow.
    EXPECT_EQ(log.size(), 3);
    EXPECT_TRUE(QDir(tmp.path()).isEmpty()); // the part written is removed
    EXPECT_TRUE(lp.jobs().isEmpty());
}

TEST_F(UsbPrinterBridgeTest, TempFileGoesToTheSystemTemporaryFolder) {
    QTemporaryDir own;
    // A value for TMPDIR and the folder in which the file must then appear.
    struct Case {
        const char *name;
        QByteArray tmpdir;
        QString folder;
    };
    // TMPDIR counts when it is an absolute path to an existing folder. In the other rows the file
    // goes to /tmp and the print still succeeds.
    const QList<Case> cases = {
        {"a usable TMPDIR", QFile::encodeName(own.path()), own.path()},
        {"no TMPDIR", QByteArray(), QStringLiteral("/tmp")},
        {"a relative TMPDIR", "relative/tmp", QStringLiteral("/tmp")},
        {"a missing TMPDIR", QFile::encodeName(own.path() + QStringLiteral("/gone")), QStringLiteral("/tmp")},
        {"a TMPDIR that is a plain file", QFile::encodeName(lp.tools().lpr), QStringLiteral("/tmp")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Lives for one pass of the loop, so a row does not see the value of the row before.
        const ScopedEnv tmpdir("TMPDIR", c.tmpdir);
        ASSERT_TRUE(call(QStringLiteral("printReceipt"),
                         printRequest(QStringLiteral("Receipt_Printer"), receiptBytes()))
                        .isSuccess());
        ASSERT_TRUE(waitForLog(sentOk));
        ASSERT_EQ(tempFiles().size(), 1);
        EXPECT_EQ(QFileInfo(tempFiles().first()).absolutePath(), c.folder);
    }
    // The relative TMPDIR must not have been created below the working directory either.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("relative")));
}

TEST_F(UsbPrinterBridgeTest, RunsTheConfiguredToolsNeverThoseOnPath) {
    // Stand-ins early on PATH that would list and print if they were run.
    test::FakeLp decoy;
    decoy.setLpstat("printer Decoy is idle.  enabled since today\n");
    lp.setLpstat("printer Receipt_Printer is idle.  enabled since today\n");
    // The decoy's folder is put in front and the real PATH kept behind it, so a tool looked up by
    // name would be the decoy's.
    const ScopedEnv path("PATH", QFile::encodeName(decoy.dir()) + ':' + qgetenv("PATH"));

    EXPECT_EQ(call(QStringLiteral("getPrinters")).value,
              QVariant(QVariantList{printer(QStringLiteral("Receipt_Printer"), "online")}));
    ASSERT_TRUE(
        call(QStringLiteral("printReceipt"), printRequest(QStringLiteral("Receipt_Printer"), receiptBytes()))
            .isSuccess());
    ASSERT_TRUE(waitForLog(sentOk));
    EXPECT_EQ(lp.jobs().size(), 1);

    // The bridge as the program makes it, with a PATH that holds only the stand-ins. The scheduler
    // is a socket that does not exist, so the system's tools fail at once and talk to no one.
    log.clear();
    const ScopedEnv onlyDecoy("PATH", QFile::encodeName(decoy.dir()));
    const ScopedEnv scheduler("CUPS_SERVER",
                              QFile::encodeName(lp.dir() + QStringLiteral("/no-scheduler.sock")));
    // Made with the log alone, so it uses its default tools and not those of the fakes.
    UsbPrinterBridge system(sink);
    BinaryMessenger systemMessenger;
    system.attach(systemMessenger);
    const MethodChannel systemChannel(QString::fromLatin1(channels::usb), systemMessenger);
    const MethodResponse listed = test::callChannel(systemChannel, QStringLiteral("getPrinters"));
    ASSERT_TRUE(listed.isSuccess());
    // A system lpstat that fails and one that is not installed both come out as an empty list, so
    // the test does not depend on an installed print system.
    EXPECT_EQ(listed.value, QVariant(QVariantList()));
    test::callChannel(systemChannel, QStringLiteral("printReceipt"),
                      printRequest(QStringLiteral("Receipt_Printer"), receiptBytes()));
    // Ends what the print may have left running, so the checks below see the final state.
    system.finishRunning();

    // The decoy's lpstat leaves its locale and its lpr a job when run, so both being empty shows
    // that neither was.
    EXPECT_TRUE(decoy.lpstatLocale().isEmpty());
    EXPECT_TRUE(decoy.jobs().isEmpty());
    EXPECT_FALSE(log.contains(sentOk)) << log.join(u'|').toStdString();
}

TEST_F(UsbPrinterBridgeTest, LprThatCannotStartFailsThePrint) {
    lp.hide(QStringLiteral("lpr"));
    const MethodResponse response =
        call(QStringLiteral("printReceipt"), printRequest(QStringLiteral("Receipt_Printer"), receiptBytes()));
    ASSERT_TRUE(response.isError());
    EXPECT_EQ(response.code, QStringLiteral("PRINT_FAILED"));
    EXPECT_TRUE(response.message.startsWith(QStringLiteral("Failed to start lp process: ")));
    // The log and the caller get the same reason. Its end is the system's wording, so the test
    // compares the two with each other.
    EXPECT_EQ(log.last(), QStringLiteral("❌ ") + response.message);
    ASSERT_EQ(tempFiles().size(), 1);
    // The file is written before lpr is started, so there is one to remove even though lpr never
    // ran. The removal may follow the answer, hence the wait.
    EXPECT_TRUE(test::waitFor([&] { return !QFile::exists(tempFiles().first()); }, 10000));
}

} // namespace
