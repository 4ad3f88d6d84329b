#include "platform/net/Settings.h"

#include <mutex>

#include "platform/core/ProcessState.h"

namespace net {

namespace {
struct State {
    std::mutex mutex;
    std::vector<HostRoute> routes;
    std::string caFile;

    void reset()
    {
        std::lock_guard g(mutex);
        routes.clear();
        caFile.clear();
    }
};

State& state()
{
    return core::ProcessLocal<State>::get();
}
} // namespace

void addHostRoute(HostRoute route)
{
    std::lock_guard g(state().mutex);
    state().routes.push_back(std::move(route));
}

void clearHostRoutes()
{
    std::lock_guard g(state().mutex);
    state().routes.clear();
}

std::vector<HostRoute> hostRoutes()
{
    std::lock_guard g(state().mutex);
    return state().routes;
}

void setCAFile(std::string path)
{
    std::lock_guard g(state().mutex);
    state().caFile = std::move(path);
}

std::string caFile()
{
    std::lock_guard g(state().mutex);
    return state().caFile;
}

} // namespace net
