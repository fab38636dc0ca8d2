// How a store's send of a record that the upload passes also send takes its place in the
// registry's set of sends in flight (see SendsInFlight): every create and update of such a record
// claims it first, whoever starts it. One started by the holder of the record's claim (a pass, the
// sale completion) goes under that claim: the holder lends it just before it starts the send.
// Any other send waits for the one under way.
#pragma once

#include "blocs/sends_in_flight.h"
#include "blocs/store_registry.h"
#include "db/box.h"

#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantro {

// The holder of the record's claim starts the record's send now: that send's claimForSend() takes
// the lent claim instead of waiting for it. Called just before the send starts; the next
// claimForSend() on this thread, which the send makes before it first waits, ends the lending.
void lendClaim(const QString &key);

struct SendClaim {
    SendsInFlight::Claim claim; // empty when the send goes under a lent claim
    bool waited = false;        // another send was under way, which may have sent the record
};
// The record's claim as SendsInFlight::claim() gives it, unless it was lent to this send.
QCoro::Task<SendClaim> claimForSend(SendsInFlight &sends, QString key);

enum class SendOf { create, update };

// What a create or update of a stored record does first; `boxName` as the upload passes name the
// box. None when the send is not to go: a create whose record the send it waited for made at the
// back end (its stored copy is synced; the record takes its flags). An update goes after a wait all
// the same: it carries the latest values.
template <class R>
QCoro::Task<std::optional<SendsInFlight::Claim>>
claimSend(StoreRegistry *registry, QString boxName, db::Box<R> box, std::shared_ptr<R> record, SendOf kind) {
    if (!registry)
        co_return SendsInFlight::Claim();
    SendsInFlight &inFlight = registry->sendsInFlight();
    auto key = inFlightKey(boxName, *record);
    SendClaim taken = co_await claimForSend(inFlight, std::move(key));
    if (taken.waited && kind == SendOf::create && record->key()) {
        std::shared_ptr<R> stored;
        try {
            stored = box.get(*record->key());
        } catch (...) {
            // Gone from the box: nothing tells that it was sent.
        }
        if (stored && stored->isSynced == true) {
            record->isSynced = stored->isSynced;
            record->isUploaded = stored->isUploaded;
            if constexpr (requires { record->createdAt; })
                record->createdAt = stored->createdAt;
            co_return std::nullopt;
        }
    }
    co_return std::move(taken.claim);
}

} // namespace vantro
