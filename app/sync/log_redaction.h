// The one way a request or response body reaches the debug log: credential values are masked and
// very long bodies are cut. Every "log the body" site goes through redactedForLog.
#pragma once

#include <QString>
#include <QStringList>

namespace vantro {

// Keys whose values never reach the log (matched without regard to case). A new credential field
// is added here, once.
const QStringList &credentialKeys();

inline constexpr qsizetype kMaxLoggedBodyLength = 4000;

// Replaces the value of every credential key with "***", in JSON ("pin": "1234" or "pin": 1234)
// and in form text (pin=1234), and cuts the text after kMaxLoggedBodyLength characters, noting
// how long it was.
QString redactedForLog(const QString &body);

} // namespace vantro
