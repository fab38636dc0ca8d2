#include "components/number_rule.h"

#include "components/text_input_formatters.h"
#include "models/cents.h"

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
    }
    return {};
}

bool numberFits(double value, NumberKind kind) {
    if (!std::isfinite(value))
        return false;
    switch (kind) {
    case NumberKind::Money:
    case NumberKind::SignedMoney: {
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
    }
    return false;
}

TypedNumber readNumber(const QString &text, NumberKind kind) {
    if (text.trimmed().isEmpty())
        return {};
    const std::optional<double> number = readTypedNumber(text);
    if (!number)
        return {TypedNumber::State::NotNumber, 0.0, numberRuleMessage(kind)};
    if (!numberFits(*number, kind))
        return {TypedNumber::State::Refused, 0.0, numberRuleMessage(kind)};
    // "-0" reads as 0.
    return {TypedNumber::State::Fine, *number == 0.0 ? 0.0 : *number, {}};
}

} // namespace vantro
