#include <gtest/gtest.h>

#include "app/kit/WNavigator.h"
#include "app/live/LMChatBottomBar.h"
#include "app/live/LMChatCellItem.h"
#include "app/live/LMLiveLoadingView.h"
#include "app/kit/WTableSection.h"
#include "app/kit/WLabel.h"
#include "app/live/LMLiveViewController.h"
#include "app/messages/PZPushClient.h"
#include "app/playback/player/HitView.h"
#include "app/playback/player/LMPlayerProgressSlider.h"
#include "app/playback/player/LMPlayerToolBottomBar.h"
#include "demo/DemoPlatform.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/PendingWork.h"
#include "platform/media/VideoView.h"
#include "testing/Fresh.h"
#include "testing/LiveTestSupport.h"
#include "testing/UIDriver.h"

namespace {

class LiveSessionRoot : public WViewController {};

class LMLiveSessionTest : public lmtest::Fresh {
protected:
    // Course 1025's class on the demo, entered with the push channel on the demo's broker.
    std::shared_ptr<LMLiveViewController> enterDemoClass(lmdemo::DemoPlatform& demo, const std::string& token)
    {
        livetest::openDemoClassRoutes(demo, "LiveSessionRoot");
        PZPushClient::sharedInstance()->sendPushInfoToServer(token);
        return std::dynamic_pointer_cast<LMLiveViewController>(URLAction::open("lm://live/1025/102503/3"));
    }
};

// The player area shows the stream's pictures, the loading cover gone.
bool showsPicture(const livetest::Seen& seen)
{
    const auto picture = lmtest::viewIn<media::VideoView>(seen.playerView());
    const auto cover = seen.loadingView();
    return picture && !picture->isHidden() && picture->frameImage() && (!cover || cover->isHidden());
}

// The length in seconds the bottom bar's time text ("m:ss/m:ss") gives; -1 without one.
int shownLength(const livetest::Seen& seen)
{
    const std::string text = seen.bottomBar()->timeLabel()->attributedText().string();
    const auto slash = text.find('/'), colon = text.rfind(':');
    if (slash == std::string::npos || colon == std::string::npos || colon < slash)
        return -1;
    return std::atoi(text.substr(slash + 1, colon - slash - 1).c_str()) * 60 + std::atoi(text.substr(colon + 1).c_str());
}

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
    auto screen = enterDemoClass(demo, "live-session-token");
    ASSERT_TRUE(screen);
    const livetest::Seen seen(*screen);
    holdClockUntil([&] {
        const auto bar = seen.chatBar();
        return bar && !bar->isHidden();
    }); // live mode
    EXPECT_EQ(screen->wNavigationItem()->title(), "阅读理解方法论 · 直播");
    // The stream plays: the loading cover goes, the engine presents its pictures in the player area
    // as the screen's clock moves, and the bottom bar's time text gives the stream file's length.
    holdClockUntil([&] {
        const auto cover = seen.loadingView();
        return cover && cover->isHidden();
    }, 20);
    // The length is the engine's, announced by the player each second of the clock: the wait is
    // on it, not on the time text (hidden in live mode).
    const auto slider = seen.bottomBar()->progressSlider();
    for (int step = 0; step < 100 && !(showsPicture(seen) && slider->maxValue() > 30); ++step) {
        advance(0.1);
        loop().runUntil([&] { return showsPicture(seen); }, 0.2);
    }
    EXPECT_TRUE(showsPicture(seen));
    EXPECT_GT(slider->maxValue(), 30);
    EXPECT_GT(shownLength(seen), 30) << seen.bottomBar()->timeLabel()->attributedText().string();

    // The class's chat arrives through the push channel.
    holdClockUntil([&] { return chatLines(*screen).size() >= 2; }, 20);
    const auto heard = chatLines(*screen);
    EXPECT_TRUE(std::find(heard.begin(), heard.end(), "小鹿: 老师好～") != heard.end() ||
                std::find(heard.begin(), heard.end(), "赵老师: 欢迎来到直播课堂！今天练一篇 2026 年真题阅读 x") != heard.end())
        << "the scripted class, its emoji a picture";

