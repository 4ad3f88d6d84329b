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

Json entryValue(bool teaching, Json extra = Json::object())
{
    Json value{{"teachingNow", teaching},
               {"pullAddressScreenRtmp", "http://live.example.test/pull/s1.flv"},
               {"recordScreenRtmpUrl", "http://live.example.test/record/s1.mp4"},
               {"title", "第1课 发音"},
               {"userId", "u1"}};
    value.update(extra);
    return value;
}

void deliver(const Json& elements)
{
    auto client = DruminClient::initWithDelegate(std::weak_ptr<DruminDelegate>(), std::nullopt, "course.example.test", "k", "t");
    PZPushClient::sharedInstance()->druminClient_didReceiveSpecifyMessage(*client, elements);
}

// The rows the discussion table shows.
const std::vector<std::shared_ptr<WTableViewCellItem>>& rows(const LMLiveViewController& screen)
{
    static const std::vector<std::shared_ptr<WTableViewCellItem>> none;
    auto section = screen.oneDItems();
    return section ? section->items : none;
}

// The screen's in-view alert is up.
bool alertShown(LMLiveViewController& screen) { return livetest::Seen(screen).alertView() != nullptr; }

// Full screen as a person sees it: the status bar on its side, and the toggle offering the way
// back (the two must agree).
bool fullScreen(LMLiveViewController& screen)
{
    const bool turned = ui::Screen::main().statusBarOrientation() == ui::InterfaceOrientation::LandscapeLeft;
    EXPECT_EQ(livetest::Seen(screen).fullScreen(), turned) << "the toggle and the status bar disagree";
    return turned;
}

using lmtest::controllerIn;
using lmtest::viewIn;
using lmtest::viewsIn;

// The question panel laid over the screen, or null.
std::shared_ptr<LMQuestionViewController> questionPanel(LMLiveViewController& screen) { return controllerIn<LMQuestionViewController>(screen.view()); }
// The notice list laid over the chat, or null.
std::shared_ptr<LMNoticeListViewController> noticeList(LMLiveViewController& screen) { return controllerIn<LMNoticeListViewController>(screen.view()); }
// The tab row under the player.
std::shared_ptr<LMLiveSectionCell> tabRow(LMLiveViewController& screen) { return viewIn<LMLiveSectionCell>(screen.view()); }

