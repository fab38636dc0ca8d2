// The account payment dialog: refused forms (a cleared amount field among them), the customers and
// methods it offers, cash payments with the balance, the record, the tender and the upload order,
// a back end out of reach, and the card terminal's declines, approvals and a failure after an
// approval, after which nothing of the attempt is left for the upload pass.
#include "payment_fixture.h"
#include "support/file_size_limit.h"
#include "support/wait.h"
#include "till/till_customer_payment_screen.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>

using namespace vantro;

namespace {

// Drives the account payment dialog through its own widgets and then reads the outcome from the
// local boxes, the toasts, the log and the requests that the test back end recorded. A test stores
// its customers and methods, calls openDialog, sets the form with fill and presses the button with
// complete, which returns once the dialog is idle or gone. A payment that succeeds goes on to the
// payment-complete screen, so tests wait for that screen separately. The card tests add a terminal
// double, and there each attempt must agree in four places: the terminal's requests, the advices,
// the stored records and the customer's balance.
class CustomerPaymentTest : public test::PaymentFixture {
protected:
    // Opens the dialog and waits until its health check has ended.
    TillCustomerPaymentScreen &openDialog(bool online = true) {
        // Cleared before the dialog starts and set after the awaited call returns, so a true value
        // proves that the dialog has really ended and not merely gone idle.
        modalDone = false;
        // The fixture is passed as an argument and not captured. A coroutine keeps its parameters
        // in its own frame, while captures live in the lambda object, a temporary that is gone
        // after this statement although the dialog still runs.
        fireAndForget([](CustomerPaymentTest *self) -> QCoro::Task<> {
            co_await showCustomerPaymentModal(*self->context);
            self->modalDone = true;
        }(this));
        // Read straight after the start, so the dialog has to be on the layer stack by the
        // coroutine's first suspension. The check below is an EXPECT because an ASSERT cannot be
        // used in a function that returns a value.
        auto *screen = qobject_cast<TillCustomerPaymentScreen *>(topDialog(host)->content());
        EXPECT_NE(screen, nullptr);
        // The two ends of the health check show in different places: online it is a validation
        // request that the back end has recorded, offline it is the dialog's own flag turning
        // false.
        if (online)
            EXPECT_TRUE(
                test::waitFor([this] { return !backend.requests("GET", "/validation").empty(); }, 15000));
        else
            EXPECT_TRUE(test::waitFor([screen] { return !screen->payment().onlineAtOpen(); }, 15000));
        // The waits above end on a request or a flag, not on the dialog having dealt with it.
        // These passes work off the events already queued before a test touches the form.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        return *screen;
    }

    // The tiles share one object name, so the method is told apart by the tenderName property. The
    // result is null for a method that is not offered, and the caller has to check it before
    // clicking.
    static QPushButton *methodTile(TillCustomerPaymentScreen &screen, const QString &name) {
        for (auto *button : screen.findChildren<QPushButton *>(QStringLiteral("tenderTile")))
            if (button->property("tenderName").toString() == name)
                return button;
        return nullptr;
    }
    // Keeps the order in which findChildren walks the widgets, so comparing this list with an
    // expected one checks the order of the tiles as well as their names.
    static QStringList tileNames(TillCustomerPaymentScreen &screen) {
        QStringList names;
        for (auto *button : screen.findChildren<QPushButton *>(QStringLiteral("tenderTile")))
            names << button->property("tenderName").toString();
        return names;
    }
    // Fills the form: the customer (when given), the method (when given), the amount text and the
    // reference.
    static void fill(TillCustomerPaymentScreen &screen, const QString &customer, const QString &method,
                     const QString &amount, const QString &reference = {}) {
        // An empty customer or method leaves the earlier choice as it is, so a test can change the
        // amount alone with fill(screen, {}, {}, "50"). Amount and reference are written on each
        // call, and leaving out the reference clears it.
        if (!customer.isEmpty())
            screen.chooseCustomer(customer);
        if (!method.isEmpty()) {
            QPushButton *tile = methodTile(screen, method);
            // A failed ASSERT leaves this helper but not the test that called it: the amount and
            // reference stay unset and the test runs on with the failure recorded.
            ASSERT_NE(tile, nullptr) << method.toStdString();
            tile->click();
        }
        screen.findChild<QLineEdit *>(QStringLiteral("amountField"))->setText(amount);
        screen.findChild<QLineEdit *>(QStringLiteral("referenceField"))->setText(reference);
    }
    // Runs Complete Payment to its end.
    static void complete(TillCustomerPaymentScreen &screen) {
        // A payment that succeeds may close and delete the dialog while the wait below is polling.
        // The guarded pointer turns null then, which counts as finished and keeps isBusy from
        // being called on a deleted object.
        QPointer<TillCustomerPaymentScreen> alive(&screen);
        screen.findChild<QAbstractButton *>(QStringLiteral("completePaymentButton"))->click();
        TRY_VERIFY_WITH_TIMEOUT(!alive || !alive->isBusy(), 20000);
    }

