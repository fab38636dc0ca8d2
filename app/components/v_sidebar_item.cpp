/*
 * Draws one sidebar entry by hand and runs its action on a click. The setters only store a flag
 * and schedule a repaint; paintEvent then reads the flags, the theme and the widget's font afresh,
 * so a new state shows at the next paint. sizeHint and paintEvent work from the same padding, gap
 * and font sizes, so a change to the layout has to be made in both. A click leaves the selected
 * flag alone: only setSelected changes it after construction.
 */
#include "components/v_sidebar_item.h"

#include "components/theme/icons.h"
#include "components/theme/theme_service.h"

#include <QPainter>
#include <QPainterPath>

namespace vantro {

namespace {
constexpr int kSidebarIcon = 20;
constexpr int kSidebarGap = 16;
constexpr int kSidebarDot = 10;
constexpr QMargins kSidebarPadding{16, 12, 16, 12};
constexpr int kSidebarShadowRoom = 6; // the selected shadow reaches 4 below the fill

QFont sidebarFont(const QFont &base, int pixelSize, int weight) {
    QFont f = base;
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}
} // namespace

VSidebarItem::VSidebarItem(const QString &title, const QString &subtitle, const QString &iconName,
                           bool selected, std::function<void()> action, bool noticeDot, QWidget *parent)
    : QAbstractButton(parent)
    , m_subtitle(subtitle)
    , m_iconName(iconName)
    , m_selected(selected)
    , m_dot(noticeDot)
    , m_action(std::move(action)) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Being a QAbstractButton, the item also gets here from the space bar while it has focus. The
    // test is needed because calling an empty std::function throws.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void VSidebarItem::setSelected(bool selected) {
    m_selected = selected;
    update();
}

void VSidebarItem::setAccentIcon(bool accent) {
    m_accentIcon = accent;
    update();
}

void VSidebarItem::setNoticeDot(bool dot) {
    m_dot = dot;
    update();
}

QSize VSidebarItem::sizeHint() const {
    const QFontMetrics title(sidebarFont(font(), 14, 600));
    const QFontMetrics sub(sidebarFont(font(), 13, 400));
    const int textWidth = std::max(title.horizontalAdvance(text()), sub.horizontalAdvance(m_subtitle));
    // Without a dot the width is 16 + 20 + 16 + 16 = 68 plus the wider of the two texts; a dot
    // adds 16 + 10 = 26.
    const int width = kSidebarPadding.left() + kSidebarIcon + kSidebarGap + textWidth +
                      (m_dot ? kSidebarGap + kSidebarDot : 0) + kSidebarPadding.right();
    return {width, kSidebarPadding.top() + title.height() + sub.height() + kSidebarPadding.bottom() +
                       kSidebarShadowRoom};
}

void VSidebarItem::paintEvent(QPaintEvent *) {
    const Theme &theme = ThemeService::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The room for the shadow is taken off whether or not the item is selected, so the contents
    // don't move when the selection changes.
    const QRectF fill = QRectF(rect()).adjusted(0, 0, 0, -kSidebarShadowRoom);
    if (m_selected) {
        // Soft shadow: black at 5%, 4 down, spread -2, blur 2 (two softened layers).
        QPainterPath shadow;
        shadow.addRoundedRect(fill.adjusted(2, 2 + 4, -2, 4 - 2), 11, 11);
        painter.fillPath(shadow, withOpacity(Qt::black, 0.05));
        QPainterPath halo;
        halo.addRoundedRect(fill.adjusted(1, 1 + 4, -1, 4 - 1), 11, 11);
        painter.fillPath(halo, withOpacity(Qt::black, 0.025));
        QPainterPath body;
        // The body goes on last and covers both layers except where they stick out below. With a
        // fill from 0 to 60, the shadow ends at 62 and the halo at 63, inside the 6 kept free.
        body.addRoundedRect(fill, 11, 11);
        painter.fillPath(body, theme.primaryContainer.isValid() ? theme.primaryContainer : theme.primary);
    }
    const QRect area = fill.toRect().marginsRemoved(kSidebarPadding);
    const QColor onSurface = theme.onSurface;
    const QColor iconColor = m_accentIcon ? (m_selected ? theme.primary : QColor(kGrey))
                                          : withOpacity(onSurface, m_selected ? 0.9 : 0.7);
    painter.drawPixmap(QPoint(area.left(), area.center().y() - kSidebarIcon / 2),
                       iconPixmap(m_iconName, iconColor, kSidebarIcon, devicePixelRatioF()));
    QRect textArea = area.adjusted(kSidebarIcon + kSidebarGap, 0, 0, 0);
    if (m_dot) {
        // QRect's right() is the last pixel inside. In an item 200 wide the area ends at 183, so
        // the text ends at 157 and the dot starts at 174, which leaves 16 pixels between them.
        textArea.setRight(area.right() - kSidebarDot - kSidebarGap);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.primary);
        painter.drawRoundedRect(QRectF(area.right() - kSidebarDot + 1, area.center().y() - kSidebarDot / 2.0,
                                       kSidebarDot, kSidebarDot),
                                kSidebarDot / 2.0, kSidebarDot / 2.0);
    }
    const QFont titleFont = sidebarFont(font(), 14, 600);
    const QFont subFont = sidebarFont(font(), 13, 400);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subMetrics(subFont);
    // Both lines are centred as one block, and the subtitle starts where the title's height ends.
    const int top = area.center().y() - (titleMetrics.height() + subMetrics.height()) / 2;
    painter.setFont(titleFont);
    painter.setPen(withOpacity(onSurface, m_selected ? 0.9 : 0.7));
    painter.drawText(QRect(textArea.left(), top, textArea.width(), titleMetrics.height()), Qt::AlignLeft,
                     titleMetrics.elidedText(text(), Qt::ElideRight, textArea.width()));
    painter.setFont(subFont);
    painter.setPen(theme.mutedText);
    painter.drawText(
        QRect(textArea.left(), top + titleMetrics.height(), textArea.width(), subMetrics.height()),
        Qt::AlignLeft, subMetrics.elidedText(m_subtitle, Qt::ElideRight, textArea.width()));
}

} // namespace vantro
