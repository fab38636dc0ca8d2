// Sales through the real payment and payment-complete screens while the back end takes every
// connection and never answers, hung at each moment of a sale: before the payment screen opens (the
// till already knows it is offline), while the screen's own check runs, and during Complete Sale
// (the sale's upload). For cash, split (cash and card) and card tenders: the sale completes from the
// box, no tender is reversed, every approved card payment gets its finalising advice, and once the
// back end answers again the till sends the sale by itself, each record once.
#include "blocs/local_config_bloc.h"
#include "payment_fixture.h"
#include "platform/durations.h"
#include "shell/offline_recheck.h"
#include "support/wait.h"

#include <QMap>

using namespace vantro;

namespace {

enum class Moment { beforeTheScreen, duringItsCheck, duringCompleteSale };

struct HungCase {
    const char *name;
    Moment moment;
    std::vector<std::pair<QString, QString>> tenders; // name, amount, in selection order
    std::vector<double> amounts;                      // the sale's tenders afterwards
};

void PrintTo(const HungCase &hung, std::ostream *out) {
    *out << hung.name;
}

class HungBackEndSaleTest : public test::PaymentFixture, public ::testing::WithParamInterface<HungCase> {
protected:
    void SetUp() override {
        PaymentFixture::SetUp();
        startTerminal();
        OfflineRecheck::ensureFor(*registry);
    }
    void TearDown() override {
        backend.dropHeld();
        EXPECT_TRUE(test::waitFor([this] { return !OfflineRecheck::ensureFor(*registry).isChecking(); }, 20000));
        PaymentFixture::TearDown();
    }

    bool knownOffline() { return registry->get<LocalConfigBloc>().knownOffline(); }

    // The payment dialog, without waiting for its check.
    TillPaymentScreen &showPayment(const std::shared_ptr<Basket> &sale) {
        modalDone = false;
        fireAndForget([](HungBackEndSaleTest *self, SaleFigures figures) -> QCoro::Task<> {
            co_await showSaleModal(*self->context, std::move(figures));
            self->modalDone = true;
        }(this, figuresOf(sale)));
        auto *screen = qobject_cast<TillPaymentScreen *>(topDialog(host)->content());
        EXPECT_NE(screen, nullptr);
        return *screen;
    }

    // The advices queued for the card terminal, as "<RRN> Final" or "<RRN> Reverse".
    QStringList queuedAdvices() {
        QStringList queued;
        for (const auto &advice : box<Advise>(QStringLiteral("adviseBox")).values()) {
            const QString xml = advice->xml;
            const qsizetype from = xml.indexOf(QStringLiteral("<RRN>")) + 5;
            const QString rrn = xml.mid(from, xml.indexOf(QStringLiteral("</RRN>")) - from);
            queued << rrn + (xml.contains(QStringLiteral(">Reverse<")) ? QStringLiteral(" Reverse")
                                                                        : QStringLiteral(" Final"));
        }
        return queued;
    }

    // The durations of a test: the sale's wait on its sends and the requests' time limits keep
    // their two-second floor; the till asks again every 1.5 s.
    ScopedDurationScale fast{0.05};
};

TEST_P(HungBackEndSaleTest, TheSaleCompletesFromTheBoxAndReachesTheBackEndOnceWhenItAnswersAgain) {
    const HungCase &hung = GetParam();
    auto sale = storeSale(100);
    box<BasketLine>(QStringLiteral("basketLineBox")).add(test::makeRecord<BasketLine>([](BasketLine &l) {
        l.guid = QStringLiteral("l-1");
        l.basketGuid = QStringLiteral("b-1");
        l.productGuid = QStringLiteral("p-1");
        l.qty = 1;
        l.sell = 100;
    }));

    TillPaymentScreen *screen = nullptr;
    switch (hung.moment) {
    case Moment::beforeTheScreen:
        // An earlier check found the back end away; the screen's own check hangs now.
        registry->get<LocalConfigBloc>().noAnswerFromBackEnd();
        backend.hangFrom();
        screen = &showPayment(sale);
        ASSERT_TRUE(test::waitFor([this] { return !backend.requests("GET", "/health").empty(); }, 15000));
        break;
    case Moment::duringItsCheck:
        // The health check answered; the session validation is the first request that hangs.
        backend.hangFrom("GET", "/validation");
        screen = &showPayment(sale);
        ASSERT_TRUE(test::waitFor([this] { return backend.isHanging(); }, 15000));
        break;
    case Moment::duringCompleteSale:
        screen = &openPayment(sale);
        backend.hangFrom("POST", "/basketlines");
        break;
    }
    for (const auto &[name, amount] : hung.tenders)
        choose(*screen, name, amount);
    // The attempt reads this as the tap starts it, before it yields: the screen's check (two
    // seconds before it gives up) is still running, or has found the back end.
    ASSERT_TRUE(screen->payment().onlineAtOpen());
    pay(*screen);

    // Complete: the payment-complete screen, nothing reversed, every approval finalised.
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 20000);
    EXPECT_FALSE(completeScreen()->isReversed());
    EXPECT_FALSE(toastTitles().contains(QStringLiteral("Error Syncing to the cloud")));
    const auto tenders = tendersOf(QStringLiteral("b-1"));
    EXPECT_EQ(amounts(tenders), hung.amounts);
    EXPECT_EQ(sale->status, 3);
    QStringList finalised;
    for (const auto &tender : tenders)
        if (tender->title == QStringLiteral("PAX")) {
            ASSERT_FALSE(tender->rrn.value_or(QString()).isEmpty());
            finalised << *tender->rrn + QStringLiteral(" Final");
        }
    EXPECT_EQ(queuedAdvices(), finalised);
    EXPECT_EQ(int(terminal->requests(test::FakeTerminal::Kind::auth).size()), int(finalised.size()));
    completeScreen()->findChild<QAbstractButton *>(QStringLiteral("doneButton"))->click();
    TRY_VERIFY_WITH_TIMEOUT(modalDone, 15000);

