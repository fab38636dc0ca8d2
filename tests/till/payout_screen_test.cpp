// The petty-cash dialog: pay-outs and cash returned to the drawer stored as status-6 records with a
// Cash tender of the opposite sign, sent tender first; amounts that read as nothing and a company
// without a Cash payment method refused without storing anything; an unreachable back end.
#include "components/searchable_dropdown/searchable_dropdown.h"
#include "payment_fixture.h"
#include "shell/product_pickers.h"
#include "support/wait.h"
#include "till/till_payout_screen.h"

#include <QLabel>

using namespace vantro;

namespace {

class PayoutScreenTest : public test::PaymentFixture {
protected:
    TillPayoutScreen &openPayout() {
        modalDone = false;
        fireAndForget([](PayoutScreenTest *self) -> QCoro::Task<> {
            co_await showPayoutModal(*self->context);
            self->modalDone = true;
        }(this));
        DialogLayer *layer = topDialog(host);
        auto *screen = layer ? qobject_cast<TillPayoutScreen *>(layer->content()) : nullptr;
        EXPECT_NE(screen, nullptr);
        return *screen;
    }
    static VTextFieldCurrency *amountField(TillPayoutScreen &screen) {
        return screen.findChild<VTextFieldCurrency *>(QStringLiteral("amountField"));
    }
    // Taps Complete and waits until it has run.
    static void tapComplete(TillPayoutScreen &screen) {
        QPointer<TillPayoutScreen> alive(&screen);
        screen.findChild<QAbstractButton *>(QStringLiteral("completeButton"))->click();
        TRY_VERIFY_WITH_TIMEOUT(!alive || !alive->isBusy(), 20000);
    }
    std::vector<std::shared_ptr<Basket>> payouts() {
        std::vector<std::shared_ptr<Basket>> found;
        for (const auto &basket : box<Basket>(QStringLiteral("basketBox")).values())
            if (basket->status == 6)
                found.push_back(basket);
        return found;
    }
    // Refused: the dialog is open and idle, the toast was shown, nothing was stored or sent.
    void expectRefused(TillPayoutScreen &screen, const QString &title) {
        ASSERT_FALSE(sink.toasts.empty());
        EXPECT_EQ(sink.toasts.back().title, title);
        EXPECT_EQ(topDialog(host)->content(), &screen);
        EXPECT_FALSE(screen.isBusy());
        EXPECT_TRUE(screen.findChild<QWidget *>(QStringLiteral("completeButton"))->isVisible());
        EXPECT_TRUE(payouts().empty());
        EXPECT_TRUE(box<Tender>(QStringLiteral("tenderBox")).values().empty());
        EXPECT_TRUE(backend.requests("POST", "/baskets").empty());
        EXPECT_TRUE(backend.requests("POST", "/tenders").empty());
    }
};

struct PayoutCase {
    const char *name;
    const char *typed;
    double amount; // the record's excl, incl and tenderTotal
    double tender; // the Cash tender
    const char *amountSent;
    const char *tenderSent;
};

class StoredPayoutTest : public PayoutScreenTest, public ::testing::WithParamInterface<PayoutCase> {};

TEST_P(StoredPayoutTest, StoresTheRecordAndItsCashTenderAndSendsTheTenderFirst) {
    const PayoutCase &c = GetParam();
    auto customer = storeCustomer(QStringLiteral("k-1"), 0);
    auto &screen = openPayout();
    amountField(screen)->setText(QString::fromLatin1(c.typed));
    screen.findChild<QLineEdit *>(QStringLiteral("reasonField"))->setText(QStringLiteral("Buying Milk"));
    screen.setCustomer(customer);
    tapComplete(screen);

    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    ASSERT_EQ(payouts().size(), 1u);
    const auto record = payouts().front();
    EXPECT_DOUBLE_EQ(record->excl.value_or(0), c.amount);
    EXPECT_DOUBLE_EQ(record->incl.value_or(0), c.amount);
    EXPECT_DOUBLE_EQ(record->tenderTotal.value_or(0), c.amount);
    EXPECT_EQ(record->note, QStringLiteral("Buying Milk"));
    EXPECT_EQ(record->communityGuid, QStringLiteral("k-1"));
    EXPECT_EQ(record->cashierGuid, QStringLiteral("u-1"));
    EXPECT_EQ(record->sguid, QStringLiteral("Main"));
    EXPECT_TRUE(record->documentNumber->startsWith(QStringLiteral("PO-")))
        << record->documentNumber->toStdString();
    EXPECT_TRUE(record->documentNumber->endsWith(QStringLiteral("-1")));
    EXPECT_FALSE(record->vat || record->tenderChange || record->lineQty || record->discount || record->tip);
    EXPECT_TRUE(box<BasketLine>(QStringLiteral("basketLineBox")).values().empty());

    const auto tenders = tendersOf(record->guid.value_or(QString()));
    ASSERT_EQ(tenders.size(), 1u);
    EXPECT_DOUBLE_EQ(tenders[0]->amount.value_or(0), c.tender);
    EXPECT_EQ(tenders[0]->tenderTypeGuid, QStringLiteral("tt-cash"));
    EXPECT_EQ(tenders[0]->category, QStringLiteral("0"));
    EXPECT_EQ(tenders[0]->title, QStringLiteral("Cash"));

    // The tender, then the record, both accepted; the open sale's screen is never involved.
    std::vector<QString> writes;
    for (const auto &request : backend.requests())
        if (request.method == QStringLiteral("POST"))
            writes.push_back(request.path);
    EXPECT_EQ(writes, (std::vector<QString>{QStringLiteral("/tenders"), QStringLiteral("/baskets")}));
    const auto sentTender = backend.requests("POST", "/tenders").front();
    EXPECT_EQ(sentTender.formValue(QStringLiteral("amount")), QLatin1String(c.tenderSent));
    EXPECT_EQ(sentTender.formValue(QStringLiteral("basket_guid")), record->guid);
    const auto sentRecord = backend.requests("POST", "/baskets").front();
    EXPECT_EQ(sentRecord.formValue(QStringLiteral("status")), QStringLiteral("6"));
    EXPECT_EQ(sentRecord.formValue(QStringLiteral("incl")), QLatin1String(c.amountSent));
    EXPECT_EQ(sentRecord.formValue(QStringLiteral("note")), QStringLiteral("Buying Milk"));
    EXPECT_TRUE(record->isSynced);
    EXPECT_TRUE(tenders[0]->isSynced);

    TillPaymentCompleteScreen *done = completeScreen();
    EXPECT_EQ(done->findChild<QLabel *>(QStringLiteral("resultTitle"))->text(), QStringLiteral("Complete"));
    EXPECT_EQ(done->findChild<QLabel *>(QStringLiteral("resultAmount"))->text(),
              QString::number(c.amount, 'f', 2));
    EXPECT_FALSE(modalDone);
    done->findChild<QAbstractButton *>(QStringLiteral("doneButton"))->click();
    TRY_VERIFY_WITH_TIMEOUT(modalDone, 15000);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredPayoutTest,
                         ::testing::Values(PayoutCase{"payout", "50", 50.0, -50.0, "50.0", "-50.0"},
                                           // Cash put back into the drawer.
                                           PayoutCase{"returned", "-20", -20.0, 20.0, "-20.0", "20.0"},
                                           // A comma is a point; cents stay exact.
                                           PayoutCase{"cents", "12,34", 12.34, -12.34, "12.34", "-12.34"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PayoutScreenTest, AnAmountThatReadsAsNothingIsRefused) {
    auto &screen = openPayout();
    // At once, with the "0.00" the dialog opens with.
    EXPECT_EQ(amountField(screen)->text(), QStringLiteral("0.00"));
    tapComplete(screen);
    expectRefused(screen, QStringLiteral("Check that all fields are filled"));
    EXPECT_EQ(sink.toasts.back().message, QStringLiteral("Failed to process Payout, please try again"));
    EXPECT_EQ(sink.toasts.back().durationMs, 4000);
    // A field typed into and then cleared (or left with a lone sign or point) holds no amount.
    for (const char *typed : {"", "-", ".", "0", "-0.00"}) {
        amountField(screen)->setText(QStringLiteral("5"));
        amountField(screen)->setText(QString::fromLatin1(typed));
        EXPECT_EQ(screen.amountCents(), 0) << typed;
        const auto shown = sink.toasts.size();
        tapComplete(screen);
        EXPECT_EQ(sink.toasts.size(), shown + 1) << typed;
        expectRefused(screen, QStringLiteral("Check that all fields are filled"));
    }
}

TEST_F(PayoutScreenTest, AnAmountBeyondAMoneyFieldIsRefusedAtTheField) {
    auto &screen = openPayout();
    VTextFieldCurrency *field = amountField(screen);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("99999999999999999999"));
    screen.findChild<QLineEdit *>(QStringLiteral("reasonField"))->setText(QStringLiteral("Buying Milk"));
    tapComplete(screen);
    EXPECT_TRUE(field->isMarkedRefused());
    ASSERT_FALSE(sink.toasts.empty());
    EXPECT_EQ(sink.toasts.back().message, QStringLiteral("Enter an amount from -999,999,999.99 to 999,999,999.99"));
    EXPECT_TRUE(payouts().empty());
    EXPECT_TRUE(box<Tender>(QStringLiteral("tenderBox")).values().empty());
    EXPECT_TRUE(backend.requests("POST", "/baskets").empty());
    EXPECT_TRUE(screen.findChild<QWidget *>(QStringLiteral("completeButton"))->isVisible());
}

TEST_F(PayoutScreenTest, WithoutACashPaymentMethodNothingIsStored) {
    // Only the exact name counts.
    cash->name = QStringLiteral("cash");
    cash->save();
    auto &screen = openPayout();
    amountField(screen)->setText(QStringLiteral("30"));
    tapComplete(screen);
    expectRefused(screen, QStringLiteral("No Cash payment method"));
    EXPECT_EQ(sink.toasts.back().message,
              QStringLiteral("Setup a payment method named Cash, then try again."));

    // The dialog is not left busy: once the method exists the same dialog completes.
    cash->name = QStringLiteral("Cash");
    cash->save();
    tapComplete(screen);
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    ASSERT_EQ(payouts().size(), 1u);
    EXPECT_EQ(amounts(tendersOf(payouts().front()->guid.value_or(QString()))), std::vector<double>{-30.0});
}

TEST_F(PayoutScreenTest, AnUnreachableBackEndLeavesBothUnsyncedAndStillCompletes) {
    backend.failWith("POST", "/tenders", test::Answer::drop());
    backend.failWith("POST", "/baskets", test::Answer::drop());
    auto &screen = openPayout();
    amountField(screen)->setText(QStringLiteral("15.50"));
    tapComplete(screen);
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 20000);
    ASSERT_EQ(payouts().size(), 1u);
    const auto record = payouts().front();
    EXPECT_FALSE(record->isSynced);
    EXPECT_FALSE(record->createdAt);
    const auto tenders = tendersOf(record->guid.value_or(QString()));
    ASSERT_EQ(tenders.size(), 1u);
    EXPECT_FALSE(tenders[0]->isSynced);
    // Nothing typed and nobody chosen: the empty texts.
    EXPECT_EQ(record->note, QString());
    EXPECT_EQ(record->communityGuid, QString());
}

TEST_F(PayoutScreenTest, NumbersFollowThePayoutsStoredAndAClearedCustomerIsNotRecorded) {
    auto earlier = test::makeRecord<Basket>([](Basket &b) {
        b.guid = QStringLiteral("po-0");
        b.status = 6;
    });
    box<Basket>(QStringLiteral("basketBox")).add(earlier);
    auto customer = storeCustomer(QStringLiteral("k-1"), 0);
    auto &screen = openPayout();
    screen.setCustomer(customer);
    ASSERT_NE(screen.findChild<QWidget *>(QStringLiteral("customerCard")), nullptr);
    screen.findChild<QAbstractButton *>(QStringLiteral("clearCustomer"))->click();
    TRY_VERIFY_WITH_TIMEOUT(screen.customer() == nullptr, 5000);
    TRY_VERIFY_WITH_TIMEOUT(screen.findChild<QWidget *>(QStringLiteral("customerCard")) == nullptr, 5000);
    EXPECT_NE(screen.findChild<QWidget *>(QStringLiteral("customerSearch")), nullptr);
    amountField(screen)->setText(QStringLiteral("5"));
    tapComplete(screen);
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    std::shared_ptr<Basket> record;
    for (const auto &payout : payouts())
        if (payout->guid != QStringLiteral("po-0"))
            record = payout;
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->documentNumber->endsWith(QStringLiteral("-2")))
        << record->documentNumber->toStdString();
    EXPECT_EQ(record->communityGuid, QString());
}

