#pragma once

// Shared by the account screens' tests: the loopback platform, the real route map with the
// screens of other areas standing in, the calls the screens make into other areas recorded in
// order, and a signed-in learner.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/account/LMAccountLinks.h"
#include "app/account/WUser.h"
#include "app/frame/AppDelegate.h"
#include "app/kit/WNavigator.h"
#include "demo/LoopbackServer.h"
#include "platform/core/Signal.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressHUD.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"
#include "tests/app/catalog/DiscoverTestSupport.h"

namespace accounttest {

// Records the calls into the push channel.
class RecordingLinks : public LMAccountLinks {
public:
    void bindUser(const std::string& userID) override { log.push_back("bind " + userID); }
    void unbindUser(const std::string& userID) override
    {
        log.push_back("unbind " + userID);
        if (onUnbind)
            onUnbind();
    }
    void offPush() override { log.push_back("offPush"); }

    std::vector<std::string> log;
    std::function<void()> onUnbind;
};

class AccountScreenTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
        // Screens of areas built elsewhere, before the real map: the earlier pattern wins.
        catalogtest::setUpRoutes("RouteTarget");
        auto nav = WNavigator::navigator();
        for (const auto& route : standInRoutes())
            nav->urlMap().add(route, "RouteTarget");
        AppDelegate app;
        app.setupUIAppearance();
        app.setupURLMap();
        URLAction::open("lm://root");
        nav->window()->makeKeyAndVisible();
        catalogtest::RouteTarget::opened.clear();
        links = std::make_shared<RecordingLinks>();
        LMAccountLinks::setShared(links);
    }

    // The routes the screens under test open, answered by RouteTarget.
    virtual std::vector<std::string> standInRoutes() const
    {
        return {"lm://msgCenter", "lm://download_center", "lm://account", "lm://address", "lm://my_order"};
    }
    static void signIn(const std::string& phone = "13800138000")
    {
        auto user = WUser::sharedInstance();
        user->setUserID(core::Json("20260001"));
        user->setUserName("小墨同学");
        user->setCellphone(phone);
    }
    // The text of the hint over a screen, "" without one.
    static std::string hint(ui::ViewController& screen)
    {
        auto hud = ui::ProgressHUD::HUDForView(screen.view());
        return hud ? hud->detailsLabelText() : std::string();
    }
    std::shared_ptr<ui::AlertView> alert() const { return ui.find<ui::AlertView>(); }
    std::vector<std::string> openedRoutes() const
    {
        std::vector<std::string> out;
        for (const auto& [url, query] : catalogtest::RouteTarget::opened)
            out.push_back(url);
        return out;
    }
    void screenshot(const std::string& name)
    {
        ui.runUntilIdle();
        const char* dir = std::getenv("LM_SCREENSHOTS");
        EXPECT_TRUE(ui.writePNG(std::filesystem::path(dir ? dir : home().string()) / (name + ".png")));
    }

    lmdemo::LoopbackServer server;
    lmtest::UIDriver ui;
    std::shared_ptr<RecordingLinks> links;
};

} // namespace accounttest
