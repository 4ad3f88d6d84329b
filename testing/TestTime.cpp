#include "testing/TestTime.h"

#include <chrono>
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
    return animating() && animating()();
}

using RealClock = std::chrono::steady_clock;

RealClock::time_point after(core::Seconds seconds)
{
    return RealClock::now() + std::chrono::duration_cast<RealClock::duration>(std::chrono::duration<double>(seconds));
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
    if (loop.clock().isVirtual() && isAnimating() && core::PendingWork::count() == 0) {
        if (!loop.runOnce(0))
            loop.advance(kFrame);
        return;
    }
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

bool TestTime::onlyTransfersOut(size_t n)
{
    const auto only = [n] {
        const auto out = core::PendingWork::labels();
        if (out.size() > n)
            return false;
        for (const auto& label : out)
            if (label.rfind("HTTP ", 0) != 0)
                return false;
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
