#include "components/number_rule.h"

#include "models/cents.h"

#include <cmath>

namespace vantro {

TypedNumber readNumber(const QString &text, NumberKind kind) {
    if (text.trimmed().isEmpty())
        return {};
    // Plain decimals only: "12abc", "0x10", "1e2", other scripts' digits and a pasted line break
    // inside the text are no number (never 0).
    const std::optional<double> number = plainDecimalOf(text);
    if (!number)
        return {TypedNumber::State::NotNumber, 0.0, numberRuleMessage(kind)};
    if (!numberFits(*number, kind))
        return {TypedNumber::State::Refused, 0.0, numberRuleMessage(kind)};
    // "-0" reads as 0.
    return {TypedNumber::State::Fine, *number == 0.0 ? 0.0 : *number, {}};
}

} // namespace vantro
