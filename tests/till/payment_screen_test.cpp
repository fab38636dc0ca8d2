// The payment dialog and its payment attempts: pre-fills and labels, cash with and without change,
// split and part payments, account charges against the credit limit, the card terminal's
// approvals, declines and refunds, the reversal after a failed upload, and leaving the dialog.
#include "blocs/doc_numbers.h"
#include "blocs/local_config_bloc.h"
#include "blocs/tender_bloc.h"
#include "blocs/sale_ledger.h"
#include "cardterminal/approval_advices.h"
#include "cardterminal/nueft_bloc.h"
#include "payment_fixture.h"
#include "support/backend_data.h"
#include "support/file_size_limit.h"
#include "support/log_capture.h"
#include "support/wait.h"
#include "sync/cloud_sync_utility.h"

#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <optional>

using namespace vantro;

namespace {

class PaymentScreenTest : public test::PaymentFixture {
protected:
    QString labelText(TillPaymentScreen &screen, const char *name) {
        auto *label = screen.findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
    // An open sale on the customer's account.
    std::shared_ptr<Basket> saleOf(const QString &customerGuid, double incl) {
        auto sale = storeSale(incl);
        sale->communityGuid = customerGuid;
        sale->save();
        return sale;
    }
    std::vector<std::shared_ptr<Advise>> advices() {
        return box<Advise>(QStringLiteral("adviseBox")).values();
    }
    // The advices queued for the RRN (every one when empty), as "Final" or "Reverse".
    QStringList advicesFor(const QString &rrn = {}) {
        QStringList kinds;
        for (const auto &advice : advices()) {
            const QString xml = advice->xml;
            if (!rrn.isEmpty() && !xml.contains(QStringLiteral("<RRN>") + rrn + QStringLiteral("</RRN>")))
                continue;
            kinds << (xml.contains(QStringLiteral(">Reverse<")) ? QStringLiteral("Reverse")
                                                                : QStringLiteral("Final"));
        }
        return kinds;
    }
};

TEST_F(PaymentScreenTest, PrefillsOfferWhatIsStillDueAndLabelTheButton) {
    auto &screen = openPayment(storeSale(100));
    EXPECT_EQ(screen.mainButtonLabel(), QStringLiteral("Pay 0.00 of 100.00"));
    choose(screen, QStringLiteral("Cash"));
    EXPECT_EQ(field(screen, QStringLiteral("Cash"))->text(), QStringLiteral("100.00"));
    choose(screen, QStringLiteral("Card"));
    EXPECT_EQ(field(screen, QStringLiteral("Card"))->text(), QStringLiteral("0.00"));
    EXPECT_EQ(screen.mainButtonLabel(), QStringLiteral("Complete Sale"));
    screen.findChildren<QAbstractButton *>(QStringLiteral("removeTender")).back()->click();
    field(screen, QStringLiteral("Cash"))->setText(QStringLiteral("40"));
    EXPECT_EQ(screen.mainButtonLabel(), QStringLiteral("Pay 40.00 of 100.00"));
    EXPECT_DOUBLE_EQ(screen.payment().basket()->tenderTotal.value_or(0), 40.0);
    // Choosing a selected tile again removes it.
    tile(screen, QStringLiteral("Cash"))->click();
    EXPECT_TRUE(screen.selectedTenderTypes().empty());
}

// A window made narrower while the payment is open takes the card with it: it stays whole inside
// the window, 30 narrower than it once the window is below the card's 900.
TEST_F(PaymentScreenTest, TheCardFollowsAWindowMadeNarrower) {
    stack.resize(1440, 860);
    QCoreApplication::processEvents();
    auto &screen = openPayment(storeSale(100));
    QPointer<TillPaymentScreen> card(&screen);
    DialogLayer *layer = topDialog(host);
    ASSERT_NE(layer, nullptr);
    for (const int width : {1440, 960, 560}) {
        SCOPED_TRACE(width);
        stack.resize(width, 860);
        TRY_VERIFY(card && layer->width() == width && card->width() == std::min(width - 30, 900) &&
                   card->geometry().left() >= 0 && card->geometry().right() < width);
    }
}

TEST_F(PaymentScreenTest, RefundsAndZeroSalesUseTheRefundLabels) {
    auto refund = storeSale(-50);
    auto &screen = openPayment(refund);
    choose(screen, QStringLiteral("Cash"));
    EXPECT_EQ(field(screen, QStringLiteral("Cash"))->text(), QStringLiteral("-50.00"));
    EXPECT_EQ(screen.mainButtonLabel(), QStringLiteral("Complete Refund"));
    field(screen, QStringLiteral("Cash"))->setText(QStringLiteral("-60"));
    EXPECT_EQ(screen.mainButtonLabel(), QStringLiteral("Refund -60.00 of -50.00"));
}

// A refund owes all it pays out until something is paid out: its paid block shows what is still
// outstanding, never the refund's total as change.
TEST_F(PaymentScreenTest, ARefundShowsNoChangeBeforeAnythingIsPaidOut) {
    auto refund = storeSale(-23.40);
    auto &screen = openPayment(refund);
    choose(screen, QStringLiteral("Cash"));
    EXPECT_EQ(labelText(screen, "totalPaidValue"), QStringLiteral("0.00"));
    EXPECT_EQ(labelText(screen, "outstandingLabel"), QStringLiteral("Amount Outstanding"));
    EXPECT_EQ(labelText(screen, "outstandingValue"), QStringLiteral("-23.40"));
    // A sale part paid shows what it still owes, as before.
    test::finishOpenDialogs();
    refund->remove();
    auto sale = storeSale(20);
    auto &paying = openPayment(sale);
    choose(paying, QStringLiteral("Card"), QStringLiteral("12"));
    pay(paying);
    EXPECT_EQ(labelText(paying, "outstandingLabel"), QStringLiteral("Amount Outstanding"));
    EXPECT_EQ(labelText(paying, "outstandingValue"), QStringLiteral("8.00"));
}

// The refund of an 18.00 sale whose line was set to return 50 of the 1 sold pays out nothing: no
// tender is taken and the refund stays open.
TEST_F(PaymentScreenTest, ARefundThatReturnsMoreThanWasSoldPaysOutNothing) {
    auto sold = makeRecord<Basket>([](Basket &b) {
        b.guid = QStringLiteral("sold-1");
        b.status = 3;
        b.incl = 18.0;
    });
    box<Basket>(QStringLiteral("basketBox")).add(sold);
    const auto lineOf = [this](const QString &basket, double qty) {
        box<BasketLine>(QStringLiteral("basketLineBox")).add(makeRecord<BasketLine>([&](BasketLine &l) {
            l.guid = basket + QStringLiteral("-line");
            l.basketGuid = basket;
            l.lineNumber = 1;
            l.productGuid = QStringLiteral("p-muffin");
            l.qty = qty;
            l.sell = 18.0;
        }));
    };
    lineOf(QStringLiteral("sold-1"), 1);
    auto refund = storeSale(-900);
    refund->originalGuid = QStringLiteral("sold-1");
    refund->save();
    lineOf(QStringLiteral("b-1"), -50);

    auto &screen = openPayment(refund);
    choose(screen, QStringLiteral("Cash"));
    pay(screen);
    ASSERT_FALSE(sink.toasts.empty());
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Refund Exceeds the Sale"));
    EXPECT_EQ(
        sink.toasts.back().message,
        QStringLiteral("A refund can return at most 1 of line 1, as much as was sold and not yet refunded."));
    EXPECT_TRUE(box<Tender>(QStringLiteral("tenderBox")).isEmpty());
    EXPECT_EQ(refund->status, 1);
    EXPECT_EQ(completions, 0);
}

// The disk fills while an online sale goes out: the back end has the sale, but the till cannot
// store its marks any more. The sale still ends complete, and the screen says it was not all stored.
TEST_F(PaymentScreenTest, ASaleCompletedOnAFullDiskSaysItWasNotAllStored) {
    auto sale = storeSale(100);
    std::optional<test::FileSizeLimit> full;
    backend.route("POST", "/baskets", [&full](const test::RecordedRequest &request) {
        full.emplace(rlim_t(1));
        return test::recordAnswer(201, request.formValue(QStringLiteral("guid")), "created");
    });
    auto &screen = openPayment(sale);
    choose(screen, QStringLiteral("Cash"), QStringLiteral("100"));
    pay(screen);
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    full.reset();
    EXPECT_EQ(backend.requests("POST", "/baskets").size(), 1u);
    EXPECT_TRUE(toastTitles().contains(QStringLiteral("Sale Not Stored")))
        << toastTitles().join(u',').toStdString();
    const auto notice = std::find_if(sink.toasts.begin(), sink.toasts.end(), [](const Toast &toast) {
        return toast.title == QStringLiteral("Sale Not Stored");
    });
    ASSERT_NE(notice, sink.toasts.end());
    EXPECT_TRUE(notice->message.contains(QStringLiteral("File too large"))) << notice->message.toStdString();
    // What the box holds is what memory shows: the sale complete, its marks not stored.
    EXPECT_EQ(sale->status, 3);
    EXPECT_FALSE(sale->isSynced);
}

// The tender cannot be written (a full disk): the cashier is told that the payment was not stored
// on this till, in the words of the till's other failed writes, and the log names the local write,
// not the back end.
TEST_F(PaymentScreenTest, ATenderTheTillCannotStoreSaysSoInTheWordsOfALocalWrite) {
    test::LogCapture log;
    auto sale = storeSale(100);
    auto &screen = openPayment(sale);
    choose(screen, QStringLiteral("Cash"), QStringLiteral("100"));
    {
        test::FileSizeLimit full(rlim_t(1));
        pay(screen);
        TRY_VERIFY_WITH_TIMEOUT(toastTitles().contains(QStringLiteral("Payment Not Stored")), 15000);
    }
    const auto notice = std::find_if(sink.toasts.begin(), sink.toasts.end(), [](const Toast &toast) {
        return toast.title == QStringLiteral("Payment Not Stored");
    });
    ASSERT_NE(notice, sink.toasts.end());
    EXPECT_TRUE(
        notice->message.startsWith(QStringLiteral("The payment was not stored: this till could not store")))
        << notice->message.toStdString();
    EXPECT_TRUE(notice->message.contains(QStringLiteral("File too large"))) << notice->message.toStdString();
    EXPECT_FALSE(toastTitles().contains(QStringLiteral("Error Processing Transaction")));
    const QString logged = log.lines().join(u'\n');
    EXPECT_TRUE(
        logged.contains(QStringLiteral("The payment could not be stored on this till (local write failed)")))
        << logged.toStdString();
    EXPECT_FALSE(logged.contains(QStringLiteral("cloud"))) << logged.toStdString();
    EXPECT_EQ(completeScreen(), nullptr);
}

TEST_F(PaymentScreenTest, ACustomerWithoutAccountIsOfferedNoAccountTile) {
    auto walkIn = storeCustomer(QStringLiteral("k-2"), 0);
    walkIn->type = QStringLiteral("2");
    walkIn->save();
    auto &screen = openPayment(saleOf(QStringLiteral("k-2"), 100));
    EXPECT_EQ(tile(screen, QStringLiteral("Account")), nullptr);
    EXPECT_NE(tile(screen, QStringLiteral("Cash")), nullptr);
}

struct CashCase {
    const char *name;
    std::vector<std::pair<QString, QString>> tenders; // type name, amount text
    std::vector<double> stored;                       // the sale's tenders in box order
    double tenderTotal;
    double tenderChange;
    const char *changeDue;
};

class CashPaymentTest : public PaymentScreenTest, public ::testing::WithParamInterface<CashCase> {};

TEST_P(CashPaymentTest, CompletesTheSaleWithItsTendersAndChange) {
    const CashCase &c = GetParam();
    auto sale = storeSale(c.name == std::string("cents") ? 11.13 : 100);
    auto &screen = openPayment(sale);
    for (const auto &[type, amount] : c.tenders)
        choose(screen, type, amount);
    pay(screen);
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    EXPECT_EQ(amounts(tendersOf(QStringLiteral("b-1"))), c.stored);
    EXPECT_EQ(sale->status, 3);
    EXPECT_NE(sale->documentNumber, QStringLiteral("B-MAT-1"));
    EXPECT_DOUBLE_EQ(sale->tenderTotal.value_or(-1), c.tenderTotal);
    EXPECT_NEAR(sale->tenderChange.value_or(-1), c.tenderChange, 1e-9);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(completeScreen()->findChild<QLabel *>(QStringLiteral("resultTitle"))->text(),
              QStringLiteral("Sale Complete"));
    EXPECT_EQ(completeScreen()->findChild<QLabel *>(QStringLiteral("changeDue"))->text(),
              QString::fromLatin1(c.changeDue));
    // Every tender, then the sale, reached the back end; the sale is synced.
    TRY_COMPARE_WITH_TIMEOUT(backend.requests("POST", "/tenders").size(), c.stored.size(), 15000);
    EXPECT_EQ(backend.requests("POST", "/baskets").size(), 1u);
    EXPECT_TRUE(sale->isSynced);
    EXPECT_FALSE(toastTitles().contains(QStringLiteral("Payment Success")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CashPaymentTest,
    ::testing::Values(
        CashCase{"exact", {{QStringLiteral("Cash"), QStringLiteral("100")}}, {100.0}, 100, 0, "0.00"},
        CashCase{
            "change", {{QStringLiteral("Cash"), QStringLiteral("120")}}, {120.0, -20.0}, 120, -20, "20.00"},
        // Cash used up only 50 of the 100: the change follows the card tender.
        CashCase{
            "split",
            {{QStringLiteral("Cash"), QStringLiteral("50")}, {QStringLiteral("Card"), QStringLiteral("60")}},
            {50.0, 60.0, -10.0},
            110,
            -10,
            "10.00"},
        // 10.00 + 1.13 is exactly 11.13: no part payment, no change.
        CashCase{"cents",
                 {{QStringLiteral("Cash"), QStringLiteral("10.00")},
                  {QStringLiteral("Card"), QStringLiteral("1.13")}},
                 {10.0, 1.13},
                 11.13,
                 0,
                 "0.00"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PaymentScreenTest, APartPaymentKeepsTheDialogOpenForTheRest) {
    auto sale = storeSale(100);
    auto &screen = openPayment(sale);
    choose(screen, QStringLiteral("Cash"), QStringLiteral("40"));
    pay(screen);
    ASSERT_FALSE(sink.toasts.empty());
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Payment Success"));
    EXPECT_EQ(sink.toasts.back().message,
              QStringLiteral(
                  "40.00 processed successfully, 60.00 is still outstanding. Please continue with another "
                  "payment method to complete the sale."));
    EXPECT_TRUE(screen.selectedTenderTypes().empty());
    EXPECT_EQ(sale->status, 1);
    EXPECT_EQ(labelText(screen, "totalPaidValue"), QStringLiteral("40.00"));
    EXPECT_EQ(labelText(screen, "outstandingLabel"), QStringLiteral("Amount Outstanding"));
    EXPECT_EQ(labelText(screen, "outstandingValue"), QStringLiteral("60.00"));
    EXPECT_EQ(screen.findChildren<QWidget *>(QStringLiteral("paidRow")).size(), 1);
    choose(screen, QStringLiteral("Card"));
    EXPECT_EQ(field(screen, QStringLiteral("Card"))->text(), QStringLiteral("60.00"));
    pay(screen);
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    EXPECT_EQ(amounts(tendersOf(QStringLiteral("b-1"))), (std::vector<double>{40.0, 60.0}));
    EXPECT_DOUBLE_EQ(sale->tenderTotal.value_or(0), 100.0);
}

TEST_F(PaymentScreenTest, RefusalsWriteNothing) {
    auto sale = storeSale(100);
    auto &screen = openPayment(sale);
    pay(screen);
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("No Payment Method Selected"));
    choose(screen, QStringLiteral("Account"), QStringLiteral("100"));
    pay(screen);
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("No Customer Selected"));
    EXPECT_EQ(sink.toasts.back().message, QStringLiteral("Please select a customer for account payment."));
    // A card tender cannot be taken without the card terminal.
    screen.removeTenderType(account);
    choose(screen, QStringLiteral("PAX"), QStringLiteral("100"));
    pay(screen);
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Card Terminal Unavailable"));
    EXPECT_TRUE(tendersOf(QStringLiteral("b-1")).empty());
    EXPECT_EQ(sale->status, 1);
    EXPECT_EQ(completeScreen(), nullptr);
}

// Complete over an amount no money field holds charges nothing and says why at each press, under
// the field in its row (no bar laid over the totals), with the field marked and its text as typed
// (the press that leaves the field writes no two decimals over it); on a sale the rule starts at
// 0.00.
TEST_F(PaymentScreenTest, CompleteOverARefusedAmountSaysWhyEachTime) {
    auto sale = storeSale(100);
    auto &screen = openPayment(sale);
    choose(screen, QStringLiteral("Cash"));
    VTextFieldCurrency *cash = field(screen, QStringLiteral("Cash"));
    const QString typed = QStringLiteral("12345678901234567890");
    QApplication::setActiveWindow(screen.window());
    cash->setFocus();
    cash->selectAll();
    QTest::keyClicks(cash, typed);
    ASSERT_EQ(cash->text(), typed);
    const QString rule = QStringLiteral("Enter an amount from 0.00 to 999,999,999.99");
    auto *complete = screen.findChild<QAbstractButton *>(QStringLiteral("completeButton"));
    auto *message = cash->parentWidget()->findChild<QLabel *>(QStringLiteral("amountRefusal"));
    ASSERT_NE(message, nullptr);
    for (int press = 1; press <= 2; ++press) {
        sink.toasts.clear();
        message->hide();
        QTest::mouseClick(complete, Qt::LeftButton);
        TRY_VERIFY_WITH_TIMEOUT(!screen.isProcessing(), 20000);
        EXPECT_TRUE(sink.toasts.empty()) << press;
        EXPECT_FALSE(message->isHidden()) << press;
        EXPECT_EQ(message->text(), rule);
        EXPECT_TRUE(cash->property("refused").toBool());
        EXPECT_EQ(cash->text(), typed);
    }
    EXPECT_TRUE(tendersOf(QStringLiteral("b-1")).empty());
    EXPECT_EQ(sale->status, 1);
    EXPECT_EQ(completeScreen(), nullptr);
}

TEST_F(PaymentScreenTest, AnAccountSaleChargesTheCustomerWithinTheCreditLimit) {
    auto customer = storeCustomer(QStringLiteral("k-1"), 50, 200);
    auto sale = saleOf(QStringLiteral("k-1"), 100);
    auto &screen = openPayment(sale);
    choose(screen, QStringLiteral("Account"), QStringLiteral("160"));
    pay(screen);
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Credit Limit Exceeded"));
    EXPECT_DOUBLE_EQ(customer->currentBalance.value_or(0), 50.0);
    EXPECT_TRUE(tendersOf(QStringLiteral("b-1")).empty());
    field(screen, QStringLiteral("Account"))->setText(QStringLiteral("100"));
    pay(screen);
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    EXPECT_DOUBLE_EQ(customer->currentBalance.value_or(0), 150.0);
    EXPECT_EQ(backend.requests("PATCH", "/communities").size(), 1u);
    EXPECT_EQ(amounts(tendersOf(QStringLiteral("b-1"))), (std::vector<double>{100.0}));
}

// Without a credit limit the balance still holds no more than money does: read back, a larger one
// would be refused and the customer's account lost.
TEST_F(PaymentScreenTest, AnAccountSaleNeverTakesTheBalancePastWhatMoneyHolds) {
    auto customer = storeCustomer(QStringLiteral("k-1"), 999999950);
    auto sale = saleOf(QStringLiteral("k-1"), 100);
    auto &screen = openPayment(sale);
    choose(screen, QStringLiteral("Account"), QStringLiteral("100"));
    pay(screen);
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Credit Limit Exceeded"));
    EXPECT_EQ(sink.toasts.back().message, QStringLiteral("The account balance would be 1000000050.00: Enter an "
                                                         "amount from 0.00 to 999,999,999.99"));
    EXPECT_DOUBLE_EQ(customer->currentBalance.value_or(0), 999999950.0);
    EXPECT_TRUE(tendersOf(QStringLiteral("b-1")).empty());
    EXPECT_TRUE(backend.requests("PATCH", "/communities").empty());
}

TEST_F(PaymentScreenTest, LeavingAfterACashPartPaymentDeletesItsTenders) {
    auto customer = storeCustomer(QStringLiteral("k-1"), 0);
    auto sale = saleOf(QStringLiteral("k-1"), 100);
    auto &screen = openPayment(sale);
    choose(screen, QStringLiteral("Account"), QStringLiteral("30"));
    choose(screen, QStringLiteral("Cash"), QStringLiteral("10"));
    pay(screen);
    ASSERT_EQ(tendersOf(QStringLiteral("b-1")).size(), 2u);
    EXPECT_DOUBLE_EQ(customer->currentBalance.value_or(0), 30.0);
    screen.findChild<QAbstractButton *>(QStringLiteral("backButton"))->click();
    TRY_VERIFY_WITH_TIMEOUT(modalDone, 15000);
    EXPECT_TRUE(tendersOf(QStringLiteral("b-1")).empty());
    // A tender goes to the back end only with its finished sale: there is nothing to remove there.
    EXPECT_TRUE(backend.requests("POST", "/tenders").empty());
    EXPECT_TRUE(backend.requests("DELETE", "/tenders").empty());
    EXPECT_EQ(sale->status, 1);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(topDialog(host), nullptr);
    // The charge of the abandoned payment is taken back, here and at the back end.
    EXPECT_DOUBLE_EQ(customer->currentBalance.value_or(-1), 0.0);
    EXPECT_EQ(backend.requests("PATCH", "/communities").size(), 2u);
}

class CardPaymentTest : public PaymentScreenTest {
protected:
    void SetUp() override {
        PaymentScreenTest::SetUp();
        startTerminal();
        storePrinter(QStringLiteral("Front"), QStringLiteral("127.0.0.1"));
    }

    // The till closed and started again on its box files: the stores and the screens' context
    // are made afresh.
    void restartTill() {
        test::finishOpenDialogs();
        if (registry->isCreated<NUEFTSafBlock>())
            registry->get<NUEFTSafBlock>().stopPrintingMap();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        registry.reset();
        database.reset();
        openDatabase();
        initializeBoxes(*database);
        registry = std::make_unique<StoreRegistry>(services());
        context = std::make_unique<ScreenContext>(ScreenContext{*registry, *router, toasts, platform});
        router->setContext(context.get());
    }

    std::shared_ptr<Basket> storedBasket(const QString &guid) {
        return registry->get<BasketBloc>().basketOf(guid);
    }
};

TEST_F(CardPaymentTest, ADeclineTakesNothingAndPrintsTheFailedReceipt) {
    auto sale = storeSale(200);
    auto &screen = openPayment(sale);
    choose(screen, QStringLiteral("PAX"), QStringLiteral("100.05")); // the double declines cents 05
    pay(screen);
    ASSERT_FALSE(sink.toasts.empty());
    const Toast &toast = sink.toasts.back();
    EXPECT_EQ(toast.title, QStringLiteral("Payment Failed"));
    EXPECT_TRUE(toast.message.startsWith(QStringLiteral("05 - "))) << toast.message.toStdString();
    EXPECT_EQ(toast.alignment, Qt::AlignCenter);
    EXPECT_EQ(toast.type, ToastType::Error);
    EXPECT_EQ(toast.durationMs, 10000);
    EXPECT_TRUE(tendersOf(QStringLiteral("b-1")).empty());
    EXPECT_EQ(screen.selectedTenderTypes().size(), 1u);
    TRY_COMPARE_WITH_TIMEOUT(printer.jobs().size(), 1, 15000);
    const QByteArray job = printer.jobs().front();
    EXPECT_TRUE(job.contains("UNSUCCESSFUL TRANSACTION"));
    EXPECT_TRUE(job.contains("100.05"));
    ASSERT_EQ(terminal->requests(test::FakeTerminal::Kind::auth).size(), 1u);
    EXPECT_EQ(terminal->requests(test::FakeTerminal::Kind::auth).front().amount, QStringLiteral("10005"));
}

// A terminal that is gone (nothing listens at its address): the cashier is told so in words at
// once; the codes and the till's merchant and terminal IDs are on the slip, under the number the
// sale is to have.
TEST_F(CardPaymentTest, AnUnreachableTerminalIsSaidSoAndTheSlipKeepsTheCodes) {
    const quint16 port = terminal->port();
    terminal.reset();
    auto sale = storeSale(200);
    const QString number = nextDocNumber(*registry, QStringLiteral("Sale"));
    auto &screen = openPayment(sale);
    choose(screen, QStringLiteral("PAX"), QStringLiteral("100"));
    pay(screen);
    ASSERT_FALSE(sink.toasts.empty());
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Payment Failed"));
    EXPECT_EQ(sink.toasts.back().message, QStringLiteral("The card terminal at 127.0.0.1:") +
                                              QString::number(port) + QStringLiteral(" cannot be reached"));
    EXPECT_TRUE(tendersOf(QStringLiteral("b-1")).empty());
    EXPECT_EQ(sale->documentNumber, QStringLiteral("B-MAT-1"));
    TRY_COMPARE_WITH_TIMEOUT(printer.jobs().size(), 1, 15000);
    const QByteArray job = printer.jobs().front();
    EXPECT_TRUE(job.contains("91 - Connection Error"));
    const QString text = QString::fromLatin1(job);
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Merchant ID: +M1\n"))));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Terminal ID: +T1\n"))));
    EXPECT_FALSE(job.contains("B-MAT-1"));
    EXPECT_TRUE(job.contains(number.toUtf8()));
    EXPECT_FALSE(
        log.lines().filter(QStringLiteral("ClientException (Network/Connection Error): ")).isEmpty());
}

