// Part refunds over a till's stores and the stand-in back end: a sale with a sale discount (and a
// tip) made and paid on the basket panel, refunded in parts as the sale detail starts a refund and
// paid on the panel again. What each refund keeps back of the sale discount and pays back of the
// tip, what it sends, what the sale still offers after it, and the stand-in's reports of such a day
// against what the tenders took.
#include "blocs/basket_bloc.h"
#include "blocs/doc_numbers.h"
#include "blocs/product_bloc.h"
#include "models/permission.h"
#include "models/product.h"
#include "models/tender.h"
#include "models/user_permission.h"
#include "net/flavor.h"
#include "net/http_client.h"
#include "payment_fixture.h"
#include "platform/json.h"
#include "support/backend_data.h"
#include "support/wait.h"
#include "till/till_basket.h"

#include <QDate>
#include <QLabel>
#include <cmath>
#include <functional>

using namespace vantro;

namespace {

// One line of a sale: a product at its price, how many, and an item discount in per cent.
struct Sold {
    const char *name;
    double sell;
    double qty;
    double itemDiscount = 0;
};
// How many of a sold product a refund returns; a sold product not named is not returned.
struct Returned {
    const char *name;
    double qty;
};

class PartRefundTest : public test::PaymentFixture {
protected:
    void SetUp() override {
        PaymentFixture::SetUp();
        backend.addReadEndpoints();
        backend.addReportEndpoints();
        for (const auto &user : box<User>(QStringLiteral("userBox")).values()) {
            user->isSynced = user->isUploaded = true;
            user->save();
        }
        for (const char *name : {"Allow Sale", "Allow Basket Discount in Till"}) {
            const QString guid = QStringLiteral("perm-") + QLatin1String(name);
            box<Permission>(QStringLiteral("permissionBox"))
                .add(test::makeRecord<Permission>([&](Permission &p) {
                    p.guid = guid;
                    p.name = QLatin1String(name);
                }));
            box<UserPermission>(QStringLiteral("userPermissionBox"))
                .add(test::makeRecord<UserPermission>([&](UserPermission &l) {
                    l.guid = QStringLiteral("link-") + QLatin1String(name);
                    l.userGuid = QStringLiteral("u-1");
                    l.permissionGuid = guid;
                }));
        }
        panel = new VTillBasket(*context, nullptr, host);
        panel->resize(1200, 800);
        panel->show();
    }
    void TearDown() override {
        test::finishOpenDialogs();
        delete panel;
        PaymentFixture::TearDown();
    }

    BasketBloc &baskets() { return registry->get<BasketBloc>(); }
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    static QString productGuid(const char *name, double sell) {
        return QLatin1String(name) + QLatin1Char('-') + QString::number(sell);
    }
    std::shared_ptr<Product> product(const char *name, double sell) {
        const QString guid = productGuid(name, sell);
        if (auto known = registry->get<ProductBloc>().productByGuid(guid))
            return known;
        auto p = test::makeRecord<Product>([&](Product &p) {
            p.guid = guid;
            p.name = QLatin1String(name);
            p.sell = sell;
            p.cost = sell / 2;
            p.vat = 15.0;
            p.type = 1;
            p.live = QStringLiteral("1");
        });
        box<Product>(QStringLiteral("productBox")).add(p);
        return p;
    }

    // Opens the payment of the panel's basket, pays what is due in cash and waits for the sale
    // (or refund) to be complete. `discountShown`: what the payment's discount row read.
    void payOnPanel(QString *discountShown = nullptr) {
        fireAndForget(panel->payTapped());
        auto *screen = qobject_cast<TillPaymentScreen *>(topDialog(host)->content());
        ASSERT_NE(screen, nullptr);
        TRY_VERIFY_WITH_TIMEOUT(
            screen->findChild<QAbstractButton *>(QStringLiteral("completeButton"))->isEnabled(), 15000);
        if (discountShown)
            *discountShown = screen->findChild<QLabel *>(QStringLiteral("discountValue"))->text();
        choose(*screen, QStringLiteral("Cash"));
        pay(*screen);
        TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
        test::finishOpenDialogs();
        settle();
    }

