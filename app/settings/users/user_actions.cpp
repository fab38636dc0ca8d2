/*
 * Looks for a clash of e-mail or PIN among the stored users, sends a user with their permission
 * links, requests a password reset and marks users deleted. The two checks only answer, and
 * storeAndSendUser does not repeat them, so an editor has to run them before it saves. A password
 * reset without an answer throws, while the soft delete catches and logs its failure.
 * UserTypedFields copies four fields of the record so that an editor can put them back.
 */
#include "settings/users/user_actions.h"

#include "blocs/bloc.h"
#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "blocs/user_permission_bloc.h"
#include "components/toast_service.h"
#include "models/pin_hash.h"
#include "models/pin_pool.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "net/log_redaction.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/sign_in_parts.h"

#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>

namespace vantro {

// An unset live flag does not count as active, and an unset e-mail matches nothing, not even an
// empty one. The guid test keeps the user from clashing with their own record.
bool emailTakenByAnother(StoreRegistry &registry, const User &user, const QString &email) {
    for (const auto &other : registry.get<UserBloc>().userBox().values())
        if (other && other->guid != user.guid && other->live == true && !other->deletedAt &&
            other->email == email)
            return true;
    return false;
}

// The registry and the user are read only before the co_await; after it the coroutine uses locals
// alone.
QCoro::Task<bool> pinTakenByAnother(StoreRegistry &registry, const User &user, QString pin,
                                    QThreadPool *pool) {
    if (pin.isEmpty())
        co_return false;
    QList<QString> stored;
    for (const auto &other : registry.get<UserBloc>().userBox().values())
        if (other && other->guid != user.guid && other->cguid == user.cguid && other->live == true &&
            !other->deletedAt && other->pin && !other->pin->isEmpty())
            stored.append(*other->pin);
    if (stored.isEmpty())
        co_return false;
    // Each check derives a hash: on a pool thread, not on the event loop.
    auto promise = std::make_shared<QPromise<bool>>();
    // The worker's lambda shares ownership of the promise, so it can still deliver its result when
    // the awaiting coroutine is gone.
    QFuture<bool> future = promise->future();
    promise->start();
    startPinWork(
        [promise, pin, stored] {
            bool taken = false;
            try {
                taken = firstMatchingPin(pin, stored) >= 0;
            } catch (...) {
                // Threads that cannot be started find nothing taken.
            }
            // Runs after an exception as well, with taken still false, so the future finishes and
            // the waiting caller goes on.
            promise->addResult(taken);
            promise->finish();
        },
        PinWork::awaited, pool);
    const bool taken = co_await future;
    co_return taken;
}

QCoro::Task<> storeAndSendUser(StoreRegistry &registry, std::shared_ptr<User> user, UserFormValues values) {
    UserBloc &users = registry.get<UserBloc>();
    UserPermissionBloc &links = registry.get<UserPermissionBloc>();
    // Decided before updateUser and the requests run, so the branch rests on the state the save
    // began with.
    const bool isNew = !user->isUploaded;
    co_await users.updateUser(user, values.email, values.fname, values.sname, values.live,
                              std::move(values.password), std::move(values.pin));
    if (isNew) {
        co_await users.insertUserTransporter(user);
    } else {
        co_await users.updateUserTransporter(user);
        co_await links.deleteUserPermissionForUserTransporter(user);
    }
    // The links as the till holds them now, sent one after the other.
    std::vector<std::shared_ptr<UserPermission>> held;
    // Collected before the first post, because the box may change during an await; the shared
    // pointers keep the links alive.
    for (const auto &link : links.userPermissionBox().values())
        if (link && link->userGuid == user->guid)
            held.push_back(link);
    // With links A, B and C, a throw at B leaves A posted and C unsent; the next save of an
    // accepted user clears the links and posts all three again.
    for (const auto &link : held)
        co_await links.insertUserPermissionTransporter(link);
}

FailureText unfinishedUserSave() {
    return {QStringLiteral("Saving did not finish"),
            QStringLiteral("The user is kept on this till, but not everything reached the cloud. "
                           "Check the connection and save again.")};
}

QCoro::Task<> sendPasswordResetEmail(ToastPresenter &toasts, QString email) {
    const FormFields fields{{QStringLiteral("email"), email}};
    const QString path = QStringLiteral("/reset_password_email");
    const HttpHeaders noHeaders;
    const std::optional<HttpResponse> reply = co_await sign_in_parts::postForm(path, fields, noHeaders);
    if (!reply)
        throw NetworkError(QStringLiteral("The password reset got no answer"));
    debugLog(QStringLiteral("API call status: ") + QString::number(reply->statusCode) +
             QStringLiteral(", Response: ") + redactedForLog(reply->bytes, reply->contentType));
    if (reply->statusCode == 200) {
        VToastError::showSuccessToast(
            toasts, QStringLiteral("The email has instructions on how to to reset the password."),
            QStringLiteral("Password Reset Email Sent Successfully"));
        co_return;
    }
    VToastError::showToast(
        toasts,
        reply->statusCode == 404
            ? QStringLiteral("We can't find an account matching the email provided, please try again.")
            : QStringLiteral("Something went wrong, please try again."),
        QStringLiteral("An error occurred"));
}

QString deleteUserTitle(const User &user) {
    const QString first = user.fname.value_or(QString());
    const QString last = user.sname.value_or(QString());
    if (first.isEmpty() || last.isEmpty())
        return QStringLiteral("Delete user?");
    // The two-argument arg fills both places in one pass, so a first name that itself contains %2
    // is shown as typed.
    return QStringLiteral("Delete \"%1 %2\"?").arg(first, last);
}

QCoro::Task<> softDeleteUser(StoreRegistry &registry, std::shared_ptr<User> user) {
    // Marked and stored before the request, so the user is inactive on this till even while the
    // back end is unreachable. A user outside the box is changed in memory only.
    user->deletedAt = storeNow();
    user->live = false;
    if (user->isInBox())
        user->save();
    try {
        co_await registry.get<UserBloc>().deleteUserTransporter(user);
    } catch (...) {
        debugLog(QStringLiteral("Error deleting in cloud: ") + errorText(std::current_exception()));
    }
}

UserTypedFields UserTypedFields::of(const User &user) {
    return {user.fname, user.sname, user.email, user.live};
}

void UserTypedFields::restore(User &user) const {
    user.fname = fname;
    user.sname = sname;
    user.email = email;
    user.live = live;
}

} // namespace vantro
