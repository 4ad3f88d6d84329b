#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Clock.h"

namespace lmtest {

// The one owner of time in tests. The main loop runs on a virtual clock, and a wait moves it by
// one of two rules, named in the wait:
//   holdClockUntil     time stands still; only the loop's queued work and due timers run.
//   playFramesUntil    while an animation runs, time moves a frame at a time, but only once the
//                      loop has nothing to run and no work is out (core::PendingWork): time that
//                      ran ahead of a reply would time out a reply that is merely slow.
// Every wait is bounded in real time, and a wait that gives up says what is still out.
//   ASSERT_TRUE(TestTime::holdClockUntil([&] { return done; }, 10));
// Main thread only. Not re-entrant from inside a predicate.
class TestTime {
public:
    static constexpr core::Seconds kFrame = 1.0 / 60;

    // Time stands still: turns the loop until pred holds. False after timeout real seconds.
    static bool holdClockUntil(const std::function<bool()>& pred, core::Seconds timeout);
    // Frames move when idle: steps until pred holds. False after timeout real seconds.
    static bool playFramesUntil(const std::function<bool()>& pred, core::Seconds timeout);
    // Frames move when idle, until nothing is queued, nothing is out and no animation runs.
    // Nothing then, else what was still awaited when the watchdog fired: that much virtual
    // time of animation, or real time for work still out.
    static std::optional<std::string> playFramesUntilIdle(core::Seconds watchdog);
    // One turn, waiting up to maxWait real seconds for work; instead a frame, where the rule
    // of playFramesUntil lets time move.
    static void step(core::Seconds maxWait);

    // Moves the clock by dt, firing due timers on the way; the only other way time passes.
    static void advance(core::Seconds dt);
    // Whether all work out is transfers (labelled "HTTP METHOD URL" by the HTTP client) of the
    // given requests ("METHOD /path?query"), each of them out at most as often as it is listed:
    // what a host holding those replies leaves out. The loop runs between two looks, so work it
    // was about to start counts too.
    static bool onlyTransfersOf(const std::vector<std::string>& requests);

    // The work out now, in words ("" when none).
    static std::string stillOut();
    // Why a wait for a condition gave up after timeout real seconds, and what was still out.
    static std::string conditionGaveUp(core::Seconds timeout);

    // Whether an animation runs, told by the drawing layer's support (the UI driver tells it
    // when made). Until told, no frame moves.
    static void watchAnimations(std::function<bool()> running);
};

} // namespace lmtest
