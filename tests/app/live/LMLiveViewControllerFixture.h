// The live screen's test fixture and helpers, shared by its tests' files: a live host on the
// loopback server, the screen opened on a route, and what a person sees of it.
#pragma once

#include <gtest/gtest.h>

#include <tuple>

#include "app/Classes/Session/WUser.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/kit/LMLiveAlertView.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WPRLMWrapper.h"
#include "app/kit/WTableSection.h"
#include "app/live/LMChatBottomBar.h"
#include "app/live/LMChatCellItem.h"
#include "app/live/LMChatStatusItem.h"
#include "app/live/LMLiveLoadingView.h"
#include "app/live/LMLiveSectionItem.h"
#include "app/live/LMLiveSession.h"
#include "app/live/LMLiveViewController.h"
#include "app/live/LMNoticeChatCellItem.h"
#include "app/live/LMNoticeListItem.h"
#include "app/live/LMNoticeListViewController.h"
#include "app/live/LMOptimizeNetworkViewController.h"
#include "app/live/LMQuestionViewController.h"
#include "app/live/LMValidateResponseItem.h"
#include "app/playback/player/LMPanImageView.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "app/Classes/Courses/LMRecordModel.h"
#include "app/messages/PZPushClient.h"
#include "app/playback/player/HitView.h"
#include "app/playback/player/LMMediaPlayer.h"
#include "app/playback/player/LMPlayBackTimeManager.h"
#include "app/playback/player/LMPlayerHistoryView.h"
#include "app/playback/player/LMPlayerProgressSlider.h"
#include "app/playback/player/LMPlayerToolBottomBar.h"
#include "app/playback/player/LMPlayerToolSideView.h"
#include "app/push-sdk-ios/DruminClient.h"
#include "demo/LoopbackServer.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PendingWork.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/services/HostedAnalytics.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "testing/FakeMediaEngine.h"
#include "testing/FakeMqttSession.h"
#include "testing/Fresh.h"
#include "testing/LoggedEvents.h"
#include "testing/UIDriver.h"
#include "testing/LiveTestSupport.h"

namespace {

using Json = core::Json;
using lmdemo::Reply;
using livetest::envelope;
using livetest::history;
using livetest::pushed;

// The screen the live screen is pushed onto.
class LiveTestRoot : public WViewController {};

// The helpers are inline: a file of the screen's tests that uses only some still builds on its own.

// The rows the discussion table shows.
inline const std::vector<std::shared_ptr<WTableViewCellItem>>& rows(const LMLiveViewController& screen)
{
    static const std::vector<std::shared_ptr<WTableViewCellItem>> none;
    auto section = screen.oneDItems();
    return section ? section->items : none;
}

// The screen's in-view alert is up.
inline bool alertShown(LMLiveViewController& screen) { return livetest::Seen(screen).alertView() != nullptr; }

// Full screen as a person sees it: the status bar on its side, and the toggle offering the way
// back (the two must agree).
inline bool fullScreen(LMLiveViewController& screen)
{
    const bool turned = ui::Screen::main().statusBarOrientation() == ui::InterfaceOrientation::LandscapeLeft;
    EXPECT_EQ(livetest::Seen(screen).fullScreen(), turned) << "the toggle and the status bar disagree";
    return turned;
}

using lmtest::controllerIn;
using lmtest::viewIn;
using lmtest::viewsIn;

// The question panel laid over the screen, or null.
inline std::shared_ptr<LMQuestionViewController> questionPanel(LMLiveViewController& screen) { return controllerIn<LMQuestionViewController>(screen.view()); }
// The notice list laid over the chat, or null.
inline std::shared_ptr<LMNoticeListViewController> noticeList(LMLiveViewController& screen) { return controllerIn<LMNoticeListViewController>(screen.view()); }
// The tab row under the player.
inline std::shared_ptr<LMLiveSectionCell> tabRow(LMLiveViewController& screen) { return viewIn<LMLiveSectionCell>(screen.view()); }

// A question's three answers, as the class sends them.
const Json kThreeAnswers{{"num", 3}, {"answers", {"a", "b", "c"}}};

} // namespace

// One class for every file of the screen's tests: GoogleTest takes the tests of a suite to share
// their fixture's class, and a class of the anonymous namespace is another class in each file.
// The helpers it calls are its own for the same reason.
class LMLiveViewControllerTest : public livetest::LiveHostTest {
protected:
    void SetUp() override
    {
        setUpLiveHost("LiveTestRoot", {{"lm://live", "LMLiveViewController"},
                                       {"lm://live/(initWithCourseID:)/(lesson:)/(subLesson:)", "LMLiveViewController"}});
    }