    // A sale of the lines rung up on the panel with a sale discount typed as a percentage or an
    // amount and a tip in per cent (none when empty), paid in cash.
    std::shared_ptr<Basket> sellOnPanel(const std::vector<Sold> &lines, DiscountMode mode,
                                        const QString &discount, const QString &tip = {},
                                        const QString &customer = {}) {
        auto sale = test::runTask(baskets().createBasket());
        for (const Sold &each : lines) {
            test::runTask(baskets().addOrUpdateBasketLine(sale, product(each.name, each.sell), each.qty));
            if (each.itemDiscount != 0)
                test::runTask(baskets().updateBasketLine(sale, baskets().basketLines(*sale->guid).back(),
                                                         BasketLineChange{}.withDiscount(each.itemDiscount)));
        }
        if (!customer.isEmpty())
            sale->communityGuid = customer;
        panel->setBasket(sale);
        settle();
        if (mode != panel->discountMode())
            panel->discountModeChanged(mode);
        panel->discountText().setText(discount);
        if (!tip.isEmpty())
            panel->tipText().setText(tip);
        settle();
        payOnPanel();
        EXPECT_EQ(sale->status, 3);
        return sale;
    }

    // The open refund of the sale; none when there is none.
    std::shared_ptr<Basket> openRefundOf(const Basket &sale) {
        for (const auto &basket : box<Basket>(QStringLiteral("basketBox")).values())
            if (basket->status == 1 && basket->originalGuid == sale.guid)
                return basket;
        return nullptr;
    }
    // A refund of the sale as the sale detail starts one, with only the given quantities kept (the
    // cashier takes the rest out of it), paid on the panel.
    std::shared_ptr<Basket> refundOnPanel(const std::shared_ptr<Basket> &sale,
                                          const std::vector<Returned> &returned,
                                          QString *discountShown = nullptr) {
        StoreRegistry &stores = *registry;
        test::runTask(
            baskets().refundBasket([&stores](const QString &kind) { return generateDocNumber(stores, kind); },
                                   sale, baskets().basketLines(*sale->guid)));
        auto refund = openRefundOf(*sale);
        EXPECT_NE(refund, nullptr);
        if (!refund)
            return nullptr;
        panel->setBasket(refund);
        settle();
        for (const auto &line : baskets().basketLines(*refund->guid)) {
            double qty = 0;
            for (const Returned &each : returned)
                if (line->productGuid &&
                    line->productGuid->startsWith(QLatin1String(each.name) + QLatin1Char('-')))
                    qty = each.qty;
            if (qty == 0)
                EXPECT_TRUE(test::runTask(baskets().removeBasketLine(line)));
            else if (qty != -line->qty.value_or(0))
                test::runTask(baskets().updateBasketLine(refund, line, BasketLineChange{}.withQty(-qty)));
        }
        settle();
        payOnPanel(discountShown);
        EXPECT_EQ(refund->status, 3);
        return refund;
    }

    // What the back end was sent for the basket, from its last write that holds the key.
    qint64 sentCents(const Basket &basket, const char *key) {
        qint64 cents = -1;
        for (const auto &request : backend.requests())
            if (request.path == QLatin1String("/baskets") &&
                request.formValue(QStringLiteral("guid")) == basket.guid.value_or(QString()) &&
                !request.formValue(QLatin1String(key)).isNull())
                cents = toCents(request.formValue(QLatin1String(key)).toDouble());
        return cents;
    }
    // What a completed refund keeps back of the sale discount: its discount holds its lines' own
    // discounts for what they return as well.
    qint64 shareOf(const Basket &refund) {
        return toCents(refund.discount.value_or(0)) +
               toCents(basket_totals::lineDiscountsOf(baskets().basketLines(*refund.guid)));
    }
    qint64 tenderedCents(const Basket &basket) {
        qint64 cents = 0;
        for (const auto &tender : tendersOf(*basket.guid))
            cents += toCents(tender->amount.value_or(0));
        return cents;
    }