// The number a declined payment's slip gives a sale stays that sale's: parked, it is not handed
// to the next sale completed, nor after a restart of the till, and the sale completes under it
// later.
TEST_F(CardPaymentTest, TheNumberOnAnUnsuccessfulSlipIsKeptForItsSaleWhileItIsParked) {
    auto parked = storeSale(200);
    const QString printed = nextDocNumber(*registry, QStringLiteral("Sale"));
    {
        auto &screen = openPayment(parked);
        choose(screen, QStringLiteral("PAX"), QStringLiteral("100.05")); // declined
        pay(screen);
        TRY_COMPARE_WITH_TIMEOUT(printer.jobs().size(), 1, 15000);
        EXPECT_TRUE(printer.jobs().front().contains(printed.toUtf8()));
        screen.findChild<QAbstractButton *>(QStringLiteral("backButton"))->click();
        TRY_VERIFY_WITH_TIMEOUT(modalDone, 15000);
    }
    test::runTask(registry->get<BasketBloc>().storeSale(parked, QStringLiteral("Table 4")));
    ASSERT_EQ(parked->status, 2);

    const auto storeOther = [this](const QString &guid) {
        auto other = makeRecord<Basket>([&](Basket &b) {
            b.guid = guid;
            b.sguid = QStringLiteral("Main");
            b.status = 1;
            b.documentNumber = QStringLiteral("B-MAT-2");
            b.cashierGuid = QStringLiteral("u-1");
            b.incl = 50;
            b.excl = 50 / 1.15;
            b.vat = 50 - 50 / 1.15;
        });
        box<Basket>(QStringLiteral("basketBox")).add(other);
        return other;
    };
    const auto payInCash = [this](const std::shared_ptr<Basket> &sale, const QString &amount) {
        auto &screen = openPayment(sale);
        choose(screen, QStringLiteral("Cash"), amount);
        pay(screen);
        TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
        completeScreen()->findChild<QAbstractButton *>(QStringLiteral("doneButton"))->click();
        TRY_VERIFY_WITH_TIMEOUT(modalDone, 15000);
    };
    // Another sale, paid in cash, takes the next number; so does one after a restart, where the
    // count of stored sales alone would give the number of the sale before.
    QStringList numbers{printed};
    for (const char *guid : {"b-2", "b-3"}) {
        SCOPED_TRACE(guid);
        if (QLatin1String(guid) == QLatin1String("b-3"))
            restartTill();
        auto other = storeOther(QString::fromLatin1(guid));
        payInCash(other, QStringLiteral("50"));
        ASSERT_EQ(other->status, 3);
        EXPECT_EQ(trailingNumber(other->documentNumber.value_or(QString())), trailingNumber(numbers.last()) + 1);
        EXPECT_FALSE(numbers.contains(other->documentNumber.value_or(QString())));
        numbers << other->documentNumber.value_or(QString());
    }

    // Taken up again after the restart and paid: the number on the slip.
    parked = storedBasket(QStringLiteral("b-1"));
    ASSERT_NE(parked, nullptr);
    EXPECT_EQ(registry->get<BasketBloc>().reservedSaleNumber(QStringLiteral("b-1")), printed);
    parked->status = 1;
    parked->save();
    payInCash(parked, QStringLiteral("200"));
    EXPECT_EQ(parked->status, 3);
    EXPECT_EQ(parked->documentNumber, printed);
    // Each reached the stand-in under its own number.
    QStringList sent;
    for (const char *method : {"POST", "PATCH"})
        for (const auto &request : backend.requests(QLatin1String(method), QStringLiteral("/baskets")))
            sent << request.formValue("document_number");
    for (const QString &number : numbers)
        EXPECT_TRUE(sent.contains(number)) << number.toStdString() << ": " << sent.join(u',').toStdString();
    // A number stays kept for its sale until the back end holds the sale.
    ASSERT_TRUE(test::waitFor([&] { return parked->isSynced; }, 20000));
    registry->get<BasketBloc>().releaseSaleNumbers();
    EXPECT_TRUE(registry->get<BasketBloc>().reservedSaleNumbers().isEmpty());
}

