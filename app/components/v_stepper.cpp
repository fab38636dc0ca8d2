#include "components/v_stepper.h"

#include "components/number_rule.h"
#include "components/text_input_formatters.h"
#include "components/theme/icons.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStyle>

namespace vantro {

VStepper::VStepper(double initialValue, ChangeCallback onChanged, QWidget *parent, qint64 maximum,
                   qint64 minimum, qint64 step)
    : QWidget(parent)
    , m_onChanged(std::move(onChanged))
    , m_maximum(static_cast<double>(maximum))
    , m_minimum(static_cast<double>(minimum))
    , m_step(static_cast<double>(step))
    , m_field(new QLineEdit(this))
    , m_minus(new VButtonIcon(
          icons::minus, [this] { decrement(); }, this))
    , m_plus(new VButtonIcon(
          icons::plus, [this] { increment(); }, this)) {
    m_current = bounded(initialValue);
    m_accepted = m_current;
    setFixedSize(sizeHint());
    m_field->setObjectName(QStringLiteral("stepperField"));
    // A number field: a walk over a screen's number fields finds it by this property.
    m_field->setProperty("numberKind", int(minimum < 0 ? NumberKind::SignedNumber : NumberKind::Count));
    m_minus->setObjectName(QStringLiteral("stepperMinus"));
    m_plus->setObjectName(QStringLiteral("stepperPlus"));
    for (VButtonIcon *button : {m_minus, m_plus}) {
        button->setBackgroundColor(Qt::transparent);
        button->setForegroundColor(QColor::fromRgba(kGrey));
        button->setIconSize(QSize(16, 16));
        button->setFixedSize(28, 36);
    }
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly | Qt::ImhNoPredictiveText);
    // The box draws the fill; the field is bare text inside it.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px; "
                                          "min-height: 0px; }"));
    m_field->setText(valueText(m_current));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    row->addWidget(m_minus);
    row->addWidget(m_field, 1);
    row->addWidget(m_plus);
    connect(m_field, &QLineEdit::textChanged, this, &VStepper::fitText);
    connect(m_field, &QLineEdit::textChanged, this, &VStepper::onTextChanged);
    connect(m_field, &QLineEdit::returnPressed, this, &VStepper::submitted);
    m_field->installEventFilter(this);
}

bool VStepper::eventFilter(QObject *watched, QEvent *event) {
    // Leaving the field takes what it reported last (a refused text reported nothing).
    if (watched == m_field && event->type() == QEvent::FocusOut)
        m_accepted = m_current;
    return QWidget::eventFilter(watched, event);
}

void VStepper::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    fitText();
}

// Long values (up to "-999999999.000") are drawn smaller rather than scrolled out of the box.
void VStepper::fitText() {
    constexpr int kLargest = 14;
    constexpr int kSmallest = 8;
    const int room = m_field->width() - 4;
    if (room <= 0)
        return;
    QFont font = m_field->font();
    int size = kLargest;
    for (; size > kSmallest; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(m_field->text()) <= room)
            break;
    }
    font.setPixelSize(size);
    if (font != m_field->font())
        m_field->setFont(font);
}

QString VStepper::valueText(double value) {
    return QString::number(value, 'f', 3);
}

double VStepper::bounded(double value) const {
    return std::clamp(value, m_minimum, m_maximum);
}

void VStepper::increment() {
    double x = m_current + m_step;
    if (x == 0.0)
        x += m_step;
    x = bounded(valueText(x).toDouble());
    if (const QString refusal = m_check ? m_check(x) : QString(); !refusal.isEmpty()) {
        stepRefused(refusal);
        return;
    }
    updateValue(x);
}

void VStepper::decrement() {
    double x = m_current - m_step;
    if (x == 0.0)
        x -= m_step;
    x = bounded(valueText(x).toDouble());
    if (const QString refusal = m_check ? m_check(x) : QString(); !refusal.isEmpty()) {
        stepRefused(refusal);
        return;
    }
    updateValue(x);
}

void VStepper::stepRefused(const QString &message) {
    // Each refused press says why: the value stays as it was.
    m_refusalShown = message;
    if (m_showRefusal)
        m_showRefusal(message);
}

void VStepper::updateValue(double value) {
    // The value first: the text change below then finds nothing new to report.
    m_current = bounded(value);
    m_accepted = m_current;
    m_field->setText(valueText(m_current));
    if (!m_refusalShown.isEmpty()) {
        m_refusalShown.clear();
        if (m_showRefusal)
            m_showRefusal(QString());
    }
    if (m_onChanged)
        m_onChanged(m_current);
}

void VStepper::markRefused(const QString &message) {
    const bool refused = !message.isEmpty();
    m_field->setToolTip(message);
    m_field->setProperty("refused", refused);
    // A field read at every keystroke shows its message once while its texts keep being refused.
    if (message != m_refusalShown) {
        m_refusalShown = message;
        if (m_showRefusal)
            m_showRefusal(message);
    }
    if (refused == m_refused)
        return;
    m_refused = refused;
    m_field->style()->unpolish(m_field);
    m_field->style()->polish(m_field);
    QPalette p = m_field->palette();
    p.setColor(QPalette::Text, refused ? ThemeService::current().errorText : palette().color(QPalette::Text));
    m_field->setPalette(p);
}

void VStepper::onTextChanged(const QString &text) {
    const NumberKind kind = m_minimum < 0 ? NumberKind::SignedNumber : NumberKind::Count;
    const TypedNumber number = readNumber(text, kind);
    // A lone sign or point is the start of a number being typed.
    static const QRegularExpression start(QStringLiteral(R"(^[+-]?\.?$)"));
    if (!number.fine()) {
        // While the text is refused the line is back at its last accepted value, not at a prefix
        // typed on the way.
        const bool starting = start.match(text.trimmed()).hasMatch();
        markRefused(starting ? QString() : number.message);
        if (!starting)
            report(m_accepted);
        return;
    }
    QString refusal;
    if (number.value > m_maximum || number.value < m_minimum)
        refusal = numberRuleMessage(kind);
    else if (m_check)
        refusal = m_check(number.value);
    markRefused(refusal);
    // A value the screen set, not typed, is the line's accepted one.
    if (refusal.isEmpty() && !m_field->isModified())
        m_accepted = number.value;
    report(refusal.isEmpty() ? number.value : m_accepted);
}

void VStepper::report(double value) {
    if (value == m_current)
        return;
    m_current = value;
    if (m_onChanged)
        m_onChanged(m_current);
}

void VStepper::submitted() {
    // Typing has already reported any accepted number in the field; submitting writes the value
    // back with three decimals, over a refused text too (the line kept its last accepted value).
    m_accepted = m_current;
    m_field->setText(valueText(m_current));
}

void VStepper::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 11, 11);
    painter.fillPath(box, ThemeService::current().tertiaryContainer);
}

} // namespace vantro
