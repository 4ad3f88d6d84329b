#pragma once

// The analytics events a test has logged, as the hosted analytics client stored them (start it
// with startWithAppKey first).
//   EXPECT_EQ(lmtest::eventsNamed("ItemBtn").size(), 1u);

#include <string>
#include <vector>

#include "platform/core/File.h"
#include "platform/core/Json.h"
#include "platform/core/Paths.h"

namespace lmtest {

struct Event {
    std::string name, label;
    friend bool operator==(const Event&, const Event&) = default;
};

// The events recorded so far, oldest first, page views left out.
inline std::vector<Event> events()
{
    std::vector<Event> out;
    auto text = core::File::read(core::Paths::caches() / "HostedAnalytics" / "events.json");
    const core::Json stored = core::parseJson(text.value_or("")).value_or(core::Json());
    for (const auto& e : core::asArray(stored))
        if (e.contains("name"))
            out.push_back({core::asText(e["name"]), core::asText(core::at(e, "label"))});
    return out;
}

inline std::vector<Event> eventsNamed(const std::string& name)
{
    std::vector<Event> out;
    for (auto& e : events())
        if (e.name == name)
            out.push_back(e);
    return out;
}

} // namespace lmtest
