/*
 * Holds the shared tables and the two scale factors applied to their values. A scoped object
 * replaces a factor and puts back the one it found, so nested scopes must end in the reverse order
 * of their creation.
 */
#include "platform/durations.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantro {

namespace {
double durationScale = 1.0;
double capScale = 1.0;
} // namespace

const Durations &durations() {
    static const Durations table;
    return table;
}

// With a scale of 0.01, 5000 gives 50; with a scale of 0, the lower bound gives 1.
int scaledMs(int ms) {
    // A lengthened duration stops at the largest the timers take instead of wrapping around.
    const double scaled =
        std::clamp(std::round(ms * durationScale), 1.0, double(std::numeric_limits<int>::max()));
    return static_cast<int>(scaled);
}

int sliceMs(int ms) {
    return durationScale == 0.0 ? 0 : ms;
}

ScopedDurationScale::ScopedDurationScale(double scale)
    : m_previous(durationScale) {
    durationScale = scale;
}

ScopedDurationScale::~ScopedDurationScale() {
    durationScale = m_previous;
}

const AnswerCaps &answerCaps() {
    static const AnswerCaps caps;
    return caps;
}

qint64 scaledBytes(qint64 bytes) {
    constexpr double kLeast = 1024.0;
    // The upper bound is half the qint64 range because the full maximum rounds up as a double to a
    // value that no longer fits.
    const double scaled = std::clamp(std::round(double(bytes) * capScale), kLeast,
                                     double(std::numeric_limits<qint64>::max() / 2));
    return static_cast<qint64>(scaled);
}

ScopedAnswerCapScale::ScopedAnswerCapScale(double scale)
    : m_previous(capScale) {
    capScale = scale;
}

ScopedAnswerCapScale::~ScopedAnswerCapScale() {
    capScale = m_previous;
}

} // namespace vantro
