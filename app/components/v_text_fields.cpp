#include "components/v_text_fields.h"

#include "components/theme/icons.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_button.h"
#include "platform/durations.h"

#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStyle>

namespace vantro {

namespace {
constexpr int kFieldTrailingGap = 4;
// The property of a refusal label that names the field whose message it shows.
constexpr char kRefusalOwner[] = "refusalOwner";
constexpr Qt::InputMethodHints kFieldNumericHints = Qt::ImhFormattedNumbersOnly | Qt::ImhNoPredictiveText;
} // namespace

VTextFieldBase::VTextFieldBase(OnSubmit onSubmit, OnLeave onLeave, bool selectAllOnTap, QWidget *parent)
    : QLineEdit(parent)
    , m_onSubmit(onSubmit)
    , m_onLeave(onLeave)
    , m_selectAllOnTap(selectAllOnTap) {
    setInputMethodHints(Qt::ImhNoPredictiveText);
    setMinimumHeight(40);
    connect(this, &QLineEdit::returnPressed, this, &VTextFieldBase::submitted);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (m_refused)
            markRefused(QString());
        // A money or number field keeps a text that holds what no number has (a letter, an
        // exponent) as it was typed: it is marked at once, before any screen reads it.
        if (m_marksNonNumbers && m_numberKind && holdsNonNumberCharacter(text()))
            markRefused(numberRuleMessage(*m_numberKind));
        // A text the screen sets (not typed) ends a round of typing.
        if (!isModified())
            endTypingRound();
    });
    usePlaceholderColor();
}

VTextFieldBase::~VTextFieldBase() {
    // A label shared with other fields keeps no message of a field that has gone.
    if (m_refusalLabel && m_refusalLabel->property(kRefusalOwner).value<QObject *>() == this) {
        m_refusalLabel->clear();
        m_refusalLabel->hide();
        m_refusalLabel->setProperty(kRefusalOwner, QVariant());
    }
}

bool VTextFieldBase::holdsNonNumberCharacter(const QString &text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || u == '.' || u == '-' || u == '+' || u == ' '))
            return true;
    }
    return false;
}

void VTextFieldBase::setNumberKind(NumberKind kind) {
    m_numberKind = kind;
    setProperty("numberKind", int(kind));
    setInputMethodHints(inputMethodHints() | kFieldNumericHints);
}

std::optional<double> VTextFieldBase::numberToStore(std::optional<double> current, ToastPresenter *toasts,
                                                    const std::function<QString(double)> &check) {
    const TypedNumber number = readNumber(toasts);
    QString refusal;
    if (number.fine() && check)
        refusal = check(number.value);
    if (!refusal.isEmpty())
        markRefused(refusal, toasts);
    const bool taken = refusal.isEmpty() && (number.fine() || number.state == TypedNumber::State::Empty) &&
                       !isMarkedRefused();
    if (!taken)
        return m_typingStored ? m_beforeTyping : current;
    if (!m_typingStored) {
        m_beforeTyping = current;
        m_typingStored = true;
    }
    return number.fine() ? std::optional<double>(number.value) : std::nullopt;
}

bool VTextFieldBase::holdsTakenNumber() const {
    return !m_refused && vantro::readNumber(text(), m_numberKind.value_or(NumberKind::SignedNumber)).fine();
}

TypedNumber VTextFieldBase::readNumber(NumberKind kind, ToastPresenter *toasts, bool refuseNotNumber) {
    const TypedNumber number = vantro::readNumber(text(), kind);
    // A lone sign or point in the field being typed in is the start of a number, not yet refused.
    static const QRegularExpression start(QStringLiteral(R"(^[+-]?\.?$)"));
    const bool starting = number.state == TypedNumber::State::NotNumber && hasFocus() &&
                          start.match(text().trimmed()).hasMatch();
    // A text with a character that no number has ("1e2", "12abc") is refused by every reading:
    // only a text that holds no number yet (a lone sign or point) may count as none.
    const bool noNumber = number.state == TypedNumber::State::NotNumber &&
                          (refuseNotNumber || holdsNonNumberCharacter(text()));
    const bool refused = !starting && (number.refused() || noNumber);
    // A field read at every keystroke shows its message once while its texts keep being refused.
    if (refused && m_refusalShown == number.message)
        toasts = nullptr;
    m_refusalShown = refused ? number.message : QString();
    markRefused(refused ? number.message : QString(), toasts);
    return number;
}

