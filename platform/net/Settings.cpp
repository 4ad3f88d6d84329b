#include "platform/net/Settings.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/core/ProcessState.h"
#include "platform/net/Url.h"

namespace net {

namespace {
struct State {
    std::mutex mutex;
    std::vector<HostRoute> routes;
    std::string caFile;
    bool onlyRouted = false;
    core::Seconds timeLimit = 0;

    void reset()
    {
        std::lock_guard g(mutex);
        routes.clear();
        caFile.clear();
        timeLimit = 0;
        // Closed routing stays: a reset between a test's steps must not open the way out.
    }
};

State& state()
{
    return core::ProcessLocal<State>::get();
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isLoopback(const std::string& host)
{
    if (host == "localhost" || host == "::1")
        return true;
    return host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string::npos;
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

void setOnlyRoutedHosts(bool on)
{
    std::lock_guard g(state().mutex);
    state().onlyRouted = on;
}

bool onlyRoutedHosts()
{
    std::lock_guard g(state().mutex);
    return state().onlyRouted;
}

std::optional<Error> routeRefusal(const std::string& url)
{
    std::lock_guard g(state().mutex);
    if (!state().onlyRouted)
        return std::nullopt;
    const auto parsed = parseURL(url);
    if (!parsed)
        return Error{url.find("://") == std::string::npos ? ErrorCode::BadURL : ErrorCode::UnsupportedURL, "unsupported URL"};
    if (isLoopback(parsed->host))
        return std::nullopt;
    for (const auto& route : state().routes)
        if (lower(route.host) == parsed->host && (route.port == 0 || route.port == parsed->port))
            return std::nullopt;
    return Error{ErrorCode::CannotConnect, "host " + parsed->host + " is not served on this platform"};
}

void setTimeLimit(core::Seconds seconds)
{
    std::lock_guard g(state().mutex);
    state().timeLimit = std::max<core::Seconds>(seconds, 0);
}

core::Seconds timeLimit()
{
    std::lock_guard g(state().mutex);
    return state().timeLimit;
}

core::Seconds limitedTimeout(core::Seconds timeout)
{
    const core::Seconds limit = timeLimit();
    return timeout > 0 && limit > 0 ? std::min(timeout, limit) : timeout;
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
