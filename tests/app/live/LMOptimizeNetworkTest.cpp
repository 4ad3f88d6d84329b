/*
 * Exercises the network-optimization screen end to end against a loopback server. The carrier step
 * loads the carriers, and tapping a carrier loads its regions. Confirming asks the live host for a
 * view name, then asks the CDN vendor over https for addresses, which go to the opener's callback.
 * Other tests cover escaping of names in paths and queries, failure hints, repeated confirms,
 * reply parsing and option-row heights. They also cover the older live room's validate, entry and
 * leave requests, its recording fallback, its full-screen turn, and the emoji table. LiveHostTest
 * supplies the routes, fake media engines and settle(), and OptimizeNetworkTest adds the CDN
 * answers, a record of callbacks and readers for table rows.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "app/Classes/Settings/LMSettings.h"
#include "app/Classes/Session/WUser.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WTableSection.h"
#include "app/live/LMEmojiHandler.h"
#include "app/live/LMNetworkCells.h"
#include "app/live/LMOptimizeNetworkViewController.h"
#include "app/live/PZLiveManager.h"
#include "app/live/PZLiveViewController.h"
#include "app/playback/player/PZMediaPlayerView.h"
#include "app/playback/player/PZPlayerToolBar.h"
#include "demo/LoopbackServer.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Device.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "testing/FakeMediaEngine.h"
#include "testing/Fresh.h"
#include "testing/LiveTestSupport.h"
#include "testing/LoggedEvents.h"
#include "testing/UIDriver.h"

namespace {

using Json = core::Json;
using lmdemo::Reply;

class OptimizeTestRoot : public WViewController {};

using livetest::envelope;

// SetUp maps the URLs before opening the root and installs the fake media engines before any
// player can start. It leaves the root on screen once frames are idle.
class LiveHostTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        auto& map = WNavigator::navigator()->urlMap();
        map.add("lm://root", "OptimizeTestRoot");
        map.add("lm://optimize_network", "LMOptimizeNetworkViewController");
        server.start();
        engines = lmtest::installFakeMediaEngines();
        URLAction::open("lm://root");
        ui.playFramesUntilIdle();
    }

    // Every request in flight answered and the screen settled.
    void settle()
    {
        // Waits on both live request clients. Repeating the wait also covers requests started by
        // earlier replies, such as the vendor lookup that follows a view name.
        for (int pass = 0; pass < 3; ++pass) {
            holdClockUntil([&] {
                return LMHTTPManager::liveManager()->client()->operationQueue()->operationCount() == 0 &&
                       PZLiveRequest::liveManager()->client()->operationQueue()->operationCount() == 0;
            });
            ui.playFramesUntilIdle();
        }
    }

    std::vector<lmdemo::RecordedRequest> requests(const std::string& path) { return server.requests("live", path); }

    lmdemo::LoopbackServer server;
    lmtest::UIDriver ui;
    std::shared_ptr<lmtest::FakeMediaEngines> engines;
};

// The live host's CDN lookups and the vendor double, as a deployment would answer them.
class OptimizeNetworkTest : public LiveHostTest {
protected:
    // Every optimize test starts with these four carriers answered, and a test that needs other
    // answers replaces the routes after this.
    void SetUp() override
    {
        LiveHostTest::SetUp();
        livetest::serveCdnLookups(server, {"电信", "联通", "移动", "教育网"});
    }

    std::shared_ptr<LMOptimizeNetworkViewController> open(bool live)
    {
        // Records each answer with its addresses, or an empty list when there are none. It also
        // checks that the callback names the same screen open() returned.
        LMOptimizeNetworkViewController::Complete done = [this](bool ok, std::optional<std::vector<std::string>> addresses,
                                                                std::shared_ptr<ui::ViewController> screen) {
            results.push_back({ok, addresses.value_or(std::vector<std::string>())});
            EXPECT_EQ(screen, this->screen);
            // As the live classroom does: it closes the screen and plays through the first address.
            if (closeOnAnswer)
                this->screen->dismiss();
        };
        // The screen is created through the URL map, with the live flag and the callback passed in
        // the query. settle() then lets its carrier request be answered.
        screen = std::dynamic_pointer_cast<LMOptimizeNetworkViewController>(
            URLAction::openWithQuery("lm://optimize_network", {{"isLive", live}, {"complete", done}}));
        EXPECT_TRUE(screen);
        settle();
        return screen;
    }

    // The cell of row of the list as shown, null when it is not a Cell.
    template <class Cell>
    std::shared_ptr<Cell> cellAt(int row)
    {
        return std::dynamic_pointer_cast<Cell>(screen->tableView()->cellForRowAtIndexPath({0, row}));
    }
    // A step's title row: the option it shows chosen, and whether it is the open step (its
    // bottom line gives way to the options under it).
    std::string choiceAt(int row)
    {
        auto cell = cellAt<LMNetworkTitleCell>(row);
        return cell ? cell->choiceLabel()->text() : "(no title row)";
    }
    bool openAt(int row)
    {
        auto cell = cellAt<LMNetworkTitleCell>(row);
        // A null cell means the row is not a title row, and it reads as closed.
        return cell && cell->bottomLine()->isHidden();
    }
    // The options an options row offers, empty when the row is not one.
    std::vector<std::string> optionsAt(int row)
    {
        std::vector<std::string> out;
        // Reads the normal-state title of each button. A row of another type gives an empty list.
        if (auto cell = cellAt<LMNetworkBtnCell>(row))
            for (const auto& b : cell->buttons())
                out.push_back(b->titleForState(ui::ControlState::Normal).value_or(""));
        return out;
    }

    std::vector<std::pair<bool, std::vector<std::string>>> results;
    std::shared_ptr<LMOptimizeNetworkViewController> screen;
    bool closeOnAnswer = false;
};

} // namespace

LM_REGISTER_CLASS(ui::ViewController, OptimizeTestRoot);

TEST_F(OptimizeNetworkTest, CarrierRegionAndCommitReachTheVendorOverHttps)
{
    // Both modes run the same steps. Only the vendor's channel parameter changes, from
    // livePullHost to recordStreamHost.
    for (bool live : {true, false}) {
        SCOPED_TRACE(live ? "live" : "recorded");
        server.clearRequests();
        results.clear();
        open(live);
        auto sent = requests("/cdn/operators");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(sent[0].params.empty()) << "no parameters at all";
        auto table = screen->tableView();
        // Three rows: the carrier title, its options, and the closed region title.
        ASSERT_EQ(table->numberOfRowsInSection(0), 3);
        EXPECT_TRUE(openAt(0));
        EXPECT_EQ(optionsAt(1), (std::vector<std::string>{"电信", "联通", "移动", "教育网"}));
        // The heights checked here and in the reply test fit 20 plus 48 for each line of two
        // options. Four options make two lines, so 20 + 96 = 116.
        EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}).height(), 116) << "four options on two lines";
        EXPECT_FALSE(openAt(2));

        // Choosing a carrier loads the regions at once.
        ASSERT_TRUE(ui.tapText("电信"));
        settle();
        // The chosen carrier forms part of the region path, and one tap sends one request.
        ASSERT_EQ(requests("/cdn/provinces/电信").size(), 1u);
        EXPECT_EQ(choiceAt(0), "电信");
        ASSERT_EQ(table->numberOfRowsInSection(0), 3);
        // Choosing a carrier folds its options into the title row, so the region options now sit
        // at row 2.
        EXPECT_FALSE(openAt(0));
        EXPECT_TRUE(openAt(1)) << "the region step opens";
        EXPECT_EQ(optionsAt(2), (std::vector<std::string>{"北京", "上海"}));
        ASSERT_TRUE(ui.tapText("上海"));
        ui.playFramesUntilIdle();
        EXPECT_EQ(choiceAt(1), "上海");
        if (live) {
            EXPECT_TRUE(ui.writePNG(home() / "optimize-network.png"));
        }

        ASSERT_TRUE(ui.tapText("确定"));
        settle();
        // The view name is asked for with the region before the carrier, and its answer ct_east is
        // what the vendor later receives.
        const auto view = requests("/cdn/viewname/上海/电信");
        ASSERT_EQ(view.size(), 1u);
        const auto vendor = server.requests("cdn", "/api/service-ip.action");
        ASSERT_EQ(vendor.size(), 1u);
        // The vendor request goes to a separate cdn host and must use https. The account, password
        // and channel are read from settings.
        EXPECT_TRUE(vendor[0].secure);
        EXPECT_EQ(vendor[0].param("u"), LMSettings::shared().text("cdnAccount"));
        EXPECT_EQ(vendor[0].param("p"), LMSettings::shared().text("cdnPassword"));
        EXPECT_EQ(vendor[0].param("channel"), LMSettings::shared().text(live ? "livePullHost" : "recordStreamHost"));
        EXPECT_EQ(vendor[0].param("viewname"), "ct_east");
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].first);
        // Success hands the opener both addresses in the order of the reply.
        EXPECT_EQ(results[0].second, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
        // Going back to the root between the two passes leaves a new stack for the next open().
        URLAction::open("lm://root");
        ui.playFramesUntilIdle();
    }
}

// "确定" sits on the bar, outside the loading overlay. A second tap, within 50 ms or 300 ms later
// once the answer is in and the opener is closing the screen, looks nothing up again.
TEST_F(OptimizeNetworkTest, TwoTapsOnConfirmLookUpOnce)
{
    // Each case sets how long after the first tap the second one comes, and which state must hold
    // in between.
    struct Case {
        const char* name;
        core::Seconds gap;
        bool answerFirst; // the addresses are in before the second tap; else the view name is held
    };
    const Case cases[] = {{"within 50 ms, answer on its way", 0.05, false}, {"300 ms later, answer in", 0.3, true}};
    // The callback dismisses the screen as the opener does, so the later tap meets a screen that
    // is closing.
    closeOnAnswer = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        results.clear();
        open(true);
        ASSERT_TRUE(ui.tapText("电信"));
        settle();
        ASSERT_TRUE(ui.tapText("上海"));
        ui.playFramesUntilIdle();
        const char* const viewPath = "/cdn/viewname/上海/电信";
        lmdemo::Reply view = envelope("ct_east");
        // holdAfter 0 keeps the view-name reply back until release(), so the second tap lands
        // while the first lookup is still unanswered.
        if (!c.answerFirst)
            view.holdAfter = 0;
        server.reply("GET", "live", viewPath, view);
        // The condition the double tap waits on between its taps: either the answer has already
        // been delivered, or the view-name request has at least been received.
        const auto between = [&] { return c.answerFirst ? !results.empty() : !requests(viewPath).empty(); };
        ASSERT_TRUE(ui.doubleTap(ui.findText("确定"), c.gap, between));
        // Lets any held reply through so the first lookup can finish.
        server.release();
        settle();
        // The view-name request, the vendor request and the callback each happen once, whichever
        // state the second tap met.
        EXPECT_EQ(requests(viewPath).size(), 1u);
        EXPECT_EQ(server.requests("cdn", "/api/service-ip.action").size(), 1u);
        EXPECT_EQ(results.size(), 1u) << "the opener replays once";
        EXPECT_NE(WNavigator::navigator()->visibleViewController(), screen) << "closed";
        URLAction::open("lm://root");
        ui.playFramesUntilIdle();
    }
}

TEST_F(OptimizeNetworkTest, NamesAreEscapedAndTheCarrierComesFirst)
{
    // The carrier names hold a slash, a space, a question mark and a hash, to check that each name
    // stays one path segment.
    server.reply("GET", "live", "/cdn/operators", envelope({"A/B 网", "x?y#z"}));
    open(false);
    // Tapping the region title before choosing a carrier shows a hint instead of sending anything,
    // so the only request so far is the carrier list.
    ASSERT_TRUE(ui.tapText("您所在的地区"));
    ui.playFramesUntilIdle();
    EXPECT_TRUE(ui.findText("请选择运营商"));
    EXPECT_EQ(server.requests().size(), 1u) << "nothing sent before a carrier";
    advance(1.5);
    ui.playFramesUntilIdle();

    ASSERT_TRUE(ui.tapText("A/B 网"));
    settle();
    auto sent = server.requests();
    ASSERT_EQ(sent.size(), 2u);
    // The recorded path is the server's decoded form, so the slash shows even though the client
    // escaped it.
    EXPECT_EQ(sent[1].path, "/cdn/provinces/A/B 网") << "decoded by the server";
    // Every name stays one segment, whatever it holds; the vendor's values are escaped too.
    EXPECT_EQ(LMOptimizeNetworkViewController::provincesPath("A/B 网"), "/cdn/provinces/A%2FB%20%E7%BD%91");
    EXPECT_EQ(LMOptimizeNetworkViewController::viewNamePath("上海", "x?y#z"), "cdn/viewname/%E4%B8%8A%E6%B5%B7/x%3Fy%23z");

    // A view name that reads like more parameters reaches the vendor as one value.
    server.route("GET", "live", "/cdn/viewname/*", [](const lmdemo::RecordedRequest&) { return envelope("a&b=c"); });
    ASSERT_TRUE(ui.tapText("上海"));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(ui.tapText("确定"));
    settle();
    const auto vendor = server.requests("cdn", "/api/service-ip.action");
    ASSERT_EQ(vendor.size(), 1u);
    EXPECT_TRUE(vendor[0].secure);
    // The account parameter leads the query and the view name ends it, escaped as %26 and %3D. The
    // value therefore decodes as one parameter, and no parameter b appears.
    EXPECT_TRUE(vendor[0].query.starts_with("u="));
    EXPECT_TRUE(vendor[0].query.ends_with("&viewname=a%26b%3Dc")) << vendor[0].query;
    EXPECT_EQ(vendor[0].param("viewname"), "a&b=c");
    EXPECT_EQ(vendor[0].params.count("b"), 0u);
}

TEST_F(OptimizeNetworkTest, FailuresShowHintsAndAnswerNothing)
{
    // A refused carrier list shows the failure hint and builds no rows at all.
    server.reply("GET", "live", "/cdn/operators", Reply::json(Json{{"issucc", 0}}));
    open(false);
    EXPECT_TRUE(ui.findText("获取运营商列表失败"));
    EXPECT_FALSE(screen->oneDItems());

    // A refused region list leaves the carrier step working.
    server.reply("GET", "live", "/cdn/operators", envelope({"电信"}));
    server.route("GET", "live", "/cdn/provinces/*", [](const lmdemo::RecordedRequest&) { return Reply::text("down", "text/plain", 502); });
    // Left and opened again, the screen asks for the carriers again.
    ASSERT_TRUE(ui.tapBack());
    ui.playFramesUntilIdle();
    open(false);
    ASSERT_TRUE(ui.tapText("电信"));
    settle();
    // With the region list refused, the carrier step stays open and no region options row is
    // added.
    ASSERT_EQ(screen->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_TRUE(openAt(0)) << "the carrier step stays open";
    EXPECT_EQ(optionsAt(1), std::vector<std::string>{"电信"});
    EXPECT_FALSE(openAt(2));

    // The host's refusal shows its reason; a vendor without addresses fails.
    server.reply("GET", "live", "/cdn/viewname/*", Reply::json(Json{{"issucc", 0}, {"reason", "暂不支持该地区"}}));
    ASSERT_TRUE(ui.tapText("确定"));
    settle();
    EXPECT_TRUE(ui.findText("暂不支持该地区"));
    server.route("GET", "live", "/cdn/viewname/*", [](const lmdemo::RecordedRequest&) { return envelope("ct_east"); });
    // The view name now succeeds, but the vendor answers with empty channels. No address can be
    // found, so the failure hint shows.
    server.reply("GET", "cdn", "/api/service-ip.action", Reply::json(Json{{"channels", Json::object()}}));
    advance(2);
    ASSERT_TRUE(ui.tapText("确定"));
    settle();
    EXPECT_TRUE(ui.findText("网络优化失败"));
    EXPECT_TRUE(results.empty());

    // A vendor root that is not https is never asked.
    LMSettings::shared().setText("cdnServiceRoot", "http://cdn.example.test");
    server.clearRequests();
    ASSERT_TRUE(ui.tapText("确定"));
    settle();
    const auto asked = server.requests();
    EXPECT_TRUE(std::any_of(asked.begin(), asked.end(), [](const auto& r) { return r.path.starts_with("/cdn/viewname/"); }))
        << "the commit went ahead";
    EXPECT_TRUE(server.requests("cdn", "/api/service-ip.action").empty());
    EXPECT_TRUE(results.empty());
}

TEST(OptimizeNetworkReplyTest, AddressesComeFromTheChannelAskedOrTheLastEntry)
{
    // Two channels, each mapping a view name to a carrier whose text lists addresses separated by
    // semicolons.
    const Json reply = Json::parse(R"({"channels": {
        "pull.live.example.test": {"ct_east": {"ct": "1.1.1.1;2.2.2.2"}},
        "push.live.example.test": {"ct_east": {"ct": "9.9.9.9"}}}})");
    using V = std::vector<std::string>;
    EXPECT_EQ(LMOptimizeNetworkViewController::addressesFromReply(reply, "pull.live.example.test", "ct_east"), (V{"1.1.1.1", "2.2.2.2"}));
    // An unknown channel falls back to the last text found in the reply, here the push channel's
    // single address.
    EXPECT_EQ(LMOptimizeNetworkViewController::addressesFromReply(reply, "other", "ct_east"), V{"9.9.9.9"}) << "the last text of the reply";
    // A channel that holds text instead of view names, or a reply that is not an object, gives no
    // result rather than an empty list.
    EXPECT_EQ(LMOptimizeNetworkViewController::addressesFromReply(Json::parse(R"({"channels": {"a": "x"}})"), "a", "v"), std::nullopt);
    EXPECT_EQ(LMOptimizeNetworkViewController::addressesFromReply(Json::array(), "a", "v"), std::nullopt);
    // 0 options give 20, 2 options fill one line for 68, and 3 options need a second line for 116.
    EXPECT_EQ(LMNetworkBtnCellItem::heightForCount(0), 20);
    EXPECT_EQ(LMNetworkBtnCellItem::heightForCount(2), 68);
    EXPECT_EQ(LMNetworkBtnCellItem::heightForCount(3), 116);
}

// MARK: older live room

TEST_F(LiveHostTest, OlderRoomValidatesEntersAndLeavesWithOneLessonId)
{
    WUser::sharedInstance()->setUserID(Json("20260001"));
    // Validation reports the lesson as being taught, so the room goes on to entry and plays the
    // pull address rather than the recording.
    server.reply("GET", "live", "/validate/", envelope({{"teachingNow", true}, {"title", "直播"}, {"recordScreenRtmpUrl", "http://r/x.mp4"}}));
    server.reply("GET", "live", "/entry", envelope({{"pullAddressScreenRtmp", "http://live.example.test/pull/s.flv"}, {"type", "live"}}));
    server.reply("GET", "live", "/leave", envelope(nullptr));
    // A route map that names the screen opens it by its class name.
    WNavigator::navigator()->urlMap().add("lm://live_room", "PZLiveViewController");
    // The room is opened by URL with course, lesson and sub-lesson, and settle() lets both
    // validate and entry be answered.
    auto screen = std::dynamic_pointer_cast<PZLiveViewController>(
        URLAction::openWithQuery("lm://live_room", {{"courseId", "1024"}, {"lessonId", "3"}, {"subLessonId", "1"}}));
    ASSERT_TRUE(screen);
    settle();

    const auto validate = requests("/validate/");
    ASSERT_EQ(validate.size(), 1u);
    EXPECT_TRUE(validate[0].secure);
    EXPECT_EQ(validate[0].param("lesson"), "3");
    EXPECT_EQ(validate[0].param("subLesson"), "1");
    EXPECT_EQ(validate[0].param("imei"), core::Device::identifier()) << "an install id, not a hardware address";
    EXPECT_EQ(validate[0].param("deviceid"), core::Device::identifier());
    const auto entry = requests("/entry");
    ASSERT_EQ(entry.size(), 1u);
    // Entry joins lesson and sub-lesson with a dash, while validate sent them as separate fields.
    EXPECT_EQ(entry[0].param("lessonId"), "3-1");
    // The sign sent with entry is the value saved under SIGNKEY.
    EXPECT_EQ(entry[0].param("sign"), core::UserDefaults::standard().stringForKey("SIGNKEY"));
    auto player = lmtest::viewIn<PZMediaPlayerView>(screen->view());
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->isLive()) << "the player plays the taught lesson as live";
    ASSERT_TRUE(engines->last());
    // The fake engine records the URL it was asked to play, which comes from the entry reply.
    EXPECT_EQ(engines->last()->url, "http://live.example.test/pull/s.flv");

    // Back pauses and asks; "取消" resumes; "确定" leaves with the lesson id entry used.
    ASSERT_TRUE(ui.tapBack()) << ui.dumpTree();
    ui.playFramesUntilIdle();
    ASSERT_TRUE(ui.tapText("取消"));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(ui.tapBack()) << ui.dumpTree();
    ui.playFramesUntilIdle();
    EXPECT_TRUE(ui.writePNG(home() / "older-room.png"));
    ASSERT_TRUE(ui.tapText("确定"));
    settle();
    const auto leave = requests("/leave");
    ASSERT_EQ(leave.size(), 1u);
    // Leave reuses the dashed lesson id that entry sent.
    EXPECT_EQ(leave[0].param("lessonId"), "3-1");
    EXPECT_TRUE(leave[0].secure);
}

TEST_F(LiveHostTest, OlderRoomFailuresAndTheRecording)
{
    auto manager = PZLiveManager::sharedInstance();
    std::vector<std::string> errors;
    server.reply("GET", "live", "/validate/", Reply::text("down", "text/plain", 502));
    // Each failure reaches its callback as a fixed error text, and the texts are collected in call
    // order.
    manager->validateRoom("1", "2", "", [&](bool, const auto&, const auto&, const auto& error) { errors.push_back(error.value_or("")); });
    settle();
    server.reply("GET", "live", "/entry", Reply::text("down", "text/plain", 502));
    manager->entryRoom("1", "2", "", [&](const auto&, const auto&, const auto& error) { errors.push_back(error.value_or("")); });
    settle();
    EXPECT_EQ(errors, (std::vector<std::string>{"直播间不存在或无权观看课程", "获取直播流失败"}));
    // An empty sub-lesson is still sent, as an empty value.
    EXPECT_EQ(requests("/validate/")[0].param("subLesson"), "");

    // Two signs within a second differ and the later one stays.
    const std::string a = manager->entrySign("1");
    advance(0.25);
    const std::string b = manager->entrySign("1");
    EXPECT_NE(a, b);
    EXPECT_EQ(core::UserDefaults::standard().stringForKey("SIGNKEY"), b);

    // A request without parameters carries no common ones.
    server.reply("GET", "live", "/bare", envelope(nullptr));
    PZLiveRequest::liveManager()->GET("bare", Json(), {});
    settle();
    EXPECT_TRUE(requests("/bare").at(0).params.empty());

    // A room not taught plays its recording and never enters.
    server.clearRequests();
    server.reply("GET", "live", "/validate/", envelope({{"teachingNow", false}, {"recordScreenRtmpUrl", "http://live.example.test/r.mp4"}}));
    auto screen = std::make_shared<PZLiveViewController>();
    // Opened without a sub-lesson id and pushed straight onto the root's stack instead of through
    // a URL.
    screen->initWithNavigatorURL("", {{"courseId", "1"}, {"lessonId", "2"}});
    WNavigator::navigator()->visibleViewController()->navigationController()->pushViewController(screen, false);
    settle();
    EXPECT_TRUE(requests("/entry").empty());
    ASSERT_TRUE(engines->last());
    EXPECT_EQ(engines->last()->url, "http://live.example.test/r.mp4");
}

TEST_F(LiveHostTest, OlderRoomFullScreenTurnsTheWholeContentAndShowsThePicture)
{
    server.reply("GET", "live", "/validate/", envelope({{"teachingNow", false}, {"recordScreenRtmpUrl", "http://live.example.test/r.mp4"}}));
    auto screen = std::make_shared<PZLiveViewController>();
    screen->initWithNavigatorURL("", {{"courseId", "1"}, {"lessonId", "2"}, {"subLessonId", "3"}});
    WNavigator::navigator()->visibleViewController()->navigationController()->pushViewController(screen, false);
    settle();
    auto player = lmtest::viewIn<PZMediaPlayerView>(screen->view());
    ASSERT_TRUE(player);
    EXPECT_FALSE(player->isLive()) << "a recording";
    // The player sits in the content view that turns with it.
    const auto content = player->superview();
    const ui::Rect view = screen->view()->bounds();
    const double w = view.width();
    // Embedded, the player spans the view's width at a 16:9 ratio, w × 9 / 16 high.
    EXPECT_EQ(player->frame(), ui::Rect(0, 0, w, w * 9 / 16));

    // The player's full-screen button, as a person taps it.
    ASSERT_TRUE(ui.tap(player->playerToolBar()->fullScreenButton()));
    ui.playFramesUntilIdle();
    // After the turn the content's bounds swap width and height, while its frame still covers the
    // screen exactly.
    EXPECT_EQ(content->bounds().size, ui::Size(view.height(), view.width())) << "the turned content runs along the screen's height";
    const ui::Rect covered = content->frame();
    EXPECT_NEAR(covered.x(), 0, 1e-9);
    EXPECT_NEAR(covered.y(), 0, 1e-9);
    EXPECT_NEAR(covered.width(), view.width(), 1e-9) << "and covers the whole screen";
    EXPECT_NEAR(covered.height(), view.height(), 1e-9);
    EXPECT_EQ(player->frame(), content->bounds());
    // The bar spans the turned width, which is the screen's height, at 44 points. Back in the
    // normal layout its height is 64.
    EXPECT_EQ(screen->pzNavigationBar()->frame(), ui::Rect(0, 0, view.height(), 44));
    EXPECT_TRUE(ui.writePNG(home() / "older-room-full-screen.png"));

    ASSERT_TRUE(ui.tap(player->playerToolBar()->fullScreenButton()));
    ui.playFramesUntilIdle();
    // A second tap restores the content's size and the player's 16:9 frame.
    EXPECT_EQ(content->bounds().size, view.size);
    EXPECT_EQ(player->frame(), ui::Rect(0, 0, w, w * 9 / 16));
    EXPECT_EQ(screen->pzNavigationBar()->frame().height(), 64);
}

// MARK: emoji list

TEST_F(LiveHostTest, EmojiListKeepsTheLastGoodTable)
{
    auto handler = LMEmojiHandler::sharedInstance();
    // An issucc of 2 is not taken as success, so no table is built even though the list itself is
    // valid.
    server.reply("GET", "live", "/emojis", Reply::json(Json{{"issucc", 2}, {"value", Json::array({{{"id", "a"}, {"icon", "x"}}})}}));
    handler->setupEmoji();
    settle();
    EXPECT_FALSE(handler->emojiDic());
    EXPECT_TRUE(requests("/emojis").at(0).params.empty()) << "no parameters";

    server.reply("GET", "live", "/emojis",
                 envelope(Json::array({{{"id", "a"}, {"icon", "one"}}, {{"id", 7}, {"icon", "seven"}}, {{"icon", "lost"}}, {{"id", "a"}, {"icon", "two"}}})));
    handler->setupEmoji();
    settle();
    ASSERT_TRUE(handler->emojiDic());
    // The numeric 7 becomes the key "7", the entry without an id is dropped, and the repeated id a
    // keeps the later icon.
    EXPECT_EQ(*handler->emojiDic(), (LMEmojiHandler::Table{{"a", "two"}, {"7", "seven"}}));

    // A value that is not a list leaves the previous two-entry table in place.
    server.reply("GET", "live", "/emojis", envelope("not a list"));
    handler->setupEmoji();
    settle();
    EXPECT_EQ(handler->emojiDic()->size(), 2u);
}
