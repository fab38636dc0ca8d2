// The Connect Hardware section over a signed-in till's printer store: the offered rule, discovery
// through the printer facade (a scripted subnet scan, the host's USB channel), connecting and
// disconnecting, a card's settings, and the test print against printer doubles on loopback.
#include "blocs/receipt_printer_bloc.h"
#include "components/countdown_ring.h"
#include "components/record_choosers.h"
#include "models/receipt_printer.h"
#include "models/v_category.h"
#include "platform/channels/binary_messenger.h"
#include "platform/channels/method_channel.h"
#include "platform/durations.h"
#include "printing/extension_service.h"
#include "printing/printer_subnet.h"
#include "printing/subnet_scanner.h"
#include "printing/test_print.h"
#include "settings/hardware/hardware_manage_screen.h"
#include "settings_fixture.h"
#include "support/async.h"
#include "support/fake_lp.h"
#include "support/fake_printer.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/wait.h"
#include "usb_printer_bridge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

using namespace vantro;

namespace {

// Answers with the reports it is given, in their order.
class HardwareScriptedScanner final : public SubnetScanner {
public:
    QList<ScanReport> reports;
    QCoro::Task<QList<ScanReport>> scan(QStringList, quint16, int, const QObject *) override {
        co_return reports;
    }
};

// The TCP scan of the till, telling when it started and when it ended.
class ObservedTcpScanner final : public SubnetScanner {
public:
    bool started = false;
    bool ended = false;
    QList<ScanReport> reports;
    QCoro::Task<QList<ScanReport>> scan(QStringList addresses, quint16 port, int timeoutMs,
                                        const QObject *stopWith) override {
        started = true;
        QList<ScanReport> found = co_await m_tcp.scan(std::move(addresses), port, timeoutMs, stopWith);
        reports = found;
        ended = true;
        co_return found;
    }

private:
    TcpSubnetScanner m_tcp;
};

std::shared_ptr<ReceiptPrinter> printerNamed(const char *description, const char *type = "ip") {
    auto printer = std::make_shared<ReceiptPrinter>();
    printer->description = QString::fromLatin1(description);
    printer->type = QString::fromLatin1(type);
    printer->status = QStringLiteral("online");
    return printer;
}

class HardwareTest : public test::SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        environment.scanner = scanner;
        environment.interfaces = [] { return QList<QList<QHostAddress>>{}; };
        environment.network.connectTimeoutMs = 500;
        platform.printers = &environment;
        MethodChannel(QStringLiteral("vantro.usb"), messenger)
            .setMethodCallHandler([this](const MethodCall &call, const MethodResult &result) {
                if (call.method != QLatin1String("getPrinters"))
                    return result.notImplemented();
                ++usbListings;
                if (usbFails)
                    return result.error(QStringLiteral("LPSTAT_FAILED"), QStringLiteral("lpstat failed"));
                result.success(usbQueues);
            });
    }
    HardwareManageScreen &open(int width = 1400) {
        auto &screen = *show(new HardwareManageScreen(*context, [] {}), width);
        waitLoaded(screen);
        return screen;
    }
    // The screen over a till whose printers are the given environment's (the scan stays this
    // fixture's), with the USB queue "Receipt_Printer" connected: its card.
    ConnectedPrinterCard *openWithUsbQueue(PrinterEnvironment &usb) {
        usb.scanner = scanner;
        usb.interfaces = environment.interfaces;
        platform.printers = &usb;
        auto printer = printerNamed("Receipt_Printer", "usb");
        test::runTask(registry->get<ReceiptPrinterBloc>().createReceiptPrinter(printer));
        open();
        return stack.findChild<ConnectedPrinterCard *>();
    }
    void waitLoaded(HardwareManageScreen &screen) {
        ASSERT_TRUE(test::waitFor([&] { return !screen.isLoading(); }, 10000)) << "discovery never ended";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Rows added to a shown page are shown by a queued call.
        QCoreApplication::processEvents();
    }
    std::vector<std::shared_ptr<ReceiptPrinter>> stored() {
        return registry->get<ReceiptPrinterBloc>().receiptPrinterBox().values();
    }
    QStringList rowNames() {
        QStringList names;
        if (auto *table = control(QStringLiteral("VTablePrintersNetwork")))
            for (auto *label : table->findChildren<QLabel *>(QStringLiteral("printerName")))
                names << label->text();
        return names;
    }
    void connectPrinter(HardwareManageScreen &screen, std::shared_ptr<ReceiptPrinter> printer) {
        bool done = false;
        fireAndForget([](HardwareManageScreen &screen, std::shared_ptr<ReceiptPrinter> printer,
                         bool &done) -> QCoro::Task<> {
            co_await screen.connectPrinter(printer);
            done = true;
        }(screen, printer, done));
        ASSERT_TRUE(test::waitFor([&] { return done; }, 10000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Rows added to a shown page are shown by a queued call.
        QCoreApplication::processEvents();
    }

    BinaryMessenger messenger;
    std::shared_ptr<HardwareScriptedScanner> scanner = std::make_shared<HardwareScriptedScanner>();
    PrinterEnvironment environment{messenger};
    QVariantList usbQueues;
    bool usbFails = false;
    int usbListings = 0;
};

TEST_F(HardwareTest, OnlyPrintersNotConnectedAndNotBuiltInAreOffered) {
    const auto connected = printerNamed("Ethernet Printer 1");
    struct Case {
        const char *name;
        std::shared_ptr<ReceiptPrinter> discovered;
        bool offered;
    };
    const Case cases[] = {
        {"numbered like a connected one, at another address", printerNamed("Ethernet Printer 1"), false},
        {"a second network printer", printerNamed("Ethernet Printer 2"), true},
        {"the built-in printer", printerNamed("InnerPrinter", "sunmi"), false},
        {"the built-in printer in capitals", printerNamed("INNERPRINTER", "sunmi"), false},
        {"a USB queue", printerNamed("Star TSP100", "usb"), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(offeredPrinters({c.discovered}, {connected}).size(), c.offered ? 1u : 0u) << c.name;
}

TEST_F(HardwareTest, TheScanRangeSettingIsThreeNumbers) {
    const std::pair<const char *, std::optional<QString>> cases[] = {
        {"127.0.0", QStringLiteral("127.0.0")},
        {"10.1.255", QStringLiteral("10.1.255")},
        {"127.0.0.1", std::nullopt},
        {"127.0", std::nullopt},
        {"127.0.256", std::nullopt},
        {"a.b.c", std::nullopt},
        {"127..0", std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        const test::ScopedEnv range("VANTRO_PRINTER_SUBNET", text);
        EXPECT_EQ(printerSubnetFromEnvironment(), expected) << text;
    }
    const test::ScopedEnv none("VANTRO_PRINTER_SUBNET", QByteArray());
    EXPECT_EQ(printerSubnetFromEnvironment(), std::nullopt);
}

TEST_F(HardwareTest, DiscoveryListsTheAnswersInOrderThenTheUsbQueues) {
    scanner->reports = {{"127.0.0.40", true}, {"127.0.0.3", false}, {"127.0.0.7", true}};
    usbQueues = {QVariantMap{{"guid", "Star_TSP100"}, {"description", "Star TSP100"}, {"type", "usb"}}};
    HardwareManageScreen &screen = open();
    ASSERT_EQ(screen.discovered().size(), 3u);
    EXPECT_EQ(screen.discovered()[0]->address, "127.0.0.40");
    EXPECT_EQ(screen.discovered()[1]->address, "127.0.0.7");
    EXPECT_EQ(rowNames(), (QStringList{"Ethernet Printer 1", "Ethernet Printer 2", "Star TSP100"}));
    EXPECT_TRUE(control(QStringLiteral("hardwareNoPrinter"))->isVisible());

    // A failing print-queue listing fails the discovery: logged, and the list stays.
    usbFails = true;
    test::LogCapture log;
    screen.reload();
    EXPECT_TRUE(screen.isLoading());
    EXPECT_TRUE(control(QStringLiteral("hardwareSearching")));
    waitLoaded(screen);
    EXPECT_EQ(screen.discovered().size(), 3u);
    bool logged = false;
    for (const QString &line : log.lines())
        logged = logged || line.startsWith(QStringLiteral("Error getting printers: "));
    EXPECT_TRUE(logged);

    // Nothing found at all.
    usbFails = false;
    usbQueues.clear();
    scanner->reports.clear();
    screen.reload();
    waitLoaded(screen);
    EXPECT_TRUE(screen.discovered().empty());
    ASSERT_TRUE(control(QStringLiteral("hardwareNoOthers")));
    EXPECT_EQ(control<QLabel>(QStringLiteral("hardwareNoOthers"))->text(), "No Other Printers Found");
}

TEST_F(HardwareTest, ClosingThePageMidScanStopsTheScanAndTouchesTheTillNoMore) {
    // The tests' loopback range, where one printer that lets no connection through holds the scan
    // open for a minute; the till closes meanwhile, the page first, then its printer services.
    test::FakePrinter silent(QStringLiteral("127.0.0.9"), 0, test::FakePrinter::Mode::silent);
    ASSERT_TRUE(silent.listening());
    auto tcp = std::make_shared<ObservedTcpScanner>();
    auto closing = std::make_unique<PrinterEnvironment>(messenger);
    closing->scanner = tcp;
    closing->network.port = silent.port();
    closing->network.scanTimeoutMs = 60000;
    platform.printers = closing.get();
    auto *screen = show(new HardwareManageScreen(*context, [] {}));
    TRY_VERIFY(tcp->started);
    QTest::qWait(100);
    ASSERT_TRUE(screen->isLoading());
    ASSERT_FALSE(tcp->ended);

    delete screen;
    platform.printers = nullptr;
    closing.reset();
    TRY_VERIFY_WITH_TIMEOUT(tcp->ended, 10000);
    // The turns on which the discovery would have gone on to the print queues.
    QTest::qWait(100);
    EXPECT_EQ(usbListings, 0);
    EXPECT_EQ(tcp->reports.size(), 255);
    for (const ScanReport &report : tcp->reports)
        EXPECT_FALSE(report.answered) << report.address.toStdString();
}

TEST_F(HardwareTest, ConnectAndDisconnect) {
    scanner->reports = {{"127.0.0.40", true}};
    usbQueues = {QVariantMap{{"guid", "Star_TSP100"}, {"description", "Star TSP100"}, {"type", "usb"}}};
    HardwareManageScreen &screen = open();
    ASSERT_EQ(screen.discovered().size(), 2u);
    connectPrinter(screen, screen.discovered()[1]);
    connectPrinter(screen, screen.discovered()[0]);
    ASSERT_EQ(stored().size(), 2u);
    EXPECT_EQ(stored()[0]->guid, "Star_TSP100");
    const auto network = stored()[1];
    EXPECT_EQ(network->guid.value_or(QString()).size(), 36);
    EXPECT_EQ(network->charactersPerLine, 42);
    EXPECT_EQ(network->isKitchenPrinter, false);
    EXPECT_EQ(network->address, "127.0.0.40");
    EXPECT_TRUE(rowNames().isEmpty());
    EXPECT_EQ(stack.findChildren<ConnectedPrinterCard *>().size(), 2);

    for (auto *card : stack.findChildren<ConnectedPrinterCard *>())
        card->disconnectPrinter();
    ASSERT_TRUE(test::waitFor([&] { return stored().empty(); }, 10000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    ASSERT_TRUE(control(QStringLiteral("hardwareNoPrinter")));
    EXPECT_EQ(control<QLabel>(QStringLiteral("hardwareNoPrinterText"))->text(),
              "No Printer Currently Connected");
    EXPECT_FALSE(control<QLabel>(QStringLiteral("hardwareNoPrinterIcon"))->pixmap().isNull());
    EXPECT_EQ(rowNames(), (QStringList{"Ethernet Printer 1", "Star TSP100"}));
}

TEST_F(HardwareTest, ACardStaysOpenThroughItsChangesUntilItsHeaderIsTapped) {
    auto printer = printerNamed("Ethernet Printer 1");
    printer->address = QStringLiteral("127.0.0.9");
    printer->kitchenPrinterCategories = QStringList{"cat-1"};
    test::runTask(registry->get<ReceiptPrinterBloc>().createReceiptPrinter(printer));
    open();
    auto *card = stack.findChild<ConnectedPrinterCard *>();
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->isExpanded());
    auto *header = card->findChild<QWidget *>(QStringLiteral("printerCardHeader"));
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(card->isExpanded());
    EXPECT_TRUE(control(QStringLiteral("printerCardBody"))->isVisible());
    auto *chooser = card->findChild<VDropMultiCategories *>();

    // Every change rebuilds the page from the store; the card, open, and its chooser stay.
    card->choosePaperWidth(QStringLiteral("48"));
    ASSERT_TRUE(test::waitFor([&] { return stored()[0]->charactersPerLine == 48; }, 10000));
    auto *kitchen = card->findChild<QCheckBox *>(QStringLiteral("printerKitchen"));
    kitchen->setChecked(true);
    EXPECT_TRUE(control(QStringLiteral("printerKitchenCategories"))->isVisible());
    QList<std::shared_ptr<VCategory>> chosen;
    for (const char *guid : {"cat-1", "cat-2", "cat-3"}) {
        auto category = std::make_shared<VCategory>();
        category->guid = QString::fromLatin1(guid);
        chosen.append(category);
        test::runTask(
            registry->get<ReceiptPrinterBloc>().updateKitchenPrinterCategories(chosen, stored()[0]));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(stack.findChildren<ConnectedPrinterCard *>(), QList<ConnectedPrinterCard *>{card});
    EXPECT_EQ(card->findChild<VDropMultiCategories *>(), chooser);
    EXPECT_TRUE(card->isExpanded());
    EXPECT_TRUE(control(QStringLiteral("printerCardBody"))->isVisible());
    EXPECT_EQ(card->findChild<QComboBox *>(QStringLiteral("printerPaperWidth"))->currentText(), "48");
    EXPECT_EQ(stored()[0]->kitchenPrinterCategories, (QStringList{"cat-1", "cat-2", "cat-3"}));

    // Unticking hides the chooser and keeps the categories; the header closes the card.
    kitchen->setChecked(false);
    EXPECT_FALSE(control(QStringLiteral("printerKitchenCategories"))->isVisible());
    EXPECT_EQ(stored()[0]->isKitchenPrinter, false);
    EXPECT_EQ(stored()[0]->kitchenPrinterCategories, (QStringList{"cat-1", "cat-2", "cat-3"}));
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(card->isExpanded());
    EXPECT_FALSE(control(QStringLiteral("printerCardBody"))->isVisible());
}

TEST_F(HardwareTest, TheSearchCountdownIsARingOfTheRemainingSeconds) {
    // The scan is held open, so the countdown runs while the page is looked at; its ten seconds
    // last a minute here, so that a slow machine still sees it under way.
    const ScopedDurationScale slow(6.0);
    test::FakePrinter silent(QStringLiteral("127.0.0.9"), 0, test::FakePrinter::Mode::silent);
    ASSERT_TRUE(silent.listening());
    auto tcp = std::make_shared<ObservedTcpScanner>();
    environment.scanner = tcp;
    environment.network.port = silent.port();
    environment.network.scanTimeoutMs = 60000;
    auto *screen = show(new HardwareManageScreen(*context, [] {}));
    TRY_VERIFY(tcp->started);
    ASSERT_TRUE(screen->isLoading());
    auto *ring = screen->findChild<CountdownRing *>(QStringLiteral("hardwareCountdown"));
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_FALSE(control(QStringLiteral("hardwareReload"))->isVisible());
    EXPECT_GE(ring->remainingSeconds(), 1);
    EXPECT_LE(ring->remainingSeconds(), 10);
    EXPECT_EQ(screen->countdownSeconds(), ring->remainingSeconds());
    delete screen;
    TRY_VERIFY_WITH_TIMEOUT(tcp->ended, 10000);
}

TEST_F(HardwareTest, TestPrintsOrTellsWhyNot) {
    test::FakePrinter answering(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(answering.listening());
    environment.network.port = answering.port();
    auto printer = printerNamed("Ethernet Printer 1");
    printer->address = QStringLiteral("127.0.0.1");
    test::runTask(registry->get<ReceiptPrinterBloc>().createReceiptPrinter(printer));
    open();
    auto *card = stack.findChild<ConnectedPrinterCard *>();
    card->testPrint();
    ASSERT_TRUE(test::waitFor([&] { return !answering.jobs().isEmpty(); }, 10000));
    EXPECT_EQ(answering.jobs()[0], QByteArray("\x1b\x40\x1c\x2e", 4) + buildPrintTest());
    ASSERT_TRUE(test::waitFor([&] { return !card->isTesting(); }, 10000));
    EXPECT_TRUE(sink.toasts.empty());

    test::FakePrinter silent(QStringLiteral("127.0.0.1"), 0, test::FakePrinter::Mode::silent);
    ASSERT_TRUE(silent.listening());
    environment.network.port = silent.port();
    card->testPrint();
    ASSERT_TRUE(test::waitFor([&] { return !card->isTesting(); }, 10000));
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, "Test print failed");
    EXPECT_TRUE(sink.toasts[0].message.contains(QStringLiteral("127.0.0.1")))
        << sink.toasts[0].message.toStdString();
}

// The host's side of a USB queue "Receipt_Printer": a bridge that runs the given tools, on a
// channel of its own.
struct UsbQueue {
    UsbQueue(UsbPrinterBridge::LogSink log, PrintTools tools)
        : bridge(std::move(log), std::move(tools))
        , environment(messenger) {
        bridge.attach(messenger);
    }
    BinaryMessenger messenger;
    UsbPrinterBridge bridge;
    PrinterEnvironment environment;
};

// A print queue whose print system refuses the job (its scheduler stopped, the queue gone): the
// host's bridge runs lpr, which fails, and the test says so as for a network printer, in the
// shop's words.
TEST_F(HardwareTest, ATestOnAQueueTheSystemRefusesSaysSo) {
    test::FakeLp lp;
    lp.setLpr("", "lpr: The printer or class does not exist.\n", 1);
    UsbQueue usb([](const QString &) {}, lp.tools());
    ConnectedPrinterCard *card = openWithUsbQueue(usb.environment);
    card->testPrint();
    ASSERT_TRUE(test::waitFor([&] { return !card->isTesting(); }, 20000));
    ASSERT_EQ(lp.jobs().size(), 1);
    EXPECT_EQ(lp.jobs()[0].data, buildPrintTest());
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, "Test print failed");
    EXPECT_EQ(sink.toasts[0].message, "The USB printer did not take the job. Check that it is switched on and "
                                      "connected, and try again.");

    // A queue that takes the job: no toast.
    lp.setLpr("request id is Receipt_Printer-1\n", "", 0);
    card->testPrint();
    ASSERT_TRUE(test::waitFor([&] { return !card->isTesting(); }, 20000));
    EXPECT_EQ(lp.jobs().size(), 2);
    EXPECT_EQ(sink.toasts.size(), 1u);
    platform.printers = &environment;
}

// A print system that holds the job (its scheduler stopped by a signal): the test is not answered
// as printed but as not confirmed, in the shop's words, with the tool's words in the log.
TEST_F(HardwareTest, ATestTheHeldPrintSystemHasNotTakenIsNotAnsweredAsPrinted) {
    test::FakeLp lp;
    lp.setLpr("", "lpr: Error - scheduler not responding.\n", 1);
    PrintTools tools = lp.tools();
    tools.answerWaitMs = 200;
    QStringList bridgeLog;
    UsbQueue usb([&bridgeLog](const QString &line) { bridgeLog.append(line); }, tools);
    ConnectedPrinterCard *card = openWithUsbQueue(usb.environment);
    test::LogCapture log;
    lp.holdJobs();
    card->testPrint();
    ASSERT_TRUE(test::waitFor([&] { return !card->isTesting(); }, 20000));
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, "Test print failed");
    EXPECT_EQ(sink.toasts[0].message, "The computer's print system has not taken the job yet, so it may not "
                                      "print. Check the printer before printing again.");
    EXPECT_TRUE(log.lines().contains(
        "USB printer channel, printReceipt: PRINT_UNCONFIRMED, lp still running after 200 ms"));
    // The job fails later: the bridge's log says so.
    lp.release();
    ASSERT_TRUE(test::waitFor([&] { return bridgeLog.contains(QStringLiteral("❌ lp failed (1)")); }, 20000));
    EXPECT_EQ(sink.toasts.size(), 1u);
    usb.bridge.finishRunning();
    platform.printers = &environment;
}

// A print system that holds the job for good: the test is first said not to be confirmed, and once
// the bridge stops lpr at its limit (two seconds as tests have it), the shop is told that it will
// not print, in the same notice.
TEST_F(HardwareTest, ATestThePrintSystemHoldsUntilItIsStoppedSaysItWillNotPrint) {
    const ScopedDurationScale quick(0.01);
    test::FakeLp lp;
    PrintTools tools = lp.tools();
    tools.answerWaitMs = 200;
    QStringList bridgeLog;
    UsbQueue usb([&bridgeLog](const QString &line) { bridgeLog.append(line); }, tools);
    ConnectedPrinterCard *card = openWithUsbQueue(usb.environment);
    test::LogCapture log;
    lp.holdJobs();
    card->testPrint();
    ASSERT_TRUE(test::waitFor([&] { return !card->isTesting(); }, 20000));
    ASSERT_GE(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, "Test print failed");
    EXPECT_EQ(sink.toasts[0].message, "The computer's print system has not taken the job yet, so it may not "
                                      "print. Check the printer before printing again.");
    ASSERT_TRUE(test::waitFor([&] { return sink.toasts.size() == 2; }, 30000));
    EXPECT_EQ(sink.toasts[1].title, "Test print failed");
    EXPECT_EQ(sink.toasts[1].message, "The computer's print system did not take the job in time, so it was "
                                      "stopped and will not print. Check the printer and print again.");
    EXPECT_TRUE(bridgeLog.contains(QStringLiteral("❌ lp still running after 2000 ms; stopped")));
    EXPECT_TRUE(log.lines().contains(
        "USB printer channel, printOutcome: PRINT_STOPPED, lp still running after 2000 ms"));
    EXPECT_EQ(lp.jobs().size(), 1);
    platform.printers = &environment;
}

// A print system that holds its listing (lpstat never exits): the search ends at the listing's limit
// from the durations table, "Searching For Printers..." goes, Reload comes back and the shop is told
// that the search failed.
TEST_F(HardwareTest, AHeldPrintSystemEndsThePrinterSearchAsFailed) {
    const ScopedDurationScale quick(0.01);
    test::FakeLp lp;
    lp.holdJobs();
    UsbQueue usb([](const QString &) {}, lp.tools());
    usb.environment.scanner = scanner;
    usb.environment.interfaces = environment.interfaces;
    platform.printers = &usb.environment;
    auto *screen = show(new HardwareManageScreen(*context, [] {}));
    TRY_VERIFY(!lp.lpstatLocale().isEmpty());
    EXPECT_TRUE(screen->isLoading());
    EXPECT_TRUE(control(QStringLiteral("hardwareSearching")));
    waitLoaded(*screen);
    EXPECT_FALSE(control(QStringLiteral("hardwareSearching")));
    EXPECT_TRUE(control(QStringLiteral("hardwareReload"))->isVisible());
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, "Printer search failed");
    EXPECT_EQ(sink.toasts[0].message, "The computer's print system did not list its USB printers in time. "
                                      "Check that it is running, and search again.");
    platform.printers = &environment;
}

} // namespace