TEST_F(CardPaymentTest, AnOverpaidCardIsRefusedAndAFractionOfACentIsNot) {
    auto sale = storeSale(100);
    auto &screen = openPayment(sale);
    choose(screen, QStringLiteral("PAX"), QStringLiteral("100.01"));
    pay(screen);
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Tendered Amount Exceeds Transaction Total"));
    EXPECT_TRUE(sink.toasts.back().message.startsWith(
        QStringLiteral("The amount entered (100.01) exceeds the total due (100.00).")));
    EXPECT_EQ(sink.toasts.back().durationMs, 15000);
    EXPECT_TRUE(terminal->requests(test::FakeTerminal::Kind::auth).empty());
    field(screen, QStringLiteral("PAX"))->setText(QStringLiteral("100.004"));
    pay(screen);
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    const auto tenders = tendersOf(QStringLiteral("b-1"));
    ASSERT_EQ(tenders.size(), 1u);
    EXPECT_EQ(tenders[0]->transactionType, QStringLiteral("00"));
    EXPECT_FALSE(tenders[0]->rrn.value_or(QString()).isEmpty());
    EXPECT_EQ(tenders[0]->resCode, QStringLiteral("00"));
    EXPECT_EQ(advicesFor(*tenders[0]->rrn), QStringList{QStringLiteral("Final")});
}

