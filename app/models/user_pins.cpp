#include "models/user_pins.h"

#include "models/pin_hash.h"
#include "models/user.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/uncaught.h"

#include <QCryptographicHash>
#include <QFuture>
#include <QMessageAuthenticationCode>
#include <QPromise>
#include <QRandomGenerator>
#include <qcoro/qcorofuture.h>

namespace vantro {

namespace {

constexpr int kPinDigestKeyBytes = 32;

QFuture<void> readyFuture() {
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

} // namespace

struct UserPins::State {
    // A derivation started by startTakingPin that is still to be applied.
    struct Pending {
        quint64 generation = 0;
        QByteArray digest; // keyed digest of the PIN being derived
        std::optional<QDateTime> stamp;
        std::optional<QString> pinBefore; // the user's pin when it started
        QFuture<void> done;
    };

    QByteArray digestOf(const QString &pin) const {
        return QMessageAuthenticationCode::hash(pin.toUtf8(), key, QCryptographicHash::Sha256);
    }
    bool knownAs(const QString &storedHash, const QString &pin) const {
        const auto it = digests.constFind(storedHash);
        return it != digests.constEnd() && sameSecret(*it, digestOf(pin));
    }

    bool alive = true;
    QByteArray key;
    QHash<QString, QByteArray> digests; // stored hash -> keyed digest of its PIN
    int derivations = 0;
    quint64 lastGeneration = 0;
    QHash<const User *, Pending> pending; // the latest derivation of each user, while under way
    QList<QFuture<void>> running;         // every derivation of startTakingPin not yet ended
};

UserPins::UserPins(int cost, QThreadPool *pool)
    : UserPins([chosen = cost > 0 ? cost : kPinHashCost](const QString &pin) { return hashPin(pin, chosen); },
               pool) {}

UserPins::UserPins(Derive derive, QThreadPool *pool)
    : m_derive(std::move(derive))
    , m_pool(pool)
    , m_state(std::make_shared<State>()) {
    m_state->key = QByteArray(kPinDigestKeyBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(m_state->key.begin(), m_state->key.end());
}

UserPins::~UserPins() {
    m_state->alive = false;
}

int UserPins::derivations() const {
    return m_state->derivations;
}

QFuture<QString> UserPins::startDeriving(const QString &pin, PinWork kind) {
    ++m_state->derivations;
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    startPinWork(
        [promise, derive = m_derive, pin] {
            QString hash;
            try {
                hash = derive(pin);
            } catch (...) {
                // No hash: the PIN is not taken, and the user keeps the one it has.
            }
            promise->addResult(hash);
            promise->finish();
        },
        kind, m_pool);
    return future;
}

QCoro::Task<QString> UserPins::derive(QString pin, PinWork kind) {
    const std::shared_ptr<State> state = m_state;
    const QString hash = co_await startDeriving(pin, kind);
    state->digests.insert(hash, state->digestOf(pin));
    co_return hash;
}

QCoro::Task<std::optional<QString>> UserPins::storedFormOf(std::optional<QString> received,
                                                           std::optional<QString> stored) {
    if (!received || received->isEmpty())
        co_return received;
    if (stored && isPinHash(*stored) && m_state->knownAs(*stored, *received))
        co_return stored;
    const std::shared_ptr<State> state = m_state;
    // Someone waits for it (an editor's save, a manager's PIN): it goes ahead of those queued.
    const QString hash = co_await derive(*received, PinWork::awaited);
    if (stored)
        state->digests.remove(*stored);
    co_return hash;
}

QFuture<void> UserPins::startTakingPin(std::shared_ptr<User> user, std::optional<QString> received,
                                       std::optional<QDateTime> stamp) {
    State &state = *m_state;
    state.running.removeIf([](const QFuture<void> &done) { return done.isFinished(); });
    // Whatever is settled here is newer than a derivation under way for the user: that one goes.
    if (!received || received->isEmpty()) {
        state.pending.remove(user.get());
        user->pin = std::move(received);
        user->updatedAt = stamp;
        return readyFuture();
    }
    const bool storedHash = user->pin && isPinHash(*user->pin);
    if (storedHash && stamp && user->updatedAt == stamp) {
        state.pending.remove(user.get());
        return readyFuture();
    }
    if (storedHash && state.knownAs(*user->pin, *received)) {
        state.pending.remove(user.get());
        user->updatedAt = stamp;
        return readyFuture();
    }
    const QByteArray digest = state.digestOf(*received);
    const auto under = state.pending.find(user.get());
    if (under != state.pending.end() && sameSecret(under->digest, digest) && under->pinBefore == user->pin) {
        under->stamp = stamp;
        return under->done;
    }
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> settledOne = done->future();
    const quint64 generation = ++state.lastGeneration;
    state.pending.insert(user.get(), State::Pending{generation, digest, stamp, user->pin, done->future()});
    state.running.append(done->future());
    QFuture<QString> hash = startDeriving(*received, PinWork::background);
    fireAndForget(applyWhenDerived(m_state, std::move(user), *std::move(received), std::move(hash), generation,
                                   std::move(done)));
    return settledOne;
}

QCoro::Task<> UserPins::applyWhenDerived(std::shared_ptr<State> state, std::shared_ptr<User> user,
                                         QString received, QFuture<QString> hash, quint64 generation,
                                         std::shared_ptr<QPromise<void>> done) {
    // Finished however this ends, so that whoever waits for it goes on.
    const std::unique_ptr<QPromise<void>, void (*)(QPromise<void> *)> finish(done.get(),
                                                                             [](QPromise<void> *p) { p->finish(); });
    const QString derived = co_await hash;
    if (!state->alive)
        co_return;
    const auto it = state->pending.find(user.get());
    if (it == state->pending.end() || it->generation != generation)
        co_return; // superseded, or settled otherwise meanwhile
    const State::Pending pending = *it;
    state->pending.erase(it);
    if (derived.isEmpty()) {
        debugLog(QStringLiteral("A PIN could not be derived: the user keeps the PIN it had"));
        co_return;
    }
    if (user->pin != pending.pinBefore)
        co_return; // changed meanwhile (an editor's PIN): that one is newer
    state->digests.insert(derived, state->digestOf(received));
    const std::optional<QString> before = user->pin;
    const std::optional<QDateTime> stampBefore = user->updatedAt;
    // The hash and the stamp of the fetch it belongs to are stored together.
    user->pin = derived;
    user->updatedAt = pending.stamp;
    if (before)
        state->digests.remove(*before);
    if (!user->isInBox())
        co_return;
    try {
        user->save();
    } catch (...) {
        // The box has undone the write; the user keeps the PIN it had until the next fetch.
        user->pin = before;
        user->updatedAt = stampBefore;
        debugLog(QStringLiteral("Error storing a user's PIN: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> UserPins::takeFetchedPin(std::shared_ptr<User> fetched, std::shared_ptr<User> stored) {
    const std::shared_ptr<User> target = stored ? stored : fetched;
    std::optional<QString> received = std::exchange(fetched->receivedPin, std::nullopt);
    co_await startTakingPin(target, std::move(received), fetched->updatedAt);
}

QCoro::Task<> UserPins::settled() {
    const std::shared_ptr<State> state = m_state;
    for (;;) {
        state->running.removeIf([](const QFuture<void> &done) { return done.isFinished(); });
        if (state->running.isEmpty())
            co_return;
        QFuture<void> next = state->running.front();
        co_await next;
    }
}

QCoro::Task<int> UserPins::upgradeClearPins(db::Box<User> box) {
    std::vector<std::pair<std::shared_ptr<User>, QString>> clear;
    for (const auto &user : box.values()) {
        if (user && user->pin && !user->pin->isEmpty() && !isPinHash(*user->pin))
            clear.emplace_back(user, *user->pin);
    }
    // All derivations are queued before the first is awaited; the pool takes them in turn.
    std::vector<QCoro::Task<QString>> hashes;
    hashes.reserve(clear.size());
    for (const auto &[user, pin] : clear)
        hashes.push_back(derive(pin, PinWork::background));
    int upgraded = 0;
    std::exception_ptr failure;
    for (size_t i = 0; i < clear.size(); ++i) {
        const QString hash = co_await std::move(hashes[i]);
        User &user = *clear[i].first;
        // A PIN changed or a user removed meanwhile keeps what happened to it.
        if (user.pin != clear[i].second || !user.isInBox())
            continue;
        try {
            user.pin = hash;
            user.save();
            ++upgraded;
        } catch (const Error &) {
            // The box has undone the write; the user keeps the clear PIN until the next start.
            user.pin = clear[i].second;
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return upgraded;
}

} // namespace vantro
