// Leaving the live screen: the learner's quit, asked once and ending every pending call; and the
// class sent away by a missing id or by another device, whatever lies over it.

#include "tests/app/live/LMLiveViewControllerFixture.h"
#include "platform/ui/Animation.h"
#include "platform/ui/DisplayInput.h"
#include "platform/ui/TouchGrab.h"
#include "platform/ui/Window.h"

TEST_F(LMLiveViewControllerTest, QuitAsksOnceOutOfFullScreenAndTearsDown)
{
    // A failure alert before: the confirmation must not keep its title.
    server.reply("GET", "live", "/validateAndEntry", Reply::text("busy", "text/plain", 503));
    open();
    ASSERT_TRUE(alertShown(*screen));
    entry(entryValue(false));
    ASSERT_TRUE(ui.tapText("重新加载"));
    ui.playFramesUntilIdle();
    advance(1);
    settle();
    advance(0.5);
    loop().runUntilIdle();
    toggleFullScreen();
    ASSERT_TRUE(fullScreen(*screen));
    back();
    EXPECT_FALSE(fullScreen(*screen));
    EXPECT_FALSE(ui.findText("确定要退出学习么?")) << "back in full screen only leaves it";
    engine()->reportLoadState(media::LoadState::Playable);
    advance(7);
    back();
    ASSERT_TRUE(alertShown(*screen));
    EXPECT_TRUE(ui.findText("确定要退出学习么?"));
    EXPECT_EQ(seen().alertView()->titleLabel()->text(), "") << "no title left from an earlier alert";
    EXPECT_FALSE(ui.findText("数据加载失败"));
    server.clearRequests();
    // A second to read the question, the video playing on.
    advance(1);
    ASSERT_TRUE(ui.tapText("确定"));
    ui.playFramesUntilIdle();
    settle();
    EXPECT_FALSE(onScreen());
    EXPECT_EQ(requests("leave").size(), 1u);
    EXPECT_EQ(engine()->calls.back(), "shutdown") << "the player went with the screen";
    EXPECT_EQ(LMPlayBackTimeManager::manager()->readingPlaybackTimeWithUrl("http://live.example.test/record/s1.mp4"), 8);
    EXPECT_EQ(lmtest::eventsNamed("RecordQuitConfirmBtn").size(), 1u);
}

TEST_F(LMLiveViewControllerTest, TeardownCancelsEveryPendingCall)
{
    entry(entryValue(true));
    open();
    server.reply("GET", "live", "/validateAndEntry", Reply::text("busy", "text/plain", 503));
    reenter();
    ASSERT_TRUE(ui.tapText("重新加载")); // a retry a second from now
    ui.tryPlayFramesUntilIdle(0.5);           // the alert fades out, taking no touch meanwhile
    server.clearRequests();
    // Quit within that second, by the program: the bars fade back in, and a finger would first
    // have to look at them.
    auto back = std::dynamic_pointer_cast<ui::Control>(screen->wNavigationItem()->leftBarButtonItem()->customView());
    ASSERT_TRUE(back);
    back->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    ui.playFramesUntilIdle();
    // Pressed at once, before the retry: a finger would have to look at it first.
    ASSERT_TRUE(livetest::pressButton(ui, "确定")) << ui.dumpTree();
    ui.playFramesUntilIdle();
    advance(120);
    settle();
    EXPECT_TRUE(requests("validateAndEntry").empty());
    EXPECT_TRUE(requests("heartbeat").empty());
    EXPECT_EQ(requests("leave").size(), 1u);
}

TEST_F(LMLiveViewControllerTest, MissingIdsLeaveAtOnce)
{
    open({{"courseID", "1024"}, {"lesson", "1"}});
    ui.playFramesUntilIdle();
    EXPECT_TRUE(requests("validateAndEntry").empty());
    EXPECT_EQ(requests("leave").size(), 1u);
    EXPECT_FALSE(onScreen());

    // The path route carries the three ids.
    entry(entryValue(false));
    open({});
    auto path = std::dynamic_pointer_cast<LMLiveViewController>(URLAction::open("lm://live/1024/3/4"));
    ASSERT_TRUE(path);
    settle();
    EXPECT_EQ(requests("validateAndEntry").back().param("lessonId"), "3-4");
    // No record came with it: nothing to download.
    screen = path;
    engine()->reportLoadState(media::LoadState::Playable);
    showBars();
    ASSERT_TRUE(barButton(1));
    ASSERT_TRUE(ui.tap(barButton(1)));
    EXPECT_TRUE(ui.findText("暂不提供下载"));
}

