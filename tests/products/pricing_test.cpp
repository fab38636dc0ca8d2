// The pricing rule of the product editors: reading and showing numbers, the derived markup, and
// the three rules (standard and variant rows, variant parent, composite line) over one table.
#include "models/number_bounds.h"
#include "products/pricing.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace vantro;
using namespace vantro::pricing;

namespace {

// Reading and showing are checked together because both sides meet in one text field. A text that
// is no number has to come back as nothing rather than as 0, since the rules below treat an absent
// price and a price of zero differently.
TEST(PricingNumbers, ReadsAndShowsAsTheEditorsDo) {
    // Spaces around the digits are accepted, and so are a sign, a missing leading zero and an
    // exponent: 1e2 reads as 100.
    EXPECT_EQ(readNumber(QStringLiteral(" 12.5 ")), 12.5);
    EXPECT_EQ(readNumber(QStringLiteral("-3")), -3.0);
    EXPECT_EQ(readNumber(QStringLiteral(".5")), 0.5);
    EXPECT_EQ(readNumber(QStringLiteral("1e2")), 100.0);
    // General number parsers often accept nan and inf, and 1e400 exceeds the largest double (about
    // 1.8e308). All three must read as nothing, so that no non-finite value enters the price
    // arithmetic. The streamed text names the entry that failed.
    for (const char *text : {"", "  ", "abc", "1,5", "1.2.3", "12a", "nan", "inf", "1e400", "-", "."})
        EXPECT_EQ(readNumber(QString::fromLatin1(text)), std::nullopt) << text;

    EXPECT_EQ(readWholeNumber(QStringLiteral(" 7 ")), 7);
    EXPECT_EQ(readWholeNumber(QStringLiteral("-3")), -3);
    // Stricter than readNumber: 1e2 is 100 there and nothing here, and a bare trailing point is
    // refused too. The twenty nines lie past the 64-bit range, so they must be refused instead of
    // wrapping or being cut to the limit.
    for (const char *text : {"", "2.5", "2.", "1e2", "+", "7x", "99999999999999999999"})
        EXPECT_EQ(readWholeNumber(QString::fromLatin1(text)), std::nullopt) << text;

    // Exactly halfway rounds away from zero; below halfway (1.005 is stored a hair under) rounds down.
    EXPECT_EQ(twoDecimals(12.5), QStringLiteral("12.50"));
    // 0.125 has an exact binary form, so this is a true tie. Rounding ties to the even digit would
    // show 0.12; the expected 0.13 pins the rule that moves away from zero, and the next line pins
    // the same for negatives.
    EXPECT_EQ(twoDecimals(0.125), QStringLiteral("0.13"));
    EXPECT_EQ(twoDecimals(-0.125), QStringLiteral("-0.13"));
    EXPECT_EQ(twoDecimals(2.375), QStringLiteral("2.38"));
    EXPECT_EQ(twoDecimals(1.005), QStringLiteral("1.00"));
    // A result a hair under 17.25 still shows as 17.25. Cutting the digits off instead of rounding
    // would show 17.24.
    EXPECT_EQ(twoDecimals(17.249999999999996), QStringLiteral("17.25"));
    // An absent price shows as 0.0, with one decimal, while a real zero in the table below shows
    // as 0.00. The two texts are not interchangeable when expectations are edited.
    EXPECT_EQ(twoDecimalsOr(std::nullopt), QStringLiteral("0.0"));
    // The plain form keeps the shortest decimals but at least one, so 15 becomes 15.0 and not 15.
    // This is how the tax texts in the table are written.
    EXPECT_EQ(plainFormOr(15.0), QStringLiteral("15.0"));
    EXPECT_EQ(plainFormOr(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(plainFormOr(std::nullopt), QStringLiteral("0.0"));
}

// Markup is the percentage the price without tax lies above the cost. For 23 at 15 percent tax
// over a cost of 10: 23 / 1.15 = 20, twice the cost, so 100. Wherever the division has no usable
// result, the answer is 0.
TEST(PricingNumbers, DerivedMarkupIsAlwaysFinite) {
    EXPECT_NEAR(derivedMarkup(23, 10, 15), 100, 1e-9);
    // At -100 percent the factor 1 + tax / 100 is 0 and cannot divide. The price is then taken as
    // it is: 23 / 10 = 2.3, a markup of 130.
    EXPECT_NEAR(derivedMarkup(23, 10, -100), 130, 1e-9); // tax factor 0: the price undivided
    // A zero cost cannot divide, and a negative one on the next line would give a meaningless
    // sign, so both give 0.
    EXPECT_EQ(derivedMarkup(50, 0, 15), 0);
    EXPECT_EQ(derivedMarkup(50, -5, 15), 0);
    // Both inputs are finite and the cost is positive, but the quotient overflows a double to
    // infinity. Checking the inputs alone would miss this; the result has to be checked too.
    EXPECT_EQ(derivedMarkup(std::numeric_limits<double>::max(), 1e-300, 0), 0);
    // Opening: derived while there is a cost, the stored markup otherwise.
    EXPECT_NEAR(*openingMarkup(10.0, 23.0, 7.0, 15.0), 100, 1e-9);
    EXPECT_NEAR(*openingMarkup(10.0, 23.0, 7.0, -100.0), 130, 1e-9);
    // Without a usable cost there is nothing to derive from, so the stored 7 is what opens. In the
    // first opening check the same 7 loses to the derived 100.
    EXPECT_EQ(openingMarkup(0.0, 23.0, 7.0, 15.0), 7.0);
    // With neither a cost nor a stored markup the result stays absent and does not turn into 0.
    EXPECT_EQ(openingMarkup(std::nullopt, 23.0, std::nullopt, 15.0), std::nullopt);
}

// Selects which of the three functions a case runs: keepSellingPrice, keepMarkup or compositeLine.
// The dispatch ends in an else branch, so a value added here would run as a component line until
// the dispatch is extended.
enum class Rule { KeepSell, KeepMarkup, Line };

// One row of the table, filled by position, so the order of the members is part of every row. Both
// the texts and the prices inside it run cost, selling price, markup, tax.
struct PricingCase {
    // Becomes the suffix of the generated test's name, so it must be unique in the table and made
    // of letters and digits.
    const char *name;
    Rule rule;
    // The field the user has just edited. The same four texts can lead to different results
    // depending on it, because it decides which price gives way.
    PriceField changed;
    PriceTexts texts;
    Prices stored;
    // Read by compositeLine alone; rows for the other two rules carry a 0 that has no effect.
    double referenceCost;
    Prices expected;
    // Absent means the field's text is left as the user typed it. A value means the rule rewrites
    // the field: a markup of 50 over a cost of 10 at 15 percent tax moves the selling price to 10
    // * 1.5 * 1.15, shown as 17.25.
    std::optional<QString> sellText;
    std::optional<QString> markupText;
};

// Compares two prices that may be absent. The tolerance grows with the value, as the rounding
// error of a double does: for an expected 345 it is 3.45e-7, and below 1 it stays at 1e-9.
void expectPrice(const char *what, const std::optional<double> &actual,
                 const std::optional<double> &expected) {
    // Presence is compared first and ends the helper on a mismatch, so the dereference below
    // cannot touch an empty actual value. The caller goes on to its next price.
    ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
    if (expected) {
        EXPECT_NEAR(*actual, *expected, 1e-9 * std::max(1.0, std::abs(*expected))) << what;
    }
}

// Takes a pointer known at run time, which QStringLiteral cannot, so it also serves the loops over
// typed texts further down.
QString tx(const char *text) {
    return QString::fromLatin1(text);
}

class PricingRules : public testing::TestWithParam<PricingCase> {};

// Runs one row: the rule gets the edited field, the four texts and the stored prices, and returns
// the prices to store and the texts to show. Both halves are checked, since a right price with a
// wrongly rewritten field would disturb the user's typing.
TEST_P(PricingRules, StoresAndShows) {
    const PricingCase &c = GetParam();
    // The rules differ in what gives way when the cost moves. Keeping the selling price, 115 over
    // a cost of 50 becomes a markup of 100. Keeping the markup, a cost of 200 at 50 percent and 15
    // percent tax becomes a price of 345.
    const PriceChange change = c.rule == Rule::KeepSell ? keepSellingPrice(c.changed, c.texts, c.stored)
                               : c.rule == Rule::KeepMarkup
                                   ? keepMarkup(c.changed, c.texts, c.stored)
                                   : compositeLine(c.changed, c.texts, c.stored, c.referenceCost);
    expectPrice("cost", change.stored.cost, c.expected.cost);
    expectPrice("sell", change.stored.sell, c.expected.sell);
    expectPrice("markup", change.stored.markup, c.expected.markup);
    expectPrice("vat", change.stored.vat, c.expected.vat);
    // Compared as optionals, so a field set to an empty text and a field left alone are different
    // results.
    EXPECT_EQ(change.sellText, c.sellText);
    EXPECT_EQ(change.markupText, c.markupText);
}

// Stands for an absent price as well as an untouched field in the rows below. One row deserves
// care: LettersInTheMarkupLeaveTheSellingPriceOnCost expects a markup of 15, which is 23 / 20 with
// the tax text 0.0, while the stored tax stays 15. The derivation reads the other fields' texts,
// but an edit stores just the edited field and the price that follows it.
constexpr auto none = std::nullopt;
using F = PriceField;

// Texts as the fields hold them after the change; stored values as the record held them before.
INSTANTIATE_TEST_SUITE_P(
    Table, PricingRules,
    testing::Values(
        // The standard editor, the variant rows and the composite product keep the selling price.
        PricingCase{"SellTypedGivesMarkup",
                    Rule::KeepSell,
                    F::Sell,
                    {tx("10.00"), tx("23"), tx("0.00"), tx("15.0")},
                    {10.0, 20.0, 0.0, 15.0},
                    0,
                    {10.0, 23.0, 100.0, 15.0},
                    none,
                    tx("100.00")},
        PricingCase{"MarkupMovesSell",
                    Rule::KeepSell,
                    F::Markup,
                    {tx("10.00"), tx("23.00"), tx("50"), tx("15.0")},
                    {10.0, 23.0, 100.0, 15.0},
                    0,
                    {10.0, 17.25, 50.0, 15.0},
                    tx("17.25"),
                    none},
        PricingCase{"TaxZeroKeepsSell",
                    Rule::KeepSell,
                    F::Vat,
                    {tx("10.00"), tx("23.00"), tx("100.00"), tx("0.0")},
                    {10.0, 23.0, 100.0, 15.0},
                    0,
                    {10.0, 23.0, 130.0, 0.0},
                    none,
                    tx("130.00")},
        PricingCase{"MarkupOfPriceAtCost",
                    Rule::KeepSell,
                    F::Sell,
                    {tx("100.00"), tx("115"), tx("0.00"), tx("15.0")},
                    {100.0, none, 0.0, 15.0},
                    0,
                    {100.0, 115.0, 0.0, 15.0},
                    none,
                    tx("0.00")},
        PricingCase{"CostKeepsSell",
                    Rule::KeepSell,
                    F::Cost,
                    {tx("50"), tx("115.00"), tx("0.00"), tx("15.0")},
                    {100.0, 115.0, 0.0, 15.0},
                    0,
                    {50.0, 115.0, 100.0, 15.0},
                    none,
                    tx("100.00")},
        PricingCase{"TaxMinus100UsesPriceUndivided",
                    Rule::KeepSell,
                    F::Vat,
                    {tx("10.00"), tx("23.00"), tx("100.00"), tx("-100")},
                    {10.0, 23.0, 100.0, 15.0},
                    0,
                    {10.0, 23.0, 130.0, -100.0},
                    none,
                    tx("130.00")},
        PricingCase{"NoCostGivesMarkupZero",
                    Rule::KeepSell,
                    F::Sell,
                    {tx("0.0"), tx("50"), tx("0.0"), tx("15.0")},
                    {none, none, none, 15.0},
                    0,
                    {none, 50.0, 0.0, 15.0},
                    none,
                    tx("0.00")},
        PricingCase{"ClearedCostIsAbsent",
                    Rule::KeepSell,
                    F::Cost,
                    {tx(""), tx("23.00"), tx("100.00"), tx("15.0")},
                    {10.0, 23.0, 100.0, 15.0},
                    0,
                    {none, 23.0, 0.0, 15.0},
                    none,
                    tx("0.00")},
        PricingCase{"ClearedTaxIsAbsent",
                    Rule::KeepSell,
                    F::Vat,
                    {tx("10.00"), tx("23.00"), tx("100.00"), tx("")},
                    {10.0, 23.0, 100.0, 15.0},
                    0,
                    {10.0, 23.0, 130.0, none},
                    none,
                    tx("130.00")},
        PricingCase{"ClearedMarkupResets",
                    Rule::KeepSell,
                    F::Markup,
                    {tx("10.00"), tx("23.00"), tx(""), tx("15.0")},
                    {10.0, 23.0, 100.0, 15.0},
                    0,
                    {10.0, 11.5, 0.0, 15.0},
                    tx("11.50"),
                    tx("0")},
        // Letters in the markup field reset nothing: another field's run works with the stored
        // markup (and rewrites the markup it moves).
        PricingCase{"LettersInTheMarkupLeaveTheSellingPriceOnCost",
                    Rule::KeepSell,
                    F::Cost,
                    {tx("20"), tx("23.00"), tx("x"), tx("0.0")},
                    {10.0, 23.0, 100.0, 15.0},
                    0,
                    {20.0, 23.0, 15.0, 15.0},
                    none,
                    tx("15.00")},
        // Refused: the stored values stay and no field is rewritten.
        PricingCase{"LettersInTheMarkupAreRefused",
                    Rule::KeepSell,
                    F::Markup,
                    {tx("10.00"), tx("23.00"), tx("abc"), tx("15.0")},
                    {10.0, 23.0, 100.0, 15.0},
                    0,
                    {10.0, 23.0, 100.0, 15.0},
                    none,
                    none},
        PricingCase{"ANegativeCostIsRefused",
                    Rule::KeepSell,
                    F::Cost,
                    {tx("-5"), tx("23.00"), tx("100.00"), tx("15.0")},
                    {10.0, 23.0, 100.0, 15.0},
                    0,
                    {10.0, 23.0, 100.0, 15.0},
                    none,
                    none},
        PricingCase{"AMarkupGivingANegativePriceIsRefused",
                    Rule::KeepSell,
                    F::Markup,
                    {tx("10.00"), tx("23.00"), tx("-200"), tx("15.0")},
                    {10.0, 23.0, 100.0, 15.0},
                    0,
                    {10.0, 23.0, 100.0, 15.0},
                    none,
                    none},
        PricingCase{"ACostMovingAKeptMarkupsPriceBeyondAPriceIsRefused",
                    Rule::KeepMarkup,
                    F::Cost,
                    {tx("999999999"), tx("23.00"), tx("100.00"), tx("15.0")},
                    {10.0, 23.0, 100.0, 15.0},
                    0,
                    {10.0, 23.0, 100.0, 15.0},
                    none,
                    none},
        // A variant parent keeps the markup instead.
        PricingCase{"ParentMarkupMovesSell",
                    Rule::KeepMarkup,
                    F::Markup,
                    {tx("100.00"), tx("0.0"), tx("50"), tx("15.0")},
                    {100.0, none, 0.0, 15.0},
                    0,
                    {100.0, 172.5, 50.0, 15.0},
                    tx("172.50"),
                    none},
        PricingCase{"ParentTaxKeepsMarkup",
                    Rule::KeepMarkup,
                    F::Vat,
                    {tx("100.00"), tx("172.50"), tx("50.00"), tx("0.0")},
                    {100.0, 172.5, 50.0, 15.0},
                    0,
                    {100.0, 150.0, 50.0, 0.0},
                    tx("150.00"),
                    none},
        PricingCase{"ParentCostKeepsMarkup",
                    Rule::KeepMarkup,
                    F::Cost,
                    {tx("200"), tx("172.50"), tx("50.00"), tx("15.0")},
                    {100.0, 172.5, 50.0, 15.0},
                    0,
                    {200.0, 345.0, 50.0, 15.0},
                    tx("345.00"),
                    none},
        PricingCase{"ParentSellWithoutCost",
                    Rule::KeepMarkup,
                    F::Sell,
                    {tx("0.0"), tx("50"), tx("0.00"), tx("15.0")},
                    {none, none, 0.0, 15.0},
                    0,
                    {none, 50.0, 0.0, 15.0},
                    none,
                    tx("0.00")},
        PricingCase{"ParentClearedMarkupResets",
                    Rule::KeepMarkup,
                    F::Markup,
                    {tx("100.00"), tx("172.50"), tx(""), tx("15.0")},
                    {100.0, 172.5, 50.0, 15.0},
                    0,
                    {100.0, 115.0, 0.0, 15.0},
                    tx("115.00"),
                    tx("0")},
        // A component line stands on its component's cost, never on a cost of its own.
        PricingCase{"LineSellGivesMarkup",
                    Rule::Line,
                    F::Sell,
                    {tx(""), tx("23"), tx("0"), tx("15.0")},
                    {none, 10.0, 0.0, 15.0},
                    10,
                    {none, 23.0, 100.0, 15.0},
                    none,
                    tx("100.00")},
        PricingCase{"LineMarkupMovesSell",
                    Rule::Line,
                    F::Markup,
                    {tx(""), tx("23.00"), tx("50"), tx("15.0")},
                    {none, 23.0, 100.0, 15.0},
                    10,
                    {none, 17.25, 50.0, 15.0},
                    tx("17.25"),
                    none},
        PricingCase{"LineWithoutComponentCost",
                    Rule::Line,
                    F::Sell,
                    {tx(""), tx("23"), tx("0"), tx("15.0")},
                    {none, 10.0, 0.0, 15.0},
                    0,
                    {none, 23.0, 0.0, 15.0},
                    none,
                    tx("0.00")},
        PricingCase{"LineClearedMarkupResets",
                    Rule::Line,
                    F::Markup,
                    {tx(""), tx("23.00"), tx(""), tx("15.0")},
                    {none, 23.0, 100.0, 15.0},
                    10,
                    {none, 11.5, 0.0, 15.0},
                    tx("11.50"),
                    tx("0")}),
    [](const testing::TestParamInfo<PricingCase> &info) { return std::string(info.param.name); });

// A component line always keeps a selling price: an emptied (or unreadable) selling price is
// refused with the line's prices unchanged, while a product's own selling price may stay empty.
TEST(PricingRefusals, ALineRefusesAnEmptySellingPrice) {
    const Prices stored{10.0, 23.0, 100.0, 15.0};
    // An empty text, blanks and a lone point are all texts readNumber turns into nothing, so each
    // reaches the rule as a missing selling price.
    for (const char *typed : {"", "  ", "."}) {
        SCOPED_TRACE(typed);
        const PriceChange change =
            compositeLine(PriceField::Sell, {tx("10"), tx(typed), tx("100.00"), tx("15.0")}, stored, 10);
        // The refusal carries its reason as text for the user. Only the start is compared, which
        // leaves the rest of the sentence free to change.
        EXPECT_TRUE(change.refused());
        EXPECT_TRUE(change.refusal.startsWith(QStringLiteral("The selling price needs a value")));
        EXPECT_EQ(change.stored.sell, 23.0);
        EXPECT_EQ(change.stored.markup, 100.0);
        // Neither field may be rewritten on a refusal; the text the user typed has to stay in view
        // to be corrected.
        EXPECT_FALSE(change.sellText || change.markupText);
    }
    // The same empty text under the product rule is accepted and stored as absent, which shows
    // that the refusal belongs to the component line and not to reading the number.
    const PriceChange product =
        keepSellingPrice(PriceField::Sell, {tx("10"), tx(""), tx("100.00"), tx("15.0")}, stored);
    EXPECT_FALSE(product.refused());
    EXPECT_FALSE(product.stored.sell);
}

// A markup that follows the prices past what a markup holds is refused at the field that moved
// it, under every rule that derives one, with the prices unchanged: stored, the box's reader
// would refuse the record's markup on the next start. Opening never places such a markup.
TEST(PricingRefusals, AMarkupPastItsBoundIsRefusedAtThePriceThatMovesIt) {
    // Carries no expected prices, unlike the table's rows: after a refusal the stored prices
    // themselves are the expectation.
    struct Case {
        const char *name;
        Rule rule;
        PriceField changed;
        PriceTexts texts;
        Prices stored;
    };
    // Prices whose cost can be lowered until the markup leaves its range. At a cost of 0.01 the
    // net price 200000 / 1.15 is about 17.4 million times the cost, a markup near 1.7 billion; at
    // a cost of 1 it is about 17.4 million and is accepted further down.
    const Prices high{10.0, 200000.0, 1639030.43, 15.0};
    for (const Case &c : {
             Case{"cost under a high price",
                  Rule::KeepSell,
                  PriceField::Cost,
                  {tx("0.01"), tx("200000"), tx("1639030.43"), tx("15.0")},
                  high},
             Case{"high price over a tiny cost",
                  Rule::KeepSell,
                  PriceField::Sell,
                  {tx("0.01"), tx("200000"), tx("0"), tx("15.0")},
                  {0.01, 1.15, 0.0, 15.0}},
             Case{"tax rate under a tiny cost",
                  Rule::KeepSell,
                  PriceField::Vat,
                  {tx("0.01"), tx("20000000"), tx("0"), tx("-90")},
                  {0.01, 20000000.0, 999999900.0, 0.0}},
             Case{"variant parent's price",
                  Rule::KeepMarkup,
                  PriceField::Sell,
                  {tx("0.01"), tx("200000"), tx("0"), tx("15.0")},
                  {0.01, 1.15, 0.0, 15.0}},
             Case{"component line",
                  Rule::Line,
                  PriceField::Sell,
                  {tx(""), tx("200000"), tx("0"), tx("15.0")},
                  {std::nullopt, 1.15, 0.0, 15.0}},
         }) {
        SCOPED_TRACE(c.name);
        // The last argument supplies the tiny cost for the component line, whose own cost text is
        // empty. The other cases hold 0.01 in their cost text.
        const PriceChange change = c.rule == Rule::KeepSell ? keepSellingPrice(c.changed, c.texts, c.stored)
                                   : c.rule == Rule::KeepMarkup
                                       ? keepMarkup(c.changed, c.texts, c.stored)
                                       : compositeLine(c.changed, c.texts, c.stored, 0.01);
        EXPECT_TRUE(change.refusal.startsWith(QStringLiteral("The markup would be ")))
            << change.refusal.toStdString();
        // The message must quote the shared rule for signed numbers, so the limit the user reads
        // is the one numberRuleMessage gives and not a second wording kept here.
        EXPECT_TRUE(change.refusal.contains(numberRuleMessage(NumberKind::SignedNumber)));
        EXPECT_EQ(change.stored.cost, c.stored.cost);
        EXPECT_EQ(change.stored.sell, c.stored.sell);
        EXPECT_EQ(change.stored.markup, c.stored.markup);
        EXPECT_FALSE(change.sellText || change.markupText);
    }
    // Within the bound the same rule takes it.
    EXPECT_FALSE(
        keepSellingPrice(PriceField::Cost, {tx("1"), tx("200000"), tx("0"), tx("15.0")}, high).refused());
    // Opening: the stored markup stays when the derived one lies past the bound.
    EXPECT_EQ(openingMarkup(0.01, 200000.0, 25.0, 15.0), 25.0);
    // With no stored markup to fall back on, opening gives nothing rather than a derived value
    // that lies past the bound.
    EXPECT_EQ(openingMarkup(0.01, 200000.0, std::nullopt, 15.0), std::nullopt);
    // Inside the bound the derived value wins over the stored 25: 230 / 1.15 = 200, which is 200
    // times the cost, so 19900.
    EXPECT_NEAR(*openingMarkup(1.0, 230.0, 25.0, 15.0), 19900.0, 1e-6);
}

} // namespace
