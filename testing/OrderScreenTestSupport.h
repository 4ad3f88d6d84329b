#pragma once

// Shared by the order and address screens' tests: the coin screens' fixture (the real route
// map, stand-ins for other areas' screens, the loopback platform) with a signed-in learner,
// hints, screenshots and the requests a path received.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Classes/Session/WUser.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "platform/net/Operation.h"
#include "platform/ui/ProgressHUD.h"
#include "testing/CommerceTestSupport.h"

namespace ordertest {

using catalogtest::RouteTarget;
using lmdemo::Reply;

class OrderScreenTest : public commercetest::CommerceScreenTest {
protected:
    void SetUp() override
    {
        stubbedRoutes = {"lm://recharge", "lm://login"};
        CommerceScreenTest::SetUp();
        WUser::sharedInstance()->setUserID(core::Json("20260001"));
    }

    template <class Screen>
    std::shared_ptr<Screen> open(const std::string& route, const core::ValueMap& query = {})
    {
        auto screen = std::dynamic_pointer_cast<Screen>(URLAction::openWithQuery(route, query, false));
        EXPECT_TRUE(screen) << route;
        settle();
        ui.playFramesUntilIdle();
        return screen;
    }
    // Until every request sent so far was answered and its completion ran; virtual time stands.
    void settle()
    {
        for (auto manager : {LMHTTPManager::baseManager(), LMHTTPManager::courseManager()}) {
            auto queue = manager->client()->operationQueue();
            holdClockUntil([&] { return queue->operationCount() == 0; });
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
        ui.playFramesUntilIdle();
        const char* dir = std::getenv("LM_SCREENSHOTS");
        EXPECT_TRUE(ui.writePNG(std::filesystem::path(dir ? dir : home().string()) / (name + ".png")));
    }
    size_t requestCount(const std::string& path) const { return server.requests("course", path).size(); }
    lmdemo::RecordedRequest lastRequest(const std::string& path) const
    {
        auto all = server.requests("course", path);
        return all.empty() ? lmdemo::RecordedRequest{} : all.back();
    }
};

} // namespace ordertest