TypedNumber VTextFieldBase::readNumber(ToastPresenter *toasts) {
    return readNumber(m_numberKind.value_or(NumberKind::SignedNumber), toasts, true);
}

TypedNumber VTextFieldBase::readNumberForAction(NumberKind kind, ToastPresenter *toasts, bool refuseNotNumber) {
    m_refusalShown.clear();
    return readNumber(kind, toasts, refuseNotNumber);
}

TypedNumber VTextFieldBase::readNumberForAction(ToastPresenter *toasts) {
    m_refusalShown.clear();
    return readNumber(toasts);
}

void VTextFieldBase::markRefused(const QString &message, ToastPresenter *toasts) {
    const bool refused = !message.isEmpty();
    // Where the field has a label in the screen's layout (under it, or the line a table keeps for
    // its fields' refusals), the message stands there, once, beside what it speaks of. Else it
    // shows in the bottom bar, which lets taps through. Either way it is the field's tool tip too;
    // no box is opened over the controls next to the field.
    if (m_refusalLabel)
        showOnRefusalLabel(message);
    else if (refused && toasts)
        toasts->showRefusal(message, durations().snackBarMs, this);
    if (refused == m_refused && toolTip() == message)
        return;
    setToolTip(message);
    setProperty("refused", refused);
    if (refused == m_refused)
        return;
    m_refused = refused;
    if (refused)
        m_textBeforeRefusal = palette().color(QPalette::Text);
    // The style sheet marks the field by the property: it is read again now (after the colour
    // from before is kept, which the sheet's mark would otherwise replace).
    style()->unpolish(this);
    style()->polish(this);
    QPalette p = palette();
    p.setColor(QPalette::Text, refused ? ThemeService::current().errorText : m_textBeforeRefusal);
    setPalette(p);
}

void VTextFieldBase::setRefusalLabel(QLabel *label, const QString &subject) {
    if (m_refusalLabel && m_refusalLabel != label &&
        m_refusalLabel->property(kRefusalOwner).value<QObject *>() == this) {
        m_refusalLabel->clear();
        m_refusalLabel->hide();
        m_refusalLabel->setProperty(kRefusalOwner, QVariant());
    }
    m_refusalLabel = label;
    m_refusalSubject = subject;
    if (label) {
        // The message wraps within the width the field's column has without it: it never widens
        // the column (and moves what stands beside it).
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, ThemeService::current().errorText);
        label->setPalette(p);
        // Also over a style sheet that colours the labels of what holds it (a table's cells).
        const QString red = ThemeService::current().errorText.name(QColor::HexArgb);
        label->setStyleSheet(label->styleSheet() + QStringLiteral(" QLabel { color: %1; }").arg(red));
        const QObject *owner = label->property(kRefusalOwner).value<QObject *>();
        if (m_refused || !owner || owner == this)
            showOnRefusalLabel(m_refused ? toolTip() : QString());
    }
}

void VTextFieldBase::showOnRefusalLabel(const QString &message) {
    QLabel *label = m_refusalLabel;
    const QObject *owner = label->property(kRefusalOwner).value<QObject *>();
    if (message.isEmpty()) {
        // Another field's message on a shared label stays until that field clears it.
        if (owner && owner != this)
            return;
        label->clear();
        label->hide();
        label->setProperty(kRefusalOwner, QVariant());
        return;
    }
    label->setText(m_refusalSubject.isEmpty() ? message : m_refusalSubject + QStringLiteral(": ") + message);
    label->setProperty(kRefusalOwner, QVariant::fromValue<QObject *>(this));
    label->show();
}

void VTextFieldBase::setLeadingIcon(const QString &iconName) {
    addAction(iconOf(iconName, QColor::fromRgba(kGrey), 20), QLineEdit::LeadingPosition);
}

void VTextFieldBase::setObscure(bool obscure) {
    setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    // Hidden text stays exactly as typed: no predictions or automatic capitals.
    Qt::InputMethodHints hints = inputMethodHints();
    hints.setFlag(Qt::ImhHiddenText, obscure);
    hints.setFlag(Qt::ImhSensitiveData, obscure);
    hints.setFlag(Qt::ImhNoAutoUppercase, obscure);
    setInputMethodHints(hints);
}

void VTextFieldBase::addTrailingWidget(QWidget *widget) {
    widget->setParent(this);
    widget->show();
    m_trailing.push_back(widget);
    placeTrailing();
}

