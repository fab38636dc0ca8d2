// The services a benchmark's stores are built with, doing nothing, so that only the measured work
// is timed.
#pragma once

#include "platform/analytics.h"
#include "platform/toasts.h"

namespace vantro::bench {

class QuietAnalytics final : public AnalyticsLayer {
public:
    QCoro::Task<> logEvent(QString) override { co_return; }
};

class QuietToasts final : public ToastService {
public:
    void showToast(ToastStyle, const QString &, const QString &) override {}
};

} // namespace vantro::bench
