/*
 * Turns PINs into stored text and checks entered PINs against it. hashPin draws a salt, derives a
 * key and joins scheme, cost, salt and hash into one string; checkPin takes that string apart with
 * parse, derives again from the entered PIN with the stored salt and cost, and compares through
 * sameSecret. Stored text without a known scheme prefix is compared as a clear PIN.
 * firstMatchingPin spreads checkPin over a list of stored values.
 */
#include "models/pin_hash.h"

#include "platform/errors.h"
#include "platform/shares.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <vector>

namespace vantro {

namespace {

const QString kScrypt = QStringLiteral("scrypt");
const QString kPbkdf2 = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr quint64 kScryptBlockSize = 8;
constexpr quint64 kScryptParallelism = 1;
// Stored costs beyond these are not ours; refusing them keeps a damaged file from stalling a check
// or asking for gigabytes.
constexpr int kMaxIterations = 10'000'000;
// 2^18 = 262,144, which at block size 8 means 128 * 8 * 262,144 bytes = 256 MiB for one
// derivation.
constexpr qint64 kMaxScryptCost = qint64(1) << 18;

QByteArray derivePbkdf2(const QString &pin, const QByteArray &salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, pin.toUtf8(), salt, iterations,
                                              kHashBytes);
}

// None when the derivation fails (it asks for more memory than there is).
QByteArray deriveScrypt(const QString &pin, const QByteArray &salt, quint64 cost) {
    const QByteArray secret = pin.toUtf8();
    QByteArray key(kHashBytes, Qt::Uninitialized);
    // The memory scrypt needs, and some to spare.
    const quint64 memory = 128 * kScryptBlockSize * cost * 2 + (1 << 20);
    // OpenSSL refuses a derivation above the limit it is given, and its default of 32 MiB is too
    // small for N = 65,536, which needs 64 MiB. The limit passed for that N is 2 * 64 + 1 = 129
    // MiB.
    const int ok = EVP_PBE_scrypt(secret.constData(), size_t(secret.size()),
                                  reinterpret_cast<const unsigned char *>(salt.constData()),
                                  size_t(salt.size()), cost, kScryptBlockSize, kScryptParallelism, memory,
                                  reinterpret_cast<unsigned char *>(key.data()), size_t(key.size()));
    // The derivation runs on pool threads that live on after it: OpenSSL's state for this thread
    // goes now rather than whenever (or, at the program's end, never) the thread ends.
    OPENSSL_thread_stop();
    // An empty array is the failure signal: hashPin throws on it and checkPin counts it as no
    // match.
    return ok == 1 ? key : QByteArray();
}

QByteArray randomSalt() {
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return salt;
}

// '$' occurs in neither base64, a decimal number nor the scheme names, so parse can split on it
// and expect exactly four parts.
QString stored(const QString &scheme, qint64 cost, const QByteArray &salt, const QByteArray &hash) {
    return scheme + QLatin1Char('$') + QString::number(cost) + QLatin1Char('$') +
           QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(hash.toBase64());
}

struct ParsedHash {
    bool scrypt = false;
    qint64 cost = 0; // iterations, or scrypt's N
    QByteArray salt;
    QByteArray hash;
};

// Fills out step by step, so its contents count only when true is returned.
bool parse(const QString &stored, ParsedHash &out) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || (parts[0] != kScrypt && parts[0] != kPbkdf2))
        return false;
    out.scrypt = parts[0] == kScrypt;
    bool ok = false;
    out.cost = parts[1].toLongLong(&ok);
    if (!ok)
        return false;
    // scrypt takes only powers of two: 8 & 7 is 0 and passes, 6 & 5 is 4 and is refused. The upper
    // bounds also let checkPin narrow an iteration count to int without loss.
    if (out.scrypt ? out.cost < 2 || out.cost > kMaxScryptCost || (out.cost & (out.cost - 1)) != 0
                   : out.cost < 1 || out.cost > kMaxIterations)
        return false;
    const auto salt =
        QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash =
        QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() != kHashBytes)
        return false;
    out.salt = salt.decoded;
    out.hash = hash.decoded;
    return true;
}

} // namespace

