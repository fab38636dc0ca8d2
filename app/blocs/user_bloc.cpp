#include "blocs/user_bloc.h"

#include "models/pin_hash.h"
#include "platform/toasts.h"

#include <algorithm>

namespace vantro {

namespace user_bloc_detail {

const QString kUsersPath = QStringLiteral("/users");

// A password or PIN goes only when one was typed for this write.
FormFields userForm(const User &user, const std::optional<QString> &password,
                    const std::optional<QString> &pin) {
    FormBuilder form;
    form.add(QStringLiteral("guid"), user.guid);
    form.add(QStringLiteral("cguid"), user.cguid);
    form.add(QStringLiteral("fname"), user.fname);
    form.add(QStringLiteral("sname"), user.sname);
    form.add(QStringLiteral("email"), user.email);
    form.add(QStringLiteral("password"), password, WhenEmpty::leaveOut());
    form.add(QStringLiteral("login_pin"), pin, WhenEmpty::leaveOut());
    form.add(QStringLiteral("live"), user.live == true ? QStringLiteral("1") : QStringLiteral("0"));
    return form.fields();
}

bool isClearPin(const std::optional<QString> &pin) {
    return pin && !pin->isEmpty() && !isPinHash(*pin);
}

} // namespace user_bloc_detail

UserBloc::UserBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_userBox(lookUpBox<User>(QStringLiteral("userBox")))
    , m_companyBox(lookUpBox<Company>(QStringLiteral("companyBox"))) {}

UserBloc::TypedSecrets &UserBloc::typedSecretsOf(const std::shared_ptr<User> &user) {
    std::erase_if(m_typed, [](const TypedSecrets &typed) { return typed.user.expired(); });
    for (TypedSecrets &typed : m_typed)
        if (typed.user.lock() == user)
            return typed;
    m_typed.push_back({user, std::nullopt, std::nullopt});
    return m_typed.back();
}

UserBloc::TypedSecrets UserBloc::typedSecretsFor(const std::shared_ptr<User> &user) const {
    for (const TypedSecrets &typed : m_typed)
        if (typed.user.lock() == user)
            return typed;
    return {};
}

bool UserBloc::hasUnsentPin(const std::shared_ptr<User> &user) const {
    return typedSecretsFor(user).pin.has_value();
}

void UserBloc::forgetSentSecrets(const std::shared_ptr<User> &user, const TypedSecrets &sent) {
    for (auto it = m_typed.begin(); it != m_typed.end(); ++it) {
        if (it->user.lock() != user)
            continue;
        // A secret typed again while this write was under way is newer: it stays for the next one.
        if (it->password == sent.password)
            it->password.reset();
        if (it->pin == sent.pin)
            it->pin.reset();
        if (!it->password && !it->pin)
            m_typed.erase(it);
        return;
    }
}

QCoro::Task<> UserBloc::createUser(std::shared_ptr<User> user) {
    try {
        user->password.reset();
        // The user is stored at once; a PIN to derive joins it when its hash is ready (until then
        // the user has none, so no PIN signs in as them).
        std::optional<QString> received = std::exchange(user->receivedPin, std::nullopt);
        if (!received && user_bloc_detail::isClearPin(user->pin))
            received = user->pin;
        if (received)
            user->pin = received->isEmpty() ? received : std::nullopt;
        m_userBox.add(user);
        if (received)
            m_pins.startTakingPin(user, std::move(received), user->updatedAt);
    } catch (...) {
        logFailure(QStringLiteral("Error creating user: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<std::shared_ptr<User>> UserBloc::createAndRetreiveUser() {
    try {
        auto user = std::make_shared<User>();
        user->guid = newGuid();
        user->cguid = currentCompanyGuid(m_companyBox);
        user->live = true;
        m_userBox.add(user);
        logEvent(QStringLiteral("user_created"));
        co_return user;
    } catch (...) {
        logFailure(QStringLiteral("Error creating user: "), std::current_exception());
        throw;
    }
}

QCoro::Task<> UserBloc::updateUser(std::shared_ptr<User> user, std::optional<QString> email,
                                   std::optional<QString> fname, std::optional<QString> sname,
                                   std::optional<bool> live, QString password, std::optional<QString> pin) {
    try {
        user->fname = std::move(fname);
        user->sname = std::move(sname);
        user->email = std::move(email);
        user->live = live;
        // The password itself is never kept in the record; the back end keeps its own.
        user->password.reset();
        if (!password.isEmpty())
            typedSecretsOf(user).password = std::move(password);
        if (pin && !pin->isEmpty()) {
            const std::optional<QString> stored = co_await m_pins.storedFormOf(pin, user->pin);
            user->pin = stored;
            // The stored hash is this till's now, no longer that of the back end's record.
            user->updatedAt = storeNow();
            typedSecretsOf(user).pin = std::move(pin);
        }
        user->createdAt = storeNow();
        startSave(user);
        logEvent(QStringLiteral("user_updated"));
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error updating user: "), std::current_exception());
    }
}

QCoro::Task<> UserBloc::logoutUser(std::shared_ptr<User> user) {
    try {
        user->isSignedIn = false;
        startSave(user);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error signing user out: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> UserBloc::updateUserImage(QString imagePath, std::shared_ptr<User> user) {
    try {
        user->imagePath = std::move(imagePath);
        user->updatedAt = storeNow();
        startSave(user);
    } catch (...) {
        logFailure(QStringLiteral("Error updating user: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> UserBloc::updateUserFromDB(std::shared_ptr<User> user, std::optional<QString> email,
                                         std::optional<QString> fname, std::optional<QString> sname,
                                         std::optional<bool> live, std::optional<QString> pin,
                                         std::optional<QDateTime> updatedAt) {
    try {
        user->fname = std::move(fname);
        user->sname = std::move(sname);
        user->email = std::move(email);
        user->live = live;
        user->createdAt = storeNow();
        // An unchanged PIN keeps its stored hash without a new derivation; a changed one is
        // derived beside what follows and stored when ready. A PIN typed here whose write has not
        // been accepted yet is newer than the back end's: it stays.
        if (!hasUnsentPin(user))
            m_pins.startTakingPin(user, std::move(pin), std::move(updatedAt));
        startSave(user);
    } catch (...) {
        logFailure(QStringLiteral("Error updating user: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> UserBloc::sendUser(bool create, std::shared_ptr<User> user) {
    // Typed secrets are kept (in memory only) until a write that carries them is accepted, so a
    // failed write's retry still sends them.
    const TypedSecrets typed = typedSecretsFor(user);
    const FormFields form = user_bloc_detail::userForm(*user, typed.password, typed.pin);
    BackEndAnswer answer;
    if (create)
        answer = co_await sendCreate(user_bloc_detail::kUsersPath, form);
    else
        answer = co_await sendUpdate(user_bloc_detail::kUsersPath, form);
    if (answer.success)
        forgetSentSecrets(user, typed);
    if (create && answer.success)
        co_await updateUserSync(user);
}

QCoro::Task<> UserBloc::insertUserTransporter(std::shared_ptr<User> user) {
    co_await sendUser(true, std::move(user));
}

QCoro::Task<> UserBloc::updateUserTransporter(std::shared_ptr<User> user) {
    co_await sendUser(false, std::move(user));
}

QCoro::Task<> UserBloc::updateUserSync(std::shared_ptr<User> user) {
    const QString prefix = QStringLiteral("Error updating user after cloud sync: ");
    co_await markSynced<SyncMarking::flagsOnly>(user, prefix);
}

QCoro::Task<> UserBloc::deleteUserTransporter(std::shared_ptr<User> user) {
    FormBuilder form;
    form.add(QStringLiteral("guid"), user->guid);
    const FormFields &fields = form.fields();
    co_await sendDelete(user_bloc_detail::kUsersPath, fields, DeleteSuccess::upTo299);
}

QCoro::Task<> UserBloc::shareSupportLoginTransporter() {
    const std::shared_ptr<User> user = currentUser(m_userBox);
    FormBuilder form;
    form.add(QStringLiteral("cguid"), user->cguid);
    const QString path = QStringLiteral("/support_login");
    const FormFields &fields = form.fields();
    const BackEndAnswer answer = co_await sendCreate(path, fields);
    if (answer.success)
        toasts().showSuccessToast(
            QStringLiteral("Sign-in details have been securely shared with Vantro Support."),
            QStringLiteral("Temporary Access Shared Successfully"));
}

} // namespace vantro
