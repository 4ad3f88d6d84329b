#pragma once

// Shared by the commerce screens' tests: the loopback platform, the real route map with the
// screens of other areas standing in (RouteTarget records what they were opened with), a
// signed-in learner, hints and screenshots.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/account/WUser.h"
#include "app/frame/AppDelegate.h"
#include "app/frame/LMHTTPManager.h"
#include "app/kit/WNavigator.h"
#include "demo/LoopbackServer.h"
#include "platform/net/Operation.h"
#include "platform/ui/ProgressHUD.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"
#include "tests/app/catalog/DiscoverTestSupport.h"

namespace ordertest {

using catalogtest::RouteTarget;
using lmdemo::Reply;

class OrderScreenTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
        // Screens of areas built elsewhere, before the real map: the earlier pattern wins.
        catalogtest::setUpRoutes("RouteTarget");
        auto nav = WNavigator::navigator();
        for (const char* route : {"lm://recharge", "lm://login"})
            nav->urlMap().add(route, "RouteTarget");
        AppDelegate app;
        app.setupUIAppearance();
        app.setupURLMap();
        URLAction::open("lm://root");
        nav->window()->makeKeyAndVisible();
        RouteTarget::opened.clear();
        WUser::sharedInstance()->setUserID(core::Json("20260001"));
    }

    template <class Screen>
    std::shared_ptr<Screen> open(const std::string& route, const core::ValueMap& query = {})
    {
        auto screen = std::dynamic_pointer_cast<Screen>(URLAction::openWithQuery(route, query, false));
        EXPECT_TRUE(screen) << route;
        settle();
        ui.runUntilIdle();
        return screen;
    }
    // Until every request sent so far was answered and its completion ran; virtual time stands.
    void settle()
    {
        for (auto manager : {LMHTTPManager::baseManager(), LMHTTPManager::courseManager()}) {
            auto queue = manager->client()->operationQueue();
            runUntil([&] { return queue->operationCount() == 0; });
        }
        loop().runUntilIdle();
    }
    // The text of the hint over a screen, "" without one.
    static std::string hint(ui::ViewController& screen)
    {
        auto hud = ui::ProgressHUD::HUDForView(screen.view());
        return hud ? hud->detailsLabelText() : std::string();
    }
    static std::shared_ptr<ui::ViewController> top() { return WNavigator::navigator()->visibleViewController(); }
    void screenshot(const std::string& name)
    {
        ui.runUntilIdle();
        const char* dir = std::getenv("LM_SCREENSHOTS");
        EXPECT_TRUE(ui.writePNG(std::filesystem::path(dir ? dir : home().string()) / (name + ".png")));
    }
    size_t requestCount(const std::string& path) const { return server.requests("course", path).size(); }
    lmdemo::RecordedRequest lastRequest(const std::string& path) const
    {
        auto all = server.requests("course", path);
        return all.empty() ? lmdemo::RecordedRequest{} : all.back();
    }

    lmdemo::LoopbackServer server;
    lmtest::UIDriver ui;
};

} // namespace ordertest
