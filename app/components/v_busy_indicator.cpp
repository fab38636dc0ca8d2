/*
 * Shows a three-quarter arc that turns while the widget is visible. Showing it starts a timer,
 * each tick moves the angle on and asks for a repaint, and hiding it stops the timer, so a hidden
 * indicator causes no wakeups. The timer id doubles as the running flag, with 0 for stopped.
 */
#include "components/v_busy_indicator.h"

#include "components/theme/theme_service.h"

#include <QPainter>
#include <QTimerEvent>
#include <algorithm>

namespace vantro {

namespace {
// A frame every 16 ms, 8 degrees a frame: a turn in about 0.7 s.
constexpr int kBusyFrameMs = 16;
constexpr int kBusyStepDegrees = 8;
} // namespace

VBusyIndicator::VBusyIndicator(int diameter, Tone tone, QWidget *parent)
    : QWidget(parent)
    , m_diameter(std::max(8, diameter))
    , m_tone(tone) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(m_diameter, m_diameter);
}

QColor VBusyIndicator::arcColor() const {
    return m_tone == Tone::OnPrimary ? QColor(Qt::white) : ThemeService::current().primary;
}

void VBusyIndicator::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height());
    const qreal stroke = std::max(2.0, side / 10.0);
    QRectF ring(0, 0, side, side);
    ring.moveCenter(QRectF(rect()).center());
    // Half the pen lies outside the path, so the ring shrinks by that much to keep the stroke
    // inside the widget.
    ring.adjust(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    painter.setPen(QPen(arcColor(), stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise; the minus sign makes the turn
    // clockwise.
    painter.drawArc(ring, -m_angle * 16, 270 * 16);
}

void VBusyIndicator::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A repeated show event must not start a second timer, whose id would replace the first.
    if (!m_timer)
        m_timer = startTimer(kBusyFrameMs);
}

void VBusyIndicator::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}

void VBusyIndicator::timerEvent(QTimerEvent *event) {
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    m_angle = (m_angle + kBusyStepDegrees) % 360;
    update();
}

QWidget *newBusyIndicator(QWidget *parent) {
    auto *busy = new VBusyIndicator(40, VBusyIndicator::Tone::Primary, parent);
    busy->setObjectName(QStringLiteral("processingIndicator"));
    busy->hide();
    return busy;
}

} // namespace vantro
