// Human-readable numbers of new sale and stock documents: prefix, "-", the initials of the
// location in use and of the signed-in user, the platform letter, "-", and a trailing number above
// every number of the kind that is stored, printed or given: one more than the highest of the
// number of stored documents of the kind, the trailing numbers of their stored document numbers
// (whatever the initials), the numbers printed for sales still open (BasketBloc::reserveSaleNumber)
// and the highest number this till has given for the kind, which the till keeps in its own record
// (LocalConfigBloc), across restarts. Numbers may skip; on one till they never repeat. Records are
// identified by their guid; the number is a label for people and printouts, and two tills can
// hand out the same one. While a damaged basket box is kept for recovery, the baskets that left
// lines or tenders behind count as well, so that no number of a dropped sale is given again.
#pragma once

#include <QString>
#include <QStringView>

namespace vantro {

class StoreRegistry;

// Gives the number for a new document of `kind`: "Basket", "Sale", "Account Payment", "Petty
// Cash", "Order", "Received", "Return" or "Transfer"; the empty text for any other kind. The
// number is recorded as given before it is returned: a failed write throws, and no number is
// handed out that the till could not record.
QString generateDocNumber(StoreRegistry &registry, const QString &kind);
// The number generateDocNumber would give now, without giving it. Reads only.
QString nextDocNumber(StoreRegistry &registry, const QString &kind);

// The digits after the last '-' of a document number ("S-MJDL-70": 70); 0 when they are missing,
// are not all digits, or are too many for a number.
qint64 trailingNumber(QStringView number);

// The first user-perceived character of `text` (a letter with its marks, a whole emoji), or
// `fallback` when the text is missing or empty.
QString firstGrapheme(const QString *text, QChar fallback);

// The upper-case first letter of the operating system's name ("L" on Linux, "M" on macOS).
QChar platformLetter();

} // namespace vantro
