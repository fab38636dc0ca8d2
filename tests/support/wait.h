#pragma once
// Waiting for a condition inside a GoogleTest test. QtTest's own QTRY_* forms report through
// QtTest's logger and return quietly when the time runs out, so under GoogleTest a condition that
// never came true would pass; these forms fail the test instead, naming what was awaited.
#include "support/event_wait.h"
#include "support/qt_printers.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

#define TRY_VERIFY_WITH_TIMEOUT(expr, ms)                                                                    \
    ASSERT_TRUE(::vantro::test::waitFor([&]() -> bool { return static_cast<bool>(expr); }, (ms)))            \
        << "waited " << (ms) << " ms for: " #expr

#define TRY_COMPARE_WITH_TIMEOUT(actual, expected, ms)                                                       \
    do {                                                                                                     \
        (void)::vantro::test::waitFor([&]() -> bool { return (actual) == (expected); }, (ms));               \
        ASSERT_EQ((actual), (expected)) << "waited " << (ms) << " ms for: " #actual " == " #expected;        \
    } while (false)

// Generous, for a loaded two-core machine; a condition that holds returns at once.
#define TRY_VERIFY(expr) TRY_VERIFY_WITH_TIMEOUT(expr, 30000)
#define TRY_COMPARE(actual, expected) TRY_COMPARE_WITH_TIMEOUT(actual, expected, 30000)