void VTextFieldBase::submitted() {
    if (m_onSubmit != OnSubmit::CallUnchanged)
        trim();
    endTypingRound();
    if (m_onSubmit != OnSubmit::TrimOnly && m_onSubmitted)
        m_onSubmitted(text());
}

void VTextFieldBase::trim() {
    const QString trimmed = text().trimmed();
    if (trimmed != text())
        setText(trimmed);
}

bool VTextFieldBase::focusNextPrevChild(bool next) {
    if (!m_numberKind)
        return QLineEdit::focusNextPrevChild(next);
    for (QWidget *w = next ? nextInFocusChain() : previousInFocusChain(); w && w != this;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (w->window() != window() || !w->isVisible() || !w->isEnabled() ||
            !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
            continue;
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return QLineEdit::focusNextPrevChild(next);
}

void VTextFieldBase::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    // A context menu opening over the field is not leaving it.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    if (m_onLeave == OnLeave::Trim) {
        trim();
    } else if (m_onLeave == OnLeave::TwoDecimals && !m_refused &&
               vantro::readNumber(text(), m_numberKind.value_or(NumberKind::SignedMoney)).fine()) {
        // Only a number the field takes is written with two decimals: a refused text stays as
        // typed beside its message (a number past what a double holds exactly would come back
        // as other digits).
        const QString rewritten = twoDecimalRewrite(text());
        if (rewritten != text())
            setText(rewritten);
    } else if (m_onLeave == OnLeave::TwoDecimals && m_numberKind && !m_refused) {
        // A text left as typed that the field's rule refuses is marked as refused, so that it
        // never passes for a taken number.
        readNumber(nullptr);
    }
    endTypingRound();
}

void VTextFieldBase::mouseReleaseEvent(QMouseEvent *event) {
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    if (m_selectAllOnTap)
        selectAll();
    tapped();
}

void VTextFieldBase::resizeEvent(QResizeEvent *event) {
    QLineEdit::resizeEvent(event);
    placeTrailing();
}

void VTextFieldBase::changeEvent(QEvent *event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        usePlaceholderColor();
}

void VTextFieldBase::usePlaceholderColor() {
    // Hints are drawn in the theme's hint colour, so that an empty field never reads as filled in.
    const QColor color = ThemeService::current().inputHint;
    if (palette().color(QPalette::PlaceholderText) == color)
        return;
    QPalette p = palette();
    p.setColor(QPalette::PlaceholderText, color);
    setPalette(p);
}

void VTextFieldBase::placeTrailing() {
    int right = width() - 8;
    int used = 0;
    for (auto it = m_trailing.rbegin(); it != m_trailing.rend(); ++it) {
        QWidget *w = *it;
        const QSize size = w->sizeHint().boundedTo(QSize(width() / 2, height()));
        right -= size.width();
        w->setGeometry(right, (height() - size.height()) / 2, size.width(), size.height());
        right -= kFieldTrailingGap;
        used += size.width() + kFieldTrailingGap;
    }
    setTextMargins(0, 0, used, 0);
}

VTextField::VTextField(QWidget *parent)
    : VTextFieldBase(OnSubmit::TrimThenCall, OnLeave::Trim, false, parent) {
    attachInputFilter(this, inputFilterOf(VTextInputFormatter(QString::fromUtf16(kGeneralDenyPattern))));
}

void VTextField::setSuffixText(const QString &text) {
    auto *suffix = new QLabel(text);
    suffix->setObjectName(QStringLiteral("suffixText"));
    QPalette palette = suffix->palette();
    palette.setColor(QPalette::WindowText, ThemeService::current().mutedText);
    suffix->setPalette(palette);
    addTrailingWidget(suffix);
}

void VTextField::setKeyboard(Keyboard keyboard) {
    Qt::InputMethodHints hints = inputMethodHints();
    hints.setFlag(Qt::ImhEmailCharactersOnly, keyboard == Keyboard::Email);
    setInputMethodHints(hints);
}

VPasswordTextField::VPasswordTextField(QWidget *parent)
    : VTextFieldBase(OnSubmit::TrimThenCall, OnLeave::Trim, false, parent) {
    attachInputFilter(this, inputFilterOf(VPasswordTextInputFormatter()));
    setObscure(true);
}

void VPasswordTextField::setTrailingControl(QWidget *control) {
    addTrailingWidget(control);
}