    bool offersRefund(const std::shared_ptr<Basket> &sale) {
        SaleDetailScreen &screen = openSaleDetail(sale);
        const bool offered = screen.findChild<QAbstractButton *>(QStringLiteral("refundButton")) != nullptr;
        test::finishOpenDialogs();
        return offered;
    }
    // The texts of the detail's labels of that name.
    QStringList detailTexts(const std::shared_ptr<Basket> &basket, const QString &name) {
        SaleDetailScreen &screen = openSaleDetail(basket);
        QStringList texts;
        for (auto *label : screen.findChildren<QLabel *>(name))
            texts << label->text();
        test::finishOpenDialogs();
        return texts;
    }

    VTillBasket *panel = nullptr;
};

struct ShareCase {
    const char *name;
    std::vector<Sold> sold;
    DiscountMode mode;
    const char *discount;
    std::vector<Returned> returned;
    qint64 share;         // what the refund keeps back of the sale discount, in cents
    qint64 refund;        // what it pays back, in cents
    const char *tip = ""; // the sale's tip in per cent; none when empty
    qint64 tipBack = 0;   // what the refund pays back of the tip, in cents
};

// A refund keeps back the share of the sale discount that the returned lines take of the sale
// (before their own discounts), whether the discount was a percentage or an amount; it stores and
// sends it with the sale's sign, and pays back the lines less that share. Of a tip it pays back the
// share that the returned lines take of what the sale's lines sold for, negated as a refund's tip
// is.
TEST_F(PartRefundTest, ARefundKeepsBackOnlyItsShareOfTheSaleDiscount) {
    const DiscountMode pct = DiscountMode::percentage, value = DiscountMode::value;
    const std::vector<Sold> coffees{{"Americano", 26.0, 1}, {"Double Espresso", 14.0, 2}};
    const std::vector<Sold> breakfast{
        {"Americano", 26.0, 1}, {"Double Espresso", 14.0, 2}, {"Muffin", 9.0, 2}};
    const std::vector<Sold> espressos{{"Americano", 26.0, 1}, {"Double Espresso", 21.6, 3}};
    const ShareCase cases[] = {
        // 10 % of 54.00 is 5.40; the Americano's share of it 2.60.
        {"10 %, the Americano", coffees, pct, "10", {{"Americano", 1}}, 260, -2340},
        {"20 %, the Americano", coffees, pct, "20", {{"Americano", 1}}, 520, -2080},
        {"10 %, one espresso of two", coffees, pct, "10", {{"Double Espresso", 1}}, 140, -1260},
        {"10 %, all of it", coffees, pct, "10", {{"Americano", 1}, {"Double Espresso", 2}}, 540, -4860},
        // A 5 % tip of 54.00 is 2.70; the Americano's share of it 1.30.
        {"10 % and a 5 % tip, the Americano", coffees, pct, "10", {{"Americano", 1}}, 260, -2470, "5", 130},
        // The whole sale pays back the whole tip: 54.00 less 5.40 plus 2.70.
        {"10 % and a 5 % tip, all of it",
         coffees,
         pct,
         "10",
         {{"Americano", 1}, {"Double Espresso", 2}},
         540,
         -5130,
         "5",
         270},
        // 3 % of 90.80 is 2.724, 2.72 in cents: the Americano takes 2.72 x 26 / 90.80 = 0.78 of it.
        {"30.00 off and a 3 % tip, the Americano",
         espressos,
         value,
         "30",
         {{"Americano", 1}},
         859,
         -1819,
         "3",
         78},
        // 30.00 of 90.80: the Americano takes 30 x 26 / 90.80 = 8.59 of it.
        {"30.00 off, the Americano", espressos, value, "30", {{"Americano", 1}}, 859, -1741},
        // Two lines of three: 44.00 of 72.00.
        {"5.00 off, two lines of three",
         breakfast,
         value,
         "5",
         {{"Americano", 1}, {"Muffin", 2}},
         306,
         -4094},
        {"10 %, parts of two lines of three",
         breakfast,
         pct,
         "10",
         {{"Double Espresso", 1}, {"Muffin", 1}},
         230,
         -2070},
    };
    for (const ShareCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto sale =
            sellOnPanel(c.sold, c.mode, QString::fromLatin1(c.discount), QString::fromLatin1(c.tip));
        ASSERT_EQ(sale->status, 3);
        QString paymentShows;
        const auto refund = refundOnPanel(sale, c.returned, &paymentShows);
        ASSERT_NE(refund, nullptr);
        // The payment and the refund's detail show it as a discount, with its minus.
        EXPECT_EQ(paymentShows, QStringLiteral("-") + centsText(c.share));
        EXPECT_EQ(detailTexts(refund, QStringLiteral("discount")), QStringList{QStringLiteral("-") + centsText(c.share)});
        EXPECT_EQ(detailTexts(refund, QStringLiteral("total")), QStringList{centsText(c.refund)});
        // The completed refund keeps its share with the sale's sign (the lines carry no discounts
        // of their own here), pays back its lines less it, and sends both so.
        EXPECT_EQ(toCents(refund->discount.value_or(0)), c.share);
        EXPECT_EQ(toCents(refund->incl.value_or(0)), c.refund);
        EXPECT_EQ(tenderedCents(*refund), c.refund);
        EXPECT_EQ(sentCents(*refund, "discount"), c.share);
        EXPECT_EQ(sentCents(*refund, "incl"), c.refund);
        // Its share of the tip, as the open refund kept it while lines were taken out of it.
        EXPECT_EQ(toCents(refund->tip.value_or(0)), -c.tipBack);
        EXPECT_EQ(sentCents(*refund, "tip"), -c.tipBack);
        EXPECT_EQ(detailTexts(refund, QStringLiteral("tip")),
                  c.tipBack == 0 ? QStringList{} : QStringList{centsText(-c.tipBack)});
        // A refund of part of it leaves the rest refundable.
        double sold = 0, returned = 0;
        for (const Sold &each : c.sold)
            sold += each.qty;
        for (const Returned &each : c.returned)
            returned += each.qty;
        EXPECT_EQ(offersRefund(sale), returned < sold);
        EXPECT_EQ(baskets().basketRefunded(*sale), returned == sold);
    }
}

struct TwoRefundsCase {
    const char *name;
    std::vector<Sold> sold;
    DiscountMode mode;
    const char *discount;
    std::vector<Returned> first;
    qint64 firstShare, secondShare;
    const char *tip = "";               // the sale's tip in per cent; none when empty
    qint64 firstTip = 0, secondTip = 0; // what each pays back of it, in cents
};

// The first refund returns part of the sale, the second (started from the sale detail) the rest:
// the second comes with only what is left, takes whatever the first left of the sale discount and
// the tip, and the two add up to the sale's total, discount and tip to the cent. Then the sale offers
// no refund.
TEST_F(PartRefundTest, TwoPartRefundsAddUpToTheSaleToTheCent) {
    const DiscountMode pct = DiscountMode::percentage, value = DiscountMode::value;
    const std::vector<Sold> espressos{{"Americano", 26.0, 1}, {"Double Espresso", 21.6, 3}};
    const std::vector<Sold> itemDiscounted{{"Americano", 26.0, 1}, {"Double Espresso", 14.0, 2, 10}};
    const TwoRefundsCase cases[] = {
        // 10.00 over three lines of 10.00: 3.33, and the rest 6.67.
        {"a third each",
         {{"Tea", 10.0, 1}, {"Cake", 10.0, 1}, {"Scone", 10.0, 1}},
         value,
         "10",
         {{"Tea", 1}},
         333,
         667},
        // 10 % of 89.00 (8.90): the cappuccino keeps back 3.20, the rest 5.70; their takings
        // excluding VAT (27.83 and 49.57 each on its own) are a cent more than the sale's 77.39.
        {"a cappuccino of three",
         {{"Cappuccino", 32.0, 1}, {"Pain au Chocolat", 29.0, 1}, {"Blueberry Muffin", 28.0, 1}},
         pct,
         "10",
         {{"Cappuccino", 1}},
         320,
         570},
        // 30.00 of 90.80: two espressos take 14.27 of it, the rest 15.73.
        {"two of three espressos", espressos, value, "30", {{"Double Espresso", 2}}, 1427, 1573},
        // 10 % of the gross 54.00 (5.40), beside 1.40 off each espresso: one espresso keeps back 1.40
        // of the sale's discount and its own 1.40.
        {"beside an item discount", itemDiscounted, pct, "10", {{"Double Espresso", 1}}, 140, 400},
        // A 3 % tip of 90.80 is 2.72: two espressos pay back 2.72 x 43.20 / 90.80 = 1.29 of it, the
        // rest 1.43.
        {"two of three espressos, a 3 % tip",
         espressos,
         value,
         "30",
         {{"Double Espresso", 2}},
         1427,
         1573,
         "3",
         129,
         143},
        // The tip is on what the lines sold for, after their own discounts: 10 % of 51.20, of which
        // an espresso at 12.60 takes 1.26.
        {"beside an item discount, a 10 % tip",
         itemDiscounted,
         pct,
         "10",
         {{"Double Espresso", 1}},
         140,
         400,
         "10",
         126,
         386},
    };
    for (const TwoRefundsCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto sale =
            sellOnPanel(c.sold, c.mode, QString::fromLatin1(c.discount), QString::fromLatin1(c.tip));
        ASSERT_EQ(sale->status, 3);

        const auto first = refundOnPanel(sale, c.first);
        ASSERT_NE(first, nullptr);
        // Each keeps the total it was paid with, though the panel draws it once more.
        EXPECT_EQ(toCents(sale->incl.value_or(0)), tenderedCents(*sale));
        EXPECT_EQ(toCents(first->incl.value_or(0)), tenderedCents(*first));
        EXPECT_EQ(shareOf(*first), c.firstShare);
        EXPECT_EQ(-toCents(first->tip.value_or(0)), c.firstTip);
        EXPECT_TRUE(offersRefund(sale));
        EXPECT_FALSE(baskets().basketRefunded(*sale));

        // The rest, as the sale detail refunds it.
        SaleDetailScreen &detail = openSaleDetail(sale);
        auto *refundButton = detail.findChild<QAbstractButton *>(QStringLiteral("refundButton"));
        ASSERT_NE(refundButton, nullptr);
        refundButton->click();
        TRY_VERIFY_WITH_TIMEOUT(openRefundOf(*sale) != nullptr, 15000);
        test::finishOpenDialogs();
        const auto second = openRefundOf(*sale);
        ASSERT_NE(second, nullptr);
        // Only what the first left: each line's quantity less what the first returned.
        for (const auto &line : baskets().basketLines(*second->guid)) {
            double sold = 0, before = 0;
            for (const auto &soldLine : baskets().basketLines(*sale->guid))
                if (soldLine->productGuid == line->productGuid)
                    sold = soldLine->qty.value_or(0);
            for (const auto &firstLine : baskets().basketLines(*first->guid))
                if (firstLine->productGuid == line->productGuid)
                    before = -firstLine->qty.value_or(0);
            EXPECT_EQ(-line->qty.value_or(0), sold - before) << line->productGuid->toStdString();
        }
        // It is stored with what is left to pay back.
        EXPECT_EQ(toCents(second->incl.value_or(0)),
                  -toCents(sale->incl.value_or(0)) - toCents(first->incl.value_or(0)));
        panel->setBasket(second);
        settle();
        payOnPanel();
        ASSERT_EQ(second->status, 3);
        EXPECT_EQ(shareOf(*second), c.secondShare);
        EXPECT_EQ(-toCents(second->tip.value_or(0)), c.secondTip);

        // Together they pay back what the sale took and keep back all its discounts, to the cent.
        EXPECT_EQ(toCents(first->incl.value_or(0)) + toCents(second->incl.value_or(0)),
                  -toCents(sale->incl.value_or(0)));
        EXPECT_EQ(tenderedCents(*first) + tenderedCents(*second), -tenderedCents(*sale));
        EXPECT_EQ(toCents(first->discount.value_or(0)) + toCents(second->discount.value_or(0)),
                  toCents(sale->discount.value_or(0)));
        EXPECT_EQ(sentCents(*first, "discount") + sentCents(*second, "discount"),
                  toCents(sale->discount.value_or(0)));
        EXPECT_EQ(toCents(first->tip.value_or(0)) + toCents(second->tip.value_or(0)),
                  -toCents(sale->tip.value_or(0)));
        EXPECT_EQ(sentCents(*first, "tip") + sentCents(*second, "tip"), -sentCents(*sale, "tip"));
        // And its takings excluding VAT and its VAT, as sent, though each refund rounds its own.
        for (const char *key : {"excl", "vat"})
            EXPECT_EQ(sentCents(*first, key) + sentCents(*second, key), -sentCents(*sale, key)) << key;
        EXPECT_TRUE(baskets().basketRefunded(*sale));
        EXPECT_FALSE(offersRefund(sale));
        // The sale names both refunds.
        const QString notice = QStringLiteral("This sale has been refunded. View Refund (%1).");
        EXPECT_EQ(detailTexts(sale, QStringLiteral("noticeText")),
                  (QStringList{notice.arg(*first->documentNumber), notice.arg(*second->documentNumber)}));
    }
}

// A number of a report, or NaN where there is none.
double figure(const Json &value) {
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>()).toDouble();
    return std::nan("");
}
double sumOf(const Json &rows, const char *key) {
    double sum = 0;
    if (!rows.is_array())
        return std::nan("");
    for (const Json &row : rows)
        sum += figure(row.value(key, Json()));
    return sum;
}