class LMLiveViewControllerTest : public livetest::LiveHostTest {
protected:
    void SetUp() override
    {
        setUpLiveHost("LiveTestRoot", {{"lm://live", "LMLiveViewController"},
                                       {"lm://live/(initWithCourseID:)/(lesson:)/(subLesson:)", "LMLiveViewController"}});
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

} // namespace

LM_REGISTER_CLASS(ui::ViewController, LiveTestRoot);

TEST_F(LMLiveViewControllerTest, TheEntryReplyChoosesLiveOrRecordedMode)
{
    WUser::sharedInstance()->setUserID(Json("20260001"));
    server.reply("GET", "live", "/chatRecords", envelope(history(3)));
    for (bool teaching : {true, false}) {
        SCOPED_TRACE(teaching ? "live" : "recorded");
        server.clearRequests();
        entry(entryValue(teaching));
        open();

        const auto sent = requests("validateAndEntry");
        ASSERT_EQ(sent.size(), 1u);
        const auto& r = sent[0];
        EXPECT_EQ(r.param("courseId"), "1024");
        EXPECT_EQ(r.param("lessonId"), "1-2");
        EXPECT_EQ(r.param("client"), "iphone");
        EXPECT_EQ(r.param("isTest"), "0");
        EXPECT_EQ(r.param("isLive"), "0") << "live is known only from the reply";
        EXPECT_TRUE(r.param("version").starts_with("course.") && r.param("version").ends_with(".ios"));
        EXPECT_FALSE(r.param("r").empty());
        EXPECT_FALSE(r.param("keyfrom").empty()) << "the request layer's fields";
        EXPECT_EQ(r.param("sign"), storedSign());
        EXPECT_EQ(storedSign().size(), 32u);
        EXPECT_EQ(storedSign().find_first_not_of("0123456789ABCDEF"), std::string::npos);

        EXPECT_EQ(screen->wNavigationItem()->title(), "第1课 发音");
        ASSERT_TRUE(engine());
        EXPECT_EQ(engine()->url, teaching ? "http://live.example.test/pull/s1.flv" : "http://live.example.test/record/s1.mp4");
        EXPECT_EQ(seen().chatBar()->isHidden(), !teaching);
        EXPECT_EQ(seen().sideView()->isHidden(), teaching);
        // Live: only the full-screen toggle on the bottom bar; recorded: play button and slider.
        EXPECT_EQ(seen().bottomBar()->playButton()->isHidden(), teaching);
        EXPECT_EQ(seen().bottomBar()->progressSlider()->isHidden(), teaching);
        EXPECT_FALSE(seen().bottomBar()->fullScreenToggle()->isHidden());
        EXPECT_EQ(screen->enablePullToRefresh(), !teaching);
        // Recorded mode loads the first page of the chat history at once.
        EXPECT_EQ(requests("chatRecords").size(), teaching ? 0u : 1u);
        EXPECT_EQ(rows(*screen).size(), teaching ? 0u : 3u);
        EXPECT_EQ(lmtest::eventsNamed(teaching ? "LivePage" : "RecordPage").back().label, "u1");
        // Only a live class is attended: its heartbeat a minute on.
        advance(60);
        settleInPlace();
        EXPECT_EQ(requests("heartbeat").size(), teaching ? 1u : 0u);
    }
    EXPECT_TRUE(ui.writePNG(home() / "recorded.png"));
}

TEST_F(LMLiveViewControllerTest, EntryTitlesMutingAndFailures)
{
    entry(entryValue(true, {{"type", "forbidAllChat"}}));
    open();
    EXPECT_FALSE(seen().chatBar()->textField()->isEnabled());
    ASSERT_EQ(rows(*screen).size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<LMNoticeChatCellItem>(rows(*screen)[0])->notice, "提示:课堂禁止发言");

    // An empty title keeps the one shown; a missing one clears it.
    entry(entryValue(true, {{"title", ""}}));
    reenter();
    EXPECT_EQ(screen->wNavigationItem()->title(), "第1课 发音");
    Json untitled = entryValue(true);
    untitled.erase("title");
    entry(untitled);
    reenter();
    EXPECT_EQ(screen->wNavigationItem()->title(), "");

    // A failed entry offers to reload, which enters again a second later.
    server.reply("GET", "live", "/validateAndEntry", Reply::text("busy", "text/plain", 503));
    server.clearRequests();
    reenter();
    EXPECT_TRUE(alertShown(*screen));
    EXPECT_TRUE(ui.findText("数据加载失败"));
    EXPECT_EQ(lmtest::eventsNamed("LiveNoNetworkBox").size(), 1u);
    entry(entryValue(false));
    ASSERT_TRUE(ui.tapText("重新加载"));
    ui.playFramesUntilIdle();
    EXPECT_EQ(requests("validateAndEntry").size(), 1u) << "not yet";
    advance(1);
    settle();
    EXPECT_EQ(requests("validateAndEntry").size(), 2u);
    EXPECT_TRUE(seen().chatBar()->isHidden()) << "recorded mode";

    // Without a network nothing is sent.
    net::Reachability::shared().setFakeStatus(net::ReachabilityStatus::NotReachable);
    server.clearRequests();
    reenter();
    EXPECT_TRUE(requests("validateAndEntry").empty());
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

TEST_F(LMLiveViewControllerTest, HeartbeatsFollowTheHostOnTheVirtualClock)
{
    struct Case {
        const char* name;
        std::function<Reply(const std::string& sign)> reply;
        std::optional<double> next; // seconds to the next heartbeat; none: the chain ends
        bool ejected;
    };
    const auto beat = [](Json value) { return envelope(value); };
    const Case cases[] = {
        {"same sign", [&](const std::string& s) { return beat({{"t", 30}, {"sign", s}}); }, 30, false},
        {"foreign sign", [&](const std::string&) { return beat({{"t", 30}, {"sign", "0123456789ABCDEF0123456789ABCDEF"}}); }, std::nullopt, true},
        {"missing sign", [&](const std::string&) { return beat({{"t", 30}}); }, std::nullopt, true},
        {"no value", [](const std::string&) { return Reply::json(Json{{"issucc", 0}}); }, std::nullopt, true},
        {"transport error", [](const std::string&) { return Reply::text("down", "text/plain", 502); }, std::nullopt, false},
        {"t = 0", [&](const std::string& s) { return beat({{"t", 0}, {"sign", s}}); }, 1, false},
        {"fractional t", [&](const std::string& s) { return beat({{"t", 2.7}, {"sign", s}}); }, 2, false},
    };
    entry(entryValue(true));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        open(kLesson, true);
        server.reply("GET", "live", "/heartbeat", c.reply(storedSign()));
        advance(59.5);
        EXPECT_TRUE(requests("heartbeat").empty()) << "the first comes a minute after entry";
        advance(0.5);
        settleInPlace();
        ASSERT_EQ(requests("heartbeat").size(), 1u);
        EXPECT_EQ(requests("heartbeat")[0].param("isLive"), "1");
        EXPECT_EQ(bool(ui.findText("已在其它端登录")), c.ejected);
        if (c.next) {
            advance(*c.next - 0.25);
            settleInPlace();
            EXPECT_EQ(requests("heartbeat").size(), 1u);
            advance(0.25);
            settleInPlace();
            EXPECT_EQ(requests("heartbeat").size(), 2u);
        } else {
            // An ejected screen leaves after its hint; the leave is answered before time moves on.
            advance(LMLiveSession::kEjectDelay);
            if (c.ejected)
                holdClockUntil([&] { return requests("leave").size() == 1; });
            settleInPlace();
            advance(120);
            settleInPlace();
            ui.playFramesUntilIdle();
            EXPECT_EQ(requests("heartbeat").size(), 1u);
        }
        EXPECT_EQ(!onScreen(), c.ejected);
        EXPECT_EQ(requests("leave").size(), c.ejected ? 1u : 0u);
        if (onScreen()) {
            quit();
            ui.playFramesUntilIdle();
        }
    }
}

TEST_F(LMLiveViewControllerTest, TwoLiveEntriesMakeOneSubscriptionAndOneChain)
{
    entry(entryValue(true));
    open();
    reenter();
    EXPECT_EQ(requests("validateAndEntry").size(), 2u);
    server.reply("GET", "live", "/heartbeat", envelope({{"sign", storedSign()}}));
    advanceAnswered(60);
    settle();
    EXPECT_EQ(requests("heartbeat").size(), 1u) << "one chain, from the first entry";

    // One array, delivered once, makes its chat lines once; control messages are not lines.
    const auto line = [](const std::string& type, const std::string& text) {
        // Control messages come from the teacher.
        const std::string role = type == "chat" ? "0" : "1";
        return Json{{"timestamp", 1.0},
                    {"message",
                     {{"content", Json{{"value", {{"type", type}, {"value", text}, {"senderNickName", "Amy"}, {"senderRole", role}}}}.dump()}}}};
    };
    auto client = DruminClient::initWithDelegate(std::weak_ptr<DruminDelegate>(), std::nullopt, "course.example.test", "k", "t");
    PZPushClient::sharedInstance()->druminClient_didReceiveSpecifyMessage(
        *client, Json::array({line("chat", "one"), line("allowChat", ""), line("chat", "two"), line("chat", "three")}));
    loop().runUntilIdle();
    ASSERT_EQ(rows(*screen).size(), 3u);
    EXPECT_EQ(std::dynamic_pointer_cast<LMChatCellItem>(rows(*screen)[2])->value, "three");
    ASSERT_TRUE(screen->oneDItems());
    EXPECT_EQ(screen->oneDItems()->items.size(), 3u);
}

TEST_F(LMLiveViewControllerTest, ChatHistoryPages)
{
    serveTwoHistoryPages();
    entry(entryValue(false));
    open();
    auto wrapper = screen->prlmWrapper();
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(requests("chatRecords")[0].param("length"), "50");
    EXPECT_EQ(rows(*screen).size(), 50u);
    EXPECT_TRUE(wrapper->hasMore());

    loadSecondPage(*screen, *wrapper);

    // A later page that fails keeps the rows and leaves more on offer: the next try asks from
    // the same line.
    wrapper->setHasMore(true);
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_TRUE(ui.pullUp(screen->tableView()));
        settle();
        EXPECT_EQ(requests("chatRecords").back().param("start"), "62");
        EXPECT_EQ(rows(*screen).size(), 62u);
        EXPECT_TRUE(wrapper->hasMore());
    }

    // A first page that fails keeps the rows; one whose value is no list empties them.
    server.reply("GET", "live", "/chatRecords", Reply::text("gone", "text/plain", 500));
    const size_t asked = requests("chatRecords").size();
    ASSERT_TRUE(ui.pullDown(screen->tableView()));
    settle();
    ASSERT_EQ(requests("chatRecords").size(), asked + 1);
    EXPECT_EQ(requests("chatRecords").back().param("start"), "0");
    EXPECT_EQ(rows(*screen).size(), 62u);
    server.reply("GET", "live", "/chatRecords", envelope({{"rows", 1}}));
    advance(3); // the failure's hint goes, and the list takes touches again
    ui.playFramesUntilIdle();
    ASSERT_FALSE(ui.findText("加载失败，请检查网络"));
    ASSERT_TRUE(ui.pullDown(screen->tableView()));
    settle();
    ASSERT_EQ(requests("chatRecords").size(), asked + 2);
    EXPECT_TRUE(rows(*screen).empty());
    EXPECT_FALSE(wrapper->hasMore());
}