TEST_F(PayoutScreenTest, TheSearchOffersActiveCustomersOnlyAndAChoiceShowsItsCard) {
    auto customer = storeCustomer(QStringLiteral("k-1"), 0);
    customer->name = QStringLiteral("Cara Client");
    customer->number = QStringLiteral("082 555 0101");
    customer->save();
    auto supplier = storeCustomer(QStringLiteral("k-2"), 0);
    supplier->type = QStringLiteral("1");
    supplier->save();
    auto inactive = storeCustomer(QStringLiteral("k-3"), 0);
    inactive->live = QStringLiteral("0");
    inactive->save();
    auto &screen = openPayout();
    auto *search = screen.findChild<VDropdownCustomerDetailed *>(QStringLiteral("customerSearch"));
    ASSERT_NE(search, nullptr);
    search->dropdown().showDropdownDialog();
    TRY_VERIFY_WITH_TIMEOUT(search->dropdown().controller().loadStatus() == SearchableDropdownStatus::loaded,
                            10000);
    ASSERT_TRUE(search->dropdown().controller().items());
    const DropdownItems entries = *search->dropdown().controller().items();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].value, QStringLiteral("k-1"));
    search->dropdown().chooseEntry(entries[0]);
    TRY_VERIFY_WITH_TIMEOUT(screen.findChild<QWidget *>(QStringLiteral("customerCard")) != nullptr, 5000);
    EXPECT_EQ(screen.customer(), customer);
    EXPECT_EQ(screen.findChild<QLabel *>(QStringLiteral("customerName"))->text(),
              QStringLiteral("Cara Client"));
    EXPECT_EQ(screen.findChild<QLabel *>(QStringLiteral("customerContact"))->text(),
              QStringLiteral("cara@example.test - 082 555 0101"));
}

TEST_F(PayoutScreenTest, BackLeavesWithoutStoringAnything) {
    auto &screen = openPayout();
    amountField(screen)->setText(QStringLiteral("40"));
    screen.findChild<QAbstractButton *>(QStringLiteral("backButton"))->click();
    TRY_VERIFY_WITH_TIMEOUT(modalDone, 15000);
    EXPECT_EQ(completeScreen(), nullptr);
    EXPECT_TRUE(payouts().empty());
    EXPECT_TRUE(backend.requests().empty());
}

} // namespace
