#pragma once
// Waiting for a condition inside a GoogleTest test. QtTest's own QTRY_* forms report through
// QtTest's logger and return quietly when the time runs out, so under GoogleTest a condition that
// never came true would pass; these forms fail the test instead, naming what was awaited.
#include "support/qt_printers.h"

#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>

namespace vantro::test {

// Runs the event loop until the condition holds or timeoutMs have passed, and tells whether it
// holds; like QTest::qWaitFor, a condition that holds already returns at once. QTest::qWaitFor
// sleeps 10 ms after every turn of the loop, so a wait through a chain of events (a request, its
// answer, the next request) cost ten milliseconds a link; this one handles events as they come
// and looks at the condition at least every 10 ms meanwhile.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000);

} // namespace vantro::test

#define TRY_VERIFY_WITH_TIMEOUT(expr, ms)                                                                    \
    ASSERT_TRUE(::vantro::test::waitFor([&]() -> bool { return static_cast<bool>(expr); }, (ms)))            \
        << "waited " << (ms) << " ms for: " #expr

#define TRY_COMPARE_WITH_TIMEOUT(actual, expected, ms)                                                       \
    do {                                                                                                     \
        (void)::vantro::test::waitFor([&]() -> bool { return (actual) == (expected); }, (ms));               \
        ASSERT_EQ((actual), (expected)) << "waited " << (ms) << " ms for: " #actual " == " #expected;        \
    } while (false)

#define TRY_VERIFY(expr) TRY_VERIFY_WITH_TIMEOUT(expr, 10000)
#define TRY_COMPARE(actual, expected) TRY_COMPARE_WITH_TIMEOUT(actual, expected, 10000)
