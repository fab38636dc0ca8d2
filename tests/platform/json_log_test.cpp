/*
 * Checks that JSON text survives parsing and printing unchanged, that a debug line is captured
 * exactly, and that an exception from a coroutine nobody awaits becomes one log line.
 */
#include "platform/errors.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/qt_waits.h"
#include "platform/uncaught.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vantro;

TEST(Json, KeepsKeyOrderAndTellsIntegersFromReals) {
    // b stands before a, so sorted keys would print a different text, and 1.0 must not come back
    // as 1.
    const Json j = parseJson(QStringLiteral(R"({"b":1,"a":1.0,"é":"ü"})"));
    EXPECT_EQ(jsonText(j), QStringLiteral(R"({"b":1,"a":1.0,"é":"ü"})"));
    EXPECT_TRUE(j["b"].is_number_integer());
    EXPECT_TRUE(j["a"].is_number_float());
    EXPECT_EQ(j["é"].get<QString>(), QStringLiteral("ü"));
}

TEST(DebugLog, CapturesExactLines) {
    test::LogCapture log;
    debugLog(QStringLiteral("API call status: 500"));
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("API call status: 500")});
}

namespace {
QCoro::Task<> failLater() {
    // The pause makes the throw happen after fireAndForget has returned, with no caller left to
    // catch it.
    co_await pauseFor(1);
    throw FormatError(QStringLiteral("bad amount"));
}
} // namespace

TEST(Uncaught, FireAndForgetLogsAndCarriesOn) {
    test::LogCapture log;
    fireAndForget(failLater());
    EXPECT_TRUE(test::waitFor([&] { return !log.lines().isEmpty(); }, 2000));
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Uncaught error: bad amount")});
}