    // The sends that hung run into their time limits and the till knows it is offline; nobody taps
    // anything, and once the back end answers the till sends the sale by itself.
    TRY_VERIFY_WITH_TIMEOUT(knownOffline(), 20000);
    backend.answerAgain();
    TRY_VERIFY_WITH_TIMEOUT(!knownOffline() && sale->isSynced, 30000);
    TRY_VERIFY_WITH_TIMEOUT(registry->sendsInFlight().size() == 0 &&
                                std::all_of(tenders.begin(), tenders.end(),
                                            [](const auto &tender) { return tender->isSynced; }),
                            30000);
    // Each record of the sale reached the back end once (held requests never did).
    QMap<QString, int> posts;
    for (const auto &request : backend.requests())
        if (request.method == QLatin1String("POST") && !request.held)
            ++posts[request.path + QLatin1Char(' ') + request.formValue(QStringLiteral("guid"))];
    QStringList expected{QStringLiteral("/basketlines l-1"), QStringLiteral("/baskets b-1")};
    for (const auto &tender : tenders)
        expected << QStringLiteral("/tenders ") + tender->guid.value_or(QString());
    expected.sort();
    QStringList sent = posts.keys();
    sent.removeIf([](const QString &key) { return key.startsWith(QStringLiteral("/advises ")); });
    EXPECT_EQ(sent, expected);
    for (auto it = posts.cbegin(); it != posts.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << qPrintable(it.key());
}

std::vector<HungCase> hungCases() {
    const std::vector<std::pair<QString, QString>> cash{{QStringLiteral("Cash"), QStringLiteral("120")}};
    const std::vector<std::pair<QString, QString>> split{{QStringLiteral("Cash"), QStringLiteral("40")},
                                                         {QStringLiteral("PAX"), QStringLiteral("60")}};
    const std::vector<std::pair<QString, QString>> card{{QStringLiteral("PAX"), QStringLiteral("100")}};
    // The card's tender is written as its request goes to the terminal: before the cash.
    return {
        {"CashBeforeTheScreen", Moment::beforeTheScreen, cash, {120.0, -20.0}},
        {"SplitBeforeTheScreen", Moment::beforeTheScreen, split, {60.0, 40.0}},
        {"CardBeforeTheScreen", Moment::beforeTheScreen, card, {100.0}},
        {"CashDuringItsCheck", Moment::duringItsCheck, cash, {120.0, -20.0}},
        {"SplitDuringItsCheck", Moment::duringItsCheck, split, {60.0, 40.0}},
        {"CardDuringItsCheck", Moment::duringItsCheck, card, {100.0}},
        {"CashDuringCompleteSale", Moment::duringCompleteSale, cash, {120.0, -20.0}},
        {"SplitDuringCompleteSale", Moment::duringCompleteSale, split, {60.0, 40.0}},
        {"CardDuringCompleteSale", Moment::duringCompleteSale, card, {100.0}},
    };
}

INSTANTIATE_TEST_SUITE_P(Moments, HungBackEndSaleTest, ::testing::ValuesIn(hungCases()),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
