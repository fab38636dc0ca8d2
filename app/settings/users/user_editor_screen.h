// The user editor of the settings: names, e-mail, password (new users only), PIN, status, picture
// and the user's permissions (PermissionsEditor), for a user of the box: one tapped in the list or
// the blank one "Add User" made. A user is new while the back end has not accepted it.
//
// The names and the e-mail are written into the record as typed, without storing it, so the
// heading follows them and a password reset goes to the typed address; leaving without a save puts
// back what the editor opened with. The switch reaches the record only through a save that gets
// past its checks: a refused save leaves who may sign in on this till as it was. The password and
// the PIN are never loaded: they are read only when saving and held by the user store until the
// back end has them.
//
// Save: the required fields, the e-mail rule ("Already exists"), the PIN rule (a PIN another active
// user of the company has is refused, "PIN already in use"), then storeAndSendUser; a step
// without an answer keeps the editor open with a warning toast, and saving again sends everything
// again. Leaving a new user asks to discard it (removed from the box, nothing sent; after a POST
// without an answer the dialog says the back end may hold the user, and the user is deleted there
// first, staying on the till while that gets no answer); "Delete" (a stored user other than the
// signed-in one) marks it deleted and sends the delete.
//
// The onboarding's editor (a dialog) is the same editor without the PIN, the e-mail rule and the
// menu button; its permissions editor offers every permission, and its discard also asks the back
// end to delete the user (not awaited).
#pragma once

#include "manage/busy_action.h"
#include "shell/screen_context.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QLabel;

namespace vantro {

struct User;
struct UserTypedFields;
class EditorFrame;
class LiveSwitchRow;
class PermissionsEditor;
class RecordPicture;
class VButton;
class VPasswordTextField;
class VSwitch;
class VTextField;

class UserEditorScreen : public QWidget {
    Q_OBJECT
public:
    UserEditorScreen(const ScreenContext &context, std::shared_ptr<User> user,
                     std::function<void()> onToggleSidebar, std::function<void()> onBack,
                     QWidget *parent = nullptr);
    ~UserEditorScreen() override;

protected:
    enum class Variant { settings, onboarding };
    UserEditorScreen(const ScreenContext &context, std::shared_ptr<User> user,
                     std::function<void()> onToggleSidebar, std::function<void()> onBack, Variant variant,
                     QWidget *parent);

public:
    EditorFrame &frame() const { return *m_frame; }
    VTextField *firstName() const { return m_firstName; }
    VTextField *lastName() const { return m_lastName; }
    VTextField *email() const { return m_email; }
    VPasswordTextField *password() const { return m_password; }
    // None in the onboarding's editor.
    VPasswordTextField *pin() const { return m_pin; }
    VSwitch *liveSwitch() const;
    QLabel *emailTakenNote() const { return m_emailTaken; }
    // None in the onboarding's editor.
    QLabel *pinTakenNote() const { return m_pinTaken; }
    PermissionsEditor &permissions() const { return *m_permissions; }
    RecordPicture &picture() const { return *m_picture; }
    const std::shared_ptr<User> &user() const { return m_user; }
    // New until the back end has accepted the user (read again after every save).
    bool isNew() const;
    bool isSaving() const { return m_saving.isBusy() || m_resetting.isBusy(); }

    // Add, Update or the icon button.
    void save();
    // The back chevron and Cancel.
    void cancel();
    void askToDelete();
    void resetPassword();

private:
    void writeTyped();
    void applyMode();
    void updateEmailNote();
    QCoro::Task<> saveSteps(std::shared_ptr<bool> pinTaken);
    QCoro::Task<> confirmDiscard();
    QCoro::Task<> confirmDelete();

    ScreenContext m_context;
    Variant m_variant;
    std::shared_ptr<User> m_user;
    std::function<void()> m_onBack;
    // What the box holds of the typed fields: put back when the editor goes without keeping them.
    std::shared_ptr<UserTypedFields> m_stored;
    bool m_keepTyped = false;
    bool m_postUnanswered = false; // a save of the new user got no answer to its POST
    EditorFrame *m_frame = nullptr;
    VTextField *m_firstName = nullptr;
    VTextField *m_lastName = nullptr;
    VTextField *m_email = nullptr;
    QLabel *m_emailTaken = nullptr;
    VPasswordTextField *m_password = nullptr;
    QWidget *m_passwordBox = nullptr;
    VPasswordTextField *m_pin = nullptr;
    QLabel *m_pinTaken = nullptr;
    LiveSwitchRow *m_liveRow = nullptr;
    VButton *m_reset = nullptr;
    RecordPicture *m_picture = nullptr;
    PermissionsEditor *m_permissions = nullptr;
    BusyAction m_saving;
    BusyAction m_resetting;
};

} // namespace vantro
