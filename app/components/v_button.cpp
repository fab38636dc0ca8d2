/*
 * Draws and runs a family of buttons from one base class, whose subclasses mostly just set look
 * fields and override the content colour. A button is active when its enabled flag is set and it
 * has an action; both setters pass through refreshActive, which keeps Qt's own enabled state and
 * the cursor in step. Painting asks the virtual fillColor and contentColor for the current state,
 * then adapts the content colour to what is really seen behind it. A content widget, when present,
 * replaces icon and label and is placed again on resize or when its layout changes.
 */
#include "components/v_button.h"

#include "components/theme/icons.h"
#include "components/theme/theme_service.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace vantro {

namespace {
constexpr int kButtonIconGap = 8;
} // namespace

VButton::VButton(Action action, QWidget *parent)
    : QAbstractButton(parent)
    , m_background(QColor::fromRgba(kBrandGreen))
    , m_foreground(Qt::white) {
    setIconSize(QSize(20, 20));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The action is looked up at each click, so setAction can replace it without connecting again.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    setAction(std::move(action));
}

void VButton::setAction(Action action) {
    m_action = std::move(action);
    refreshActive();
}

void VButton::setEnabledFlag(bool enabled) {
    m_enabledFlag = enabled;
    refreshActive();
}

// The result overwrites Qt's enabled state, so callers go through setEnabledFlag: a direct
// setEnabled would last only until the next refresh. With an empty action, setEnabledFlag(true)
// still leaves the button disabled, and the flag takes effect once an action is set.
void VButton::refreshActive() {
    const bool active = m_enabledFlag && m_action;
    setEnabled(active);
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void VButton::setBackgroundColor(const QColor &color) {
    m_background = color;
    update();
}

void VButton::setForegroundColor(const QColor &color) {
    m_foreground = color;
    m_ownForeground = true;
    update();
}

void VButton::setIconName(const QString &name) {
    m_iconName = name;
    updateGeometry();
    update();
}

// The previous content is deleted at once, so pointers to it must not be kept. The new one ignores
// the mouse, which lets clicks on it reach the button, and is watched for layout requests.
// Reparenting hides a widget, hence the explicit show.
void VButton::setContentWidget(QWidget *content) {
    delete m_content;
    m_content = content;
    if (m_content) {
        m_content->setParent(this);
        m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_content->installEventFilter(this);
        m_content->show();
    }
    placeContent();
    updateGeometry();
    update();
}

QMargins VButton::padding() const {
    return m_iconName.isEmpty() ? m_plainPadding : m_iconPadding;
}

// A disabled button changes either its fill or its content colour here, never both: m_greyFill
// selects the fill, and contentColor tests the opposite case.
QColor VButton::fillColor() const {
    if (!isEnabled() && m_greyFill)
        return ThemeService::current().greyFill;
    return m_background;
}

QColor VButton::contentColor() const {
    if (!isEnabled() && !m_greyFill)
        return QColor::fromRgba(kGrey);
    return m_foreground;
}

// With the default paddings, a 60 pixel label alone gives 20 + 60 + 2 + 20 = 102; with a 20 pixel
// icon it gives 10 + 20 + 8 + 60 + 2 + 20 = 120. The height is fixed by the kind of button and
// ignores the content.
QSize VButton::sizeHint() const {
    if (m_square)
        return {m_height, m_height};
    const QMargins pad = padding();
    int width = 0;
    if (m_content) {
        width = m_content->sizeHint().width();
    } else {
        width = fontMetrics().horizontalAdvance(text());
        if (!m_iconName.isEmpty())
            width += iconSize().width() + (text().isEmpty() ? 0 : kButtonIconGap);
    }
    // Two spare pixels: the label's fractional advance may round up when it is laid out.
    return {pad.left() + width + 2 + pad.right(), m_height};
}

void VButton::resizeEvent(QResizeEvent *event) {
    QAbstractButton::resizeEvent(event);
    placeContent();
}

void VButton::changeEvent(QEvent *event) {
    // A theme change arrives as a palette change: the theme colours come with it.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        update();
    QAbstractButton::changeEvent(event);
}

// Return and Enter press the button too. The event stays accepted, so the key does not travel on
// to a parent such as a dialog with a default button.
void VButton::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (isEnabled())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

bool VButton::eventFilter(QObject *watched, QEvent *event) {
    // Texts set on the content after it was placed change its hint: place it again.
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        placeContent();
        updateGeometry();
    }
    // The event is passed on, so the content still handles its own layout request.
    return QAbstractButton::eventFilter(watched, event);
}

