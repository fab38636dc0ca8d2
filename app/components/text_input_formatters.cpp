#include "components/text_input_formatters.h"

#include "models/number_bounds.h"

#include <QLineEdit>
#include <QValidator>
#include <algorithm>
#include <cmath>

namespace vantro {

namespace {

// QLineEdit asks its validator about every change, including its own setText(); the validator
// remembers the last value it let through, which is the old value of the next edit.
class InputFilterValidator : public QValidator {
public:
    InputFilterValidator(QLineEdit *edit, InputFilter filter)
        : QValidator(edit)
        , m_filter(std::move(filter))
        , m_last{edit->text(), edit->cursorPosition()} {}

    State validate(QString &input, int &pos) const override {
        const EditValue result = m_filter(m_last, EditValue{input, pos});
        input = result.text;
        pos = result.cursor;
        m_last = result;
        return Acceptable;
    }

private:
    InputFilter m_filter;
    mutable EditValue m_last;
};

int formatterClampedCursor(int cursor, int length) {
    return std::clamp(cursor, 0, length);
}

} // namespace

VTextInputFormatter::VTextInputFormatter(const QString &denyPattern)
    : m_deny(denyPattern, QRegularExpression::UseUnicodePropertiesOption) {}

EditValue VTextInputFormatter::formatEditUpdate(const EditValue &, const EditValue &newValue) const {
    QString text = newValue.text;
    text.remove(m_deny);
    static const QRegularExpression blankRun(QStringLiteral(" {2,}"));
    text.replace(blankRun, QStringLiteral(" "));
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    text.remove(0, start);
    const int cursor = newValue.cursor + static_cast<int>(text.size() - newValue.text.size());
    return {text, formatterClampedCursor(cursor, static_cast<int>(text.size()))};
}

EditValue VPasswordTextInputFormatter::formatEditUpdate(const EditValue &, const EditValue &newValue) const {
    QString text = newValue.text;
    text.remove(QLatin1Char(' '));
    return {text, std::min(newValue.cursor, static_cast<int>(text.size()))};
}

EditValue CurrencyInputFormatter::formatEditUpdate(const EditValue &oldValue,
                                                   const EditValue &newValue) const {
    // Commas become points; every other character stays as typed or pasted, so that a text that is
    // no amount ("1e400", "12abc") shows as it is and is refused by the field's rule, never turned
    // into another number by what was taken out of it.
    QString text = newValue.text;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    if (text.count(QLatin1Char('.')) > 1)
        return oldValue;
    return {text, std::min(newValue.cursor, static_cast<int>(text.size()))};
}

void attachInputFilter(QLineEdit *edit, InputFilter filter) {
    if (const QValidator *old = edit->validator(); old && old->parent() == edit)
        delete old;
    edit->setValidator(new InputFilterValidator(edit, std::move(filter)));
}

std::optional<double> readTypedNumber(const QString &text) {
    return decimalWithExponentOf(text);
}

QString twoDecimalRewrite(const QString &text) {
    const std::optional<double> value = readTypedNumber(text);
    if (!value || !std::isfinite(*value))
        return text;
    return QString::number(*value, 'f', 2);
}

} // namespace vantro
