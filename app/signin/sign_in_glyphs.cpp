/*
 * Paints one of four line pictures into a square widget, chosen by the kind given at construction.
 * Coordinates are fractions of the widget's side, so a picture scales as a whole, while the pen
 * has a lower limit on its width. paintEvent sets the pen and brush once, and the padlock helper
 * draws with whatever is set, which lets two of the pictures share it at different sizes.
 */
#include "signin/sign_in_glyphs.h"

#include "components/theme/theme_service.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace vantro {

namespace sign_in_glyphs_detail {

void padlock(QPainter &painter, const QRectF &box) {
    const QRectF body(box.left(), box.top() + box.height() * 0.45, box.width(), box.height() * 0.55);
    painter.drawRoundedRect(body, box.width() * 0.08, box.width() * 0.08);
    // The shackle's rectangle is 0.9 of the box high, so its middle lies at 0.45, exactly on the
    // body's top edge, and the half arc ends there. Changing one of these fractions alone would
    // part the shackle from the body.
    const QRectF shackle(box.left() + box.width() * 0.2, box.top(), box.width() * 0.6, box.height() * 0.9);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so this is
    // the upper half.
    painter.drawArc(shackle, 0, 180 * 16);
    painter.drawLine(QPointF(shackle.left(), shackle.center().y()),
                     QPointF(shackle.left(), body.top()));
    painter.drawLine(QPointF(shackle.right(), shackle.center().y()),
                     QPointF(shackle.right(), body.top()));
    painter.drawEllipse(QPointF(body.center().x(), body.center().y() - body.height() * 0.05), box.width() * 0.06,
                        box.width() * 0.06);
}

} // namespace sign_in_glyphs_detail

SignInGlyph::SignInGlyph(Kind kind, int size, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind) {
    setObjectName(QStringLiteral("signInGlyph"));
    setFixedSize(size, size);
}

void SignInGlyph::paintEvent(QPaintEvent *) {
    using namespace sign_in_glyphs_detail;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = width();
    // A sixteenth of the side, but at least 1.5: a 48 pixel glyph gets a line of 3, a 16 pixel one
    // 1.5 instead of 1.
    QPen pen(ThemeService::current().primary, std::max<qreal>(1.5, s / 16));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal m = s * 0.1;
    switch (m_kind) {
    case Kind::padlockAndKey: {
        padlock(painter, QRectF(m, m, s * 0.5, s * 0.62));
        // The key beside it: a ring and a shaft with two teeth.
        const QPointF ring(s * 0.72, s * 0.55);
        painter.drawEllipse(ring, s * 0.1, s * 0.1);
        painter.drawLine(QPointF(ring.x(), ring.y() + s * 0.1), QPointF(ring.x(), s - m));
        painter.drawLine(QPointF(ring.x(), s - m - s * 0.06), QPointF(ring.x() + s * 0.08, s - m - s * 0.06));
        painter.drawLine(QPointF(ring.x(), s - m - s * 0.16), QPointF(ring.x() + s * 0.06, s - m - s * 0.16));
        break;
    }
    case Kind::mailAndPadlock: {
        const QRectF envelope(m, s * 0.2, s * 0.62, s * 0.45);
        painter.drawRoundedRect(envelope, s * 0.04, s * 0.04);
        painter.drawPolyline(QPolygonF({envelope.topLeft(), QPointF(envelope.center().x(), envelope.center().y()),
                                        envelope.topRight()}));
        // With no brush set, the envelope's lower right corner stays visible through the padlock
        // laid over it.
        padlock(painter, QRectF(s * 0.62, s * 0.5, s * 0.28, s * 0.4));
        break;
    }
    case Kind::tickedCircle:
        painter.drawEllipse(QRectF(m, m, s - 2 * m, s - 2 * m));
        painter.drawPolyline(QPolygonF({QPointF(s * 0.3, s * 0.52), QPointF(s * 0.45, s * 0.66),
                                        QPointF(s * 0.72, s * 0.38)}));
        break;
    case Kind::personAndMagnifier:
        painter.drawEllipse(QPointF(s * 0.38, s * 0.3), s * 0.14, s * 0.14);
        painter.drawArc(QRectF(s * 0.12, s * 0.5, s * 0.52, s * 0.5), 0, 180 * 16);
        painter.drawEllipse(QPointF(s * 0.7, s * 0.66), s * 0.1, s * 0.1);
        // The handle starts 0.07 from the lens centre on both axes, about 0.1 along the diagonal,
        // which is the lens's rim.
        painter.drawLine(QPointF(s * 0.77, s * 0.73), QPointF(s - m, s - m));
        break;
    }
}

} // namespace vantro
