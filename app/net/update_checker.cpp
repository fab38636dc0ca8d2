#include "net/update_checker.h"

#include "net/flavor.h"

namespace vantro {

namespace {
constexpr char kProductionReleaseHost[] = "https://releases.vantro.app";
constexpr char kQaReleaseHost[] = "https://qa-releases.vantro.app";
} // namespace

QCoro::Task<std::optional<UpdateMetadata>> NoUpdateChecker::getUpdateMetadataIfAvailable(QString) {
    co_return std::nullopt;
}

QString releaseMetadataAddress(Flavor flavor) {
    const char *host = flavor == Flavor::qa ? kQaReleaseHost : kProductionReleaseHost;
    return QString::fromLatin1(host) + QStringLiteral("/releases/metadata.json");
}

} // namespace vantro
