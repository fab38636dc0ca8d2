// The widths of the texts the report formatters write (report_values.h) in one face, worked out
// from the values as they stand in the decoded answer, for measuring a year of figures quickly: a
// number's text is written into a buffer of bytes, never into a text, an ASCII text is measured
// from its bytes, and a number met again costs a look-up. Each width is the one TextWidths gives
// the formatter's own text.
//
// Texts that need shaping (letters beyond Latin-1) are not measured here: their width comes back
// as -1 and the text is kept (takeShaped()) for the caller to measure with TextWidths::width on
// the UI thread. Everything else reads only the face's kept advances, so that a ValueWidths of its
// own may be used on each of several threads over one prepared TextWidths
// (TextWidths::prepareLatin1).
#pragma once

#include "components/column_fit.h"
#include "platform/json_fwd.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vantro {

class ValueWidths {
public:
    explicit ValueWidths(const TextWidths &widths);

    // The width of formatToTwoDecimals(value).
    int twoDecimals(const Json *value);
    // The width of shownAsSent(value, absent).
    int asSent(const Json *value, std::string_view absent);
    // The width of formatPercentAsSent(value).
    int percentAsSent(const Json *value);
    // The width of a text.
    int text(std::string_view utf8);

    // The text whose width came back -1 last.
    QString takeShaped() { return std::move(m_shaped); }

private:
    enum class Form : quint8 { twoDecimals, asSent, percent };
    struct Known {
        quint64 bits = 0;
        quint8 kind = 0; // 0: nothing kept
        Form form = Form::twoDecimals;
        int width = 0;
    };
    int number(const Json &value, Form form);
    int measureNumber(const Json &value, Form form);
    int measure(std::string_view utf8);
    int measure(const QString &text);
    int joined(std::string_view text, std::string_view suffix);

    const TextWidths &m_widths;
    QString m_shaped;
    std::string m_buffer;
    std::array<Known, 512> m_known{}; // numbers met, by a hash of their form, kind and bits
    std::unordered_map<std::string, int> m_twoDecimalTexts; // texts as sent -> their figure's width
};

} // namespace vantro
