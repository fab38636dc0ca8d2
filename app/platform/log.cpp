/*
 * Sends debug lines to Qt's categorized logging.
 */
#include "platform/log.h"

namespace vantro {

Q_LOGGING_CATEGORY(lcApp, "vantro.app")

void debugLog(const QString &line) {
    // Without noquote, Qt would put the QString in quotes and escape it.
    qCDebug(lcApp).noquote() << line;
}

} // namespace vantro