TEST_F(CardPaymentTest, ARefundToCardSendsNegativeCents) {
    auto sale = storeSale(-20.50);
    auto &screen = openPayment(sale);
    choose(screen, QStringLiteral("PAX"));
    EXPECT_EQ(field(screen, QStringLiteral("PAX"))->text(), QStringLiteral("-20.50"));
    pay(screen);
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    ASSERT_EQ(terminal->requests(test::FakeTerminal::Kind::auth).size(), 1u);
    // The client was handed "-2050" and asks the terminal for a refund of 2050 cents.
    EXPECT_EQ(terminal->requests(test::FakeTerminal::Kind::auth).front().amount, QStringLiteral("2050"));
    EXPECT_EQ(terminal->requests(test::FakeTerminal::Kind::auth).front().type, QStringLiteral("20"));
    const auto tenders = tendersOf(QStringLiteral("b-1"));
    ASSERT_EQ(tenders.size(), 1u);
    EXPECT_EQ(tenders[0]->transactionType, QStringLiteral("20"));
    EXPECT_EQ(completeScreen()->findChild<QLabel *>(QStringLiteral("resultTitle"))->text(),
              QStringLiteral("Refund Complete"));
    EXPECT_EQ(completeScreen()->findChild<QLabel *>(QStringLiteral("resultAmount"))->text(),
              QStringLiteral("-20.50"));
}

