/*
 * Shows a popup list of entries next to the button that opens it. A click on the button calls
 * popupBelow, which sizes, places and shows the menu and focuses an entry. A tap or Enter on an
 * entry raises clicked(), and the handler connected in VPopupMenu::addItem hides the menu and runs
 * the action. Menu and entries are painted by hand, so the sizes used for layout and for painting
 * must stay in step.
 */
#include "components/v_popup_menu.h"

#include "components/theme/icons.h"
#include "components/theme/theme_service.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace vantro {

namespace {
constexpr int kMenuItemHeight = 48;
constexpr int kMenuItemIcon = 20;
constexpr int kMenuItemGap = 10;
constexpr int kMenuShadow = 8; // room around the menu for its shadow
} // namespace

VPopupMenuItem::VPopupMenuItem(const QString &iconName, std::function<void()> action, const QString &label,
                               int value, QWidget *parent)
    : QAbstractButton(parent)
    , m_iconName(iconName)
    , m_action(std::move(action))
    , m_value(value)
    , m_textColor(QColor::fromRgba(kBrandGreen)) {
    setText(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint on enter and leave, which the hover tint in paintEvent depends on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VPopupMenuItem::setTextColor(const QColor &color) {
    m_textColor = color;
    update();
}

void VPopupMenuItem::run() const {
    // An entry may be made without an action; calling an empty std::function would throw.
    if (m_action)
        m_action();
}

QSize VPopupMenuItem::sizeHint() const {
    // A label 50 wide gives 12 + 20 + 10 + 50 + 24 = 116. The offsets before the label must match
    // those in paintEvent.
    return {12 + kMenuItemIcon + kMenuItemGap + fontMetrics().horizontalAdvance(text()) + 24,
            kMenuItemHeight};
}

void VPopupMenuItem::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Goes through clicked() like a tap, so the menu closes before the action runs here too.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void VPopupMenuItem::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || hasFocus())
        painter.fillRect(rect(), withOpacity(ThemeService::current().onSurface, 0.05));
    const int y = (height() - kMenuItemIcon) / 2;
    painter.drawPixmap(QPoint(12, y),
                       iconPixmap(m_iconName, m_textColor, kMenuItemIcon, devicePixelRatioF()));
    painter.setPen(textTone(m_textColor, ThemeService::current()));
    painter.drawText(rect().adjusted(12 + kMenuItemIcon + kMenuItemGap, 0, -12, 0),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}

VPopupMenu::VPopupMenu(QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint) {
    setObjectName(QStringLiteral("popupMenu"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    // The 8 on each side is shadow room; the extra 4 at top and bottom lies inside the body, so
    // the entries keep clear of its rounded corners.
    layout->setContentsMargins(kMenuShadow, kMenuShadow + 4, kMenuShadow, kMenuShadow + 4);
    layout->setSpacing(0);
}

void VPopupMenu::addItem(VPopupMenuItem *item) {
    item->setParent(this);
    layout()->addWidget(item);
    // popupBelow walks these plain pointers, so an entry must live as long as the menu.
    m_items.push_back(item);
    connect(item, &QAbstractButton::clicked, this, [this, item] {
        // Close first, so the action may open a dialog of its own.
        hide();
        item->run();
    });
}

void VPopupMenu::popupBelow(const QWidget *opener) {
    // The placement below reads width() and height(), so the size must be settled first.
    adjustSize();
    // Takes the shadow room off, so the visible body lines up with the opener's left edge and
    // starts 2 below it (8 - 6).
    QPoint at = opener->mapToGlobal(QPoint(0, opener->height())) - QPoint(kMenuShadow, kMenuShadow - 2);
    if (const QScreen *screen = opener->screen()) {
        // Inside the opener's window where it is on the screen, so no entry is cut at its edge.
        QRect available = screen->availableGeometry();
        const QWidget *window = opener->window();
        const QRect windowRect(window->mapToGlobal(QPoint(0, 0)), window->size());
        // A window narrower than the menu could not hold it, so then the whole screen area counts.
        if (available.intersects(windowRect) && windowRect.width() >= width())
            available = available.intersected(windowRect);
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow. With an area from 0 to 399 and a menu 180 wide, x = 300 becomes 219; a
        // menu wider than the area starts at its left edge.
        at.setX(
            std::clamp(at.x(), available.left(), std::max(available.left(), available.right() - width())));
        // No room below: the menu goes above the opener instead.
        if (at.y() + height() > available.bottom())
            at.setY(opener->mapToGlobal(QPoint(0, 0)).y() - height());
    }
    move(at);
    show();
    // The first entry shown takes the focus (a list may hide the entries the user may not use).
    for (VPopupMenuItem *item : m_items)
        if (!item->isHidden()) {
            item->setFocus(Qt::PopupFocusReason);
            break;
        }
}

void VPopupMenu::paintEvent(QPaintEvent *) {
    const Theme &theme = ThemeService::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(kMenuShadow, kMenuShadow, -kMenuShadow, -kMenuShadow);
    // Elevation: a few widening, fading rings below the body.
    for (int i = kMenuShadow; i >= 1; --i) {
        QPainterPath ring;
        ring.addRoundedRect(body.adjusted(-i, -i + 2, i, i + 2), 11 + i, 11 + i);
        painter.fillPath(ring, withOpacity(Qt::black, 0.012 * (kMenuShadow - i + 1) / 2));
    }
    QPainterPath shape;
    shape.addRoundedRect(body, 11, 11);
    painter.fillPath(shape, theme.surfaceBright);
    painter.strokePath(shape, QPen(withOpacity(QColor::fromRgba(kGrey), 0.2), 1));
}

VPopupMenuButton::VPopupMenuButton(const QString &iconName, const QString &label, QWidget *parent)
    : VButton({}, parent)
    , m_menu(new VPopupMenu(this)) {
    m_greyFill = false;
    setBackgroundColor(Qt::transparent);
    setForegroundColor(QColor::fromRgba(kBrandGreen));
    setIconName(iconName);
    setText(label);
    setHasText(!label.isEmpty());
    setToolTip(QString());
    setAction([this] { m_menu->popupBelow(this); });
}

void VPopupMenuButton::addItem(VPopupMenuItem *item) {
    m_menu->addItem(item);
}

// Changes only the shape and the padding, not the label. updateGeometry tells the surrounding
// layout that the wanted size may have changed.
void VPopupMenuButton::setHasText(bool hasText) {
    m_square = !hasText;
    m_plainPadding = m_iconPadding = hasText ? QMargins(12, 10, 20, 10) : QMargins(8, 8, 8, 8);
    updateGeometry();
    update();
}

} // namespace vantro
