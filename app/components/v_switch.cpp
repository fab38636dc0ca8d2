/*
 * Draws an on/off switch and answers a click by reporting the opposite of the value it holds.
 * Colours, thumb size and thumb position come from m_value, not from the button's own checked
 * state, so the picture changes only after setValue.
 */
#include "components/v_switch.h"

#include "components/theme/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace vantro {

VSwitch::VSwitch(bool value, ChangeCallback onChanged, QWidget *parent)
    : QAbstractButton(parent)
    , m_value(value)
    , m_onChanged(std::move(onChanged)) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("switch"));
    // Two clicks with no setValue between them report the same value twice.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onChanged)
            m_onChanged(!m_value);
    });
}

void VSwitch::setValue(bool value) {
    m_value = value;
    update();
}

void VSwitch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor green = QColor::fromRgba(kBrandGreen);
    const QColor grey = QColor::fromRgba(kGrey);
    // The outline is 2 wide and centred on its path, so an inset of 1 keeps it from being cut off.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(track, track.height() / 2, track.height() / 2);
    painter.fillPath(path, m_value ? green : withOpacity(grey, 0.2));
    painter.strokePath(path, QPen(m_value ? green : grey, 2));
    // On: a large white thumb at the right; off: a smaller grey one at the left.
    const qreal diameter = m_value ? 24 : 16;
    // At 52 x 32 the track runs from 1 to 51 with ends of radius 15, which puts the thumb's centre
    // at 36 when on and 16 when off.
    const qreal centreX = m_value ? track.right() - track.height() / 2 : track.left() + track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_value ? QColor(Qt::white) : grey);
    painter.drawEllipse(QPointF(centreX, track.center().y()), diameter / 2, diameter / 2);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withOpacity(green, 0.6), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0,
                                height() / 2.0);
    }
}

} // namespace vantro
