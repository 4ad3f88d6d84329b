#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/net/HttpTypes.h"

namespace net {

// Process-wide transport settings read by every request when it starts. Reset with the process state.

// Sends connections for host (and port, 0 for any) to address (and toPort, 0 for the same port)
// while TLS and cookies still see the real host name, so tests and the demo use real names on loopback.
struct HostRoute {
    std::string host;
    int port = 0;
    std::string address;
    int toPort = 0;
};
void addHostRoute(HostRoute route);
void clearHostRoutes();
std::vector<HostRoute> hostRoutes();

// Closed routing, for the demo platform and tests: only routed hosts (matching host and port) and
// loopback addresses are served. Any other address fails at once with CannotConnect, before a
// name is looked up, and no proxy is used, so nothing leaves the machine. Unlike the other
// settings it outlives a process-state reset.
void setOnlyRoutedHosts(bool on);
bool onlyRoutedHosts();
// The error a request for url gets under closed routing; nullopt when it may go ahead.
std::optional<Error> routeRefusal(const std::string& url);

// Caps every request's time-out and idle time-out, where it has one, at seconds; 0 lifts the cap.
// Lets a test see the client give up on a stalled server without waiting for the real limits.
void setTimeLimitForTesting(core::Seconds seconds);
core::Seconds timeLimit();
// A request's limit under the cap (0, none, stays none).
core::Seconds limitedTimeout(core::Seconds timeout);
// Caps the time-outs kept in real time, apart from those that run on the loop's clock: idle
// time-outs, which the transfer engine watches on its sockets, and the time-out of a synchronous
// request on the main thread, whose loop it blocks. 0 leaves them under setTimeLimitForTesting's cap.
void setRealTimeLimitForTesting(core::Seconds seconds);
// A time-out kept in real time, under its cap.
core::Seconds limitedRealTimeout(core::Seconds timeout);

// The certificate authorities that TLS trusts; "" means the system's. TLS is always verified.
void setCAFile(std::string path);
std::string caFile();

} // namespace net
