#pragma once

// Shared by the account screens' tests: the loopback platform, the real route map with the
// screens of other areas standing in, the calls the screens make into other areas recorded in
// order, and a signed-in learner.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Classes/Session/WUser.h"
#include "app/frame/AppDelegate.h"
#include "app/kit/WNavigator.h"
#include "app/messages/PZPushClient.h"
#include "demo/LoopbackServer.h"
#include "platform/core/Signal.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressHUD.h"
#include "testing/FakeMqttSession.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"
#include "testing/DiscoverTestSupport.h"

namespace accounttest {

// The calls the screens make into other areas, in order. The push channel's unbinds join the log
// as they are sent (AccountScreenTest).
struct CallLog {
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
        links = std::make_shared<CallLog>();

        // The push channel with a connection object whose session goes nowhere; its requests
        // go to the loopback push host, which answers none of them.
        mqtt = lmtest::FakeMqttSession::install();
        PZPushClient::sharedInstance()->sendPushInfoToServer("device-token");
        mqtt->last()->onPublish = [this](const lmtest::FakeMqttSession::Published& p) {
            if (!p.topic.ends_with("/cancel_bind"))
                return;
            links->log.push_back("unbind " + core::asText(core::at(core::parseJson(p.payload).value_or(nullptr), "user")));
            if (links->onUnbind)
                links->onUnbind();
        };
        ui.playFramesUntilIdle();
        server.clearRequests();
    }

    // The push server's requests: signature requests for binds, registrations with push off.
    size_t pushBinds() const { return server.requests("push", "/genSignature").size(); }
    size_t pushOffs() const
    {
        size_t n = 0;
        for (const auto& r : server.requests("push", "/register"))
            n += r.param("push") == "off";
        return n;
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
        ui.playFramesUntilIdle();
        const char* dir = std::getenv("LM_SCREENSHOTS");
        EXPECT_TRUE(ui.writePNG(std::filesystem::path(dir ? dir : home().string()) / (name + ".png")));
    }

    lmdemo::LoopbackServer server;
    lmtest::UIDriver ui;
    std::shared_ptr<CallLog> links;
    std::shared_ptr<lmtest::FakeMqttSession::Registry> mqtt;
};

} // namespace accounttest