    // A line typed and sent with Return comes back the same way.
    lmtest::UIDriver ui;
    ASSERT_TRUE(ui.typeText(seen.chatBar()->textField(), "我也来了")) << ui.dumpTree();
    ui.pressReturn(); // the chat takes Return itself and sends
    // The line may come back over the push channel before the host's answer empties the field.
    const auto field = seen.chatBar()->textField();
    holdClockUntil([&] {
        const auto lines = chatLines(*screen);
        return field->text().empty() &&
               std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l == demo.learner().nickname + ": 我也来了"; });
    });
    EXPECT_TRUE(field->text().empty()) << "the field empties once sent";
    ui.playFramesUntilIdle();
    EXPECT_TRUE(ui.writePNG(home() / "live-class.png"));

    // The heartbeat finds this device's own sign; leaving tells the host. The clock moves a second
    // at a time, each second's requests answered first: their time-outs run on it.
    for (int second = 0; second < 60 && demo.server().requests("live", "/heartbeat").empty(); ++second) {
        advance(1);
        ASSERT_TRUE(ui.playFramesUntil([] { return core::PendingWork::count() == 0; }));
    }
    holdClockUntil([&] { return !demo.server().requests("live", "/heartbeat").empty(); });
    loop().runUntilIdle();
    EXPECT_EQ(WNavigator::navigator()->visibleViewController(), screen);
    livetest::quit(ui, *screen);
    holdClockUntil([&] { return !demo.server().requests("live", "/leave").empty(); });
}

// After "优化网络" → "确定" the push channel may be down a while (a reconnect waits out its
// back-off) and the live host may not answer: a line typed then is never lost without a word.
// Either it reaches the list once the channel is back, or it stays in the field with a hint.
TEST_F(LMLiveSessionTest, ALineSentInTheGapAfterOptimisingIsNeverLostWithoutAWord)
{
    lmdemo::DemoPlatform demo;
    auto screen = enterDemoClass(demo, "live-gap-token");
    ASSERT_TRUE(screen);
    holdClockUntil([&] { return chatLines(*screen).size() >= 2; }, 20);
    lmtest::UIDriver ui;
    ui.playFramesUntilIdle();
    const livetest::Seen seen(*screen);
    const auto field = seen.chatBar()->textField();
    const auto shown = [&](const std::string& text) {
        const auto lines = chatLines(*screen);
        return std::find(lines.begin(), lines.end(), demo.learner().nickname + ": " + text) != lines.end();
    };

    // The optimisation, by taps: it changes the video's address and leaves the push channel alone.
    const size_t connects = demo.broker().connects().size();
    if (screen->pzNavigationBar()->isHidden() || screen->pzNavigationBar()->alpha() < 1) {
        ASSERT_TRUE(ui.tap(seen.playerView()));
        ui.playFramesUntilIdle();
    }
    ASSERT_TRUE(ui.tapText("优化网络")) << ui.dumpTree();
    for (const char* choice : {"中国电信", "上海", "确定"}) {
        ASSERT_TRUE(ui.playFramesUntil([&] { return ui.findText(choice) != nullptr; })) << choice << "\n" << ui.dumpTree();
        ASSERT_TRUE(ui.tapText(choice));
    }
    ASSERT_TRUE(ui.playFramesUntil([&] { return ui.findText("网络已优化") != nullptr; })) << ui.dumpTree();
    ui.playFramesUntilIdle();
    EXPECT_EQ(demo.broker().connects().size(), connects) << "optimising does not reconnect the push channel";

    // The channel drops and its reconnects are refused for now: the host takes the line, which
    // waits for the channel rather than vanish.
    demo.broker().setConnackCode(5);
    demo.broker().dropConnections();
    ASSERT_TRUE(ui.playFramesUntil([&] { return demo.broker().connects().size() > connects && demo.broker().openConnections() == 0; }));
    const uint64_t tries = demo.live()->echoTries();
    ASSERT_TRUE(ui.typeText(field, "断线时发的"));
    ui.pressReturn();
    ASSERT_TRUE(ui.playFramesUntil([&] { return field->text().empty() && demo.live()->echoTries() > tries; }));
    EXPECT_FALSE(shown("断线时发的"));
    // The reconnect waits out its back-off in virtual time; the socket it then opens and the
    // line's way back are real I/O, waited for as such.
    demo.broker().setConnackCode(0);
    const size_t refused = demo.broker().connects().size();
    for (int second = 0; second < 30 && demo.broker().connects().size() == refused; ++second) {
        advance(1);
        loop().runUntilIdle();
        ASSERT_TRUE(ui.playFramesUntil([] { return core::PendingWork::count() == 0; }));
    }
    EXPECT_TRUE(ui.playFramesUntil([&] { return shown("断线时发的"); })) << "delivered once the channel is back";

    // The host does not take the line: it stays in the field, and the learner is told.
    demo.server().reply("POST", "live", "/pushChatMsgGroup", lmdemo::Reply::text("busy", "text/plain", 503));
    const size_t sent = demo.server().requests("live", "/pushChatMsgGroup").size();
    ASSERT_TRUE(ui.typeText(field, "没送到"));
    ui.pressReturn();
    ASSERT_TRUE(ui.playFramesUntil([&] { return ui.findText("发送失败，请检查网络") != nullptr; })) << ui.dumpTree();
    EXPECT_EQ(demo.server().requests("live", "/pushChatMsgGroup").size(), sent + 1);
    EXPECT_EQ(field->text(), "没送到");
    ui.playFramesUntilIdle();
    EXPECT_FALSE(shown("没送到"));
}
