#include "platform/core/Clock.h"

#include <chrono>

#include "platform/core/RunLoop.h"

namespace core {

Seconds RealClock::now() const
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

Seconds now()
{
    return RunLoop::main().clock().now();
}

} // namespace core
