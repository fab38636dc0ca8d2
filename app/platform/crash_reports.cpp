/*
 * Appends each fatal report to a local log as one JSON object, opening the file afresh for every
 * call and throwing Error when the open or the write fails.
 */
#include "platform/crash_reports.h"

#include "platform/errors.h"
#include "platform/json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantro {

void LocalCrashReportLayer::recordFatal(const QString &report) {
    Json line = Json::object();
    line["time"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    line["fatal"] = true;
    line["report"] = report;
    // Opening for append creates a missing file but not its missing folder, so the folder comes
    // first.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        throw Error(QStringLiteral("Cannot write the crash-report log: ") + file.errorString());
    const QByteArray bytes = QByteArray::fromStdString(line.dump()) + '\n';
    if (file.write(bytes) != bytes.size())
        throw Error(QStringLiteral("Cannot write the crash-report log: ") + file.errorString());
}

} // namespace vantro
