/*
 * Appends analytics events to a local file, one JSON object per line, each with a UTC time stamp
 * in milliseconds. Both local logging routines build their record and pass it to append, which
 * opens the file anew for each one; an Error thrown there reaches whoever awaits the task.
 */
#include "platform/analytics.h"

#include "platform/errors.h"
#include "platform/json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace vantro {

LocalAnalyticsLayer::LocalAnalyticsLayer(QString filePath)
    : m_filePath(std::move(filePath)) {}

QString LocalAnalyticsLayer::defaultFilePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("analytics.jsonl"));
}

// This general version drops the screen name and logs a bare event; LocalAnalyticsLayer has its
// own version that records the screen.
QCoro::Task<> AnalyticsLayer::logScreenView(QString) {
    const QString event = QStringLiteral("screen_view");
    co_await logEvent(event);
}

QCoro::Task<> LocalAnalyticsLayer::logEvent(QString name) {
    Json line = Json::object();
    line["time"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    line["event"] = name;
    append(line);
    co_return;
}

QCoro::Task<> LocalAnalyticsLayer::logScreenView(QString screenName) {
    Json line = Json::object();
    line["time"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    line["event"] = "screen_view";
    line["screen"] = screenName;
    append(line);
    co_return;
}

void LocalAnalyticsLayer::append(const Json &line) const {
    // Opening for append creates a missing file but not its folders, so the path is made first.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        throw Error(QStringLiteral("Cannot write the analytics log: ") + file.errorString());
    // One write per line keeps lines whole.
    const QByteArray bytes = QByteArray::fromStdString(line.dump()) + '\n';
    // A partial write counts as a failure too.
    if (file.write(bytes) != bytes.size())
        throw Error(QStringLiteral("Cannot write the analytics log: ") + file.errorString());
}

} // namespace vantro
