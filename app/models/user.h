// A staff user of the company. Stored in userBox under type number 1.
//
// The till keeps no password and no clear PIN: the reader drops "password", and a PIN is kept only
// as its salted hash (pin_hash.h). The password field keeps its number so that older files read.
#pragma once

#include "models/record.h"

namespace vantro {

struct UserFields {
    std::optional<qint64> id{};
    std::optional<QString> guid{};
    std::optional<QString> cguid{};
    std::optional<QString> fname{};
    std::optional<QString> sname{};
    std::optional<QString> email{};    // the user name of a password sign-in
    std::optional<QString> password{}; // never filled from the back end; older files may hold one
    std::optional<bool> live{};        // sent to the back end as "1" or "0"
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    std::optional<QString> imagePath{};
    std::optional<bool> isSignedIn{}; // the till's current user
    bool isUploaded = false;
    bool isSynced = false;
    std::optional<QString> pin{}; // hash form; an earlier version's clear PIN until the next save
    bool technician = false;      // set only by sign-in, from its own answer

    bool operator==(const UserFields &) const = default;
};

struct User : db::BoxObject, UserFields {
    User() = default;
    explicit User(UserFields fields)
        : UserFields(std::move(fields)) {}

    static std::span<const RecordField<User>> table();

    // Reads one user of the back end: both sync flags true, technician false, imagePath none, no
    // password, and "login_pin" kept as its hash.
    static std::shared_ptr<User> fromJson(const Json &json);
    // Every field under its own name, except password and pin, which never leave the record.
    Json toJson() const;

    // Keeps a newly entered PIN as its hash; the empty text (no PIN) is kept as it is.
    void setPin(const QString &clearPin);
    // Whether an entered PIN matches this user's PIN (hashed or, from an older file, clear).
    bool checkPin(const QString &entered) const;
    // Replaces a clear PIN of an earlier version by its hash; true when it changed the record.
    bool upgradePin();
    // Writes the user back in place, with a clear PIN replaced by its hash first.
    void save();
};

class UserAdapter final : public RecordAdapter<User, 1> {};

} // namespace vantro
