#include "models/user_pins.h"

#include "models/pin_hash.h"
#include "models/user.h"
#include "platform/errors.h"

#include <QCryptographicHash>
#include <QFuture>
#include <QMessageAuthenticationCode>
#include <QPromise>
#include <QRandomGenerator>
#include <QThreadPool>
#include <qcoro/qcorofuture.h>

namespace vantro {

namespace {

constexpr int kPinDigestKeyBytes = 32;

} // namespace

UserPins::UserPins(int cost, QThreadPool *pool)
    : UserPins([chosen = cost > 0 ? cost : kPinHashCost](const QString &pin) { return hashPin(pin, chosen); },
               pool) {}

UserPins::UserPins(Derive derive, QThreadPool *pool)
    : m_derive(std::move(derive))
    , m_pool(pool ? pool : QThreadPool::globalInstance())
    , m_key(kPinDigestKeyBytes, Qt::Uninitialized) {
    QRandomGenerator::system()->generate(m_key.begin(), m_key.end());
}

UserPins::~UserPins() = default;

QByteArray UserPins::digestOf(const QString &pin) const {
    return QMessageAuthenticationCode::hash(pin.toUtf8(), m_key, QCryptographicHash::Sha256);
}

bool UserPins::knownAs(const QString &storedHash, const QString &pin) const {
    const auto it = m_digests.constFind(storedHash);
    return it != m_digests.constEnd() && sameSecret(*it, digestOf(pin));
}

QCoro::Task<QString> UserPins::derive(QString pin) {
    ++m_derivations;
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    m_pool->start([promise, derive = m_derive, pin] {
        promise->addResult(derive(pin));
        promise->finish();
    });
    const QString hash = co_await future;
    m_digests.insert(hash, digestOf(pin));
    co_return hash;
}

QCoro::Task<std::optional<QString>> UserPins::storedFormOf(std::optional<QString> received,
                                                           std::optional<QString> stored) {
    if (!received || received->isEmpty())
        co_return received;
    if (stored && isPinHash(*stored) && knownAs(*stored, *received))
        co_return stored;
    const QString hash = co_await derive(*received);
    if (stored)
        m_digests.remove(*stored);
    co_return hash;
}

QCoro::Task<> UserPins::takeFetchedPin(std::shared_ptr<User> fetched, std::shared_ptr<User> stored) {
    const std::shared_ptr<User> target = stored ? stored : fetched;
    std::optional<QString> received = std::exchange(fetched->receivedPin, std::nullopt);
    target->pin = co_await storedFormOf(std::move(received), target->pin);
}

QCoro::Task<int> UserPins::upgradeClearPins(db::Box<User> box) {
    std::vector<std::pair<std::shared_ptr<User>, QString>> clear;
    for (const auto &user : box.values()) {
        if (user && user->pin && !user->pin->isEmpty() && !isPinHash(*user->pin))
            clear.emplace_back(user, *user->pin);
    }
    // All derivations start before the first is awaited, so they share the pool's threads.
    std::vector<QCoro::Task<QString>> hashes;
    hashes.reserve(clear.size());
    for (const auto &[user, pin] : clear)
        hashes.push_back(derive(pin));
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
