// Captures the lines of the application's debug log (category "vantro.app") while it lives.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace vantro::test {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    bool contains(const QString &line) const { return lines().contains(line); }
    void clear();

private:
    QtMessageHandler m_previous;
};

} // namespace vantro::test