    static Json entryValue(bool teaching, Json extra = Json::object())
    {
        Json value{{"teachingNow", teaching},
                   {"pullAddressScreenRtmp", "http://live.example.test/pull/s1.flv"},
                   {"recordScreenRtmpUrl", "http://live.example.test/record/s1.mp4"},
                   {"title", "第1课 发音"},
                   {"userId", "u1"}};
        value.update(extra);
        return value;
    }

    static void deliver(const Json& elements)
    {
        auto client = DruminClient::initWithDelegate(std::weak_ptr<DruminDelegate>(), std::nullopt, "course.example.test", "k", "t");
        PZPushClient::sharedInstance()->druminClient_didReceiveSpecifyMessage(*client, elements);
    }

    void entry(const Json& value) { server.reply("GET", "live", "/validateAndEntry", envelope(value)); }

    // The same without moving the virtual clock, for timing checks.
    void settleInPlace()
    {
        auto queue = LMHTTPManager::liveManager()->client()->operationQueue();
        holdClockUntil([&] { return queue->operationCount() == 0; });
        loop().runUntilIdle();
    }

    static inline const core::ValueMap kLesson = {{"courseID", "1024"}, {"lesson", "1"}, {"subLesson", "2"}};
    // inPlace: the virtual clock stays where it is (the loading wheel would keep a UI settle
    // moving it).
    std::shared_ptr<LMLiveViewController> open(const core::ValueMap& query = kLesson, bool inPlace = false)
    {
        screen = std::dynamic_pointer_cast<LMLiveViewController>(URLAction::openWithQuery("lm://live", query));
        EXPECT_TRUE(screen);
        inPlace ? settleInPlace() : settle();
        return screen;
    }

    // The real network optimisation screen, with the live host's CDN lookups and the vendor's
    // answer: two optimised addresses.
    void serveOptimisation()
    {
        WNavigator::navigator()->urlMap().add("lm://optimize_network", "LMOptimizeNetworkViewController");
        livetest::serveCdnLookups(server, {"电信", "联通"});
    }

    // A live class playing, and over it the optimisation screen with "电信" and "上海" chosen.
    // Returns the stream that plays, "" when a step could not be taken.
    std::string openOptimisationOverALiveClass()
    {
        serveOptimisation();
        entry(entryValue(true));
        open();
        engine()->reportLoadState(media::LoadState::Playable);
        showBars();
        if (!ui.tapText("优化网络"))
            return "";
        settle();
        if (!ui.tapText("电信"))
            return "";
        settle();
        if (!ui.tapText("上海"))
            return "";
        ui.playFramesUntilIdle();
        return engine()->url;
    }

    // The bars over the video hide a while after the last touch; a touch on the picture brings
    // them back.
    void showBars()
    {
        if (seen().barsHidden()) {
            ASSERT_TRUE(ui.tap(seen().playerView()));
            ui.playFramesUntilIdle();
        }
    }

    // The bottom bar's full-screen toggle, tapped as a person does: the bars first brought back.
    void toggleFullScreen()
    {
        showBars();
        ASSERT_TRUE(ui.tap(seen().bottomBar()->fullScreenToggle())) << ui.dumpTree();
        ui.playFramesUntilIdle();
    }

    livetest::Seen seen() const { return livetest::Seen(*screen); }

    // A new entry as the class asks for one: the platform's "startPushing", five seconds on.
    void reenter()
    {
        deliver(Json::array({pushed("startPushing", "platform")}));
        advance(5);
        settle();
    }

    void quit() { livetest::quit(ui, *screen); }

    // A tap on the navigation bar's back button, the bars first brought back.
    void back()
    {
        showBars();
        ASSERT_TRUE(ui.tap(screen->wNavigationItem()->leftBarButtonItem()->customView())) << ui.dumpTree();
        ui.playFramesUntilIdle();
    }

    // The button the navigation bar shows at index (0: the optimisation, 1: the download).
    std::shared_ptr<ui::View> barButton(size_t index)
    {
        const auto& right = screen->wNavigationItem()->rightBarButtonItems();
        return index < right.size() ? right[index]->customView() : nullptr;
    }

    bool onScreen() { return WNavigator::navigator()->visibleViewController() == screen; }
    std::string storedSign() { return core::UserDefaults::standard().stringForKey("SIGNKEY"); }

    std::shared_ptr<LMLiveViewController> screen;
};

// Every file that includes this registers its own root under the one name; the roots are alike,
// so whichever registered last serves them all.
LM_REGISTER_CLASS(ui::ViewController, LiveTestRoot);
