// Runs a coroutine to its end on the event loop, or gives up after a timeout (nothing then, and the
// coroutine is left to finish on its own), so a test that never gets its answer fails instead of
// hanging.
#pragma once

#include <QTest>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantro::test {

template <typename T> std::optional<T> waitForTask(QCoro::Task<T> task, int timeoutMs = 10000) {
    auto result = std::make_shared<std::optional<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<> {
        *out = co_await std::move(t);
    }(std::move(task), result);
    if (!QTest::qWaitFor([&] { return result->has_value(); }, timeoutMs))
        return std::nullopt;
    return *result;
}

} // namespace vantro::test
