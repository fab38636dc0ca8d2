/*
 * Places a sidebar and a content area by window width, open state and fold. mode() works out the
 * arrangement from these three and stores nothing; place() applies it and remembers it in
 * m_placedMode, so that the next call can tell a real change from a mere resize. Opening and
 * closing go through setOpen, the only caller that asks for a slide; folding, resizing and showing
 * place the parts at once. The scrim and the back arrow both end in close().
 */
#include "components/v_sidebar_frame.h"

#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "platform/durations.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <functional>

namespace vantro {

namespace sidebar_frame_detail {

// The half-dark layer over the content while the narrow sidebar is open; a tap closes the sidebar.
class FrameScrim final : public QWidget {
public:
    FrameScrim(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap)) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 128));
    }
    void mousePressEvent(QMouseEvent *event) override {
        // Accepted so that the press does not travel on to the parent widget.
        event->accept();
        if (m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// The sidebar's panel: its background with a hairline along its right edge.
class FramePanel final : public QWidget {
public:
    explicit FramePanel(QWidget *parent)
        : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = ThemeService::current();
        QPainter painter(this);
        // A theme without a valid app bar colour falls back to its surface colour.
        painter.fillRect(rect(), theme.appBarBackground.isValid() ? theme.appBarBackground : theme.surface);
        painter.fillRect(QRect(width() - 1, 0, 1, height()), theme.divider);
    }
};

} // namespace sidebar_frame_detail

VSidebarFrame::VSidebarFrame(const QString &name, QWidget *parent)
    : QWidget(parent) {
    namespace detail = sidebar_frame_detail;
    m_contentArea = new QWidget(this);
    m_contentArea->setObjectName(name + QStringLiteral("Content"));
    m_contentLayout = new QVBoxLayout(m_contentArea);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);

    m_scrim = new detail::FrameScrim([this] { close(); }, this);
    m_scrim->setObjectName(name + QStringLiteral("Scrim"));
    m_scrim->hide();

    m_panel = new detail::FramePanel(this);
    m_panel->setObjectName(name + QStringLiteral("Sidebar"));
    m_panelLayout = new QVBoxLayout(m_panel);
    m_panelLayout->setContentsMargins(16, 16, 16, 0);
    m_panelLayout->setSpacing(0);
    m_back = new VBackIcon([this] { close(); }, m_panel);
    m_back->setObjectName(name + QStringLiteral("SidebarBack"));
    m_back->setIconName(icons::arrowBack);
    m_back->setIconPixelSize(25);
    m_panelLayout->addWidget(m_back, 0, Qt::AlignLeft);
    m_backGap = new QWidget(m_panel);
    m_backGap->setFixedHeight(15);
    m_panelLayout->addWidget(m_backGap);

    m_slide = new QPropertyAnimation(m_panel, "pos", this);
    // Quick at first, slow at the end.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    m_slide->setEasingCurve(curve);
    connect(m_slide, &QPropertyAnimation::finished, this, [this] {
        // The same animation slides the panel in and out, so the panel is hidden only if the frame
        // is meant to be hidden when the slide ends.
        if (mode() == Mode::hidden)
            m_panel->hide();
    });
    place(false);
}

VSidebarFrame::~VSidebarFrame() = default;

