/*
 * Works out how wide a report figure will be once formatted, mostly without making a QString.
 * Texts are measured from their bytes or through a map of earlier results, numbers through a table
 * of earlier results backed by digits written into a stack buffer. Both paths end in a measure()
 * overload, which keeps the text when its width comes back negative, so a caller must take that
 * text before measuring again. The characters written here have to match those of the formatters
 * in report_values.cpp, or columns are sized for other texts.
 */
#include "reports/report_value_widths.h"

#include "platform/json.h"
#include "reports/report_values.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vantro {

namespace {

// |value| * 100 rounded to a whole number, halves away from zero, from the exact stored binary
// value (as fixedDecimals rounds it); false when it is 2^52 or more. fma gives the sign of
// |value| * 100 less a whole or half number exactly (one rounding of a number that is not zero
// never gives zero nor turns its sign), which settles the floor and the half.
bool hundredthsOf(double magnitude, quint64 &out) {
    const double scaled = magnitude * 100;
    // The negated comparison also turns away NaN. Below 2^52 a double can still hold a whole
    // number plus a half, which the last step relies on.
    if (!(scaled < 4503599627370496.0))
        return false;
    double whole = std::floor(scaled); // within one of the exact floor
    // The product may round across a whole number: 0.3 is stored just below 0.3, yet 0.3 * 100
    // gives 30, so the floor is one too high. The fma is negative there and whole becomes 29; the
    // half step then brings the result back to 30.
    if (std::fma(magnitude, 100.0, -whole) < 0)
        whole -= 1;
    else if (std::fma(magnitude, 100.0, -(whole + 1)) >= 0)
        whole += 1;
    // 2.675 is stored just below that figure and its product rounds to 267.5, but the fma against
    // 267.5 is negative, so the result stays 267.
    out = quint64(whole) + (std::fma(magnitude, 100.0, -(whole + 0.5)) >= 0 ? 1 : 0);
    return true;
}

constexpr std::string_view kPercent = "%";

} // namespace

ValueWidths::ValueWidths(const TextWidths &widths)
    : m_widths(widths) {}

int ValueWidths::measure(std::string_view utf8) {
    const int width = m_widths.unshaped(utf8);
    if (width < 0)
        m_shaped = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    return width;
}

int ValueWidths::measure(const QString &text) {
    const int width = m_widths.unshaped(text);
    if (width < 0)
        m_shaped = text;
    return width;
}

int ValueWidths::text(std::string_view utf8) {
    return measure(utf8);
}

int ValueWidths::joined(std::string_view text, std::string_view suffix) {
    if (suffix.empty())
        return measure(text);
    m_buffer.assign(text);
    m_buffer.append(suffix);
    return measure(std::string_view(m_buffer));
}

int ValueWidths::number(const Json &value, Form form) {
    quint64 bits = 0;
    quint8 kind = 0;
    if (value.is_number_unsigned()) {
        bits = value.get<quint64>();
        kind = 1;
    } else if (value.is_number_integer()) {
        // -1 has the same bits as the largest unsigned value; kind keeps the two apart in the
        // table.
        bits = quint64(value.get<qint64>());
        kind = 2;
    } else {
        const double real = value.get<double>();
        std::memcpy(&bits, &real, sizeof bits);
        kind = 3;
    }
    const quint64 mixed =
        (bits ^ (bits >> 29) ^ (quint64(kind) << 7) ^ (quint64(form) << 11)) * 0x9E3779B97F4A7C15ull;
    Known &slot = m_known[size_t(mixed >> 55) % m_known.size()];
    // The whole key is compared, so two numbers that share a slot cost a fresh measurement, never
    // a wrong width. Doubles match by bits, which keeps 0.0 and -0.0 apart.
    if (slot.kind == kind && slot.bits == bits && slot.form == form)
        return slot.width;
    slot = Known{bits, kind, form, measureNumber(value, form)};
    return slot.width;
}

int ValueWidths::measureNumber(const Json &value, Form form) {
    std::array<char, 64> bytes{};
    char *const begin = bytes.data();
    char *const end = begin + bytes.size() - 4; // room for the decimals or the suffix
    char *at = begin;
    if (value.is_number_unsigned()) {
        at = std::to_chars(begin, end, value.get<quint64>()).ptr;
    } else if (value.is_number_integer()) {
        at = std::to_chars(begin, end, value.get<qint64>()).ptr;
    } else if (form == Form::twoDecimals) {
        const double real = value.get<double>();
        quint64 hundredths = 0;
        if (!std::isfinite(real) || !hundredthsOf(std::fabs(real), hundredths))
            return measure(formatToTwoDecimals(&value));
        // The sign comes from the value, not from the rounded digits: -0.001 gives 0 hundredths
        // and is written "-0.00", as fixedDecimals() writes it.
        if (real < 0)
            *at++ = '-';
        at = std::to_chars(at, end, hundredths / 100).ptr;
        *at++ = '.';
        *at++ = char('0' + hundredths % 100 / 10);
        *at++ = char('0' + hundredths % 10);
        return measure(std::string_view(begin, size_t(at - begin)));
    } else {
        const double real = value.get<double>();
        at = std::to_chars(begin, end, real).ptr;
        // A real number keeps at least one decimal, as shownAsSent writes it.
        const std::string_view written(begin, size_t(at - begin));
        if (std::isfinite(real) && written.find('.') == std::string_view::npos &&
            written.find('e') == std::string_view::npos) {
            *at++ = '.';
            *at++ = '0';
        }
    }
    // Only integers reach the twoDecimals case, since real numbers returned above: 1234 becomes
    // "1234.00", or "1234%" as a percentage.
    if (form == Form::twoDecimals) {
        *at++ = '.';
        *at++ = '0';
        *at++ = '0';
    } else if (form == Form::percent) {
        *at++ = '%';
    }
    return measure(std::string_view(begin, size_t(at - begin)));
}

int ValueWidths::twoDecimals(const Json *value) {
    if (!value || value->is_null())
        return measure(std::string_view("0.00"));
    if (value->is_number())
        return number(*value, Form::twoDecimals);
    if (value->is_string()) {
        const std::string &sent = value->get_ref<const std::string &>();
        const auto known = m_twoDecimalTexts.find(sent);
        if (known != m_twoDecimalTexts.end()) {
            // A kept negative width has no text beside it, so the text is made again; otherwise
            // takeShaped() would give that of another value.
            if (known->second < 0)
                m_shaped = formatToTwoDecimals(value);
            return known->second;
        }
        const int width = measure(formatToTwoDecimals(value));
        m_twoDecimalTexts.emplace(sent, width);
        return width;
    }
    return measure(formatToTwoDecimals(value));
}

int ValueWidths::asSent(const Json *value, std::string_view absent) {
    if (!value || value->is_null())
        return measure(absent);
    if (value->is_string())
        return measure(std::string_view(value->get_ref<const std::string &>()));
    if (value->is_number())
        return number(*value, Form::asSent);
    return measure(shownAsSent(value));
}

int ValueWidths::percentAsSent(const Json *value) {
    if (!value || value->is_null())
        return measure(std::string_view("0.0%"));
    if (value->is_string())
        return joined(value->get_ref<const std::string &>(), kPercent);
    if (value->is_number())
        return number(*value, Form::percent);
    return measure(formatPercentAsSent(value));
}

} // namespace vantro
