/*
 * Keeps a page stack for each tab shown and decides when a stack is reused or replaced. The
 * constructor, a tab choice and the back request set m_currentIndex and then call rebuild(), which
 * compares the tab's handle with the one its slot was built under and makes a new TabNavigator
 * when they differ. That navigator gets its root page through buildTabRoot(). rebuild() ends by
 * bringing the body and both bars to the same index, so all three must exist before its first
 * call.
 */
#include "root/main_screen.h"

#include "cashup/cashup_screen.h"
#include "components/page_stack.h"
#include "inventory/inventory_screen.h"
#include "reports/reports_screen.h"
#include "root/v_navigation_bar.h"
#include "settings/settings_screen.h"
#include "shell/offline_recheck.h"
#include "shell/section_home.h"
#include "shell/tab_navigator.h"
#include "shell/v_tab_bar_mobile.h"
#include "suppliers/suppliers_screen.h"
#include "till/till_screen.h"

#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantro {

MainScreen::MainScreen(const ScreenContext &context, std::optional<int> initialIndex, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_initialIndex(initialIndex)
    , m_settingsState(std::make_shared<SettingsState>())
    , m_inventoryState(std::make_shared<SectionHomeState>())
    , m_suppliersState(std::make_shared<SectionHomeState>()) {
    setObjectName(QStringLiteral("MainScreen"));
    // Offline with sales to send, the till asks the back end again by itself.
    OfflineRecheck::ensureFor(m_context.registry);
    // Only the tab index is clamped: 8 opens tab 5 while m_initialIndex stays 8 for the settings
    // screen, and -1 opens tab 0.
    m_currentIndex = !initialIndex ? 0 : std::clamp(*initialIndex, 0, kTabCount - 1);
    // The handles start as 1 to 6. A slot starts with 0, which newHandle() does not give out at
    // the start, so no slot matches before it is built.
    for (quint64 &handle : m_handles)
        handle = newHandle();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto select = [this](int index) { onTabSelected(index); };
    m_navigationBar = new VNavigationBar(m_context, m_currentIndex, select, this);
    m_navigationBar->setFixedHeight(kNavigationBarHeight);
    layout->addWidget(m_navigationBar);
    m_body = new PageStack(this);
    m_body->setObjectName(QStringLiteral("mainScreenBody"));
    // The holders go in by tab order, so a tab's index is also its page index in the body. They
    // stay for good; only the stack inside one is replaced.
    for (Slot &slot : m_slots) {
        slot.holder = new QWidget(m_body);
        auto *holderLayout = new QVBoxLayout(slot.holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        m_body->addWidget(slot.holder);
    }
    layout->addWidget(m_body, 1);
    m_bottomTabBar = new VTabBarMobile(m_context.registry, m_currentIndex, select, this);
    layout->addWidget(m_bottomTabBar);
    rebuild();
    updateBreakpoint();
}

MainScreen::~MainScreen() = default;

QString MainScreen::tabTitle(int index) {
    static const std::array<QString, kTabCount> titles{
        QStringLiteral("Till"),      QStringLiteral("Cash Up"), QStringLiteral("Inventory"),
        QStringLiteral("Suppliers"), QStringLiteral("Reports"), QStringLiteral("Settings")};
    // at() throws std::out_of_range for an index outside 0 to 5.
    return titles.at(index);
}

// The root screens of the tabs, built with the context and the tab's stack.
QWidget *MainScreen::buildTabRoot(int index, TabNavigator &tab) const {
    // A copy, so that each tab's pages get their own stack in `tab` and m_context stays as it was
    // given.
    ScreenContext context = m_context;
    context.tab = &tab;
    switch (index) {
    case 0:
        return new TillScreen(context);
    case 1:
        return new CashUpScreen(context);
    case 2:
        return new InventoryScreen(context, m_inventoryState);
    case 3:
        return new SuppliersScreen(context, m_suppliersState);
    case 4:
        return new ReportsScreen(context, 1);
    default:
        return new SettingsScreen(context, m_initialIndex, m_settingsState);
    }
}

void MainScreen::rebuild() {
    Slot &slot = m_slots[m_currentIndex];
    const quint64 handle = m_handles[m_currentIndex];
    if (!slot.stack || slot.handle != handle) {
        if (slot.stack) {
            // deleteLater() keeps the old stack alive until the event loop runs again, so a
            // handler of its pages still on the call stack can finish. Hidden, it does not show
            // beside its successor in the meantime.
            slot.stack->hide();
            slot.stack->deleteLater();
        }
        // Copied for the builder, which must name this slot's tab even if it runs after
        // m_currentIndex has moved on.
        const int index = m_currentIndex;
        slot.stack = new TabNavigator([this, index](TabNavigator &tab) { return buildTabRoot(index, tab); },
                                      slot.holder);
        slot.stack->setObjectName(QStringLiteral("tabNavigator_%1").arg(index));
        slot.holder->layout()->addWidget(slot.stack);
        slot.handle = handle;
    }
    m_body->setCurrentIndex(m_currentIndex);
    m_navigationBar->setCurrentIndex(m_currentIndex);
    m_bottomTabBar->setCurrentIndex(m_currentIndex);
}

void MainScreen::onTabSelected(int index) {
    if (index < 0 || index >= kTabCount)
        return;
    if (index == m_currentIndex) {
        if (TabNavigator *stack = m_slots[index].stack)
            stack->popToRoot();
        return;
    }
    // From Till to Inventory at the start, handles 1 and 3 become 7 and 8. Till's slot still holds
    // 1, so its old stack stays until Till is shown again and rebuild() finds the mismatch.
    m_handles[m_currentIndex] = newHandle();
    m_handles[index] = newHandle();
    m_currentIndex = index;
    rebuild();
}

bool MainScreen::handleBack() {
    if (TabNavigator *stack = m_slots[m_currentIndex].stack; stack && stack->pop())
        return true;
    // No handle is renewed here. Till was given a new one when it was left through
    // onTabSelected(), so rebuild() still starts it afresh.
    if (m_currentIndex != 0) {
        m_currentIndex = 0;
        rebuild();
        return true;
    }
    return false;
}

QWidget *MainScreen::navigationBar() const {
    return m_navigationBar;
}

QWidget *MainScreen::bottomTabBar() const {
    return m_bottomTabBar;
}

TabNavigator *MainScreen::tabNavigator(int index) const {
    return index >= 0 && index < kTabCount ? m_slots[index].stack : nullptr;
}

void MainScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    updateBreakpoint();
}

void MainScreen::updateBreakpoint() {
    m_bottomTabBar->setVisible(width() < kWideLayoutWidth);
}

} // namespace vantro