namespace {
// A screen presented over the class.
class PresentedProbe : public WViewController {};

const char* const kForeignSign = "0123456789ABCDEF0123456789ABCDEF";

bool inStack(const std::shared_ptr<ui::ViewController>& screen)
{
    auto navigation = screen->navigationController();
    return navigation && std::find(navigation->viewControllers().begin(), navigation->viewControllers().end(), screen) !=
                             navigation->viewControllers().end();
}
} // namespace

LM_REGISTER_CLASS(ui::ViewController, PresentedProbe);

TEST_F(LMLiveViewControllerTest, AnEjectClosesTheClassUnderAPushedScreenAnAlertOrAPresentedOne)
{
    serveOptimisation();
    const auto root = WNavigator::navigator()->visibleViewController();
    entry(entryValue(true));
    const auto ejected = [&] {
        EXPECT_FALSE(inStack(screen)) << "the class closed, not what was on top";
        EXPECT_EQ(WNavigator::navigator()->visibleViewController(), root);
        EXPECT_EQ(requests("leave").size(), 1u);
    };

    // The optimisation screen, opened by its button, then another device takes the class over.
    open();
    engine()->reportLoadState(media::LoadState::Playable);
    showBars();
    ASSERT_TRUE(ui.tapText("优化网络"));
    settle();
    ASSERT_TRUE(std::dynamic_pointer_cast<LMOptimizeNetworkViewController>(WNavigator::navigator()->visibleViewController()));
    deliver(Json::array({pushed("stopPlay", "platform", {{"sign", kForeignSign}})}));
    advance(1);
    ui.playFramesUntilIdle();
    ejected();

    // The quit confirmation, opened by the back button, and the same eject.
    server.clearRequests();
    open();
    engine()->reportLoadState(media::LoadState::Playable);
    showBars();
    ASSERT_TRUE(ui.tap(screen->wNavigationItem()->leftBarButtonItem()->customView()));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(ui.findText("确定要退出学习么?"));
    deliver(Json::array({pushed("stopPlay", "platform", {{"sign", kForeignSign}})}));
    advance(1);
    ui.playFramesUntilIdle();
    ejected();
    EXPECT_FALSE(ui.findText("确定要退出学习么?")) << "the alert went with the class";

    // A screen presented over the class, and the heartbeat's sign is another device's.
    server.clearRequests();
    open();
    auto cover = std::make_shared<PresentedProbe>();
    screen->presentViewController(cover, false);
    ui.playFramesUntilIdle();
    server.reply("GET", "live", "/heartbeat", envelope({{"t", 30}, {"sign", kForeignSign}}));
    advance(60);
    settle();
    advance(1);
    ui.playFramesUntilIdle();
    EXPECT_FALSE(screen->presentedViewController()) << "what covered the class goes with it";
    ejected();
}

TEST_F(LMLiveViewControllerTest, AnAddressWithoutItsIdsLeavesTheRunningClient)
{
    const auto root = WNavigator::navigator()->visibleViewController();
    auto opened = URLAction::open("lm://live?courseID=1024&lesson=1");
    ASSERT_TRUE(opened);
    ui.playFramesUntilIdle();
    settle();
    advance(1);
    ui.playFramesUntilIdle();
    EXPECT_TRUE(requests("validateAndEntry").empty());
    EXPECT_EQ(WNavigator::navigator()->visibleViewController(), root);
    EXPECT_FALSE(inStack(opened));
    EXPECT_FALSE(opened->isViewLoaded() && opened->view()->window()) << "no empty player left on screen";
}

