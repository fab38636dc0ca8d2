// The company's staff users. Sign-in stores the signed-in user, the user editors make, change and
// send users, sign-out signs the user out, and the synchronisation brings the company's users.
//
// Secrets: the till keeps no password and a PIN only as its salted hash, derived off the UI thread
// by the store's UserPins. A password or PIN typed into an editor is held in memory, and sent with
// every write of that user (insertUserTransporter or updateUserTransporter), until the back end
// accepts one that carries it; once accepted, writes leave the "password" and "login_pin" keys
// out, which the back end reads as "unchanged". While a typed PIN is unsent, a fetch keeps the
// till's PIN hash.
#pragma once

#include "blocs/bloc.h"
#include "models/company.h"
#include "models/user.h"
#include "models/user_pins.h"

#include <vector>

namespace vantro {

class UserBloc : public Bloc {
    Q_OBJECT
public:
    explicit UserBloc(const StoreServices &services);

    db::Box<User> userBox() const { return m_userBox; }
    // Where received PINs meet stored users (the users fetch, the start-up upgrade of clear PINs).
    UserPins &pins() { return m_pins; }

    // Adds a complete user (from sign-in or the users fetch); nobody is told. A password is
    // dropped first. A received or clear PIN is stored as its hash, derived off the UI thread
    // after the user is added (pins().settled() waits for it); until then the user has no PIN.
    // Failures are logged ("Error creating user: ").
    QCoro::Task<> createUser(std::shared_ptr<User> user);
    // A blank user of the signed-in company (new guid, cguid or "0000", live), added and returned;
    // "user_created" is logged and nobody is told. Failures are logged ("Error creating user: ")
    // and rethrown.
    QCoro::Task<std::shared_ptr<User>> createAndRetreiveUser();
    // Writes the editor's values and stamps createdAt. A non-empty password or PIN is a new one,
    // held for the user's writes until one is accepted; the PIN is also stored as its hash (and
    // updatedAt stamped: the hash is no longer that of the back end's record). An empty or missing
    // one keeps what the back end and the till have. Starts the save, logs "user_updated" and
    // notifies; the sync flags stay.
    QCoro::Task<> updateUser(std::shared_ptr<User> user, std::optional<QString> email,
                             std::optional<QString> fname, std::optional<QString> sname,
                             std::optional<bool> live, QString password,
                             std::optional<QString> pin = std::nullopt);
    // Signs the user out (nothing else changes), starts the save and notifies.
    QCoro::Task<> logoutUser(std::shared_ptr<User> user);
    // Sets the image path, stamps updatedAt and starts the save; nobody is told.
    QCoro::Task<> updateUserImage(QString imagePath, std::shared_ptr<User> user);
    // Overwrites the fetched names, e-mail and live, stamps createdAt and starts the save; the PIN
    // meets the received one (`updatedAt` is the fetched record's stamp) as
    // UserPins::startTakingPin says: none and the empty text as they are, the stored hash kept
    // when the records tell that it did not change, otherwise derived off the UI thread and stored
    // with the fetched stamp once ready, the old hash staying until then (pins().settled() waits
    // for it). No password is taken. Nobody is told. A PIN typed on this till and not yet accepted
    // by the back end is kept instead of the received one.
    QCoro::Task<> updateUserFromDB(std::shared_ptr<User> user, std::optional<QString> email,
                                   std::optional<QString> fname, std::optional<QString> sname,
                                   std::optional<bool> live, std::optional<QString> pin,
                                   std::optional<QDateTime> updatedAt = std::nullopt);

    // POST /users (an accepted create sets both flags) and PATCH /users (nothing changes locally).
    // No answer: fails to the caller.
    QCoro::Task<> insertUserTransporter(std::shared_ptr<User> user);
    QCoro::Task<> updateUserTransporter(std::shared_ptr<User> user);
    // Both flags set, createdAt kept, saved, listeners told.
    QCoro::Task<> updateUserSync(std::shared_ptr<User> user);
    // DELETE /users with the guid; any status up to 299 counts. The local record stays.
    QCoro::Task<> deleteUserTransporter(std::shared_ptr<User> user);
    // POST /support_login with the signed-in user's company; an accepted request shows the success
    // toast. Without a signed-in user it fails before any request (NoElementError).
    QCoro::Task<> shareSupportLoginTransporter();

private:
    struct TypedSecrets {
        std::weak_ptr<User> user;
        std::optional<QString> password;
        std::optional<QString> pin;
    };
    TypedSecrets &typedSecretsOf(const std::shared_ptr<User> &user);
    TypedSecrets typedSecretsFor(const std::shared_ptr<User> &user) const;
    bool hasUnsentPin(const std::shared_ptr<User> &user) const;
    void forgetSentSecrets(const std::shared_ptr<User> &user, const TypedSecrets &sent);
    QCoro::Task<> sendUser(bool create, std::shared_ptr<User> user);

    db::Box<User> m_userBox;
    db::Box<Company> m_companyBox;
    UserPins m_pins;
    std::vector<TypedSecrets> m_typed; // from an editor's save until a write carrying them is accepted
};

} // namespace vantro
