/*
 * Converts single JSON values to the types of the record fields, one reader for each accepted
 * shape. The optional readers turn null into none, except amountFromText, which gives 0, while the
 * required ones refuse it. Texts go through textOf, which limits their length, and on to
 * sharedOrNewText, which reuses strings while a SharedReadTexts stands on the thread. Amounts sent
 * as text try quickDecimal first and fall back on parseDecimal, which is where a bad number gets
 * its error.
 */
#include "models/json_read.h"

#include "db/binary_io.h"
#include "models/date_text.h"
#include "platform/errors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

namespace vantro {

namespace {

// The texts shared on this thread, while a SharedReadTexts stands.
thread_local db::TextCache *tSharedTexts = nullptr;

// The text of these bytes, shared when it is short and plain ASCII and a scope stands.
QString sharedOrNewText(const char *data, qsizetype size) {
    // Bytes above 0x7F are parts of longer UTF-8 sequences and need real decoding, so only plain
    // ASCII goes to the cache.
    if (tSharedTexts && size <= db::TextCache::maxLength &&
        std::all_of(data, data + size, [](char c) { return uchar(c) < 0x80; }))
        return tSharedTexts->asciiText(data, size);
    return QString::fromUtf8(data, size);
}

QString kindOf(const Json &value) {
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::string:
        return QStringLiteral("a text");
    case Json::value_t::boolean:
        return QStringLiteral("a flag");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return QStringLiteral("an integer");
    case Json::value_t::number_float:
        return QStringLiteral("a real");
    case Json::value_t::array:
        return QStringLiteral("an array");
    case Json::value_t::object:
        return QStringLiteral("an object");
    default:
        return QStringLiteral("a value of no JSON kind");
    }
}

[[noreturn]] void wrongKind(const char *expected, const Json &value) {
    throw TypeError(QStringLiteral("Expected %1, got %2").arg(QLatin1String(expected), kindOf(value)));
}

// Saturates instead of overflowing: no stored integer field holds values near the limits.
qint64 truncateToInteger(double number) {
    // Casting a real outside the range of qint64 is undefined in C++, hence the tests before the
    // cast. The largest qint64, 2^63 - 1, has no exact double, so the upper test uses >= 2^63,
    // while -2^63 itself fits and passes the lower one.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (number >= limit)
        return std::numeric_limits<qint64>::max();
    if (number < -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(number); // truncates toward zero
}

qint64 integerOf(const Json &value) {
    // Asked first because the JSON library reports an unsigned number as an integer as well; a
    // value above the signed maximum is held at that maximum instead of wrapping to a negative
    // one.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<quint64>();
        return unsignedValue > quint64(std::numeric_limits<qint64>::max())
                   ? std::numeric_limits<qint64>::max()
                   : qint64(unsignedValue);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    // 2.9 gives 2 and -2.9 gives -2. The caller must have made sure that the value is a number.
    return truncateToInteger(value.get<double>());
}

QString textOf(const Json &value) {
    const std::string &text = value.get_ref<const std::string &>();
    // The limit counts UTF-8 bytes, not characters, and is checked before a QString is made. The
    // value must already be known to be a text.
    if (qsizetype(text.size()) > kMaxFieldTextBytes)
        throw FormatError(QStringLiteral("A text of %1 bytes is longer than a field takes (%2)")
                              .arg(qsizetype(text.size()))
                              .arg(kMaxFieldTextBytes));
    return sharedOrNewText(text.data(), qsizetype(text.size()));
}

// Whether text (a QString or the bytes of a JSON text) is a decimal number: optional sign, digits,
// optional fraction, optional exponent, and nothing around it.
template <class Text> bool isDecimalText(const Text &text) {
    using Index = decltype(text.size());
    Index i = 0;
    const Index n = text.size();
    const auto skipDigits = [&] {
        const Index start = i;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            ++i;
        // False when no digit was found, which makes ".5", "5." and "1e" fail.
        return i > start;
    };
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    bool ok = skipDigits();
    if (ok && i < n && text[i] == '.') {
        ++i;
        ok = skipDigits();
    }
    if (ok && i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        ok = skipDigits();
    }
    return ok && i == n;
}

// An amount read straight from the bytes of a JSON text, for the texts that every amount of a large
// answer is ("15.00"): none when the text is no decimal number or its value is not a normal real,
// which parseDecimal then reads (and names in its error) as before. Both conversions round to the
// nearest real, so a number read here is the one parseDecimal gives.
std::optional<double> quickDecimal(std::string_view text) {
    if (!isDecimalText(text))
        return std::nullopt;
    // from_chars takes no leading '+'.
    const std::size_t from = text.front() == '+' ? 1 : 0;
    double number = 0.0;
    const auto [end, error] = std::from_chars(text.data() + from, text.data() + text.size(), number);
    // Covers an overflow such as "1e999"; parseDecimal then reads the text again and throws the
    // error that quotes it.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (number != 0.0 && !std::isnormal(number))
        return std::nullopt;
    return number;
}

} // namespace

double parseDecimal(const QString &text) {
    if (!isDecimalText(text))
        throw NumberFormatError(QStringLiteral("Invalid number: \"%1\"").arg(text));
    bool converted = false;
    const double number = text.toDouble(&converted);
    if (!converted || !std::isfinite(number))
        throw NumberFormatError(QStringLiteral("Number out of range: \"%1\"").arg(text));
    return number;
}

std::optional<qint64> intFromNumber(const Json &value) {
    if (value.is_null())
        return std::nullopt;
    if (!value.is_number())
        wrongKind("a number", value);
    // A real is accepted and cut toward zero, unlike in textFromInteger, which refuses one.
    return integerOf(value);
}

OptionalText textFromText(const Json &value) {
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        wrongKind("a text", value);
    return textOf(value);
}

OptionalText textFromInteger(const Json &value) {
    if (value.is_null())
        return std::nullopt;
    // Enough for the longest result, 20 characters, in either branch. to_chars writes no closing
    // zero, so the length comes from written.ptr.
    char digits[24];
    std::to_chars_result written;
    // Unsigned numbers get their own branch so that values above 2^63 - 1 keep their digits.
    if (value.is_number_unsigned()) {
        written = std::to_chars(digits, digits + sizeof digits, value.get<quint64>());
    } else {
        if (!value.is_number_integer())
            wrongKind("an integer", value);
        written = std::to_chars(digits, digits + sizeof digits, value.get<qint64>());
    }
    return sharedOrNewText(digits, qsizetype(written.ptr - digits));
}

std::optional<double> realFromNumber(const Json &value) {
    if (value.is_null())
        return std::nullopt;
    if (!value.is_number())
        wrongKind("a number", value);
    return value.get<double>();
}

std::optional<double> amountFromText(const Json &value) {
    // A missing amount counts as zero here, whereas amountFromTextOrNumber keeps it as none.
    if (value.is_null())
        return 0.0;
    if (!value.is_string())
        wrongKind("a text", value);
    if (const std::optional<double> number = quickDecimal(value.get_ref<const std::string &>()))
        return number;
    return parseDecimal(textOf(value));
}

std::optional<double> amountFromTextOrNumber(const Json &value) {
    if (value.is_null())
        return std::nullopt;
    if (value.is_number())
        return value.get<double>();
    // A text that quickDecimal cannot read falls through to parseDecimal below, which gives the
    // number or throws.
    if (value.is_string())
        if (const std::optional<double> number = quickDecimal(value.get_ref<const std::string &>()))
            return number;
    // Any other value's text form ("true", "[1]") is no number.
    return parseDecimal(value.is_string() ? textOf(value) : QString::fromStdString(value.dump()));
}

std::optional<bool> flagFromBool(const Json &value) {
    if (value.is_null())
        return std::nullopt;
    if (!value.is_boolean())
        wrongKind("true or false", value);
    return value.get<bool>();
}

std::optional<QStringList> textListFromArray(const Json &value) {
    if (value.is_null())
        return std::nullopt;
    if (!value.is_array())
        wrongKind("an array of texts", value);
    QStringList list;
    list.reserve(qsizetype(value.size()));
    // One element that is not a text, null included, fails the whole list. An empty array gives an
    // empty list, which differs from the none of null.
    for (const Json &element : value) {
        if (!element.is_string())
            wrongKind("a text in the array", element);
        list.append(textOf(element));
    }
    return list;
}

std::optional<QDateTime> dateFromRfc1123(const Json &value) {
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        wrongKind("a date text", value);
    // Only a wrong kind or an overlong text throws; a text that is no date gives none, and
    // unreadDateText can then recover it.
    return parseDate(textOf(value));
}

std::optional<QString> unreadDateText(const Json &object, const char *key, const std::optional<QDateTime> &read) {
    // Tells an unreadable date from a missing one: the raw text comes back only when nothing was
    // read and the object holds a text that is not blank. It is returned untrimmed.
    if (read || !object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    QString text = textOf(*found);
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

QString jsonValueText(const Json &value) {
    // A text comes back without quotes, any other value in its JSON form, such as true or [1].
    return value.is_string() ? textOf(value) : QString::fromStdString(value.dump());
}

std::optional<QDateTime> dateFromIso(const Json &value) {
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        wrongKind("a date text", value);
    // Stricter than dateFromRfc1123: a text outside the ISO grammar throws FormatError.
    return parseIsoDate(textOf(value));
}

QString requiredTextFromText(const Json &value) {
    // Null is not a string, so it is refused here as well.
    if (!value.is_string())
        wrongKind("a text", value);
    return textOf(value);
}

bool requiredFlagFromBool(const Json &value) {
    if (!value.is_boolean())
        wrongKind("true or false", value);
    return value.get<bool>();
}

// Installs a new cache for this thread and remembers the one that stood before, so scopes can
// nest. The exchange uses m_texts, which must therefore be declared before m_outer.
SharedReadTexts::SharedReadTexts()
    : m_texts(std::make_unique<db::TextCache>())
    , m_outer(std::exchange(tSharedTexts, m_texts.get())) {}

// Restores the outer cache before m_texts is freed, so the thread's pointer never dangles. Scopes
// must end on the thread that began them, in reverse order.
SharedReadTexts::~SharedReadTexts() {
    tSharedTexts = m_outer;
}

} // namespace vantro
