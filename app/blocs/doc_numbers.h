// Human-readable numbers of new sale and stock documents: prefix, "-", the initials of the
// location in use and of the signed-in user, the platform letter, "-", and one more than the
// number of stored documents of the kind. Records are identified by their guid; the number is a
// label for people and printouts, and two tills can hand out the same one. While a damaged basket
// box is kept for recovery, the baskets that left lines or tenders behind count as well, so that no
// number of a dropped sale is given again.
#pragma once

#include <QString>

namespace vantro {

class StoreRegistry;

// The number for a new document of `kind`: "Basket", "Sale", "Account Payment", "Petty Cash",
// "Order", "Received", "Return" or "Transfer"; the empty text for any other kind. Reads only.
QString generateDocNumber(StoreRegistry &registry, const QString &kind);

// The first user-perceived character of `text` (a letter with its marks, a whole emoji), or
// `fallback` when the text is missing or empty.
QString firstGrapheme(const QString *text, QChar fallback);

// The upper-case first letter of the operating system's name ("L" on Linux, "M" on macOS).
QChar platformLetter();

} // namespace vantro
