// The build flavour and the back-end address every request starts from.
//
// The flavour is one process-wide value, empty at start; the entry routine sets it once. The base
// address is worked out afresh for every request: the QA or production origin by flavour, or the
// origin in VANTRO_BACKEND_URL when that is set (tests and the demo point it at 127.0.0.1).
#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

class QUrl;

namespace vantro {

enum class Flavor { qa, production };

// "Flavor.qa" or "Flavor.production".
QString flavorText(Flavor flavor);

std::optional<Flavor> currentFlavor();
void setCurrentFlavor(std::optional<Flavor> flavor);

// The environment variable that replaces the flavour's origin.
inline constexpr const char *kBackendUrlVariable = "VANTRO_BACKEND_URL";

// The origin of the back end for the current flavour, without a trailing "/". Throws NetworkError
// when the origin is not HTTPS and its host is not a loopback address, so that nothing (records,
// form fields) ever goes over plain HTTP beyond this machine.
QString baseAddress();

// Whether a back-end origin may be used: HTTPS, or any scheme of http/https on a loopback host.
bool isAcceptableBackendUrl(const QUrl &url);

using QueryPairs = QList<std::pair<QString, QString>>;

// Base address + path (beginning with "/") + the query, each value percent-encoded as a URL query
// component (a blank is %20), so that a value can never add or change a key.
QString backendAddress(const QString &path, const QueryPairs &query = {});

// The query part alone, without "?": key=value pairs joined by "&".
QString encodeQuery(const QueryPairs &query);

} // namespace vantro
