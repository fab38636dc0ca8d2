// The Settings tab of the main navigator: a sidebar of sections on the left and the chosen
// section's screen beside it. The screen owns the choice of section, whether each record section
// (Users, Customers, Locations) shows its list or its editor with the record being edited, and the
// sidebar's open state; each section is a screen of its own, made anew whenever it is shown.
//
// Layout by the window's width W: above 1200 the sidebar stands inline, 350 wide; at exactly 1200
// only while it is open; below, the content takes the whole width and the open sidebar is a panel
// 380 wide sliding in from the left over a half-dark scrim, with a back arrow at its top. Tapping
// the scrim or the arrow closes it; tapping an item selects the section and closes it.
//
// The sidebar's items follow the signed-in user's permissions, the till's online state and the
// number of stored users, and are rebuilt when the local-configuration or the user-permission store
// notifies. The section in the content stays as it is when its item goes (offline, say).
#pragma once

#include "shell/screen_context.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QPropertyAnimation;
class QVBoxLayout;

namespace vantro {

struct Community;
struct Site;
struct User;
class VBackIcon;
class VSidebarItem;

// What the Settings tab remembers while its main navigator lives: the selected section and the
// list-or-editor view of each record section with the record being edited. The main navigator
// holds it, so leaving for another main tab and coming back shows the same section and views.
struct SettingsState {
    bool started = false; // false until a screen has chosen the first section
    int selected = 1;
    int usersView = 0;
    int customersView = 0;
    int locationsView = 0;
    std::shared_ptr<User> user;
    std::shared_ptr<Community> customer;
    std::shared_ptr<Site> site;
};

class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    enum Section {
        generalSettings = 0,
        connectHardware = 1,
        users = 2,
        customers = 3,
        locations = 4,
        softwareUpdates = 5,
        account = 7,
        support = 8,
    };
    enum class SidebarMode { inlined, hidden, panel };
    static constexpr int kWideWidth = 1200;
    static constexpr int kInlineWidth = 350;
    static constexpr int kPanelWidth = 380;

    // initialSection: the main navigator's index (the UPDATE marker: 5, "Get Support": 8); none:
    // General Settings for a user who holds "Allow General Settings", else Connect Hardware.
    // state: what an earlier screen of the same main navigator left; the initial section counts
    // only while it has not started.
    SettingsScreen(const ScreenContext &context, std::optional<int> initialSection,
                   std::shared_ptr<SettingsState> state = {}, QWidget *parent = nullptr);
    ~SettingsScreen() override;

    // The index the screen was made with, if any.
    std::optional<int> initialSection() const { return m_initialSection; }
    int selectedSection() const { return m_state->selected; }
    bool isSidebarOpen() const { return m_sidebarOpen; }
    SidebarMode sidebarMode() const;
    // The indices of the sidebar's items, top to bottom.
    std::vector<int> sidebarSections() const;
    // 0: the list, 1: the editor, of the Users (2), Customers (3) or Locations (4) section.
    int viewOf(int section) const;
    QWidget *sectionScreen() const { return m_section; }
    QWidget *sidebar() const { return m_sidebar; }
    QWidget *scrim() const { return m_scrim; }

    // What the sections are handed: the sidebar toggle, the lists' selection callbacks (the record
    // becomes the one being edited and the editor is shown) and the editors' back callback.
    void toggleSidebar();
    void selectSection(int index); // an item's tap: selects it and closes the sidebar
    void closeSidebar();
    void onUserSelected(std::shared_ptr<User> user);
    void onCustomerSelected(std::shared_ptr<Community> customer);
    void onLocationSelected(std::shared_ptr<Site> site);
    void onBack(int section);
    std::shared_ptr<User> userBeingEdited() const { return m_state->user; }
    std::shared_ptr<Community> customerBeingEdited() const { return m_state->customer; }
    std::shared_ptr<Site> siteBeingEdited() const { return m_state->site; }

    static QString sectionTitle(int index);
    static QString sectionSubtitle(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int windowWidth() const;
    bool showsItem(int index);
    void rebuildSidebar();
    void rebuildSection();
    QWidget *buildSection(int index);
    void placeChildren(bool animate);
    void launch(const QString &address);

    ScreenContext m_context;
    std::optional<int> m_initialSection;
    std::shared_ptr<SettingsState> m_state;
    bool m_sidebarOpen = false;

    QWidget *m_contentArea = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QPointer<QWidget> m_section;
    QWidget *m_scrim = nullptr;
    QWidget *m_sidebar = nullptr;
    VBackIcon *m_sidebarBack = nullptr;
    QWidget *m_sidebarBackGap = nullptr;
    QWidget *m_items = nullptr;
    QVBoxLayout *m_itemsLayout = nullptr;
    std::vector<std::pair<int, VSidebarItem *>> m_itemButtons;
    QPropertyAnimation *m_slide = nullptr;
    std::optional<SidebarMode> m_placedMode;
};

} // namespace vantro