    // Status 5 is what tells the record of an account payment from other baskets here. A record
    // stored with another status would count as missing, both for tests that expect one and for
    // expectNothingLeft.
    std::vector<std::shared_ptr<Basket>> accountPayments() {
        std::vector<std::shared_ptr<Basket>> found;
        for (const auto &basket : box<Basket>(QStringLiteral("basketBox")).values())
            if (basket->status == 5)
                found.push_back(basket);
        return found;
    }
    // Not filtered by sale or method, so a test that adds tenders of its own has to remove them
    // before it counts.
    std::vector<std::shared_ptr<Tender>> allTenders() {
        return box<Tender>(QStringLiteral("tenderBox")).values();
    }
    // The record writes that reached the back end, as "METHOD /path", in order.
    QStringList writes() const {
        // Reads are left out, and so are the advices of the card terminal, which have their own
        // check in adviceKinds. What remains can be compared as one exact sequence.
        QStringList list;
        for (const auto &request : backend.requests())
            if (request.method != QStringLiteral("GET") && request.path != QStringLiteral("/advises"))
                list << request.method + QLatin1Char(' ') + request.path;
        return list;
    }
    // Nothing of a failed attempt is left: no record, no tender, the dialog open and idle.
    void expectNothingLeft(TillCustomerPaymentScreen &screen) {
        // Says nothing of the customer's balance or of requests sent; tests for which these matter
        // check them next to this call. Comparing the content with the given screen shows that it
        // is the same dialog and not a new one.
        EXPECT_TRUE(accountPayments().empty());
        EXPECT_TRUE(allTenders().empty());
        EXPECT_FALSE(screen.isBusy());
        EXPECT_EQ(topDialog(host)->content(), &screen);
        EXPECT_FALSE(modalDone);
    }
};

TEST_F(CustomerPaymentTest, IncompleteFormsAreRefusedAndStoreNothing) {
    storeCustomer(QStringLiteral("k-1"), 250);
    auto &screen = openDialog();
    // At once: no method, "0.00", no customer.
    complete(screen);
    // An ASSERT, because back() on an empty list is undefined behaviour and the checks below would
    // read it.
    ASSERT_FALSE(sink.toasts.empty());
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Check that all fields are filled"));
    EXPECT_EQ(sink.toasts.back().message,
              QStringLiteral("Failed to process Customer Account Payment, please try again"));
    EXPECT_EQ(sink.toasts.back().durationMs, 4000);
    EXPECT_EQ(sink.toasts.back().type, ToastType::Warning);

    struct RefusedCase {
        const char *name;
        QString customer, method, amount;
    };
    // Customer and method are valid in each row, so the amount alone can be the reason for the
    // refusal. 0.004 is not zero as a double but comes to 0.00 in whole cents, so comparing the
    // raw value with zero would let it through. The minus sign stands alone because negative
    // amounts are accepted, as the cash cases below show with -40.
    const RefusedCase cases[] = {
        {"zero amount", QStringLiteral("k-1"), QStringLiteral("Cash"), QStringLiteral("0.00")},
        {"cleared field", QStringLiteral("k-1"), QStringLiteral("Cash"), QString()},
        {"lone minus", QStringLiteral("k-1"), QStringLiteral("Cash"), QStringLiteral("-")},
        {"less than a cent", QStringLiteral("k-1"), QStringLiteral("Cash"), QStringLiteral("0.004")},
    };
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that the count of one below means exactly one toast for this
        // click and not one left from the case before.
        sink.toasts.clear();
        // A real amount first, so that a field that keeps its last value would be caught.
        fill(screen, c.customer, c.method, QStringLiteral("50"));
        fill(screen, {}, {}, c.amount);
        complete(screen);
        ASSERT_EQ(sink.toasts.size(), 1u);
        EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Check that all fields are filled"));
    }
    // A full form without its customer.
    screen.clearCustomer();
    sink.toasts.clear();
    // Cash is still chosen from the last case and the amount is valid again, which leaves the
    // cleared customer as the one thing missing.
    fill(screen, {}, {}, QStringLiteral("50"));
    complete(screen);
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Check that all fields are filled"));
    EXPECT_TRUE(accountPayments().empty());
    EXPECT_TRUE(allTenders().empty());
    EXPECT_TRUE(writes().isEmpty());
}

