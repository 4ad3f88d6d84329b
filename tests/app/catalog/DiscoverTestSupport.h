#pragma once

// Shared by the catalogue's screen tests: a screen that records the routes opened to it, and
// the analytics events logged so far.

#include <string>
#include <utility>
#include <vector>

#include "app/kit/WNavigator.h"
#include "app/kit/WViewController.h"
#include "platform/core/Value.h"
#include "platform/services/HostedAnalytics.h"
#include "testing/LoggedEvents.h"

namespace catalogtest {

// Stands in for the screens a catalogue row opens.
class RouteTarget : public WViewController {
public:
    static inline std::vector<std::pair<std::string, core::ValueMap>> opened;
    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override { opened.emplace_back(url, query); }
};

using lmtest::Event;
using lmtest::events;
using lmtest::eventsNamed;

// Records events from now on, and sends "lm://root" to the screen class under test and the
// routes catalogue rows open to RouteTarget.
inline void setUpRoutes(const std::string& rootClass)
{
    services::HostedAnalytics::shared().startWithAppKey("k", 0, "App Store");
    RouteTarget::opened.clear();
    auto nav = WNavigator::navigator();
    nav->urlMap().add("lm://root", rootClass);
    for (const char* route : {"lm://category", "lm://webview", "lm://courseDetail"})
        nav->urlMap().add(route, "RouteTarget");
}

} // namespace catalogtest
