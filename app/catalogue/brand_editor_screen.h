// The brand editor. It works on the very brand the box holds: the name and the switch write into
// it as typed (a stored brand is saved at once with its sync flags cleared), so Cancel keeps those
// edits; Cancel of a brand never saved (no guid) deletes the blank. "Add" gives a new brand its
// guid, company and change time and creates it at the back end; "Update" sends the changes. The
// editor waits for the back end's answer with a progress indicator and then closes; a failed
// back-end call is logged and leaves the brand unsynced for the next upload pass.
#pragma once

#include "manage/busy_action.h"
#include "manage/live_switch_row.h"
#include "shell/screen_context.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLabel;

namespace vantro {

struct Brand;
class EditorFrame;
class VSwitch;
class VTextField;

class BrandEditorScreen : public QWidget {
    Q_OBJECT
public:
    // The brand must be in the brand box (a new one as a blank record).
    BrandEditorScreen(const ScreenContext &context, std::shared_ptr<Brand> brand,
                      std::function<void()> onToggleSidebar, std::function<void()> onBack,
                      QWidget *parent = nullptr);

    EditorFrame &frame() const { return *m_frame; }
    VTextField *nameField() const { return m_name; }
    VSwitch *liveSwitch() const { return m_liveRow->liveSwitch(); }
    bool isSaving() const { return m_busy.isBusy(); }

    void save();
    void cancel();
    void askToDelete();

private:
    void writeFields();
    QCoro::Task<> upsertBrand();
    QCoro::Task<> deleteBrand();
    QCoro::Task<> confirmDelete();
    // Back to the list.
    void leave();

    ScreenContext m_context;
    std::shared_ptr<Brand> m_brand;
    std::function<void()> m_onBack;
    EditorFrame *m_frame = nullptr;
    VTextField *m_name = nullptr;
    LiveSwitchRow *m_liveRow = nullptr;
    BusyAction m_busy;
};

} // namespace vantro
