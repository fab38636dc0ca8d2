// The quantity control of basket and document lines: minus, an editable number and plus in one
// 150 x 40 box. Every accepted value goes to the change callback at once. A step never lands on
// zero (1 steps down to -1, -1 up to 1); values stay within the bounds and carry at most three
// decimals after a step. A typed text goes through the kit's number rule: letters, hex, exponents
// and numbers beyond the bounds are refused (marked red, with the rule's message as tool tip and
// where the screen shows it) and the line keeps its last accepted value; so is a step that the
// screen's check refuses.
#pragma once

#include <QWidget>
#include <functional>

class QLineEdit;

namespace vantro {

class VButtonIcon;

class VStepper : public QWidget {
    Q_OBJECT
public:
    using ChangeCallback = std::function<void(double)>;
    static constexpr qint64 kDefaultMaximum = 999999999;
    static constexpr qint64 kDefaultMinimum = -999999999;

    VStepper(double initialValue, ChangeCallback onChanged, QWidget *parent = nullptr,
             qint64 maximum = kDefaultMaximum, qint64 minimum = kDefaultMinimum, qint64 step = 1);

    double currentValue() const { return m_current; }
    // A typed value the screen refuses although it lies within the bounds (a line whose amount it
    // would take past what the back end holds): the check gives the refusal message, or an empty
    // text for a value it takes. Refused values are marked in the field and never reported.
    void setValueCheck(std::function<QString(double)> check) { m_check = std::move(check); }
    // Where the screen shows a refusal's message, so that it is read where it belongs and covers
    // nothing (the bottom message bar, a label under the stepper): called with the message when a
    // typed text or a step of minus or plus is refused, and with an empty text when the stepper
    // takes a value again.
    void setRefusalShown(std::function<void(const QString &)> show) { m_showRefusal = std::move(show); }
    bool isMarkedRefused() const { return m_refused; }
    QLineEdit *field() const { return m_field; }
    QSize sizeHint() const override { return {150, 40}; }

    // The text a value is shown as: exactly three decimals.
    static QString valueText(double value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void increment();
    void decrement();
    void updateValue(double value);
    void onTextChanged(const QString &text);
    void submitted();
    void fitText();
    double bounded(double value) const;
    void markRefused(const QString &message);
    void stepRefused(const QString &message);
    void report(double value);

    double m_current;
    double m_accepted; // the value set, stepped to or submitted last: what a refused text leaves
    ChangeCallback m_onChanged;
    std::function<QString(double)> m_check;
    std::function<void(const QString &)> m_showRefusal;
    QString m_refusalShown; // the message shown for the texts refused since the last accepted one
    bool m_refused = false;
    double m_maximum;
    double m_minimum;
    double m_step;
    QLineEdit *m_field;
    VButtonIcon *m_minus;
    VButtonIcon *m_plus;
};

} // namespace vantro
