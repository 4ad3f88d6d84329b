#include <gtest/gtest.h>

#include "app/Classes/Settings/LMSettings.h"
#include "app/kit/WNavigator.h"
#include "app/live/LMChatBottomBar.h"
#include "app/live/LMChatCellItem.h"
#include "app/live/LMLiveChat.h"
#include "app/live/LMLivePlayback.h"
#include "app/live/LMLiveSession.h"
#include "app/kit/WTableSection.h"
#include "app/live/LMLiveViewController.h"
#include "app/messages/PZPushClient.h"
#include "app/playback/LMMediaPlayer.h"
#include "demo/DemoPlatform.h"
#include "platform/core/ClassRegistry.h"
#include "testing/Fresh.h"
#include "testing/LiveTestSupport.h"
#include "testing/UIDriver.h"

namespace {

class LiveSessionRoot : public WViewController {};

class LMLiveSessionTest : public lmtest::Fresh {};

std::vector<std::string> chatLines(const LMLiveViewController& screen)
{
    std::vector<std::string> lines;
    auto section = screen.oneDItems();
    if (!section)
        return lines;
    for (const auto& row : section->items)
        if (auto chat = std::dynamic_pointer_cast<LMChatCellItem>(row))
            lines.push_back(chat->senderNickName + ": " + chat->attributedValue.string());
    return lines;
}

} // namespace

LM_REGISTER_CLASS(ui::ViewController, LiveSessionRoot);

// One class on the demo platform: the loopback live host, the broker double and the real engine
// on the demo's stream file.
TEST_F(LMLiveSessionTest, ALiveClassPlaysItsStreamAndCarriesTheChatBothWays)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    LMSettings::shared().setText("pushMqttPort", std::to_string(demo.broker().port()));
    auto& map = WNavigator::navigator()->urlMap();
    map.add("lm://root", "LiveSessionRoot");
    map.add("lm://live/(initWithCourseID:)/(lesson:)/(subLesson:)", "LMLiveViewController");
    URLAction::open("lm://root");
    PZPushClient::sharedInstance()->sendPushInfoToServer("live-session-token");

    auto screen = std::dynamic_pointer_cast<LMLiveViewController>(URLAction::open("lm://live/1025/102503/3"));
    ASSERT_TRUE(screen);
    runUntil([&] { return !screen->chat().chatBar()->isHidden(); }); // live mode
    EXPECT_EQ(screen->wNavigationItem()->title(), "阅读理解方法论 · 直播");
    ASSERT_TRUE(screen->playback().mediaPlayer());
    runUntil([&] { return screen->playback().mediaPlayer()->isPreparedToPlay(); }, 20);
    EXPECT_GT(screen->playback().mediaPlayer()->duration(), 30);

    // The class's chat arrives through the push channel.
    runUntil([&] { return chatLines(*screen).size() >= 2; }, 20);
    const auto heard = chatLines(*screen);
    EXPECT_TRUE(std::find(heard.begin(), heard.end(), "小鹿: 老师好～") != heard.end() ||
                std::find(heard.begin(), heard.end(), "赵老师: 欢迎来到直播课堂！今天练一篇 2026 年真题阅读 x") != heard.end())
        << "the scripted class, its emoji a picture";

    // A line sent comes back the same way.
    screen->chat().chatBar()->textField()->setText("我也来了");
    screen->chat().textFieldShouldReturn(*screen->chat().chatBar()->textField());
    runUntil([&] {
        const auto lines = chatLines(*screen);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l == demo.learner().nickname + ": 我也来了"; });
    });
    lmtest::UIDriver ui;
    ui.runUntilIdle(1);
    EXPECT_TRUE(ui.writePNG(home() / "live-class.png"));

    // The heartbeat finds this device's own sign; leaving tells the host.
    advance(60);
    runUntil([&] { return !demo.server().requests("live", "/heartbeat").empty(); });
    loop().runUntilIdle();
    EXPECT_EQ(WNavigator::navigator()->visibleViewController(), screen);
    livetest::quit(ui, *screen);
    runUntil([&] { return !demo.server().requests("live", "/leave").empty(); });
}
