// The bounds of every number the till takes, stores or sends: what a field of each kind holds
// (money, quantity, count, percentage), the bound of derived amounts, and the check of numbers read
// from the back end or a box. The number fields read typed texts against these (components/
// number_rule.h); the stores check what they read with checkedNumber().
#pragma once

#include <QString>
#include <optional>

namespace vantro {

enum class NumberKind {
    Money,        // 0.00 to 999,999,999.99 (prices, costs, counted totals)
    SignedMoney,  // -999,999,999.99 to 999,999,999.99 (refunds, differences)
    Count,        // 0 to 999,999,999, fractions allowed (counted stock, notes and coins)
    Quantity,     // above 0, up to 999,999,999 (a document line's quantity)
    SignedNumber, // -999,999,999 to 999,999,999 (a markup percentage)
    Percent,      // 0 to 100 (a discount percentage)
    Level,        // a whole number from 0 to 999,999,999 (a reorder level)
};

// A text as a plain decimal (ASCII digits, one point, a leading sign, blanks around it): "12abc",
// "0x10", "1e2", other scripts' digits and a line break inside are none, never 0.
std::optional<double> plainDecimalOf(const QString &text);
// The same with an exponent allowed too ("1e2"; still no "nan", "inf" or thousands separators).
std::optional<double> decimalWithExponentOf(const QString &text);

// What a field of the kind takes, as the message shown when it refuses a text.
QString numberRuleMessage(NumberKind kind);
// Whether a number lies within what a field of the kind takes (money to the nearest cent).
bool numberFits(double value, NumberKind kind);

// Whether a derived amount (a line's amount, a basket's or a document's total or VAT) stays within
// what cents and the back end's money fields hold, either sign.
bool amountFits(double amount);
// Whether quantity times unit amount stays within that bound.
bool lineAmountFits(double quantity, double unitAmount);

// The refusal of a field whose value would take a derived amount past that bound ("The line
// amount would be 999999998000000001.00: Enter an amount from ..."); empty while it fits. `what`
// names the amount ("line amount", "basket total").
QString derivedAmountRefusal(const QString &what, double amount);

// The same for a derived count (a stock take's counted total or its difference): the refusal of
// the field whose value would take it outside what a field of the kind holds, with the kind's rule.
QString derivedCountRefusal(const QString &what, double value, NumberKind kind);

// A number read from the back end or a box, checked as a field of the kind would check it: a value
// outside it (or none that is finite) is refused and logged ("what" names it in the log line), and
// the reader goes on without it.
std::optional<double> checkedNumber(std::optional<double> value, NumberKind kind, const QString &what);

// Money as sent to the back end: rounded to the cent (halves away from zero), so that no binary
// remainder ("8311.239999999998") leaves the till.
double roundedToCents(double amount);
// A record's money field as a form table sends it: rounded to the cent.
template <class R, class Amount> auto inCents(Amount R::*member) {
    return [member](const R &record) -> std::optional<double> {
        const auto &amount = record.*member;
        return amount ? std::optional<double>(roundedToCents(*amount)) : std::nullopt;
    };
}

} // namespace vantro
