// The shared cash-up texts and the rules that decide whether a store or a cashier cash-up can be
// started, as one table over small sets of records.
#include "cashup/cashup_rules.h"
#include "cashup/cashup_text.h"
#include "db/box_database.h"
#include "models/basket.h"
#include "models/cashup.h"
#include "models/record_types.h"
#include "models/tender.h"
#include "support/log_capture.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vantro;

namespace {

// One fixed day in local time, so only the hours decide which record is earlier.
QDateTime ruleDay(int hour) {
    return QDateTime(QDate(2024, 5, 1), QTime(hour, 0));
}

// In the cases, type 0 is a store cash-up and type 1 a cashier's. Step 3 is a completed one; lower
// steps are still in progress.
struct RuleCashUp {
    qint64 type;
    qint64 step;
    int hour; // createdAt
    const char *user;
};
struct RuleTender {
    // No amount and an amount of 0.0 are different things: a tender without an amount counts as a
    // sale, one of zero does not.
    std::optional<double> amount;
    std::optional<int> hour; // updatedAt
    const char *basket;
};
struct RuleCase {
    const char *name;
    std::vector<RuleCashUp> cashUps;
    std::vector<RuleTender> tenders;
    const char *cashier; // the user asked about; null for none
    // The expected answers: whether a store cash-up can start, and whether the cashier named above
    // can start one.
    bool store;
    bool cashierPossible;
};

// Baskets b-ann and b-bob are rung up by ann and bob; b-gone is not stored.
class CashUpRuleTest : public ::testing::TestWithParam<RuleCase> {};

// Puts the same question twice: first to the plain functions over lists, then to the sales index
// over boxes. One table of cases thus keeps both ways of deciding in step.
TEST_P(CashUpRuleTest, DecidesWhichCashUpCanStart) {
    const RuleCase &c = GetParam();
    cashup_rules::CashUps cashUps;
    for (const RuleCashUp &each : c.cashUps) {
        auto cashUp = std::make_shared<CashUp>();
        cashUp->cashupType = each.type;
        cashUp->step = each.step;
        cashUp->createdAt = ruleDay(each.hour);
        cashUp->userGuid = QString::fromLatin1(each.user);
        cashUps.push_back(cashUp);
    }
    cashup_rules::Tenders tenders;
    for (const RuleTender &each : c.tenders) {
        auto tender = std::make_shared<Tender>();
        tender->amount = each.amount;
        // Without an hour, updatedAt stays unset. Such a tender counts while there is no completed
        // cash-up to compare it with, and is ignored once there is one.
        if (each.hour)
            tender->updatedAt = ruleDay(*each.hour);
        tender->basketGuid = QString::fromLatin1(each.basket);
        tenders.push_back(tender);
    }
    std::vector<std::shared_ptr<Basket>> baskets;
    for (const char *cashier : {"ann", "bob"}) {
        auto basket = std::make_shared<Basket>();
        basket->guid = QStringLiteral("b-") + QLatin1String(cashier);
        basket->cashierGuid = QString::fromLatin1(cashier);
        baskets.push_back(basket);
    }
    const CashUpBasketIndex index(baskets);

    // Null when nothing has been completed, and the rule must then let any tender with an amount
    // count. The tender may be null too, which means there is nothing to cash up.
    const auto last = cashup_rules::lastCompletedCashUp(cashUps);
    const auto newest = cashup_rules::newestTender(tenders);
    EXPECT_EQ(cashup_rules::isStoreCashUpPossible(last.get(), newest.get()), c.store);
    const std::optional<QString> user =
        c.cashier ? std::optional<QString>(QString::fromLatin1(c.cashier)) : std::nullopt;
    EXPECT_EQ(cashup_rules::isCashierCashUpPossible(user, cashUps, tenders, index), c.cashierPossible);

    // The type screen's index over the same records in their boxes answers alike.
    QTemporaryDir dir;
    // Declared after the temporary directory, so the database is destroyed first and its files do
    // not vanish while it is still open.
    db::BoxDatabase database;
    database.setDirectory(dir.path());
    // The adapters have to be known before a box of their type is opened.
    registerRecordAdapters(database.registry());
    auto tenderBox = database.openBox<Tender>(QStringLiteral("tenderBox"));
    auto basketBox = database.openBox<Basket>(QStringLiteral("basketBox"));
    tenderBox.addAll(tenders);
    basketBox.addAll(baskets);
    CashUpSalesIndex sales(tenderBox, basketBox);
    EXPECT_EQ(cashup_rules::isStoreCashUpPossible(last.get(), sales.newestTender().get()), c.store);
    // Compares pointers, so the index has to return the very record that was added and not just
    // one with the same values.
    EXPECT_EQ(sales.newestTender(), newest);
    EXPECT_EQ(sales.isCashierCashUpPossible(user, cashUps), c.cashierPossible);
}

// In AnotherCashiersCashUpIsNoBaseline the store compares 9:00 with the latest cash-up of any
// kind, 10:00, and finds nothing new. Ann's baseline skips Bob's and is the store's at 8:00, so
// her sale counts. In the last case the zero tender at 12:00 is passed over and the one at 11:00
// beats the 10:00 cash-up, while Bob's only tender, at 9:00, comes before it.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, CashUpRuleTest,
    ::testing::Values(
        RuleCase{"NothingCompletedAndOnlyZeroAmounts", {}, {{0.0, 9, "b-ann"}}, "ann", true, false},
        RuleCase{"CompletedAndOnlyZeroAmounts", {{0, 3, 8, "ann"}}, {{0.0, 9, "b-ann"}}, "ann", false, false},
        RuleCase{"SaleAfterTheStoreCashUp", {{0, 3, 8, "ann"}}, {{10.0, 9, "b-ann"}}, "ann", true, true},
        RuleCase{"SaleBeforeTheStoreCashUp", {{0, 3, 10, "ann"}}, {{10.0, 9, "b-ann"}}, "ann", false, false},
        RuleCase{"InProgressCashUpsAreNoBaseline",
                 {{0, 1, 10, "ann"}, {1, 2, 11, "ann"}},
                 {{10.0, 9, "b-ann"}},
                 "ann",
                 true,
                 true},
        RuleCase{"RightAfterACashierCashUp",
                 {{0, 3, 8, "ann"}, {1, 3, 10, "ann"}},
                 {{10.0, 9, "b-ann"}},
                 "ann",
                 false,
                 false},
        RuleCase{"ASaleAfterTheCashierCashUp",
                 {{0, 3, 8, "ann"}, {1, 3, 10, "ann"}},
                 {{10.0, 9, "b-ann"}, {5.0, 11, "b-ann"}},
                 "ann",
                 true,
                 true},
        RuleCase{"AnotherCashiersCashUpIsNoBaseline",
                 {{0, 3, 8, "ann"}, {1, 3, 10, "bob"}},
                 {{10.0, 9, "b-ann"}},
                 "ann",
                 false,
                 true},
        RuleCase{"ACashierWithNothing", {}, {{10.0, 9, "b-ann"}}, "bob", true, false},
        RuleCase{"NoCashier", {}, {{10.0, 9, "b-ann"}}, nullptr, true, false},
        RuleCase{"ABasketNotStored", {}, {{10.0, 9, "b-gone"}}, "ann", true, false},
        RuleCase{
            "NoAmountCountsAsAnAmount", {{0, 3, 8, "ann"}}, {{std::nullopt, 9, "b-ann"}}, "ann", true, true},
        RuleCase{"NoUpdatedAtWithoutBaseline", {}, {{10.0, std::nullopt, "b-ann"}}, "ann", true, true},
        RuleCase{"NoUpdatedAtWithABaseline",
                 {{0, 3, 8, "ann"}},
                 {{10.0, std::nullopt, "b-ann"}},
                 "ann",
                 false,
                 false},
        RuleCase{"TheNewestTenderIsTheLatestWithAnAmount",
                 {{0, 3, 10, "ann"}},
                 {{10.0, 11, "b-ann"}, {0.0, 12, "b-ann"}, {5.0, 9, "b-bob"}},
                 "bob",
                 true,
                 false}),
    [](const ::testing::TestParamInfo<RuleCase> &info) { return std::string(info.param.name); });

