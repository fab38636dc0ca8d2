/*
 * Edits one shared user record: typed names and e-mail go into it at once, while the switch, the
 * password and the PIN wait in their inputs for a save. A snapshot of the typed fields is taken at
 * opening and renewed by a stored picture or a save, and the destructor writes it back unless a
 * way out has already settled the record. Save, discard, delete and reset run as coroutines that
 * may outlast the widget, so they work on copies and test a guarded pointer before they touch it
 * again.
 */
#include "settings/users/user_editor_screen.h"

#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_button.h"
#include "components/v_switch.h"
#include "components/v_text_fields.h"
#include "manage/delete_dialog.h"
#include "manage/editor_frame.h"
#include "manage/live_switch_row.h"
#include "manage/manage_label.h"
#include "manage/record_picture.h"
#include "models/user.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "settings/settings_parts.h"
#include "settings/users/permissions_editor.h"
#include "settings/users/user_actions.h"
#include "shell/site_records.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vantro {

namespace user_editor_detail {

// The eye belongs to the field, so the pointers its action captures live as long as the button
// itself. The icon is chosen after the toggle: a click on an obscured field first uncovers it and
// then picks the visibility icon.
VPasswordTextField *hiddenField(const QString &name, QWidget *parent) {
    auto *field = new VPasswordTextField(parent);
    field->setObjectName(name);
    field->setPlaceholderText(QStringLiteral("Enter..."));
    auto *eye = new VButtonIcon(icons::visibilityOff, {}, field);
    eye->setObjectName(name + QStringLiteral("Eye"));
    eye->setAction([field, eye] {
        field->setObscure(!field->isObscure());
        eye->setIconName(field->isObscure() ? icons::visibilityOff : icons::visibility);
    });
    field->setTrailingControl(eye);
    return field;
}

VTextField *textField(const QString &name) {
    auto *field = new VTextField;
    field->setObjectName(name);
    field->setPlaceholderText(QStringLiteral("Enter..."));
    return field;
}

QString titleOf(const User &user, bool isNew) {
    if (isNew)
        return QStringLiteral("New User");
    return QStringLiteral("Edit ") + user.fname.value_or(QStringLiteral("User")) + QLatin1Char(' ') +
           user.sname.value_or(QString());
}

// A discarded user's delete at the back end; a failure is only logged.
QCoro::Task<> discardAtBackEnd(UserBloc &users, std::shared_ptr<User> user) {
    // The task holds its own share of the user, so the request can finish after the caller has
    // taken the record out of the box.
    try {
        co_await users.deleteUserTransporter(std::move(user));
    } catch (...) {
        debugLog(QStringLiteral("Error deleting in cloud: ") + errorText(std::current_exception()));
    }
}

} // namespace user_editor_detail

namespace ued = user_editor_detail;

UserEditorScreen::UserEditorScreen(const ScreenContext &context, std::shared_ptr<User> user,
                                   std::function<void()> onToggleSidebar, std::function<void()> onBack,
                                   QWidget *parent)
    : UserEditorScreen(context, std::move(user), std::move(onToggleSidebar), std::move(onBack),
                       Variant::settings, parent) {}