TEST_F(LMLiveViewControllerTest, TheThreeSecondTimeOutIsTheScreensOwn)
{
    entry(entryValue(true));
    auto manager = LMHTTPManager::liveManager();
    const core::Seconds before = manager->client()->timeout();
    // The screen's entry gives up on a stalled host after 3 seconds of the loop's clock.
    server.injectFault("live", lmdemo::Fault::stall(), 1, "/validateAndEntry");
    screen = std::dynamic_pointer_cast<LMLiveViewController>(URLAction::openWithQuery("lm://live", kLesson));
    ASSERT_TRUE(screen);
    holdClockUntil([&] { return requests("validateAndEntry").size() == 1; });
    advance(2.9);
    loop().runUntilIdle();
    EXPECT_FALSE(alertShown(*screen)) << "still waiting at 2.9 s";
    advance(0.1);
    loop().runUntilIdle();
    EXPECT_TRUE(alertShown(*screen)) << "given up at 3 s";
    server.clearFaults();
    EXPECT_EQ(manager->client()->timeout(), before);
    EXPECT_EQ(manager->GET("allNotice", Json::object(), {})->request().timeout, before) << "other callers keep theirs";
    settle();
}

TEST_F(LMLiveViewControllerTest, ReturnSendsTheLineAndClearsTheField)
{
    server.reply("POST", "live", "/pushChatMsgGroup", envelope(nullptr));
    entry(entryValue(true));
    open();
    auto field = seen().chatBar()->textField();
    ASSERT_TRUE(ui.tap(field));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(field->isFirstResponder());
    // Return is taken by the chat, never passed on as the end of the field's editing.
    EXPECT_FALSE(ui.pressReturn());
    settle();
    EXPECT_TRUE(requests("pushChatMsgGroup").empty()) << "an empty field sends nothing";

    ASSERT_TRUE(ui.typeText("老师好 & 大家好"));
    // The drawn keyboard's return key is the field's Send key, named as a phone names it.
    auto send = ui.findText("发送");
    ASSERT_TRUE(send);
    const ui::Rect key = send->convertRect(send->bounds(), nullptr);
    EXPECT_EQ(ui::Keyboard::shared().frame().intersection(key), key) << "on the keyboard";
    EXPECT_TRUE(ui.writePNG(home() / "chat-keyboard.png"));
    ASSERT_TRUE(ui.tap(send));
    settle();
    const auto sent = requests("pushChatMsgGroup");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].formValue("content"), "老师好 & 大家好");
    EXPECT_TRUE(sent[0].formValue("courseId").empty()) << "no live fields on a chat line";
    EXPECT_FALSE(sent[0].formValue("keyfrom").empty());
    EXPECT_EQ(field->text(), "");
}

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
    ASSERT_TRUE(ui.tapText("确定"));
    ui.playFramesUntilIdle();
    settle();
    EXPECT_FALSE(onScreen());
    EXPECT_EQ(requests("leave").size(), 1u);
    EXPECT_EQ(engine()->calls.back(), "shutdown") << "the player went with the screen";
    EXPECT_EQ(LMPlayBackTimeManager::manager()->readingPlaybackTimeWithUrl("http://live.example.test/record/s1.mp4"), 7);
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
    // Quit within that second: the bars take the back tap as they fade back in.
    if (screen->pzNavigationBar()->isHidden() || screen->pzNavigationBar()->alpha() < 1) {
        ASSERT_TRUE(ui.tap(seen().playerView()));
    }
    ASSERT_TRUE(ui.tap(screen->wNavigationItem()->leftBarButtonItem()->customView()));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(ui.tapText("确定")) << ui.dumpTree();
    ui.playFramesUntilIdle();
    advance(120);
    settle();
    EXPECT_TRUE(requests("validateAndEntry").empty());
    EXPECT_TRUE(requests("heartbeat").empty());
    EXPECT_EQ(requests("leave").size(), 1u);
}

TEST_F(LMLiveViewControllerTest, PlayerControlsCounterAndResumeBar)
{
    LMPlayBackTimeManager::manager()->initPlaybackTimeWithUrl("http://live.example.test/record/s1.mp4");
    LMPlayBackTimeManager::manager()->recordingPlaybackTime(125, "http://live.example.test/record/s1.mp4");
    entry(entryValue(false));
    open();
    auto counter = LMPlayBackTimeManager::manager();
    auto e = engine();
    e->reportLoadState(media::LoadState::Stalled);
    ASSERT_TRUE(seen().loadingView());
    EXPECT_FALSE(seen().loadingView()->isHidden()) << "loading until playable";
    e->length = 600;
    e->reportLoadState(media::LoadState::Playable);
    EXPECT_TRUE(seen().loadingView()->isHidden());
    ASSERT_TRUE(seen().historyView());
    EXPECT_FALSE(ui.findText("上次观看到2:05")) << "hidden until the counter runs";
    advance(1);
    EXPECT_EQ(counter->playBackTime(), 1);
    EXPECT_TRUE(ui.findText("上次观看到2:05"));

    // Play button: pauses video and counter, then plays both again.
    e->reportPlaybackState(media::PlaybackState::Playing);
    showBars();
    ASSERT_TRUE(ui.tap(seen().bottomBar()->playButton()));
    EXPECT_EQ(e->calls.back(), "pause");
    EXPECT_FALSE(counter->isTicking());
    ASSERT_TRUE(ui.tap(seen().bottomBar()->playButton()));
    EXPECT_EQ(e->calls.back(), "play");
    EXPECT_TRUE(counter->isTicking());

    // Back ten seconds, and the rate.
    for (auto [at, to] : {std::pair{7.0, 0.0}, std::pair{42.0, 32.0}}) {
        showBars();
        counter->setPlayBackTime(at);
        ASSERT_TRUE(ui.tap(seen().sideView()->backButton()));
        EXPECT_EQ(counter->playBackTime(), to);
        EXPECT_EQ(e->position, to);
    }
    showBars();
    ASSERT_TRUE(ui.tap(seen().sideView()->rateButton()));
    EXPECT_EQ(e->rate, 1.5f);
    EXPECT_EQ(counter->rate(), 1.5f);

    // A pan seeks only in full screen: 40 points right add 20 seconds.
    counter->setPlayBackTime(100);
    ui.playFramesUntilIdle();
    ui.pan(seen().playerView(), {40, 0});
    ui.playFramesUntilIdle();
    EXPECT_EQ(counter->playBackTime(), 100);
    toggleFullScreen();
    ASSERT_TRUE(fullScreen(*screen));
    counter->setPlayBackTime(100);
    // Full screen turns the content: 40 points along the video's own width.
    auto player = seen().playerView();
    const ui::Point along = player->convertPoint({40, 0}, nullptr) - player->convertPoint({0, 0}, nullptr);
    ui.pan(player, along);
    ui.playFramesUntilIdle();
    EXPECT_NEAR(counter->playBackTime(), 120, 1);
    EXPECT_FALSE(ui.find<LMPanImageView>()) << "the pan has ended";

    // An interruption is logged, the end says so.
    e->reportPlaybackState(media::PlaybackState::Interrupted);
    EXPECT_EQ(lmtest::eventsNamed("RecordBreak").size(), 1u);
    e->reportFinished();
    EXPECT_FALSE(counter->isPlaying());
}

