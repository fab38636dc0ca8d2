/*
 * Turns moments, amounts and differences into the fixed texts of the cash-up screens. Text read
 * from a field goes through the same rounding as a stored amount.
 */
#include "cashup/cashup_text.h"

#include "models/cents.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace vantro {

QString cashUpDateText(const QDateTime &moment) {
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd 'at' HH:mm:ss"));
}

QString cashUpAmountText(qint64 cents) {
    return centsAmountText(cents);
}

qint64 cashUpCents(double amount) {
    // Not a number or infinite: 0, as a missing amount.
    return std::isfinite(amount) ? centsOf(amount) : 0;
}

qint64 cashUpCentsOfText(const QString &text) {
    bool ok = false;
    // The C locale takes a point as the decimal mark whatever language the till runs in: "12.5"
    // gives 1250.
    const double amount = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? cashUpCents(amount) : 0;
}

CashUpDifference cashUpDifference(qint64 cents) {
    // Only the exact sign decides, with no tolerance: a single cent, 1 or -1, already counts as
    // over or under.
    if (cents > 0)
        return {QStringLiteral("Over By"), QStringLiteral("Over"), cashUpAmountText(cents),
                QColor(0xFFFF9800)};
    if (cents < 0)
        return {QStringLiteral("Under By"), QStringLiteral("Under"), cashUpAmountText(cents),
                QColor(0xFFFF5722)};
    return {QStringLiteral("Cash Up Balanced"), QStringLiteral("Complete"), cashUpAmountText(0),
            QColor(0xFF4CAF50)};
}

} // namespace vantro
