/*
 * Gives errors of tasks that nobody awaits a place to go: fireAndForget wraps the task in guarded,
 * whose catch passes the exception to reportUncaught, which calls the installed handler or else
 * logs.
 */
#include "platform/uncaught.h"

#include "platform/errors.h"
#include "platform/log.h"

namespace vantro {

namespace {
UncaughtErrorHandler &handlerSlot() {
    static UncaughtErrorHandler handler;
    return handler;
}

QCoro::Task<> guarded(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaught(std::current_exception());
    }
}
} // namespace

void setUncaughtErrorHandler(UncaughtErrorHandler handler) {
    handlerSlot() = std::move(handler);
}

QString errorText(std::exception_ptr error) {
    try {
        // Rethrowing a null pointer is undefined, so it falls through to the last line.
        if (error)
            std::rethrow_exception(error);
    } catch (const Error &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

void reportUncaught(std::exception_ptr error) {
    if (handlerSlot()) {
        handlerSlot()(error);
        return;
    }
    debugLog(QStringLiteral("Uncaught error: ") + errorText(error));
}

void fireAndForget(QCoro::Task<> task) {
    // A QCoro task starts at once and runs on after its Task object is dropped; the frame of
    // guarded owns the inner task meanwhile.
    guarded(std::move(task));
}

} // namespace vantro
