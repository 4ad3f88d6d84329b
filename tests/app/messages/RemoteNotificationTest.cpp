#include <gtest/gtest.h>

#include "app/Classes/Settings/LMSettings.h"
#include "app/frame/AppDelegate.h"
#include "app/frame/LMWebViewController.h"
#include "app/kit/WNavigator.h"
#include "app/messages/WNavigator+RemoteNotification.h"
#include "demo/LoopbackServer.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"
#include "testing/DiscoverTestSupport.h"

using catalogtest::RouteTarget;

namespace {

// Builds an aps dictionary with the alert text and badge 3. A null summary leaves "summary" out. A
// string summary goes in unchanged, so malformed text such as "{oops" can be sent. Any other JSON
// is serialised with toJsonText, so the handler always receives text.
core::Json payload(const core::Json& summary, const std::string& alert = "新消息")
{
    core::Json p{{"aps", {{"alert", alert}, {"badge", 3}}}};
    if (!summary.is_null())
        p["summary"] = summary.is_string() ? summary : core::Json(core::toJsonText(summary));
    return p;
}

class RemoteNotificationTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start(); // web pages open from the loopback hosts
        catalogtest::setUpRoutes("RouteTarget");
        WNavigator::navigator()->urlMap().add("lm://msgCenter", "RouteTarget");
        AppDelegate app;
        app.setupURLMap();
        // Kept so a test can check that the visible screen is still this root after a push is
        // refused.
        root = URLAction::open("lm://root");
        WNavigator::navigator()->window()->makeKeyAndVisible();
        // Cleared after the root opens, so only opens made by the test body are counted.
        RouteTarget::opened.clear();
        // A nonzero badge, so that clearing it to 0 can be observed.
        ui::Application::shared().setApplicationIconBadgeNumber(5);
    }

    // Keeps only the addresses, in the order they were opened, and drops each query.
    std::vector<std::string> opened() const
    {
        std::vector<std::string> out;
        for (const auto& [url, query] : RouteTarget::opened)
            out.push_back(url);
        return out;
    }
    std::shared_ptr<ui::ViewController> top() const { return WNavigator::navigator()->visibleViewController(); }

    // The address of the page a web screen shows once its load has ended.
    std::string shownPage(LMWebViewController& page)
    {
        auto web = lmtest::viewIn<ui::WebView>(page.view());
        // Returns "no page" when the screen holds no web view, or when loading has not ended
        // within playFramesUntil's limit, so the comparison fails with a readable value instead of
        // crashing.
        if (!web || !ui.playFramesUntil([&] { return !web->isLoading(); }))
            return "no page";
        return web->request().url;
    }

    lmdemo::LoopbackServer server;
    lmtest::UIDriver ui;
    std::shared_ptr<ui::ViewController> root;
};

} // namespace

TEST_F(RemoteNotificationTest, InTheBackgroundTheAddressOpensAtOnce)
{
    struct Case {
        const char* name;
        core::Json summary;
        std::string route;   // a stand-in screen opened with this address
        std::string webPage; // or the web page with this address
    };
    // The fallback page. The last four cases expect the web screen to show it whenever the summary
    // gives no usable url.
    const std::string home = LMSettings::shared().text("courseHomeURL");
    const Case cases[] = {
        {"route", {{"url", "lm://msgCenter"}}, "lm://msgCenter", ""},
        {"web page", {{"url", "https://course.example.test/news/1"}}, "", "https://course.example.test/news/1"},
        {"summary not JSON", "{oops", "", home},
        {"summary not an object", core::Json::array({"lm://msgCenter"}), "", home},
        {"summary without url", {{"title", "x"}}, "", home},
        {"no summary", nullptr, "", home},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case shares one fixture, so the records and the badge are reset before each push.
        RouteTarget::opened.clear();
        ui::Application::shared().setApplicationIconBadgeNumber(5);
        // false means the app is not active, so the address should open at once with no alert, and
        // the badge should drop to 0.
        EXPECT_TRUE(RemoteNotification::processRemotePush(payload(c.summary), false));
        ui.playFramesUntilIdle();
        EXPECT_EQ(ui::Application::shared().applicationIconBadgeNumber(), 0);
        EXPECT_FALSE(ui.find<ui::AlertView>());
        if (!c.route.empty()) {
            EXPECT_EQ(opened(), std::vector<std::string>{c.route});
        }
        if (!c.webPage.empty()) {
            // A web-page case expects the top screen to be an LMWebViewController that has
            // finished loading the given address.
            auto page = std::dynamic_pointer_cast<LMWebViewController>(top());
            ASSERT_TRUE(page);
            EXPECT_EQ(shownPage(*page), c.webPage);
        }
        // Returns to the root so the next case starts from the same stack.
        WNavigator::navigator()->popToRootViewController();
    }
}

