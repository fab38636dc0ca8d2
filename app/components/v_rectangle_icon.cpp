/*
 * Paints an icon centred on a rounded tile; each setter stores its value and asks for a repaint.
 */
#include "components/v_rectangle_icon.h"

#include "components/theme/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace vantro {

VRectangleIcon::VRectangleIcon(const QColor &tileColor, const QString &iconName, QWidget *parent)
    : QWidget(parent)
    , m_tile(tileColor)
    , m_iconName(iconName) {
    setFixedSize(35, 35);
}

void VRectangleIcon::setTileColor(const QColor &color) {
    m_tile = color;
    update();
}

void VRectangleIcon::setIconName(const QString &name) {
    m_iconName = name;
    update();
}

void VRectangleIcon::setIconColor(const QColor &color) {
    m_iconColor = color;
    update();
}

void VRectangleIcon::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), 11, 11);
    painter.fillPath(tile, m_tile);
    // Requested at the screen's pixel ratio so the icon stays sharp on dense displays.
    const QPixmap icon = iconPixmap(m_iconName, m_iconColor, 20, devicePixelRatioF());
    // Whole-number division: (35 - 20) / 2 gives 7, leaving 7 before the icon and 8 after it.
    painter.drawPixmap(QPoint((width() - 20) / 2, (height() - 20) / 2), icon);
}

} // namespace vantro
