// Where PINs from the back end meet the users stored on the till.
//
// Deriving a PIN hash takes about 0.2 s, so UserPins never derives one on the UI thread: the
// derivation runs on a pool thread and its result is applied when the awaiting coroutine resumes on
// the event loop. A fetch that brings a user's PIN again costs nothing: for every hash it derived,
// UserPins keeps a keyed digest of the PIN behind it, under a key drawn for this run. The digests
// are held in memory only and are written nowhere; after a restart the first fetch derives afresh.
//
// One UserPins lives for the run (the user store owns it); records handed to it must stay alive
// until its task finishes.
#pragma once

#include "db/box.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QThreadPool;

namespace vantro {

struct User;

class UserPins {
public:
    // Turns a clear PIN into its stored form (pin_hash.h); runs on a pool thread.
    using Derive = std::function<QString(const QString &pin)>;

    // Derives with hashPin at the given cost, on the global thread pool unless another is given.
    explicit UserPins(int cost = -1, QThreadPool *pool = nullptr);
    UserPins(Derive derive, QThreadPool *pool);
    ~UserPins();
    UserPins(const UserPins &) = delete;
    UserPins &operator=(const UserPins &) = delete;

    // The stored form of a PIN received from the back end, for a user whose stored form is stored:
    // none and the empty text (no PIN) stay as they are; the stored hash is kept when it is known
    // to be this very PIN's; otherwise a fresh hash is derived.
    QCoro::Task<std::optional<QString>> storedFormOf(std::optional<QString> received,
                                                     std::optional<QString> stored);

    // A fetched user meets its stored record: the fetched PIN becomes the stored record's pin, or
    // the fetched record's own when the user is new to the till (stored null). Saving is the
    // caller's.
    QCoro::Task<> takeFetchedPin(std::shared_ptr<User> fetched, std::shared_ptr<User> stored);

    // Replaces the clear PINs that older files hold by their hashes and saves each user so
    // changed. Returns how many were replaced.
    QCoro::Task<int> upgradeClearPins(db::Box<User> box);

    // Derivations started so far.
    int derivations() const { return m_derivations; }

private:
    QCoro::Task<QString> derive(QString pin);
    QByteArray digestOf(const QString &pin) const;
    bool knownAs(const QString &storedHash, const QString &pin) const;

    Derive m_derive;
    QThreadPool *m_pool;
    QByteArray m_key;
    QHash<QString, QByteArray> m_digests; // stored hash -> keyed digest of its PIN
    int m_derivations = 0;
};

} // namespace vantro
