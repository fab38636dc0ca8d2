#include "platform/durations.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantro {

namespace {
double durationScale = 1.0;
} // namespace

const Durations &durations() {
    static const Durations table;
    return table;
}

int scaledMs(int ms) {
    // A lengthened duration stops at the largest the timers take instead of wrapping around.
    const double scaled =
        std::clamp(std::round(ms * durationScale), 1.0, double(std::numeric_limits<int>::max()));
    return static_cast<int>(scaled);
}

ScopedDurationScale::ScopedDurationScale(double scale)
    : m_previous(durationScale) {
    durationScale = scale;
}

ScopedDurationScale::~ScopedDurationScale() {
    durationScale = m_previous;
}

} // namespace vantro