TEST_F(LMLiveViewControllerTest, LeavingTheForegroundPausesAndReturningResumesBoth)
{
    entry(entryValue(true));
    open();
    auto e = engine();
    e->reportLoadState(media::LoadState::Playable);
    auto& center = core::NotificationCenter::defaultCenter();
    center.post(ui::ApplicationWillResignActiveNotification, nullptr);
    EXPECT_EQ(e->calls.back(), "pause");
    EXPECT_FALSE(LMPlayBackTimeManager::manager()->isTicking());
    center.post(ui::ApplicationDidBecomeActiveNotification, nullptr);
    EXPECT_EQ(e->calls.back(), "play");
    EXPECT_TRUE(LMPlayBackTimeManager::manager()->isTicking()) << "the counter goes on with the video";
    // Resumed once: becoming active again plays nothing more.
    const size_t calls = e->calls.size();
    center.post(ui::ApplicationDidBecomeActiveNotification, nullptr);
    EXPECT_EQ(e->calls.size(), calls);
}

namespace {

std::string lastNotice(const LMLiveViewController& screen)
{
    auto row = std::dynamic_pointer_cast<LMNoticeChatCellItem>(rows(screen).back());
    return row ? row->notice : std::string();
}

} // namespace

// Which sender's messages act, and how, is the live parts' table; here what only the screen
// shows of them: the notice list, the question panel and its answers, the new entry, the ejection.
TEST_F(LMLiveViewControllerTest, ControlMessagesActOnTheScreen)
{
    server.reply("GET", "live", "/allNotice", envelope(Json::array()));
    entry(entryValue(true));
    open();

    deliver(Json::array({pushed("noticeAll", "platform", {{"value", "明天 &amp; 后天停课"}})}));
    loop().runUntilIdle();
    EXPECT_EQ(lastNotice(*screen), "提示:有新的公告");
    // The notice went to the notice list, and the tab row shows news.
    settle();
    EXPECT_FALSE(tabRow(*screen)->redDot()->isHidden());
    advance(2); // the last hint goes
    ui.playFramesUntilIdle();
    ASSERT_TRUE(ui.tapText("公告")) << ui.dumpTree();
    settle();
    ASSERT_TRUE(noticeList(*screen));
    auto notices = noticeList(*screen)->oneDItems();
    ASSERT_TRUE(notices);
    auto first = std::dynamic_pointer_cast<LMNoticeListItem>(notices->items.front());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->value, "明天 & 后天停课");
    EXPECT_EQ(first->sendTime, 1765693800000.0);
    ASSERT_TRUE(ui.tapText("讨论区"));
    ui.playFramesUntilIdle();

    // A question lays its panel under the player; statistics and the stop reach the panel shown.
    const Json three{{"num", 3}, {"answers", {"a", "b", "c"}}};
    deliver(Json::array({pushed("question", "1", {{"questionId", "q1"}}, three)}));
    loop().runUntilIdle();
    auto panel = questionPanel(*screen);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->status.get(), LMQuestionStatus::Answering);
    EXPECT_EQ(viewsIn<AnswerView>(panel->view()).size(), 3u);
    EXPECT_EQ(panel->view()->frame().y(), seen().playerView()->frame().maxY());
    // An answer goes to the host under the question's id.
    const auto submitted = [&](const std::shared_ptr<LMQuestionViewController>& shown) {
        server.clearRequests();
        EXPECT_TRUE(ui.tap(viewsIn<AnswerView>(shown->view()).at(1))) << ui.dumpTree();
        EXPECT_TRUE(ui.tapText("确认")) << ui.dumpTree();
        settle();
        const auto sent = requests("submitAnswer");
        return sent.empty() ? std::string() : sent.back().formValue("questionId");
    };
    server.reply("POST", "live", "/submitAnswer", Reply::json(Json{{"issucc", 1}}));
    EXPECT_EQ(submitted(panel), "q1");
    deliver(Json::array({pushed("answerStatistics", "1", {{"answer", 2}, {"answerStatistics", {{"1", 10}, {"2", "90"}}}})}));
    loop().runUntilIdle();
    ASSERT_TRUE(panel->analysisItem.get());
    EXPECT_EQ(viewsIn<PercentLine>(panel->view())[1]->percent(), 90);
    deliver(Json::array({pushed("question", "1", {{"questionId", "q2"}}, three), pushed("stopSubmitAnswer", "1")}));
    loop().runUntilIdle();
    EXPECT_NE(questionPanel(*screen), panel);
    EXPECT_FALSE(panel->view()->superview()) << "the old panel is gone";
    EXPECT_EQ(questionPanel(*screen)->status.get(), LMQuestionStatus::Stopped);
    // In full screen a question covers the video.
    toggleFullScreen();
    ASSERT_TRUE(fullScreen(*screen));
    deliver(Json::array({pushed("question", "1", {{"questionId", "q3"}}, three)}));
    loop().runUntilIdle();
    EXPECT_EQ(questionPanel(*screen)->view()->frame(), seen().playerView()->frame());
    EXPECT_EQ(submitted(questionPanel(*screen)), "q3") << "the panel that replaced another answers its own question";
    // Bars included: the learner leaves the question to reach them.
    ASSERT_TRUE(ui.tapText("退出答题"));
    ui.playFramesUntilIdle();
    toggleFullScreen();
    ASSERT_FALSE(fullScreen(*screen));

    // A stream switch stops the video and enters again five seconds later.
    server.clearRequests();
    auto e = engine();
    deliver(Json::array({pushed("startPushing", "platform")}));
    loop().runUntilIdle();
    EXPECT_EQ(e->calls.back(), "stop");
    ASSERT_TRUE(seen().loadingView());
    EXPECT_FALSE(seen().loadingView()->isHidden());
    advance(4.9);
    EXPECT_TRUE(requests("validateAndEntry").empty());
    advance(0.1);
    settle();
    EXPECT_EQ(requests("validateAndEntry").size(), 1u);

    // This device's own sign is ignored; another one ends the visit a second later.
    deliver(Json::array({pushed("stopPlay", "platform", {{"sign", storedSign()}})}));
    advance(2);
    loop().runUntilIdle();
    EXPECT_TRUE(onScreen());
    deliver(Json::array({pushed("stopPlay", "platform", {{"sign", "0123456789ABCDEF0123456789ABCDEF"}})}));
    advance(1);
    ui.playFramesUntilIdle();
    EXPECT_FALSE(onScreen());
}