TEST_F(CustomerPaymentTest, APaymentThatWouldTakeTheBalancePastWhatMoneyHoldsIsRefusedAtTheAmount) {
    // A payment is taken off the balance: -999,999,000 less 5,000 gives -1,000,004,000, which is
    // beyond the 999,999,999.99 that the message names as the limit. The amount by itself is well
    // within the range, so a check of the field alone would not catch it.
    storeCustomer(QStringLiteral("k-1"), -999999000);
    auto &screen = openDialog();
    fill(screen, QStringLiteral("k-1"), QStringLiteral("Cash"), QStringLiteral("5000"));
    complete(screen);
    const QString refusal =
        QStringLiteral("The account balance would be -1000004000.00: Enter an amount from 0.00 to 999,999,999.99");
    ASSERT_FALSE(sink.toasts.empty());
    EXPECT_EQ(sink.toasts.back().message, refusal);
    // The refusal must also mark the field it concerns, so the cashier sees where to correct it
    // and not just a toast.
    auto *amount = screen.findChild<VTextFieldBase *>(QStringLiteral("amountField"));
    ASSERT_NE(amount, nullptr);
    EXPECT_TRUE(amount->isMarkedRefused());
    // An absent balance would read as 0 and fail here, so the stored figure has to be there and
    // unchanged.
    EXPECT_DOUBLE_EQ(box<Community>(QStringLiteral("communityBox")).values().front()->currentBalance.value_or(0),
                     -999999000.0);
    EXPECT_TRUE(accountPayments().empty());
    EXPECT_TRUE(allTenders().empty());
    EXPECT_TRUE(writes().isEmpty());
}

TEST_F(CustomerPaymentTest, OffersAccountCustomersAndEveryMethodButAccount) {
    storeCustomer(QStringLiteral("k-1"), 0);
    // This customer and the two after it each differ from k-1 in one field, two in the type and
    // one in the live flag. If one of them turned up in the list, the guid would tell which filter
    // had stopped working.
    auto walkIn = storeCustomer(QStringLiteral("k-2"), 0);
    walkIn->type = QStringLiteral("2");
    walkIn->save();
    auto supplier = storeCustomer(QStringLiteral("k-3"), 0);
    supplier->type = QStringLiteral("1");
    supplier->save();
    auto inactive = storeCustomer(QStringLiteral("k-4"), 0);
    inactive->live = QStringLiteral("0");
    inactive->save();
    auto &screen = openDialog();
    const auto offered = screen.offeredCustomers();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0]->guid, QStringLiteral("k-1"));
    EXPECT_EQ(tileNames(screen),
              (QStringList{QStringLiteral("Cash"), QStringLiteral("Card"), QStringLiteral("PAX")}));
    // The signed-in user is the cashier.
    EXPECT_EQ(screen.cashier()->guid, QStringLiteral("u-1"));
    EXPECT_EQ(screen.findChild<QComboBox *>(QStringLiteral("cashierPicker"))->currentText(),
              QStringLiteral("Ann Till"));
    // Tapping the chosen tile again keeps it chosen.
    methodTile(screen, QStringLiteral("Card"))->click();
    // The second click must not act as a toggle. Chosen method and the tile's selected property
    // are both checked, as the form could keep the method while the tile no longer shows it.
    methodTile(screen, QStringLiteral("Card"))->click();
    EXPECT_EQ(screen.chosenMethod(), card);
    EXPECT_TRUE(methodTile(screen, QStringLiteral("Card"))->property("selected").toBool());
    screen.chooseCustomer(QStringLiteral("k-1"));
    // The customer's details appear some time after the choice. The labels below are dereferenced
    // without a check, so the balance label has to be there first.
    TRY_VERIFY_WITH_TIMEOUT(screen.findChild<QLabel *>(QStringLiteral("customerBalance")) != nullptr, 10000);
    EXPECT_EQ(screen.findChild<QLabel *>(QStringLiteral("customerInitials"))->text(), QStringLiteral("CC"));
    EXPECT_EQ(screen.findChild<QLabel *>(QStringLiteral("customerContact"))->text(),
              QStringLiteral("cara@example.test"));
}

