// Calls a method on a channel and waits for the answer; a call that gets none fails the test and
// reads as the error "NO_ANSWER".
#pragma once

#include "platform/channels/method_channel.h"
#include "support/async.h"

#include <gtest/gtest.h>

namespace vantro::test {

inline MethodResponse callChannel(const MethodChannel &channel, const QString &method,
                                  const QVariant &argument = {}) {
    std::optional<MethodResponse> response = waitForTask(channel.invoke(method, argument));
    EXPECT_TRUE(response.has_value())
        << "no answer to " << method.toStdString() << " on " << channel.name().toStdString();
    return response.value_or(MethodResponse::error(QStringLiteral("NO_ANSWER")));
}

} // namespace vantro::test
