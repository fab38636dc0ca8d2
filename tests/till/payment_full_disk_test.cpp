// A payment on a disk that fills during its attempt: at the tap, or right after one of the
// attempt's writes (the tender, the change tender, the card's approval), so that every write after
// it fails in the kernel. What the cashier is told is what the box holds, and once there is room
// again one Complete finishes the sale with one set of tenders, at the till and at the back end.
#include "payment_fixture.h"
#include "support/file_size_limit.h"
#include "support/wait.h"

#include <QLabel>
#include <optional>

using namespace vantro;

namespace {

constexpr double kSaleTotal186 = 186;

struct FullDiskPayment {
    const char *name;
    std::vector<std::pair<QString, QString>> choices; // type name, amount text
    int tenderWrites;              // tender box writes that go through before the disk is full
    const char *told;              // the title the cashier sees
    const char *toldAgain;         // at a further Complete on the full disk
    std::vector<double> held;      // the sale's tenders in the box after the failed attempt
    std::vector<double> completed; // and once the sale is complete
    const char *changeDue;
    bool terminal = false; // the card terminal is configured
};

void PrintTo(const FullDiskPayment &c, std::ostream *out) {
    *out << c.name;
}

class PaymentFullDiskTest : public test::PaymentFixture,
                            public ::testing::WithParamInterface<FullDiskPayment> {
protected:
    // The disk fills right after the tender box's nth write from now (at once for 0).
    void fillAfterTenderWrites(int writes) {
        if (writes == 0) {
            full.emplace(rlim_t(1));
            return;
        }
        m_watch = box<Tender>(QStringLiteral("tenderBox")).base().watchWrites([this, writes] {
            if (++m_tenderWrites == writes && !full)
                full.emplace(rlim_t(1));
        });
    }
    void freeSpace() {
        if (m_watch)
            box<Tender>(QStringLiteral("tenderBox")).base().unwatchWrites(*m_watch);
        m_watch.reset();
        full.reset();
    }
    std::vector<double> sentTenders() {
        std::vector<double> sent;
        for (const auto &request : backend.requests("POST", "/tenders"))
            sent.push_back(request.formValue(QStringLiteral("amount")).toDouble());
        return sent;
    }
    void TearDown() override {
        freeSpace();
        test::PaymentFixture::TearDown();
    }

    std::optional<test::FileSizeLimit> full;

private:
    std::optional<quint64> m_watch;
    int m_tenderWrites = 0;
};

TEST_P(PaymentFullDiskTest, TheCashierIsToldWhatTheBoxHoldsAndOneCompleteFinishesTheSale) {
    const FullDiskPayment &c = GetParam();
    if (c.terminal)
        startTerminal();
    auto customer = storeCustomer(QStringLiteral("k-1"), 50);
    auto sale = storeSale(kSaleTotal186);
    sale->communityGuid = QStringLiteral("k-1");
    sale->save();
    auto &screen = openPayment(sale);
    for (const auto &[type, amount] : c.choices)
        choose(screen, type, amount);
    qint64 charged = 0;
    bool card = false;
    for (const auto &[type, amount] : c.choices) {
        if (type == QStringLiteral("Account"))
            charged += centsOfText(amount);
        card = card || type == QStringLiteral("PAX");
    }

    fillAfterTenderWrites(c.tenderWrites);
    pay(screen);
    freeSpace();
    EXPECT_EQ(completeScreen(), nullptr);
    ASSERT_FALSE(sink.toasts.empty());
    const Toast told = sink.toasts.back();
    EXPECT_EQ(told.title, QString::fromLatin1(c.told)) << told.message.toStdString();
    EXPECT_TRUE(told.message.contains(QStringLiteral("File too large"))) << told.message.toStdString();
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(u'\n').toStdString();
    // What the box holds, and what the dialog counts as paid.
    const auto held = tendersOf(QStringLiteral("b-1"));
    EXPECT_EQ(amounts(held), c.held);
    qint64 paid = 0;
    for (const auto &tender : held)
        if (tender->title != QStringLiteral("Change"))
            paid += toCents(tender->amount.value_or(0));
    EXPECT_EQ(screen.payment().amountPaidCents(), paid);
    if (paid != 0)
        EXPECT_TRUE(told.message.startsWith(centsText(paid) + QStringLiteral(" is paid and stored")))
            << told.message.toStdString();
    EXPECT_EQ(sale->status, 1);
    EXPECT_DOUBLE_EQ(customer->currentBalance.value_or(0), 50.0);
    EXPECT_TRUE(backend.requests("POST", "/tenders").empty());
    EXPECT_TRUE(adviceKinds().empty());

    // A further Complete while the disk is still full takes nothing again.
    full.emplace(rlim_t(1));
    pay(screen);
    freeSpace();
    EXPECT_EQ(completeScreen(), nullptr);
    EXPECT_EQ(sink.toasts.back().title, QString::fromLatin1(c.toldAgain))
        << sink.toasts.back().message.toStdString();
    EXPECT_EQ(amounts(tendersOf(QStringLiteral("b-1"))), c.held);
    EXPECT_EQ(screen.payment().amountPaidCents(), paid);
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(u'\n').toStdString();

    // Room again: one Complete, as the dialog now stands, finishes the sale.
    pay(screen);
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    EXPECT_EQ(amounts(tendersOf(QStringLiteral("b-1"))), c.completed);
    EXPECT_EQ(sale->status, 3);
    EXPECT_EQ(completeScreen()->findChild<QLabel *>(QStringLiteral("changeDue"))->text(),
              QString::fromLatin1(c.changeDue));
    EXPECT_DOUBLE_EQ(customer->currentBalance.value_or(0), 50.0 + double(charged) / 100.0);
    TRY_COMPARE_WITH_TIMEOUT(backend.requests("POST", "/tenders").size(), c.completed.size(), 15000);
    EXPECT_EQ(sentTenders(), c.completed);
    EXPECT_EQ(backend.requests("POST", "/baskets").size(), 1u);
    EXPECT_EQ(backend.requests("PATCH", "/communities").size(), charged != 0 ? 1u : 0u);
    // The card's one approval is finalised, never reversed.
    EXPECT_EQ(adviceKinds(), card ? QStringList{QStringLiteral("Final")} : QStringList{});
    if (card)
        EXPECT_EQ(terminal->requests(test::FakeTerminal::Kind::auth).size(), 1u);

    // The box files hold the same.
    test::finishOpenDialogs();
    std::vector<double> stored;
    for (const auto &tender : storedRecords<Tender>(QStringLiteral("tenderBox")))
        if (tender->basketGuid == QStringLiteral("b-1"))
            stored.push_back(tender->amount.value_or(0));
    EXPECT_EQ(stored, c.completed);
}

const QString kCashType = QStringLiteral("Cash");
const QString kCardType = QStringLiteral("Card");
const QString kAccountType = QStringLiteral("Account");
const QString kPaxType = QStringLiteral("PAX");
const char *const kNotStored = "Payment Not Stored";
const char *const kNotCompleted = "Sale Not Completed";

INSTANTIATE_TEST_SUITE_P(
    WritesOfAnAttempt, PaymentFullDiskTest,
    ::testing::Values(
        FullDiskPayment{"the_tender",
                        {{kCashType, QStringLiteral("200")}},
                        0,
                        kNotStored,
                        kNotStored,
                        {},
                        {200, -14},
                        "14.00"},
        FullDiskPayment{"the_change_tender",
                        {{kCashType, QStringLiteral("200")}},
                        1,
                        kNotCompleted,
                        kNotCompleted,
                        {200},
                        {200, -14},
                        "14.00"},
        FullDiskPayment{"the_sale",
                        {{kCashType, QStringLiteral("200")}},
                        2,
                        kNotCompleted,
                        kNotCompleted,
                        {200, -14},
                        {200, -14},
                        "14.00"},
        FullDiskPayment{"the_sale_paid_exactly",
                        {{kCashType, QStringLiteral("186")}},
                        1,
                        kNotCompleted,
                        kNotCompleted,
                        {186},
                        {186},
                        "0.00"},
        // The second tender of a split is not stored: the first is paid, the second taken by the next try.
        FullDiskPayment{"the_second_tender",
                        {{kCashType, QStringLiteral("100")}, {kCardType, QStringLiteral("86")}},
                        1,
                        kNotCompleted,
                        kNotStored,
                        {100},
                        {100, 86},
                        "0.00"},
        // The account tender is stored, the customer's charge is not: the next try charges it once.
        FullDiskPayment{"the_customer_charge",
                        {{kAccountType, QStringLiteral("186")}},
                        1,
                        kNotCompleted,
                        kNotCompleted,
                        {186},
                        {186},
                        "0.00"},
        // With the card terminal a failure reverses the payment; a reversal the disk cannot take
        // leaves it paid.
        FullDiskPayment{"the_change_tender_with_a_card_terminal",
                        {{kCashType, QStringLiteral("200")}},
                        1,
                        kNotCompleted,
                        kNotCompleted,
                        {200},
                        {200, -14},
                        "14.00",
                        true},
        // The approval is on its tender; the sale cannot be stored, nor the approval given up.
        FullDiskPayment{"the_sale_after_a_card_approval",
                        {{kPaxType, QStringLiteral("186")}},
                        2,
                        kNotCompleted,
                        kNotCompleted,
                        {186},
                        {186},
                        "0.00",
                        true}),
    [](const ::testing::TestParamInfo<FullDiskPayment> &info) { return std::string(info.param.name); });

} // namespace
