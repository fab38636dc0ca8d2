// The Settings tab of the main navigator: a sidebar of sections on the left and the chosen
// section's screen beside it. The screen owns the choice of section, whether each record section
// (Users, Customers, Locations) shows its list or its editor with the record being edited, and the
// sidebar's open state; each section is a screen of its own, made anew whenever it is shown.
//
// The sidebar stands by the window's width as the kit's sidebar frame places it (inline above
// 1200, a panel sliding in over the dimmed content below); tapping an item selects the section
// and closes it.
//
// The sidebar's items follow the signed-in user's permissions, the till's online state and the
// number of stored users, and are rebuilt when the local-configuration or the user-permission store
// notifies. The section in the content stays as it is when its item goes (offline, say).
#pragma once

#include "components/v_sidebar_frame.h"
#include "shell/screen_context.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace vantro {

struct Community;
struct Site;
struct User;
class VSidebarFrame;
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
    using SidebarMode = VSidebarFrame::Mode;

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
    bool isSidebarOpen() const;
    SidebarMode sidebarMode() const;
    // The indices of the sidebar's items, top to bottom.
    std::vector<int> sidebarSections() const;
    // 0: the list, 1: the editor, of the Users (2), Customers (3) or Locations (4) section.
    int viewOf(int section) const;
    QWidget *sectionScreen() const { return m_section; }
    QWidget *sidebar() const;
    QWidget *scrim() const;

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

private:
    bool showsItem(int index);
    void rebuildSidebar();
    void rebuildSection();
    QWidget *buildSection(int index);
    void launch(const QString &address);

    ScreenContext m_context;
    std::optional<int> m_initialSection;
    std::shared_ptr<SettingsState> m_state;

    VSidebarFrame *m_frame = nullptr;
    QPointer<QWidget> m_section;
    QWidget *m_items = nullptr;
    QVBoxLayout *m_itemsLayout = nullptr;
    std::vector<std::pair<int, VSidebarItem *>> m_itemButtons;
};

} // namespace vantro
