// The printer facade over real transports: network printers faked by TCP listeners on 127.0.0.x
// that record the bytes, USB printers through the host's bridge with fake lpstat/lpr, and the
// built-in printer through a recording layer with the device brand injected.
#include "models/receipt_printer.h"
#include "platform/channels/binary_messenger.h"
#include "platform/channels/channel_names.h"
#include "platform/channels/method_channel.h"
#include "platform/errors.h"
#include "platform/sunmi_printer.h"
#include "printing/cash_drawer.h"
#include "printing/ethernet_service.h"
#include "printing/extension_service.h"
#include "printing/subnet_scanner.h"
#include "printing/test_print.h"
#include "support/async.h"
#include "support/fake_lp.h"
#include "support/fake_printer.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/scoped_env.h"
#include "support/wait.h"
#include "usb_printer_bridge.h"

#include <QDir>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantro;
using vantro::test::FakePrinter;

namespace {

// The optionals keep two cases apart: nullopt leaves a field unset, while an empty QString sets it
// to empty text. The error cases below pass the address both ways, and both must be refused.
std::shared_ptr<ReceiptPrinter> printerOf(std::optional<QString> type, std::optional<QString> address = {},
                                          std::optional<QString> description = {}) {
    auto printer = std::make_shared<ReceiptPrinter>();
    printer->type = std::move(type);
    printer->address = std::move(address);
    printer->description = std::move(description);
    return printer;
}

// Every byte value once, so a stream that is re-encoded or cut at a NUL shows.
QByteArray everyByte() {
    // The length is given so that the literal's closing NUL stays out: ESC, @, seven letters and a
    // newline make 10 bytes. With the 256 values of the loop the result is 266 bytes.
    QByteArray bytes("\x1b@Receipt\n", 10);
    // The counter is an int because a char cannot hold 256, so the loop would not end.
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// The commands ESC @ and FS . as four bytes. The tests expect them in front of network jobs, and
// expect USB and Sunmi jobs to arrive without them.
const QByteArray kPreamble("\x1b\x40\x1c\x2e", 4);

// What the built-in printer service was asked, in order.
class RecordingSunmi final : public SunmiPrinterLayer {
public:
    // Each method appends its name before it does anything else, so a bind that fails is still
    // listed and the order of a whole print can be compared in one step.
    QStringList calls;
    // Holds the bytes of the latest sendRawData; a second job overwrites the first.
    QByteArray raw;
    // Reset to nullopt to play a printer that gives no serial number.
    std::optional<QString> serial = QStringLiteral("SN-0042");
    bool failBind = false;

    // The co_return makes this a coroutine, so the error is kept in the task and comes out where
    // the caller awaits it, not at the call itself.
    QCoro::Task<> bind() override {
        calls << "bind";
        if (failBind)
            throw Error(QStringLiteral("service not bound"));
        co_return;
    }
    QCoro::Task<std::optional<QString>> serialNumber() override {
        calls << "serialNumber";
        co_return serial;
    }
    QCoro::Task<> initPrinter() override {
        calls << "initPrinter";
        co_return;
    }
    QCoro::Task<> enterTransactionMode(bool clear) override {
        // The bool is formatted as a number, so clear = true is recorded as "enter:1" and false as
        // "enter:0".
        calls << QStringLiteral("enter:%1").arg(clear);
        co_return;
    }
    QCoro::Task<> sendRawData(QByteArray bytes) override {
        calls << "sendRawData";
        raw = bytes;
        co_return;
    }
    QCoro::Task<> exitTransactionMode(bool clear) override {
        calls << QStringLiteral("exit:%1").arg(clear);
        co_return;
    }
};

// Answers with the reports it is given, in their order, and remembers what it was asked.
class ScriptedScanner final : public SubnetScanner {
public:
    // Returned unchanged whatever addresses are asked for, so a test has to fill in reports that
    // fit the subnet it gives.
    QList<ScanReport> reports;
    QStringList askedAddresses;
    quint16 askedPort = 0;
    int askedTimeout = 0;
    // Tells "no scan was started" from "a scan ran and reported nothing", which look the same in
    // the list of printers.
    int scans = 0;
    bool fail = false;

    // The request is noted before the failure is thrown, so a failing scan still counts and its
    // arguments can be read. The context object is ignored.
    QCoro::Task<QList<ScanReport>> scan(QStringList addresses, quint16 port, int timeoutMs,
                                        const QObject *) override {
        ++scans;
        askedAddresses = addresses;
        askedPort = port;
        askedTimeout = timeoutMs;
        if (fail)
            throw NetworkError(QStringLiteral("scan failed"));
        co_return reports;
    }
};

// QHostAddress parses both notations, so one list can mix IPv4 and IPv6. The given order is kept,
// and the choice of the subnet depends on it.
QList<QHostAddress> addresses(std::initializer_list<const char *> texts) {
    QList<QHostAddress> list;
    for (const char *text : texts)
        list.append(QHostAddress(QString::fromLatin1(text)));
    return list;
}

// Connects the printer environment to fakes. USB calls travel over the messenger to the real
// bridge, which runs the fake lp tools; the built-in printer and the scanner are recorders;
// network prints go to the sockets made by listener(). Without further set-up discovery finds
// nothing, so a test switches on just the sources it needs.
class PrinterServicesTest : public ::testing::Test {
protected:
    // The range of the tests' main would stand in for the interfaces these tests give; the scans
    // here are scripted and send nothing.
    test::ScopedEnv noRange{"VANTRO_PRINTER_SUBNET", QByteArray()};
    // Declared before the bridge: the bridge goes first, with the fakes still there.
    test::FakeLp lp;
    // Declared before the bridge that attaches to it and the environment built from it, so it
    // exists before both and is destroyed after them.
    BinaryMessenger messenger;
    // The bridge's log callback writes here, so the list has to outlive the bridge. Members are
    // destroyed in reverse order of declaration, which keeps that true as long as this line stays
    // above it.
    QStringList bridgeLog;
    UsbPrinterBridge bridge{[this](const QString &line) { bridgeLog.append(line); }, lp.tools()};
    // Shared with the environment, so a test can change the answers or read the calls after a
    // service has been made.
    std::shared_ptr<RecordingSunmi> sunmi = std::make_shared<RecordingSunmi>();
    std::shared_ptr<ScriptedScanner> scanner = std::make_shared<ScriptedScanner>();
    PrinterEnvironment environment{messenger};

    PrinterServicesTest() {
        bridge.attach(messenger);
        environment.sunmi = sunmi;
        environment.scanner = scanner;
        // No interface with an IPv4 address unless a test gives one: no scan at all.
        environment.interfaces = [] { return QList<QList<QHostAddress>>{}; };
    }

    // A listener on a loopback address. The first one takes a free port, the others share it, and
    // the environment prints to it.
    std::unique_ptr<FakePrinter> listener(const QString &address,
                                          FakePrinter::Mode mode = FakePrinter::Mode::answering) {
        auto printer = std::make_unique<FakePrinter>(address, m_port, mode);
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(printer->listening()) << address.toStdString();
        m_port = printer->port();
        environment.network.port = m_port;
        return printer;
    }

    // The message of the error the print fails with; empty when it does not fail.
    QString printError(const ReceiptPrinter &printer, const QByteArray &commands = "x\n") {
        // Derived kinds such as ArgumentError are caught here as well, while other exceptions go
        // on to the test. Success gives a null string, which compares equal to QString(), so an
        // error with an empty message would count as success.
        ExtensionService service(environment);
        try {
            test::runTask(service.printReceipt(printer, commands));
        } catch (const Error &error) {
            return error.message();
        }
        return {};
    }

private:
    // Zero until the first listener is made. The test framework builds a new fixture for each
    // test, so a port is not carried over to the next one.
    quint16 m_port = 0;
};

} // namespace

TEST_F(PrinterServicesTest, NetworkPrintersGetThePreambleThenTheExactBytes) {
    const auto printer = listener(QStringLiteral("127.0.0.11"));
    ExtensionService service(environment);
    // Two type names for one transport: both have to produce the same stream.
    for (const char *type : {"ip", "ethernet"}) {
        test::runTask(
            service.printReceipt(*printerOf(QString::fromLatin1(type), printer->address()), everyByte()));
    }
    test::runTask(service.printTest(*printerOf(QStringLiteral("ip"), printer->address())));
    // The task ends on the sender's side while the job is recorded on the listener's, so the test
    // waits for the third job before indexing. The prints ran one after another, which fixes the
    // order of jobs 0, 1 and 2.
    ASSERT_TRUE(test::waitFor([&] { return printer->jobs().size() == 3; }, test::kAsyncTimeoutMs));
    EXPECT_EQ(printer->jobs()[0], kPreamble + everyByte());
    EXPECT_EQ(printer->jobs()[1], kPreamble + everyByte());
    EXPECT_EQ(printer->jobs()[2], kPreamble + buildPrintTest());
}

TEST_F(PrinterServicesTest, DrawerKickReachesEveryPrinterPastOneThatFails) {
    const auto front = listener(QStringLiteral("127.0.0.12"));
    const auto back = listener(QStringLiteral("127.0.0.13"));
    // Has to exist before the drawers are opened, because the Bluetooth error is not thrown to the
    // caller and shows up in the log instead.
    test::LogCapture log;
    ExtensionService service(environment);
    // The record that fails stands first, so the two network printers are reached only if the loop
    // goes on after an error.
    test::runTask(openCashDrawerOnPrinters(
        service, {printerOf(QStringLiteral("bluetooth")), printerOf(QStringLiteral("ip"), front->address()),
                  printerOf(QStringLiteral("ethernet"), back->address())}));
    // The fifth byte is NUL, so the length is given; measured as C text the command would end
    // after four bytes. With the preamble each printer receives 4 + 7 = 11 bytes.
    const QByteArray kick("\x1b\x40\x1b\x70\x00\x32\x32", 7);
    // The sum would also be met by two jobs at one printer and none at the other. Comparing the
    // whole lists afterwards requires exactly one job at each.
    ASSERT_TRUE(test::waitFor([&] { return front->jobs().size() + back->jobs().size() == 2; },
                                test::kAsyncTimeoutMs));
    EXPECT_EQ(front->jobs(), QList<QByteArray>{kPreamble + kick});
    EXPECT_EQ(back->jobs(), QList<QByteArray>{kPreamble + kick});
    EXPECT_TRUE(
        log.contains("Error opening cash drawer: Bluetooth printing is not supported on this platform."))
        << log.lines().join('\n').toStdString();
}

TEST_F(PrinterServicesTest, ErrorTextsPerKindAndNothingIsSentForABadRecord) {
    const auto printer = listener(QStringLiteral("127.0.0.14"));
    // Carries the address of a live listener, so the unknown profile is the one reason left to
    // fail.
    auto unknownProfile = printerOf(QStringLiteral("ip"), printer->address());
    unknownProfile->compatibilityMode = QStringLiteral("no-such-profile");
    struct Case {
        std::shared_ptr<ReceiptPrinter> printer;
        QString message;
    };
    // Type names are matched by case: "IP" is refused although its address has a listener. A
    // missing type is written as "null", and a missing and an empty address share one text.
    const std::vector<Case> cases{
        {printerOf(QStringLiteral("bluetooth")), "Bluetooth printing is not supported on this platform."},
        {printerOf(QStringLiteral("serial")), "Unsupported printer type: serial"},
        {printerOf(std::nullopt), "Unsupported printer type: null"},
        {printerOf(QStringLiteral("IP"), printer->address()), "Unsupported printer type: IP"},
        {printerOf(QStringLiteral("ip")), "Printer must have a valid IP address."},
        {printerOf(QStringLiteral("ethernet"), QString()), "Printer must have a valid IP address."},
        {unknownProfile, "Unknown printer capability profile: no-such-profile"},
        {printerOf(QStringLiteral("sunmi")), AbsentSunmiPrinter::message},
    };
    // Takes the place of the recorder, which would accept the print and leave the sunmi case
    // without an error.
    environment.sunmi = std::make_shared<AbsentSunmiPrinter>();
    for (const Case &c : cases)
        EXPECT_EQ(printError(*c.printer), c.message) << c.message.toStdString();
    // A connection opened by mistake might still be waiting in the event queue. Handling pending
    // events first gives it the chance to be counted before zero is expected.
    test::drainEvents();
    EXPECT_EQ(printer->connectionCount(), 0);

    // The kinds fail with their own error kinds, so callers can tell a set-up fault.
    ExtensionService service(environment);
    // printError compares texts and catches the base class, so the exact kinds need checks of
    // their own.
    EXPECT_THROW(test::runTask(service.printReceipt(*printerOf(QStringLiteral("bluetooth")), "x")),
                 UnsupportedError);
    EXPECT_THROW(test::runTask(service.printReceipt(*printerOf(QStringLiteral("ip")), "x")), ArgumentError);
    EXPECT_THROW(test::runTask(service.printReceipt(*printerOf(QStringLiteral("x")), "x")), ArgumentError);
}

TEST_F(PrinterServicesTest, UnreachableNetworkPrinterFailsNamingItsAddress) {
    // Keeps the test short, as the silent printer is tried twice and each try has to run into this
    // limit.
    environment.network.connectTimeoutMs = 500;
    const auto silent = listener(QStringLiteral("127.0.0.15"), FakePrinter::Mode::silent);
    // The same port on another loopback address has no listener: refused at once.
    const QString refused = QStringLiteral("127.0.0.16");
    // Just the common start is compared, because the text after the colon depends on the cause:
    // one address times out, the other refuses.
    for (const QString &address : {silent->address(), refused}) {
        const QString message = printError(*printerOf(QStringLiteral("ip"), address));
        EXPECT_TRUE(message.startsWith(QStringLiteral("Could not print to the printer at ") + address + ": "))
            << message.toStdString();
    }
    EXPECT_EQ(printError(*printerOf(QStringLiteral("ip"), silent->address())),
              "Could not print to the printer at 127.0.0.15: it did not answer in time");
    EXPECT_TRUE(silent->jobs().isEmpty());
}

TEST_F(PrinterServicesTest, PrinterThatHangsUpMidStreamFailsThePrint) {
    const auto printer = listener(QStringLiteral("127.0.0.17"));
    // The limit counts the preamble too: of the 65536 bytes taken, 4 are the preamble and 65532
    // belong to the receipt.
    printer->hangUpAfter(64 * 1024);
    // At 256 times the limit, data is still waiting to be sent when the printer closes the
    // connection. A small job could fit into the socket buffers and look sent before the hang-up
    // is noticed.
    const QByteArray big(16 * 1024 * 1024, 'x');
    const QString message = printError(*printerOf(QStringLiteral("ip"), printer->address()), big);
    EXPECT_TRUE(message.startsWith("Could not print to the printer at 127.0.0.17: "))
        << message.toStdString();
    ASSERT_EQ(printer->jobs().size(), 1);
    EXPECT_EQ(printer->jobs()[0].size(), 64 * 1024);

    // A printer that reads everything and then closes its end has printed.
    printer->hangUpAfter(-1);
    // With the limit lifted by -1, this job, 16 times the former 64 KiB, has to arrive whole.
    const QByteArray whole(1024 * 1024, 'y');
    EXPECT_EQ(printError(*printerOf(QStringLiteral("ip"), printer->address()), whole), QString());
    ASSERT_TRUE(test::waitFor([&] { return printer->jobs().size() == 2; }, test::kAsyncTimeoutMs));
    EXPECT_EQ(printer->jobs()[1], kPreamble + whole);
}

TEST(LocalSubnet, FirstIpv4AddressOfTheListedInterfaces) {
    struct Case {
        const char *name;
        QList<QList<QHostAddress>> interfaces;
        std::optional<QString> prefix;
    };
    const std::vector<Case> cases{
        {"IPv6 first", {addresses({"2001:db8::5", "192.168.1.20"})}, QStringLiteral("192.168.1")},
        {"loopback and link-local skipped",
         {addresses({"127.0.0.1", "::1"}), addresses({"169.254.7.8", "fe80::1"}), addresses({"10.1.2.3"})},
         QStringLiteral("10.1.2")},
        {"listing order",
         {addresses({"2001:db8::1"}), addresses({"172.16.5.9", "10.0.0.1"})},
         QStringLiteral("172.16.5")},
        {"IPv6 only", {addresses({"2001:db8::5", "fe80::2"})}, std::nullopt},
        {"no interfaces", {}, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto interfaces = c.interfaces;
        EXPECT_EQ(getLocalSubnet([interfaces] { return interfaces; }), c.prefix) << c.name;
    }
    EXPECT_EQ(getLocalSubnet({}), std::nullopt);
    // The host's own listing runs and never reports loopback as the subnet.
    EXPECT_NE(getLocalSubnet(systemNetworkInterfaces), std::optional<QString>("127.0.0"));
}

TEST_F(PrinterServicesTest, DiscoveryListsNetworkPrintersInAnswerOrderThenUsbQueues) {
    environment.interfaces = [] {
        return QList<QList<QHostAddress>>{addresses({"fe80::9", "2001:db8::5", "192.168.1.20"})};
    };
    // The answers are not in address order and one is negative: .40 becomes printer 1, .3 is left
    // out without using up a number, and .7 becomes printer 2.
    scanner->reports = {{"192.168.1.40", true}, {"192.168.1.3", false}, {"192.168.1.7", true}};
    // "is idle" is read as online and "disabled" as offline. The line with the default destination
    // adds no printer, so three lines give two queues.
    lp.setLpstat("printer Front_Desk is idle.  enabled since Mon\n"
                 "printer Kitchen disabled since Mon -\n"
                 "system default destination: Front_Desk\n");
    ExtensionService service(environment);
    const QList<std::shared_ptr<ReceiptPrinter>> printers = test::runTask(service.getPrinters());

    EXPECT_EQ(scanner->askedAddresses, subnetAddresses("192.168.1"));
    EXPECT_EQ(scanner->askedAddresses.first(), "192.168.1.1");
    EXPECT_EQ(scanner->askedAddresses.last(), "192.168.1.255");
    // The test sets neither the port nor the timeout, so these two checks pin the defaults.
    // Calling listener() would have replaced the port.
    EXPECT_EQ(scanner->askedPort, 9100);
    EXPECT_EQ(scanner->askedTimeout, 3000);

    ASSERT_EQ(printers.size(), 4);
    // A dash stands for an unset field, so a field that is set to empty text shows up as a
    // difference.
    const auto fields = [](const ReceiptPrinter &p) {
        return QStringList{p.description.value_or("-"), p.type.value_or("-"), p.address.value_or("-"),
                           p.status.value_or("-"), p.guid.value_or("-")};
    };
    EXPECT_EQ(fields(*printers[0]), (QStringList{"Ethernet Printer 1", "ip", "192.168.1.40", "online", "-"}));
    EXPECT_EQ(fields(*printers[1]), (QStringList{"Ethernet Printer 2", "ip", "192.168.1.7", "online", "-"}));
    EXPECT_EQ(fields(*printers[2]), (QStringList{"Front_Desk", "usb", "-", "online", "Front_Desk"}));
    EXPECT_EQ(fields(*printers[3]), (QStringList{"Kitchen", "usb", "-", "offline", "Kitchen"}));
    // Not a Sunmi device: the built-in printer service is never asked.
    EXPECT_TRUE(sunmi->calls.isEmpty());

    // Without an IPv4 address nothing is scanned and only the USB queues are listed.
    environment.interfaces = [] { return QList<QList<QHostAddress>>{addresses({"2001:db8::5"})}; };
    // The service was made before the interfaces were replaced, so a count of zero also requires
    // that it reads the environment on each call and does not keep the first list.
    scanner->scans = 0;
    const QList<std::shared_ptr<ReceiptPrinter>> usbOnly = test::runTask(service.getPrinters());
    EXPECT_EQ(scanner->scans, 0);
    ASSERT_EQ(usbOnly.size(), 2);
    EXPECT_EQ(usbOnly[0]->type, "usb");
}

TEST_F(PrinterServicesTest, BuiltInPrinterOnlyOnASunmiDeviceAndItsFailuresAreIgnored) {
    // The brand is compared exactly, so "Sunmi" in mixed case is refused too. The lists can be
    // expected empty because the fixture offers neither an interface nor a USB queue by default.
    for (const char *brand : {"", "Sunmi", "LENOVO"}) {
        environment.deviceBrand = QString::fromLatin1(brand);
        ExtensionService service(environment);
        EXPECT_TRUE(test::runTask(service.getPrinters()).isEmpty()) << brand;
    }
    EXPECT_TRUE(sunmi->calls.isEmpty());

    environment.deviceBrand = QStringLiteral("SUNMI");
    ExtensionService service(environment);
    const QList<std::shared_ptr<ReceiptPrinter>> found = test::runTask(service.getPrinters());
    ASSERT_EQ(found.size(), 1);
    // The service has to be bound before it can be asked for the serial number, so the order is
    // part of the check.
    EXPECT_EQ(sunmi->calls, (QStringList{"bind", "serialNumber"}));
    EXPECT_EQ(found[0]->description, "Sunmi Printer");
    EXPECT_EQ(found[0]->type, "sunmi");
    EXPECT_EQ(found[0]->status, "online");
    EXPECT_EQ(found[0]->serialNumber, "SN-0042");
    EXPECT_EQ(found[0]->address, std::nullopt);
    EXPECT_EQ(found[0]->guid, std::nullopt);

    // A missing serial number ends up on the record as empty text, not as an unset field.
    sunmi->serial.reset();
    EXPECT_EQ(test::runTask(service.getPrinters()).at(0)->serialNumber, "");

    // A service that cannot be bound costs the built-in printer only.
    sunmi->failBind = true;
    // Gives discovery another printer to return, so the result tells a failed bind that was passed
    // over from a list that was lost with it.
    lp.setLpstat("printer Front_Desk is idle.  enabled since Mon\n");
    const QList<std::shared_ptr<ReceiptPrinter>> rest = test::runTask(service.getPrinters());
    ASSERT_EQ(rest.size(), 1);
    EXPECT_EQ(rest[0]->description, "Front_Desk");

    // Drops the calls left by the discoveries, so the print is compared alone. failBind is still
    // set, and the print succeeds because it does not call bind.
    sunmi->calls.clear();
    test::runTask(service.printReceipt(*printerOf(QStringLiteral("sunmi")), everyByte()));
    // The data has to go out between entering and leaving the transaction, after the printer was
    // initialised.
    EXPECT_EQ(sunmi->calls, (QStringList{"initPrinter", "enter:1", "sendRawData", "exit:1"}));
    EXPECT_EQ(sunmi->raw, everyByte());
}

TEST_F(PrinterServicesTest, NetworkOrUsbFailureFailsTheWholeDiscovery) {
    environment.interfaces = [] { return QList<QList<QHostAddress>>{addresses({"192.168.1.20"})}; };
    ExtensionService service(environment);
    // A failing scan is treated differently from a failing built-in printer: the error reaches the
    // caller and no partial list is returned.
    scanner->fail = true;
    EXPECT_THROW(test::runTask(service.getPrinters()), NetworkError);
    // With the scan working again, the failures that follow can come from the USB side alone.
    scanner->fail = false;

    // The host answers something other than a list of printer maps.
    const MethodChannel channel(QString::fromLatin1(channels::usb), messenger);
    // Three wrong shapes, each sent as a successful answer: plain text, a list holding text, and a
    // list holding a map whose status is a number. The decoding has to refuse them.
    for (const QVariant &answer :
         {QVariant(QStringLiteral("Front_Desk")), QVariant(QVariantList{QStringLiteral("Front_Desk")}),
          QVariant(QVariantList{QVariantMap{{"status", 1}}})}) {
        // Takes over from the bridge's handler, as it is set on the same channel name and
        // messenger. The answer is captured by value because the loop variable does not outlive
        // its round.
        channel.setMethodCallHandler(
            [answer](const MethodCall &, MethodResult result) { result.success(answer); });
        EXPECT_THROW(test::runTask(service.getPrinters()), TypeError) << answer.typeName();
    }
    channel.setMethodCallHandler(
        [](const MethodCall &, MethodResult result) { result.error("UNAVAILABLE", "no cups"); });
    // Written as a try block because the text is checked as well as the throw; ADD_FAILURE covers
    // the path on which nothing is thrown.
    try {
        test::runTask(service.getPrinters());
        ADD_FAILURE() << "an error answer was taken for printers";
    } catch (const Error &error) {
        EXPECT_EQ(error.message(), "USB printer channel, getPrinters: UNAVAILABLE, no cups");
    }
    // An empty handler leaves nobody to answer the channel. That must be an error too, and not be
    // read as a computer without printers.
    channel.setMethodCallHandler({});
    EXPECT_THROW(test::runTask(service.getPrinters()), Error);
}

TEST_F(PrinterServicesTest, UsbPrintsGoToTheQueueNamedByTheDescription) {
    ExtensionService service(environment);
    auto printer = printerOf(QStringLiteral("usb"), std::nullopt, QStringLiteral("Front_Desk"));
    // Differs from the description, so the job shows which of the two fields picks the queue.
    printer->guid = QStringLiteral("some-other-queue");
    test::runTask(service.printReceipt(*printer, everyByte()));
    ASSERT_TRUE(test::waitFor([&] { return lp.jobs().size() == 1; }, test::kAsyncTimeoutMs));
    const test::FakeLp::Job job = lp.jobs().first();
    // The third argument is counted but not compared; the option and the queue name are what this
    // test is about.
    ASSERT_EQ(job.arguments.size(), 3);
    EXPECT_EQ(job.arguments[0], "-P");
    EXPECT_EQ(job.arguments[1], "Front_Desk");
    EXPECT_EQ(job.data, everyByte()); // no network preamble

    // No description: the host refuses and the print fails in the shop's words; its answer is
    // logged.
    test::LogCapture log;
    EXPECT_EQ(printError(*printerOf(QStringLiteral("usb"))),
              "The computer does not know this USB printer. Connect it again under Connect Hardware.");
    EXPECT_TRUE(log.lines().contains(
        "USB printer channel, printReceipt: INVALID_ARGUMENTS, Missing printerId or commands"));
    bridge.finishRunning();
}

TEST(SubnetScan, ProbesTheGivenLoopbackRangeAtOnce) {
    // Two printers and a silent one on loopback addresses of one port; the rest of 127.0.0.x refuses.
    FakePrinter seven(QStringLiteral("127.0.0.7"));
    // Checked before the port is used, since the other two listeners must bind the very same
    // number.
    ASSERT_TRUE(seven.listening());
    const quint16 port = seven.port();
    FakePrinter forty(QStringLiteral("127.0.0.40"), port);
    FakePrinter silent(QStringLiteral("127.0.0.9"), port, FakePrinter::Mode::silent);
    ASSERT_TRUE(forty.listening() && silent.listening());

    TcpSubnetScanner scanner;
    const QList<ScanReport> reports = test::runTask(scanner.scan(subnetAddresses("127.0.0"), port, 1000, nullptr));
    // One report for each address from .1 to .255: refused and silent addresses are listed too,
    // with answered set to false.
    ASSERT_EQ(reports.size(), 255);
    QSet<QString> reported;
    QStringList answered;
    for (const ScanReport &report : reports) {
        reported.insert(report.address);
        if (report.answered)
            answered.append(report.address);
    }
    // Together with the count above this proves one report per address, as a duplicate among 255
    // reports would leave fewer than 255 distinct addresses.
    EXPECT_EQ(reported.size(), 255);
    answered.sort();
    EXPECT_EQ(answered, (QStringList{"127.0.0.40", "127.0.0.7"}));
    EXPECT_TRUE(test::runTask(scanner.scan({}, port, 1000, nullptr)).isEmpty());

    // Through the network service: named in the order of the answers.
    NetworkPrinterSettings settings;
    // The fakes listen on a port the system chose, so the default one has to be replaced.
    settings.port = port;
    settings.scanTimeoutMs = 1000;
    const EthernetService ethernet(settings, scanner);
    const QList<std::shared_ptr<ReceiptPrinter>> printers = test::runTask(ethernet.getPrinters("127.0.0"));
    ASSERT_EQ(printers.size(), 2);
    EXPECT_EQ(printers[0]->description, "Ethernet Printer 1");
    EXPECT_EQ(printers[1]->description, "Ethernet Printer 2");
    // Compared as sets, because either printer may answer first and become number 1.
    EXPECT_EQ((QSet<QString>{*printers[0]->address, *printers[1]->address}),
              (QSet<QString>{"127.0.0.7", "127.0.0.40"}));
}
