// Hostile numbers in the back end's answers, served over HTTP by the stand-in back end: each is
// checked as it is read. A value outside its field's bounds is refused and logged, the record is
// kept and works on without it, and a value within them is taken as sent; a promotion discount
// outside 0-100 % is no discount. And money the till sends goes out rounded to the cent.
#include "blocs/basket_bloc.h"
#include "blocs/cash_up_bloc.h"
#include "blocs/promotion_bloc.h"
#include "blocs/stock_take_bloc.h"
#include "blocs/supplier_order_bloc.h"
#include "blocs/tender_bloc.h"
#include "retrieval_fixture.h"
#include "support/wait.h"
#include "sync/retrieval_utility.h"

#include <cmath>

namespace vantro {
namespace {

using test::Answer;
using test::runTask;

// Each test starts signed in, with the fixture's own set-up done before the sign-in and the
// stamps.
class BackEndNumbersTest : public test::RetrievalFixture {
protected:
    void SetUp() override {
        RetrievalFixture::SetUp();
        signIn();
        storeStamps();
    }
    // Looks through the lines logged since the last log.clear(), so a test that checks several
    // values has to clear the log before each one, or an earlier refusal would count for a later
    // value.
    bool refusalLogged() const {
        for (const QString &line : log.lines())
            if (line.startsWith(QStringLiteral("Refused ")))
                return true;
        return false;
    }
};

// The hostile numbers, as JSON numbers and as texts (the back end sends amounts as texts).
const std::vector<Json> &hostileNumbers() {
    // Four numbers and four texts. The huge ones break every bound used below, while -5 and 150
    // are ordinary amounts of money that break only the tighter bounds: 150 is too much for a
    // percentage, and -5 is too little for a percentage, a weight or a credit limit.
    static const std::vector<Json> numbers{
        Json(1e300), Json("1e300"), Json("98765432109876543210"), Json(-1e20), Json("-5"), Json(150),
        Json("150"), Json(1e20),
    };
    return numbers;
}

TEST_F(BackEndNumbersTest, RecordsKeepWorkingWithoutANumberOutsideTheirBounds) {
    // Each field: where the back end lists it, how the till reads it back, and whether the
    // hostile value lies outside what the field holds (-5 is a fine balance or on-hand count).
    struct Field {
        const char *collection;
        const char *key;
        // True for a field that the back end sends as text: it is tried with the four texts only.
        // Other fields get all eight values, the texts turned into numbers first.
        bool sentAsText;
        // Reads the field from the box when called, so it gives the value of the current round and
        // must run after the fetch.
        std::function<std::optional<double>()> stored;
        std::function<bool(const Json &)> outside;
    };
    const auto beyondMoney = [](const Json &v) {
        const double x =
            v.is_string() ? QString::fromStdString(v.get<std::string>()).toDouble() : v.get<double>();
        // Written as a negated "within" so that NaN, for which each comparison is false, counts as
        // outside. The limit itself is allowed, on either side of zero.
        return !(std::abs(x) <= 999999999.99);
    };
    const auto beyondMoneyOrNegative = [beyondMoney](const Json &v) {
        const double x =
            v.is_string() ? QString::fromStdString(v.get<std::string>()).toDouble() : v.get<double>();
        // The tighter rule for a weight and a credit limit: -5 passes beyondMoney but is outside
        // here, and 150 is inside for both.
        return beyondMoney(v) || x < 0;
    };
    const auto beyondPercent = [](const Json &v) {
        const double x =
            v.is_string() ? QString::fromStdString(v.get<std::string>()).toDouble() : v.get<double>();
        // Both ends belong to the range, and the negation again puts NaN outside. Of the hostile
        // numbers none is a percentage, so the "vat" rows go through the refusal branch only.
        return !(x >= 0 && x <= 100);
    };
    const auto product = [this](const char *guid) {
        for (const auto &found : box<Product>("productBox").values())
            if (found->guid == QString::fromLatin1(guid))
                return found;
        // The readers below dereference the result without a check, so they may be called only
        // once the product is known to be in its box.
        return std::shared_ptr<Product>();
    };
    const Field fields[] = {
        {"products", "sell", true, [&] { return product("p-1")->sell; }, beyondMoney},
        {"products", "cost", true, [&] { return product("p-1")->cost; }, beyondMoney},
        {"products", "qty", false, [&] { return product("p-1")->qty; }, beyondMoney},
        {"products", "weight", false, [&] { return product("p-1")->weight; }, beyondMoneyOrNegative},
        {"products", "vat", true, [&] { return product("p-1")->vat; }, beyondPercent},
        {"products", "markup", true, [&] { return product("p-1")->markup; }, beyondMoney},
        {"communities", "current_balance", false,
         [this] { return box<Community>("communityBox").values().front()->currentBalance; }, beyondMoney},
        {"communities", "credit_limit", true,
         [this] { return box<Community>("communityBox").values().front()->creditLimit; },
         beyondMoneyOrNegative},
        {"onhand", "onhand", true, [this] { return box<Onhand>("onhandBox").values().front()->onhandQty; },
         beyondMoney},
        {"onhand", "cost", true, [this] { return box<Onhand>("onhandBox").values().front()->cost; },
         beyondMoney},
    };
    for (const Field &field : fields) {
        // Taken by copy, since the value may be converted below while the shared list has to stay
        // as it is for the next field.
        for (Json value : hostileNumbers()) {
            if (field.sentAsText && value.is_number())
                continue;
            // The text "-5" becomes the number -5.0 here, so a numeric field meets the same
            // magnitudes in the form in which it is sent. This comes before the trace, which then
            // names the value really used.
            if (!field.sentAsText && value.is_string())
                value = Json(QString::fromStdString(value.get<std::string>()).toDouble());
            SCOPED_TRACE(std::string(field.collection) + "." + field.key + " = " + value.dump());
            // A fresh list each round: the records as the back end sends them.
            box<Product>("productBox").clear();
            box<Community>("communityBox").clear();
            box<Onhand>("onhandBox").clear();
            // Built anew each round with nothing but the identifying fields, so the one added
            // below is the only amount under test and no number of an earlier round lingers in the
            // record.
            Json record =
                std::string(field.collection) == "products"
                    ? Json{{"guid", "p-1"}, {"cguid", "c-1"}, {"name", "Tea"}, {"live", 1}, {"type", 1}}
                : std::string(field.collection) == "communities"
                    ? Json{{"guid", "cu-1"}, {"cguid", "c-1"}, {"name", "Ann"}, {"live", 1}}
                    : Json{{"guid", "oh-1"}, {"sguid", "s-1"}, {"pguid", "p-1"}};
            record[field.key] = value;
            // The back end's one record of the collection, replaced as a whole (its guid stays).
            std::vector<Json> &listed = backend.data().records(QString::fromLatin1(field.collection));
            if (listed.empty())
                backend.data().put(QString::fromLatin1(field.collection), record);
            else
                listed.front() = record;
            // Without this, a refusal of the round before would still be found, and a value within
            // its bounds would fail the check that nothing was refused.
            log.clear();
            RetrievalUtility retrieval;
            if (std::string(field.collection) == "products")
                runTask(retrieval.fetchAllProducts(context()));
            else if (std::string(field.collection) == "communities")
                runTask(retrieval.fetchAllCommunities(context()));
            else
                runTask(retrieval.fetchAllOnhand(context()));

            // The record is kept, whatever its number.
            const bool kept =
                std::string(field.collection) == "products"      ? !box<Product>("productBox").isEmpty()
                : std::string(field.collection) == "communities" ? !box<Community>("communityBox").isEmpty()
                                                                 : !box<Onhand>("onhandBox").isEmpty();
            // Has to stop the test here when the box is empty: the readers call front() or
            // dereference the found product, and neither is valid without a record.
            ASSERT_TRUE(kept) << log.lines().join(QLatin1Char('\n')).toStdString();
            const std::optional<double> read = field.stored();
            // The expectation follows from the field's own rule, not from the value alone: "-5" as
            // credit_limit must come back as nothing with a refusal logged, while "-5" as sell
            // must come back as -5 with no refusal.
            if (field.outside(value)) {
                EXPECT_EQ(read, std::nullopt) << "a number outside the bounds was stored";
                EXPECT_TRUE(refusalLogged()) << log.lines().join(QLatin1Char('\n')).toStdString();
            } else {
                ASSERT_TRUE(read.has_value());
                EXPECT_DOUBLE_EQ(*read, value.is_string()
                                            ? QString::fromStdString(value.get<std::string>()).toDouble()
                                            : value.get<double>());
                EXPECT_FALSE(refusalLogged()) << log.lines().join(QLatin1Char('\n')).toStdString();
            }
        }
    }
}

TEST_F(BackEndNumbersTest, APromotionDiscountOutsideZeroToAHundredIsNoDiscount) {
    struct Case {
        // Kept as raw JSON so that a case can choose between a number and a text: 150 is pasted in
        // as it stands, "\"150\"" with its quotes. NaN can come only as a text, as JSON has no
        // such number.
        const char *discount; // the JSON text of discount_value
        double applied;
        bool refused;
    };
    // An applied 0 has two meanings, which the last column tells apart: 150 ends as 0 because it
    // is refused, whereas a sent 0 is a valid discount and must log nothing. The 100 shows that
    // the upper end is still allowed.
    const Case cases[] = {
        {"150", 0.0, true},    {"\"150\"", 0.0, true},    {"-50", 0.0, true},
        {"1e300", 0.0, true},  {"\"1e300\"", 0.0, true},  {"\"NaN\"", 0.0, true},
        {"100", 100.0, false}, {"\"12.5\"", 12.5, false}, {"0", 0.0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.discount);
        // The pieces join into an answer with one product and one promotion, such as
        // {"discount_value":150}; its product_id is the p-1 that the call below asks about.
        backend.route(
            "GET", "/apply-promotions",
            Answer::json(200, QByteArray(R"({"code":"ok","products":[{"product_id":"p-1","promotions":[)"
                                         R"({"discount_value":)") +
                                  c.discount + "}]}]}"));
        log.clear();
        const std::optional<double> discount = runTask(registry->get<PromotionBloc>().getPromotionDiscount(
            QStringLiteral("null"), QStringLiteral("null"), QStringLiteral("p-1")));
        // An empty optional never equals a number, so a missing result fails even the cases that
        // expect 0.
        EXPECT_EQ(discount, c.applied);
        EXPECT_EQ(refusalLogged(), c.refused);
    }
}

// A sum of doubles carries a binary remainder ("8311.239999999998"); the back end gets cents.
TEST_F(BackEndNumbersTest, CashUpAmountsAreSentRoundedToTheCent) {
    backend.addWriteEndpoints();
    auto line = store<CashUpLine>("cashUpLineBox", [](CashUpLine &l) {
        l.guid = QStringLiteral("cl-1");
        l.cashupGuid = QStringLiteral("cu-1");
        l.tenderTypeGuid = QStringLiteral("tt-1");
        l.tenderName = QStringLiteral("Cash");
        // As a double this sum is 0.30000000000000004. It errs upwards and the calculated amount
        // errs downwards, so the two cover rounding in both directions.
        l.declared = 0.1 + 0.2;
        l.calculated = 8311.239999999998;
        l.index = 0;
    });
    runTask(registry->get<CashUpBloc>().insertCashUpLineTransporter(line));
    const auto sent = backend.requests(QStringLiteral("POST"), QStringLiteral("/cashuplines"));
    // Also guards the access to sent[0], which would be out of range had nothing been posted.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].formValue(QStringLiteral("calculated")), QStringLiteral("8311.24"));
    // The amount goes out in its shortest form, "0.3" and not "0.30", so rounding to the cent does
    // not mean padding to two decimals.
    EXPECT_EQ(sent[0].formValue(QStringLiteral("declared")), QStringLiteral("0.3"));
}

// The other sends of money: each arrives in cents, whatever binary remainder the amount carried.
TEST_F(BackEndNumbersTest, MoneySentToTheBackEndIsRoundedToTheCent) {
    backend.addWriteEndpoints();
    // Just under 831124 cents: cutting off after two decimals would give 8311.23, so the expected
    // 8311.24 shows that the amount is rounded.
    const double noisy = 8311.239999999998;
    // One way of sending money: the path it is posted to, the form field that carries the amount,
    // and the action that stores a record and sends it.
    struct Send {
        const char *path;
        const char *key;
        std::function<void()> send;
    };
    const Send sends[] = {
        {"/tenders", "amount",
         [&] {
             auto tender = store<Tender>("tenderBox", [&](Tender &t) {
                 t.guid = QStringLiteral("t-1");
                 t.basketGuid = QStringLiteral("b-1");
                 t.amount = noisy;
             });
             runTask(registry->get<TenderBloc>().insertTenderTransporter(tender));
         }},
        {"/basketlines", "discount",
         [&] {
             auto line = store<BasketLine>("basketLineBox", [&](BasketLine &l) {
                 l.guid = QStringLiteral("bl-1");
                 l.basketGuid = QStringLiteral("b-1");
                 l.qty = 1.0;
                 l.sell = 10.0;
                 // Larger than the line's own 10.00, which does not matter here: only the form in
                 // which the discount is sent is checked.
                 l.discount = noisy;
             });
             runTask(registry->get<BasketBloc>().insertBasketLineTransporter(line));
         }},
        {"/stocktake", "total",
         [&] {
             auto stockTake = store<StockTake>("stockTakeBox", [&](StockTake &t) {
                 t.guid = QStringLiteral("st-1");
                 t.sguid = QStringLiteral("s-1");
                 t.total = noisy;
             });
             runTask(registry->get<StockTakeBloc>().finaliseStocktakeTransporter(stockTake));
         }},
        {"/supplierorderlines", "discount",
         [&] {
             auto line = store<SupplierOrderLine>("supplierOrderLineBox", [&](SupplierOrderLine &l) {
                 l.guid = QStringLiteral("sol-1");
                 l.orderGuid = QStringLiteral("so-1");
                 l.qty = 1.0;
                 l.discount = noisy;
             });
             runTask(registry->get<SupplierOrderBloc>().insertOrderLineTransporter(line));
         }},
    };
    for (const Send &s : sends) {
        SCOPED_TRACE(std::string(s.path) + " " + s.key);
        s.send();
        const auto sent = backend.requests(QStringLiteral("POST"), QString::fromLatin1(s.path));
        // Requests are not cleared between the rounds. The count of one holds because each entry
        // posts to a path of its own; a second entry for the same path would need another check.
        ASSERT_EQ(sent.size(), 1u) << log.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(sent[0].formValue(QString::fromLatin1(s.key)), QStringLiteral("8311.24"));
    }
}

} // namespace
} // namespace vantro
