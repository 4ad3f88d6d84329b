#pragma once

#include <string>
#include <vector>

namespace lmdemo {
class DemoPlatform;
}

namespace lmtest {

// Every route of the client's route maps (pushed and modal), each with the address that opens it
// on the demo platform: its courses, lessons and videos for the routes that read their address,
// the bare pattern for the rest (which must not fail either). The order detail opens the demo's
// newest order, whose number follows from when the demo started.
struct DemoRoute {
    std::string pattern, className, address;
};
std::vector<DemoRoute> demoRoutes(lmdemo::DemoPlatform& demo);

} // namespace lmtest