TEST_F(LMLiveViewControllerTest, TheListFollowsItsEndOnlyWhenTheReaderIsThere)
{
    // The push channel on a broker the test plays.
    auto mqtt = lmtest::FakeMqttSession::install();
    server.reply("GET", "push", "/register", Reply::json({{"success", true}, {"mask", 3}}));
    server.reply("GET", "push", "/genSignature", Reply::json({{"success", 1}, {"expire_time", 1700086400}, {"nonce", "n1"}, {"signature", "s1"}}));
    PZPushClient::sharedInstance()->sendPushInfoToServer("live-token");
    // The client connects after its registration, or a while after a refusal. Its session is
    // the first made. The registration's requests are real I/O, waited for; the wait after a
    // refusal is virtual time.
    const auto channel = [&] { return mqtt->sessions.empty() ? nullptr : mqtt->sessions.front(); };
    const auto connecting = [&] {
        const auto ready = [&] { return channel() && channel()->connecting(); };
        for (int waited = 0; waited < 20 && !ready(); ++waited) {
            loop().runUntilIdle();
            EXPECT_TRUE(ui.playFramesUntil([&] { return ready() || core::PendingWork::count() == 0; }));
            loop().runUntilIdle();
            if (!ready())
                advance(1);
        }
        return ready();
    };
    ASSERT_TRUE(connecting());
    channel()->accept();
    entry(entryValue(true));
    open();
    Json lines = Json::array();
    for (int i = 0; i < 40; ++i)
        lines.push_back(pushed("chat", "0"));
    deliver(lines);
    ui.playFramesUntilIdle();
    auto table = screen->tableView();
    const double end = table->contentSize().height - table->bounds().height();
    ASSERT_GT(end, 0);
    EXPECT_NEAR(table->contentOffset().y, end, 0.5) << "the reader was at the end";

    for (auto [above, follows] : {std::pair{10.0, true}, std::pair{16.0, false}}) {
        SCOPED_TRACE(above);
        const double bottom = table->contentSize().height - table->bounds().height();
        table->setContentOffset({0, bottom - above}, false);
        deliver(Json::array({pushed("chat", "0")}));
        ui.playFramesUntilIdle();
        const double newBottom = table->contentSize().height - table->bounds().height();
        EXPECT_NEAR(table->contentOffset().y, follows ? newBottom : bottom - above, 0.5);
    }

    // Connection lines as the broker takes the class's reconnection, drops it, refuses the next
    // try and takes the one after: the first loss says welcome, a later one reconnecting.
    const auto broker = [&](mqtt::StreamEvent event) {
        ASSERT_TRUE(connecting() || event == mqtt::StreamEvent::Closed);
        channel()->fail(event);
        loop().runUntilIdle();
    };
    broker(mqtt::StreamEvent::Connected);
    broker(mqtt::StreamEvent::Closed);
    broker(mqtt::StreamEvent::Refused);
    broker(mqtt::StreamEvent::Connected);
    broker(mqtt::StreamEvent::Closed);
    ui.playFramesUntilIdle();
    const auto shown = rows(*screen);
    const char* const expected[] = {"讨论区连接成功！", "欢迎来到Morvane，正在连接讨论区...", "重连失败", "讨论区连接成功！",
                                    "讨论区断开连接，正在尝试重连..."};
    ASSERT_GE(shown.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        auto status = std::dynamic_pointer_cast<LMChatStatusItem>(shown[shown.size() - 5 + i]);
        ASSERT_TRUE(status) << i;
        EXPECT_EQ(status->text, expected[i]);
    }
    EXPECT_EQ(lmtest::eventsNamed("LiveDiscussFail").size(), 1u);
}

TEST_F(LMLiveViewControllerTest, TheNewestLineStaysInViewAfterTheEntryBurstAndFullScreen)
{
    server.reply("GET", "live", "/allNotice", envelope(Json::array()));
    entry(entryValue(true));
    open();
    auto table = screen->tableView();
    int said = 0;
    // Lines one array each, gap seconds apart.
    const auto say = [&](int count, double gap) {
        for (int i = 0; i < count; ++i) {
            deliver(Json::array({pushed("chat", "0", {{"value", "第" + std::to_string(++said) + "句"}})}));
            loop().runUntilIdle();
            advance(gap);
            loop().runUntilIdle();
        }
        ui.playFramesUntilIdle();
    };
    const auto newestInView = [&] {
        const ui::Rect last = table->rectForRowAtIndexPath({0, int(rows(*screen).size()) - 1});
        const double top = table->contentOffset().y;
        return last.y() >= top - 0.5 && last.maxY() <= top + table->bounds().height() + 0.5;
    };

    // The entry's catch-up comes faster than the list scrolls to its end.
    say(200, 0.1);
    EXPECT_TRUE(newestInView()) << "after the burst";
    say(1, 1.5);
    EXPECT_TRUE(newestInView()) << "the next line";

    const ui::Rect portrait = table->frame();
    toggleFullScreen();
    ASSERT_TRUE(fullScreen(*screen));
    EXPECT_EQ(table->frame(), portrait) << "the table keeps its frame in full screen";
    say(1, 1.5);
    toggleFullScreen();
    ASSERT_FALSE(fullScreen(*screen));
    EXPECT_EQ(table->frame(), portrait);
    EXPECT_TRUE(newestInView()) << "the line said in full screen";
    say(1, 1.5);
    EXPECT_TRUE(newestInView()) << "after the round trip";
    EXPECT_TRUE(ui.writePNG(home() / "chat-after-full-screen.png"));
}

