// The location editor of the settings: the name and the status, the logo, the contact and
// registration details and the physical address of one location, beside a map of where this till
// is (the map never reads or writes the location's coordinates).
//
// A location is new until the back end has accepted it (createdAt is set, by the store, when the
// POST is accepted): "New Location" and "Add", else "Edit <stored name>" and "Update". The inputs
// are the editor's own until Save; Cancel or the back arrow drop them (on a new location they ask to
// discard it: the blank record leaves the box, nothing was sent for it). The word beside the status
// switch is the stored status; the switch holds the one the next save stores.
//
// Save: the required inputs (name, the first two street lines, city, province, ZIP and country; a
// text of blanks counts), the store's update of the record, then for a new location the POST and,
// once accepted, its site change stamps (POST /checksums, every stamp two hours before now), and for
// a stored one the PATCH. A POST that is refused or not answered leaves the location new and the
// editor open with a warning, so that the next Add posts it again; a PATCH without an answer does
// the same, the local change standing. A refused PATCH or change stamps are only logged.
//
// Delete (a stored location that is not the one this till is signed into) marks it deleted and
// inactive and sends the delete; the record stays in the box.
//
// The logo is sent and stored at once, for a new location too, without waiting for Save.
#pragma once

#include "manage/busy_action.h"
#include "shell/screen_context.h"

#include <QDateTime>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QLabel;

namespace vantro {

struct Site;
class EditorFrame;
class RecordPicture;
class UserLocationMap;
class VSwitch;
class VTextField;

class LocationEditorScreen : public QWidget {
    Q_OBJECT
public:
    // The twelve inputs, in the order of the form.
    enum Field {
        name,
        phoneNumber,
        email,
        taxNumber,
        registrationNumber,
        address1,
        address2,
        address3,
        city,
        states,
        zip,
        countryCode,
        fieldCount
    };
    using Clock = std::function<QDateTime()>;
    static constexpr int kMapHeight = 290;

    LocationEditorScreen(const ScreenContext &context, std::shared_ptr<Site> site,
                         std::function<void()> onToggleSidebar, std::function<void()> onBack,
                         QWidget *parent = nullptr);
    ~LocationEditorScreen() override;

    // Whether saving needs the input to hold some text.
    static bool isRequired(Field field);

    EditorFrame &frame() const { return *m_frame; }
    VTextField *field(Field which) const { return m_fields[size_t(which)]; }
    VSwitch *liveSwitch() const { return m_switch; }
    QLabel *statusWord() const { return m_statusWord; }
    RecordPicture &picture() const { return *m_picture; }
    UserLocationMap *map() const { return m_map; }
    const std::shared_ptr<Site> &site() const { return m_site; }
    bool isNew() const;
    bool isSaving() const { return m_saving.isBusy(); }
    // Delete is offered: a stored location that this till is not signed into.
    bool offersDelete() const;
    // The time the change stamps and the deletion are taken from (the local time unless told).
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Add, Update or the icon button.
    void save();
    // Cancel and the back arrow.
    void cancel();
    void askToDelete();

private:
    void showStored();
    QCoro::Task<> saveSteps();
    // Back to the list (or the dialog closed).
    void leave();
    QCoro::Task<> confirmDelete();

    ScreenContext m_context;
    std::shared_ptr<Site> m_site;
    std::function<void()> m_onBack;
    Clock m_clock;
    EditorFrame *m_frame = nullptr;
    std::array<VTextField *, fieldCount> m_fields{};
    VSwitch *m_switch = nullptr;
    QLabel *m_statusWord = nullptr;
    RecordPicture *m_picture = nullptr;
    UserLocationMap *m_map = nullptr;
    BusyAction m_saving;
};

} // namespace vantro
