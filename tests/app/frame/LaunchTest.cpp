#include <gmock/gmock.h>

#include "app/Classes/Settings/LMSettings.h"
#include "app/frame/AppDelegate.h"
#include "app/frame/LMRootViewController.h"
#include "app/kit/WNewGuideViewController.h"
#include "app/kit/WNavigationController.h"
#include "platform/ui/Application.h"
#include "demo/DemoPlatform.h"
#include "testing/Fresh.h"
#include "testing/SilentServer.h"
#include "testing/TestTime.h"
#include "testing/UIDriver.h"

class LaunchTest : public lmtest::Fresh {};

// The whole client against the loopback demo platform, as lmcourse starts it.
TEST_F(LaunchTest, TheClientLaunchesOnTheFilledDiscoverTabAndDrawsIt)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    auto app = std::make_shared<AppDelegate>();
    ASSERT_TRUE(ui::Application::shared().launch(app));

    auto stack = std::dynamic_pointer_cast<WNavigationController>(app->window()->rootViewController());
    ASSERT_TRUE(stack);
    ASSERT_FALSE(stack->viewControllers().empty());
    EXPECT_TRUE(std::dynamic_pointer_cast<LMRootViewController>(stack->viewControllers().front()));

    lmtest::UIDriver ui(app->window());
    ui.playFramesUntilIdle();
    // A first launch shows the guide over the tabs; its button leads on.
    EXPECT_TRUE(std::dynamic_pointer_cast<WNewGuideViewController>(stack->topViewController()));
    EXPECT_TRUE(ui.writePNG(home() / "guide.png"));
    ASSERT_TRUE(ui.tapText("立即体验"));
    ui.playFramesUntilIdle();
    // The first tab is the discover screen, filled from the demo catalogue.
    EXPECT_TRUE(ui.findText("精选课程"));
    EXPECT_TRUE(ui.findText("雅思7分冲刺精品班"));
    EXPECT_TRUE(ui.writePNG(home() / "first-screen.png"));
    EXPECT_FALSE(demo.server().requests("account", "/login/acc/poll").empty()) << "the launch checked the session";
    EXPECT_FALSE(demo.server().requests("course", "/course/app/pay/items.json").empty()) << "the coin account started";
    EXPECT_FALSE(demo.server().requests("course", "/course/app/user/balance.json").empty());
}

// A push broker that takes the connection and never answers holds nothing a person sees: the
// screen settles, as lmcourse waits for it before its picture, with the handshake still out.
TEST_F(LaunchTest, APushBrokerThatNeverAnswersDoesNotHoldTheFirstScreen)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    lmtest::SilentServer silent;
    LMSettings::shared().setText("pushMqttPort", std::to_string(silent.port()));
    auto app = std::make_shared<AppDelegate>();
    ASSERT_TRUE(ui::Application::shared().launch(app));
    holdClockUntil([&] { return silent.accepted() == 1; });

    EXPECT_TRUE(loop().runUntilQuiet(0.5, 30)) << lmtest::TestTime::stillOut();
    EXPECT_THAT(lmtest::TestTime::stillOut(), testing::HasSubstr("MQTT handshake")) << "settled while the broker is silent";
    lmtest::UIDriver ui(app->window());
    EXPECT_TRUE(ui.findText("立即体验"));
    EXPECT_TRUE(ui.writePNG(home() / "guide.png"));
}
