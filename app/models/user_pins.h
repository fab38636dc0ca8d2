// Where PINs from the back end meet the users stored on the till.
//
// Deriving a PIN hash takes about 0.2 s, so UserPins never derives one on the UI thread: the
// derivation runs on the PIN pool (pin_pool.h), in turn, and its result is applied on the event
// loop. A fetch that brings
// a user's PIN again costs nothing, known in two ways:
//   - from the records: the fetched user's change stamp (updated_at) equals the stored user's and
//     the stored PIN is a hash. The stored stamp is the one of the fetch whose PIN the hash was
//     derived from: it is written together with the hash, never before it.
//   - within a run: for every hash it derived, UserPins keeps a keyed digest of the PIN behind it,
//     under a key drawn for this run. The digests are held in memory only and written nowhere.
// Nothing is weakened for it: the stored form stays the slow hash.
//
// One UserPins lives for the run (the user store owns it); records handed to an awaited task must
// stay alive until it finishes. Derivations it started by itself (startTakingPin) hold their
// records, and are dropped unapplied when the UserPins goes first.
#pragma once

#include "db/box.h"
#include "models/pin_pool.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QPromise>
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

    // Derives with hashPin at the given cost, on the PIN pool unless another pool is given.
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

    // A PIN received from the back end for a user of the till (stored, or new and about to be),
    // with the change stamp of the record it came in. Settled at once where nothing needs deriving:
    // none and the empty text become the user's pin as they are; the stored hash stays when the
    // records tell that it is this PIN's (`stamp` equals the user's updatedAt and its pin is a
    // hash) or when this run derived it from this very PIN. Otherwise the derivation starts on the
    // pool and the call returns: until the new hash is ready the user keeps the pin it has (the
    // old hash stays valid, a new user has none, so no other PIN signs in meanwhile); then the hash
    // and `stamp` become its pin and updatedAt, and a user in its box is saved. A derivation is
    // dropped when the user's pin changed meanwhile (an editor's PIN is newer) or a later call for
    // the same user superseded it. The future finishes once this call's PIN is settled.
    QFuture<void> startTakingPin(std::shared_ptr<User> user, std::optional<QString> received,
                                 std::optional<QDateTime> stamp);

    // A fetched user meets its stored record: the fetched PIN (with the fetched record's stamp)
    // becomes the stored record's pin, or the fetched record's own when the user is new to the till
    // (stored null), as startTakingPin says; returns once it is settled. Saving a user not yet in
    // its box is the caller's.
    QCoro::Task<> takeFetchedPin(std::shared_ptr<User> fetched, std::shared_ptr<User> stored);

    // Returns once every derivation that startTakingPin started has ended.
    QCoro::Task<> settled();

    // Replaces the clear PINs that older files hold by their hashes and saves each user so
    // changed. Returns how many were replaced.
    QCoro::Task<int> upgradeClearPins(db::Box<User> box);

    // Derivations started so far.
    int derivations() const;

private:
    struct State;
    QFuture<QString> startDeriving(const QString &pin, PinWork kind);
    QCoro::Task<QString> derive(QString pin, PinWork kind);
    static QCoro::Task<> applyWhenDerived(std::shared_ptr<State> state, std::shared_ptr<User> user,
                                          QString received, QFuture<QString> hash, quint64 generation,
                                          std::shared_ptr<QPromise<void>> done);

    Derive m_derive;
    QThreadPool *m_pool; // null: the PIN pool
    std::shared_ptr<State> m_state;
};

} // namespace vantro
