// The payment-complete dialog: titles and amounts by transaction kind, the actions a user with
// "Allow Reprint" sees, the automatic receipt or drawer kick at opening, the sign-out timers with
// their rings, and "Done" for a cancelled sale.
#include "blocs/sale_ledger.h"
#include "payment_fixture.h"
#include "platform/durations.h"
#include "printing/cash_drawer.h"
#include "support/wait.h"
#include "sync/cloud_sync_utility.h"

#include <QLabel>
#include <QTest>
#include <optional>

using namespace vantro;

namespace {

// The drawer pulse that ends a receipt asking for the kick.
const QByteArray kDrawerPulse("\x1bp\x00\x32\x32", 5);

class PaymentCompleteTest : public test::PaymentFixture {
protected:
    TillPaymentCompleteScreen &open(std::shared_ptr<Basket> basket, bool reversed = false) {
        modalDone = false;
        fireAndForget(
            [](PaymentCompleteTest *self, std::shared_ptr<Basket> basket, bool reversed) -> QCoro::Task<> {
                co_await showPaymentCompleteModal(*self->context, std::move(basket), false, reversed);
                self->modalDone = true;
            }(this, std::move(basket), reversed));
        auto *screen = completeScreen();
        EXPECT_NE(screen, nullptr);
        return *screen;
    }
    static QString text(QWidget &screen, const char *name) {
        auto *label = screen.findChild<QLabel *>(QLatin1String(name));
        return label && label->isVisibleTo(&screen) ? label->text() : QStringLiteral("<hidden>");
    }
    std::shared_ptr<Basket> finished(qint64 status, std::optional<double> excl, double incl,
                                     double change = 0) {
        auto sale = storeSale(incl);
        sale->status = status;
        sale->excl = excl;
        sale->tenderTotal = incl - change;
        sale->tenderChange = change;
        sale->save();
        return sale;
    }
    std::shared_ptr<Tender> addTender(const QString &title, double amount, bool atBackEnd = false) {
        auto tender = test::makeRecord<Tender>([&](Tender &t) {
            t.guid = QStringLiteral("t-") + title + QString::number(amount);
            t.basketGuid = QStringLiteral("b-1");
            t.title = title;
            t.amount = amount;
            if (atBackEnd) {
                t.createdAt = QDateTime::currentDateTime();
                t.isSynced = t.isUploaded = true;
            }
        });
        box<Tender>(QStringLiteral("tenderBox")).add(tender);
        return tender;
    }
};

struct TitleCase {
    const char *name;
    qint64 status;
    std::optional<double> excl;
    double incl;
    bool reversed;
    const char *title;
    const char *amount;
    bool showsChange;
};

class CompleteTitleTest : public PaymentCompleteTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(CompleteTitleTest, ShowsTheResultOfTheTransaction) {
    const TitleCase &c = GetParam();
    auto &screen = open(finished(c.status, c.excl, c.incl, -5), c.reversed);
    EXPECT_EQ(text(screen, "resultTitle"), QString::fromLatin1(c.title));
    EXPECT_EQ(text(screen, "resultAmount"), QString::fromLatin1(c.amount));
    EXPECT_EQ(text(screen, "changeDue"), c.showsChange ? QStringLiteral("5.00") : QStringLiteral("<hidden>"));
    EXPECT_EQ(screen.findChild<QWidget *>(QStringLiteral("resultIcon"))->property("iconName").toString(),
              c.reversed ? QStringLiteral("warningTriangle") : QStringLiteral("doubleTick"));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CompleteTitleTest,
    ::testing::Values(TitleCase{"sale", 3, 80, 92, false, "Sale Complete", "92.00", true},
                      TitleCase{"refund", 3, -50, -57.5, false, "Refund Complete", "-57.50", true},
                      TitleCase{"zeroExcl", 3, 0, 12, false, "<hidden>", "12.00", true},
                      TitleCase{"emptyExcl", 3, std::nullopt, 12, false, "<hidden>", "12.00", true},
                      // A refund whose payments were reversed: the flag, not the amounts, tells.
                      TitleCase{"reversedRefund", 1, -50, -50, true, "Cancelled", "0.00", true},
                      TitleCase{"accountPayment", 5, 40, 40, false, "Account Payment Complete", "40.00",
                                false},
                      TitleCase{"payout", 6, 25, 25, false, "Complete", "25.00", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PaymentCompleteTest, ReprintActionsFollowThePermissionAndThePrinters) {
    // A technician holds every permission.
    auto user = box<User>(QStringLiteral("userBox")).values().front();
    user->technician = true;
    user->save();
    auto &plain = open(finished(3, 80, 92));
    EXPECT_NE(plain.findChild<QWidget *>(QStringLiteral("reprintReceipt")), nullptr);
    EXPECT_NE(plain.findChild<QWidget *>(QStringLiteral("emailReceipt")), nullptr);
    EXPECT_EQ(plain.findChild<QWidget *>(QStringLiteral("reprintKitchenOrder")), nullptr);
    plain.findChild<QAbstractButton *>(QStringLiteral("doneButton"))->click();
    TRY_VERIFY_WITH_TIMEOUT(modalDone, 10000);

    storePrinter(QStringLiteral("Front"), QStringLiteral("127.0.0.1"));
    auto &withPrinter = open(finished(3, 80, 92));
    EXPECT_NE(withPrinter.findChild<QWidget *>(QStringLiteral("reprintKitchenOrder")), nullptr);
    withPrinter.findChild<QAbstractButton *>(QStringLiteral("reprintReceipt"))->click();
    TRY_COMPARE_WITH_TIMEOUT(printer.jobs().size(), 1, 15000);
    EXPECT_TRUE(printer.jobs().front().contains("TAX INVOICE"));
    EXPECT_FALSE(printer.jobs().front().endsWith(kDrawerPulse)); // a reprint never opens the drawer
}

// A burst of presses on Reprint Receipt prints the set once on every printer: the second tap comes
// while the first reprint runs, a third and a double click after it has ended but within the settle
// time; each is refused with a notice. A press after the settle time prints the set again.
TEST_F(PaymentCompleteTest, ABurstOfPressesOnReprintPrintsOneSetPerPrinter) {
    auto user = box<User>(QStringLiteral("userBox")).values().front();
    user->technician = true;
    user->save();
    storePrinter(QStringLiteral("Front"), QStringLiteral("127.0.0.1"));
    test::FakePrinter back(QStringLiteral("127.0.0.2"), printer.port());
    ASSERT_TRUE(back.listening());
    storePrinter(QStringLiteral("Back"), QStringLiteral("127.0.0.2"));
    auto &screen = open(finished(3, 80, 92));
    QPointer<TillPaymentCompleteScreen> alive(&screen);
    const auto button = [&]() -> QAbstractButton * {
        return alive ? alive->findChild<QAbstractButton *>(QStringLiteral("reprintReceipt")) : nullptr;
    };
    ASSERT_NE(button(), nullptr);
    // The settle time outlasts the burst however slow the machine: 15 seconds.
    std::optional<ScopedDurationScale> slowSettle(std::in_place, 10.0);
    sink.toasts.clear();
    QTest::mouseClick(button(), Qt::LeftButton);
    QTest::mouseClick(button(), Qt::LeftButton);
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, QStringLiteral("Printing"));
    TRY_VERIFY_WITH_TIMEOUT(alive && !alive->isReprinting(), 15000);
    TRY_VERIFY_WITH_TIMEOUT(printer.jobs().size() == 1 && back.jobs().size() == 1, 15000);

    // Each printer has its set; a third tap and a double click print nothing more (the double
    // click's second press comes as a double-click event, which the button takes for no press).
    EXPECT_FALSE(alive->takesReprint());
    QTest::mouseClick(button(), Qt::LeftButton);
    QTest::mouseClick(button(), Qt::LeftButton);
    QTest::mouseDClick(button(), Qt::LeftButton);
    QTest::mouseRelease(button(), Qt::LeftButton);
    EXPECT_FALSE(alive->isReprinting());
    QTest::qWait(200); // the turns on which a second set would go out
    EXPECT_EQ(printer.connectionCount(), 1);
    EXPECT_EQ(back.connectionCount(), 1);
    EXPECT_EQ(sink.toasts.size(), 3u);

    // After the settle time the next press prints once more on each printer.
    slowSettle.reset();
    const ScopedDurationScale quickSettle(0.01);
    TRY_VERIFY_WITH_TIMEOUT(alive && alive->takesReprint(), 15000);
    QTest::mouseClick(button(), Qt::LeftButton);
    TRY_VERIFY_WITH_TIMEOUT(alive && !alive->isReprinting(), 15000);
    TRY_VERIFY_WITH_TIMEOUT(printer.jobs().size() == 2 && back.jobs().size() == 2, 15000);
    EXPECT_EQ(printer.connectionCount(), 2);
    EXPECT_EQ(back.connectionCount(), 2);
    EXPECT_EQ(sink.toasts.size(), 3u);
    alive->findChild<QAbstractButton *>(QStringLiteral("doneButton"))->click();
    TRY_VERIFY_WITH_TIMEOUT(modalDone, 10000);
}

TEST_F(PaymentCompleteTest, WithoutReprintOnlyTheResultAndDoneAreShown) {
    auto &screen = open(finished(3, 80, 92));
    EXPECT_EQ(screen.findChild<QWidget *>(QStringLiteral("reprintReceipt")), nullptr);
    EXPECT_EQ(screen.findChild<QWidget *>(QStringLiteral("emailReceipt")), nullptr);
    EXPECT_NE(screen.findChild<QWidget *>(QStringLiteral("doneButton")), nullptr);
}

TEST_F(PaymentCompleteTest, AutomaticPrintingCarriesTheDrawerKickOnlyWithCash) {
    storePrinter(QStringLiteral("Front"), QStringLiteral("127.0.0.1"));
    setSetting(QStringLiteral("auto_print_receipts"), QStringLiteral("1"));
    setSetting(QStringLiteral("auto_open_cash_drawer"), QStringLiteral("1"));
    auto sale = finished(3, 80, 92);
    addTender(QStringLiteral("Cash"), 92);
    open(sale);
    TRY_COMPARE_WITH_TIMEOUT(printer.jobs().size(), 1, 15000);
    EXPECT_TRUE(printer.jobs().front().endsWith(kDrawerPulse));
    EXPECT_EQ(printer.connectionCount(), 1); // no separate drawer command
}

TEST_F(PaymentCompleteTest, TheDrawerOpensAloneOnlyForCashOrChange) {
    storePrinter(QStringLiteral("Front"), QStringLiteral("127.0.0.1"));
    setSetting(QStringLiteral("auto_open_cash_drawer"), QStringLiteral("1"));
    auto sale = finished(3, 80, 92);
    addTender(QStringLiteral("Card"), 92);
    auto &byCard = open(sale);
    byCard.findChild<QAbstractButton *>(QStringLiteral("doneButton"))->click();
    TRY_VERIFY_WITH_TIMEOUT(modalDone, 10000);
    addTender(QStringLiteral("Change"), -8);
    open(sale);
    TRY_COMPARE_WITH_TIMEOUT(printer.jobs().size(), 1, 15000);
    // The connection's preamble, then the kick alone.
    EXPECT_TRUE(printer.jobs().front().endsWith(openCashDrawer()));
    EXPECT_EQ(printer.jobs().front().size(), openCashDrawer().size() + 4);
}

TEST_F(PaymentCompleteTest, TheFiveSecondSignOutBeatsTheFiveMinuteOne) {
    ScopedDurationScale fast(0.01);
    setSetting(QStringLiteral("sign_out_after_5_min"), QStringLiteral("1"));
    setSetting(QStringLiteral("sign_out_after_5_sec"), QStringLiteral("1"));
    auto &screen = open(finished(3, 80, 92));
    EXPECT_EQ(screen.signOutTimerMs(), 50);
    auto *shortRing = screen.findChild<CountdownRing *>(QStringLiteral("signOutRing5s"));
    auto *longRing = screen.findChild<CountdownRing *>(QStringLiteral("signOutRing300s"));
    ASSERT_NE(shortRing, nullptr);
    ASSERT_NE(longRing, nullptr);
    EXPECT_GE(longRing->remainingSeconds(), 290); // counts down from 300 over three scaled seconds
    TRY_COMPARE_WITH_TIMEOUT(topRoute(), QStringLiteral("/sign-out"), 15000);
    EXPECT_TRUE(modalDone);
}

TEST_F(PaymentCompleteTest, TheFiveMinuteSignOutAloneAndDoneCancelsIt) {
    ScopedDurationScale fast(0.01);
    setSetting(QStringLiteral("sign_out_after_5_min"), QStringLiteral("1"));
    auto &screen = open(finished(3, 80, 92));
    EXPECT_EQ(screen.signOutTimerMs(), 3000);
    EXPECT_EQ(screen.findChild<CountdownRing *>(QStringLiteral("signOutRing5s")), nullptr);
    screen.findChild<QAbstractButton *>(QStringLiteral("doneButton"))->click();
    TRY_VERIFY_WITH_TIMEOUT(modalDone, 10000);
    QTest::qWait(3500);
    EXPECT_EQ(topRoute(), QStringLiteral("/host"));
}

// The cancelled sale's tenders go: those the back end never had at once, those it holds once it
// has taken their removal. A refused removal keeps its tender, counted nowhere, until an upload
// pass gets it through.
TEST_F(PaymentCompleteTest, DoneOnACancelledSaleDeletesItsTendersHereAndAtTheBackEnd) {
    auto sale = finished(1, 80, 92);
    addTender(QStringLiteral("Cash"), 92);
    addTender(QStringLiteral("Cash"), -92);
    auto refused = addTender(QStringLiteral("Card"), 50, true);
    auto accepted = addTender(QStringLiteral("Card"), -50, true);
    backend.failWith("DELETE", "/tenders", test::Answer::json(500, "{}"), 1);
    auto &screen = open(sale, true);
    screen.findChild<QAbstractButton *>(QStringLiteral("doneButton"))->click();
    TRY_VERIFY_WITH_TIMEOUT(modalDone, 15000);
    const auto deletes = backend.requests("DELETE", "/tenders");
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_EQ(deletes[0].formValue("guid"), *refused->guid);
    EXPECT_EQ(deletes[1].formValue("guid"), *accepted->guid);
    EXPECT_FALSE(accepted->isInBox());
    // The refused removal stays marked, shown and counted nowhere.
    ASSERT_TRUE(refused->isInBox());
    EXPECT_TRUE(refused->deletedAt.has_value());
    EXPECT_TRUE(SaleLedger(*registry).tendersOf(QStringLiteral("b-1")).empty());
    EXPECT_EQ(SaleLedger(*registry).paidCents(QStringLiteral("b-1")), 0);
    // The next upload pass removes it at the back end and then here.
    CloudSyncUtility pass(*registry);
    test::runTask(pass.syncAllData());
    TRY_VERIFY_WITH_TIMEOUT(!refused->isInBox(), 15000);
    EXPECT_EQ(backend.requests("DELETE", "/tenders").size(), 3u);
    EXPECT_TRUE(backend.requests("POST", "/tenders").empty());
}

} // namespace
