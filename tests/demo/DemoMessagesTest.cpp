/*
 * Drives the message centre screen against the demo platform. Signed out, it shows the sign-in
 * hint. After signing in, a pull-down loads a first page of ten rows and a pull-up loads the rest,
 * and the row counts are compared with what the demo course server returns for a fifty-item
 * request. The second test signs in, points the push client at the demo broker's port and waits
 * for the broker to receive a reg_bind publish naming the learner and a register publish.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "app/Classes/Settings/LMSettings.h"
#include "app/kit/WNavigator.h"
#include "app/messages/LMMsgCenterViewController.h"
#include "app/messages/PZPushClient.h"
#include "demo/DemoPlatform.h"
#include "platform/core/File.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "testing/DemoClientTestSupport.h"

namespace {

// Adds nothing to the shared demo client fixture, so both tests run on its clock, UI driver and
// demo platform.
class DemoMessagesTest : public lmtest::DemoClientTest {};

} // namespace

TEST_F(DemoMessagesTest, TheSignedInLearnersCentreIsFilledPageByPage)
{
    // A missing file falls back to an empty string, and the assertion below then demands a parsed
    // array.
    const auto data = core::parseJson(core::File::read(lmdemo::DemoPlatform::defaultDataDir() / "messages.json").value_or(""));
    ASSERT_TRUE(data && data->is_array());
    // More than ten entries are needed because the pull-down fills ten rows and the pull-up must
    // have more to fetch.
    ASSERT_GT(data->size(), 10u) << "enough for a second page";

    auto screen = std::dynamic_pointer_cast<LMMsgCenterViewController>(URLAction::open("lm://msgCenter"));
    ASSERT_TRUE(screen);
    ui.playFramesUntilIdle();
    auto hud = ui::ProgressHUD::HUDForView(screen->view());
    // With no HUD on the view, the comparison is against an empty string and fails.
    EXPECT_EQ(hud ? hud->detailsLabelText() : "", "请先登录") << "signed out the demo lists nothing";

    signIn();
    advance(3); // the hint goes, and the list takes touches again
    ui.playFramesUntilIdle();
    ASSERT_FALSE(ui.findText("请先登录"));
    ASSERT_TRUE(ui.pullDown(screen->tableView()));
    ui.playFramesUntilIdle();
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 10);
    // All the centre has for the learner: the file's messages and the courses opened to them.
    const auto all = core::parseJson(
        net::sendSynchronousRequest(net::HttpRequest::get(demo.server().url("course", "/course/app/msg.json?len=50"))).response.body);
    ASSERT_TRUE(all);
    const core::Json sent = core::at(*all, "data");
    ASSERT_GT(sent.size(), 10u);
    EXPECT_TRUE(ui.findText(sent[0]["title"].get<std::string>()));
    // Screenshots go to LM_SCREENSHOTS when it is set, else to the test's home directory.
    const char* dir = std::getenv("LM_SCREENSHOTS");
    EXPECT_TRUE(ui.writePNG(std::filesystem::path(dir ? dir : home().string()) / "message-centre.png"));

    ASSERT_TRUE(ui.pullUp(screen->tableView()));
    ui.playFramesUntilIdle();
    EXPECT_EQ(size_t(screen->tableView()->numberOfRowsInSection(0)), sent.size());
    // Scrolling without animation to the last row brings its cell on screen, so findText can see
    // the last title.
    screen->tableView()->scrollToRowAtIndexPath({0, int(sent.size()) - 1}, ui::TableViewScrollPosition::Bottom, false);
    ui.playFramesUntilIdle();
    EXPECT_TRUE(ui.findText(sent.back()["title"].get<std::string>())) << "the last message is listed";
    EXPECT_FALSE(screen->prlmWrapper()->hasMore());
}

TEST_F(DemoMessagesTest, TheDeviceRegistersAndTheLearnerIsBoundOnTheDemoBroker)
{
    signIn();
    LMSettings::shared().setText("pushMqttPort", std::to_string(demo.broker().port()));
    PZPushClient::sharedInstance()->sendPushInfoToServer("demo-token");
    // The topic is the course site's authority followed by /reg_bind; waiting until it is
    // non-empty makes binds[0] below valid.
    holdClockUntil([&] { return !demo.broker().publishes(LMSettings::shared().courseSiteRoot().authority + "/reg_bind").empty(); });
    const auto binds = demo.broker().publishes(LMSettings::shared().courseSiteRoot().authority + "/reg_bind");
    EXPECT_EQ(binds[0].json()["user"], demo.learner().id);
    EXPECT_EQ(binds[0].json()["signature"], "demo-signature");
    EXPECT_FALSE(demo.broker().publishes(LMSettings::shared().courseSiteRoot().authority + "/register").empty());
}
