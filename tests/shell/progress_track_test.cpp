// The loading pages' bar following its value, on an animation clock the test moves itself (the
// bar's duration from the durations table, reports at the pace of a long step).
#include "platform/durations.h"
#include "shell/transition_page.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <functional>
#include <gtest/gtest.h>

using namespace vantro;

namespace {

// Animations advance only when the test moves this clock.
class SteppedClock final : public QAnimationDriver {
public:
    SteppedClock() { install(); }
    ~SteppedClock() override { uninstall(); }
    qint64 elapsed() const override { return m_now; }
    // A turn of the event loop (where started animations join the clock), then a frame.
    void step(int ms) {
        QCoreApplication::processEvents();
        m_now += ms;
        advance();
    }

private:
    qint64 m_now = 0;
};

constexpr double kWidthPx = 300;
constexpr int kFrameMs = 4;

} // namespace

// A step reporting its progress many times a second is painted within 2 px of its value and never
// stands still for a second; a jump eases there within the bar's duration.
TEST(ProgressTrack, ThePaintedBarFollowsItsValue) {
    const int barMs = scaledMs(durations().loadingBarMs);
    const double stepShare = 1.0 / 23; // one of the loading page's steps: 13 px
    const struct {
        const char *what;
        int reportEveryMs;
        int stepMs;       // how long the step's progress takes
        bool jumpsFirst;  // the bar jumps a whole step before the progress starts
    } cases[] = {
        {"a report each slice of a long step", 16, 20000, false},
        {"a report every 100 ms", barMs * 2 / 7, 20000, false},
        {"a quick step", 16, 400, false},
        {"a jump, then a long step", 16, 8000, true},
    };
    SteppedClock clock; // one for all: the animation timer keeps its last reading
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ProgressTrack track;
        const double base = c.jumpsFirst ? stepShare : 0;
        track.setTarget(0);
        if (c.jumpsFirst)
            track.setTarget(base);
        double lastShown = track.shown();
        int stillSinceMs = 0;
        double worstLagPx = 0;
        int longestStillMs = 0;
        const int startMs = c.jumpsFirst ? barMs : 0;
        for (int now = 0; now <= startMs + c.stepMs + barMs; now += kFrameMs) {
            const int into = std::clamp(now - startMs, 0, c.stepMs);
            if (now >= startMs && (now - startMs) % c.reportEveryMs < kFrameMs) {
                track.setTarget(base + stepShare * into / c.stepMs);
            }
            clock.step(kFrameMs);
            const double target = *track.target();
            if (now >= barMs)
                worstLagPx = std::max(worstLagPx, (target - track.shown()) * kWidthPx);
            if (track.shown() != lastShown) {
                lastShown = track.shown();
                stillSinceMs = now;
            } else if (track.shown() < target) {
                longestStillMs = std::max(longestStillMs, now - stillSinceMs);
            }
        }
        EXPECT_LE(worstLagPx, 2.0);
        EXPECT_LE(longestStillMs, 1000);
        EXPECT_NEAR(track.shown(), base + stepShare, 1e-9);
    }
}

// A jump from rest arrives within the bar's duration and never goes past; a new value while it moves
// takes over without stopping the bar, and the running segment's to and fro leaves nothing behind.
TEST(ProgressTrack, AJumpArrivesAndAMovingBarIsRetargetedWithoutStopping) {
    const int barMs = scaledMs(durations().loadingBarMs);
    SteppedClock clock;
    ProgressTrack track;
    track.setIndeterminate();
    clock.step(400);
    track.setTarget(0.5);
    double last = track.shown();
    for (int now = 0; now < barMs / 2; now += kFrameMs) {
        clock.step(kFrameMs);
        EXPECT_GE(track.shown(), last);
        EXPECT_LE(track.shown(), 0.5);
        last = track.shown();
    }
    ASSERT_GT(last, 0.05);
    const double before = track.shown();
    track.setTarget(0.6);
    clock.step(kFrameMs);
    // Moving on at once: more than a frame of an ease-in from a standstill would give.
    EXPECT_GT((track.shown() - before) * kWidthPx, 0.5);
    for (int now = 0; now < barMs + 2 * kFrameMs; now += kFrameMs) {
        clock.step(kFrameMs);
        EXPECT_LE(track.shown(), 0.6 + 1e-9);
    }
    EXPECT_NEAR(track.shown(), 0.6, 1e-9);
}
