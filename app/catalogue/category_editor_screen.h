// The category editor. A stored category is the very record the box holds: the name, the colour
// code and the switch write into it as typed (saved at once with its sync flags cleared), so Cancel
// keeps those edits. A new category lives only in the editor until "Add" gives it its guid, company
// and change time, stores it and creates it at the back end; leaving in any other way drops it.
// "Update" saves a stored one under its key and sends it. The swatch shows the colour chosen in the
// picker (or read from the stored code); a code typed by hand goes into the record as typed and
// leaves the swatch alone.
#pragma once

#include "manage/busy_action.h"
#include "manage/live_switch_row.h"
#include "shell/screen_context.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;

namespace vantro {

struct VCategory;
class EditorFrame;
class VColorSwatch;
class VSwitch;
class VTextField;

class CategoryEditorScreen : public QWidget {
    Q_OBJECT
public:
    // A stored category, or none for a new one.
    CategoryEditorScreen(const ScreenContext &context, std::shared_ptr<VCategory> category,
                         std::function<void()> onToggleSidebar, std::function<void()> onBack,
                         QWidget *parent = nullptr);

    EditorFrame &frame() const { return *m_frame; }
    const std::shared_ptr<VCategory> &category() const { return m_category; }
    VTextField *nameField() const { return m_name; }
    VTextField *colorField() const { return m_color; }
    VSwitch *liveSwitch() const { return m_liveRow->liveSwitch(); }
    QColor swatchColor() const { return m_swatchColor; }
    bool isSaving() const { return m_busy.isBusy(); }

    void save();
    void cancel();
    void askToDelete();
    // The "Select Color" dialog over the swatch.
    void openColorPicker();

private:
    void writeFields();
    void setSwatch(QColor color);
    QCoro::Task<> upsertCategory();
    QCoro::Task<> confirmDelete();
    // Back to the list.
    void leave();
    QCoro::Task<> pickColor();

    ScreenContext m_context;
    std::shared_ptr<VCategory> m_category;
    bool m_isNew;
    std::function<void()> m_onBack;
    QColor m_swatchColor = Qt::white;
    EditorFrame *m_frame = nullptr;
    VTextField *m_name = nullptr;
    VTextField *m_color = nullptr;
    VColorSwatch *m_swatch = nullptr;
    LiveSwitchRow *m_liveRow = nullptr;
    BusyAction m_busy;
    bool m_picking = false;
};

} // namespace vantro
