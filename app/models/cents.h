// Whole cents, and the bounds of what money and quantity fields hold. Every conversion of a stored
// or typed amount into cents and every sum of cents goes through these: a record written by an
// older till or sent by the back end may hold any number (1e20, infinity, not-a-number), and none
// of them may overflow.
#pragma once

#include <QString>
#include <QtGlobal>

namespace vantro {

// The most a money field takes (999,999,999.99) and a quantity or count field (999,999,999); the
// back end's fields hold these.
inline constexpr qint64 kMaxMoneyCents = 99'999'999'999;
inline constexpr double kMaxMoneyAmount = 999'999'999.99;
inline constexpr double kMaxQuantity = 999'999'999.0;

// Cents saturate at plus or minus this (10^13 in money): far above any field's bound, and thousands
// of saturated values still add up without reaching the ends of qint64.
inline constexpr qint64 kCentsLimit = 1'000'000'000'000'000;

// An amount to the nearest cent, halves away from zero; not-a-number is 0, anything beyond the
// limit (infinities too) is the limit with the amount's sign.
qint64 centsOf(double amount);
// Whether the amount is finite and its cents lie within the limit (centsOf() did not saturate).
bool centsHold(double amount);
// Cents of quantity times unit amount (a line's total), saturating as centsOf().
qint64 lineCentsOf(double quantity, double unitAmount);
// Sums and differences of cents, saturating at the limit.
qint64 addCents(qint64 a, qint64 b);
qint64 subtractCents(qint64 a, qint64 b);
// Cents back into an amount.
double amountOfCents(qint64 cents);

// Two decimals, "-" first for negatives, no symbol or separator ("-20.50"); any qint64 is safe.
QString centsAmountText(qint64 cents);
// A stored amount shown as it is: two decimals of its cents while they hold, otherwise the number
// itself with two decimals ("100000000000000000000.00"), or "inf" / "nan".
QString storedAmountText(double amount);

} // namespace vantro
