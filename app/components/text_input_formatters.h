// The filters that decide what may be typed into the kit's text fields. Each is a pure function of
// the field's value before an edit and the value the edit would give; attachInputFilter() puts one
// on a QLineEdit.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <functional>
#include <optional>

class QLineEdit;

namespace vantro {

// A field's text with its cursor (UTF-16 position).
struct EditValue {
    QString text;
    int cursor = 0;

    bool operator==(const EditValue &) const = default;
};

// What the general fields let through: letters a-z and A-Z, digits, the blank, _ . % , @ : ; / \ !
// & - + ? $ = * and the apostrophe.
inline constexpr char16_t kGeneralDenyPattern[] = uR"([^a-zA-Z0-9 _.%,@:;\/\\!&\-\+\?\$=\*'])";
// What product-code fields let through: letters a-z and A-Z, digits, / % _ + . - and white space.
inline constexpr char16_t kProductCodeDenyPattern[] = uR"([^a-zA-Z0-9\/%\_\+\.\-\s])";

// Removes what the deny pattern matches, collapses runs of blanks into one and drops leading white
// space; the cursor moves by the change in length.
class VTextInputFormatter {
public:
    explicit VTextInputFormatter(const QString &denyPattern);
    EditValue formatEditUpdate(const EditValue &oldValue, const EditValue &newValue) const;

private:
    QRegularExpression m_deny;
};

// The same steps with the product-code pattern unless another is given.
class VTextInputFormatterSKU : public VTextInputFormatter {
public:
    explicit VTextInputFormatterSKU(const QString &denyPattern = QString::fromUtf16(kProductCodeDenyPattern))
        : VTextInputFormatter(denyPattern) {}
};

// Removes every blank (other white space stays).
class VPasswordTextInputFormatter {
public:
    EditValue formatEditUpdate(const EditValue &oldValue, const EditValue &newValue) const;
};

// Turns commas into points and refuses an edit that would give a second point. Every other
// character is kept as typed: a text that is no amount stays in the field for its rule to refuse
// (taking letters out would turn "1e400" into 1400).
class CurrencyInputFormatter {
public:
    EditValue formatEditUpdate(const EditValue &oldValue, const EditValue &newValue) const;
};

using InputFilter = std::function<EditValue(const EditValue &oldValue, const EditValue &newValue)>;

template <class Formatter> InputFilter inputFilterOf(Formatter formatter) {
    return [formatter](const EditValue &oldValue, const EditValue &newValue) {
        return formatter.formatEditUpdate(oldValue, newValue);
    };
}

// Runs every change of the edit's text (typed, pasted or set) through the filter. The edit owns
// the adapter; attaching again replaces the filter.
void attachInputFilter(QLineEdit *edit, InputFilter filter);

// The number a text reads as: a decimal number, optionally signed or with an exponent, blanks
// around it allowed; never not-a-number.
std::optional<double> readTypedNumber(const QString &text);

// The text as a number with exactly two decimals ("5" -> "5.00"); the text itself when it is empty
// or not a finite number.
QString twoDecimalRewrite(const QString &text);

} // namespace vantro
