// Cents of any stored amount: rounding, saturation at the limit, sums that cannot overflow, and
// the texts of cents and of stored amounts.
#include "models/cents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vantro;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr qint64 kLeast = std::numeric_limits<qint64>::min();
constexpr qint64 kMost = std::numeric_limits<qint64>::max();

// 0.125 and -0.125 are exact in binary, so 12.5 cents is a true tie and shows halves rounding away
// from zero, to 13 and -13. 1e8 times 999999999 is about 1e19 cents, more than the 9.22e18 a
// qint64 can hold.
TEST(Cents, OfAmounts) {
    const struct {
        double amount;
        qint64 cents;
    } cases[] = {
        {0.0, 0},
        {12.344, 1234},
        {0.125, 13},
        {-0.125, -13},
        {-20.0, -2000},
        {999999999.99, 99999999999},
        {1e8 * 999999999, kCentsLimit}, // a quantity times a cost: saturates
        {1e20, kCentsLimit},
        {-1e20, -kCentsLimit},
        {-9.3e18, -kCentsLimit},
        {kInf, kCentsLimit},
        {-kInf, -kCentsLimit},
        {kNaN, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(centsOf(c.amount), c.cents);
        // A result at the limit counts as not held, since it may stand for a larger amount. NaN is
        // not held either, although its cents are 0.
        EXPECT_EQ(centsHold(c.amount), std::abs(c.cents) < kCentsLimit && !std::isnan(c.amount));
    }
    EXPECT_EQ(lineCentsOf(999999999, 1e8), kCentsLimit);
    EXPECT_EQ(lineCentsOf(3, 2.5), 750);
    EXPECT_EQ(lineCentsOf(kInf, 0), 0); // not a number
}

// kLeast plus kMost gives 0 where plain addition would give -1: each operand is first brought
// within plus or minus kCentsLimit, then the result is limited again.
TEST(Cents, SumsSaturateForAnyOperands) {
    const struct {
        qint64 a, b, sum, difference;
    } cases[] = {
        {150, 25, 175, 125},
        {kCentsLimit, 1, kCentsLimit, kCentsLimit - 1},
        {-kCentsLimit, kCentsLimit, 0, -kCentsLimit},
        {kMost, kMost, kCentsLimit, 0},
        {kLeast, kLeast, -kCentsLimit, 0},
        {kLeast, kMost, 0, -kCentsLimit},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        EXPECT_EQ(addCents(c.a, c.b), c.sum);
        EXPECT_EQ(subtractCents(c.a, c.b), c.difference);
    }
    qint64 total = 0;
    for (int i = 0; i < 100000; ++i)
        total = addCents(total, centsOf(1e20));
    EXPECT_EQ(total, kCentsLimit);
}

// -5 / 100 is 0 in whole numbers, so the minus sign has to be written separately, and kLeast has
// no positive counterpart in qint64.
TEST(Cents, Texts) {
    const struct {
        qint64 cents;
        const char *text;
    } centsTexts[] = {
        {0, "0.00"},
        {-5, "-0.05"},
        {60100, "601.00"},
        {kMost, "92233720368547758.07"},
        {kLeast, "-92233720368547758.08"},
    };
    for (const auto &c : centsTexts)
        EXPECT_EQ(centsAmountText(c.cents), QString::fromLatin1(c.text)) << c.cents;

    // A stored amount is not written from its saturated cents, so 1e20 appears in full. A tiny
    // negative that rounds to zero loses its sign.
    const struct {
        double amount;
        const char *text;
    } storedTexts[] = {
        {12.5, "12.50"},
        {0.125, "0.13"},
        {-0.000001, "0.00"},
        {1e20, "100000000000000000000.00"},
        {-1e20, "-100000000000000000000.00"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {kNaN, "nan"},
    };
    for (const auto &c : storedTexts)
        EXPECT_EQ(storedAmountText(c.amount), QString::fromLatin1(c.text)) << c.text;
}

} // namespace