// One cash payment, with the amount as it is typed. The sign is kept in what is stored, and the
// balance afterwards is the earlier balance less the amount, with an absent balance counted as
// zero. The name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
struct AccountCashCase {
    const char *name;
    std::optional<double> balance;
    QString amount;
    // Expected in four places: the record's net, gross and tender totals and the amount of its
    // tender. An account payment carries no tax that could make them differ.
    double stored;
    double balanceAfter;
};

// Takes the parameter from WithParamInterface and not from TestWithParam, which would bring in
// testing::Test a second time beside the one the fixture already has.
class CashAccountPaymentTest : public CustomerPaymentTest,
                               public ::testing::WithParamInterface<AccountCashCase> {};

TEST_P(CashAccountPaymentTest, LowersTheBalanceAndSendsCustomerRecordAndTender) {
    const AccountCashCase &c = GetParam();
    auto customer = storeCustomer(QStringLiteral("k-1"), 0);
    // Set after the customer is stored so that a case can leave the balance empty, which is not
    // the same as zero.
    customer->currentBalance = c.balance;
    customer->save();
    auto &screen = openDialog();
    fill(screen, QStringLiteral("k-1"), QStringLiteral("Cash"), c.amount, QStringLiteral("INV-7"));
    complete(screen);
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    EXPECT_EQ(completeScreen()->findChild<QLabel *>(QStringLiteral("resultTitle"))->text(),
              QStringLiteral("Account Payment Complete"));

    // None of the cases ends at -999, so a balance that is still absent after the payment fails
    // here instead of passing for a number.
    EXPECT_DOUBLE_EQ(customer->currentBalance.value_or(-999), c.balanceAfter);
    const auto records = accountPayments();
    ASSERT_EQ(records.size(), 1u);
    const Basket &record = *records[0];
    EXPECT_DOUBLE_EQ(record.incl.value_or(0), c.stored);
    EXPECT_DOUBLE_EQ(record.excl.value_or(0), c.stored);
    EXPECT_DOUBLE_EQ(record.tenderTotal.value_or(0), c.stored);
    EXPECT_EQ(record.note, QStringLiteral("INV-7"));
    EXPECT_EQ(record.communityGuid, QStringLiteral("k-1"));
    EXPECT_EQ(record.cashierGuid, QStringLiteral("u-1"));
    EXPECT_EQ(record.sguid, QStringLiteral("Main"));
    EXPECT_TRUE(record.documentNumber.value_or(QString()).startsWith(QStringLiteral("CP-")));
    // The first payment of the test gets number 1. With the dash in the ending, 11 or 21 would not
    // match.
    EXPECT_TRUE(record.documentNumber.value_or(QString()).endsWith(QStringLiteral("-1")));
    // Tax has to be absent, not zero, which keeps an account payment apart from a sale taxed at
    // nothing.
    EXPECT_FALSE(record.vat.has_value());
    const auto tenders = allTenders();
    ASSERT_EQ(tenders.size(), 1u);
    // This guid is the one link between tender and record; without it the tender would belong to
    // no payment.
    EXPECT_EQ(tenders[0]->basketGuid, record.guid);
    EXPECT_EQ(tenders[0]->title, QStringLiteral("Cash"));
    EXPECT_EQ(tenders[0]->category, QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(tenders[0]->amount.value_or(0), c.stored);
    // Customer, record, then the record's tender; all synced.
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("PATCH /communities"), QStringLiteral("POST /baskets"),
                                     QStringLiteral("POST /tenders")}));
    // Checked without a further wait, like the requests above: the uploads have to be over by the
    // time the payment-complete screen is seen.
    EXPECT_TRUE(record.isSynced);
    EXPECT_TRUE(customer->isSynced);
    EXPECT_TRUE(tenders[0]->isSynced);
}

