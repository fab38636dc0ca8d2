/*
 * Slides full-size pages sideways under a logo and moves a dot marker in step with them. One
 * fractional position drives it all: the animation writes it, and each write lays out the built
 * pages again and signals the dots. Moves start in animateTo(), which builds the pages it will
 * cross before the slide begins; when the slide ends, all but the target are dropped. A page's
 * slot is therefore null while it is not built, and code that walks the slots has to allow for
 * that.
 */
#include "settings/onboarding/onboarding_screens.h"

#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "platform/durations.h"
#include "settings/onboarding/onboarding_pages.h"
#include "settings/onboarding/users_setup_screen.h"
#include "shell/sign_in_parts.h"

#include <QEasingCurve>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace vantro {

namespace onboarding_screens_detail {

constexpr int kDot = 10;
constexpr int kDotGap = 14;
constexpr int kPlatePadding = 10;

// The emphasized ease-in-out curve of the motion guidelines: a quick start that slows into a long,
// gentle arrival, as two cubic pieces through (0.166666, 0.4).
QEasingCurve emphasizedCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Each segment takes two control points and an end point, and starts where the one before
    // ended. A sixth of the time covers 0.4 of the way, about 133 ms of an 800 ms move. The last
    // end point has to be (1, 1) for the curve to finish on the target.
    curve.addCubicBezierSegment(QPointF(0.05, 0.0), QPointF(0.133333, 0.06), QPointF(0.166666, 0.4));
    curve.addCubicBezierSegment(QPointF(0.208333, 0.82), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace onboarding_screens_detail

namespace osd = onboarding_screens_detail;

// There is at least one slot even for a count of 0 or less, since build(0) and the clamp in
// animateTo() both need one.
OnboardingPager::OnboardingPager(int count, PageFactory make, QWidget *parent)
    : QWidget(parent)
    , m_make(std::move(make))
    , m_pages(size_t(std::max(count, 1)), nullptr) {
    setObjectName(QStringLiteral("onboardingPager"));
    m_move = new QVariantAnimation(this);
    m_move->setEasingCurve(osd::emphasizedCurve());
    connect(m_move, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setPosition(value.toDouble()); });
    connect(m_move, &QVariantAnimation::finished, this, [this] {
        setPosition(m_target);
        // Pages out of view go, so each is made anew when it is next shown.
        for (int i = 0; i < this->count(); ++i)
            if (i != m_target && m_pages[size_t(i)]) {
                // The slot is cleared first, so place() and page() no longer reach a page that is
                // about to go. deleteLater() keeps it alive until control is back in the event
                // loop, in case one of its own handlers is still on the stack.
                QWidget *old = m_pages[size_t(i)];
                m_pages[size_t(i)] = nullptr;
                old->hide();
                old->deleteLater();
            }
        Q_EMIT settled(m_target);
    });
    build(0);
}

bool OnboardingPager::isMoving() const {
    return m_move->state() == QAbstractAnimation::Running;
}

QWidget *OnboardingPager::page(int index) const {
    return index >= 0 && index < count() ? m_pages[size_t(index)] : nullptr;
}

void OnboardingPager::build(int index) {
    if (m_pages[size_t(index)])
        return;
    QWidget *made = m_make ? m_make(index, *this) : new QWidget;
    // The factory may return a page without a parent, so the pager takes ownership here.
    // setParent() also hides the widget, which is why it is placed first and then shown, already
    // at its offset.
    made->setParent(this);
    m_pages[size_t(index)] = made;
    place();
    made->show();
}

void OnboardingPager::animateTo(int index, int ms) {
    index = std::clamp(index, 0, count() - 1);
    // A repeated target is ignored only at rest; during a move the slide starts again from where
    // it stands.
    if (index == m_target && !isMoving())
        return;
    m_move->stop();
    m_target = index;
    // Every page between here and there comes into view on the way.
    const int from = int(std::floor(m_position));
    const int to = int(std::ceil(m_position));
    // At position 0.4 with a new target of 2, floor and ceil give 0 and 1, so pages 0 to 2 are
    // needed. Those already built are kept with their state.
    for (int i = std::min({from, to, index}); i <= std::max({from, to, index}); ++i)
        build(i);
    m_move->setStartValue(m_position);
    m_move->setEndValue(double(index));
    m_move->setDuration(std::max(1, scaledMs(ms)));
    m_move->start();
}

void OnboardingPager::nextPage() {
    // Counts from the target, not the position, so a call during a move from 0 to 1 heads for 2.
    // At rest on the last page the clamp makes it do nothing.
    animateTo(m_target + 1, durations().onboardingPageMs);
}

void OnboardingPager::previousPage() {
    animateTo(m_target - 1, durations().onboardingPageMs);
}

void OnboardingPager::lastPage() {
    animateTo(count() - 1, durations().onboardingPageMs);
}

void OnboardingPager::setPosition(double position) {
    m_position = position;
    place();
    Q_EMIT positionChanged(position);
}

void OnboardingPager::place() {
    const int w = width();
    // At width 1000 and position 0.25, page 0 stands at x -250 and page 1 at 750.
    for (int i = 0; i < count(); ++i)
        if (QWidget *shown = m_pages[size_t(i)])
            shown->setGeometry(int(std::lround((i - m_position) * w)), 0, w, height());
}

void OnboardingPager::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

OnboardingDots::OnboardingDots(int count, std::function<void(int)> onTap, QWidget *parent)
    : QWidget(parent)
    , m_count(count)
    , m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("onboardingDots"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

QSize OnboardingDots::sizeHint() const {
    // Three dots give 20 + 30 + 28 = 78 wide, and 20 + 10 = 30 high.
    return {2 * osd::kPlatePadding + m_count * osd::kDot + (m_count - 1) * osd::kDotGap,
            2 * osd::kPlatePadding + osd::kDot};
}

void OnboardingDots::setPosition(double position) {
    m_position = position;
    update();
}

QPoint OnboardingDots::dotCentre(int index) const {
    return {osd::kPlatePadding + index * (osd::kDot + osd::kDotGap) + osd::kDot / 2, height() / 2};
}

void OnboardingDots::paintEvent(QPaintEvent *) {
    const Theme &theme = ThemeService::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(theme.isDark() ? QColor(Qt::black) : QColor(Qt::white), 0.6));
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.setBrush(withOpacity(QColor(kGrey), 0.5));
    for (int i = 0; i < m_count; ++i)
        painter.drawEllipse(
            QRectF(dotCentre(i).x() - osd::kDot / 2.0, (height() - osd::kDot) / 2.0, osd::kDot, osd::kDot));
    // The active dot slides between the dots as the pages move.
    const double x = osd::kPlatePadding + m_position * (osd::kDot + osd::kDotGap);
    painter.setBrush(theme.primary);
    painter.drawEllipse(QRectF(x, (height() - osd::kDot) / 2.0, osd::kDot, osd::kDot));
}

void OnboardingDots::mousePressEvent(QMouseEvent *event) {
    for (int i = 0; i < m_count; ++i) {
        const QPoint centre = dotCentre(i);
        // Only x counts, and a dot reaches 12 to either side of its centre. With centres at 15, 39
        // and 63 the strips meet halfway, so a press in a gap still finds a dot.
        if (std::abs(event->position().x() - centre.x()) <= (osd::kDot + osd::kDotGap) / 2.0) {
            if (m_onTap)
                m_onTap(i);
            return;
        }
    }
}

OnboardingScreens::OnboardingScreens(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context) {
    setObjectName(QStringLiteral("OnboardingScreens"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 20, 0, 20);
    column->setSpacing(16);
    column->addWidget(sign_in_parts::logo(this));
    // The pager builds page 0 inside its constructor, before m_pager is assigned, so the factory
    // must use the pager it is handed and not the member.
    m_pager = new OnboardingPager(
        3,
        [this](int index, OnboardingPager &pager) -> QWidget * {
            switch (index) {
            case 0:
                return new OnboardingWelcomeScreen(m_context, pager);
            case 1:
                return new UsersSetupScreen(m_context, pager);
            default:
                return new OnboardingCompleteScreen(m_context);
            }
        },
        this);
    column->addWidget(m_pager, 1);
    m_dots = new OnboardingDots(
        3, [this](int index) { onDotClicked(index); }, this);
    column->addWidget(m_dots, 0, Qt::AlignHCenter);
    connect(m_pager, &OnboardingPager::positionChanged, m_dots, &OnboardingDots::setPosition);
}

void OnboardingScreens::onDotClicked(int index) {
    m_pager->animateTo(index, durations().onboardingDotMs);
}

void OnboardingScreens::paintEvent(QPaintEvent *) {
    sign_in_parts::paintBackground(this);
}

} // namespace vantro
