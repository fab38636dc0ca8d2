/*
 * Diverts messages of the "vantro.app" category into one list that nested captures share, and
 * hands other messages to the handler that was in place before the first capture. The mutex guards
 * the list and the count of live captures. Starting a capture empties the list, for an outer
 * capture too.
 */
#include "support/log_capture.h"

#include <QMutex>
#include <cstring>

namespace vantro::test {

namespace {
QMutex g_mutex;
QStringList g_lines;
int g_active = 0;
QtMessageHandler g_outer = nullptr;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (context.category && std::strcmp(context.category, "vantro.app") == 0) {
        QMutexLocker lock(&g_mutex);
        g_lines.append(message);
        return;
    }
    if (g_outer)
        g_outer(type, context, message);
}
} // namespace

LogCapture::LogCapture() {
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
    m_previous = qInstallMessageHandler(capture);
    // A nested capture is handed capture() itself as the previous handler; kept in g_outer, it
    // would make the forwarding call itself without end.
    if (g_active++ == 0)
        g_outer = m_previous;
}

LogCapture::~LogCapture() {
    QMutexLocker lock(&g_mutex);
    if (--g_active == 0) {
        qInstallMessageHandler(g_outer);
        g_outer = nullptr;
    }
}

QStringList LogCapture::lines() const {
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

void LogCapture::clear() {
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
}

} // namespace vantro::test
