// The one entry to analytics: events leave the till only in the production flavour.
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace vantro {

class AnalyticsLayer;

// Holds the layer it forwards to, which must outlive it.
class AnalyticsService {
public:
    explicit AnalyticsService(AnalyticsLayer &layer);

    // In the production flavour hands the event, without parameters, to the layer and completes
    // when the layer has taken it (passing on its error); in any other case completes at once.
    QCoro::Task<> logEvent(QString name);
    // A screen view, on the same terms.
    QCoro::Task<> logScreenView(QString screenName);

private:
    AnalyticsLayer &m_layer;
};

} // namespace vantro