// The back end dropping the completed sale's upload: the sale stands, unsynced for the next upload
// pass, with its account charge, its cash and its card payment, whose approval is finalised.
TEST_F(CardPaymentTest, AFailedUploadOfTheCompletedSaleKeepsEveryPaymentAndFinalisesTheCard) {
    auto customer = storeCustomer(QStringLiteral("k-1"), 10, 500);
    auto sale = saleOf(QStringLiteral("k-1"), 100);
    auto &screen = openPayment(sale);
    choose(screen, QStringLiteral("Account"), QStringLiteral("30"));
    choose(screen, QStringLiteral("Cash"), QStringLiteral("20"));
    choose(screen, QStringLiteral("PAX"), QStringLiteral("50"));
    backend.failWith("POST", "/baskets", test::Answer::drop(), 1);
    pay(screen);
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    EXPECT_FALSE(toastTitles().contains(QStringLiteral("Error Syncing to the cloud")));
    // The card's tender is written as its request goes to the terminal, before the others.
    const auto tenders = tendersOf(QStringLiteral("b-1"));
    EXPECT_EQ(amounts(tenders), (std::vector<double>{50.0, 30.0, 20.0}));
    const QString rrn = tenders[0]->rrn.value_or(QString());
    ASSERT_FALSE(rrn.isEmpty());
    EXPECT_EQ(advicesFor(), QStringList{QStringLiteral("Final")});
    EXPECT_EQ(advicesFor(rrn), QStringList{QStringLiteral("Final")});
    EXPECT_EQ(sale->status, 3);
    EXPECT_FALSE(sale->isSynced);
    EXPECT_DOUBLE_EQ(customer->currentBalance.value_or(0), 40.0);
}

// A failure before the sale is complete (here its change tender, without a cash tender type) leaves
// the sale open: every payment is reversed, the card's approval with a reversing advice, and a
// reversed approval is never finalised by a later attempt.
TEST_F(CardPaymentTest, AFailureBeforeTheSaleIsCompleteReversesEverythingAndAReversedCardIsNeverFinalised) {
    cash->remove();
    auto customer = storeCustomer(QStringLiteral("k-1"), 10, 500);
    auto sale = saleOf(QStringLiteral("k-1"), 100);
    auto &screen = openPayment(sale);
    choose(screen, QStringLiteral("Account"), QStringLiteral("30"));
    choose(screen, QStringLiteral("PAX"), QStringLiteral("70"));
    choose(screen, QStringLiteral("Card"), QStringLiteral("10")); // 10 of change, no cash type
    pay(screen);
    ASSERT_FALSE(sink.toasts.empty());
    EXPECT_EQ(sink.toasts.back().message, QStringLiteral("Sending Reversal!"));
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Error Syncing to the cloud"));
    EXPECT_EQ(completeScreen(), nullptr);
    const auto tenders = tendersOf(QStringLiteral("b-1"));
    EXPECT_EQ(amounts(tenders), (std::vector<double>{70.0, 30.0, 10.0, -70.0, -30.0, -10.0}));
    const QString firstRrn = tenders[0]->rrn.value_or(QString());
    ASSERT_FALSE(firstRrn.isEmpty());
    EXPECT_EQ(tenders[3]->rrn, firstRrn); // the reversal carries the card reply
    // The sale is open under its basket number, nothing is paid and the charge is gone.
    EXPECT_EQ(sale->status, 1);
    EXPECT_EQ(sale->documentNumber, QStringLiteral("B-MAT-1"));
    EXPECT_EQ(screen.payment().amountPaidCents(), 0);
    EXPECT_EQ(labelText(screen, "outstandingValue"), QStringLiteral("100.00"));
    EXPECT_DOUBLE_EQ(customer->currentBalance.value_or(0), 10.0);
    EXPECT_EQ(advicesFor(firstRrn), QStringList{QStringLiteral("Reverse")});
    EXPECT_EQ(advicesFor(), QStringList{QStringLiteral("Reverse")});

    // A second attempt finalises only its own authorisation (RRNs of one second are alike, so the
    // advices are counted).
    screen.removeTenderType(account);
    screen.removeTenderType(card);
    field(screen, QStringLiteral("PAX"))->setText(QStringLiteral("100"));
    pay(screen);
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    EXPECT_EQ(advicesFor(), (QStringList{QStringLiteral("Reverse"), QStringLiteral("Final")}));
    const auto after = tendersOf(QStringLiteral("b-1"));
    ASSERT_EQ(after.size(), 7u);
    EXPECT_EQ(after[6]->transactionType, QStringLiteral("00"));
    EXPECT_EQ(sale->status, 3);
    EXPECT_DOUBLE_EQ(sale->tenderTotal.value_or(0), 100.0);
}

TEST_F(CardPaymentTest, ADeclinedCardChargesNoAccount) {
    auto customer = storeCustomer(QStringLiteral("k-1"), 10, 500);
    auto sale = saleOf(QStringLiteral("k-1"), 200);
    auto &screen = openPayment(sale);
    choose(screen, QStringLiteral("Account"), QStringLiteral("99.95"));
    choose(screen, QStringLiteral("PAX"), QStringLiteral("100.05")); // declined
    pay(screen);
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Payment Failed"));
    EXPECT_DOUBLE_EQ(customer->currentBalance.value_or(0), 10.0);
    EXPECT_TRUE(backend.requests("PATCH", "/communities").empty());
    EXPECT_TRUE(tendersOf(QStringLiteral("b-1")).empty());
    EXPECT_EQ(screen.payment().amountPaidCents(), 0);
}

// A sale paid 120 for 100 has a change tender of -20; reversing it must not count the change, or
// the next attempt would ask for 80. The attempt fails at its last tender's change (the cash type
// stops being one once the first tender and its change are stored), before the sale is complete.
TEST_F(CardPaymentTest, AReversalLeavesTheChangeOutOfThePaidAmount) {
    auto sale = storeSale(100);
    auto &screen = openPayment(sale);
    choose(screen, QStringLiteral("Cash"), QStringLiteral("120"));
    choose(screen, QStringLiteral("Card"), QStringLiteral("10"));
    QObject flip;
    QObject::connect(&registry->get<TenderBloc>(), &Bloc::changed, &flip, [this] {
        if (tendersOf(QStringLiteral("b-1")).size() == 2 && cash->category != 5) {
            cash->category = 5;
            cash->save();
        }
    });
    QPointer<TillPaymentScreen> alive(&screen);
    screen.findChild<QAbstractButton *>(QStringLiteral("completeButton"))->click();
    TRY_VERIFY_WITH_TIMEOUT(!alive || !alive->isProcessing(), 20000);
    ASSERT_FALSE(sink.toasts.empty());
    EXPECT_EQ(sink.toasts.back().message, QStringLiteral("Sending Reversal!"));
    EXPECT_EQ(amounts(tendersOf(QStringLiteral("b-1"))),
              (std::vector<double>{120.0, -20.0, 10.0, -120.0, 20.0, -10.0}));
    EXPECT_EQ(screen.payment().amountPaidCents(), 0);
    EXPECT_DOUBLE_EQ(sale->tenderTotal.value_or(-1), 0.0);
    EXPECT_EQ(sale->status, 1);
    EXPECT_EQ(sale->documentNumber, QStringLiteral("B-MAT-1"));
    screen.removeTenderType(cash);
    screen.removeTenderType(card);
    choose(screen, QStringLiteral("Card"));
    EXPECT_EQ(field(screen, QStringLiteral("Card"))->text(), QStringLiteral("100.00"));
}

