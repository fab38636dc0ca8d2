// The money a sale holds stays with that sale until it is completed or given back: a part-paid
// sale keeps goods for what it holds (its lines, prices and discounts cannot take it below), card
// money beyond a total is never handed out as change, a sale left without goods opens its payment
// only to be left and takes no next customer's goods, and a sign-out gives every unfinished
// payment up instead of leaving it to the next cashier; nor is a part-paid sale stored or set
// aside for another. Through the basket panel, its line rows and
// the payment dialog, with the stand-in back end and the card-terminal stand-in on 127.0.0.1.
#include "blocs/sale_ledger.h"
#include "blocs/tender_bloc.h"
#include "components/v_button.h"
#include "models/product.h"
#include "payment_fixture.h"
#include "platform/durations.h"
#include "root/sign_out_screens.h"
#include "shell/sale_write_failure.h"
#include "till/basket_product.h"
#include "till/till_basket.h"

#include <QSignalSpy>

using namespace vantro;

namespace {

using test::runTask;

constexpr double kEspresso = 16.20;
constexpr double kCroissant = 28.80;

class HeldMoneyTest : public test::PaymentFixture {
protected:
    void SetUp() override {
        PaymentFixture::SetUp();
        espresso = product(QStringLiteral("p-esp"), QStringLiteral("Espresso"), kEspresso);
        croissant = product(QStringLiteral("p-cro"), QStringLiteral("Almond Croissant"), kCroissant);
        sale = storeSale(0);
    }
    void TearDown() override {
        test::finishOpenDialogs();
        delete panel;
        panel = nullptr;
        PaymentFixture::TearDown();
    }

public:
    ToastPresenter &toastService() { return context->toasts; }
    std::shared_ptr<Product> product(const QString &guid, const QString &name, double sell) {
        auto stored = test::makeRecord<Product>([&](Product &p) {
            p.guid = guid;
            p.name = name;
            p.sell = sell;
            p.cost = 1.0;
            p.vat = 15.0;
            p.type = 1;
            p.live = QStringLiteral("1");
        });
        box<Product>(QStringLiteral("productBox")).add(stored);
        return stored;
    }
    BasketBloc &baskets() { return registry->get<BasketBloc>(); }
    std::shared_ptr<BasketLine> lineOf(const std::shared_ptr<Product> &of) {
        for (const auto &line : baskets().basketLines(QStringLiteral("b-1")))
            if (line->productGuid == of->guid)
                return line;
        return nullptr;
    }

    // Espresso and Almond Croissant on the panel: 45.00.
    void ringUp() {
        runTask(baskets().addOrUpdateBasketLine(sale, espresso, 1));
        runTask(baskets().addOrUpdateBasketLine(sale, croissant, 1));
        panel = new VTillBasket(*context, sale, host);
        panel->setPromotionRoutine([](std::shared_ptr<Basket>, QString) -> QCoro::Task<> { co_return; });
        panel->resize(900, 800);
        panel->show();
        settle();
    }
    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Pay on the panel, the dialog as it opens.
    TillPaymentScreen *payOnPanel() {
        fireAndForget(panel->payTapped());
        DialogLayer *layer = nullptr;
        EXPECT_TRUE(test::waitFor([&] { return (layer = topDialog(host)) != nullptr; }, 15000));
        auto *screen = layer ? qobject_cast<TillPaymentScreen *>(layer->content()) : nullptr;
        if (screen)
            EXPECT_TRUE(
                test::waitFor([this] { return !backend.requests("GET", "/validation").empty(); }, 15000));
        settle();
        return screen;
    }
    // A part payment taken on the panel's Pay; the dialog then goes (another tab, a restart).
    void partPay(const QString &tender, const QString &amount) {
        backend.clearRequests();
        TillPaymentScreen *screen = payOnPanel();
        ASSERT_NE(screen, nullptr);
        choose(*screen, tender, amount);
        pay(*screen);
        ASSERT_EQ(sink.toasts.back().title, QStringLiteral("Payment Success"));
        test::finishOpenDialogs();
        settle();
    }
    qint64 paid() { return SaleLedger(*registry).paidCents(QStringLiteral("b-1")); }
    qint64 totalCents() { return qint64(std::llround(panel->calculateTotal() * 100)); }
    void removeOnRow(const std::shared_ptr<BasketLine> &line) {
        for (auto *row : panel->findChildren<BasketProduct *>())
            if (row->basketLine() == line)
                row->findChild<VButton *>(QStringLiteral("basketProductDelete"))->click();
        settle();
    }
    std::vector<std::shared_ptr<Tender>> liveTenders() {
        return SaleLedger(*registry).tendersOf(QStringLiteral("b-1"));
    }

