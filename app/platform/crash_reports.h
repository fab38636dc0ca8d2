// The crash-report layer. This machine has no crash-report service, so fatal reports are written as
// JSON lines to a local log file and sent nowhere. Tests replace the layer through the interface.
#pragma once

#include <QString>

namespace vantro {

class CrashReportLayer {
public:
    virtual ~CrashReportLayer() = default;
    // Keeps one fatal report. Throws Error when it cannot be kept.
    virtual void recordFatal(const QString &report) = 0;
};

// Appends {"time":"<UTC ISO 8601>","fatal":true,"report":"<text>"} lines to one file.
class LocalCrashReportLayer final : public CrashReportLayer {
public:
    explicit LocalCrashReportLayer(QString filePath)
        : m_filePath(std::move(filePath)) {}
    void recordFatal(const QString &report) override;
    const QString &filePath() const { return m_filePath; }

private:
    QString m_filePath;
};

} // namespace vantro