TEST_F(LMLiveViewControllerTest, LayoutInPortraitFullScreenAndWithTheKeyboard)
{
    server.reply("GET", "live", "/allNotice", envelope(Json::array()));
    entry(entryValue(true));
    open();
    const double W = 375, H = screen->view()->bounds().height(), playerBottom = 20 + W * 9 / 16;
    const auto chatBar = seen().chatBar();
    EXPECT_EQ(seen().playerView()->frame(), ui::Rect(0, 20, W, W * 9 / 16));
    EXPECT_EQ(tabRow(*screen)->frame(), ui::Rect(0, playerBottom, W, 48));
    EXPECT_EQ(screen->tableView()->frame(), ui::Rect(0, playerBottom + 48, W, H - (playerBottom + 48 + 44)));
    EXPECT_EQ(chatBar->frame(), ui::Rect(0, H - 44, W, 44));
    EXPECT_EQ(screen->pzNavigationBar()->frame().height(), 64);

    // The keyboard lifts the chat bar and shortens the table; a tap on the picture puts it away.
    ASSERT_TRUE(ui.tap(chatBar->textField()));
    ui.playFramesUntilIdle();
    EXPECT_EQ(H - chatBar->frame().maxY(), 216);
    EXPECT_EQ(chatBar->frame().y(), H - 44 - 216);
    EXPECT_EQ(screen->tableView()->frame().height(), H - (playerBottom + 48 + 44) - 216);
    ASSERT_TRUE(ui.tap(seen().playerView()));
    ui.playFramesUntilIdle();
    EXPECT_FALSE(chatBar->textField()->isFirstResponder());
    EXPECT_EQ(chatBar->frame().maxY(), H);

    // The notices tab lays the list over the chat table, and it follows the table.
    ASSERT_TRUE(ui.tapText("公告"));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(noticeList(*screen));
    auto notices = noticeList(*screen)->view();
    EXPECT_TRUE(notices->superview());
    EXPECT_EQ(notices->frame(), screen->tableView()->frame());
    ASSERT_TRUE(ui.tapText("讨论区"));
    ui.playFramesUntilIdle();
    EXPECT_FALSE(notices->superview());

    // Full screen: the video fills the turned content, bars for chat and tabs go, and leaving
    // gives the status bar its portrait back.
    auto& screenInfo = ui::Screen::main();
    toggleFullScreen();
    const auto content = seen().playerView()->superview();
    EXPECT_EQ(seen().playerView()->frame(), content->bounds());
    EXPECT_GT(content->bounds().width(), content->bounds().height());
    EXPECT_TRUE(chatBar->isHidden());
    EXPECT_TRUE(tabRow(*screen)->isHidden());
    EXPECT_EQ(screen->pzNavigationBar()->frame().height(), 44);
    EXPECT_TRUE(ui::Application::shared().isStatusBarHidden());
    EXPECT_EQ(screenInfo.statusBarOrientation(), ui::InterfaceOrientation::LandscapeLeft);
    toggleFullScreen();
    EXPECT_FALSE(ui::Application::shared().isStatusBarHidden());
    EXPECT_EQ(screenInfo.statusBarOrientation(), ui::InterfaceOrientation::Portrait);
    EXPECT_EQ(screen->tableView()->frame().y(), playerBottom + 48);
    EXPECT_TRUE(ui.writePNG(home() / "live-portrait.png"));

    // Recorded mode: no chat bar, no tabs, the table right under the video.
    entry(entryValue(false));
    reenter();
    EXPECT_TRUE(seen().chatBar()->isHidden());
    EXPECT_TRUE(tabRow(*screen)->isHidden());
    EXPECT_EQ(screen->tableView()->frame(), ui::Rect(0, playerBottom, W, H - playerBottom));
}

TEST_F(LMLiveViewControllerTest, BarsHideThreeSecondsAfterTheLastTouch)
{
    entry(entryValue(true));
    open(kLesson, true);
    // A drag over the picture: a touch that, unlike a tap, leaves the bars as they are.
    const auto touch = [&] { ASSERT_TRUE(ui.pan(seen().playerView(), {0, 30})); };
    advance(2);
    touch();
    advance(2.5);
    EXPECT_FALSE(seen().barsHidden()) << "the touch put the first hiding off";
    touch();
    advance(2.9);
    EXPECT_FALSE(seen().barsHidden()) << "and the next one put it off again";
    advance(0.1);
    EXPECT_TRUE(seen().barsHidden());
    advance(0.5);
    loop().runUntilIdle();
    EXPECT_TRUE(screen->pzNavigationBar()->isHidden());
    EXPECT_TRUE(seen().bottomBar()->isHidden());

    // A tap shows them again, the side bar staying hidden in live mode.
    ASSERT_TRUE(ui.tap(seen().playerView()));
    EXPECT_FALSE(seen().barsHidden());
    EXPECT_FALSE(screen->pzNavigationBar()->isHidden());
    EXPECT_TRUE(seen().sideView()->isHidden());
    advance(0.5);
    EXPECT_EQ(screen->pzNavigationBar()->alpha(), 1);

    // A recorded lesson shows its slider, and a drag of it counts as a touch too.
    entry(entryValue(false));
    reenter();
    engine()->length = 600;
    engine()->reportLoadState(media::LoadState::Playable);
    showBars();
    EXPECT_FALSE(seen().sideView()->isHidden());
    advance(2);
    ASSERT_TRUE(ui.pan(seen().bottomBar()->progressSlider()->thumbButton(), {30, 0}));
    advance(2.8);
    EXPECT_FALSE(seen().barsHidden()) << "the drag put the hiding off";
    advance(0.4);
    EXPECT_TRUE(seen().barsHidden());
}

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

namespace {
// Stands in for the network optimisation screen: keeps what the live screen handed it.
class OptimizeProbe : public WViewController {
public:
    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override
    {
        lastQuery = query;
        last = std::static_pointer_cast<OptimizeProbe>(shared_from_this());
    }
    static inline core::ValueMap lastQuery;
    static inline std::weak_ptr<OptimizeProbe> last;
};
} // namespace

LM_REGISTER_CLASS(ui::ViewController, OptimizeProbe);

TEST_F(LMLiveViewControllerTest, OptimisedAddressesReplayTheStreamAndDownloadsNeedARecord)
{
    WNavigator::navigator()->urlMap().add("lm://optimize_network", "OptimizeProbe");
    entry(entryValue(false));
    open();
    engine()->reportLoadState(media::LoadState::Playable);
    ASSERT_EQ(screen->wNavigationItem()->rightBarButtonItems().size(), 2u) << "recorded mode: optimise, then download";
    auto optimize = std::dynamic_pointer_cast<ui::Button>(barButton(0));
    ASSERT_TRUE(optimize);
    EXPECT_EQ(optimize->currentTitle(), "优化网络");

    for (const auto& [addresses, title, opened] :
         {std::tuple{std::optional<std::vector<std::string>>{{"10.0.0.9", "10.0.0.8"}}, "网络已优化",
                     "http://10.0.0.9/live.example.test/record/s1.mp4?wsiphost=local"},
          std::tuple{std::optional<std::vector<std::string>>{}, "优化网络", "http://10.0.0.9/live.example.test/record/s1.mp4?wsiphost=local"}}) {
        SCOPED_TRACE(title);
        showBars();
        ASSERT_TRUE(ui.tap(optimize));
        ui.playFramesUntilIdle();
        const size_t players = engines->made.size();
        auto probe = OptimizeProbe::last.lock();
        ASSERT_TRUE(probe);
        EXPECT_FALSE(core::at(OptimizeProbe::lastQuery, "isLive").boolValue());
        auto complete = core::at(OptimizeProbe::lastQuery, "complete").callback<void(bool, std::optional<std::vector<std::string>>,
                                                                                          std::shared_ptr<ui::ViewController>)>();
        ASSERT_TRUE(complete);
        complete(true, addresses, probe);
        EXPECT_EQ(optimize->currentTitle(), title);
        ui.playFramesUntilIdle();
        advance(0.5);
        loop().runUntilIdle();
        EXPECT_TRUE(onScreen()) << "the optimisation screen is closed";
        // A new player for the lesson's own address, rewritten once: the second round would
        // rewrite the first round's address again if the screen had kept that one.
        EXPECT_EQ(engines->made.size(), players + 1) << "the stream starts again from the start";
        EXPECT_EQ(engine()->url, opened);
    }

    // No record: nothing to download.
    showBars();
    ASSERT_TRUE(ui.tap(barButton(1)));
    EXPECT_EQ(lmtest::eventsNamed("LiveDownloadBtn").size(), 1u);
    EXPECT_TRUE(ui.findText("暂不提供下载"));
}

