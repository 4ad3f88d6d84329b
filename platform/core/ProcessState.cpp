#include "platform/core/ProcessState.h"

#include <mutex>
#include <vector>

namespace core {

namespace {
std::mutex& lock()
{
    static std::mutex m;
    return m;
}
std::vector<std::function<void()>>& resets()
{
    static std::vector<std::function<void()>> r;
    return r;
}
} // namespace

void ProcessState::onReset(std::function<void()> reset)
{
    std::lock_guard g(lock());
    resets().push_back(std::move(reset));
}

void ProcessState::resetAll()
{
    std::vector<std::function<void()>> copy;
    {
        std::lock_guard g(lock());
        copy = resets();
    }
    for (auto it = copy.rbegin(); it != copy.rend(); ++it)
        (*it)();
}

} // namespace core
