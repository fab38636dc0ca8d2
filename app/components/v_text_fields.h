// The kit's eight text fields. Each is a QLineEdit (the screen reads and sets its text directly)
// with an input filter and its own rules for submitting (Enter), tapping and leaving the field.
#pragma once

#include "components/number_rule.h"
#include "components/text_input_formatters.h"
#include "models/discount_mode.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

namespace vantro {

class ToastPresenter;
class VButtonIcon;

// What the fields share: the filter, the submit, tap and leave rules, a leading icon and controls
// inside the right end.
class VTextFieldBase : public QLineEdit {
    Q_OBJECT
public:
    using SubmitCallback = std::function<void(const QString &)>;

    void setOnSubmitted(SubmitCallback callback) { m_onSubmitted = std::move(callback); }
    // A grey icon before the text (search fields).
    void setLeadingIcon(const QString &iconName);
    // Hide the characters (passwords, PINs).
    void setObscure(bool obscure);
    bool isObscure() const { return echoMode() == QLineEdit::Password; }
    // The text read by the rule of a number field of the kind. A number it refuses, a text with a
    // character that no number has (a letter, an exponent's "e"), or no number at all when the
    // screen refuses those too, marks the field until its text changes: red text and the rule's
    // message as the tool tip; the toasts, when given, show the message too.
    TypedNumber readNumber(NumberKind kind, ToastPresenter *toasts = nullptr, bool refuseNotNumber = false);
    // The same as an action reads it (Complete, Continue, a submitted field): a refused text says
    // why each time, also when typing it said so already, so that an action never does nothing
    // without a word.
    TypedNumber readNumberForAction(NumberKind kind, ToastPresenter *toasts, bool refuseNotNumber = false);
    // A number field: the kind of number it takes (every number field of the screens declares it,
    // so a walk over a screen finds them all as the fields with the property "numberKind").
    void setNumberKind(NumberKind kind);
    std::optional<NumberKind> numberKind() const { return m_numberKind; }
    // The text read by the field's own kind; letters are refused too.
    TypedNumber readNumber(ToastPresenter *toasts = nullptr);
    TypedNumber readNumberForAction(ToastPresenter *toasts);
    // What a field written at every keystroke stores into a record that holds `current`: its
    // number (none for an empty field). While the text is refused (by the rule, or by `check`,
    // which gives a refusal message for a number it does not take, such as one that takes a
    // line's amount past the bound), the field is marked and the value is the one the record held
    // before this round of typing began, not that of a prefix typed on the way. A round of typing
    // ends when the field is left or submitted, or the screen sets its text.
    std::optional<double> numberToStore(std::optional<double> current, ToastPresenter *toasts = nullptr,
                                        const std::function<QString(double)> &check = {});
    // Whether typing in the field has stored a value since the round began (the value it started
    // from is then valueBeforeTyping()).
    bool isTypingStored() const { return m_typingStored; }
    std::optional<double> valueBeforeTyping() const { return m_beforeTyping; }
    // Starts a round of typing: the next value stored is the first of it.
    void endTypingRound() { m_typingStored = false; }
    // Marks the field as refusing its text with the message (an empty message clears the mark).
    void markRefused(const QString &message, ToastPresenter *toasts = nullptr);
    bool isMarkedRefused() const { return m_refused; }
    // Whether the field holds a number of its kind that it does not refuse (not empty, not a
    // sign that only starts one). Reads only; marks nothing.
    bool holdsTakenNumber() const;
    // A label of the screen's layout that shows the field's refusal (and is hidden without one) in
    // place of the bottom bar: under the field, or a line that several fields share (a table's),
    // each message then led by the field's `subject` ("Actual of Bread: ..."). A shared label
    // shows the last refusal given; a field clears only its own message from it.
    void setRefusalLabel(QLabel *label, const QString &subject = {});
    // Whether the text holds a character that no number has (a letter, an exponent's "e").
    static bool holdsNonNumberCharacter(const QString &text);

protected:
    enum class OnSubmit { TrimThenCall, CallUnchanged, TrimOnly };
    enum class OnLeave { Nothing, Trim, TwoDecimals };

    VTextFieldBase(OnSubmit onSubmit, OnLeave onLeave, bool selectAllOnTap, QWidget *parent);
    ~VTextFieldBase() override;

    // The money and number fields: a text with a character that no number has is marked as it
    // is typed (the field's kind gives the message).
    void marksNonNumbers() { m_marksNonNumbers = true; }

