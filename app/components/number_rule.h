// The one rule for what a money, quantity or count field takes: a finite number within the bounds
// that cents and the back end's fields hold, with the sign the field allows. Every number field
// reads its text through readNumber(); a refused text is stored nowhere.
#pragma once

#include <QString>

namespace vantro {

enum class NumberKind {
    Money,        // 0.00 to 999,999,999.99 (prices, costs, counted totals)
    SignedMoney,  // -999,999,999.99 to 999,999,999.99 (refunds, differences)
    Count,        // 0 to 999,999,999, fractions allowed (counted stock, notes and coins)
    Quantity,     // above 0, up to 999,999,999 (a document line's quantity)
    SignedNumber, // -999,999,999 to 999,999,999 (a markup percentage)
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

} // namespace vantro