TEST(CashUpRules, TheLastCashUpIsTheLatestCompletedOfEitherType) {
    cashup_rules::CashUps cashUps;
    // The latest by creation, 14:00, is at step 1 and drops out. The 12:00 one wins although it is
    // neither first nor last in the list and is of the cashier type.
    for (auto [type, step, hour] : {std::tuple{0, 3, 8}, {1, 3, 12}, {0, 1, 14}, {0, 3, 10}}) {
        auto cashUp = std::make_shared<CashUp>();
        cashUp->cashupType = type;
        cashUp->step = step;
        cashUp->createdAt = ruleDay(hour);
        cashUps.push_back(cashUp);
    }
    // An unstamped completed one never hides the stamped ones.
    auto unstamped = std::make_shared<CashUp>();
    unstamped->step = 3;
    cashUps.push_back(unstamped);
    EXPECT_EQ(cashup_rules::lastCompletedCashUp(cashUps), cashUps[1]);
    // An empty list gives null, not an error.
    EXPECT_EQ(cashup_rules::lastCompletedCashUp({}), nullptr);
}

TEST(CashUpRules, LogsAMissingCashierGuid) {
    // Created before the call, since it has to be listening when the message is written.
    test::LogCapture log;
    EXPECT_FALSE(cashup_rules::isCashierCashUpPossible(std::nullopt, {}, {}, CashUpBasketIndex()));
    EXPECT_TRUE(log.contains(QStringLiteral("No cashier guid")));
}

