/*
 * Keeps the process-wide flavour and builds request addresses from it. backendAddress() asks
 * baseAddress() for the origin on each call, so a changed flavour or environment variable takes
 * effect at the next request. The origin is checked before a path or query is joined to it, and a
 * refused one throws instead of yielding an address.
 */
#include "net/flavor.h"

#include "platform/errors.h"

#include <QHostAddress>
#include <QUrl>

#ifndef VANTRO_QA_ORIGIN
#define VANTRO_QA_ORIGIN "https://qa-api.vantro.app"
#endif
#ifndef VANTRO_PRODUCTION_ORIGIN
#define VANTRO_PRODUCTION_ORIGIN "https://api.vantro.app"
#endif

namespace vantro {

namespace {
std::optional<Flavor> &flavorSlot() {
    static std::optional<Flavor> flavor;
    return flavor;
}

QString withoutTrailingSlashes(QString origin) {
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return origin;
}
} // namespace

QString flavorText(Flavor flavor) {
    return flavor == Flavor::qa ? QStringLiteral("Flavor.qa") : QStringLiteral("Flavor.production");
}

std::optional<Flavor> currentFlavor() {
    return flavorSlot();
}

void setCurrentFlavor(std::optional<Flavor> flavor) {
    flavorSlot() = flavor;
}

bool isAcceptableBackendUrl(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // Only a literal loopback address: a name could resolve anywhere.
    const QHostAddress host(url.host());
    return !host.isNull() && host.isLoopback();
}

QString baseAddress() {
    QString origin = qEnvironmentVariable(kBackendUrlVariable);
    // An empty variable counts as unset, and an unset flavour falls to the production origin.
    if (origin.isEmpty())
        origin = currentFlavor() == Flavor::qa ? QStringLiteral(VANTRO_QA_ORIGIN)
                                               : QStringLiteral(VANTRO_PRODUCTION_ORIGIN);
    // Trimming goes first, as a trailing blank would hide the slashes; text of blanks alone ends
    // up empty and is refused below.
    origin = withoutTrailingSlashes(origin.trimmed());
    const QUrl url(origin, QUrl::StrictMode);
    if (!isAcceptableBackendUrl(url))
        throw NetworkError(QStringLiteral("Refused back-end address (HTTPS required): ") +
                           url.toString(QUrl::RemoveUserInfo));
    return origin;
}

QString encodeQuery(const QueryPairs &query) {
    QString text;
    for (const auto &[key, value] : query) {
        // Even an empty pair adds "=", so the text is empty only before the first pair.
        if (!text.isEmpty())
            text += QLatin1Char('&');
        text += QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
                QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    return text;
}

QString backendAddress(const QString &path, const QueryPairs &query) {
    QString address = baseAddress() + path;
    if (!query.isEmpty())
        address += QLatin1Char('?') + encodeQuery(query);
    return address;
}

} // namespace vantro
