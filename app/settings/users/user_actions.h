// What the two user editors (the settings' page and the onboarding modal) do alike: the e-mail
// rule, the save of a user with all of their permission links, the password-reset e-mail, the
// soft delete, and putting back the typed values an editor leaves unsaved.
//
// A user is new while the back end has not accepted it (isUploaded false): it is created with POST
// /users, and once accepted updated with PATCH /users.
#pragma once

#include "manage/busy_action.h"

#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QThreadPool;

namespace vantro {

struct User;
class StoreRegistry;
class ToastPresenter;

// What an editor's inputs hold when it saves.
struct UserFormValues {
    QString fname;
    QString sname;
    QString email;
    bool live = true;
    QString password;             // empty: the back end keeps its own
    std::optional<QString> pin{}; // none or empty: the stored PIN stays
};

// Whether another user (another guid) who is active and not deleted has exactly this e-mail (case
// and blanks count).
bool emailTakenByAnother(StoreRegistry &registry, const User &user, const QString &email);

// Whether another user (another guid) of the user's company who is active and not deleted has this
// PIN, by the stored PIN hashes (as the sign-in's fetch keeps them; an older file's clear PIN too).
// The empty PIN is nobody's. The hashes are checked on a thread of `pool` (the PIN pool unless
// given, ahead of the derivations queued there), never on the event loop.
QCoro::Task<bool> pinTakenByAnother(StoreRegistry &registry, const User &user, QString pin,
                                    QThreadPool *pool = nullptr);

// Stores the values on the user (the store's updateUser), sends the user (POST while new, PATCH
// after), for a user that was not new deletes every link of the user at the back end, and then
// posts each link of the user that the till holds, one after the other. The back end's refusals are
// only logged by the stores and the steps go on; a request without an answer throws and the later
// steps do not run, so a save again sends the whole set.
QCoro::Task<> storeAndSendUser(StoreRegistry &registry, std::shared_ptr<User> user, UserFormValues values);

// The toast of a save that stopped on the way.
FailureText unfinishedUserSave();

// POST /reset_password_email with the e-mail; the answer is logged and told by a toast (200 sent,
// 404 no such account, anything else went wrong). Without an answer it throws NetworkError.
QCoro::Task<> sendPasswordResetEmail(ToastPresenter &toasts, QString email);

// "Delete user?" without a first or a last name, else Delete "first last"?.
QString deleteUserTitle(const User &user);
inline const char kDeleteUserText[] =
    "Are you sure you want to delete this user? This action cannot be undone.";
inline const char kDiscardUserTitle[] = "Discard User?";
inline const char kDiscardUserText[] =
    "Are you sure you want to discard this User? This action cannot be undone.";
inline const char kDiscardSentUserText[] =
    "The last save got no answer, so this User may already be at the back end. Discarding removes "
    "them there too. This action cannot be undone.";

// The soft delete: deletedAt now, live off, stored; then DELETE /users, whose failure is logged
// ("Error deleting in cloud: ") and leaves the local change standing.
QCoro::Task<> softDeleteUser(StoreRegistry &registry, std::shared_ptr<User> user);

// The names, e-mail and switch an editor opened with: an editor left without saving puts them back,
// so the typed values do not stay on the shared record.
struct UserTypedFields {
    std::optional<QString> fname;
    std::optional<QString> sname;
    std::optional<QString> email;
    std::optional<bool> live;

    static UserTypedFields of(const User &user);
    void restore(User &user) const;
};

} // namespace vantro
