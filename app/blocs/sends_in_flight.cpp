#include "blocs/sends_in_flight.h"

#include "blocs/send_claim.h"
#include "platform/qt_waits.h"

#include <chrono>
#include <utility>

namespace vantro {

namespace sends_in_flight_detail {
// How often a waiting sender looks again; collisions are rare and short.
constexpr int kClaimPollMs = 10;
// The key of the claim lent to the send that is starting (lendClaim); it lives until the next
// claimForSend() on the thread, the send's own.
thread_local QString lentKey;
} // namespace sends_in_flight_detail

SendsInFlight::Claim::Claim(Claim &&other) noexcept
    : m_keys(std::move(other.m_keys))
    , m_key(std::move(other.m_key)) {
    other.m_key = QString();
}

SendsInFlight::Claim &SendsInFlight::Claim::operator=(Claim &&other) noexcept {
    if (this != &other) {
        release();
        m_keys = std::move(other.m_keys);
        m_key = std::move(other.m_key);
        other.m_key = QString();
    }
    return *this;
}

void SendsInFlight::Claim::release() {
    if (m_key.isNull())
        return;
    if (const std::shared_ptr<Keys> keys = m_keys.lock())
        keys->held.remove(m_key);
    m_key = QString();
}

SendsInFlight::SendsInFlight()
    : m_keys(std::make_shared<Keys>()) {}

SendsInFlight::Claim SendsInFlight::tryClaim(const QString &key) {
    if (m_keys->held.contains(key))
        return {};
    m_keys->held.insert(key);
    return Claim(m_keys, key);
}

QCoro::Task<SendsInFlight::Claim> SendsInFlight::claim(QString key) {
    // The set may go while this waits (the registry closing): then the claim holds nothing.
    const std::weak_ptr<Keys> keys = m_keys;
    for (;;) {
        const std::shared_ptr<Keys> alive = keys.lock();
        if (!alive)
            co_return Claim();
        if (!alive->held.contains(key)) {
            alive->held.insert(key);
            co_return Claim(keys, key);
        }
        co_await pauseFor(sends_in_flight_detail::kClaimPollMs);
    }
}

void lendClaim(const QString &key) {
    sends_in_flight_detail::lentKey = key;
}

QCoro::Task<SendClaim> claimForSend(SendsInFlight &sends, QString key) {
    const QString lent = std::exchange(sends_in_flight_detail::lentKey, QString());
    if (!lent.isNull() && lent == key && sends.contains(key))
        co_return SendClaim{};
    const bool waited = sends.contains(key);
    SendsInFlight::Claim claimed = co_await sends.claim(std::move(key));
    co_return SendClaim{std::move(claimed), waited};
}

} // namespace vantro