// An account tender a kill (or a full disk) left stored without its charge: the next Complete makes
// the charge, once; one whose charge was made (its mark written, or the balance's note of it
// before the mark was, or an older till's without the mark) is not charged again.
TEST_F(PaymentScreenTest, AnAccountTenderStoredWithoutItsChargeIsChargedOnceByTheNextComplete) {
    struct Case {
        const char *name;
        std::optional<qint64> mark;
        bool applied; // the balance holds the charge, its mark not written (a kill in between)
        double balanceAfter;
    };
    for (const Case &c : {Case{"owing its charge", 0, false, 40.0}, Case{"charged, not marked", 0, true, 10.0},
                          Case{"charged", 1, false, 10.0}, Case{"older till", {}, false, 10.0}}) {
        SCOPED_TRACE(c.name);
        for (const auto &tender : box<Tender>(QStringLiteral("tenderBox")).values())
            tender->remove();
        for (const auto &stale : box<Basket>(QStringLiteral("basketBox")).values())
            stale->remove();
        for (const auto &stale : box<Community>(QStringLiteral("communityBox")).values())
            stale->remove();
        auto customer = storeCustomer(QStringLiteral("k-1"), 10, 500);
        auto sale = saleOf(QStringLiteral("k-1"), 100);
        const auto owed = registry->get<TenderBloc>().addPaymentTender(
            QStringLiteral("b-1"), QStringLiteral("tt-account"), 2, QStringLiteral("Account"), 30.0,
            [&](Tender &t) { t.accountCharge = c.mark; });
        if (c.applied) {
            customer->appliedCharges = QStringList{*owed->guid};
            customer->save();
        }
        auto &screen = openPayment(sale);
        choose(screen, QStringLiteral("Cash"), QStringLiteral("70"));
        pay(screen);
        TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
        EXPECT_EQ(sale->status, 3);
        EXPECT_DOUBLE_EQ(customer->currentBalance.value_or(0), c.balanceAfter);
        for (const auto &tender : tendersOf(QStringLiteral("b-1")))
            if (tender->title == QStringLiteral("Account"))
                EXPECT_NE(tender->accountCharge, std::optional<qint64>(0));
        EXPECT_EQ(customer->appliedCharges, std::nullopt);
        test::finishOpenDialogs();
    }
}

// Leaving after a part payment with the card terminal set up reverses the payments, takes the
// account charge back and ends in the cancelled sale's complete screen, whose Done deletes them.
TEST_F(CardPaymentTest, LeavingAPartPaymentReversesItIntoTheCancelledScreen) {
    auto customer = storeCustomer(QStringLiteral("k-1"), 10, 500);
    auto sale = saleOf(QStringLiteral("k-1"), 100);
    auto &screen = openPayment(sale);
    choose(screen, QStringLiteral("Account"), QStringLiteral("30"));
    choose(screen, QStringLiteral("Cash"), QStringLiteral("10"));
    pay(screen);
    ASSERT_EQ(sink.toasts.back().title, QStringLiteral("Payment Success"));
    EXPECT_DOUBLE_EQ(customer->currentBalance.value_or(0), 40.0);
    screen.findChild<QAbstractButton *>(QStringLiteral("backButton"))->click();
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    TillPaymentCompleteScreen &complete = *completeScreen();
    EXPECT_TRUE(complete.isReversed());
    EXPECT_EQ(complete.findChild<QLabel *>(QStringLiteral("resultTitle"))->text(),
              QStringLiteral("Cancelled"));
    EXPECT_EQ(complete.findChild<QLabel *>(QStringLiteral("resultAmount"))->text(), QStringLiteral("0.00"));
    EXPECT_EQ(amounts(tendersOf(QStringLiteral("b-1"))), (std::vector<double>{30.0, 10.0, -30.0, -10.0}));
    EXPECT_EQ(sale->status, 1);
    EXPECT_EQ(completions, 1);
    EXPECT_DOUBLE_EQ(customer->currentBalance.value_or(0), 10.0);
    complete.findChild<QAbstractButton *>(QStringLiteral("doneButton"))->click();
    TRY_VERIFY_WITH_TIMEOUT(modalDone, 15000);
    EXPECT_TRUE(tendersOf(QStringLiteral("b-1")).empty());
    EXPECT_TRUE(backend.requests("POST", "/tenders").empty());
    EXPECT_TRUE(backend.requests("DELETE", "/tenders").empty());
}

