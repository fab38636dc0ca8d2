// Texts and figures every cash-up screen shows the same way: the date of a cash-up, its amounts
// and the label of a difference between counted and expected money.
#pragma once

#include <QColor>
#include <QString>

class QDateTime;

namespace vantro {

// A moment in local time as "2024-05-01 at 13:45:12"; the history searches this same text.
QString cashUpDateText(const QDateTime &moment);

// Whole cents as an amount: two decimals, a minus sign for negatives, no symbol or separator.
QString cashUpAmountText(qint64 cents);
// A real amount to the nearest cent, halves away from zero, saturating for any stored value; an
// amount that is not a finite number is 0.
qint64 cashUpCents(double amount);
// The text of an amount field read as a signed decimal, to the nearest cent: "-50" is -5000, a
// text that is no finite number 0.
qint64 cashUpCentsOfText(const QString &text);

// How a difference (counted less expected) is labelled: orange when over, green when balanced,
// deep orange when under.
struct CashUpDifference {
    QString label;  // "Over By", "Cash Up Balanced", "Under By"
    QString status; // "Over", "Complete", "Under"
    QString value;  // the difference itself, two decimals
    QColor color;
};
CashUpDifference cashUpDifference(qint64 cents);

} // namespace vantro
