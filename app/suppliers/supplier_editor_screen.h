// The supplier editor. A stored supplier is the very record the box holds: every field and the
// switch write into it as typed and save it at once with both sync flags cleared, so Cancel keeps
// those edits. A new supplier stays in memory until "Add" gives it its guid, company, type "1" and
// change time, stores it and sends it; Cancel drops it. "Update" puts the stored supplier back and
// sends the change. Either way the editor returns to the list when the answer is in, also after a
// failure ("Failed to save supplier"); a refused write leaves the supplier unsynced for the next
// upload pass.
//
// The picture: a stored supplier's pick is sent at once and its address read back; a new
// supplier's pick is held here and sent right after Add has stored the supplier, under its new
// guid. A tap while a picture is being picked or sent is ignored.
#pragma once

#include "manage/busy_action.h"
#include "manage/live_switch_row.h"
#include "shell/screen_context.h"

#include <QByteArray>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace vantro {

struct Community;
class EditorFrame;
class VImagePanel;
class VSwitch;
class VTextField;

class SupplierEditorScreen : public QWidget {
    Q_OBJECT
public:
    // The thirteen text fields, in the order of the form.
    enum Field {
        name,
        taxReference,
        fname,
        sname,
        email,
        number,
        address1,
        address2,
        address3,
        city,
        states,
        zip,
        countryCode,
        fieldCount
    };

    // `supplier`: a stored supplier, or none for a new one.
    SupplierEditorScreen(const ScreenContext &context, std::shared_ptr<Community> supplier,
                         std::function<void()> onToggleSidebar, std::function<void()> onBack,
                         QWidget *parent = nullptr);
    ~SupplierEditorScreen() override;

    EditorFrame &frame() const { return *m_frame; }
    VTextField *field(Field which) const { return m_fields[size_t(which)]; }
    VSwitch *liveSwitch() const { return m_liveRow->liveSwitch(); }
    VImagePanel &imagePanel() const { return *m_image; }
    // The record the fields write into (a new one is in no box until Add).
    const std::shared_ptr<Community> &supplier() const { return m_supplier; }
    bool isSaving() const { return m_busy.isBusy(); }
    bool isImageBusy() const { return m_imageBusy; }
    // A picture picked in this editor that waits for Add.
    bool holdsPicture() const { return m_heldPicture.has_value(); }

    // Add, Update or the icon button.
    void save();
    void cancel();
    void askToDelete();
    // A tap on the picture.
    void pickImage();

private:
    void writeFields();
    void setImageBusy(bool busy);
    QCoro::Task<> upsertSupplier();
    QCoro::Task<> confirmDelete();
    QCoro::Task<> pickAndSend();
    QCoro::Task<> showStoredPicture(QString address);

    ScreenContext m_context;
    bool m_isNew;
    std::shared_ptr<Community> m_supplier;
    std::function<void()> m_onBack;
    bool m_imageBusy = false;
    bool m_picked = false; // a picture was picked in this editor
    std::optional<QByteArray> m_heldPicture;
    EditorFrame *m_frame = nullptr;
    std::array<VTextField *, fieldCount> m_fields{};
    LiveSwitchRow *m_liveRow = nullptr;
    VImagePanel *m_image = nullptr;
    QLabel *m_sizeAdvice = nullptr;
    BusyAction m_busy;
};

// Sends a picture for the supplier (multipart, "User-" and its guid, type "Community"), reads the
// image record back and gives the supplier its address, with isSynced cleared, saved when it is
// stored. False when the read-back failed (logged); the supplier is then unchanged.
QCoro::Task<bool> sendSupplierPicture(StoreRegistry &registry, std::shared_ptr<Community> supplier,
                                      QByteArray bytes);

} // namespace vantro