namespace {
// A screen presented over the class.
class PresentedProbe : public WViewController {};

const Json kThreeAnswers{{"num", 3}, {"answers", {"a", "b", "c"}}};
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

TEST_F(LMLiveViewControllerTest, AQuestionNeverCoversTheExitConfirmationNorTheChatField)
{
    entry(entryValue(true));
    open();
    for (const char* answer : {"取消", "确定"}) {
        SCOPED_TRACE(answer);
        // Back asks first; a question arrives while the confirmation is up.
        back();
        deliver(Json::array({pushed("question", "1", {{"questionId", std::string("q-") + answer}}, kThreeAnswers)}));
        loop().runUntilIdle();
        ui.playFramesUntilIdle();
        ASSERT_TRUE(questionPanel(*screen));
        ASSERT_TRUE(ui.tapText(answer)) << "the confirmation stays on top";
        ui.playFramesUntilIdle();
        settle();
        if (std::string(answer) == "取消") {
            EXPECT_TRUE(onScreen());
            EXPECT_FALSE(alertShown(*screen));
            // The chat field takes taps while the panel is up.
            auto field = seen().chatBar()->textField();
            ASSERT_TRUE(ui.tap(field));
            ui.playFramesUntilIdle();
            EXPECT_TRUE(field->isFirstResponder());
            field->resignFirstResponder();
            ui.playFramesUntilIdle();
        } else {
            EXPECT_FALSE(onScreen());
            EXPECT_EQ(requests("leave").size(), 1u);
        }
    }
}

// Where a view is drawn in the window: its rect cut by every ancestor that clips.
ui::Rect drawnRect(const ui::View& view)
{
    ui::Rect r = view.convertRect(view.bounds(), nullptr);
    for (auto v = view.superview(); v; v = v->superview())
        if (v->clipsToBounds())
            r = r.intersection(v->convertRect(v->bounds(), nullptr));
    return r;
}

TEST_F(LMLiveViewControllerTest, TheQuestionPanelFitsAboveTheKeyboard)
{
    entry(entryValue(true));
    open();
    deliver(Json::array({pushed("question", "1", {{"questionId", "q1"}}, kThreeAnswers)}));
    loop().runUntilIdle();
    ui.playFramesUntilIdle();
    auto panel = questionPanel(*screen);
    ASSERT_TRUE(panel);
    auto field = seen().chatBar()->textField();
    ASSERT_TRUE(ui.tap(field));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(field->isFirstResponder());

    // The options' letters, not the keyboard's keys of the same letters.
    const auto optionText = [&](const std::string& text) -> std::shared_ptr<ui::View> {
        for (const auto& view : ui.findAllText(text))
            if (view->isDescendantOf(panel->view().get()))
                return view;
        return nullptr;
    };
    const ui::Rect bar = drawnRect(*seen().chatBar());
    const ui::Rect exit = drawnRect(*ui.findText("退出答题"));
    ASSERT_FALSE(exit.isEmpty());
    for (const char* text : {"a", "b", "c"}) {
        SCOPED_TRACE(text);
        auto option = optionText(text);
        ASSERT_TRUE(option);
        const ui::Rect drawn = drawnRect(*option->superview());
        EXPECT_FALSE(drawn.intersects(exit)) << "no option under the buttons";
        EXPECT_FALSE(drawn.intersects(bar)) << "nor over the chat field";
    }
    EXPECT_TRUE(ui.writePNG(home() / "question-keyboard.png"));

    // What does not fit scrolls into view and takes a tap.
    auto options = ui.find<ui::ScrollView>(panel->view());
    ASSERT_TRUE(options);
    ASSERT_TRUE(ui.pan(options, {0, -200}));
    ui.playFramesUntilIdle();
    auto c = optionText("c");
    ASSERT_TRUE(ui.tap(c));
    ui.playFramesUntilIdle();
    auto chosen = std::dynamic_pointer_cast<AnswerView>(c->superview());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->type(), 2) << "chosen";
}

TEST_F(LMLiveViewControllerTest, TheFullScreenToggleTakesATapInEitherOrientation)
{
    server.reply("GET", "live", "/allNotice", envelope(Json::array()));
    entry(entryValue(true));
    open();
    for (bool rotated : {true, false}) {
        SCOPED_TRACE(rotated ? "into full screen" : "back to portrait");
        toggleFullScreen();
        EXPECT_EQ(fullScreen(*screen), rotated);
    }
}

TEST_F(LMLiveViewControllerTest, EveryAreaGetsItsPortraitFramesBackAfterFullScreenOnEachTab)
{
    server.reply("GET", "live", "/allNotice", envelope(Json::array()));
    entry(entryValue(true));
    open();
    auto frames = [&] {
        std::vector<ui::Rect> f{seen().playerView()->frame(), tabRow(*screen)->frame(), screen->tableView()->frame(),
                                seen().chatBar()->frame()};
        if (auto list = noticeList(*screen))
            f.push_back(list->view()->frame());
        if (auto panel = questionPanel(*screen))
            f.push_back(panel->view()->frame());
        return f;
    };
    for (const char* tab : {"公告", "讨论区"}) {
        SCOPED_TRACE(tab);
        ASSERT_TRUE(ui.tapText(tab));
        ui.playFramesUntilIdle();
        const auto portrait = frames();
        toggleFullScreen();
        EXPECT_TRUE(fullScreen(*screen));
        toggleFullScreen();
        EXPECT_FALSE(fullScreen(*screen));
        EXPECT_EQ(frames(), portrait);
        if (std::string(tab) == "公告") {
            ASSERT_TRUE(noticeList(*screen));
            EXPECT_EQ(noticeList(*screen)->view()->frame(), screen->tableView()->frame());
        }
    }
    // The question panel as well: turned with the screen it covers the picture, bars included,
    // so the learner leaves it before turning back; the next question lies where it lay.
    const auto ask = [&](const std::string& id) {
        deliver(Json::array({pushed("question", "1", {{"questionId", id}}, kThreeAnswers)}));
        loop().runUntilIdle();
        ui.playFramesUntilIdle();
        ASSERT_TRUE(questionPanel(*screen));
    };
    ask("q1");
    const auto portrait = frames();
    toggleFullScreen();
    ASSERT_TRUE(fullScreen(*screen));
    EXPECT_EQ(questionPanel(*screen)->view()->frame(), seen().playerView()->frame());
    ASSERT_TRUE(ui.tapText("退出答题"));
    ui.playFramesUntilIdle();
    EXPECT_FALSE(questionPanel(*screen));
    toggleFullScreen();
    EXPECT_FALSE(fullScreen(*screen));
    ask("q2");
    EXPECT_EQ(frames(), portrait);
    EXPECT_TRUE(ui.writePNG(home() / "after-full-screen.png"));
}

