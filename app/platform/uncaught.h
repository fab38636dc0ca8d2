// Errors that escape a fire-and-forget coroutine land here: they are logged and the program
// carries on. The crash-report layer replaces the handler once it has started.
#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <qcoro/qcorotask.h>

namespace vantro {

using UncaughtErrorHandler = std::function<void(std::exception_ptr)>;

// Installs a handler (an empty one restores the default, which logs "Uncaught error: " + text).
void setUncaughtErrorHandler(UncaughtErrorHandler handler);
void reportUncaught(std::exception_ptr error);

// The text of an error for the log: Error::message(), what(), or "unknown error".
QString errorText(std::exception_ptr error);

// Runs a task to its end without anybody awaiting it; whatever it throws goes to reportUncaught.
void fireAndForget(QCoro::Task<> task);

} // namespace vantro
