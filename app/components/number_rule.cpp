#include "components/number_rule.h"

#include "components/text_input_formatters.h"
#include "models/cents.h"

#include <QRegularExpression>
#include <cmath>

namespace vantro {

TypedNumber readNumber(const QString &text, NumberKind kind) {
    if (text.trimmed().isEmpty())
        return {};
    // Plain decimals only: "12abc", "0x10", "1e2", other scripts' digits and a pasted line break
    // inside the text are no number (never 0).
    static const QRegularExpression plain(QStringLiteral(R"(^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)$)"));
    const QString trimmed = text.trimmed();
    const std::optional<double> number =
        plain.match(trimmed).hasMatch() ? readTypedNumber(trimmed) : std::optional<double>();
    if (!number)
        return {TypedNumber::State::NotNumber, 0.0, numberRuleMessage(kind)};
    if (!numberFits(*number, kind))
        return {TypedNumber::State::Refused, 0.0, numberRuleMessage(kind)};
    // "-0" reads as 0.
    return {TypedNumber::State::Fine, *number == 0.0 ? 0.0 : *number, {}};
}

} // namespace vantro
