// The desktop update check: whether the release metadata document offers a newer version than the
// running one. The navigation bar asks it once when it is made. Until the settings' own check is
// built, the till runs with NoUpdateChecker, which never offers an update.
#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantro {

enum class Flavor;

struct UpdateMetadata {
    QString version;
    QString url;
    QString fileName;
};

class UpdateChecker {
public:
    virtual ~UpdateChecker() = default;
    // The newer release offered by the document at `metadataAddress`, or none. A failed request or
    // a malformed document throws.
    virtual QCoro::Task<std::optional<UpdateMetadata>>
    getUpdateMetadataIfAvailable(QString metadataAddress) = 0;
};

class NoUpdateChecker final : public UpdateChecker {
public:
    QCoro::Task<std::optional<UpdateMetadata>> getUpdateMetadataIfAvailable(QString metadataAddress) override;
};

// The release metadata document of the flavour: its web host followed by "/releases/metadata.json".
QString releaseMetadataAddress(Flavor flavor);

} // namespace vantro
