// The one rule for what a number field takes (money, quantity, count, percentage, weight, level): a
// plain decimal (ASCII digits, one point, a leading sign; no letters, hex or exponent) within the
// bounds that cents and the back end's fields hold, with the sign the field allows. Every number
// field reads its text through readNumber(); a refused text is stored nowhere, and the record keeps
// its last accepted value. Numbers read from the back end go through checkedNumber() as their
// records are read (models/json_read.h).
#pragma once

#include "models/number_bounds.h"

#include <QString>

namespace vantro {

struct TypedNumber {
    enum class State { Empty, NotNumber, Refused, Fine };

    State state = State::Empty;
    double value = 0.0;  // the number when Fine, else 0
    QString message;     // what the field takes, when the text was a number it refuses or no number

    bool fine() const { return state == State::Fine; }
    // A number was typed but lies outside what the field takes.
    bool refused() const { return state == State::Refused; }
};

// The text read as a number of the kind: empty (blanks only), not a number, refused or fine.
TypedNumber readNumber(const QString &text, NumberKind kind);

} // namespace vantro
