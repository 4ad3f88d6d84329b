#pragma once

// Shared by the live and replay screens' tests: the live host on loopback with an empty chat
// history, fake media engines, and a root screen to push the screen under test onto.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/Classes/Settings/LMSettings.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WPRLMWrapper.h"
#include "app/kit/LMLiveAlertView.h"
#include "app/kit/WTableSection.h"
#include "app/live/LMChatBottomBar.h"
#include "app/live/LMLiveChat.h"
#include "app/live/LMLiveLoadingView.h"
#include "app/live/LMLiveViewController.h"
#include "app/live/LMPlayerOverlay.h"
#include "app/playback/player/HitView.h"
#include "app/playback/player/LMPlayerHistoryView.h"
#include "app/playback/player/LMPlayerToolBottomBar.h"
#include "app/playback/player/LMPlayerToolSideView.h"
#include "demo/DemoPlatform.h"
#include "demo/LoopbackServer.h"
#include "platform/services/HostedAnalytics.h"
#include "platform/ui/Button.h"
#include "testing/FakeMediaEngine.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

namespace livetest {

using Json = core::Json;

// The demo platform started with the push channel on its broker, and the classroom's routes
// mapped under a root screen of the test's own, which is opened.
inline void openDemoClassRoutes(lmdemo::DemoPlatform& demo, const std::string& rootClass)
{
    demo.start();
    LMSettings::shared().setText("pushMqttPort", std::to_string(demo.broker().port()));
    auto& map = WNavigator::navigator()->urlMap();
    map.add("lm://root", rootClass);
    map.add("lm://live/(initWithCourseID:)/(lesson:)/(subLesson:)", "LMLiveViewController");
    map.add("lm://optimize_network", "LMOptimizeNetworkViewController");
    URLAction::open("lm://root");
}

inline lmdemo::Reply envelope(const Json& value) { return lmdemo::Reply::json(Json{{"issucc", 1}, {"value", value}}); }

// The network optimisation's lookups: the operators given, two provinces, one view, and the CDN
// vendor's two addresses for it.
inline void serveCdnLookups(lmdemo::LoopbackServer& server, const Json& operators)
{
    server.reply("GET", "live", "/cdn/operators", envelope(operators));
    server.route("GET", "live", "/cdn/provinces/*", [](const lmdemo::RecordedRequest&) { return envelope({"北京", "上海"}); });
    server.route("GET", "live", "/cdn/viewname/*", [](const lmdemo::RecordedRequest&) { return envelope("ct_east"); });
    server.route("GET", "cdn", "/api/service-ip.action", [](const lmdemo::RecordedRequest& r) {
        Json channels;
        channels[r.param("channel")]["ct_east"]["ct"] = "10.0.0.1;10.0.0.2";
        return lmdemo::Reply::json(Json{{"channels", channels}});
    });
}

// count chat-history records from senders "u<from>" on.
inline Json history(int count, int from = 0)
{
    Json rows = Json::array();
    for (int i = 0; i < count; ++i)
        rows.push_back({{"sendTime", 1.0 + i}, {"senderId", "u" + std::to_string(from + i)}, {"senderNickName", "N"}, {"value", "line"}});
    return rows;
}

// One push-channel element: a line of the class with its type, sender role and extra members,
// and the question it carries.
inline Json pushed(const std::string& type, const std::string& role, Json extra = Json::object(), std::optional<Json> question = std::nullopt)
{
    Json value{{"type", type}, {"value", "text of " + type}, {"senderId", "t-1"}, {"senderNickName", "林老师"}, {"senderRole", role}};
    if (extra.is_object())
        value.update(extra);
    Json element{{"timestamp", 1765693800000.0}, {"message", {{"content", Json{{"value", value}}.dump()}}}};
    if (question)
        element["questionContent"] = question->dump();
    return element;
}

// What a person sees of a classroom screen, found in its view tree at each call: the picture,
// the bars over it, the one alert (null unless shown), the resume bar, the loading cover and the
// chat's input bar.
//   livetest::Seen seen(*screen);  ASSERT_TRUE(ui.tap(seen.playerView()));
struct Seen {
    explicit Seen(LMLiveViewController& screen) : root(screen.view()) {}

    std::shared_ptr<HitView> playerView() const { return lmtest::viewIn<HitView>(root); }
    std::shared_ptr<LMPlayerToolBottomBar> bottomBar() const { return lmtest::viewIn<LMPlayerToolBottomBar>(root); }
    std::shared_ptr<LMPlayerToolSideView> sideView() const { return lmtest::viewIn<LMPlayerToolSideView>(root); }
    std::shared_ptr<LMLiveAlertView> alertView() const { return lmtest::viewIn<LMLiveAlertView>(root); }
    std::shared_ptr<LMPlayerHistoryView> historyView() const { return lmtest::viewIn<LMPlayerHistoryView>(root); }
    std::shared_ptr<LMLiveLoadingView> loadingView() const { return lmtest::viewIn<LMLiveLoadingView>(root); }
    std::shared_ptr<LMChatBottomBar> chatBar() const { return lmtest::viewIn<LMChatBottomBar>(root); }

