#include "shell/manager_pins.h"

#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "models/pin_hash.h"
#include "models/site.h"
#include "models/user_pins.h"
#include "platform/errors.h"
#include "sync/http_utility.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace vantro {

namespace manager_pins_detail {

constexpr int kComparisonKeyBytes = 32;

QString companyOfSiteInUse(StoreRegistry &registry) {
    for (const auto &site : registry.get<SiteBloc>().siteBox().values())
        if (site && site->isSignedIn == true)
            return site->cguid && !site->cguid->isEmpty() ? *site->cguid : QStringLiteral("0000");
    throw NoElementError(QStringLiteral("No location is in use"));
}

QByteArray keyedDigest(const QString &pin, const QByteArray &key) {
    return QMessageAuthenticationCode::hash(pin.toUtf8(), key, QCryptographicHash::Sha256);
}

} // namespace manager_pins_detail

QCoro::Task<bool> validateManagerPINAPI(StoreRegistry &registry, QString pin) {
    const QString cguid = manager_pins_detail::companyOfSiteInUse(registry);
    // A key drawn for this one comparison: the list's PINs become digests under it as they are
    // read, and the typed PIN is compared with those. A slow stored-form hash is not needed for
    // values that live only until this routine returns.
    QByteArray key(manager_pins_detail::kComparisonKeyBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(key.begin(), key.end());
    UserPins digests(
        [key](const QString &received) {
            return QString::fromLatin1(manager_pins_detail::keyedDigest(received, key).toBase64());
        },
        nullptr);
    HttpUtility http;
    const std::vector<ManagerPinEntry> entries =
        co_await http.getManagerActionsUserPermissions(cguid, &digests);
    if (pin.isEmpty())
        co_return false;
    const QByteArray entered = manager_pins_detail::keyedDigest(pin, key).toBase64();
    bool found = false;
    for (const ManagerPinEntry &entry : entries) {
        if (!entry.pinHash || entry.pinHash->isEmpty())
            continue;
        // No early exit: the time does not tell which entry (if any) matched.
        found = sameSecret(entered, entry.pinHash->toLatin1()) || found;
    }
    co_return found;
}

} // namespace vantro
