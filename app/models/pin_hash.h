// Login PINs are kept only as salted slow hashes: a till is a shared machine and its box files are
// not enciphered. A PIN has four digits, so whoever reads a hash can try all 10,000 of them: every
// try must cost a lot. A stored value has the form
//   scrypt$<N>$<salt>$<hash>
// scrypt with cost N, block size 8 and parallelism 1 (128 * 8 * N bytes of memory a try, which
// graphics cards and special chips cannot spread over thousands of cores as they do a hash
// function), with the salt and the hash in base64. Earlier forms still check:
//   pbkdf2-sha256$<iterations>$<salt>$<hash>   PBKDF2 of HMAC-SHA-256
// and values written by the first versions hold the PIN in the clear. A check that passes against
// one of those is the time to store the PIN in the present form (pinNeedsRehash); clear PINs are
// also replaced at start-up.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vantro {

// scrypt's N for stored PINs: 64 MiB and about 0.2 s a try on a till (bench/pin_hash_bench.cpp
// measures it, and the time to try every PIN).
inline constexpr int kPinHashCost = 1 << 16;

// A fresh hash of a PIN with a random salt, so two hashes of one PIN differ. The cost is scrypt's N,
// rounded down to a power of two (at least 2); tests give a small one.
QString hashPin(const QString &pin, int cost = kPinHashCost);

// The same in the earlier PBKDF2 form, as tills of earlier versions stored it (for tests and the
// benchmark of what is being replaced).
QString hashPinPbkdf2(const QString &pin, int iterations);

// Compares two secrets in a time that does not depend on where they differ.
bool sameSecret(const QByteArray &a, const QByteArray &b);

// Whether a stored value is in a hash form (as opposed to an earlier version's clear PIN).
bool isPinHash(const QString &stored);

// Whether a stored value is in an earlier form (a PBKDF2 hash or a clear PIN) that the till
// replaces by the present form once it has the PIN.
bool pinNeedsRehash(const QString &stored);

// Whether an entered PIN matches a stored value, in any form; compares in constant time. An empty
// stored value matches nothing: it means that the user has no PIN.
bool checkPin(const QString &entered, const QString &stored);

// The first of the stored values that the entered PIN matches, or -1. The checks run side by side
// on up to four threads (this one among them), so a few users cost about as much as one. Slow:
// call it off the event loop.
qsizetype firstMatchingPin(const QString &entered, const QList<QString> &stored);

} // namespace vantro
