#include "platform/durations.h"

#include <algorithm>
#include <cmath>

namespace vantro {

namespace {
double durationScale = 1.0;
} // namespace

const Durations &durations() {
    static const Durations table;
    return table;
}

int scaledMs(int ms) {
    return std::max(1, static_cast<int>(std::lround(ms * durationScale)));
}

ScopedDurationScale::ScopedDurationScale(double scale)
    : m_previous(durationScale) {
    durationScale = scale;
}

ScopedDurationScale::~ScopedDurationScale() {
    durationScale = m_previous;
}

} // namespace vantro
