// The promotion's summary sentence over every case of its parts, and the two date forms.
#include "catalogue/promotion_summary.h"
#include "models/promotion.h"
#include "models/promotion_product.h"

#include <gtest/gtest.h>

using namespace vantro;

namespace {

// One row of the table. The test starts from a default Promotion, lets the row change it, builds
// one rule per listed percentage and compares the whole sentence, so a change of wording anywhere
// in the summary breaks several rows at once.
struct SummaryCase {
    const char *name;
    // May be left empty, which keeps the promotion at its defaults. The test checks for that
    // first, because calling an empty std::function throws.
    std::function<void(Promotion &)> promotion;
    // An entry of nullopt still makes a rule, one without a rate of its own, so the length of this
    // list is the number of rules.
    std::vector<std::optional<double>> rules; // the rules' percentages
    QString coupon;
    QString expected;
};

const QDateTime kJune1(QDate(2025, 6, 1), QTime(0, 0));
const QDateTime kAugust31(QDate(2025, 8, 31), QTime(23, 59, 59));

class PromotionSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(PromotionSummaryTest, ReadsAsItsPartsSay) {
    // The parameter belongs to the test framework, so it is only read; the promotion and rules are
    // built afresh for each row.
    const SummaryCase &c = GetParam();
    Promotion promotion;
    promotion.guid = QStringLiteral("pr1");
    if (c.promotion)
        c.promotion(promotion);
    std::vector<std::shared_ptr<PromotionProduct>> rules;
    for (const auto &percentage : c.rules) {
        auto rule = std::make_shared<PromotionProduct>();
        // Ties the rule to the promotion under test by the same guid, as a stored rule would be.
        rule->promotionGuid = promotion.guid;
        rule->discountPercentage = percentage;
        rules.push_back(rule);
    }
    EXPECT_EQ(promotionSummary(promotion, rules, c.coupon), c.expected);
}

// Base for the five rows about rule rates. Rates of 10 and 10 match the promotion and add nothing.
// With 15, 10 and 15 one differing rate remains, yet the count is 3, because the rule at 10 is
// counted too. Two differing rates, 15 and 20, or a rule without a rate, read as "custom rates".
const auto tenPercent = [](Promotion &p) { p.discountValue = 10.0; };

// The last argument turns each row's name into the test's suffix. GoogleTest accepts only letters,
// digits and underscores there and needs each one to be unique, so a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(
    Parts, PromotionSummaryTest,
    ::testing::Values(
        SummaryCase{
            "winterSale",
            [](Promotion &p) {
                p.name = QStringLiteral("Winter Sale");
                p.startDate = kJune1;
                p.endDate = kAugust31;
                p.discountValue = 10.0;
                // Only the number of entries reaches the sentence: three here give "at 3
                // locations", while the unset customer list still reads "for all customers".
                p.sguids = QStringList{"s1", "s2", "s3"};
            },
            {15.0, 15.0},
            QString(),
            "Winter Sale runs from 1 Jun 2025 until 31 Aug 2025, and discounts all products by 10% with 2 "
            "product(s) at 15% automatically for all customers at 3 locations."},
        SummaryCase{
            "newPromotion",
            {},
            {},
            QString(),
            "This promotion runs indefinitely, and discounts all products automatically for all customers "
            "and locations."},
        SummaryCase{
            "blankNameTrimmed",
            [](Promotion &p) { p.name = QStringLiteral("   "); },
            {},
            QString(),
            "This promotion runs indefinitely, and discounts all products automatically for all customers "
            "and locations."},
        SummaryCase{
            "nameTrimmedStartOnly",
            [](Promotion &p) {
                // The outer blanks are dropped before the name opens the sentence; a name of
                // nothing but blanks counts as no name and gives "This promotion".
                p.name = QStringLiteral(" Spring ");
                // A start without an end changes the verb to "starts on", and nothing is said
                // about an end.
                p.startDate = QDateTime(QDate(2025, 1, 5), QTime(0, 0));
            },
            {},
            QString(),
            "Spring starts on 5 Jan 2025, and discounts all products automatically for all customers and "
            "locations."},
        SummaryCase{
            "endOnlyAndHalfPercent",
            [](Promotion &p) {
                p.endDate = kAugust31;
                p.discountValue = 12.5;
            },
            {},
            QString(),
            "This promotion runs until 31 Aug 2025, and discounts all products by 12.5% automatically for "
            "all customers and locations."},
        SummaryCase{
            "rulesAtThePromotionsOwnRate",
            tenPercent,
            {10.0, 10.0},
            QString(),
            "This promotion runs indefinitely, and discounts all products by 10% automatically for all "
            "customers and locations."},
        SummaryCase{
            "oneOtherRateCountsEveryRule",
            tenPercent,
            {15.0, 10.0, 15.0},
            QString(),
            "This promotion runs indefinitely, and discounts all products by 10% with 3 product(s) at 15% "
            "automatically for all customers and locations."},
        SummaryCase{
            "twoOtherRates",
            tenPercent,
            {15.0, 20.0},
            QString(),
            "This promotion runs indefinitely, and discounts all products by 10% with 2 product(s) at "
            "custom rates automatically for all customers and locations."},
        SummaryCase{
            "aRuleWithoutRate",
            tenPercent,
            {std::nullopt},
            QString(),
            "This promotion runs indefinitely, and discounts all products by 10% with 1 product(s) at "
            "custom rates automatically for all customers and locations."},
        SummaryCase{
            "fractionalRuleRate",
            tenPercent,
            {7.25},
            QString(),
            "This promotion runs indefinitely, and discounts all products by 10% with 1 product(s) at 7.25% "
            "automatically for all customers and locations."},
        SummaryCase{
            "couponTrimmed",
            {},
            {},
            QStringLiteral("  WINTER10 "),
            "This promotion runs indefinitely, and discounts all products manually, using the coupon code "
            "(WINTER10) for all customers and locations."},
        SummaryCase{
            "couponOfBlanks",
            {},
            {},
            QStringLiteral("   "),
            "This promotion runs indefinitely, and discounts all products automatically for all customers "
            "and locations."},
        SummaryCase{
            "customersOnly",
            [](Promotion &p) {
                // With customers limited but locations not, the ending becomes "at all locations"
                // in place of the shared "for all customers and locations".
                p.internalLinks = QStringList{"m1", "m2"};
            },
            {},
            QString(),
            "This promotion runs indefinitely, and discounts all products automatically for 2 customers at "
            "all locations."},
        SummaryCase{
            "customersAndLocations",
            [](Promotion &p) {
                // With both lists filled, each is given by its own count, 1 and 2, and neither
                // "all" wording is left.
                p.internalLinks = QStringList{"m1"};
                p.sguids = QStringList{"s1", "s2"};
            },
            {},
            QString(),
            "This promotion runs indefinitely, and discounts all products automatically for 1 customers at 2 "
            "locations."}),
    [](const auto &info) { return std::string(info.param.name); });

// Pins the text helpers apart from the sentence. Both date forms drop the time of day, and the
// long one writes the day without a leading zero.
TEST(PromotionDatesTest, LongAndShortForms) {
    EXPECT_EQ(fmtDateLong(QDateTime(QDate(2025, 1, 5), QTime(8, 0))), "5 Jan 2025");
    EXPECT_EQ(fmtDateLong(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59))), "31 Dec 2025");
    EXPECT_EQ(fmtDate(QDateTime(QDate(2025, 1, 5), QTime(8, 0))), "2025-01-05");
    // A missing date gives an empty text, so a caller that wants wording for it must supply its
    // own.
    EXPECT_EQ(fmtDate(std::nullopt), "");
    // The percentage comes without its sign and without needless zeros: 10.0 gives 10, while 7.25
    // keeps both decimals.
    EXPECT_EQ(promotionPercentText(10.0), "10");
    EXPECT_EQ(promotionPercentText(12.5), "12.5");
    EXPECT_EQ(promotionPercentText(7.25), "7.25");
}

} // namespace
