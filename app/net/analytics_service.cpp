/*
 * Forwards an event or screen view to the layer only while the current flavour is production; an
 * unset flavour compares unequal as well, so it too sends nothing.
 */
#include "net/analytics_service.h"

#include "net/flavor.h"
#include "platform/analytics.h"

namespace vantro {

AnalyticsService::AnalyticsService(AnalyticsLayer &layer)
    : m_layer(layer) {}

QCoro::Task<> AnalyticsService::logEvent(QString name) {
    if (currentFlavor() != Flavor::production)
        co_return;
    co_await m_layer.logEvent(std::move(name));
}

QCoro::Task<> AnalyticsService::logScreenView(QString screenName) {
    if (currentFlavor() != Flavor::production)
        co_return;
    co_await m_layer.logScreenView(std::move(screenName));
}

} // namespace vantro
