// Login PINs are kept only as salted PBKDF2 hashes: a till is a shared machine and its box files
// are not enciphered. A stored value has the form
//   pbkdf2-sha256$<iterations>$<salt>$<hash>
// with the salt and the hash in base64. Values written by earlier versions hold the PIN in the
// clear; they still check, and the user record replaces them with a hash when it is next saved.
#pragma once

#include <QByteArray>
#include <QString>

namespace vantro {

// One check costs about 20 ms on a till (bench/pin_hash_bench.cpp measures it).
inline constexpr int kPinHashIterations = 12000;

// A fresh hash of a PIN with a random salt, so two hashes of one PIN differ.
QString hashPin(const QString &pin, int iterations = kPinHashIterations);

// Compares two secrets in a time that does not depend on where they differ.
bool sameSecret(const QByteArray &a, const QByteArray &b);

// Whether a stored value is in hash form (as opposed to an earlier version's clear PIN).
bool isPinHash(const QString &stored);

// Whether an entered PIN matches a stored value, hashed or clear; compares in constant time.
// An empty stored value matches nothing: it means that the user has no PIN.
bool checkPin(const QString &entered, const QString &stored);

} // namespace vantro