// ---- Texts ----

TEST(CashUpTexts, WritesDatesInLocalTime) {
    // TZ is Africa/Johannesburg (UTC+2) in every test run.
    EXPECT_EQ(cashUpDateText(QDateTime(QDate(2024, 5, 1), QTime(11, 45, 12), Qt::UTC)),
              QStringLiteral("2024-05-01 at 13:45:12"));
    // No zone is given here, so the time is local already and must be written unchanged.
    EXPECT_EQ(cashUpDateText(QDateTime(QDate(2024, 3, 5), QTime(17, 4, 9))),
              QStringLiteral("2024-03-05 at 17:04:09"));
}

TEST(CashUpTexts, AmountsAndDifferences) {
    EXPECT_EQ(cashUpAmountText(60100), QStringLiteral("601.00"));
    // Less than one unit still needs its leading zero, and the sign must not get lost although the
    // whole part is 0.
    EXPECT_EQ(cashUpAmountText(-5), QStringLiteral("-0.05"));
    EXPECT_EQ(cashUpAmountText(0), QStringLiteral("0.00"));
    // Text that is no number counts as 0 cents, and so does "1e400", which is beyond the range of
    // a double. Spaces at the ends are ignored, and 12.344 becomes 1234 because the third decimal
    // is rounded off.
    for (auto [text, cents] : {std::pair{"-50", -5000LL},
                               {"-50.00", -5000LL},
                               {"12.344", 1234LL},
                               {"", 0LL},
                               {"abc", 0LL},
                               {"1e400", 0LL},
                               {"--5", 0LL},
                               {" 7.5 ", 750LL}})
        EXPECT_EQ(cashUpCentsOfText(QString::fromLatin1(text)), cents) << text;
    // 0.125 has an exact binary form, so this is a true half: 12.5 cents. Halves go away from zero
    // on both sides, to 13 and to -13.
    EXPECT_EQ(cashUpCents(0.125), 13);
    EXPECT_EQ(cashUpCents(-0.125), -13);

    // A single cent is enough to count as over; there is no tolerance around zero.
    const CashUpDifference over = cashUpDifference(1);
    EXPECT_EQ(over.label, QStringLiteral("Over By"));
    EXPECT_EQ(over.status, QStringLiteral("Over"));
    EXPECT_EQ(over.value, QStringLiteral("0.01"));
    const CashUpDifference balanced = cashUpDifference(0);
    EXPECT_EQ(balanced.label, QStringLiteral("Cash Up Balanced"));
    EXPECT_EQ(balanced.status, QStringLiteral("Complete"));
    const CashUpDifference under = cashUpDifference(-350);
    EXPECT_EQ(under.label, QStringLiteral("Under By"));
    EXPECT_EQ(under.status, QStringLiteral("Under"));
    // The value keeps its minus sign although the label already says "Under By".
    EXPECT_EQ(under.value, QStringLiteral("-3.50"));
    EXPECT_NE(over.color, under.color);
    EXPECT_NE(balanced.color, under.color);
}

} // namespace
