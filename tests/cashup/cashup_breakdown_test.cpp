// The split of a cash-up's cash tenders into sales, tips and petty cash, with each caller's rule
// for the baskets a tender may be matched to.
#include "cashup/cashup_breakdown.h"
#include "cashup/cashup_text.h"
#include "models/basket.h"
#include "models/cashup_line.h"
#include "models/tender.h"
#include "models/tender_type.h"

#include <gtest/gtest.h>

using namespace vantro;

namespace {

// The basket names a BreakdownBasket by its guid; a name that no basket of the case has, such as
// "gone", makes a tender whose basket is not found. Amounts are in currency units, while the
// expected figures are in cents.
struct BreakdownTender {
    const char *title;
    double amount;
    const char *basket;
};
struct BreakdownBasket {
    const char *guid;
    std::optional<qint64> status;
    double tip;
};
struct BreakdownCase {
    const char *name;
    std::vector<BreakdownBasket> baskets;
    std::vector<BreakdownTender> tenders;
    BreakdownBaskets rule;
    // Cents, in the positional order sales, petty cash, tips: three numbers of one type, so the
    // compiler does not notice two of them swapped. The sales still hold the tip: 150.00 paid on a
    // basket with a tip of 10.00 gives 15000 and 1000, not 14000 and 1000.
    qint64 cashSales, pettyCash, tips;
};

class CashUpBreakdownTest : public ::testing::TestWithParam<BreakdownCase> {};

TEST_P(CashUpBreakdownTest, SplitsTheCash) {
    std::vector<std::shared_ptr<Basket>> baskets;
    for (const BreakdownBasket &each : GetParam().baskets) {
        auto basket = std::make_shared<Basket>();
        basket->guid = QString::fromLatin1(each.guid);
        basket->status = each.status;
        basket->tip = each.tip;
        baskets.push_back(basket);
    }
    // Cash and change go to the cash type, a card to the card type; a type of no known kind is
    // not cash.
    std::vector<std::shared_ptr<TenderType>> types;
    for (auto [guid, category] : {std::pair{"cash", 0}, {"card", 1}, {"odd", 99}}) {
        auto type = std::make_shared<TenderType>();
        type->guid = QString::fromLatin1(guid);
        type->category = category;
        types.push_back(type);
    }
    // A title not named here falls to the card type, so a misspelt "Cash" in a new case drops out
    // of the cash without an error.
    const auto typeOf = [](const QString &title) {
        if (title == QLatin1String("Cash") || title == QLatin1String("Change"))
            return QStringLiteral("cash");
        return title == QLatin1String("Odd") ? QStringLiteral("odd") : QStringLiteral("card");
    };
    std::vector<std::shared_ptr<Tender>> tenders;
    for (const BreakdownTender &each : GetParam().tenders) {
        auto tender = std::make_shared<Tender>();
        tender->title = QString::fromLatin1(each.title);
        tender->tenderTypeGuid = typeOf(*tender->title);
        tender->amount = each.amount;
        tender->basketGuid = QString::fromLatin1(each.basket);
        tenders.push_back(tender);
    }
    const CashUpBreakdown breakdown = cashUpBreakdown(tenders, baskets, types, GetParam().rule);
    EXPECT_EQ(breakdown.cashSales, GetParam().cashSales);
    EXPECT_EQ(breakdown.pettyCash, GetParam().pettyCash);
    EXPECT_EQ(breakdown.tips, GetParam().tips);
}

// Over the same four tenders of 5.00 the two rules differ by the basket of status 0. kOverview
// counts void alone: 500 and no tip. kDetail counts zero too: 1000, and 100 for its tip. The
// basket of status 1 is left out by both, and so is the tender whose basket is not in the list.
constexpr auto kOverview = BreakdownBaskets::skipUnfinished;
constexpr auto kDetail = BreakdownBaskets::skipOpen;

// A tip belongs to the basket and counts once however many cash tenders pay it: 60.00 and 40.00 on
// one basket give a tip of 1000, not 2000. Change enters with its minus sign: 200.00 - 62.00 +
// 50.00 - 4.50 is 183.50, so 18350. Where two baskets share a guid, the one of status 1 is passed
// over and the one of status 6 sends the 7.00 to petty cash. The names become part of the test
// names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, CashUpBreakdownTest,
    ::testing::Values(
        BreakdownCase{"SaleTipAndPayOut",
                      {{"s", 3, 10.0}, {"p", 6, 0.0}},
                      {{"Cash", 150.0, "s"}, {"Cash", -20.0, "p"}, {"Card", 99.0, "s"}},
                      kOverview,
                      15000,
                      -2000,
                      1000},
        BreakdownCase{"OneTipForTwoCashTenders",
                      {{"s", 3, 10.0}},
                      {{"Cash", 60.0, "s"}, {"Cash", 40.0, "s"}},
                      kOverview,
                      10000,
                      0,
                      1000},
        BreakdownCase{
            "OverviewSkipsUnfinishedBaskets",
            {{"zero", 0, 1.0}, {"open", 1, 1.0}, {"void", 4, 0.0}},
            {{"Cash", 5.0, "zero"}, {"Cash", 5.0, "open"}, {"Cash", 5.0, "void"}, {"Cash", 5.0, "gone"}},
            kOverview,
            500,
            0,
            0},
        BreakdownCase{
            "DetailSkipsOnlyOpenBaskets",
            {{"zero", 0, 1.0}, {"open", 1, 1.0}, {"void", 4, 0.0}},
            {{"Cash", 5.0, "zero"}, {"Cash", 5.0, "open"}, {"Cash", 5.0, "void"}, {"Cash", 5.0, "gone"}},
            kDetail,
            1000,
            0,
            100},
        // The first basket of a guid that the rule lets through is the one.
        BreakdownCase{"FirstPassingBasketOfAGuid",
                      {{"b", 1, 0.0}, {"b", 6, 0.0}},
                      {{"Cash", 7.0, "b"}},
                      kOverview,
                      0,
                      700,
                      0},
        // The change given back is cash too: the split is the cash the drawer should hold.
        BreakdownCase{"ChangeGivenBackCounts",
                      {{"s", 3, 0.0}, {"t", 3, 5.0}},
                      {{"Cash", 200.0, "s"}, {"Change", -62.0, "s"}, {"Cash", 50.0, "t"}, {"Change", -4.5, "t"}},
                      kOverview,
                      18350,
                      0,
                      500},
        BreakdownCase{"NoCashTenders",
                      {{"s", 3, 10.0}},
                      {{"Card", 10.0, "s"}, {"Odd", 3.0, "s"}},
                      kOverview,
                      0,
                      0,
                      0}),
    [](const ::testing::TestParamInfo<BreakdownCase> &info) { return std::string(info.param.name); });

