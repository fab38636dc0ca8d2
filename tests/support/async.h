// Runs App coroutines to their end from a test, on a nested event loop.
#pragma once

#include "support/wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>

namespace vantro::test {

// Generous: a loaded two-core machine running the sanitizer tree is many times slower than a quiet
// one, and a task that truly hangs still ends the program well within ctest's limit.
inline constexpr int kAsyncTimeoutMs = 90000;

// Awaits the task and returns its result or rethrows its error. A task that does not finish in
// time aborts the test program (its frame still refers to this function's locals).
template <class T> T runTask(QCoro::Task<T> task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(task);
            else
                result = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) {
        QTimer::singleShot(kAsyncTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done)
        qFatal("A task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Awaits the task on the event loop, giving up after a timeout (nothing then, and the coroutine is
// left to finish on its own), so a test that never gets its answer fails instead of hanging.
template <typename T> std::optional<T> waitForTask(QCoro::Task<T> task, int timeoutMs = 10000) {
    auto result = std::make_shared<std::optional<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<> {
        *out = co_await std::move(t);
    }(std::move(task), result);
    if (!waitFor([&] { return result->has_value(); }, timeoutMs))
        return std::nullopt;
    return *result;
}

// Lets pending events (deferred deletes, started writes) run.
inline void drainEvents() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace vantro::test