    // The cashier completes the sale with cash for what is still due: every tender of it adds up
    // to its total, and no card tender gives change.
    void completeWithCash() {
        TillPaymentScreen *screen = payOnPanel();
        ASSERT_NE(screen, nullptr);
        if (!screen->payment().paidInFull())
            choose(*screen, QStringLiteral("Cash"));
        pay(*screen);
        TRY_VERIFY_WITH_TIMEOUT(sale->status == 3, 15000);
        qint64 held = 0;
        for (const auto &tender : liveTenders()) {
            held += qint64(std::llround(tender->amount.value_or(0) * 100));
            EXPECT_GE(tender->amount.value_or(0), 0.0)
                << "change handed out: " << tender->title->toStdString();
        }
        EXPECT_EQ(held, qint64(std::llround(sale->incl.value_or(0) * 100)));
        test::finishOpenDialogs();
    }

    std::shared_ptr<Product> espresso, croissant;
    std::shared_ptr<Basket> sale;
    VTillBasket *panel = nullptr;
};

// ---- A part-paid sale keeps goods for its money ----

struct ChangeCase {
    const char *name;
    const char *tender;
    const char *amount;
    std::function<void(HeldMoneyTest &)> change;
    bool refused;
    double totalAfter;
};

void PrintTo(const ChangeCase &c, std::ostream *os) {
    *os << c.name;
}

class HeldMoneyChangeTest : public HeldMoneyTest, public ::testing::WithParamInterface<ChangeCase> {};

// The croissant's unit price, as the line editor sends it; a refusal changes nothing.
void price(HeldMoneyTest &test, double sell) {
    try {
        runTask(test.baskets().updateBasketLine(test.sale, test.lineOf(test.croissant),
                                                BasketLineChange{}.withSell(sell)));
    } catch (const BoundError &refused) {
        VToastError::showToast(test.toastService(), refused.message(), sale_write_titles::change);
    }
}

void saleDiscount(HeldMoneyTest &test, const QString &percent) {
    test.panel->discountText().setText(percent);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST_P(HeldMoneyChangeTest, ASaleThatHoldsMoneyCannotGoBelowItAndCompletesWithIt) {
    const ChangeCase &c = GetParam();
    if (QString::fromLatin1(c.tender) == QStringLiteral("PAX"))
        startTerminal();
    ringUp();
    ASSERT_EQ(totalCents(), 4500);
    partPay(QString::fromLatin1(c.tender), QString::fromLatin1(c.amount));
    const std::size_t toastsBefore = sink.toasts.size();
    c.change(*this);
    settle();
    EXPECT_EQ(totalCents(), qint64(std::llround(c.totalAfter * 100)));
    EXPECT_GE(totalCents(), paid());
    if (c.refused) {
        ASSERT_GT(sink.toasts.size(), toastsBefore);
        EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Cannot change the sale"));
        EXPECT_TRUE(sink.toasts.back().message.startsWith(QString::fromLatin1(c.amount) +
                                                          QStringLiteral(" of this sale is paid already")))
            << sink.toasts.back().message.toStdString();
    }
    completeWithCash();
    if (QString::fromLatin1(c.tender) == QStringLiteral("PAX"))
        EXPECT_EQ(adviceKinds(), QStringList{QStringLiteral("Final")});
}

INSTANTIATE_TEST_SUITE_P(
    Changes, HeldMoneyChangeTest,
    ::testing::Values(
        ChangeCase{"RemovingALineThatLeavesTooLittle", "Cash", "20.00",
                   [](HeldMoneyTest &t) { t.removeOnRow(t.lineOf(t.croissant)); }, true, 45.00},
        ChangeCase{"RemovingALineThatLeavesEnough", "Cash", "20.00",
                   [](HeldMoneyTest &t) { t.removeOnRow(t.lineOf(t.espresso)); }, false, 28.80},
        ChangeCase{"RemovingALineOfACardPayment", "PAX", "20.00",
                   [](HeldMoneyTest &t) { t.removeOnRow(t.lineOf(t.croissant)); }, true, 45.00},
        ChangeCase{"RemovingEveryLine", "Cash", "5.00",
                   [](HeldMoneyTest &t) {
                       t.removeOnRow(t.lineOf(t.espresso));
                       t.removeOnRow(t.lineOf(t.croissant));
                   },
                   true, 28.80},
        ChangeCase{"APriceBelow", "Cash", "20.00", [](HeldMoneyTest &t) { price(t, 1.00); }, true, 45.00},
        ChangeCase{"APriceStillCovered", "Cash", "20.00", [](HeldMoneyTest &t) { price(t, 10.00); }, false,
                   26.20},
        ChangeCase{"ASaleDiscountBelow", "Cash", "20.00",
                   [](HeldMoneyTest &t) { saleDiscount(t, QStringLiteral("60")); }, true, 45.00},
        ChangeCase{"ASaleDiscountStillCovered", "Cash", "20.00",
                   [](HeldMoneyTest &t) { saleDiscount(t, QStringLiteral("50")); }, false, 22.50}),
    [](const ::testing::TestParamInfo<ChangeCase> &info) { return std::string(info.param.name); });

// ---- Card money beyond the total ----

// A card payment that a lowered total (from a till before this rule, or damaged local data) no
// longer covers is never paid out as change: completing is refused, and leaving reverses it to the
// card.
TEST_F(HeldMoneyTest, CardMoneyBeyondTheTotalIsRefusedAndGoesBackToTheCard) {
    startTerminal();
    ringUp();
    partPay(QStringLiteral("PAX"), QStringLiteral("20.00"));
    // The croissant leaves the box without the rule's say.
    runTask(baskets().deleteBasketLine(lineOf(croissant)));
    settle();
    ASSERT_EQ(totalCents(), 1620);
    QPointer<TillPaymentScreen> screen = payOnPanel();
    ASSERT_NE(screen, nullptr);
    pay(*screen);
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Tendered Amount Exceeds Transaction Total"));
    EXPECT_TRUE(sink.toasts.back().message.contains(QStringLiteral("(20.00) exceed its total (16.20)")));
    EXPECT_EQ(sale->status, 1);
    for (const auto &tender : liveTenders())
        EXPECT_NE(tender->title, QStringLiteral("Change"));
    ASSERT_TRUE(screen) << "the dialog stays open for the payment to be left";
    screen->findChild<QAbstractButton *>(QStringLiteral("backButton"))->click();
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
    EXPECT_TRUE(completeScreen()->isReversed());
    EXPECT_EQ(adviceKinds(), QStringList{QStringLiteral("Reverse")});
    EXPECT_TRUE(backend.requests("POST", "/tenders").empty());
}

// ---- A sale without goods that holds money ----

TEST_F(HeldMoneyTest, ASaleWithoutGoodsThatHoldsMoneyTakesNoNewGoodsAndIsLeftThroughPay) {
    ringUp();
    partPay(QStringLiteral("Cash"), QStringLiteral("5.00"));
    // Its lines lost (damaged local data): the money is still the first customer's.
    for (const auto &line : baskets().basketLines(QStringLiteral("b-1")))
        runTask(baskets().deleteBasketLine(line));
    settle();
    auto americano = product(QStringLiteral("p-ame"), QStringLiteral("Americano"), 23.40);
    EXPECT_THROW(runTask(baskets().addOrUpdateBasketLine(sale, americano, 1)), BoundError);
    EXPECT_TRUE(baskets().basketLines(QStringLiteral("b-1")).empty());
    // Nor is it dropped for a parked sale.
    auto parked = test::makeRecord<Basket>([](Basket &b) {
        b.guid = QStringLiteral("b-parked");
        b.sguid = QStringLiteral("Main");
        b.status = 2;
        b.cashierGuid = QStringLiteral("u-1");
    });
    box<Basket>(QStringLiteral("basketBox")).add(parked);
    runTask(panel->retrieveSale(QStringLiteral("b-parked")));
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Sale Not Retrieved"));
    EXPECT_TRUE(sale->isInBox());
    EXPECT_EQ(parked->status, 2);
    EXPECT_TRUE(backend.requests("PATCH", "/baskets").empty() && backend.requests("POST", "/baskets").empty());

    QPointer<TillPaymentScreen> screen = payOnPanel();
    ASSERT_NE(screen, nullptr) << "Pay opens so that the payment can be left";
    pay(*screen);
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("No products in basket"));
    EXPECT_EQ(sale->status, 1);
    ASSERT_TRUE(screen);
    screen->findChild<QAbstractButton *>(QStringLiteral("backButton"))->click();
    TRY_VERIFY_WITH_TIMEOUT(topDialog(host) == nullptr, 15000);
    EXPECT_TRUE(liveTenders().empty());
    EXPECT_EQ(SaleLedger(*registry).heldCents(QStringLiteral("b-1")), 0);
    // Given back, the sale takes the next customer's goods, and nothing of the 5.00 is on them.
    runTask(baskets().addOrUpdateBasketLine(sale, americano, 1));
    settle();
    EXPECT_EQ(totalCents(), 2340);
    completeWithCash();
    EXPECT_EQ(liveTenders().size(), 1u);
}

// A part-paid sale with its goods stays open with its cashier: it is neither stored (a stored sale
// goes to whichever cashier retrieves it) nor parked to retrieve another, and the back end hears
// nothing of either.
TEST_F(HeldMoneyTest, APartPaidSaleIsNeitherStoredNorSetAsideForAnother) {
    ringUp();
    partPay(QStringLiteral("Cash"), QStringLiteral("10.00"));
    box<Basket>(QStringLiteral("basketBox")).add(test::makeRecord<Basket>([](Basket &b) {
        b.guid = QStringLiteral("b-parked");
        b.sguid = QStringLiteral("Main");
        b.status = 2;
    }));
    backend.clearRequests();
    DialogLayer *store = panel->showAddNoteToStoreDialog();
    ASSERT_NE(store, nullptr);
    store->findChild<QAbstractButton *>(QStringLiteral("continueButton"))->click();
    TRY_VERIFY_WITH_TIMEOUT(!sink.toasts.empty() && sink.toasts.back().title == QStringLiteral("Sale Not Stored"), 15000);
    EXPECT_EQ(sale->status, 1);
    store->finish(0);
    runTask(panel->retrieveSale(QStringLiteral("b-parked")));
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Sale Not Retrieved"));
    EXPECT_EQ(sale->status, 1);
    EXPECT_EQ(paid(), 1000);
    EXPECT_TRUE(backend.requests("PATCH", "/baskets").empty());
    EXPECT_TRUE(backend.requests("POST", "/baskets").empty());
    EXPECT_TRUE(backend.requests("POST", "/basketlines").empty());
    completeWithCash();
}

// A parked sale that holds money (stored by an older till) is retrieved with its money and stays
// its own cashier's, so that the money counts in that cashier's cash-up.
TEST_F(HeldMoneyTest, AParkedSaleThatHoldsMoneyKeepsItsCashierWhenRetrieved) {
    ringUp();
    box<Basket>(QStringLiteral("basketBox")).add(test::makeRecord<Basket>([](Basket &b) {
        b.guid = QStringLiteral("b-parked");
        b.sguid = QStringLiteral("Main");
        b.status = 2;
        b.cashierGuid = QStringLiteral("u-other");
    }));
    registry->get<TenderBloc>().addPaymentTender(QStringLiteral("b-parked"), QStringLiteral("tt-cash"), 0,
                                                 QStringLiteral("Cash"), 5.0);
    runTask(panel->retrieveSale(QStringLiteral("b-parked")));
    const auto parked = baskets().basketOf(QStringLiteral("b-parked"));
    ASSERT_NE(parked, nullptr);
    EXPECT_EQ(parked->status, 1);
    EXPECT_EQ(parked->cashierGuid, QStringLiteral("u-other"));
    EXPECT_EQ(SaleLedger(*registry).paidCents(QStringLiteral("b-parked")), 500);
}

// ---- Telling of it ----

// A sale that holds money already is told of once per sale, beside its Pay bar in the panel's
// layout (over neither the lines nor the Pay bar), however often the till is opened again (each
// return to the Till tab makes the panel anew); the Pay bar says what is still due, and the notice
// goes after its time.
TEST_F(HeldMoneyTest, AnUnfinishedPaymentIsToldOnceBesideThePayBarWhichSaysWhatIsDue) {
    ringUp();
    partPay(QStringLiteral("Cash"), QStringLiteral("20.00"));
    const auto payAmount = [this] { return panel->findChild<QLabel *>(QStringLiteral("payAmount"))->text(); };
    const auto notice = [this] {
        return panel->findChild<QWidget *>(QStringLiteral("unfinishedPaymentNotice"));
    };
    // Paid on this panel: nothing unfinished to tell of, and the bar says what is left.
    ASSERT_NE(notice(), nullptr);
    EXPECT_TRUE(notice()->isHidden());
    EXPECT_EQ(payAmount(), QStringLiteral("25.00"));
    const auto reopen = [this] {
        delete panel;
        panel = new VTillBasket(*context, sale, host);
        panel->setPromotionRoutine([](std::shared_ptr<Basket>, QString) -> QCoro::Task<> { co_return; });
        panel->resize(900, 800);
        panel->show();
        settle();
    };
    const ScopedDurationScale fast{0.01};
    reopen();
    ASSERT_TRUE(notice()->isVisible());
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("unfinishedPaymentTitle"))->text(),
              QStringLiteral("Unfinished payment"));
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("unfinishedPaymentText"))->text(),
              QStringLiteral("20.00 of this sale is paid already. Pay to complete it with what was paid, or "
                             "leave the payment to reverse it."));
    const auto place = [this](const char *name) {
        auto *widget = panel->findChild<QWidget *>(QLatin1String(name));
        return QRect(widget->mapTo(panel, QPoint(0, 0)), widget->size());
    };
    const QRect told = place("unfinishedPaymentNotice");
    EXPECT_FALSE(told.intersects(place("basketLines")));
    EXPECT_FALSE(told.intersects(place("payButton")));
    EXPECT_LE(told.bottom(), place("payButton").top());
    EXPECT_EQ(payAmount(), QStringLiteral("25.00"));
    for (const Toast &toast : sink.toasts)
        EXPECT_NE(toast.title, QStringLiteral("Unfinished payment")) << "laid over the screen as well";
    TRY_VERIFY_WITH_TIMEOUT(notice()->isHidden(), 15000);
    // Back at the till again: told once already.
    reopen();
    EXPECT_TRUE(notice()->isHidden());
    EXPECT_EQ(payAmount(), QStringLiteral("25.00"));
    completeWithCash();
}

