// The back-end half of the manager PIN check: whether the company's manager PIN list (GET
// /managerpins) holds a PIN. The list's PINs never reach this side in the clear: HttpUtility hands
// each one over as a keyed digest made for this one comparison, and nothing of it is kept or logged.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace vantro {

class StoreRegistry;

// Whether an entry of the list of the company of the location in use ("0000" when its cguid is
// empty) has exactly `pin` as its PIN. The empty PIN, and entries without a PIN, match nothing.
// Every entry is compared, in constant time. Errors of the request (and a till without a location
// in use) reach the caller.
QCoro::Task<bool> validateManagerPINAPI(StoreRegistry &registry, QString pin);

} // namespace vantro