// cashSales holds the tips, so salesTotal() takes them off: 15000 - 1000 is 14000. total() has
// them in once: 14000 + 1000 - 2000 is 13000, with the negative petty cash lowering it.
TEST(CashUpBreakdownFigures, SalesAreWithoutTipsAndTheTotalIsAllCash) {
    CashUpBreakdown breakdown;
    breakdown.cashSales = 15000;
    breakdown.tips = 1000;
    breakdown.pettyCash = -2000;
    EXPECT_EQ(cashUpAmountText(breakdown.salesTotal()), QStringLiteral("140.00"));
    EXPECT_EQ(cashUpAmountText(breakdown.tips), QStringLiteral("10.00"));
    EXPECT_EQ(cashUpAmountText(breakdown.pettyCash), QStringLiteral("-20.00"));
    EXPECT_EQ(cashUpAmountText(breakdown.total()), QStringLiteral("130.00"));
}

// The difference is declared less calculated, in cents: 30.00 counted against 50.00 expected is
// -2000, one cent too much is 1.
struct LineTotalsCase {
    const char *name;
    std::vector<std::pair<double, double>> lines; // declared, calculated
    qint64 difference;
};

class CashUpLineTotalsTest : public ::testing::TestWithParam<LineTotalsCase> {};

TEST_P(CashUpLineTotalsTest, ComparesInCents) {
    std::vector<std::shared_ptr<CashUpLine>> lines;
    for (const auto &[declared, calculated] : GetParam().lines) {
        auto line = std::make_shared<CashUpLine>();
        line->declared = declared;
        line->calculated = calculated;
        lines.push_back(line);
    }
    // Added to every case, so a line with both amounts unset must leave the difference as it was.
    lines.push_back(std::make_shared<CashUpLine>()); // no amounts: 0
    EXPECT_EQ(cashUpLineTotals(lines).difference(), GetParam().difference);
    EXPECT_EQ(cashUpDifference(GetParam().difference).label,
              GetParam().difference == 0  ? QStringLiteral("Cash Up Balanced")
              : GetParam().difference > 0 ? QStringLiteral("Over By")
                                          : QStringLiteral("Under By"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CashUpLineTotalsTest,
    ::testing::Values(LineTotalsCase{"Balanced", {{50.0, 50.0}}, 0},
                      LineTotalsCase{"CentsThatBalance", {{10.10, 30.30}, {20.20, 0.0}}, 0},
                      LineTotalsCase{"Under", {{30.0, 50.0}}, -2000},
                      LineTotalsCase{"Over", {{50.01, 50.0}}, 1}),
    [](const ::testing::TestParamInfo<LineTotalsCase> &info) { return std::string(info.param.name); });

} // namespace