    // The full-screen toggle shows the way back and the status bar lies on its side.
    bool fullScreen() const { return bottomBar()->rotated(); }
    // The bars over the picture have faded (or are fading) away.
    bool barsHidden() const
    {
        const auto bar = bottomBar();
        return bar->isHidden() || bar->alpha() < 1;
    }

    std::shared_ptr<ui::View> root;
};

// Leaves a classroom screen as a person does: a touch on the picture brings the bars back if
// they hid, then the back button and "确定" on its confirmation. Fails the test at a tap that
// found nothing.
inline void quit(lmtest::UIDriver& ui, LMLiveViewController& screen)
{
    const auto bar = screen.pzNavigationBar();
    if (bar->isHidden() || bar->alpha() < 1) {
        ASSERT_TRUE(ui.tap(Seen(screen).playerView())) << ui.dumpTree();
        ui.playFramesUntilIdle();
    }
    ASSERT_TRUE(ui.tap(screen.wNavigationItem()->leftBarButtonItem()->customView())) << ui.dumpTree();
    ui.playFramesUntilIdle();
    ASSERT_TRUE(ui.tapText("确定")) << ui.dumpTree();
    ui.playFramesUntilIdle();
}

// The button of the shown alert with the title pressed by the program, not a finger: for a test
// that must act sooner than a person could look at it.
inline bool pressButton(const lmtest::UIDriver& ui, const std::string& title)
{
    auto alert = ui.find<LMLiveAlertView>();
    if (!alert)
        return false;
    for (const auto& button : ui.findAll<ui::Button>(alert))
        if (lmtest::UIDriver::textOf(*button) == title) {
            button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
            return true;
        }
    return false;
}

class LiveHostTest : public lmtest::Fresh {
protected:
    // rootClass: a registered screen class "lm://root" opens; routes: the screens under test.
    void setUpLiveHost(const char* rootClass, const std::vector<std::pair<const char*, const char*>>& routes)
    {
        Fresh::SetUp();
        services::HostedAnalytics::shared().startWithAppKey("k", 0, "App Store");
        auto& map = WNavigator::navigator()->urlMap();
        map.add("lm://root", rootClass);
        for (const auto& [route, cls] : routes)
            map.add(route, cls);
        server.start();
        server.reply("GET", "live", "/chatRecords", envelope(Json::array()));
        engines = lmtest::installFakeMediaEngines();
        URLAction::open("lm://root");
        ui.playFramesUntilIdle();
    }

    std::vector<lmdemo::RecordedRequest> requests(const std::string& path) { return server.requests("live", "/" + path); }

    // Lets every live-host request in flight finish and the screen settle.
    void settle()
    {
        auto queue = LMHTTPManager::liveManager()->client()->operationQueue();
        // A reply may start an animated refresh that sends the next request.
        for (int pass = 0; pass < 3; ++pass) {
            holdClockUntil([&] { return queue->operationCount() == 0; });
            ui.playFramesUntilIdle();
        }
    }

    // Moves the clock by dt a second at a time; the live-host requests a step starts are answered
    // before time moves on, as their time-out runs on this clock.
    void advanceAnswered(core::Seconds dt)
    {
        auto queue = LMHTTPManager::liveManager()->client()->operationQueue();
        while (dt > 0) {
            const core::Seconds step = std::min<core::Seconds>(dt, 1);
            advance(step);
            dt -= step;
            holdClockUntil([&] { return queue->operationCount() == 0; });
        }
    }

    std::shared_ptr<lmtest::FakeMediaEngine> engine() { return engines->last(); }

    // The chat history in two pages, 50 lines and then 12; any later page fails.
    void serveTwoHistoryPages()
    {
        server.route("GET", "live", "/chatRecords", [](const lmdemo::RecordedRequest& r) {
            if (r.param("start") == "0")
                return envelope(history(50));
            if (r.param("start") == "50")
                return envelope(history(12, 50));
            return lmdemo::Reply::text("gone", "text/plain", 500);
        });
    }

    // Loads the second page through the screen's load-more: it asks from line 50 and is the last.
    template <class Screen>
    void loadSecondPage(Screen& screen, WPRLMWrapper& wrapper)
    {
        ASSERT_TRUE(ui.pullUp(screen.tableView())) << ui.dumpTree();
        settle();
        EXPECT_EQ(requests("chatRecords").back().param("start"), "50");
        EXPECT_FALSE(wrapper.hasMore());
        EXPECT_EQ(screen.oneDItems()->items.size(), 62u);
        EXPECT_EQ(screen.tableView()->numberOfRowsInSection(0), 62);
    }

    lmdemo::LoopbackServer server;
    lmtest::UIDriver ui;
    std::shared_ptr<lmtest::FakeMediaEngines> engines;
};

} // namespace livetest