TEST_F(LMLiveViewControllerTest, ANoticeAlreadyListedIsNotAddedAgain)
{
    server.reply("GET", "live", "/allNotice", envelope(Json::array()));
    entry(entryValue(true));
    open();
    const Json notice = pushed("noticeAll", "1", {{"value", "明天停课"}});
    for (int cycle = 0; cycle < 3; ++cycle) {
        deliver(Json::array({notice}));
        loop().runUntilIdle();
    }
    settle();
    ASSERT_TRUE(ui.tapText("公告"));
    settle();
    ASSERT_TRUE(noticeList(*screen));
    auto listed = noticeList(*screen)->oneDItems();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->items.size(), 1u);
    const auto shown = rows(*screen);
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const auto& row) {
                                auto notice = std::dynamic_pointer_cast<LMNoticeChatCellItem>(row);
                                return notice && notice->notice == "提示:有新的公告";
                            }),
              1);
    // Another notice, or the same text sent at another time, is new.
    deliver(Json::array({pushed("noticeAll", "1", {{"value", "后天停课"}})}));
    Json later = notice;
    later["timestamp"] = 1765693900000.0;
    deliver(Json::array({later}));
    loop().runUntilIdle();
    settle();
    EXPECT_EQ(noticeList(*screen)->oneDItems()->items.size(), 3u);
}

TEST_F(LMLiveViewControllerTest, TheDownloadButtonWithARecordOpensTheDownloadCentre)
{
    auto& map = WNavigator::navigator()->urlMap();
    map.add("lm://download_center", "OptimizeProbe");
    const std::string bytes(4000, 'v');
    server.serveFile("cdn", "/files/done.mp4", bytes);
    server.serveFile("cdn", "/files/next.mp4", bytes);
    auto manager = LMDownloadManager::sharedInstance();
    const auto record = [&](const std::string& name) {
        auto r = std::make_shared<LMRecordModel>();
        r->name = name;
        r->downloadUrl = server.url("cdn", "/files/" + name);
        r->size = int64_t(bytes.size());
        return r;
    };
    auto done = record("done.mp4");
    ASSERT_TRUE(manager->addOperationWithRecordInfo(done, "", ""));
    ASSERT_TRUE(ui.playFramesUntil([&] { return manager->hasDownloaded("done.mp4"); }));
    // A lesson on its way: the server holds its file part-way.
    server.serveFile("cdn", "/files/busy.mp4", bytes, lmdemo::FileFaults::heldAfter(100));
    auto busy = record("busy.mp4");
    ASSERT_TRUE(manager->addOperationWithRecordInfo(busy, "", ""));
    ASSERT_TRUE(manager->isDownloading("busy.mp4"));

    struct Case {
        std::shared_ptr<LMRecordModel> record;
        int status;
    };
    const Case cases[] = {{done, 2}, {busy, 3}, {record("next.mp4"), 3}};
    entry(entryValue(false));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record->name);
        open({{"courseID", "1024"}, {"lesson", "1"}, {"subLesson", "2"}, {"recordInfo", c.record}, {"title", "第1课"}, {"subTitle", "口语"}});
        auto e = engine();
        e->reportLoadState(media::LoadState::Playable);
        e->reportPlaybackState(media::PlaybackState::Playing);
        OptimizeProbe::lastQuery.clear();
        showBars();
        ASSERT_TRUE(ui.tap(barButton(1)));
        ui.playFramesUntilIdle();
        EXPECT_EQ(core::at(OptimizeProbe::lastQuery, "status").intValue(), c.status);
        EXPECT_EQ(e->calls.back(), "pause");
        EXPECT_FALSE(LMPlayBackTimeManager::manager()->isTicking());
        EXPECT_TRUE(manager->hasDownloaded(c.record->name) || manager->isDownloading(c.record->name)) << "queued when new";
        const auto downloading = manager->downloadingItems();
        EXPECT_LE(std::count_if(downloading.begin(), downloading.end(), [&](const auto& op) { return op->fileName() == c.record->name; }), 1)
            << "never queued twice";
        // A download that ends says so; back from the download centre once its hint has gone,
        // then out of the class.
        if (c.record != busy) {
            ASSERT_TRUE(ui.playFramesUntil([&] { return manager->hasDownloaded(c.record->name); }));
        }
        screen->navigationController()->popViewControllerAnimated(false);
        advance(2);
        ui.playFramesUntilIdle();
        quit();
        ui.playFramesUntilIdle();
    }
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

// The bars coming back into sight take their taps: a control tapped while they fade in answers,
// and the bars stay. The navigation bar's buttons over a recorded lesson that has ended, and the
// full-screen toggle over a live class just entered, each tapped 0.15 s and 0.3 s into the fade.
TEST_F(LMLiveViewControllerTest, ControlsFadingBackIntoSightTakeTheirTap)
{
    WNavigator::navigator()->urlMap().add("lm://optimize_network", "OptimizeProbe");
    struct Case {
        const char* name;
        bool live;
        std::function<std::shared_ptr<ui::View>()> control;
        std::function<bool()> answered;
    };
    const Case cases[] = {
        {"download", false, [&] { return barButton(1); }, [&] { return ui.findText("暂不提供下载") != nullptr; }},
        {"optimise", false, [&] { return barButton(0); }, [&] { return OptimizeProbe::last.lock() != nullptr; }},
        {"full screen", true, [&] { return seen().bottomBar()->fullScreenToggle(); }, [&] { return fullScreen(*screen); }},
    };
    for (const auto& c : cases)
        for (const core::Seconds into : {0.15, 0.3}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(into));
            OptimizeProbe::last.reset();
            entry(entryValue(c.live));
            open();
            auto e = engine();
            e->length = 5;
            e->reportLoadState(media::LoadState::Playable);
            e->reportPlaybackState(media::PlaybackState::Playing);
            if (!c.live) {
                e->reportPlaybackState(media::PlaybackState::Stopped);
                e->reportFinished();
            }
            advance(3.5);
            ui.playFramesUntilIdle();
            ASSERT_TRUE(seen().barsHidden());

            ASSERT_TRUE(ui.tap(seen().playerView()));
            advance(into);
            const auto control = c.control();
            ASSERT_TRUE(control);
            ASSERT_TRUE(ui.tapAt(control->convertPoint(control->bounds().center(), nullptr)));
            ui.playFramesUntilIdle();
            EXPECT_TRUE(c.answered()) << ui.dumpTree();
            EXPECT_FALSE(seen().barsHidden()) << "the tap went through to the picture";

            if (auto probe = OptimizeProbe::last.lock())
                probe->navigationController()->popViewControllerAnimated(false);
            if (fullScreen(*screen))
                toggleFullScreen();
            advance(2);
            ui.playFramesUntilIdle();
            quit();
            ui.playFramesUntilIdle();
        }
}