TEST_F(LMLiveViewControllerTest, LeavingTheClassFromFullScreenGivesTheStatusBarBack)
{
    serveOptimisation();
    entry(entryValue(true));
    const auto root = WNavigator::navigator()->visibleViewController();
    const auto statusBarShown = [] { return !ui::Application::shared().isStatusBarHidden(); };

    // "优化网络" pushes its screen over the class in full screen.
    open();
    engine()->reportLoadState(media::LoadState::Playable);
    toggleFullScreen();
    ASSERT_FALSE(statusBarShown());
    showBars();
    ASSERT_TRUE(ui.tapText("优化网络"));
    settle();
    ASSERT_TRUE(std::dynamic_pointer_cast<LMOptimizeNetworkViewController>(WNavigator::navigator()->visibleViewController()));
    EXPECT_TRUE(statusBarShown()) << "over the optimisation screen";
    deliver(Json::array({pushed("stopPlay", "platform", {{"sign", kForeignSign}})}));
    advance(1);
    ui.playFramesUntilIdle();
    ASSERT_EQ(WNavigator::navigator()->visibleViewController(), root);
    EXPECT_TRUE(statusBarShown());

    // Another device takes the class over while it fills the screen.
    server.clearRequests();
    open();
    engine()->reportLoadState(media::LoadState::Playable);
    toggleFullScreen();
    ASSERT_FALSE(statusBarShown());
    deliver(Json::array({pushed("stopPlay", "platform", {{"sign", kForeignSign}})}));
    advance(1);
    ui.playFramesUntilIdle();
    ASSERT_EQ(WNavigator::navigator()->visibleViewController(), root);
    EXPECT_TRUE(statusBarShown()) << "on the screen under the class";
    EXPECT_EQ(ui::Screen::main().statusBarOrientation(), ui::InterfaceOrientation::Portrait);
}

// Nothing that holds touches off outlives a turn into or out of full screen: the toggle tapped
// again or Escape pressed a frame or halfway into the turn, and the class left while it turns.
// After each, the window is at rest and a tap on the picture (or the screen under the class)
// is taken.
TEST_F(LMLiveViewControllerTest, TouchesAreTakenAgainAfterFullScreenTurnsAreCutShort)
{
    entry(entryValue(true));
    open();
    engine()->reportLoadState(media::LoadState::Playable);
    engine()->reportPlaybackState(media::PlaybackState::Playing);
    const auto atRest = [&] {
        const auto window = ui.window();
        EXPECT_FALSE(ui::Window::isIgnoringInteractionEvents());
        EXPECT_FALSE(ui::Animator::shared().blocksAllTouches());
        EXPECT_FALSE(ui::TouchGrab::grabbingView(*window));
        EXPECT_EQ(loop().currentMode(), core::Mode::Default);
    };
    const auto toggle = [&] {
        const auto control = seen().bottomBar()->fullScreenToggle();
        return ui.tapAt(control->convertPoint(control->bounds().center(), nullptr));
    };
    const auto escape = [] { ui::DisplayInput(2).key(ui::DisplayKey::Escape); };
    for (const core::Seconds into : {1.0 / 60, 0.25})
        for (const bool byEscape : {false, true}) {
            SCOPED_TRACE(testing::Message() << (byEscape ? "escape " : "toggle ") << into);
            showBars();
            ASSERT_TRUE(toggle());
            advance(into);
            byEscape ? escape() : void(toggle());
            advance(1);
            ui.playFramesUntilIdle();
            atRest();
            const bool hidden = seen().barsHidden();
            EXPECT_TRUE(ui.tap(seen().playerView())) << ui.dumpTree();
            ui.playFramesUntilIdle();
            EXPECT_NE(seen().barsHidden(), hidden) << "the tap on the picture was not taken";
            if (fullScreen(*screen))
                toggleFullScreen();
        }

    // Another device takes the class over, and it closes just as the turn begins.
    const auto root = screen->navigationController()->viewControllers().front();
    showBars();
    deliver(Json::array({pushed("stopPlay", "platform", {{"sign", kForeignSign}})}));
    advance(LMLiveSession::kEjectDelay - 0.05);
    ASSERT_TRUE(toggle());
    advance(1);
    ui.playFramesUntilIdle();
    ASSERT_FALSE(inStack(screen));
    ASSERT_EQ(WNavigator::navigator()->visibleViewController(), root);
    atRest();
    EXPECT_FALSE(ui::Application::shared().isStatusBarHidden()) << "the turn's end hid the bar of the screen under the class";
    EXPECT_EQ(ui::Screen::main().statusBarOrientation(), ui::InterfaceOrientation::Portrait);
    EXPECT_TRUE(ui.tapAt(root->view()->center()));
}
