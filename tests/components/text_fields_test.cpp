// The rules of the eight text fields: filters, trimming, submitting, tapping and leaving.
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_button.h"
#include "components/v_stepper.h"
#include "components/v_text_fields.h"
#include "platform/durations.h"
#include "support/recording_toast_sink.h"
#include "support/wait.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace vantro {
namespace {

// A shown, active window holding the field under test and a second field to move the focus to.
class FieldWindow {
public:
    // Takes ownership of the field: the layout makes it a child of m_window, which deletes its
    // children when the FieldWindow goes out of scope. Pass a field made with new, never one on
    // the stack, and don't use it after the window is gone.
    explicit FieldWindow(QLineEdit *field)
        : m_field(field) {
        auto *layout = new QVBoxLayout(&m_window);
        layout->addWidget(field);
        m_other = new QLineEdit;
        m_other->setObjectName(QStringLiteral("otherField"));
        layout->addWidget(m_other);
        m_window.resize(320, 120);
        m_window.show();
        QApplication::setActiveWindow(&m_window);
        // Keyboard focus needs an active window; without this wait, enter() could fail its
        // hasFocus() check for reasons that have nothing to do with the field.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_window));
    }
    void enter() {
        // The focus reason matters: QLineEdit selects its whole text when focus comes by Tab, and
        // the next key would then replace it. With the mouse reason, typed keys go in at the
        // cursor.
        m_field->setFocus(Qt::MouseFocusReason);
        EXPECT_TRUE(m_field->hasFocus());
    }
    void leave() {
        // setFocus() delivers the focus-out event before it returns, so a test can read the
        // field's rewritten text straight after leave().
        m_other->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(m_field->hasFocus());
    }
    void tap() { QTest::mouseClick(m_field, Qt::LeftButton, {}, QPoint(12, m_field->height() / 2)); }

private:
    QWidget m_window;
    QLineEdit *m_field;
    QLineEdit *m_other = nullptr;
};

TEST(TextFields, TrimOnLeaveAndOnSubmit) {
    // Each field type gets the same typed text; leading blanks never get in (the filter), trailing
    // ones go when the field is left.
    const struct {
        const char *field;
        std::function<VTextFieldBase *()> make;
        QString typed;
        QString afterLeave;
    } cases[] = {
        {"general", [] { return new VTextField; }, " word ", "word"},
        {"password", [] { return new VPasswordTextField; }, "secret ", "secret"},
        {"product code", [] { return new VTextFieldSKU; }, " AB  12 ", "AB 12"},
        {"quantity (no leave rule)", [] { return new VTextFieldQty; }, " 3 ", "3 "},
    };
    // Field and window live for one round of the loop. Of " AB  12 " the outer blanks go and one
    // of the two inner ones stays; the quantity " 3 " loses only its leading blank, as leaving
    // changes nothing there.
    for (const auto &c : cases) {
        VTextFieldBase *field = c.make();
        FieldWindow window(field);
        window.enter();
        QTest::keyClicks(field, c.typed);
        window.leave();
        EXPECT_EQ(field->text(), c.afterLeave) << c.field;
    }

    std::vector<QString> submitted;
    auto *field = new VTextField;
    field->setOnSubmitted([&](const QString &text) { submitted.push_back(text); });
    FieldWindow window(field);
    window.enter();
    // setText puts the double and the trailing blank in at once instead of key by key, so it is
    // the submit that has to tidy them. The callback and the field must end up with the same text.
    field->setText(QStringLiteral("ann  smith "));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(submitted, std::vector<QString>{QStringLiteral("ann smith")});
    EXPECT_EQ(field->text(), QStringLiteral("ann smith"));
}

// Types the text key by key, also characters that have no key of their own.
void typeText(QWidget *widget, const QString &text) {
    for (const QChar c : text) {
        // Characters from 0x80 up, such as é (U+00E9), are sent as an event with an unknown key
        // that carries the character as its text, which is what a line edit inserts.
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

TEST(TextFields, FiltersAsTyped) {
    VTextField general;
    // The bytes C3 A9 are é in UTF-8. The leading blank, the é and the # are dropped and one of
    // the two inner blanks remains, which gives "caf 1".
    typeText(&general, QString::fromUtf8(" caf\xC3\xA9  #1"));
    EXPECT_EQ(general.text(), QStringLiteral("caf 1"));
    VPasswordTextField password;
    QTest::keyClicks(&password, "p a ss");
    EXPECT_EQ(password.text(), QStringLiteral("pass"));
    EXPECT_TRUE(password.isObscure());
    // A comma is a point, a second point is refused; a letter stays as typed (for the rule to refuse).
    VTextFieldCurrency money;
    QTest::keyClicks(&money, "1,5.a");
    EXPECT_EQ(money.text(), QStringLiteral("1.5a"));
    VTextFieldDiscount discount;
    QTest::keyClicks(&discount, "5 % off");
    EXPECT_EQ(discount.text(), QStringLiteral("5 % off"));
    test::RecordingToastSink sink;
    ToastPresenter toasts(sink);
    VTextFieldCurrencyCashup cashup(toasts);
    QTest::keyClicks(&cashup, "12 ab");
    EXPECT_EQ(cashup.text(), QStringLiteral("12 ab"));
    EXPECT_TRUE(cashup.alignment() & Qt::AlignRight);
    EXPECT_EQ(cashup.placeholderText(), QStringLiteral("0.00"));
    EXPECT_EQ(VTextFieldSKU().placeholderText(), QStringLiteral("Enter..."));
    EXPECT_EQ(VTextFieldQty().placeholderText(), QStringLiteral("Enter Qty..."));
}

TEST(TextFields, HintsTakeTheHintColourNotTheTextColour) {
    // An empty price field must not read as a typed 0.00.
    const Theme &theme = ThemeService::current();
    // If the two colours were equal, the comparisons below could not tell a hint from a typed
    // text, so the test stops here.
    ASSERT_NE(theme.inputHint, theme.onSurface);
    test::RecordingToastSink sink;
    ToastPresenter toasts(sink);
    VTextFieldCurrency money;
    VTextFieldCurrencyCashup cashup(toasts);
    VTextField plain;
    for (QLineEdit *field : std::initializer_list<QLineEdit *>{&money, &cashup, &plain}) {
        EXPECT_EQ(field->palette().color(QPalette::PlaceholderText), theme.inputHint);
        EXPECT_NE(field->palette().color(QPalette::PlaceholderText), field->palette().color(QPalette::Text));
    }
}

TEST(TextFields, MoneyFieldsWriteTwoDecimalsOnLeaving) {
    // Texts holding no amount, empty or a lone minus, are left as they are. A missing or short
    // fraction is filled up, "1." to "1.00", and a third decimal is rounded, "12.345" to "12.35".
    const struct {
        QString text;
        QString afterLeave;
    } cases[] = {{"5", "5.00"}, {"12.345", "12.35"}, {"", ""}, {"-", "-"}, {"-2.5", "-2.50"}, {"1.", "1.00"}};
    for (const auto &c : cases) {
        auto *money = new VTextFieldCurrency;
        FieldWindow window(money);
        window.enter();
        QTest::keyClicks(money, c.text);
        window.leave();
        EXPECT_EQ(money->text(), c.afterLeave) << c.text.toStdString();
    }
    // The discount field writes two decimals as well, here in the percentage mode it starts in.
    // The callback is empty because the mode isn't switched.
    auto *discount = new VTextFieldValueDiscount([](DiscountMode) {});
    FieldWindow window(discount);
    window.enter();
    QTest::keyClicks(discount, "7");
    window.leave();
    EXPECT_EQ(discount->text(), QStringLiteral("7.00"));
}

// A money field never turns a text it refuses into another number: typed key by key or pasted,
// "1e400" stays "1e400" (not 1400) and is marked at once, before any screen reads it; a record
// written at every keystroke keeps its value; leaving rewrites only an amount the rule takes.
TEST(MoneyFields, ATextThatIsNoAmountStaysAsTypedIsMarkedAndStoresNothing) {
    const struct {
        const char *name;
        QString input;
        bool pasted;
        QString shown;      // as it stands in the field once put in
        bool refused;       // marked by the rule
        QString afterLeave; // once the field is left
    } cases[] = {
        {"exponent past a double", "1e400", false, "1e400", true, "1e400"},
        {"small exponent", "1e2", false, "1e2", true, "1e2"},
        {"amount", "12.5", false, "12.5", false, "12.50"},
        {"comma as the point", "12,5", false, "12.5", false, "12.50"},
        {"letters", "abc", false, "abc", true, "abc"},
        {"letters after digits", "12abc", false, "12abc", true, "12abc"},
        {"pasted exponent", "1e400", true, "1e400", true, "1e400"},
        {"pasted amount with blanks around", " 12.50 ", true, " 12.50 ", false, "12.50"},
        {"pasted amount and currency", "4,25 EUR", true, "4.25 EUR", true, "4.25 EUR"},
        {"pasted second point", "1.2.3", true, "", false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordingToastSink sink;
        ToastPresenter toasts(sink);
        auto *field = new VTextFieldCurrency;
        // Sets the rule that the mark and the tooltip follow, before any text goes in, so that the
        // first keystroke is already judged by it.
        field->setNumberKind(NumberKind::Money);
        FieldWindow window(field);
        // 7.25 is an amount that no input in the table produces, so finding it again later means
        // that the refused text left nothing behind.
        std::optional<double> record = 7.25;
        // Stands in for a screen that writes its record on every change. For "12abc" the texts "1"
        // and "12" are amounts on the way, yet the record must be 7.25 at the end. It is therefore
        // not enough for numberToStore to hand back whatever the record held one keystroke
        // earlier.
        QObject::connect(field, &QLineEdit::textChanged, field,
                         [&] { record = field->numberToStore(record); });
        window.enter();
        if (c.pasted) {
            // A paste reaches the field as one change. "1.2.3" is turned away whole, which leaves
            // the field empty and unmarked, while the comma in "4,25 EUR" still becomes a point
            // although the text is then refused.
            QApplication::clipboard()->setText(c.input);
            field->paste();
        } else {
            QTest::keyClicks(field, c.input);
        }
        EXPECT_EQ(field->text(), c.shown);
        // Checked before the field is left and before readNumber() is called, so the mark has to
        // come from the text change itself.
        EXPECT_EQ(field->isMarkedRefused(), c.refused);
        if (c.refused) {
            EXPECT_EQ(field->toolTip(), numberRuleMessage(NumberKind::Money));
            EXPECT_EQ(record, 7.25) << "a refused text changed the record";
        }
        window.leave();
        EXPECT_EQ(field->text(), c.afterLeave);
        // Leaving neither clears the mark of a refused text nor puts one on an accepted amount
        // that was just rewritten.
        EXPECT_EQ(field->isMarkedRefused(), c.refused);
        // The mark alone: the field opened no message bar of its own.
        EXPECT_TRUE(sink.toasts.empty());
    }
    // Typed key by key, the exponent is marked from its "e" on, never read as the digits around it.
    auto *field = new VTextFieldCurrency;
    field->setNumberKind(NumberKind::Money);
    FieldWindow window(field);
    window.enter();
    QTest::keyClicks(field, QStringLiteral("1e"));
    EXPECT_TRUE(field->isMarkedRefused());
    QTest::keyClicks(field, QStringLiteral("400"));
    EXPECT_TRUE(field->isMarkedRefused());
    // The state is NotNumber, so the written form is what gets refused, not the size; "1e2" in the
    // table above is refused as well.
    EXPECT_EQ(field->readNumber().state, TypedNumber::State::NotNumber);
}

TEST(TextFields, MoneySubmitPassesTheTextUnchanged) {
    std::vector<QString> submitted;
    auto *money = new VTextFieldCurrency;
    money->setOnSubmitted([&](const QString &t) { submitted.push_back(t); });
    FieldWindow window(money);
    window.enter();
    QTest::keyClicks(money, "5");
    QTest::keyClick(money, Qt::Key_Return);
    // The callback gets "5", not "5.00": the two decimals are written when the field is left, and
    // Return doesn't count as leaving. The general field, by contrast, tidies its text on submit.
    EXPECT_EQ(submitted, std::vector<QString>{QStringLiteral("5")});
}

TEST(TextFields, TapSelectsAllInMoneyFields) {
    test::RecordingToastSink sink;
    ToastPresenter toasts(sink);
    const struct {
        const char *field;
        std::function<VTextFieldBase *()> make;
        bool selectsAll;
    } cases[] = {
        {"money", [] { return new VTextFieldCurrency; }, true},
        {"discount value", [] { return new VTextFieldValueDiscount([](DiscountMode) {}); }, true},
        {"cash-up", [&] { return new VTextFieldCurrencyCashup(toasts); }, true},
        {"general", [] { return new VTextField; }, false},
    };
    // The general field is the control case: a single click in a plain QLineEdit only places the
    // cursor, so selecting everything has to come from the money fields themselves.
    for (const auto &c : cases) {
        VTextFieldBase *field = c.make();
        field->setText(QStringLiteral("12.50"));
        FieldWindow window(field);
        window.tap();
        EXPECT_EQ(field->selectedText() == QStringLiteral("12.50"), c.selectsAll) << c.field;
    }
}

TEST(TextFields, CashupTapShowsTheNoticeEveryTime) {
    test::RecordingToastSink sink;
    ToastPresenter toasts(sink);
    auto *cashup = new VTextFieldCurrencyCashup(toasts);
    FieldWindow window(cashup);
    window.tap();
    // The field already has the focus at the second tap, so the notice has to hang on the tap and
    // not on gaining the focus.
    window.tap();
    ASSERT_EQ(sink.toasts.size(), 2u);
    for (const Toast &toast : sink.toasts) {
        EXPECT_EQ(toast.kind, Toast::Kind::SnackBar);
        EXPECT_EQ(toast.message,
                  QStringLiteral("Please note that changing this amount will notify the store manager"));
        EXPECT_EQ(toast.durationMs, 10000);
        // Tests the bottom flag alone; the horizontal alignment is left open.
        EXPECT_TRUE(toast.alignment & Qt::AlignBottom);
    }
}

TEST(TextFields, QuantityTapAndSubmit) {
    int taps = 0;
    std::vector<QString> submitted;
    auto *qty = new VTextFieldQty;
    qty->setOnTapped([&] { ++taps; });
    qty->setOnSubmitted([&](const QString &t) { submitted.push_back(t); });
    FieldWindow window(qty);
    window.tap();
    QTest::keyClicks(qty, "4 ");
    // Key_Enter is the keypad's key, where the other tests press Key_Return; both must submit. The
    // trailing blank of "4 " is gone from the submitted text, although leaving this field would
    // keep it.
    QTest::keyClick(qty, Qt::Key_Enter);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(submitted, std::vector<QString>{QStringLiteral("4")});
}

TEST(TextFields, DiscountModeToggleCallsBackOnceForARealChange) {
    std::vector<DiscountMode> modes;
    auto *field = new VTextFieldValueDiscount([&](DiscountMode m) { modes.push_back(m); });
    FieldWindow window(field);
    field->setText(QStringLiteral("10"));
    auto *amount = field->findChild<VButtonIcon *>(QStringLiteral("amountModeButton"));
    auto *percent = field->findChild<VButtonIcon *>(QStringLiteral("percentModeButton"));
    // Stops the test if a button wasn't found under its object name, as the lines below
    // dereference both pointers.
    ASSERT_TRUE(amount && percent);
    EXPECT_EQ(field->discountMode(), DiscountMode::percentage);
    EXPECT_EQ(percent->contentColor(), ThemeService::current().primary);
    // Percentage is already the mode, so this click must not call back. Of the two clicks on the
    // amount button below, only the first changes the mode, hence a single entry in modes.
    QTest::mouseClick(percent, Qt::LeftButton);
    EXPECT_TRUE(modes.empty());
    QTest::mouseClick(amount, Qt::LeftButton);
    QTest::mouseClick(amount, Qt::LeftButton);
    EXPECT_EQ(modes, std::vector<DiscountMode>{DiscountMode::value});
    EXPECT_EQ(field->discountMode(), DiscountMode::value);
    EXPECT_EQ(amount->contentColor(), ThemeService::current().primary);
    EXPECT_EQ(percent->contentColor().rgba(), kGrey);
    // Switching the mode leaves the typed number as it is; nothing is converted between amount and
    // percentage.
    EXPECT_EQ(field->text(), QStringLiteral("10"));
    EXPECT_EQ(discountModeText(DiscountMode::value), QStringLiteral("DiscountMode.value"));
    EXPECT_EQ(discountModeText(DiscountMode::percentage), QStringLiteral("DiscountMode.percentage"));
}

TEST(TextFields, DisabledFieldsCannotBeEdited) {
    for (VTextFieldBase *field :
         std::initializer_list<VTextFieldBase *>{new VTextField, new VTextFieldCurrency}) {
        field->setText(QStringLiteral("1"));
        // A disabled widget ignores mouse and key events, while setText from code still works. Had
        // a key got through, a 2 or a 3 would show beside the 1.
        field->setEnabled(false);
        FieldWindow window(field);
        window.tap();
        QTest::keyClicks(field, "23");
        EXPECT_EQ(field->text(), QStringLiteral("1"));
    }
}

TEST(Stepper, StepsSkipZeroAndStayWithinBounds) {
    // A step that would land on zero goes one further, -1 to 1, but 0.5 passes to -0.5 without a
    // skip. Results are rounded to three decimals, 1.23456 to 2.235. A start out of range is first
    // pulled to the bound, so 1e12 minus one step gives 999999998. A step at a bound still
    // reports, with the bound itself.
    const struct {
        double start;
        bool plus;
        double reported;
    } cases[] = {
        {-1, true, 1},
        {1, false, -1},
        {0, true, 1},
        {0, false, -1},
        {0.5, false, -0.5},
        {2.25, true, 3.25},
        {999999999, true, 999999999},
        {-999999999, false, -999999999},
        {1.23456, true, 2.235},
        {1e12, false, 999999998},
    };
    for (const auto &c : cases) {
        std::vector<double> reported;
        VStepper stepper(c.start, [&](double v) { reported.push_back(v); });
        stepper.show();
        QTest::mouseClick(stepper.findChild<VButton *>(c.plus ? "stepperPlus" : "stepperMinus"),
                          Qt::LeftButton);
        // Exactly one value is expected, so building and showing the stepper must not report its
        // start value.
        EXPECT_EQ(reported, std::vector<double>{c.reported}) << c.start << (c.plus ? " plus" : " minus");
        EXPECT_EQ(stepper.field()->text(), VStepper::valueText(c.reported));
    }
}

TEST(Stepper, TypedValues) {
    std::vector<double> reported;
    VStepper stepper(2.0, [&](double v) { reported.push_back(v); });
    QLineEdit *field = stepper.field();
    EXPECT_EQ(field->text(), QStringLiteral("2.000"));

    field->clear();
    QTest::keyClicks(field, "12");
    // Each accepted keystroke reports, first 1 and then 12; clearing the field reports nothing,
    // nor does the Return below, which only rewrites the text. The extra parentheses keep the
    // comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(reported, (std::vector<double>{1, 12}));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("12.000"));
    EXPECT_EQ(reported, (std::vector<double>{1, 12}));

    // Beyond the bounds, letters, hex and exponents are refused: the field is marked and the value
    // is back at the last accepted one (12), not at a prefix typed on the way.
    for (const char *typed : {"1234567890", "12abc", "0x10", "1e5", "-1234567890"}) {
        SCOPED_TRACE(typed);
        reported.clear();
        // With everything selected, the first key replaces the old text instead of adding to it.
        field->selectAll();
        QTest::keyClicks(field, typed);
        EXPECT_EQ(field->text(), QString::fromLatin1(typed));
        EXPECT_TRUE(stepper.isMarkedRefused());
        EXPECT_EQ(stepper.currentValue(), 12.0);
        // Prefixes may be reported on the way: "0x10" passes through 0, and "1234567890" stays
        // within 999999999 until its last digit. Once the text is refused, 12 has to be reported
        // again, so that the listener doesn't keep a prefix.
        EXPECT_EQ(reported.empty() ? 12.0 : reported.back(), 12.0);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(field->text(), QStringLiteral("12.000"));
        EXPECT_FALSE(stepper.isMarkedRefused());
    }

    // The screen's own check refuses a value within the bounds; a step to it does nothing. Where
    // the screen shows refusals, each refused text run and each refused press says why once, and
    // a value taken again clears it.
    QStringList shown;
    stepper.setRefusalShown([&](const QString &message) { shown << message; });
    // An empty string from the check means that the value is accepted; any other text is the
    // refusal's message.
    stepper.setValueCheck([](double v) { return v > 12 ? QStringLiteral("too much") : QString(); });
    reported.clear();
    field->selectAll();
    QTest::keyClicks(field, "13");
    // Turns 13 into 130, which is refused too. It belongs to the same run of refused text, so the
    // message isn't shown again.
    QTest::keyClicks(field, "0");
    EXPECT_EQ(stepper.currentValue(), 12.0);
    EXPECT_EQ(field->toolTip(), QStringLiteral("too much"));
    EXPECT_EQ(shown, QStringList({QStringLiteral("too much")}));
    QTest::keyClick(field, Qt::Key_Return);
    auto *plus = stepper.findChild<QWidget *>(QStringLiteral("stepperPlus"));
    QTest::mouseClick(plus, Qt::LeftButton);
    QTest::mouseClick(plus, Qt::LeftButton);
    EXPECT_EQ(stepper.currentValue(), 12.0);
    // In order: the refusal of 13, the empty message as Return brings back 12, then one refusal
    // for each of the two presses that would step to 13.
    EXPECT_EQ(shown, QStringList({QStringLiteral("too much"), QString(), QStringLiteral("too much"),
                                  QStringLiteral("too much")}));
    QTest::mouseClick(stepper.findChild<QWidget *>(QStringLiteral("stepperMinus")), Qt::LeftButton);
    EXPECT_EQ(stepper.currentValue(), 11.0);
    EXPECT_EQ(shown.back(), QString());
    // The check refuses only values above 12, so stepping from 11 back to 12 is allowed.
    QTest::mouseClick(plus, Qt::LeftButton);
    EXPECT_EQ(stepper.currentValue(), 12.0);
    // Empty functions remove the check and the display, so what follows runs under the stepper's
    // own rules again.
    stepper.setValueCheck({});
    stepper.setRefusalShown({});

    reported.clear();
    field->setText(QStringLiteral("abc"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("12.000"));
    EXPECT_TRUE(reported.empty());

    // Zero is skipped only by the buttons; typed in, it is a value like any other.
    field->setText(QStringLiteral("0"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("0.000"));
    EXPECT_EQ(stepper.currentValue(), 0.0);
    // The start value is pulled to the upper bound before it is shown, and a stepper can be built
    // with no callback.
    EXPECT_EQ(VStepper(1e12, {}).field()->text(), QStringLiteral("999999999.000"));
}

} // namespace
} // namespace vantro
