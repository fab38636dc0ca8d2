// A staff user of the company. Stored in userBox under type number 1.
//
// The till keeps no password and no clear PIN: the JSON reader drops "password" and the box reader
// drops what older files still hold in its field. A PIN is kept only as its salted hash
// (pin_hash.h); the hash is derived off the UI thread by UserPins (user_pins.h), which also
// replaces the clear PINs of older files.
#pragma once

#include "models/record.h"

namespace vantro {

struct UserFields {
    OptionalInteger id{};
    OptionalText guid{};
    OptionalText cguid{};
    OptionalText fname{};
    OptionalText sname{};
    OptionalText email{};    // the user name of a password sign-in
    OptionalText password{}; // never read from the back end or from a box file
    std::optional<bool> live{};        // sent to the back end as "1" or "0"
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    OptionalText imagePath{};
    std::optional<bool> isSignedIn{}; // the till's current user
    bool isUploaded = false;
    bool isSynced = false;
    OptionalText pin{}; // hash form; an older file's clear PIN until UserPins upgrades it
    bool technician = false;      // set only by sign-in, from its own answer

    bool operator==(const UserFields &) const = default;
};

struct User : db::BoxObject, UserFields {
    using Fields = UserFields;

    User() = default;
    explicit User(UserFields fields)
        : UserFields(std::move(fields)) {}

    static std::span<const RecordField<User>> table();

    // Reads one user of the back end: both sync flags true, technician false, imagePath none, no
    // password and no pin; "login_pin" goes to receivedPin.
    static std::shared_ptr<User> fromJson(const Json &json);
    // Every field under its own name, except password and pin, which never leave the record.
    Json toJson() const;

    // Whether an entered PIN matches this user's PIN (hashed or, from an older file, clear). It
    // derives a hash: off the UI thread only.
    bool checkPin(const QString &entered) const;

    // The clear PIN of a user read from the back end, until UserPins turns it into pin. Never
    // stored, compared or written out.
    std::optional<QString> receivedPin;
};

class UserAdapter final : public RecordAdapter<User, 1> {};

} // namespace vantro
