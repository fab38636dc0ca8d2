// Rules about basket lines that the basket store, the till, the paper receipt and the documents
// share, so that they count the same lines.
#pragma once

#include "models/basket_line.h"

namespace vantro {

// A line of its own on the basket, the receipt and the documents: it names no composite line. An
// empty parent, as the back end sends for a plain line, counts as none.
inline bool isTopLevelLine(const BasketLine &line) {
    return !line.parent || line.parent->isEmpty();
}

} // namespace vantro
