// The application's debug log. Every debug line of the App goes through debugLog(), in the
// category "vantro.app", so tests can capture exact texts.
#pragma once

#include <QLoggingCategory>
#include <QString>

namespace vantro {

Q_DECLARE_LOGGING_CATEGORY(lcApp)

void debugLog(const QString &line);

} // namespace vantro
