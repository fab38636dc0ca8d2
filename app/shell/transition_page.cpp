#include "shell/transition_page.h"

#include "platform/durations.h"
#include "components/theme/theme_service.h"

#include <QEasingCurve>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace vantro {

namespace transition_page_detail {
// One pass of the running segment, there and back.
constexpr int kRunningCycleMs = 1600;
constexpr double kSegmentFraction = 0.3;
// A change of the value by this much or less is a small step, not a jump.
constexpr double kSmallStepPx = 2;
} // namespace transition_page_detail

ProgressTrack::ProgressTrack(QWidget *parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("progressTrack"));
    setFixedSize(300, 10);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shown = value.toDouble();
        update();
    });
}

void ProgressTrack::setTarget(double fraction) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    const bool wasRunning = !m_target;
    const bool moving = !wasRunning && m_animation->state() == QAbstractAnimation::Running;
    if (moving && m_target == fraction)
        return; // already heading there
    m_target = fraction;
    m_animation->stop();
    if (wasRunning)
        m_shown = 0;
    // A small step from rest is painted as it comes: a long step reports its progress many times
    // a second, and easing in from a standstill on every report kept the bar crawling far behind
    // its value. A jump from rest eases in and out; a bar already moving goes on towards its new
    // value from where it is, at its pace, without stopping first.
    if (!moving && std::abs(fraction - m_shown) * width() <= transition_page_detail::kSmallStepPx) {
        m_shown = fraction;
        update();
        return;
    }
    m_animation->setLoopCount(1);
    m_animation->setEasingCurve(moving ? QEasingCurve::OutCubic : QEasingCurve::InOutCubic);
    m_animation->setDuration(scaledMs(durations().loadingBarMs));
    // Only the two ends: the running segment's middle value must not stay behind.
    m_animation->setKeyValues({{0.0, m_shown}, {1.0, fraction}});
    m_animation->start();
}

void ProgressTrack::setIndeterminate() {
    m_target.reset();
    m_animation->stop();
    m_animation->setEasingCurve(QEasingCurve::InOutSine);
    m_animation->setDuration(transition_page_detail::kRunningCycleMs);
    m_animation->setStartValue(0.0);
    m_animation->setKeyValueAt(0.5, 1.0);
    m_animation->setEndValue(0.0);
    m_animation->setLoopCount(-1);
    m_animation->start();
}

void ProgressTrack::paintEvent(QPaintEvent *) {
    const Theme &theme = ThemeService::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF whole = rect();
    const double radius = std::min(8.0, whole.height() / 2);
    QPainterPath clip;
    clip.addRoundedRect(whole, radius, radius);
    painter.setClipPath(clip);
    painter.fillRect(whole, theme.tertiaryContainer);
    QRectF filled = whole;
    if (m_target) {
        filled.setWidth(whole.width() * m_shown);
    } else {
        const double segment = whole.width() * transition_page_detail::kSegmentFraction;
        filled = QRectF(m_shown * (whole.width() - segment), 0, segment, whole.height());
    }
    if (filled.width() <= 0)
        return;
    QPainterPath bar;
    bar.addRoundedRect(filled, radius, radius);
    painter.fillPath(bar, theme.primary);
}

TransitionPage::TransitionPage(QWidget *parent)
    : QWidget(parent) {}

ProgressTrack *TransitionPage::addContent(const QList<QLabel *> &lines) {
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addStretch();
    auto *logo = new QLabel(QStringLiteral("Vantro"), this);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setAlignment(Qt::AlignCenter);
    logo->setFixedHeight(30);
    QFont logoFont = logo->font();
    logoFont.setBold(true);
    logoFont.setPixelSize(26);
    logo->setFont(logoFont);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(30);
    auto *track = new ProgressTrack(this);
    layout->addWidget(track, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    for (QLabel *line : lines) {
        line->setParent(this);
        line->setAlignment(Qt::AlignCenter);
        layout->addWidget(line, 0, Qt::AlignHCenter);
    }
    layout->addStretch();
    return track;
}

void TransitionPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    const bool dark = ThemeService::current().isDark();
    gradient.setColorAt(0, QColor::fromRgb(dark ? 0xFF112A24 : 0xFFE5F7E5));
    gradient.setColorAt(1, QColor::fromRgb(dark ? 0xFF162636 : 0xFFDCE7F3));
    painter.fillRect(rect(), gradient);
}

} // namespace vantro
