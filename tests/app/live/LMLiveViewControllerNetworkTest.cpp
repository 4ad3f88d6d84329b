// The live screen on a changing network: cellular asks first, a lost network offers to reload,
// and an optimised server that fails or answers late leaves the stream that played.

#include "tests/app/live/LMLiveViewControllerFixture.h"

TEST_F(LMLiveViewControllerTest, NetworkReactions)
{
    using S = net::ReachabilityStatus;
    auto& reach = net::Reachability::shared();
    entry(entryValue(false));
    open();
    auto e = engine();
    e->reportLoadState(media::LoadState::Playable);
    e->reportPlaybackState(media::PlaybackState::Playing);

    // Playing over cellular asks first, paused.
    reach.setFakeStatus(S::ViaWWAN);
    ui.playFramesUntilIdle();
    EXPECT_TRUE(alertShown(*screen));
    EXPECT_TRUE(ui.findText("提醒"));
    EXPECT_TRUE(ui.findText("您在使用蜂窝移动数据,\n确定进入观看吗?"));
    EXPECT_EQ(e->calls.back(), "pause");
    EXPECT_EQ(lmtest::eventsNamed("RecordNowifiBox").size(), 1u);
    // Wi-Fi back while the video waits paused behind the alert: nothing changes.
    reach.setFakeStatus(S::ViaWiFi);
    ui.playFramesUntilIdle();
    EXPECT_TRUE(alertShown(*screen));
    // "观看": plays, and never asks again on this screen.
    reach.setFakeStatus(S::ViaWWAN);
    ASSERT_TRUE(ui.tapText("观看"));
    ui.playFramesUntilIdle();
    EXPECT_FALSE(alertShown(*screen));
    EXPECT_EQ(e->calls.back(), "play");
    reach.setFakeStatus(S::ViaWiFi);
    reach.setFakeStatus(S::ViaWWAN);
    ui.playFramesUntilIdle();
    EXPECT_FALSE(alertShown(*screen));
    EXPECT_EQ(lmtest::eventsNamed("RecordNowifiBox").size(), 1u);

    // Losing the network offers to reload; reloading takes the alert's flag down with it, so a
    // cellular network asks again before the video goes on.
    reach.setFakeStatus(S::NotReachable);
    ui.playFramesUntilIdle();
    EXPECT_TRUE(alertShown(*screen));
    EXPECT_TRUE(ui.findText("数据加载失败"));
    ASSERT_TRUE(ui.tapText("重新加载"));
    ui.playFramesUntilIdle();
    EXPECT_FALSE(alertShown(*screen));

    // On Wi-Fi, a data alert with the video playing goes.
    reach.setFakeStatus(S::ViaWiFi);
    ui.playFramesUntilIdle();
    server.reply("GET", "live", "/validateAndEntry", Reply::text("busy", "text/plain", 503));
    advance(1);
    settle();
    EXPECT_TRUE(alertShown(*screen)) << "the reload failed";
    e->play();
    ui.playFramesUntilIdle();
    EXPECT_FALSE(alertShown(*screen));
    EXPECT_FALSE(ui.findText("数据加载失败"));
}

TEST_F(LMLiveViewControllerTest, CellularCancelLeaves)
{
    entry(entryValue(true));
    open();
    engine()->reportPlaybackState(media::PlaybackState::Playing);
    net::Reachability::shared().setFakeStatus(net::ReachabilityStatus::ViaWWAN);
    ui.playFramesUntilIdle();
    EXPECT_EQ(lmtest::eventsNamed("LiveNowifiBox").size(), 1u);
    ASSERT_TRUE(ui.tapText("取消"));
    ui.playFramesUntilIdle();
    EXPECT_FALSE(onScreen());
}

TEST_F(LMLiveViewControllerTest, AnOptimisedServerThatFailsGivesBackTheStreamThatPlayed)
{
    const std::string original = openOptimisationOverALiveClass();
    ASSERT_FALSE(original.empty());
    ASSERT_TRUE(ui.tapText("确定"));
    settle();
    advance(0.5);
    settle();
    ASSERT_TRUE(onScreen());
    EXPECT_TRUE(engine()->url.starts_with("http://10.0.0.1/")) << engine()->url;
    // Read while the new stream still loads: once it plays the bar is laid out again anyway.
    showBars();
    auto title = ui.findText("网络已优化");
    ASSERT_TRUE(title);
    EXPECT_LE(title->convertRect(title->bounds(), nullptr).maxX(), ui.window()->bounds().maxX()) << "the longer title fits";
    engine()->reportLoadState(media::LoadState::Playable);
    showBars();
    EXPECT_TRUE(ui.writePNG(home() / "optimised.png"));

    // The optimised server cannot play it: the learner is told and gets the stream back.
    engine()->reportFinished(media::FinishReason::PlaybackError);
    EXPECT_TRUE(ui.playFramesUntil([&] { return ui.findText("优化线路无法播放，已切回原线路") != nullptr; }));
    settle();
    advance(0.5);
    settle();
    EXPECT_EQ(engine()->url, original);
    engine()->reportLoadState(media::LoadState::Playable);
    advance(2); // the hint goes
    ui.playFramesUntilIdle();
    showBars();
    EXPECT_TRUE(ui.findText("优化网络"));
}

// Back on the optimisation screen while its lookup is out is a "no": the answer, landing while
// the screen slides away, neither closes the class under it nor changes the stream.
TEST_F(LMLiveViewControllerTest, LeavingTheOptimisationBeforeItsAnswerKeepsTheClassAndItsStream)
{
    const std::string original = openOptimisationOverALiveClass();
    ASSERT_FALSE(original.empty());
    lmdemo::Reply held = envelope("ct_east");
    held.holdAfter = 0;
    server.reply("GET", "live", "/cdn/viewname/上海/电信", held);
    ASSERT_TRUE(ui.tapText("确定"));
    ASSERT_TRUE(ui.playFramesUntil([&] { return !server.requests("live", "/cdn/viewname/上海/电信").empty(); }));
    ASSERT_TRUE(ui.tapBack());
    server.release();
    settleInPlace();
    settleInPlace();
    ui.playFramesUntilIdle();
    EXPECT_TRUE(onScreen());
    EXPECT_EQ(engine()->url, original);
    showBars();
    EXPECT_TRUE(ui.findText("优化网络"));
}