VTextFieldCurrency::VTextFieldCurrency(QWidget *parent)
    : VTextFieldBase(OnSubmit::CallUnchanged, OnLeave::TwoDecimals, true, parent) {
    attachInputFilter(this, inputFilterOf(CurrencyInputFormatter()));
    marksNonNumbers();
    setInputMethodHints(kFieldNumericHints);
}

VTextFieldNumber::VTextFieldNumber(QWidget *parent)
    : VTextFieldBase(OnSubmit::CallUnchanged, OnLeave::Nothing, true, parent) {
    attachInputFilter(this, inputFilterOf(CurrencyInputFormatter()));
    marksNonNumbers();
    setInputMethodHints(kFieldNumericHints);
}

VTextFieldCurrencyCashup::VTextFieldCurrencyCashup(ToastPresenter &toasts, QWidget *parent)
    : VTextFieldBase(OnSubmit::CallUnchanged, OnLeave::Nothing, true, parent)
    , m_toasts(toasts) {
    setInputMethodHints(kFieldNumericHints);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setPlaceholderText(QStringLiteral("0.00"));
}

QString VTextFieldCurrencyCashup::noticeText() {
    return QStringLiteral("Please note that changing this amount will notify the store manager");
}

void VTextFieldCurrencyCashup::tapped() {
    // Inside the count's screen: at the bottom of the window it would lie over the tab bar.
    m_toasts.showSnackBar(noticeText(), durations().cashupNoticeMs, this);
}

VTextFieldDiscount::VTextFieldDiscount(QWidget *parent)
    : VTextFieldBase(OnSubmit::CallUnchanged, OnLeave::Nothing, false, parent) {
    setInputMethodHints(kFieldNumericHints);
    auto *percent = new QLabel;
    percent->setObjectName(QStringLiteral("percentSign"));
    percent->setPixmap(iconPixmap(icons::percent, QColor::fromRgba(kGrey), 20, devicePixelRatioF()));
    addTrailingWidget(percent);
}

VTextFieldValueDiscount::VTextFieldValueDiscount(ModeCallback onModeChanged, QWidget *parent)
    : VTextFieldBase(OnSubmit::CallUnchanged, OnLeave::TwoDecimals, true, parent)
    , m_onModeChanged(std::move(onModeChanged))
    , m_amountButton(new VButtonIcon(icons::amount, [this] { updateDiscountMode(DiscountMode::value); }))
    , m_percentButton(
          new VButtonIcon(icons::percent, [this] { updateDiscountMode(DiscountMode::percentage); })) {
    attachInputFilter(this, inputFilterOf(CurrencyInputFormatter()));
    marksNonNumbers();
    setInputMethodHints(kFieldNumericHints);
    setPlaceholderText(QStringLiteral("0.00"));
    m_amountButton->setObjectName(QStringLiteral("amountModeButton"));
    m_percentButton->setObjectName(QStringLiteral("percentModeButton"));
    for (VButtonIcon *button : {m_amountButton, m_percentButton}) {
        button->setBackgroundColor(Qt::transparent);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(32, 32);
        addTrailingWidget(button);
    }
    paintModeIcons();
}

void VTextFieldValueDiscount::updateDiscountMode(DiscountMode mode) {
    if (mode == m_mode)
        return;
    m_mode = mode;
    paintModeIcons();
    if (m_onModeChanged)
        m_onModeChanged(mode);
}

void VTextFieldValueDiscount::paintModeIcons() {
    const QColor active = ThemeService::current().primary;
    const QColor idle = QColor::fromRgba(kGrey);
    m_amountButton->setForegroundColor(m_mode == DiscountMode::value ? active : idle);
    m_percentButton->setForegroundColor(m_mode == DiscountMode::percentage ? active : idle);
}

VTextFieldQty::VTextFieldQty(QWidget *parent)
    : VTextFieldBase(OnSubmit::TrimThenCall, OnLeave::Nothing, false, parent) {
    attachInputFilter(this, inputFilterOf(VTextInputFormatter(QString::fromUtf16(kGeneralDenyPattern))));
    setPlaceholderText(QStringLiteral("Enter Qty..."));
}

void VTextFieldQty::tapped() {
    if (m_onTapped)
        m_onTapped();
}

VTextFieldSKU::VTextFieldSKU(QWidget *parent)
    : VTextFieldBase(OnSubmit::TrimOnly, OnLeave::Trim, false, parent) {
    attachInputFilter(this, inputFilterOf(VTextInputFormatterSKU()));
    setPlaceholderText(QStringLiteral("Enter..."));
}

} // namespace vantro