// ---- Signing out ----

struct SignOutCase {
    const char *name;
    const char *tender;
};

void PrintTo(const SignOutCase &c, std::ostream *os) {
    *os << c.name;
}

class HeldMoneySignOutTest : public HeldMoneyTest, public ::testing::WithParamInterface<SignOutCase> {};

// A cashier who signs out with an unfinished payment takes it back with the sale: the card
// approval is reversed at the terminal, the tenders go, the back end hears of none of it, and the
// next cashier's sale starts at nothing paid.
TEST_P(HeldMoneySignOutTest, ASignOutGivesTheUnfinishedPaymentBack) {
    const bool card = QString::fromLatin1(GetParam().tender) == QStringLiteral("PAX");
    if (card)
        startTerminal();
    router->addRoute(QStringLiteral("/signing-out"),
                     [](const ScreenContext &context) -> QWidget * { return new SignOutScreen(context); });
    ringUp();
    partPay(QString::fromLatin1(GetParam().tender), QStringLiteral("5.00"));
    ASSERT_EQ(paid(), 500);
    delete panel;
    panel = nullptr;
    QPointer<SignOutScreen> page = qobject_cast<SignOutScreen *>(router->pushNamed(QStringLiteral("/signing-out")));
    ASSERT_NE(page, nullptr);
    QSignalSpy signedOut(page, &SignOutScreen::signedOut);
    TRY_VERIFY_WITH_TIMEOUT(signedOut.count() == 1, 20000);
    // Its pause over, the page gives way to the sign-in.
    TRY_VERIFY_WITH_TIMEOUT(router->top() != page, 20000);
    const auto told = std::find_if(sink.toasts.begin(), sink.toasts.end(), [](const Toast &toast) {
        return toast.title == QStringLiteral("Unfinished Payment Reversed");
    });
    ASSERT_NE(told, sink.toasts.end());
    EXPECT_TRUE(told->message.startsWith(QStringLiteral("5.00 taken for a sale that was not completed")));
    for (const auto &tender : box<Tender>(QStringLiteral("tenderBox")).values())
        EXPECT_NE(tender->basketGuid, QStringLiteral("b-1")) << "a tender of the given up sale kept";
    EXPECT_TRUE(SaleLedger(*registry).unfinishedPayments().empty());
    EXPECT_TRUE(backend.requests("POST", "/tenders").empty());
    EXPECT_EQ(adviceKinds(), card ? QStringList{QStringLiteral("Reverse")} : QStringList{});
    // The next cashier signs in; the sale rung up owes nothing of it.
    for (const auto &site : box<Site>(QStringLiteral("siteBox")).values()) {
        site->isSignedIn = true;
        site->save();
    }
    storeUser(QStringLiteral("u-2"), true);
    auto next = runTask(baskets().getMostRecentBasket());
    EXPECT_EQ(SaleLedger(*registry).paidCents(next->guid.value_or(QString())), 0);
}

INSTANTIATE_TEST_SUITE_P(Tenders, HeldMoneySignOutTest,
                         ::testing::Values(SignOutCase{"Cash", "Cash"}, SignOutCase{"Card", "PAX"}),
                         [](const ::testing::TestParamInfo<SignOutCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