// The record must not be null, because m_stored copies its fields in the initialiser list. That
// copy reads m_user, not the moved-from parameter, and so depends on m_user being declared before
// m_stored. Both busy callbacks ignore their own flag and ask isSaving, so the frame stays busy as
// long as either action runs.
UserEditorScreen::UserEditorScreen(const ScreenContext &context, std::shared_ptr<User> user,
                                   std::function<void()> onToggleSidebar, std::function<void()> onBack,
                                   Variant variant, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_variant(variant)
    , m_user(std::move(user))
    , m_onBack(std::move(onBack))
    , m_stored(std::make_shared<UserTypedFields>(UserTypedFields::of(*m_user)))
    , m_saving(this, context.toasts, [this](bool) { m_frame->setBusy(isSaving()); })
    , m_resetting(this, context.toasts, [this](bool) { m_frame->setBusy(isSaving()); }) {
    const bool onboarding = variant == Variant::onboarding;
    setObjectName(onboarding ? QStringLiteral("UsersEditorOnboardingScreen")
                             : QStringLiteral("UserEditorScreen"));
    m_saving.setFailureText(unfinishedUserSave());
    m_frame = new EditorFrame(QStringLiteral("user"),
                              {[this] { save(); }, [this] { cancel(); }, [this] { askToDelete(); }}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setOnToggleSidebar(std::move(onToggleSidebar));
    m_frame->setMenuButtonShown(!onboarding);

    // The picture is sent and stored at once; what it stores outlives the editor.
    const std::shared_ptr<User> record = m_user;
    const std::shared_ptr<UserTypedFields> stored = m_stored;
    m_picture = new RecordPicture(
        QStringLiteral("user"), context.registry, context.platform.imagePicker, QStringLiteral("User"), {},
        [record] {
            return RecordPicture::Owner{record->guid.value_or(QString()), record->cguid.value_or(QString())};
        },
        [record, stored, onboarding](const QString &address) {
            // Storing the picture stores the whole record, typed names included, so the snapshot
            // has to follow. Opened with A, typed B, picture stored: the box now holds B, and
            // leaving puts back B, not A.
            record->imagePath = address;
            if (onboarding)
                record->isSynced = false;
            *stored = UserTypedFields::of(*record); // the save stores what was typed so far
            if (record->isInBox())
                record->save();
        });
    m_picture->panel().showAddress(m_user->imagePath.value_or(QString()));
    m_frame->setSideColumn(m_picture);

    m_firstName = ued::textField(QStringLiteral("userFirstName"));
    m_lastName = ued::textField(QStringLiteral("userLastName"));
    m_email = ued::textField(QStringLiteral("userEmail"));
    m_email->setKeyboard(VTextField::Keyboard::Email);
    m_emailTaken = manageLabel(QStringLiteral("Already exists"), 12, QFont::Medium, nullptr);
    m_emailTaken->setObjectName(QStringLiteral("userEmailTaken"));
    QPalette red = m_emailTaken->palette();
    red.setColor(QPalette::WindowText, ThemeService::current().errorText);
    m_emailTaken->setPalette(red);
    m_password = ued::hiddenField(QStringLiteral("userPassword"), nullptr);
    if (!onboarding) {
        m_pin = ued::hiddenField(QStringLiteral("userPin"), nullptr);
        m_pinTaken = manageLabel(QStringLiteral("PIN already in use"), 12, QFont::Medium, nullptr);
        m_pinTaken->setObjectName(QStringLiteral("userPinTaken"));
        m_pinTaken->setPalette(red);
        m_pinTaken->hide();
    }

    m_frame->addSection(QStringLiteral("General"));
    m_frame->addField(QStringLiteral("First Name *"), m_firstName);
    m_frame->addField(QStringLiteral("Last Name"), m_lastName);
    m_frame->addField(QStringLiteral("Email Address *"), m_email, m_emailTaken);
    m_frame->addField(QStringLiteral("Password *"), m_password);
    m_passwordBox = m_password->parentWidget();
    m_frame->breakRow();
    if (m_pin) {
        m_frame->addField(QStringLiteral("PIN"), m_pin, m_pinTaken);
        m_frame->breakRow();
    }
    // An unset status counts as on. The row's callback runs writeTyped, which leaves the switch
    // value out; the value is read from the row when saving.
    m_liveRow =
        new LiveSwitchRow(m_user->live.value_or(true) ? QStringLiteral("1") : QStringLiteral("0"),
                          QStringLiteral("user"), LiveSwitchRow::LabelSide::after, [this] { writeTyped(); });
    m_frame->addField(QString(), m_liveRow);

    auto *below = new QWidget;
    auto *belowColumn = new QVBoxLayout(below);
    belowColumn->setContentsMargins(0, 0, 0, 0);
    belowColumn->setSpacing(16);
    m_reset = new VSecondaryButton(
        QStringLiteral("Reset Password"), [this] { resetPassword(); }, below);
    m_reset->setObjectName(QStringLiteral("userResetPassword"));
    belowColumn->addWidget(m_reset, 0, Qt::AlignLeft);
    auto *rule = settingsDivider(below);
    rule->setObjectName(QStringLiteral("userPermissionsRule"));
    belowColumn->addWidget(rule);
    m_permissions = new PermissionsEditor(context, m_user, onboarding, below);
    belowColumn->addWidget(m_permissions);
    m_frame->addBlock(below);

    // Filled first, listened to after: filling the inputs is no edit.
    m_firstName->setText(m_user->fname.value_or(QString()));
    m_lastName->setText(m_user->sname.value_or(QString()));
    m_email->setText(m_user->email.value_or(QString()));
    // writeTyped copies all three inputs at once. Were it connected earlier, filling the first
    // name would write the still empty last name and e-mail over the record before they had been
    // loaded.
    for (VTextField *field : {m_firstName, m_lastName, m_email})
        connect(field, &QLineEdit::textChanged, this, [this] { writeTyped(); });
    if (m_pin)
        connect(m_pin, &QLineEdit::textChanged, m_pinTaken, &QWidget::hide);
    connect(&context.registry.get<UserBloc>(), &Bloc::changed, this, [this] {
        updateEmailNote();
        applyMode();
    });
    applyMode();
    updateEmailNote();
}

// Covers an editor that is destroyed without Cancel. After a save the snapshot holds the saved
// values, so those are what is put back. The record is changed in memory only.
UserEditorScreen::~UserEditorScreen() {
    // Typed and not saved: the shared record gets back what the box holds.
    if (!m_keepTyped)
        m_stored->restore(*m_user);
}

VSwitch *UserEditorScreen::liveSwitch() const {
    return m_liveRow->liveSwitch();
}

bool UserEditorScreen::isNew() const {
    return !m_user->isUploaded;
}

// The signed-in user's guid has to be present as well as equal, since two unset guids would
// compare equal. A new user and the signed-in one get no record actions, and the password input
// and the reset button are never shown together.
void UserEditorScreen::applyMode() {
    const bool fresh = isNew();
    m_frame->setNew(fresh, ued::titleOf(*m_user, fresh));
    const auto signedIn = firstSignedIn(m_context.registry.get<UserBloc>().userBox());
    const bool self = signedIn && signedIn->guid && signedIn->guid == m_user->guid;
    m_frame->setRecordActions(!fresh && !self);
    m_passwordBox->setVisible(fresh);
    m_reset->setVisible(!fresh);
}

// Edits the shared record in memory without storing it. An unset name becomes an empty string
// here; restoring the snapshot brings the unset value back.
void UserEditorScreen::writeTyped() {
    m_user->fname = m_firstName->text();
    m_user->sname = m_lastName->text();
    m_user->email = m_email->text();
    // The switch is not written: who may sign in changes only through a save that is taken.
    m_frame->setNew(isNew(), ued::titleOf(*m_user, isNew()));
    updateEmailNote();
}

void UserEditorScreen::updateEmailNote() {
    m_emailTaken->setVisible(m_variant == Variant::settings &&
                             emailTakenByAnother(m_context.registry, *m_user, m_email->text()));
}

void UserEditorScreen::save() {
    if (isSaving())
        return;
    if (m_firstName->text().isEmpty() || m_email->text().isEmpty()) {
        VToastError::showToast(m_context.toasts,
                               QStringLiteral("Check that all required fields are filled, and try again."),
                               QStringLiteral("Validation Error"));
        return;
    }
    if (m_variant == Variant::settings && emailTakenByAnother(m_context.registry, *m_user, m_email->text())) {
        VToastError::showToast(
            m_context.toasts,
            QStringLiteral(
                "The email address has already been taken, use a different email address and try again."),
            QStringLiteral("Email Address Already Exists"));
        return;
    }
    // A user switched on again would sign in with the PIN they had, which another user may have
    // taken meanwhile; only the PIN itself can be checked (the till keeps salted hashes), so it is
    // typed again and checked as any typed PIN is.
    const bool reactivating = !m_user->live.value_or(true) && m_liveRow->value() == QLatin1String("1");
    // The record still has the old status, as writeTyped skips the switch, so off in the record
    // and 1 on the row means switching on. With a stored PIN and an empty PIN input the save
    // stops; with no stored PIN it goes on. The onboarding has no PIN input and skips this.
    if (reactivating && m_pin && m_pin->text().isEmpty() && m_user->pin && !m_user->pin->isEmpty()) {
        VToastError::showToast(m_context.toasts,
                               QStringLiteral("Type the user's PIN again to switch them on: no two active "
                                              "users may sign in with the same PIN."),
                               QStringLiteral("PIN needed"));
        return;
    }
    // The lambda captures nothing and takes the editor as a parameter: parameters are kept in the
    // coroutine's frame, whereas captures would be lost with the temporary lambda while the
    // coroutine is suspended.
    fireAndForget([](QPointer<UserEditorScreen> self) -> QCoro::Task<> {
        // Carries a refused PIN out of saveSteps, which returns normally in that case, so done
        // alone could not tell it from a finished save.
        auto pinTaken = std::make_shared<bool>(false);
        BusyAction::Request request = [self, pinTaken]() -> QCoro::Task<> {
            co_await self->saveSteps(pinTaken);
        };
        const bool done = co_await self->m_saving.run(std::move(request));
        if (!self)
            co_return;
        if (*pinTaken) {
            self->m_pinTaken->show();
            VToastError::showToast(self->m_context.toasts,
                                   QStringLiteral("Another user already signs in with this PIN, use a "
                                                  "different PIN and try again."),
                                   QStringLiteral("PIN already in use"));
            co_return;
        }
        // m_keepTyped stays false here: the snapshot already has the saved values, so the
        // destructor's restore does not undo the save. Nothing of the editor is touched after
        // m_onBack, which may close it.
        if (done && self->m_onBack) {
            self->m_onBack();
            co_return;
        }
        // Stopped on the way: a user the back end took in the meantime is no longer new. One still
        // new got no answer to its POST, which the back end may have carried out all the same.
        if (!done && self->isNew())
            self->m_postUnanswered = true;
        // If the POST was accepted and a later step failed, isNew is now false: the password input
        // gives way to the reset button, and the next save sends PATCH.
        self->applyMode();
    }(this));
}

// Until the PIN answer is in, the save depends on the editor: closing it during the check abandons
// the save with nothing stored or sent.
QCoro::Task<> UserEditorScreen::saveSteps(std::shared_ptr<bool> pinTaken) {
    const QPointer<UserEditorScreen> self = this;
    StoreRegistry &registry = m_context.registry;
    // A PIN another user signs in with is refused before anything is stored or sent: the PIN
    // sign-in could only ever find one of the two.
    if (m_pin && !m_pin->text().isEmpty()) {
        auto checking = pinTakenByAnother(registry, *m_user, m_pin->text());
        const bool taken = co_await std::move(checking);
        if (!self)
            co_return;
        if (taken) {
            *pinTaken = true;
            co_return;
        }
    }
    // The record, the store and the values outlive the screen: nothing below touches it.
    UserFormValues values;
    values.fname = m_firstName->text();
    values.sname = m_lastName->text();
    values.email = m_email->text();
    values.live = m_liveRow->value() == QLatin1String("1");
    values.password = isNew() ? m_password->text().trimmed() : QString();
    if (m_pin)
        values.pin = m_pin->text();
    // What the store's write leaves on the record, kept when the editor goes.
    UserTypedFields stored = UserTypedFields::of(*m_user);
    // The names are in the record already, but its live flag is still the old one. Switching a
    // user off would otherwise leave live true in the snapshot, and the destructor would turn them
    // on again in the record. The snapshot is set before the await, since the editor may go during
    // the send.
    stored.live = values.live;
    *m_stored = stored;
    co_await storeAndSendUser(registry, m_user, std::move(values));
}

void UserEditorScreen::cancel() {
    if (isNew()) {
        // A new user being sent is not discarded under the request's feet.
        if (isSaving())
            return;
        fireAndForget(confirmDiscard());
        return;
    }
    m_stored->restore(*m_user);
    // A second restore in the destructor could overwrite what others write to the shared record
    // from now on.
    m_keepTyped = true;
    if (m_onBack)
        m_onBack();
}

QCoro::Task<> UserEditorScreen::confirmDiscard() {
    const QPointer<UserEditorScreen> self = this;
    const std::shared_ptr<User> user = m_user;
    UserBloc *users = &m_context.registry.get<UserBloc>();
    ToastPresenter *toasts = &m_context.toasts;
    const bool askBackEnd = m_variant == Variant::onboarding;
    // A user whose POST got no answer may be held by the back end: the discard says so and removes
    // the user there first; while that gets no answer the user stays on this till.
    const bool mayBeHeld = m_postUnanswered;
    DeleteDialogTexts texts{QString::fromLatin1(kDiscardUserTitle),
                            mayBeHeld ? QString::fromLatin1(kDiscardSentUserText)
                                      : QString::fromLatin1(kDiscardUserText)};
    // The step returns normally when the user has to stay, so this flag tells the code after the
    // dialog not to close the editor.
    const auto kept = std::make_shared<bool>(false);
    // The step captures no editor member, only the record, the flags and pointers to the store and
    // the toasts, so it can run on after the editor is destroyed. mayBeHeld is tested first: after
    // an unanswered POST the onboarding, too, waits for the delete instead of firing it off.
    DeleteStep step = [user, users, toasts, askBackEnd, mayBeHeld, kept](DeleteChoice) -> QCoro::Task<> {
        if (mayBeHeld) {
            try {
                co_await users->deleteUserTransporter(user);
            } catch (...) {
                debugLog(QStringLiteral("Error deleting in cloud: ") + errorText(std::current_exception()));
                *kept = true;
                VToastError::showToast(*toasts,
                                       QStringLiteral("The back end could not be reached, and it may hold this "
                                                      "user. The user is kept on this till: discard again "
                                                      "when the connection is back."),
                                       QStringLiteral("User not discarded"));
                co_return;
            }
        } else if (askBackEnd) {
            // The onboarding asks the back end too, without waiting: nothing was accepted for the user.
            fireAndForget(ued::discardAtBackEnd(*users, user));
        }
        if (user->isInBox())
            user->remove();
    };
    // Awaited into a local from named arguments: g++ 12 mishandles temporaries in a co_await.
    const DeleteChoice choice = co_await vantro::askToDelete(this, std::move(texts), std::move(step));
    if (choice == DeleteChoice::remove && !*kept && self) {
        m_keepTyped = true;
        if (m_onBack)
            m_onBack();
    }
}

void UserEditorScreen::askToDelete() {
    // The same conditions as in applyMode, looked up anew, so a direct call for a new user or the
    // signed-in one is refused too.
    if (isNew() || isSaving())
        return;
    const auto signedIn = firstSignedIn(m_context.registry.get<UserBloc>().userBox());
    if (signedIn && signedIn->guid && signedIn->guid == m_user->guid)
        return;
    fireAndForget(confirmDelete());
}

QCoro::Task<> UserEditorScreen::confirmDelete() {
    const QPointer<UserEditorScreen> self = this;
    StoreRegistry *registry = &m_context.registry;
    const std::shared_ptr<User> user = m_user;
    DeleteDialogTexts texts{deleteUserTitle(*user), QString::fromLatin1(kDeleteUserText)};
    // softDeleteUser catches a failed request, so the editor closes even when the back end was not
    // reached.
    DeleteStep step = [registry, user](DeleteChoice) -> QCoro::Task<> {
        co_await softDeleteUser(*registry, user);
    };
    const DeleteChoice choice = co_await vantro::askToDelete(this, std::move(texts), std::move(step));
    if (choice == DeleteChoice::remove && self) {
        // The snapshot's live may still be true, and the destructor's restore would undo the live
        // false that the soft delete has set.
        m_keepTyped = true;
        if (m_onBack)
            m_onBack();
    }
}

void UserEditorScreen::resetPassword() {
    if (isSaving() || isNew())
        return;
    ToastPresenter *toasts = &m_context.toasts;
    const QString email = m_user->email.value_or(QString());
    fireAndForget(
        [](QPointer<UserEditorScreen> self, ToastPresenter *toasts, QString email) -> QCoro::Task<> {
            BusyAction::Request request = [toasts, email]() -> QCoro::Task<> {
                co_await sendPasswordResetEmail(*toasts, email);
            };
            // The result is not needed: sendPasswordResetEmail shows its own toast for each
            // answer. m_resetting is separate from m_saving, whose failure text speaks of an
            // unfinished save.
            co_await self->m_resetting.run(std::move(request));
        }(this, toasts, email));
}

} // namespace vantro