// Traced as balance less amount: 250 - 100 = 150; 10 - (-40) = 50, so a negative payment raises
// the debt; an empty balance gives 0 - 30 = -30; and 0.3 - 0.1 = 0.2, where the amount is typed
// with a decimal comma.
INSTANTIATE_TEST_SUITE_P(Cases, CashAccountPaymentTest,
                         ::testing::Values(AccountCashCase{"payment", 250.0, QStringLiteral("100"), 100, 150},
                                           AccountCashCase{"negative", 10.0, QStringLiteral("-40"), -40, 50},
                                           AccountCashCase{"emptyBalance", std::nullopt, QStringLiteral("30"),
                                                           30, -30},
                                           // 0.1 + 0.2 would not be 0.3 in doubles.
                                           AccountCashCase{"cents", 0.3, QStringLiteral("0,1"), 0.1, 0.2}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CustomerPaymentTest, WithTheBackEndOutOfReachThePaymentStillCompletes) {
    auto customer = storeCustomer(QStringLiteral("k-1"), 80);
    auto &screen = openDialog();
    // Set after opening and for the writes alone, so the dialog has passed its health check and
    // counts as online. The connection is then lost at the moment of the payment.
    for (const char *write : {"/tenders", "/baskets"})
        backend.failWith("POST", QString::fromLatin1(write), test::Answer::drop());
    backend.failWith("PATCH", "/communities", test::Answer::drop());
    fill(screen, QStringLiteral("k-1"), QStringLiteral("Card"), QStringLiteral("20"));
    complete(screen);
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    EXPECT_DOUBLE_EQ(customer->currentBalance.value_or(0), 60.0);
    ASSERT_EQ(accountPayments().size(), 1u);
    // The records stay in the local boxes marked as not synced, which is what separates a payment
    // still to be uploaded from one the back end has. The balance is lowered locally all the same,
    // from 80 to 60.
    EXPECT_FALSE(accountPayments()[0]->isSynced);
    EXPECT_FALSE(customer->isSynced);
    ASSERT_EQ(allTenders().size(), 1u);
    EXPECT_FALSE(allTenders()[0]->isSynced);
    for (const char *line :
         {"An error occurred updating community balance in cloud: ", "An error occurred storing the basket to the cloud: "})
        EXPECT_FALSE(log.lines().filter(QString::fromLatin1(line)).isEmpty()) << line;
    // The tender waits for its record: the back end never holds it alone.
    EXPECT_TRUE(backend.requests("POST", "/tenders").empty());
}

TEST_F(CustomerPaymentTest, AnUnknownTenderKindShowsTheErrorAndKeepsNothing) {
    auto customer = storeCustomer(QStringLiteral("k-1"), 80);
    // Has to exist before the dialog opens to get its tile. The kind is offered and can be chosen
    // like the others; it fails when the tender is generated, before a record is kept.
    tenderType(QStringLiteral("Voucher"), 14);
    auto &screen = openDialog();
    fill(screen, QStringLiteral("k-1"), QStringLiteral("Voucher"), QStringLiteral("20"));
    complete(screen);
    ASSERT_FALSE(sink.toasts.empty());
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Error"));
    EXPECT_EQ(sink.toasts.back().durationMs, 4000);
    EXPECT_FALSE(log.lines().filter(QStringLiteral("Error generating customer payment tender: ")).isEmpty());
    expectNothingLeft(screen);
    // The same object the payment works on, so 80 means that the balance was either never lowered
    // or put back.
    EXPECT_DOUBLE_EQ(customer->currentBalance.value_or(0), 80.0);
}

TEST_F(CustomerPaymentTest, TheBackControlClosesTheDialogAndDeletesNothing) {
    storeCustomer(QStringLiteral("k-1"), 80);
    auto &screen = openDialog();
    screen.findChild<QAbstractButton *>(QStringLiteral("backButton"))->click();
    // Set by the coroutine in openDialog, so this waits for the awaited call itself to return. A
    // dialog that vanished without resuming its caller would fail here.
    TRY_VERIFY_WITH_TIMEOUT(modalDone, 15000);
    EXPECT_EQ(topDialog(host), nullptr);
    EXPECT_TRUE(writes().isEmpty());
}

class CardAccountPaymentTest : public CustomerPaymentTest {
protected:
    // The base fixture has to be set up first, as the terminal and the customer build on it. The
    // terminal runs before a test opens the dialog.
    void SetUp() override {
        CustomerPaymentTest::SetUp();
        startTerminal();
        customer = storeCustomer(QStringLiteral("k-1"), 200);
    }
    // Tests read the new balance from this pointer without loading the customer again, so they
    // rely on the payment changing this very object.
    std::shared_ptr<Community> customer;
};

TEST_F(CardAccountPaymentTest, ADeclinePrintsTheFailedReceiptAndLeavesNothing) {
    // A stored printer decides where the receipt of a declined payment goes: with one it is
    // printed, without one it opens as a document, as the next test shows.
    storePrinter(QStringLiteral("Front"), QStringLiteral("127.0.0.1"));
    auto &screen = openDialog();
    fill(screen, QStringLiteral("k-1"), QStringLiteral("PAX"),
         QStringLiteral("100.05")); // the double declines 05
    complete(screen);
    ASSERT_FALSE(sink.toasts.empty());
    const Toast &toast = sink.toasts.back();
    EXPECT_EQ(toast.title, QStringLiteral("Payment Failed"));
    EXPECT_TRUE(toast.message.startsWith(QStringLiteral("05 - "))) << toast.message.toStdString();
    EXPECT_EQ(toast.alignment, Qt::AlignCenter);
    EXPECT_EQ(toast.type, ToastType::Error);
    EXPECT_EQ(toast.durationMs, 10000);
    ASSERT_EQ(terminal->requests(test::FakeTerminal::Kind::auth).size(), 1u);
    // The terminal gets the amount in cents as bare digits, so 100.05 becomes 10005. Its last two
    // digits are what makes the double decline.
    EXPECT_EQ(terminal->requests(test::FakeTerminal::Kind::auth).front().amount, QStringLiteral("10005"));
    // Waited for, since printing may still be going on after the dialog has become idle.
    TRY_COMPARE_WITH_TIMEOUT(printer.jobs().size(), 1, 15000);
    EXPECT_TRUE(printer.jobs().front().contains("100.05"));
    expectNothingLeft(screen);
    EXPECT_DOUBLE_EQ(customer->currentBalance.value_or(0), 200.0);
    EXPECT_TRUE(writes().isEmpty());
    // A decline leaves no approval behind, so there is nothing to finalise and nothing to reverse.
    EXPECT_TRUE(adviceKinds().isEmpty());

    // Another attempt on the same dialog goes through.
    fill(screen, {}, {}, QStringLiteral("100"));
    // Customer and method are still chosen from the declined attempt. 100 does not end in 05, so
    // it is approved, and the balance goes from 200 to 100.
    complete(screen);
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    EXPECT_DOUBLE_EQ(customer->currentBalance.value_or(0), 100.0);
    EXPECT_EQ(accountPayments().size(), 1u);
}

TEST_F(CardAccountPaymentTest, ADeclineWithoutPrintersShowsTheDocument) {
    auto &screen = openDialog();
    fill(screen, QStringLiteral("k-1"), QStringLiteral("PAX"), QStringLiteral("12.05"));
    complete(screen);
    TRY_VERIFY_WITH_TIMEOUT(!fileOpener.opened.isEmpty(), 15000);
    // Under its own number: another payment's document is not replaced.
    const QString shown = fileOpener.opened.front();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/unsuccessful_account_payment_CP-[A-Za-z]+-\\d+\\.pdf$"))
                    .match(shown)
                    .hasMatch())
        << shown.toStdString();
    expectNothingLeft(screen);
}