void VSidebarFrame::retire(QWidget *widget) {
    if (!widget)
        return;
    // Hidden before it loses its parent, since a widget without a parent is a window of its own.
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

void VSidebarFrame::setSidebar(QWidget *sidebar) {
    // Without this check the same widget would be retired and then added again while already due
    // for deletion. A null sidebar simply removes the present one.
    if (sidebar == m_sidebarWidget)
        return;
    if (m_sidebarWidget) {
        m_panelLayout->removeWidget(m_sidebarWidget);
        retire(m_sidebarWidget);
    }
    m_sidebarWidget = sidebar;
    if (sidebar) {
        sidebar->setParent(m_panel);
        m_panelLayout->addWidget(sidebar, 1);
        sidebar->show();
    }
}

void VSidebarFrame::setContent(QWidget *content) {
    if (content == m_content)
        return;
    if (m_content) {
        m_contentLayout->removeWidget(m_content);
        retire(m_content);
    }
    m_content = content;
    setFolded(false); // the fold was the last content's
    if (content) {
        content->setParent(m_contentArea);
        m_contentLayout->addWidget(content);
        content->show();
    }
    // A content made while the panel is open stays under it.
    if (m_scrim->isVisible())
        m_scrim->raise();
    if (m_panel->isVisible())
        m_panel->raise();
}

int VSidebarFrame::windowWidth() const {
    const QWidget *top = window();
    return top ? top->width() : width();
}

// At 1300 unfolded the answer is inlined whatever m_open says; at exactly 1200 it depends on
// m_open; at 1000, or at any width when folded, an open sidebar is a panel.
VSidebarFrame::Mode VSidebarFrame::mode() const {
    const int width = windowWidth();
    if (width > kWideWidth && !m_folded)
        return Mode::inlined;
    if (width == kWideWidth && !m_folded)
        return m_open ? Mode::inlined : Mode::hidden;
    return m_open ? Mode::panel : Mode::hidden;
}

void VSidebarFrame::setFolded(bool folded) {
    if (folded == m_folded)
        return;
    m_folded = folded;
    const bool wasOpen = m_open;
    // Cleared directly rather than through setOpen, so the parts are placed once and without a
    // slide. Unfolding leaves m_open as it is.
    if (folded)
        m_open = false;
    place(false);
    // Sent last, so a listener already finds the frame in its new arrangement.
    if (wasOpen && !m_open)
        Q_EMIT closed();
}

bool VSidebarFrame::isSliding() const {
    return m_slide->state() == QAbstractAnimation::Running;
}

void VSidebarFrame::setOpen(bool open) {
    if (open == m_open)
        return;
    // The flag changes at every width. Above 1200 nothing moves, yet closing still emits closed().
    m_open = open;
    place(true);
    if (!open)
        Q_EMIT closed();
}

void VSidebarFrame::place(bool animate) {
    const Mode now = mode();
    const int w = width();
    const int h = height();
    // Read before m_placedMode is overwritten; it is empty on the first call, which counts as not
    // a panel.
    const bool wasPanel = m_placedMode == Mode::panel;
    m_placedMode = now;
    m_back->setVisible(now == Mode::panel);
    m_backGap->setVisible(now == Mode::panel);
    switch (now) {
    case Mode::inlined:
        // A slide still running would go on moving the panel away from its inline position.
        m_slide->stop();
        m_scrim->hide();
        m_panel->setGeometry(0, 0, kInlineWidth, h);
        m_panel->show();
        // A frame 1300 wide leaves 950 for the content; one narrower than the sidebar gives 0
        // instead of a negative width.
        m_contentArea->setGeometry(kInlineWidth, 0, std::max(0, w - kInlineWidth), h);
        break;
    case Mode::hidden:
        m_scrim->hide();
        m_contentArea->setGeometry(0, 0, w, h);
        if (wasPanel && animate && m_panel->isVisible()) {
            m_slide->stop();
            m_slide->setDuration(scaledMs(durations().sidebarSlideMs));
            // Starts from where the panel is now, so closing it halfway through the slide in does
            // not make it jump.
            m_slide->setStartValue(m_panel->pos());
            m_slide->setEndValue(QPoint(-kPanelWidth, 0));
            m_slide->start();
        } else if (!isSliding()) {
            m_panel->hide();
        }
        break;
    case Mode::panel:
        m_contentArea->setGeometry(0, 0, w, h);
        m_scrim->setGeometry(0, 0, w, h);
        m_scrim->show();
        m_scrim->raise();
        // Only the size is set, because the position may belong to a running slide.
        m_panel->resize(kPanelWidth, h);
        m_panel->show();
        m_panel->raise();
        // Slides only on entering this mode; a repeated call, such as a resize while open, must
        // not start it again.
        if (!wasPanel && animate) {
            m_slide->stop();
            m_panel->move(-kPanelWidth, 0);
            m_slide->setDuration(scaledMs(durations().sidebarSlideMs));
            m_slide->setStartValue(QPoint(-kPanelWidth, 0));
            m_slide->setEndValue(QPoint(0, 0));
            m_slide->start();
        } else if (!isSliding()) {
            m_panel->move(0, 0);
        }
        break;
    }
}

void VSidebarFrame::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place(false);
}

void VSidebarFrame::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The window's width may have been different, or not yet known, when the frame was built, so
    // the arrangement is worked out again on showing.
    place(false);
}

} // namespace vantro
