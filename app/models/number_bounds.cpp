/*
 * Reads typed texts as decimals, tests numbers against the range of their kind, and words or logs
 * the refusals. Reading a text and testing its range are separate steps: a text that parses can
 * still be out of range. The checks of amounts, derived counts and read values rest on numberFits,
 * so a changed bound there reaches them too, while the wording in numberRuleMessage has to be
 * changed alongside.
 */
#include "models/number_bounds.h"

#include "models/cents.h"
#include "platform/log.h"

#include <QRegularExpression>
#include <cmath>

namespace vantro {

QString numberRuleMessage(NumberKind kind) {
    switch (kind) {
    case NumberKind::Money:
        return QStringLiteral("Enter an amount from 0.00 to 999,999,999.99");
    case NumberKind::SignedMoney:
        return QStringLiteral("Enter an amount from -999,999,999.99 to 999,999,999.99");
    case NumberKind::Count:
        return QStringLiteral("Enter a number from 0 to 999,999,999");
    case NumberKind::Quantity:
        return QStringLiteral("Enter a quantity above 0, up to 999,999,999");
    case NumberKind::SignedNumber:
        return QStringLiteral("Enter a number from -999,999,999 to 999,999,999");
    case NumberKind::Percent:
        return QStringLiteral("Enter a percentage from 0 to 100");
    case NumberKind::Level:
        return QStringLiteral("Enter a whole number from 0 to 999,999,999");
    }
    return {};
}

namespace {

// The trimmed text read as a number when it matches the form; QString::toDouble alone would also
// take "nan", "inf" and thousands separators. Beyond a double it is infinite.
std::optional<double> decimalMatching(const QRegularExpression &form, const QString &text) {
    const QString trimmed = text.trimmed();
    // Trimming comes first because "$" also matches before a final line break.
    if (!form.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok && !std::isinf(value))
        return std::nullopt;
    return value;
}

// "The line amount would be 1200000000.00: Enter an amount from ..."
QString wouldBe(const QString &what, const QString &value, NumberKind rule) {
    // One arg call with all three texts fills the places in a single pass, so a "%2" inside a name
    // is not replaced in turn.
    return QStringLiteral("The %1 would be %2: %3").arg(what, value, numberRuleMessage(rule));
}

} // namespace

std::optional<double> plainDecimalOf(const QString &text) {
    // The two alternatives take "5." and ".5" but not a lone point.
    static const QRegularExpression plain(QStringLiteral(R"(^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)$)"));
    return decimalMatching(plain, text);
}

std::optional<double> decimalWithExponentOf(const QString &text) {
    static const QRegularExpression decimal(
        QStringLiteral(R"(^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$)"));
    return decimalMatching(decimal, text);
}

bool numberFits(double value, NumberKind kind) {
    // NaN and the infinities stop here, before centsOf has to make a whole number of them.
    if (!std::isfinite(value))
        return false;
    switch (kind) {
    case NumberKind::Money:
    case NumberKind::SignedMoney: {
        // Money is compared in whole cents, so -0.004 counts as 0 and still fits Money.
        const qint64 cents = centsOf(value);
        const qint64 least = kind == NumberKind::Money ? 0 : -kMaxMoneyCents;
        return cents >= least && cents <= kMaxMoneyCents;
    }
    case NumberKind::Count:
        return value >= 0.0 && value <= kMaxQuantity;
    case NumberKind::Quantity:
        return value > 0.0 && value <= kMaxQuantity;
    case NumberKind::SignedNumber:
        return value >= -kMaxQuantity && value <= kMaxQuantity;
    case NumberKind::Percent:
        return value >= 0.0 && value <= 100.0;
    case NumberKind::Level:
        // A fraction changes under trunc: 2.5 becomes 2 and is refused.
        return value >= 0.0 && value <= kMaxQuantity && std::trunc(value) == value;
    }
    return false;
}

bool amountFits(double amount) {
    return numberFits(amount, NumberKind::SignedMoney);
}

// Two factors that each fit can still fail: 2 times 600,000,000.00 is 1,200,000,000.00, past the
// bound.
bool lineAmountFits(double quantity, double unitAmount) {
    return std::isfinite(quantity) && std::isfinite(unitAmount) && amountFits(quantity * unitAmount);
}

QString derivedAmountRefusal(const QString &what, double amount) {
    if (amountFits(amount))
        return {};
    return wouldBe(what, storedAmountText(amount), NumberKind::Money);
}

QString derivedCountRefusal(const QString &what, double value, NumberKind kind) {
    if (numberFits(value, kind))
        return {};
    return wouldBe(what, QString::number(value, 'f', 2), kind);
}

std::optional<double> checkedNumber(std::optional<double> value, NumberKind kind, const QString &what) {
    // None passes through without a log line, as it is no refusal.
    if (!value || numberFits(*value, kind))
        return value;
    // Seventeen significant digits tell any double from its neighbours, so a value just past a
    // bound shows as such.
    debugLog(QStringLiteral("Refused %1 %2: %3")
                 .arg(what, QString::number(*value, 'g', 17), numberRuleMessage(kind)));
    return std::nullopt;
}

double roundedToCents(double amount) {
    // An amount that cents cannot hold is returned unrounded; others go through whole cents,
    // 8311.239999999998 becoming 831124 and then 8311.24.
    if (!centsHold(amount))
        return amount;
    return amountOfCents(centsOf(amount));
}

} // namespace vantro