bool sameSecret(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size())
        return false;
    // Differences are gathered over the whole length with no early exit. Only unequal sizes return
    // at once, and checkPin passes 32 bytes on both sides.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QString hashPin(const QString &pin, int cost) {
    // Doubles while the next power still fits: a cost of 100 gives 2, 4, ... 64 and stops, as 128
    // is too much. A cost below 4, even a negative one, gives 2. The stored string holds n, not
    // the cost asked for, so that a check repeats the same derivation.
    qint64 n = 2;
    while (n * 2 <= qint64(cost) && n * 2 <= kMaxScryptCost)
        n *= 2;
    const QByteArray salt = randomSalt();
    const QByteArray hash = deriveScrypt(pin, salt, quint64(n));
    if (hash.isEmpty())
        throw Error(QStringLiteral("The PIN could not be hashed."));
    return stored(kScrypt, n, salt, hash);
}

// The iteration count is stored as given; parse accepts only 1 to 10,000,000, so a value outside
// that range would never check.
QString hashPinPbkdf2(const QString &pin, int iterations) {
    const QByteArray salt = randomSalt();
    return stored(kPbkdf2, iterations, salt, derivePbkdf2(pin, salt, iterations));
}

// Looks at the prefix alone: a damaged "scrypt$abc" still counts as a hash.
bool isPinHash(const QString &stored) {
    return stored.startsWith(kScrypt + QLatin1Char('$')) || stored.startsWith(kPbkdf2 + QLatin1Char('$'));
}

// Empty means no PIN, so there is nothing to replace. Any scrypt value counts as present whatever
// its N, so a change of kPinHashCost alone replaces nothing.
bool pinNeedsRehash(const QString &stored) {
    return !stored.isEmpty() && !stored.startsWith(kScrypt + QLatin1Char('$'));
}

bool checkPin(const QString &entered, const QString &stored) {
    if (stored.isEmpty())
        return false;
    // A value with a hash prefix that parse refuses must end here: falling through to the clear
    // comparison would let the stored text itself pass as the PIN.
    if (isPinHash(stored)) {
        ParsedHash parsed;
        if (!parse(stored, parsed))
            return false;
        const QByteArray derived = parsed.scrypt ? deriveScrypt(entered, parsed.salt, quint64(parsed.cost))
                                                 : derivePbkdf2(entered, parsed.salt, int(parsed.cost));
        return !derived.isEmpty() && sameSecret(derived, parsed.hash);
    }
    // A clear value of an earlier version: compare digests so the time says nothing about the length
    // or the first differing character.
    const auto digest = [](const QString &text) {
        return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    };
    return sameSecret(digest(entered), digest(stored));
}

qsizetype firstMatchingPin(const QString &entered, const QList<QString> &stored) {
    if (stored.isEmpty())
        return -1;
    constexpr qsizetype kMostSideBySide = 4;
    const qsizetype shares = std::min(stored.size(), kMostSideBySide);
    std::vector<char> matches(std::size_t(stored.size()), 0);
    // Each share steps through the list by the number of shares: with six values and four shares,
    // share 0 checks 0 and 4, share 1 checks 1 and 5, and the others one each. Every slot is a
    // char of its own, so threads write without a lock; the packed bits of std::vector<bool> would
    // not allow that.
    runShares(std::size_t(shares), [&](std::size_t share) {
        for (qsizetype i = qsizetype(share); i < stored.size(); i += shares)
            matches[std::size_t(i)] = checkPin(entered, stored[i]) ? 1 : 0;
    });
    // Searching after the shares have run gives the lowest matching index, whichever check
    // finished first.
    const auto found = std::find(matches.begin(), matches.end(), 1);
    return found == matches.end() ? -1 : qsizetype(found - matches.begin());
}

} // namespace vantro