struct ReportFigure {
    const char *name;
    const char *path;
    const char *type;
    QueryPairs extra;
    std::function<double(Json &)> read;
    bool profit = false; // the gross profit: what was taken without VAT, less the cost
};

// A day of a sale to a customer with item discounts, a sale discount and a tip, and the refund of
// part of it, both through the till: every report of the stand-in that adds the day's baskets up
// books what the tenders took.
TEST_F(PartRefundTest, EveryReportOfTheDayAddsUpToWhatTheTendersTook) {
    backend.data().put("sites", Json{{"guid", "Main"}, {"cguid", "c-1"}, {"name", "Main"}});
    backend.data().put(
        "communities",
        Json{{"guid", "k-1"}, {"cguid", "c-1"}, {"name", "Cara Client"}, {"type", 0}, {"live", 1}});
    storeCustomer(QStringLiteral("k-1"), 0);
    // An Americano and three espressos at 20 % off each (10.00): 60.00, less 6.00 off the sale,
    // plus a 5 % tip of 3.00.
    const auto sale =
        sellOnPanel({{"Americano", 30.0, 1}, {"Double Espresso", 12.5, 3, 20}}, DiscountMode::value,
                    QStringLiteral("6"), QStringLiteral("5"), QStringLiteral("k-1"));
    // One espresso back: 10.00 less its share of the 6.00, 6 x 12.50 / 67.50 = 1.11, plus its share
    // of the tip, 0.50.
    const auto refund = refundOnPanel(sale, {{"Double Espresso", 1}});
    ASSERT_NE(refund, nullptr);
    const qint64 taken = tenderedCents(*sale) + tenderedCents(*refund);
    ASSERT_EQ(taken, 5700 - 939);
    // The tip taken with the lines, at their VAT: without VAT 41.40, less the cost of what stays
    // sold: 15.00 and two espressos at 6.25.
    const qint64 profit = toCents(double(taken) / 100 / 1.15 - 27.5);

    const QDate today = QDate::currentDate();
    const auto day = [](const QDate &date, const char *time) -> QString {
        return date.toString(QStringLiteral("yyyy-MM-dd ")) + QLatin1String(time);
    };
    const ReportFigure figures[] = {
        {"Sales Summary",
         "/sales_report",
         "Sales Summary",
         {{"site_filter", "true"}},
         [](Json &r) { return figure(r["totals"]["sell"]); }},
        {"Sales Summary, gross profit",
         "/sales_report",
         "Sales Summary",
         {{"site_filter", "true"}},
         [](Json &r) { return figure(r["totals"]["gp_amount"]); },
         true},
        {"Sales Audit, the site",
         "/sales_report",
         "Sales Audit",
         {{"site_filter", "true"}},
         [](Json &r) { return figure(r["sites"][0]["site_totals"]["sell"]); }},
        {"Sales Audit, the baskets",
         "/sales_report",
         "Sales Audit",
         {{"site_filter", "true"}},
         [](Json &r) { return sumOf(r["sites"][0]["baskets"], "incl"); }},
        {"Sales Daily Summary",
         "/sales_report",
         "Sales Daily Summary",
         {},
         [](Json &r) { return figure(r["totals"]["total"]); }},
        {"Sales Daily Summary, gross profit",
         "/sales_report",
         "Sales Daily Summary",
         {},
         [](Json &r) { return figure(r["totals"]["gp_amount"]); },
         true},
        {"Sales Detailed Summary",
         "/sales_report",
         "Sales Detailed Summary",
         {{"site_filter", "true"}},
         [](Json &r) { return figure(r["totals"]["sell"]); }},
        {"Sales Detailed Summary, gross profit",
         "/sales_report",
         "Sales Detailed Summary",
         {{"site_filter", "true"}},
         [](Json &r) { return figure(r["totals"]["gp_amount"]); },
         true},
        {"Sales Per Customer",
         "/sales_report",
         "Sales Per Customer",
         {},
         [](Json &r) { return sumOf(r["customers"][0]["baskets"], "incl"); }},
        {"Top Customers",
         "/top_report",
         "Top Customers",
         {},
         [](Json &r) { return figure(r["customers"][0]["total_value"]); }},
        {"Top Products, gross profit",
         "/top_report",
         "Top Products",
         {{"sort_order", "Total Gross Profit"}},
         [](Json &r) {
             double sum = 0;
             for (Json &category : r["categories"]["categories"])
                 for (auto &[guid, product] : category["products"].items())
                     sum += figure(product["gp_amount"]);
             return sum;
         },
         true},
        {"Purchase Summary",
         "/community_report",
         "Purchase Summary",
         {},
         [](Json &r) { return figure(r["customers"][0]["totals"]["incl"]); }},
        {"Purchase Detailed",
         "/community_report",
         "Purchase Detailed",
         {},
         [](Json &r) { return figure(r["customers"][0]["totals"]["sell"]); }},
        {"Movement Summary, sales",
         "/movement_report",
         "Movement Summary",
         {{"site_filter", "true"}},
         [](Json &r) { return figure(r["movements"][0]["totals"]["incl"]); }},
    };
    for (const ReportFigure &each : figures) {
        SCOPED_TRACE(each.name);
        QueryPairs query{{QStringLiteral("report_type"), QString::fromLatin1(each.type)},
                         {QStringLiteral("cguid"), QStringLiteral("c-1")},
                         {QStringLiteral("sguid"), QStringLiteral("Main")},
                         {QStringLiteral("date_start"), day(today.addDays(-1), "00:00:00")},
                         {QStringLiteral("date_end"), day(today.addDays(1), "23:59:59")}};
        query.append(each.extra);
        const HttpResponse answer =
            test::runTask(sendGetRequest(backendAddress(QString::fromLatin1(each.path), query)));
        ASSERT_EQ(answer.statusCode, 200) << answer.body().toStdString();
        Json report = parseJson(answer.bytes);
        const double value = each.read(report);
        ASSERT_FALSE(std::isnan(value)) << report.dump();
        EXPECT_EQ(toCents(value), each.profit ? profit : taken) << report.dump();
    }
}

} // namespace
