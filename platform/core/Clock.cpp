#include "platform/core/Clock.h"

#include <chrono>

#include "platform/core/RunLoop.h"

namespace core {

// The wall clock once, then the steady clock from there: a system clock set back (or forward)
// while the client runs must not hold its timers, animations and touches for that long.
Seconds RealClock::now() const
{
    using namespace std::chrono;
    static const auto wallStart = duration<double>(system_clock::now().time_since_epoch()).count();
    static const auto steadyStart = steady_clock::now();
    return wallStart + duration<double>(steady_clock::now() - steadyStart).count();
}

Seconds now()
{
    return RunLoop::main().clock().now();
}

} // namespace core