TEST_F(CardAccountPaymentTest, AnApprovalStoresTheReplyAndQueuesTheFinalisingAdvice) {
    auto &screen = openDialog();
    fill(screen, QStringLiteral("k-1"), QStringLiteral("PAX"), QStringLiteral("12.50"));
    complete(screen);
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    ASSERT_EQ(terminal->requests(test::FakeTerminal::Kind::auth).size(), 1u);
    EXPECT_EQ(terminal->requests(test::FakeTerminal::Kind::auth).front().amount, QStringLiteral("1250"));
    const auto tenders = allTenders();
    ASSERT_EQ(tenders.size(), 1u);
    EXPECT_EQ(tenders[0]->title, QStringLiteral("PAX"));
    EXPECT_EQ(tenders[0]->category, QStringLiteral("13"));
    EXPECT_EQ(tenders[0]->resCode, QStringLiteral("00"));
    // The reference comes from the terminal, so the test asks only that one was stored and does
    // not fix its value.
    EXPECT_FALSE(tenders[0]->rrn.value_or(QString()).isEmpty());
    EXPECT_EQ(tenders[0]->transactionType, QStringLiteral("00"));
    // Exactly one advice: a second one, or a reversal beside it, would mean that the approval was
    // handled twice.
    EXPECT_EQ(adviceKinds(), QStringList{QStringLiteral("Final")});
    EXPECT_DOUBLE_EQ(customer->currentBalance.value_or(0), 187.5);
    // The record reaches the back end before its tender.
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("PATCH /communities"), QStringLiteral("POST /baskets"),
                                     QStringLiteral("POST /tenders")}));
}

