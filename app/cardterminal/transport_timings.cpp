/*
 * Keeps the process-wide wait settings and turns a nominal time-out into the real wait.
 */
#include "cardterminal/transport_timings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantro {

TransportTimings &transportTimings() {
    static TransportTimings timings;
    return timings;
}

int scaledWaitMs(int timeoutMs) {
    // Rounded up, so 1 ms at scale 0.01 still waits 1 ms.
    const double scaled = std::ceil(double(timeoutMs) * transportTimings().waitScale);
    return int(std::clamp(scaled, 0.0, double(std::numeric_limits<int>::max())));
}

} // namespace vantro