// The content gets its hint, cut to the space inside the padding: a 100 by 40 button with 20 by 10
// padding has 60 by 20 inside, so a 40 by 40 hint becomes 40 by 20. It is centred on the whole
// button, which differs from the padded area when left and right padding differ.
void VButton::placeContent() {
    if (!m_content)
        return;
    const QSize inner = rect().marginsRemoved(padding()).size();
    QSize hint = m_content->sizeHint().boundedTo(inner);
    if (m_content->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag)
        hint.setWidth(inner.width());
    QRect area(QPoint(), hint);
    area.moveCenter(rect().center());
    m_content->setGeometry(area);
}

void VButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pulled in by half the border width, so that the border is not clipped at the widget's edge.
    const QRectF box =
        QRectF(rect()).adjusted(m_borderWidth / 2, m_borderWidth / 2, -m_borderWidth / 2, -m_borderWidth / 2);
    // Capped at half the height to give round ends: an unselected chip 37 high has radius 20 set
    // but uses 18.5.
    const qreal radius = std::min<qreal>(m_radius, box.height() / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    // Darkening keeps the alpha, so a fully transparent fill shows no change while pressed.
    painter.fillPath(shape, isDown() ? fillColor().darker(110) : fillColor());
    // A label on no fill of its own, or on one of the surfaces' tones (a chip's), reads as a text on
    // the page does: in the text tone of its colour (a disabled label in the theme's muted text).
    const Theme &theme = ThemeService::current();
    const QColor fill = fillColor();
    const QColor page = theme.pageBackground;
    // Blends the fill over the page colour by its alpha to find the colour really seen. At alpha 0
    // this is the page colour itself, whose contrast with the page is 1, so transparent buttons
    // take the text tone; a strong fill keeps contentColor as it is.
    const double alpha = fill.alphaF();
    const QColor shown = QColor::fromRgbF(float(page.redF() + (fill.redF() - page.redF()) * alpha),
                                          float(page.greenF() + (fill.greenF() - page.greenF()) * alpha),
                                          float(page.blueF() + (fill.blueF() - page.blueF()) * alpha));
    const bool onSurface = contrastRatio(shown, page) < 1.5;
    const QColor content = onSurface ? textTone(contentColor(), theme) : contentColor();
    if (m_borderWidth > 0)
        painter.strokePath(shape, QPen(content, m_borderWidth));
    if (hasFocus() && isEnabled())
        painter.strokePath(shape, QPen(withOpacity(theme.primary, 0.6), 1.5));
    if (m_content)
        return;

    const QMargins pad = padding();
    // Square buttons ignore the padding: at 40 wide, the default icon padding would leave 40 - 10
    // - 20 = 10 pixels for a 20 pixel icon.
    const QRect area = m_square ? rect() : rect().marginsRemoved(pad);
    const int iconSide = iconSize().width();
    const bool hasIconToDraw = !m_iconName.isEmpty();
    // The icon and gap are set aside first, so a narrow button shortens the label and never the
    // icon.
    const QString label = fontMetrics().elidedText(
        text(), Qt::ElideRight, std::max(0, area.width() - (hasIconToDraw ? iconSide + kButtonIconGap : 0)));
    const int textWidth = fontMetrics().horizontalAdvance(label);
    // Without a label the gap goes too, otherwise a lone icon would sit left of centre.
    const int gap = hasIconToDraw && !label.isEmpty() ? kButtonIconGap : 0;
    const int total = (hasIconToDraw ? iconSide : 0) + gap + textWidth;
    int x = area.left() + std::max(0, (area.width() - total) / 2);
    const auto drawIcon = [&] {
        const QPixmap pixmap = iconPixmap(m_iconName, content, iconSide, devicePixelRatioF());
        // The extra pixel makes up for integer centring: in a height of 40 the centre is 19, so a
        // 20 pixel icon starts at 19 - 10 + 1 = 10, with 10 pixels above and below.
        painter.drawPixmap(QPoint(x, rect().center().y() - iconSide / 2 + 1), pixmap);
        x += iconSide + gap;
    };
    if (hasIconToDraw && !m_iconAfter)
        drawIcon();
    if (!label.isEmpty()) {
        painter.setPen(content);
        painter.setFont(font());
        painter.drawText(QRect(x, rect().top(), textWidth, rect().height()), Qt::AlignVCenter | Qt::AlignLeft,
                         label);
        x += textWidth + (hasIconToDraw && m_iconAfter ? gap : 0);
    }
    if (hasIconToDraw && m_iconAfter)
        drawIcon();
}

