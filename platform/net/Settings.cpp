/*
 * Holds the process-wide transport settings in one locked State and answers the questions requests
 * ask about them: which hosts are routed where, whether closed routing refuses a URL, how
 * time-outs are capped and which CA file TLS uses. Each getter and setter goes through
 * state().with, so a reader sees each setting whole. routeRefusal reads the routing flag and the
 * routes inside a single call.
 */
#include "platform/net/Settings.h"

#include <algorithm>
#include <cctype>

#include "platform/core/Locked.h"
#include "platform/core/ProcessState.h"
#include "platform/net/Url.h"

namespace net {

namespace {
// The settings themselves; a time limit of 0 means no cap.
struct State {
    std::vector<HostRoute> routes;
    std::string caFile;
    bool onlyRouted = false;
    core::Seconds timeLimit = 0;
    core::Seconds realTimeLimit = 0;

    void reset()
    {
        routes.clear();
        caFile.clear();
        timeLimit = 0;
        realTimeLimit = 0;
        // Closed routing stays: a reset between a test's steps must not open the way out.
    }
};

core::Locked<State>& state()
{
    return core::ProcessLocal<core::Locked<State>>::get();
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
    state().with([&](State& s) { s.routes.push_back(std::move(route)); });
}

void clearHostRoutes()
{
    state().with([](State& s) { s.routes.clear(); });
}

std::vector<HostRoute> hostRoutes()
{
    return state().with([](const State& s) { return s.routes; });
}

void setOnlyRoutedHosts(bool on)
{
    state().with([&](State& s) { s.onlyRouted = on; });
}

bool onlyRoutedHosts()
{
    return state().with([](const State& s) { return s.onlyRouted; });
}

std::optional<Error> routeRefusal(const std::string& url)
{
    return state().with([&](const State& s) -> std::optional<Error> {
        // With routing open, every URL may go ahead, even one that would not parse.
        if (!s.onlyRouted)
            return std::nullopt;
        const auto parsed = parseURL(url);
        if (!parsed)
            return Error{url.find("://") == std::string::npos ? ErrorCode::BadURL : ErrorCode::UnsupportedURL, "unsupported URL"};
        if (isLoopback(parsed->host))
            return std::nullopt;
        for (const auto& route : s.routes)
            if (asciiLowercase(route.host) == parsed->host && (route.port == 0 || route.port == parsed->port))
                return std::nullopt;
        return Error{ErrorCode::CannotConnect, "host " + parsed->host + " is not served on this platform"};
    });
}

void setTimeLimitForTesting(core::Seconds seconds)
{
    // Negative values clamp to 0, which lifts the cap.
    state().with([&](State& s) { s.timeLimit = std::max<core::Seconds>(seconds, 0); });
}

core::Seconds timeLimit()
{
    return state().with([](const State& s) { return s.timeLimit; });
}

core::Seconds limitedTimeout(core::Seconds timeout)
{
    const core::Seconds limit = timeLimit();
    // For example, a timeout of 30 under a limit of 5 gives 5, while a timeout of 0 (none) stays 0
    // and does not become 5.
    return timeout > 0 && limit > 0 ? std::min(timeout, limit) : timeout;
}

void setRealTimeLimitForTesting(core::Seconds seconds)
{
    state().with([&](State& s) { s.realTimeLimit = std::max<core::Seconds>(seconds, 0); });
}

core::Seconds limitedRealTimeout(core::Seconds timeout)
{
    // The real-time cap falls back to the general one: with realTimeLimit 0 and timeLimit 2, a
    // 60-second timeout becomes 2.
    const core::Seconds limit = state().with([](const State& s) { return s.realTimeLimit > 0 ? s.realTimeLimit : s.timeLimit; });
    return timeout > 0 && limit > 0 ? std::min(timeout, limit) : timeout;
}

void setCAFile(std::string path)
{
    state().with([&](State& s) { s.caFile = std::move(path); });
}

std::string caFile()
{
    return state().with([](const State& s) { return s.caFile; });
}

} // namespace net
