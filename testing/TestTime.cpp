/*
 * Implements the test waits on the main run loop. holdClockUntil only turns the loop, while
 * playFramesUntil and playFramesUntilIdle step it and move virtual time by one kFrame only while
 * an animation runs and no PendingWork is out. The animation test is a single stored predicate set
 * by watchAnimations, and until it is set no frame moves. Deadlines use real steady-clock time,
 * and failure texts list the labels of work still out.
 */
#include "testing/TestTime.h"

#include <chrono>
#include <set>
#include <string_view>
#include <sstream>

#include "platform/core/PendingWork.h"
#include "platform/core/RunLoop.h"

namespace lmtest {

namespace {
std::function<bool()>& animating()
{
    static std::function<bool()> running;
    return running;
}

bool isAnimating()
{
    // An empty stored function counts as no animation running.
    return animating() && animating()();
}

using RealClock = std::chrono::steady_clock;

RealClock::time_point after(core::Seconds seconds)
{
    // Converts fractional seconds, such as 0.5, to the steady clock's tick type before adding.
    return RealClock::now() + std::chrono::duration_cast<RealClock::duration>(std::chrono::duration<double>(seconds));
}

// "GET /path?query" of a transfer's label ("HTTP GET https://host:port/path?query", perhaps
// followed by " (waited for)"); "" for any other work.
std::string requestOf(std::string_view label)
{
    if (!label.starts_with("HTTP "))
        return {};
    label.remove_prefix(5);
    if (const auto waited = label.rfind(" (waited for)"); waited != std::string_view::npos)
        label = label.substr(0, waited);
    const auto space = label.find(' ');
    const auto scheme = label.find("://", space);
    if (space == std::string_view::npos || scheme == std::string_view::npos)
        return {};
    const auto path = label.find('/', scheme + 3);
    const auto target = path == std::string_view::npos ? std::string_view("/") : label.substr(path);
    return std::string(label.substr(0, space + 1)) + std::string(target);
}

} // namespace

bool TestTime::holdClockUntil(const std::function<bool()>& pred, core::Seconds timeout)
{
    return core::RunLoop::main().runUntil(pred, timeout);
}

bool TestTime::playFramesUntil(const std::function<bool()>& pred, core::Seconds timeout)
{
    const auto deadline = after(timeout);
    while (!pred()) {
        if (RealClock::now() > deadline)
            return false;
        step(0.01);
    }
    return true;
}

void TestTime::step(core::Seconds maxWait)
{
    auto& loop = core::RunLoop::main();
    // A frame may pass only with a virtual clock, a running animation and no work out; even then
    // queued work runs first, and the clock moves only when runOnce(0) found nothing.
    if (loop.clock().isVirtual() && isAnimating() && core::PendingWork::count() == 0) {
        if (!loop.runOnce(0))
            loop.advance(kFrame);
        return;
    }
    // Otherwise waits up to maxWait real seconds, so a reply on its way can arrive.
    loop.runOnce(maxWait);
}

std::optional<std::string> TestTime::playFramesUntilIdle(core::Seconds watchdog)
{
    auto& loop = core::RunLoop::main();
    const bool isVirtual = loop.clock().isVirtual();
    const auto deadline = after(watchdog);
    core::Seconds moved = 0;
    for (;;) {
        loop.runUntilIdle();
        // Replies, decodes and label drawings still on their way back count as not idle.
        while (core::PendingWork::count() > 0) {
            if (RealClock::now() > deadline) {
                std::ostringstream late;
                late << "work still out after " << watchdog << " s: " << stillOut();
                return late.str();
            }
            loop.runOnce(0.01);
        }
        loop.runUntilIdle();
        if (!isAnimating())
            return std::nullopt;
        // Animation is bounded by virtual time moved, e.g. a watchdog of 5 allows 300 frames of
        // 1/60 s; on a real clock it is bounded by the real deadline.
        const bool late = isVirtual ? moved >= watchdog : RealClock::now() > deadline;
        if (late) {
            std::ostringstream out;
            out << "animations still running after " << watchdog << (isVirtual ? " s of virtual time" : " s");
            return out.str();
        }
        if (isVirtual) {
            loop.advance(kFrame);
            moved += kFrame;
        } else {
            loop.runOnce(kFrame);
        }
    }
}

void TestTime::advance(core::Seconds dt)
{
    core::RunLoop::main().advance(dt);
}

bool TestTime::onlyTransfersOf(const std::vector<std::string>& requests)
{
    // A multiset lets a request listed twice be out twice; each label uses up one match, and a
    // non-HTTP label maps to "", which matches only if "" is listed.
    const auto only = [&requests] {
        std::multiset<std::string> left(requests.begin(), requests.end());
        for (const auto& label : core::PendingWork::labels()) {
            const auto it = left.find(requestOf(label));
            if (it == left.end())
                return false;
            left.erase(it);
        }
        return true;
    };
    if (!only())
        return false;
    core::RunLoop::main().runUntilIdle();
    return only();
}

std::string TestTime::stillOut()
{
    std::string out;
    for (const auto& label : core::PendingWork::labels())
        out += (out.empty() ? "" : ", ") + label;
    return out;
}

std::string TestTime::conditionGaveUp(core::Seconds timeout)
{
    std::ostringstream late;
    late << "its condition did not hold within " << timeout << " real seconds";
    if (const auto out = stillOut(); !out.empty())
        late << "; still out: " << out;
    return late.str();
}

void TestTime::watchAnimations(std::function<bool()> running)
{
    animating() = std::move(running);
}

} // namespace lmtest
