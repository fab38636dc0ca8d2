// How the report screens write the figures the back end sends: fixed decimals, "as sent", the
// percentage forms and the number a document number sorts by.
//
// Each formatter takes the value as it stands in the decoded answer, or nullptr when the key is
// absent. Fixed decimals are the decimal rounding of the exact stored binary value with halves
// away from zero (0.125 gives 0.13, 2.675, stored just below, gives 2.67); a negative value that
// rounds to zero keeps its "-". Integers are written from their own digits, never through a double.
#pragma once

#include "platform/json_fwd.h"

#include <QString>
#include <QtGlobal>
#include <string_view>

namespace vantro {

// Absent or JSON null: "0.00". A number: exactly two decimals. A text: "0.00" when empty, else the
// text (surrounding blanks allowed) read as a decimal number, or the text unchanged when it is not
// one. Anything else: its JSON text, read the same way.
QString formatToTwoDecimals(const Json *value);
// Two decimals of a number or of a text that reads as one; anything else, absent included: "0.00".
QString formatNumberTwoDecimals(const Json *value);
// As formatToTwoDecimals with three decimals; absent and empty text still give "0.00".
QString formatToThreeDecimals(const Json *value);

// The value's plain text form: an integer as its digits, a real number in the shortest form that
// reads back as the same number with at least one decimal (12.0, 12.5), a text unchanged, anything
// else as its JSON text. Absent or null: `absent`.
QString shownAsSent(const Json *value, const QString &absent = QString());
// Whether shownAsSent(value) is `text` (absent and null: the empty text), without making the text
// where the value is a text itself.
bool shownAsSentIs(const Json *value, std::string_view text);

// Two decimals followed by "%" (absent: "0.00%").
QString formatPercentTwoDecimals(const Json *value);
// The value as sent followed by "%" (absent: "0.0%").
QString formatPercentAsSent(const Json *value);

// The number a document number sorts by: its ASCII digits joined in order and read as a decimal
// integer. No digits, or more than a signed 64-bit integer holds: 0.
qint64 documentNumberKey(const QString &documentNumber);

// A text read as a finite decimal number, blanks around it allowed; false when it is not one.
bool readReportDecimal(const QString &text, double &out);

// The fixed-point text of a finite double with `decimals` digits, rounded as described above.
QString fixedDecimals(double value, int decimals);

} // namespace vantro