VPrimaryButton::VPrimaryButton(const QString &label, Action action, QWidget *parent)
    : VButton(std::move(action), parent) {
    setText(label);
}

VSecondaryButton::VSecondaryButton(const QString &label, Action action, QWidget *parent)
    : VButton(std::move(action), parent) {
    m_iconPadding = QMargins(12, 10, 20, 10);
    m_greyFill = false;
    // The leading 00 is the alpha byte, so the fill is invisible; fromRgba is needed to keep it,
    // as fromRgb would make the colour opaque.
    setBackgroundColor(QColor::fromRgba(0x0059B55A));
    setForegroundColor(QColor::fromRgba(kBrandGreen));
    setText(label);
}

VButtonPrimaryLarge::VButtonPrimaryLarge(const QString &label, Action action, QWidget *parent)
    : VButton(std::move(action), parent) {
    m_height = 50;
    setText(label);
}

VButtonIcon::VButtonIcon(const QString &iconName, Action action, QWidget *parent)
    : VButton(std::move(action), parent) {
    m_square = true;
    setBackgroundColor(QColor::fromRgba(0x0059B55A));
    setIconName(iconName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The enabled state is not consulted, so disabling shows in the fill alone.
QColor VButtonIcon::contentColor() const {
    return hasOwnForeground() ? foregroundColor() : ThemeService::current().onSurface;
}

VPagerArrow::VPagerArrow(const QString &iconName, Action action, QWidget *parent)
    : VButtonIcon(iconName, std::move(action), parent) {
    // Without this the base would give a disabled arrow a grey fill; contentColor marks the
    // disabled state instead.
    m_greyFill = false;
    setBackgroundColor(Qt::transparent);
}

QColor VPagerArrow::contentColor() const {
    return isEnabled() ? ThemeService::current().onSurface : ThemeService::current().inputHint;
}

VBackIcon::VBackIcon(Action action, QWidget *parent)
    : VButton(std::move(action), parent) {
    m_square = true;
    m_greyFill = false;
    setBackgroundColor(Qt::transparent);
    setIconName(icons::chevronLeft);
    setIconPixelSize(30);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The button is square, so its side follows the icon with 10 units to spare: 30 gives 40 by 40.
void VBackIcon::setIconPixelSize(int size) {
    setIconSize(QSize(size, size));
    m_height = size + 10;
    updateGeometry();
    update();
}

QColor VBackIcon::contentColor() const {
    return isEnabled() ? ThemeService::current().onSurface : QColor::fromRgba(kGrey);
}

VChipButton::VChipButton(const QString &label, Action action, QWidget *parent)
    : VButton(std::move(action), parent) {
    // Both paddings are equal, so adding or removing the icon leaves the spacing at the edges
    // unchanged.
    m_plainPadding = m_iconPadding = QMargins(15, 8, 15, 8);
    m_radius = 20;
    m_height = 37;
    m_iconAfter = true;
    m_greyFill = false;
    setBackgroundColor(Qt::transparent);
    setText(label);
}

void VChipButton::setSelected(bool selected) {
    m_selected = selected;
    // The border is drawn inside the button's bounds and does not enter the size hint, so
    // selecting a chip needs a repaint but no new layout.
    m_borderWidth = selected ? 1.5 : 0.0;
    update();
}

QColor VChipButton::contentColor() const {
    return isEnabled() ? ThemeService::current().onTertiary : QColor::fromRgba(kGrey);
}

} // namespace vantro
