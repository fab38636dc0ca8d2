// The analytics layer. This machine has no analytics service, so events are written as JSON lines
// to a local log file and sent nowhere. Tests replace the layer through the interface.
#pragma once

#include "platform/json_fwd.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace vantro {

class AnalyticsLayer {
public:
    virtual ~AnalyticsLayer() = default;
    // Takes one named event without parameters; completes when it has been taken.
    virtual QCoro::Task<> logEvent(QString name) = 0;
    // Takes one view of a named screen; a layer without its own form logs it as the event
    // "screen_view".
    virtual QCoro::Task<> logScreenView(QString screenName);
};

// Appends {"time":"<UTC ISO 8601>","event":"<name>"} lines to one file. Throws Error when the
// file cannot be written.
class LocalAnalyticsLayer final : public AnalyticsLayer {
public:
    explicit LocalAnalyticsLayer(QString filePath);

    QCoro::Task<> logEvent(QString name) override;
    // {"time":"<UTC ISO 8601>","event":"screen_view","screen":"<name>"}
    QCoro::Task<> logScreenView(QString screenName) override;
    const QString &filePath() const { return m_filePath; }

    // analytics.jsonl in the application-data directory.
    static QString defaultFilePath();

private:
    void append(const Json &line) const;

    QString m_filePath;
};

} // namespace vantro
