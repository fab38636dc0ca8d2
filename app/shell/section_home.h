// The frame of the Inventory and Suppliers tabs: a sidebar of sections beside one content area
// that shows the selected section's list or editor. The home keeps the selected section and, per
// section, whether it shows its list (0) or its editor (1) and the record the editor was opened
// for; a tap on an item changes only the selected section, so each section is found again as it
// was left. The hosted screen is made afresh whenever another one belongs in the content area, so
// a list shown again starts from its first load.
//
// The sidebar stands by the window's width as the kit's sidebar frame places it; a subclass says
// which sections there are and builds the screen of each, and calls rebuild() when its stores
// change.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <span>
#include <vector>

class QVBoxLayout;

namespace vantro {

namespace db {
class BoxObject;
}
class VSidebarFrame;
class VSidebarItem;

// What a home remembers while its main navigator lives (a new home of the same navigator starts
// where the last one was left).
struct SectionHomeState {
    bool started = false; // false until a home has chosen the opening section
    int selected = 0;
    std::vector<int> views;
    std::vector<std::shared_ptr<db::BoxObject>> records;
};

class SectionHome : public QWidget {
    Q_OBJECT
public:
    struct SectionEntry {
        int index = 0;
        QString title;
        QString subtitle;
        QString icon;
        QString objectName; // of the sidebar item
        bool shown = true;
        bool dot = false;
    };
    // One section as a home's table names it, in the sidebar's order.
    struct SectionText {
        int index;
        const char *title;
        const char *subtitle;
        const char *icon;
        const char *permission = nullptr; // none: not behind a permission
    };
    // The shown entry of `text`, its sidebar item named "<objectPrefix>_<index>".
    static SectionEntry entryOf(const SectionText &text, const QString &objectPrefix);
    // The title of `section` in `texts`; empty when there is none.
    static QString titleIn(std::span<const SectionText> texts, int section);

    ~SectionHome() override;

    int selectedSection() const { return m_state->selected; }
    int viewOf(int section) const;
    std::shared_ptr<db::BoxObject> recordOf(int section) const;
    bool isSidebarOpen() const;
    VSidebarFrame &frame() const { return *m_frame; }
    QWidget *contentScreen() const;
    // The indices of the sidebar's items as drawn last, top to bottom.
    std::vector<int> sidebarSections() const;
    VSidebarItem *sidebarItem(int section) const;

    // An item's tap: selects the section and closes the drawer.
    void selectSection(int section);
    void toggleSidebar();
    // A list's choice: the section keeps the record and shows its editor.
    void onSelect(int section, std::shared_ptr<db::BoxObject> record);
    // An editor closing: the section is selected and shows its list; its record stays kept.
    void onBack(int section);

    // Draws the sidebar again and, when another screen belongs there, the content.
    void rebuild();

protected:
    // `name` prefixes the object names of the frame's parts; `sectionCount` is the number of
    // section indices. Subclasses set up their state and call rebuild() once.
    SectionHome(const QString &name, int sectionCount, std::shared_ptr<SectionHomeState> state,
                QWidget *parent);

    // The sections in display order, with what is shown now.
    virtual std::vector<SectionEntry> sections() = 0;
    // The screen of the selected section for its view and record.
    virtual QWidget *buildContent(int section) = 0;
    // Runs at the start of every rebuild, before the content is chosen.
    virtual void beforeRebuild() {}
    // What else the content depends on; a change makes a new screen (0 unless a subclass says).
    virtual int contentVariant(int /*section*/) { return 0; }

    SectionHomeState &state() const { return *m_state; }
    void setView(int section, int view);
    void setRecord(int section, std::shared_ptr<db::BoxObject> record);

private:
    void buildSidebar();

    std::shared_ptr<SectionHomeState> m_state;
    VSidebarFrame *m_frame = nullptr;
    QWidget *m_items = nullptr;
    QVBoxLayout *m_itemsLayout = nullptr;
    std::vector<std::pair<int, QPointer<VSidebarItem>>> m_itemButtons;
    bool m_rebuilding = false;
    bool m_again = false;
    struct Shown {
        int section = -1;
        int view = -1;
        const db::BoxObject *record = nullptr;
        int variant = 0;
        bool operator==(const Shown &) const = default;
    };
    Shown m_shown;
};

} // namespace vantro
