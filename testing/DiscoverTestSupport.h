#pragma once

// Shared by the catalogue's screen tests: a screen that records the routes opened to it, and
// the analytics events logged so far.

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/kit/WNavigator.h"
#include "app/kit/WViewController.h"
#include "demo/LoopbackServer.h"
#include "platform/core/Value.h"
#include "platform/services/HostedAnalytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "testing/LoggedEvents.h"
#include "testing/UIDriver.h"

namespace catalogtest {

// The my-courses tab's reply.
inline constexpr const char* kMyCoursePath = "/course/app/mycourse.json";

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

// Answers GET requests for one course-API path with scripted replies in order, the last one
// repeating; a new script replaces what is left of the old one.
class ScriptedReplies {
public:
    ScriptedReplies(lmdemo::LoopbackServer& server, std::string path) : m_server(server), m_path(std::move(path)) {}

    void script(std::vector<lmdemo::Reply> replies)
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->replies.assign(replies.begin(), replies.end());
        }
        if (m_routed)
            return;
        m_routed = true;
        // Server threads answer; the state outlives this object while the route may still run.
        m_server.route("GET", "course", m_path, [state = m_state](const lmdemo::RecordedRequest&) {
            std::lock_guard lock(state->mutex);
            lmdemo::Reply reply = state->replies.front();
            if (state->replies.size() > 1)
                state->replies.pop_front();
            return reply;
        });
    }

private:
    struct State {
        std::mutex mutex;
        std::deque<lmdemo::Reply> replies;
    };
    lmdemo::LoopbackServer& m_server;
    std::string m_path;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    bool m_routed = false;
};

// The round "back to top" button of a list screen, found by its picture.
inline std::shared_ptr<ui::Button> scrollToTopButtonIn(const std::shared_ptr<ui::View>& root)
{
    for (const auto& button : lmtest::viewsIn<ui::Button>(root))
        if (button->backgroundImageForState(ui::ControlState::Normal) == ui::Image::named("btn_top"))
            return button;
    return nullptr;
}

} // namespace catalogtest
