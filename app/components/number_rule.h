// The one rule for what a number field takes (money, quantity, count, percentage, weight, level): a
// plain decimal (ASCII digits, one point, a leading sign; no letters, hex or exponent) within the
// bounds that cents and the back end's fields hold, with the sign the field allows. Every number
// field reads its text through readNumber(); a refused text is stored nowhere, and the record keeps
// its last accepted value. Numbers read from the back end or a box go through checkedNumber().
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
};

struct TypedNumber {
    enum class State { Empty, NotNumber, Refused, Fine };

    State state = State::Empty;
    double value = 0.0;  // the number when Fine, else 0
    QString message;     // what the field takes, when the text was a number it refuses or no number

    bool fine() const { return state == State::Fine; }
    // A number was typed but lies outside what the field takes.
    bool refused() const { return state == State::Refused; }
};

// What a field of the kind takes, as the message shown when it refuses a text.
QString numberRuleMessage(NumberKind kind);
// Whether a number lies within what a field of the kind takes (money to the nearest cent).
bool numberFits(double value, NumberKind kind);
// The text read as a number of the kind: empty (blanks only), not a number, refused or fine.
TypedNumber readNumber(const QString &text, NumberKind kind);

// Whether a derived amount (a line's amount, a basket's or a document's total or VAT) stays within
// what cents and the back end's money fields hold, either sign.
bool amountFits(double amount);
// Whether quantity times unit amount stays within that bound.
bool lineAmountFits(double quantity, double unitAmount);

// A number read from the back end or a box, checked as a field of the kind would check it: a value
// outside it is refused and logged ("what" names it in the log line), and the reader goes on
// without it.
std::optional<double> checkedNumber(std::optional<double> value, NumberKind kind, const QString &what);

// Money as sent to the back end: rounded to the cent (halves away from zero), so that no binary
// remainder ("8311.239999999998") leaves the till.
double roundedToCents(double amount);

} // namespace vantro
