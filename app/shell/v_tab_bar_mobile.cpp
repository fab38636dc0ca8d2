/*
 * Shows the tabs as one row of widgets that is replaced as a whole, never patched. Everything that
 * can alter the row ends in redraw: construction, a new index, a change in LocalConfigBloc, the
 * callback given to visibleTabs and a resize across the spread width. A tap only runs the owner's
 * callback; the highlight moves when setCurrentIndex is called.
 */
#include "shell/v_tab_bar_mobile.h"

#include "blocs/local_config_bloc.h"
#include "blocs/store_registry.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "shell/tab_entries.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <functional>

namespace vantro {

namespace v_tab_bar_mobile_detail {

// Used for the bar's background and for the buttons of unselected tabs, so those buttons blend
// into the bar.
QColor barColour(const Theme &theme) {
    return theme.primaryContainer.isValid() ? theme.primaryContainer : theme.primary;
}

// A tab's icon and label: a tap on its label, or between the two, selects it as a tap on its
// icon does.
class TabColumn final : public QWidget {
public:
    TabColumn(std::function<void()> select, QWidget *parent) : QWidget(parent), m_select(std::move(select)) {}

protected:
    // Accepting the press makes this widget receive the matching release. QWidget's own handler
    // ignores it, and both would then go to the parent.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The position is checked because the release arrives here even after the pointer has left
        // the column; letting go outside selects nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_select)
            m_select();
    }

private:
    std::function<void()> m_select;
};

} // namespace v_tab_bar_mobile_detail

namespace tbm = v_tab_bar_mobile_detail;

VTabBarMobile::VTabBarMobile(StoreRegistry &registry, int currentIndex, TabCallback onTabSelected,
                             QWidget *parent)
    : QWidget(parent)
    , m_registry(registry)
    , m_currentIndex(currentIndex)
    , m_onTabSelected(std::move(onTabSelected)) {
    setObjectName(QStringLiteral("VTabBarMobile"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(25, 5, 25, 25);
    layout->setSpacing(0);
    connect(&registry.get<LocalConfigBloc>(), &Bloc::changed, this, &VTabBarMobile::redraw);
    redraw();
}

void VTabBarMobile::setCurrentIndex(int index) {
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    redraw();
}

void VTabBarMobile::redraw() {
    // A tap can lead here through the callback and setCurrentIndex while the tapped button, part
    // of the old row, is still handling its event. On the first call m_content is null.
    retireBarContent(m_content);
    m_spread = width() >= kSpreadWidth;
    const Theme &theme = ThemeService::current();
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("tabRow"));
    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const std::vector<TabEntry> tabs =
        visibleTabs(m_registry, tillIsOnline(m_registry), this, [this] { redraw(); });
    // Equal stretches stand between neighbouring tabs, and in the spread layout at both ends too.
    // Four tabs have 3 gaps below a width of 650 and 5 from there on.
    if (m_spread)
        row->addStretch(1);
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const TabEntry &tab = tabs[i];
        if (i > 0)
            row->addStretch(1);
        const bool selected = tab.index == m_currentIndex;
        const QColor content = selected ? theme.primary : theme.mutedText;
        // A copy for the lambda, which outlives the local list of tabs.
        const int index = tab.index;
        const auto select = [this, index] {
            if (m_onTabSelected)
                m_onTabSelected(index);
        };
        auto *column = new tbm::TabColumn(select, m_content);
        column->setObjectName(QStringLiteral("tab_%1").arg(tab.index));
        column->setProperty("selected", selected);
        auto *stack = new QVBoxLayout(column);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        auto *button = new VButtonIcon(tab.iconName, select, column);
        button->setObjectName(QStringLiteral("tabButton_%1").arg(tab.index));
        button->setIconSize(QSize(22, 22));
        button->setFocusPolicy(Qt::NoFocus);
        button->setForegroundColor(content);
        button->setBackgroundColor(selected ? withOpacity(theme.primary, 0.2) : tbm::barColour(theme));
        stack->addWidget(button, 0, Qt::AlignHCenter);
        auto *label = shellLabel(tab.label, 12, QFont::Medium, content, column);
        label->setObjectName(QStringLiteral("tabLabel_%1").arg(tab.index));
        label->setAlignment(Qt::AlignHCenter);
        stack->addWidget(label, 0, Qt::AlignHCenter);
        row->addWidget(column);
    }
    if (m_spread)
        row->addStretch(1);
    layout()->addWidget(m_content);
    update();
}

void VTabBarMobile::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Only crossing the limit rebuilds the row. Going from 500 to 600 is left to the layout, so
    // dragging a window edge does not recreate the tabs at each step.
    if ((width() >= kSpreadWidth) != m_spread)
        redraw();
}

void VTabBarMobile::paintEvent(QPaintEvent *) {
    const Theme &theme = ThemeService::current();
    QPainter painter(this);
    painter.fillRect(rect(), tbm::barColour(theme));
    // Drawn after the fill, which would otherwise cover this one-pixel line along the top edge.
    painter.fillRect(QRect(0, 0, width(), 1), withOpacity(QColor::fromRgba(kGrey), 0.2));
}

} // namespace vantro
