// Services the galleries' tills are built with that do nothing.
#pragma once

#include "platform/analytics.h"
#include "platform/toasts.h"

namespace vantro::shots {

class ShotAnalytics final : public AnalyticsLayer {
public:
    QCoro::Task<> logEvent(QString) override { co_return; }
};

class ShotToasts final : public ToastService {
public:
    void showToast(ToastStyle, const QString &, const QString &) override {}
};

} // namespace vantro::shots