TEST_F(RemoteNotificationTest, WhileActiveTheLearnerIsAskedFirstAndViewOpensTheSameAddress)
{
    // Active: the alert text "课程提醒" should appear in an alert, and nothing should open until a
    // button is tapped.
    EXPECT_TRUE(RemoteNotification::processRemotePush(payload({{"url", "lm://msgCenter"}}, "课程提醒"), true));
    ui.playFramesUntilIdle();
    EXPECT_EQ(ui::Application::shared().applicationIconBadgeNumber(), 0);
    auto alert = ui.find<ui::AlertView>();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(ui.findText("课程提醒"));
    EXPECT_TRUE(opened().empty()) << "nothing opens before the learner chooses";
    // Tapping "取消" dismisses the alert and must open nothing.
    ASSERT_TRUE(ui.tapText("取消"));
    ui.playFramesUntilIdle();
    EXPECT_TRUE(opened().empty());

    RemoteNotification::processRemotePush(payload({{"url", "lm://msgCenter"}}), true);
    ui.playFramesUntilIdle();
    // Tapping "立即查看" on a second push opens the route itself.
    ASSERT_TRUE(ui.tapText("立即查看"));
    ui.playFramesUntilIdle();
    EXPECT_EQ(opened(), std::vector<std::string>{"lm://msgCenter"}) << "the route itself, not a web page showing it";
}

TEST_F(RemoteNotificationTest, AHostilePayloadOpensNothing)
{
    struct Case {
        const char* name;
        core::Json payload;
    };
    const Case cases[] = {
        {"unknown route", payload({{"url", "lm://nowhere/at/all"}})},
        {"script", payload({{"url", "javascript:alert(document.cookie)"}})},
        {"file", payload({{"url", "file:///etc/passwd"}})},
        {"empty address", payload({{"url", ""}})},
        {"address without host", payload({{"url", "https://"}})},
        {"huge address", payload({{"url", "https://course.example.test/" + std::string(100000, 'a')}})},
        {"huge summary", payload(std::string(1 << 20, ' ') + R"({"url":"lm://msgCenter"})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each payload is tried both as inactive and as active. Neither may show an alert, open a
        // screen or move off the root.
        for (bool active : {false, true}) {
            EXPECT_FALSE(RemoteNotification::processRemotePush(c.payload, active));
            ui.playFramesUntilIdle();
            EXPECT_FALSE(ui.find<ui::AlertView>());
            EXPECT_TRUE(opened().empty());
            EXPECT_EQ(top(), root);
        }
    }
    // A huge alert text is cut, not refused.
    EXPECT_TRUE(RemoteNotification::processRemotePush(payload({{"url", "lm://msgCenter"}}, std::string(100000, 'x')), true));
    ui.playFramesUntilIdle();
    auto alert = ui.find<ui::AlertView>();
    ASSERT_TRUE(alert);
    EXPECT_LE(alert->title().size(), RemoteNotification::kMaxAlertBytes);
}

TEST_F(RemoteNotificationTest, ALaunchPayloadWaitsForTheRootTabsAndIsUsedOnce)
{
    // Signed in: held until the launch screens are shown.
    core::UserDefaults::standard().setObject("20260001", "userid");
    EXPECT_TRUE(RemoteNotification::processRemotePushAtLaunch(payload({{"url", "lm://msgCenter"}})));
    ui.playFramesUntilIdle();
    EXPECT_TRUE(opened().empty());
    core::NotificationCenter::defaultCenter().post(WLoadingDidFinishNotificationName);
    ui.playFramesUntilIdle();
    EXPECT_EQ(opened(), std::vector<std::string>{"lm://msgCenter"});
    EXPECT_FALSE(ui.find<ui::AlertView>()) << "routed as not active";
    // A second loading-finished post must not open the route again, because the held payload was
    // consumed by the first.
    core::NotificationCenter::defaultCenter().post(WLoadingDidFinishNotificationName);
    ui.playFramesUntilIdle();
    EXPECT_EQ(opened().size(), 1u);

    // Signed out, with the root tabs already shown: routed at once.
    core::UserDefaults::standard().removeObjectForKey("userid");
    RouteTarget::opened.clear();
    EXPECT_TRUE(RemoteNotification::processRemotePushAtLaunch(payload({{"url", "lm://msgCenter"}})));
    ui.playFramesUntilIdle();
    EXPECT_EQ(opened(), std::vector<std::string>{"lm://msgCenter"});
}
