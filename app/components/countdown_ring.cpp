/*
 * Draws a countdown as a shrinking arc around a number, with an optional action on tap. The
 * constructor notes the start time and each paint works out the fraction left from the clock, so
 * the timer only asks for repaints and a late tick loses no time. The number is that fraction of
 * the total seconds.
 */
#include "components/countdown_ring.h"

#include "components/theme/theme.h"
#include "components/theme/theme_service.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace vantro {

CountdownRing::CountdownRing(int totalSeconds, int durationMs, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_totalSeconds(totalSeconds)
    , m_durationMs(std::max(1, durationMs))
    , m_startedMs(QDateTime::currentMSecsSinceEpoch())
    , m_onTap(std::move(onTap))
    , m_tick(new QTimer(this)) {
    setFixedSize(44, 44);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    // About four repaints for each second shown: 10 seconds over 10000 ms tick every 250 ms.
    m_tick->setInterval(std::max(10, m_durationMs / (totalSeconds * 4)));
    connect(m_tick, &QTimer::timeout, this, [this] {
        update();
        if (remainingFraction() <= 0)
            m_tick->stop();
    });
    m_tick->start();
}

double CountdownRing::remainingFraction() const {
    const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - m_startedMs;
    return std::clamp(1.0 - double(elapsed) / double(m_durationMs), 0.0, 1.0);
}

int CountdownRing::remainingSeconds() const {
    // Rounds up, so 9.2 shows 10; the tiny subtraction keeps a rounding error such as 7.0000000001
    // from showing 8.
    return int(std::ceil(remainingFraction() * m_totalSeconds - 1e-9));
}

void CountdownRing::paintEvent(QPaintEvent *) {
    const Theme &theme = ThemeService::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(4, 4, -4, -4);
    painter.setPen(QPen(theme.tertiaryContainer, 4));
    painter.drawEllipse(ring);
    painter.setPen(QPen(theme.primary, 4, Qt::SolidLine, Qt::RoundCap));
    // Qt counts in sixteenths of a degree, counter-clockwise: 90 * 16 is the top, and half the
    // time left spans 2880.
    painter.drawArc(ring, 90 * 16, int(remainingFraction() * 360 * 16));
    QFont font = painter.font();
    font.setPointSize(12);
    painter.setFont(font);
    painter.setPen(theme.onSurface);
    painter.drawText(rect(), Qt::AlignCenter, QString::number(remainingSeconds()));
}

void CountdownRing::mouseReleaseEvent(QMouseEvent *event) {
    if (rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

} // namespace vantro
