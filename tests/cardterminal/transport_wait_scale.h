// Shortens the transports' real waits for one test, so that a minute's time-out passes in
// milliseconds while every text still names the minute.
#pragma once

#include "cardterminal/transport_timings.h"

namespace vantro::test {

class ScopedWaitScale {
public:
    explicit ScopedWaitScale(double scale)
        : m_previous(transportTimings().waitScale) {
        transportTimings().waitScale = scale;
    }
    ~ScopedWaitScale() { transportTimings().waitScale = m_previous; }
    ScopedWaitScale(const ScopedWaitScale &) = delete;
    ScopedWaitScale &operator=(const ScopedWaitScale &) = delete;

private:
    double m_previous;
};

} // namespace vantro::test
