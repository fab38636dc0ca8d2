/*
 * Turns amounts into whole cents and back, and writes them as text. Conversions and sums stop at
 * the limit instead of overflowing, so results can be passed from one function to the next without
 * a range check.
 */
#include "models/cents.h"

#include <cmath>

namespace vantro {

namespace {
// 10^15 is below 2^53, so the double holds the limit exactly and the comparisons are sharp.
constexpr double kCentsLimitAsDouble = double(kCentsLimit);

qint64 centsClamped(qint64 cents) {
    return cents > kCentsLimit ? kCentsLimit : cents < -kCentsLimit ? -kCentsLimit : cents;
}
} // namespace

qint64 centsOf(double amount) {
    // Must come first: not-a-number fails every comparison, so the test below would turn it into
    // the upper limit.
    if (std::isnan(amount))
        return 0;
    const double scaled = amount * 100.0;
    if (!(scaled < kCentsLimitAsDouble))
        return kCentsLimit;
    if (!(scaled > -kCentsLimitAsDouble))
        return -kCentsLimit;
    // Within the limit llround cannot overflow. 0.125 gives 12.5 and then 13; -0.125 gives -13.
    return qint64(std::llround(scaled));
}

bool centsHold(double amount) {
    if (!std::isfinite(amount))
        return false;
    // A huge finite amount such as 1e307 becomes infinity here and then fails the comparison.
    const double scaled = amount * 100.0;
    return scaled < kCentsLimitAsDouble && scaled > -kCentsLimitAsDouble;
}

// Rounds once, after multiplying: 3 times 0.125 is 0.375, so 38 cents, where rounding the unit
// first would give 39.
qint64 lineCentsOf(double quantity, double unitAmount) {
    return centsOf(quantity * unitAmount);
}

qint64 addCents(qint64 a, qint64 b) {
    // Both are brought within the limit first, so the sum itself cannot overflow.
    return centsClamped(centsClamped(a) + centsClamped(b));
}

// Not written as adding the negated b, since negating the smallest qint64 would overflow. What
// saturation cuts off is lost: the limit plus 500 minus 500 ends 500 below the limit.
qint64 subtractCents(qint64 a, qint64 b) {
    return centsClamped(centsClamped(a) - centsClamped(b));
}

double amountOfCents(qint64 cents) {
    return double(cents) / 100.0;
}

QString centsAmountText(qint64 cents) {
    // The magnitude in unsigned arithmetic: negating the smallest qint64 would overflow.
    const quint64 whole = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
    // The sign is put in separately because the whole part may be 0: -5 gives "-0.05". The cents
    // are padded to two digits.
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(whole / 100)
        .arg(uint(whole % 100), 2, 10, QLatin1Char('0'));
}

QString storedAmountText(double amount) {
    if (std::isnan(amount))
        return QStringLiteral("nan");
    if (std::isinf(amount))
        return amount < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // Without this test 1e20 would be shown as the saturated limit, 10000000000000.00.
    if (centsHold(amount))
        return centsAmountText(centsOf(amount));
    return QString::number(amount, 'f', 2);
}

} // namespace vantro