// Health checks start upload passes while the completion is sending the sale (its tender, lines
// and basket answered slowly): each record of the sale still reaches the back end once.
TEST_F(PaymentScreenTest, PassesBesideTheCompletionSendNoRecordOfTheSaleTwice) {
    auto sale = storeSale(100);
    for (const char *guid : {"l-1", "l-2"})
        box<BasketLine>(QStringLiteral("basketLineBox"))
            .add(test::makeRecord<BasketLine>([guid](BasketLine &l) {
                l.guid = QString::fromLatin1(guid);
                l.basketGuid = QStringLiteral("b-1");
                l.productGuid = QStringLiteral("p-1");
                l.qty = 1;
                l.sell = 50;
            }));
    auto &screen = openPayment(sale);
    choose(screen, QStringLiteral("Cash"), QStringLiteral("100"));
    for (const char *path : {"/tenders", "/basketlines", "/baskets"})
        backend.slowDown("POST", path, 300);
    QPointer<TillPaymentScreen> alive(&screen);
    screen.findChild<QAbstractButton *>(QStringLiteral("completeButton"))->click();
    std::vector<std::unique_ptr<CloudSyncUtility>> passes;
    std::vector<QCoro::Task<>> running;
    const auto startPass = [&] {
        passes.push_back(std::make_unique<CloudSyncUtility>(*registry));
        running.push_back(passes.back()->syncAllData());
    };
    TRY_VERIFY_WITH_TIMEOUT(!backend.requests("POST", "/tenders").empty(), 15000);
    startPass(); // the tender is under way
    TRY_VERIFY_WITH_TIMEOUT(sale->status == 3, 15000);
    startPass(); // the sale is complete, its lines about to go
    TRY_VERIFY_WITH_TIMEOUT(!backend.requests("POST", "/basketlines").empty(), 15000);
    startPass(); // the first line is under way
    TRY_VERIFY_WITH_TIMEOUT(!alive || !alive->isProcessing(), 20000);
    for (auto &task : running)
        test::runTask(std::move(task));
    TRY_VERIFY_WITH_TIMEOUT(registry->sendsInFlight().size() == 0, 20000);

    QMap<QString, int> posts;
    for (const auto &request : backend.requests())
        if (request.method == QLatin1String("POST"))
            ++posts[request.path + QLatin1Char(' ') + request.formValue(QStringLiteral("guid"))];
    for (auto it = posts.cbegin(); it != posts.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << qPrintable(it.key());
    EXPECT_EQ(posts.value(QStringLiteral("/baskets b-1")), 1);
    EXPECT_EQ(posts.value(QStringLiteral("/basketlines l-1")), 1);
    EXPECT_EQ(posts.value(QStringLiteral("/basketlines l-2")), 1);
    EXPECT_TRUE(sale->isSynced);
}

TEST_F(PaymentScreenTest, AFailedUploadWithoutTerminalStillCompletes) {
    auto sale = storeSale(100);
    auto &screen = openPayment(sale);
    choose(screen, QStringLiteral("Cash"), QStringLiteral("100"));
    backend.failWith("POST", "/baskets", test::Answer::drop(), 1);
    pay(screen);
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    EXPECT_EQ(sale->status, 3);
    EXPECT_FALSE(sale->isSynced);
    EXPECT_FALSE(log.lines().filter(QStringLiteral("An error occurred saving to the cloud: ")).isEmpty());
}

// The back end refuses the sale's write: a new sale's POST, or the PATCH that completes a parked
// sale, which the back end holds as parked. Neither the payment nor a pass while the refusal lasts
// sends a tender; once the back end accepts, the next pass sends the sale, then each tender, once.
struct RefusedSaleCase {
    const char *name;
    bool parked;
    int status;
};

class RefusedSaleTest : public PaymentScreenTest, public ::testing::WithParamInterface<RefusedSaleCase> {
protected:
    void runPass() {
        CloudSyncUtility pass(*registry);
        test::runTask(pass.syncAllData());
        TRY_VERIFY_WITH_TIMEOUT(registry->sendsInFlight().size() == 0, 20000);
    }
    static qsizetype firstIndexOf(const std::vector<test::RecordedRequest> &requests, const QString &method,
                                  const QString &path) {
        for (std::size_t i = 0; i < requests.size(); ++i)
            if (requests[i].method == method && requests[i].path == path)
                return qsizetype(i);
        return -1;
    }
};

TEST_P(RefusedSaleTest, KeepsItsTendersBackUntilTheBackEndTakesTheFinishedSale) {
    const RefusedSaleCase &c = GetParam();
    auto sale = storeSale(100);
    if (c.parked) {
        // Parked before and taken up again: the back end holds it parked, the till has it open.
        sale->createdAt = QDateTime(QDate(2024, 6, 3), QTime(9, 0));
        sale->save();
        backend.data().put(QStringLiteral("baskets"),
                           Json{{"guid", "b-1"}, {"sguid", "Main"}, {"status", 2}, {"incl", "100.00"}});
    }
    const QString write = c.parked ? QStringLiteral("PATCH") : QStringLiteral("POST");
    backend.failWith(write, QStringLiteral("/baskets"), test::Answer::json(c.status, "{}"));
    auto &screen = openPayment(sale);
    choose(screen, QStringLiteral("Cash"), QStringLiteral("120"));
    pay(screen);
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    EXPECT_EQ(sale->status, 3);
    ASSERT_EQ(tendersOf(QStringLiteral("b-1")).size(), 2u); // the cash and its change
    runPass();
    // A refusal waits for the slow interval, a server error goes with the next pass.
    const bool refused = c.status >= 400 && c.status < 500;
    if (refused)
        EXPECT_EQ(backend.requests(write, QStringLiteral("/baskets")).size(), 1u);
    else
        EXPECT_GE(backend.requests(write, QStringLiteral("/baskets")).size(), 2u);
    EXPECT_TRUE(backend.requests(QStringLiteral("POST"), QStringLiteral("/tenders")).empty());
    EXPECT_FALSE(sale->isSynced);
    if (c.parked) {
        ASSERT_EQ(backend.data().records(QStringLiteral("baskets")).size(), 1u);
        EXPECT_EQ(test::valueText(backend.data().records(QStringLiteral("baskets")).front().at("status")),
                  QStringLiteral("2"));
    }
    EXPECT_TRUE(backend.data().records(QStringLiteral("tenders")).empty());

    backend.clearRequests();
    backend.clearTrouble();
    if (refused) {
        // The slow interval over.
        LocalConfigBloc &config = registry->get<LocalConfigBloc>();
        std::optional<LocalConfigBloc::Refusal> refusal = config.refusalOf(QStringLiteral("/baskets"), "b-1");
        ASSERT_TRUE(refusal);
        refusal->at = refusal->at.addMSecs(-scaledMs(durations().unsentRetryMaxMs));
        config.noteRefused(*refusal);
    }
    runPass();
    const auto requests = backend.requests();
    EXPECT_EQ(backend.requests(write, QStringLiteral("/baskets")).size(), 1u);
    const auto tenders = backend.requests(QStringLiteral("POST"), QStringLiteral("/tenders"));
    ASSERT_EQ(tenders.size(), 2u);
    EXPECT_NE(tenders[0].formValue(QStringLiteral("guid")), tenders[1].formValue(QStringLiteral("guid")));
    EXPECT_LT(firstIndexOf(requests, write, QStringLiteral("/baskets")),
              firstIndexOf(requests, QStringLiteral("POST"), QStringLiteral("/tenders")));
    EXPECT_TRUE(sale->isSynced);
    for (const auto &tender : tendersOf(QStringLiteral("b-1")))
        EXPECT_TRUE(tender->isSynced);
    ASSERT_EQ(backend.data().records(QStringLiteral("baskets")).size(), 1u);
    EXPECT_EQ(test::valueText(backend.data().records(QStringLiteral("baskets")).front().at("status")),
              QStringLiteral("3"));
    EXPECT_EQ(backend.data().records(QStringLiteral("tenders")).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Writes, RefusedSaleTest,
                         ::testing::Values(RefusedSaleCase{"newSale500", false, 500},
                                           RefusedSaleCase{"newSale422", false, 422},
                                           RefusedSaleCase{"parkedSale500", true, 500},
                                           RefusedSaleCase{"parkedSale422", true, 422}),
                         [](const auto &info) { return std::string(info.param.name); });

// A pass sends a parked sale while the cashier takes it up and completes it: the parked write's
// answer comes after the completion and marks nothing, so the completion still goes, and the
// tenders only after it.
TEST_F(RefusedSaleTest, AParkedWriteAnsweredAfterTheCompletionLeavesTheCompletionToBeSent) {
    auto sale = storeSale(100);
    sale->status = 2;
    sale->createdAt = QDateTime(QDate(2024, 6, 3), QTime(9, 0));
    sale->save();
    backend.data().put(QStringLiteral("baskets"),
                       Json{{"guid", "b-1"}, {"sguid", "Main"}, {"status", 2}, {"incl", "100.00"}});
    backend.slowDown(QStringLiteral("PATCH"), QStringLiteral("/baskets"), 1500);
    bool passDone = false;
    fireAndForget([](StoreRegistry &registry, bool &done) -> QCoro::Task<> {
        CloudSyncUtility pass(registry);
        co_await pass.uploadBasketData();
        done = true;
    }(*registry, passDone));
    TRY_VERIFY_WITH_TIMEOUT(!backend.requests(QStringLiteral("PATCH"), QStringLiteral("/baskets")).empty(), 15000);
    ASSERT_GT(registry->sendsInFlight().size(), 0);
    // Taken up again and paid while the parked write is under way.
    sale->status = 1;
    sale->isSynced = false;
    sale->isUploaded = false;
    sale->save();
    auto &screen = openPayment(sale);
    choose(screen, QStringLiteral("Cash"), QStringLiteral("100"));
    pay(screen);
    TRY_VERIFY_WITH_TIMEOUT(passDone && registry->sendsInFlight().size() == 0, 20000);
    runPass();
    const auto patches = backend.requests(QStringLiteral("PATCH"), QStringLiteral("/baskets"));
    ASSERT_GE(patches.size(), 2u);
    EXPECT_EQ(patches.back().formValue(QStringLiteral("status")), QStringLiteral("3"));
    EXPECT_EQ(test::valueText(backend.data().records(QStringLiteral("baskets")).front().at("status")),
              QStringLiteral("3"));
    const auto requests = backend.requests();
    qsizetype completion = -1;
    for (std::size_t i = 0; i < requests.size(); ++i)
        if (requests[i].method == QStringLiteral("PATCH") && requests[i].path == QStringLiteral("/baskets") &&
            requests[i].formValue(QStringLiteral("status")) == QStringLiteral("3"))
            completion = qsizetype(i);
    ASSERT_GE(completion, 0);
    EXPECT_LT(completion, firstIndexOf(requests, QStringLiteral("POST"), QStringLiteral("/tenders")));
    EXPECT_TRUE(sale->isSynced);
}

// A sale whose printers are down, through the real completion: each printout that did not print
// is told, and the dialog offers it again on its own printer, so nothing prints twice.
TEST_F(PaymentScreenTest, APrintoutThatDidNotPrintIsToldAndOfferedAgainOnItsPrinterOnly) {
    setSetting(QStringLiteral("auto_print_receipts"), QStringLiteral("1"));
    // One receipt printer that answers; a second receipt printer and a kitchen printer, both
    // stopped: nothing listens at their addresses on the printers' port.
    storePrinter(QStringLiteral("Front"), QStringLiteral("127.0.0.1"));
    storePrinter(QStringLiteral("Bar"), QStringLiteral("127.0.0.2"));
    storePrinter(QStringLiteral("Kitchen"), QStringLiteral("127.0.0.3"), true);
    auto sale = storeSale(100);
    auto &screen = openPayment(sale);
    choose(screen, QStringLiteral("Cash"), QStringLiteral("100"));
    pay(screen);
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    TillPaymentCompleteScreen *complete = completeScreen();
    EXPECT_EQ(complete->findChild<QLabel *>(QStringLiteral("resultTitle"))->text(),
              QStringLiteral("Sale Complete"));
    TRY_COMPARE_WITH_TIMEOUT(complete->failedPrintCount(), 2u, 15000);
    TRY_COMPARE_WITH_TIMEOUT(printer.jobs().size(), 1, 15000);
    EXPECT_TRUE(printer.jobs()[0].contains("TAX INVOICE"));

    QMap<QString, QString> told; // title -> message
    for (const Toast &toast : sink.toasts)
        if (toast.title.endsWith(QStringLiteral(" Not Printed")))
            told.insert(toast.title, toast.message);
    ASSERT_EQ(told.size(), 2) << toastTitles().join(u'|').toStdString();
    EXPECT_TRUE(told.value(QStringLiteral("Receipt Not Printed"))
                    .startsWith(QStringLiteral("The receipt could not be printed on Bar: ")))
        << told.value(QStringLiteral("Receipt Not Printed")).toStdString();
    EXPECT_TRUE(told.value(QStringLiteral("Kitchen Order Not Printed"))
                    .startsWith(QStringLiteral("The kitchen order could not be printed on Kitchen: ")));
    for (const Toast &toast : sink.toasts)
        if (toast.title.endsWith(QStringLiteral(" Not Printed")))
            EXPECT_EQ(toast.type, ToastType::Warning);

    // The printers come back; the dialog's reprints print only where nothing printed.
    test::FakePrinter bar(QStringLiteral("127.0.0.2"), printer.port());
    test::FakePrinter kitchen(QStringLiteral("127.0.0.3"), printer.port());
    ASSERT_TRUE(bar.listening() && kitchen.listening());
    QCoreApplication::processEvents();
    complete = completeScreen();
    auto *receiptAgain = complete->findChild<QAbstractButton *>(QStringLiteral("reprintReceipt"));
    auto *kitchenAgain = complete->findChild<QAbstractButton *>(QStringLiteral("reprintKitchenOrder"));
    ASSERT_TRUE(receiptAgain && kitchenAgain);
    receiptAgain->click();
    completeScreen()->reprintKitchenOrder(); // the kitchen never had it: no manager PIN
    TRY_COMPARE_WITH_TIMEOUT(bar.jobs().size(), 1, 15000);
    TRY_COMPARE_WITH_TIMEOUT(kitchen.jobs().size(), 1, 15000);
    EXPECT_TRUE(bar.jobs()[0].contains("TAX INVOICE"));
    EXPECT_FALSE(kitchen.jobs()[0].contains("TAX INVOICE"));
    TRY_COMPARE_WITH_TIMEOUT(completeScreen()->failedPrintCount(), 0u, 15000);
    QTest::qWait(200); // the turns on which a second job would come
    EXPECT_EQ(printer.jobs().size(), 1);
    EXPECT_EQ(bar.jobs().size(), 1);
    EXPECT_EQ(kitchen.jobs().size(), 1);
    EXPECT_EQ(printer.connectionCount(), 1);
}

} // namespace

namespace {

// A payment dialog left without its back control (a tab tapped, the dialog gone) keeps what was
// paid: the next dialog counts the stored tenders and takes only what is still due.
TEST_F(PaymentScreenTest, ADialogLeftMidPaymentCountsWhatWasPaidInTheNextOne) {
    auto sale = storeSale(18);
    {
        auto &screen = openPayment(sale);
        choose(screen, QStringLiteral("Cash"), QStringLiteral("5"));
        pay(screen);
        ASSERT_EQ(screen.payment().amountPaidCents(), 500);
    }
    test::finishOpenDialogs();
    TRY_VERIFY_WITH_TIMEOUT(modalDone, 15000);
    auto &again = openPayment(sale);
    EXPECT_EQ(again.payment().amountPaidCents(), 500);
    EXPECT_EQ(labelText(again, "totalPaidValue"), QStringLiteral("5.00"));
    EXPECT_EQ(labelText(again, "outstandingValue"), QStringLiteral("13.00"));
    choose(again, QStringLiteral("Cash"));
    EXPECT_EQ(field(again, QStringLiteral("Cash"))->text(), QStringLiteral("13.00"));
    pay(again);
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    EXPECT_EQ(sale->status, 3);
    EXPECT_EQ(amounts(tendersOf(QStringLiteral("b-1"))), (std::vector<double>{5.0, 13.0}));
}

// A sale is paid with amounts of 0.00 or more: a negative one is refused before anything is
// taken, and the card terminal is never asked for a refund while selling.
TEST_F(CardPaymentTest, ANegativeAmountOnASaleIsRefusedBeforeAnythingIsTaken) {
    for (const char *type : {"Cash", "PAX"}) {
        SCOPED_TRACE(type);
        auto sale = storeSale(42);
        auto &screen = openPayment(sale);
        choose(screen, QString::fromLatin1(type), QStringLiteral("-5"));
        pay(screen);
        // The field refuses it with the rule of a sale's tender, which starts at 0.00, said under it.
        VTextFieldCurrency *amount = field(screen, QString::fromLatin1(type));
        auto *message = amount->parentWidget()->findChild<QLabel *>(QStringLiteral("amountRefusal"));
        ASSERT_NE(message, nullptr);
        EXPECT_FALSE(message->isHidden());
        EXPECT_EQ(message->text(), QStringLiteral("Enter an amount from 0.00 to 999,999,999.99"));
        EXPECT_TRUE(amount->property("refused").toBool());
        EXPECT_TRUE(tendersOf(QStringLiteral("b-1")).empty());
        EXPECT_EQ(screen.payment().amountPaidCents(), 0);
        EXPECT_TRUE(terminal->requests(test::FakeTerminal::Kind::auth).empty());
        test::finishOpenDialogs();
        sale->remove();
    }
}

} // namespace

namespace {

// An authorisation the terminal was sent and never answered: the upload pass leaves it to the
// payment that may still get the reply; the next start reverses it from its request, once, and the
// tender, which never carried money, goes.
TEST_F(CardPaymentTest, AnUnansweredAuthorisationIsReversedAtTheNextStartOnly) {
    auto sale = storeSale(24);
    auto pending = test::makeRecord<Tender>([](Tender &t) {
        t.guid = QStringLiteral("t-pending");
        t.basketGuid = QStringLiteral("b-1");
        t.title = QStringLiteral("PAX");
        t.amount = 0.0;
    });
    NUEFTBloc client(registry->services());
    const QString request = client.buildAuthReq(QStringLiteral("2400"), QStringLiteral("M1"), QStringLiteral("T1")).toXmlString();
    SaleLedger::holdAuthorisation(*pending, request, QStringLiteral("r-1"));
    box<Tender>(QStringLiteral("tenderBox")).add(pending);

    EXPECT_EQ(settleOwedAdvices(*registry, {pending}), 0);
    EXPECT_TRUE(pending->isInBox());
    EXPECT_TRUE(advices().empty());

    EXPECT_EQ(settleAdvicesAtStart(*registry), 1);
    EXPECT_FALSE(pending->isInBox());
    ASSERT_EQ(advicesFor(), QStringList{QStringLiteral("Reverse")});
    EXPECT_EQ(advices().front()->guid, pending->adviceGuid);
    EXPECT_EQ(settleAdvicesAtStart(*registry), 0);
    EXPECT_EQ(advices().size(), 1u);
}

} // namespace