TEST_F(CardAccountPaymentTest, AFailureAfterTheApprovalReversesItAndLeavesNothing) {
    auto &screen = openDialog();
    // The approved tender cannot be written (the tender box can grow no more, the others can): the
    // approval is reversed from the terminal's reply and nothing of the payment is kept.
    auto tenders = box<Tender>(QStringLiteral("tenderBox"));
    // A process-wide limit on file size holds for the other boxes too. The padding makes the
    // tender box the largest, so a limit at its present size stops this file while smaller ones
    // can still grow.
    for (int i = 0; i < 300; ++i)
        tenders.add(test::makeRecord<Tender>([i](Tender &t) {
            // Each padding record has its own guid, so none replaces another and the box really
            // grows. The basket guid belongs to no payment of this test.
            t.guid = QStringLiteral("padding-%1").arg(i);
            t.basketGuid = QStringLiteral("another sale");
            t.title = QStringLiteral("Cash with a title long enough to take some room in the box");
        }));
    const QString boxFile = path() + QStringLiteral("/tenderbox.box");
    {
        // The limit ends with this block. The whole attempt has to run inside it, reversal
        // included, and the removals and the second payment need to write again afterwards.
        const test::FileSizeLimit full{rlim_t(QFileInfo(boxFile).size())};
        fill(screen, QStringLiteral("k-1"), QStringLiteral("PAX"), QStringLiteral("40"));
        complete(screen);
    }
    // allTenders does not filter, so the padding would make expectNothingLeft and the later count
    // of one tender fail.
    for (const auto &padding : tenders.values())
        padding->remove();
    ASSERT_FALSE(sink.toasts.empty());
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Error"));
    // No finalising advice may stand beside the reversal, or the customer's card would be charged
    // for a payment that the till did not keep.
    EXPECT_EQ(adviceKinds(), QStringList{QStringLiteral("Reverse")});
    EXPECT_FALSE(log.lines().filter(QStringLiteral("Error storing the account payment: ")).isEmpty());
    // Nothing was sent.
    EXPECT_TRUE(writes().isEmpty());
    expectNothingLeft(screen);
    EXPECT_DOUBLE_EQ(customer->currentBalance.value_or(0), 200.0);

    // The next attempt finalises only its own authorisation.
    backend.addWriteEndpoints();
    // The form still holds customer, method and 40, so it is sent again as it stands: 200 - 40 =
    // 160.
    complete(screen);
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    // The first entry is from the failed attempt. Had its approval still been waiting, a second
    // Final would show here.
    EXPECT_EQ(adviceKinds(), (QStringList{QStringLiteral("Reverse"), QStringLiteral("Final")}));
    EXPECT_DOUBLE_EQ(customer->currentBalance.value_or(0), 160.0);
    EXPECT_EQ(accountPayments().size(), 1u);
    EXPECT_EQ(allTenders().size(), 1u);
}

TEST_F(CardAccountPaymentTest, OfflineAtOpeningThePaxMethodIsAPlainTender) {
    backend.route("GET", "/health", test::Answer::json(500, "{}"));
    auto &screen = openDialog(false);
    fill(screen, QStringLiteral("k-1"), QStringLiteral("PAX"), QStringLiteral("25"));
    complete(screen);
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    // The terminal is running and could have answered, so an empty list shows that the dialog's
    // state at opening kept it from being asked. The tender then carries the method's title but
    // none of the terminal's data.
    EXPECT_TRUE(terminal->requests(test::FakeTerminal::Kind::auth).empty());
    const auto tenders = allTenders();
    ASSERT_EQ(tenders.size(), 1u);
    EXPECT_EQ(tenders[0]->title, QStringLiteral("PAX"));
    EXPECT_FALSE(tenders[0]->rrn.has_value());
    EXPECT_FALSE(tenders[0]->transactionType.has_value());
    EXPECT_DOUBLE_EQ(customer->currentBalance.value_or(0), 175.0);
}

} // namespace