    // Controls drawn inside the right end; the field keeps its text clear of them.
    void addTrailingWidget(QWidget *widget);
    // Runs after a tap (and the select-all of fields that do it).
    virtual void tapped() {}

    void focusOutEvent(QFocusEvent *event) override;
    // Tab leaves a number field for the next control of the window, also inside a table (whose
    // own Tab handling would move its current cell and keep the focus in the field).
    bool focusNextPrevChild(bool next) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void submitted();
    void trim();
    void placeTrailing();
    void usePlaceholderColor();
    void showOnRefusalLabel(const QString &message);

    OnSubmit m_onSubmit;
    OnLeave m_onLeave;
    bool m_selectAllOnTap;
    SubmitCallback m_onSubmitted;
    std::vector<QWidget *> m_trailing;
    bool m_refused = false;
    QColor m_textBeforeRefusal;
    QPointer<QLabel> m_refusalLabel;
    QString m_refusalSubject;
    bool m_marksNonNumbers = false;
    std::optional<NumberKind> m_numberKind;
    bool m_typingStored = false;
    std::optional<double> m_beforeTyping;
    QString m_refusalShown; // the message shown for the texts refused since the last accepted one
};

// The general field: letters, digits and common signs; trimmed on submit and on leaving.
class VTextField : public VTextFieldBase {
    Q_OBJECT
public:
    enum class Keyboard { Text, Email };
    explicit VTextField(QWidget *parent = nullptr);
    void setKeyboard(Keyboard keyboard);
    // A grey text inside the right end ("#" after a colour code).
    void setSuffixText(const QString &text);
};

// Passwords and PINs: no blanks, hidden unless the screen flips it; trimmed on submit and leave.
class VPasswordTextField : public VTextFieldBase {
    Q_OBJECT
public:
    explicit VPasswordTextField(QWidget *parent = nullptr);
    // The screen's own control at the right end (its show/hide button); the field takes ownership.
    void setTrailingControl(QWidget *control);
};

// Money: one point (a comma becomes one); a text that is no amount stays as typed and is marked;
// tap selects all; leaving writes two decimals.
class VTextFieldCurrency : public VTextFieldBase {
    Q_OBJECT
public:
    explicit VTextFieldCurrency(QWidget *parent = nullptr);
};

// A count or a plain number: the same keys as money, but leaving keeps the text as typed (a count
// is no amount: "2" stays "2").
class VTextFieldNumber : public VTextFieldBase {
    Q_OBJECT
public:
    explicit VTextFieldNumber(QWidget *parent = nullptr);
};

// A counted cash-up amount: any text, right-aligned; every tap selects it and repeats the notice
// that the store manager hears of changes.
class VTextFieldCurrencyCashup : public VTextFieldBase {
    Q_OBJECT
public:
    // The service must outlive the field.
    explicit VTextFieldCurrencyCashup(ToastPresenter &toasts, QWidget *parent = nullptr);
    static QString noticeText();

protected:
    void tapped() override;

private:
    ToastPresenter &m_toasts;
};

// A percentage: any text, a grey percent sign at the right end, no callbacks.
class VTextFieldDiscount : public VTextFieldBase {
    Q_OBJECT
public:
    explicit VTextFieldDiscount(QWidget *parent = nullptr);
};

// A discount with a percentage/amount toggle; starts as a percentage each time it is made.
class VTextFieldValueDiscount : public VTextFieldBase {
    Q_OBJECT
public:
    using ModeCallback = std::function<void(DiscountMode)>;
    explicit VTextFieldValueDiscount(ModeCallback onModeChanged, QWidget *parent = nullptr);
    DiscountMode discountMode() const { return m_mode; }

private:
    void updateDiscountMode(DiscountMode mode);
    void paintModeIcons();

    ModeCallback m_onModeChanged;
    DiscountMode m_mode = DiscountMode::percentage;
    VButtonIcon *m_amountButton;
    VButtonIcon *m_percentButton;
};

// A quantity typed as text: the general filter, trimmed on submit; a tap runs the screen's callback.
class VTextFieldQty : public VTextFieldBase {
    Q_OBJECT
public:
    explicit VTextFieldQty(QWidget *parent = nullptr);
    void setOnTapped(std::function<void()> callback) { m_onTapped = std::move(callback); }

protected:
    void tapped() override;

private:
    std::function<void()> m_onTapped;
};

// A product code: the product-code filter; trimmed on submit and on leaving, no callback.
class VTextFieldSKU : public VTextFieldBase {
    Q_OBJECT
public:
    explicit VTextFieldSKU(QWidget *parent = nullptr);
};

} // namespace vantro
