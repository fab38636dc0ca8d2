// Services the galleries' tills are built with that do nothing.
#pragma once

#include "platform/analytics.h"

namespace vantro::shots {

class ShotAnalytics final : public AnalyticsLayer {
public:
    QCoro::Task<> logEvent(QString) override { co_return; }
};

} // namespace vantro::shots
