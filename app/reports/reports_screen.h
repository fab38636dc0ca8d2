// The home of the Reports tab: a sidebar of the report groups the signed-in user may see, and the
// tab of the group chosen (VSidebarFrame places them by the window's width).
//
// The groups, by index: 0 the dashboard (no entry), 1 "Sales Reports", 2 "Stock Reports", 3
// "Movement Reports", 4 "Top Sell Reports", 5 "Customer Reports"; a group's flag is set, once, when
// the user holds any of its reports' permissions. "Legacy Reports" is always last: it asks the URL
// opener for the web till's address (an absolute https address; anything else is only logged as
// "Could not launch ...") and does not wait for it. The tab shown first is the opener's; one whose
// group the user may not see (and tab 1) falls through to the first group the user may see, in the
// order 1 to 5 (tab 1 when there is none); 0 and other indexes stay, an unknown one shows "Select a
// tab". A tab chosen in the sidebar is made afresh, with its own defaults, and the sidebar closes.
#pragma once

#include "shell/screen_context.h"

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

namespace vantro {

class VSidebarFrame;

class ReportsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabCount = 6;

    // The initial report name goes to the customer reports tab (the customers list's
    // "Customer Statement"). The legacy address: none for the deployment's.
    ReportsScreen(const ScreenContext &context, int initialTab, QString initialReportName = {},
                  std::optional<QString> legacyAddress = {}, QWidget *parent = nullptr);
    ~ReportsScreen() override;

    int selectedTab() const { return m_selected; }
    bool groupShown(int tab) const { return tab > 0 && tab < kTabCount && m_groups[size_t(tab)]; }
    VSidebarFrame &frame() const { return *m_frame; }
    QWidget *content() const;
    const QString &legacyAddress() const { return m_legacyAddress; }

    // A sidebar entry; the legacy entry.
    void selectTab(int tab);
    void openLegacyReports();
    void toggleSidebar();

private:
    void buildSidebar();
    QWidget *buildContentArea();

    ScreenContext m_context; // a copy: the main navigator hands in one it made for the call
    QString m_initialReportName;
    QString m_legacyAddress;
    std::array<bool, kTabCount> m_groups{};
    int m_selected = 1;
    VSidebarFrame *m_frame;
    QWidget *m_entries;
};

// The dashboard placeholder: its header and "Dashboard reports...".
class ReportsDashboardManageScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReportsDashboardManageScreen(std::function<void()> onToggleSidebar, QWidget *parent = nullptr);
};

} // namespace vantro
