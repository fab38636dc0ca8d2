// The page a signed-in user works in: six tabs (Till, Cash Up, Inventory, Suppliers, Reports,
// Settings), each with a navigation stack of its own, under the navigation bar and, on windows
// narrower than 1367 pixels, above the bottom tab bar.
//
// The handles that tell a tab's stacks apart belong to the instance, so a second MainScreen (the
// navigation bar pushes one to open a Settings page) builds stacks of its own and leaves the first
// one's alone. A tab slot keeps the stack built under the handle it holds: choosing another tab
// renews the handles of the tab left and the tab chosen, so the chosen tab starts afresh from its
// root screen and the one left is rebuilt when it is chosen again. The Settings tab's section and
// views outlive its stacks: the instance keeps them, so the rebuilt settings screen shows them again.
#pragma once

#include "shell/router.h"
#include "shell/screen_context.h"
#include "shell/tab_host.h"

#include <QWidget>
#include <array>
#include <memory>
#include <optional>

class QStackedWidget;

namespace vantro {

class TabNavigator;
struct SectionHomeState;
struct SettingsState;
class VNavigationBar;
class VTabBarMobile;

class MainScreen : public QWidget, public BackHandler, public TabHost {
    Q_OBJECT
public:
    static constexpr int kTabCount = 6;
    // From this window width on the bottom tab bar is not shown.
    static constexpr int kWideLayoutWidth = 1367;
    static constexpr int kNavigationBarHeight = 85;

    // initialIndex: none opens the Till tab, 0 to 5 that tab, more than 5 the Settings tab; the
    // Settings screen receives it unchanged (5 its Updates page, 8 its Support page).
    explicit MainScreen(const ScreenContext &context, std::optional<int> initialIndex = std::nullopt,
                        QWidget *parent = nullptr);
    ~MainScreen() override;

    std::optional<int> initialIndex() const { return m_initialIndex; }
    int currentIndex() const { return m_currentIndex; }

    // The tab callback of the navigation bar and the bottom tab bar. The current tab pops back to
    // its root page; another tab is shown freshly built.
    void onTabSelected(int index);
    // The back request: the current tab pops a page; at its root page a tab other than Till goes
    // back to Till; on Till at its root page the request goes on (false).
    bool handleBack() override;

    // The stack in the slot of a tab; none for a tab that was never shown.
    TabNavigator *tabNavigator(int index) const override;
    QWidget *navigationBar() const;
    QWidget *bottomTabBar() const;

    static QString tabTitle(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Slot {
        QWidget *holder = nullptr;
        TabNavigator *stack = nullptr;
        quint64 handle = 0;
    };

    QWidget *buildTabRoot(int index, TabNavigator &tab) const;
    void rebuild();
    void updateBreakpoint();
    quint64 newHandle() { return ++m_lastHandle; }

    ScreenContext m_context;
    std::optional<int> m_initialIndex;
    int m_currentIndex = 0;
    quint64 m_lastHandle = 0;
    std::array<quint64, kTabCount> m_handles{};
    std::array<Slot, kTabCount> m_slots{};
    std::shared_ptr<SettingsState> m_settingsState;
    // Where the Inventory and Suppliers homes were left: each tab's new home starts there.
    std::shared_ptr<SectionHomeState> m_inventoryState;
    std::shared_ptr<SectionHomeState> m_suppliersState;
    VNavigationBar *m_navigationBar = nullptr;
    VTabBarMobile *m_bottomTabBar = nullptr;
    QStackedWidget *m_body = nullptr;
};

} // namespace vantro
