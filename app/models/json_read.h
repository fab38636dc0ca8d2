// The conversions of the records' JSON readers: one routine per way in which the back end sends a
// field. Each takes the value found under the reader's key, or null when the key is missing (a
// missing key and a null are the same to every reader), and gives the field's value or throws.
#pragma once

#include "models/optional_text.h"
#include "platform/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace vantro {

namespace db {
class TextCache;
}

// While one stands on a thread, the short texts that the readers below take there (a company or
// category guid, a flag "1", a unit) are shared with an equal text read before on that thread, so
// that a long list read on it holds each such text once rather than once a record. Scopes nest;
// each belongs to the thread that made it.
class SharedReadTexts {
public:
    SharedReadTexts();
    ~SharedReadTexts();
    SharedReadTexts(const SharedReadTexts &) = delete;
    SharedReadTexts &operator=(const SharedReadTexts &) = delete;

private:
    std::unique_ptr<db::TextCache> m_texts;
    db::TextCache *m_outer;
};

// The longest text a field of a record takes from the back end, in UTF-8 bytes: far beyond any
// name, note or description, and a bound on what a hostile or broken answer can make the till
// store (a longer text is a FormatError, as a value that cannot be read).
inline constexpr qsizetype kMaxFieldTextBytes = 256 * 1024;

// integer from a JSON number: a real loses its fraction toward zero. Other values: TypeError.
std::optional<qint64> intFromNumber(const Json &value);
// text from a JSON text, unchanged. Other values: TypeError.
OptionalText textFromText(const Json &value);
// text from a JSON integer: its decimal digits (1 gives "1"). A real or a text: TypeError.
OptionalText textFromInteger(const Json &value);
// real from a JSON number. Other values: TypeError.
std::optional<double> realFromNumber(const Json &value);
// real amount from a JSON text: missing gives 0.0; a non-text value is a TypeError and a text that
// is no decimal number (the empty text included) a FormatError.
std::optional<double> amountFromText(const Json &value);
// real amount from a JSON text or number: missing gives none; a value whose text form is no
// decimal number is a FormatError.
std::optional<double> amountFromTextOrNumber(const Json &value);
// flag from JSON true or false. Other values: TypeError.
std::optional<bool> flagFromBool(const Json &value);
// text list from a JSON array of texts. Anything else, or an element that is no text: TypeError.
std::optional<QStringList> textListFromArray(const Json &value);
// date-time from an RFC 1123 text through parseDate: an unreadable text gives none. A non-text
// value: TypeError.
std::optional<QDateTime> dateFromRfc1123(const Json &value);
// date-time from an ISO 8601 text: a text outside the grammar is a FormatError, a non-text value a
// TypeError.
std::optional<QDateTime> dateFromIso(const Json &value);

// The text of a date key of an object whose reading gave none although the key holds a text that
// is not empty: the text the reader could not make a date of. None otherwise.
std::optional<QString> unreadDateText(const Json &object, const char *key, const std::optional<QDateTime> &read);
// A JSON value as a log line shows it: a text as it is, anything else in its JSON form.
QString jsonValueText(const Json &value);

// Keys that a reader cannot do without: missing, null or of another kind is a TypeError.
QString requiredTextFromText(const Json &value);
bool requiredFlagFromBool(const Json &value);

// Reads a decimal real number: optional sign, digits, optional fraction, optional exponent, and
// nothing around it. Throws NumberFormatError (a FormatError) otherwise ("NaN", "Infinity", "" and
// " 1" included) and for a number too large for a real.
double parseDecimal(const QString &text);

} // namespace vantro
