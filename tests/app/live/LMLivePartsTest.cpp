/*
 * Tests the live classroom's parts apart and wired together: the chat's rows and history paging,
 * the session's ids, sign, ejection and HTTP calls, the overlay's layout and load-failure alert,
 * the player's address rewrite and fallback, the routing of pushed messages, and the push
 * channel's status lines. LMLiveRigTest builds one session, overlay, playback, chat and messages
 * that all share the same owner and the same LMDelayedCalls. Scheduled work only runs when a test
 * drains the loop or advances the clock, so expectations are checked before and after those steps.
 * Resetting owner is how the tests show that late callbacks reach nothing.
 */
#include <gtest/gtest.h>

#include "app/kit/LMLiveAlertView.h"
#include "app/kit/WListTableViewController.h"
#include "app/kit/WTableSection.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/live/LMChatBottomBar.h"
#include "app/live/LMChatCellItem.h"
#include "app/live/LMChatStatusItem.h"
#include "app/live/LMDelayedCalls.h"
#include "app/live/LMLiveChat.h"
#include "app/live/LMLiveMessages.h"
#include "app/live/LMLivePlayback.h"
#include "app/live/LMLiveSession.h"
#include "app/live/LMNoticeChatCellItem.h"
#include "app/live/LMPlayerOverlay.h"
#include "app/live/LMQuestionViewController.h"
#include "app/live/LMValidateResponseItem.h"
#include "app/messages/PZPushClient.h"
#include "app/playback/player/HitView.h"
#include "demo/LoopbackServer.h"
#include "platform/core/Json.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/TableView.h"
#include "testing/FakeMediaEngine.h"
#include "testing/Fresh.h"
#include "testing/LiveTestSupport.h"
#include "testing/UIDriver.h"

namespace {

using Json = core::Json;
using livetest::pushed;

class LMLivePartsTest : public lmtest::Fresh {
protected:
    // Its int value is never read. Only its lifetime matters: tests call owner.reset() to cut off
    // every callback tied to it.
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    // Declared after owner, because members are built in declaration order and calls needs owner
    // to exist.
    LMDelayedCalls calls{owner};
};

// The parts of a classroom without its screen: a session, the player area in a content view,
// the playback on fake engines, the chat in a list and the messages over them.
class LMLiveRigTest : public LMLivePartsTest {
protected:
    // The order matters: fake engines go in before any player is made, the overlay is laid out
    // before playback takes a reference to it, and messages come last because they hold references
    // to playback, overlay and chat.
    void SetUp() override
    {
        LMLivePartsTest::SetUp();
        // The returned handle records each player made (made, last()) and the calls it received,
        // which the fallback test inspects.
        engines = lmtest::installFakeMediaEngines();
        root->addSubview(content);
        LMPlayerOverlay::Actions actions;
        // The overlay asks the session whenever it needs to know, so its live state follows the
        // latest successful entry.
        actions.live = [this] { return session.live(); };
        actions.pause = [] {};
        overlay = std::make_unique<LMPlayerOverlay>(owner, calls, content, root, nullptr, actions);
        overlay->placeContent();
        overlay->layout();
        LMLivePlayback::Hooks hooks;
        // Every hint is recorded in order and the duration is ignored, so tests can compare the
        // exact sequence.
        hooks.hint = [this](const std::string& text, double) { hints.push_back(text); };
        hooks.optimisationFailed = [this] { ++optimisationFailures; };
        playback = std::make_unique<LMLivePlayback>(owner, calls, session, *overlay, hooks);
        // The list's own view takes the top 300 points and its table the 300 below; the table is
        // then moved into content.
        list->view()->setFrame({0, 0, 375, 300});
        list->tableView()->setFrame({0, 300, 375, 300});
        content->addSubview(list->tableView());
        chat = std::make_shared<LMLiveChat>(*list, calls, session);
        content->addSubview(chat->chatBar());
        // The last two ids are joined into lessonID "1-2", as the session test checks.
        session.setIds("1024", "1", "2");
        // Ejections get the "eject: " prefix so the routing cases can tell them apart from plain
        // hints.
        session.setEject([this](const std::string& hint) { hints.push_back("eject: " + hint); });
        LMLiveMessages::Hooks messageHooks;
        messageHooks.hint = hooks.hint;
        messageHooks.reenter = [this] { ++reentries; };
        messageHooks.endEditing = [] {};
        messages = std::make_unique<LMLiveMessages>(owner, calls, session, *playback, *overlay, *chat, content, list->tableView(), messageHooks);
    }

    // What the chat shows, one text a row: "name: line", the notice, or the status line.
    std::vector<std::string> shownRows()
    {
        // Drains deferred refreshes first; without this, rows queued by refreshOnNextTurn would
        // not be counted yet.
        loop().runUntilIdle();
        std::vector<std::string> out;
        // oneDItems is null before the chat's first update, and then the result is empty.
        if (auto section = list->oneDItems())
            for (const auto& row : section->items) {
                // A row is tried as a notice, then as a status line, then as a plain chat line; a
                // row of any other kind is skipped.
                if (auto notice = std::dynamic_pointer_cast<LMNoticeChatCellItem>(row))
                    out.push_back(notice->notice);
                else if (auto status = std::dynamic_pointer_cast<LMChatStatusItem>(row))
                    out.push_back(status->text);
                else if (auto line = std::dynamic_pointer_cast<LMChatCellItem>(row))
                    out.push_back(line->senderNickName + ": " + line->value);
            }
        return out;
    }

    // The question panel is found through the controller of a content subview; null means no panel
    // is shown.
    std::shared_ptr<LMQuestionViewController> questionPanel() const
    {
        for (const auto& view : content->subviews())
            if (auto panel = std::dynamic_pointer_cast<LMQuestionViewController>(view->viewController()))
                return panel;
        return nullptr;
    }

    std::shared_ptr<lmtest::FakeMediaEngines> engines;
    std::shared_ptr<ui::View> root = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 667});
    std::shared_ptr<ui::View> content = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 667});
    // Base members are built first, so owner and calls already exist when the session takes them.
    LMLiveSession session{owner, calls};
    std::unique_ptr<LMPlayerOverlay> overlay;
    std::unique_ptr<LMLivePlayback> playback;
    std::shared_ptr<WListTableViewController> list = std::make_shared<WListTableViewController>();
    std::shared_ptr<LMLiveChat> chat;
    std::unique_ptr<LMLiveMessages> messages;
    std::vector<std::string> hints;
    int optimisationFailures = 0;
    int reentries = 0;
};

} // namespace

TEST_F(LMLivePartsTest, TheChatInsertsPushedRowsIntoTheSectionItShows)
{
    auto list = std::make_shared<WListTableViewController>();
    list->view()->setFrame({0, 0, 375, 300});
    list->tableView()->setFrame({0, 0, 375, 300});
    LMLiveSession session(owner, calls);
    auto chat = std::make_shared<LMLiveChat>(*list, calls, session);
    for (int i = 0; i < 20; ++i)
        chat->appendNotice("提示:" + std::to_string(i));
    // update builds the shown section from all 20 pending notices at once.
    chat->update();
    auto shown = list->oneDItems();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->items.size(), 20u);

    // Later rows join the same section: the table gets them inserted, the rest stays.
    chat->appendNotice("提示:new");
    // The refresh is deferred, so the count stays at 20 until the loop runs.
    chat->refreshOnNextTurn();
    EXPECT_EQ(shown->items.size(), 20u) << "shown on the next turn";
    loop().runUntilIdle();
    // The same section object is kept and the new row is inserted into it, not rebuilt.
    EXPECT_EQ(list->oneDItems(), shown);
    ASSERT_EQ(shown->items.size(), 21u);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 21);
    EXPECT_EQ(std::dynamic_pointer_cast<LMNoticeChatCellItem>(shown->items.back())->notice, "提示:new");

    // A history page replaces the rows; its count is what paging asks from next.
    chat->acceptPage(LMLiveChat::historyRows(core::Json{{"value", core::Json::array({{{"value", "a"}}, {{"value", "b"}}})}}), true, nullptr);
    EXPECT_EQ(list->oneDItems()->items.size(), 2u);
    EXPECT_EQ(chat->historyCount(), 2u);
    chat->acceptPage(LMLiveChat::historyRows(core::Json{{"value", core::Json::array({{{"value", "c"}}})}}), false, nullptr);
    EXPECT_EQ(list->oneDItems()->items.size(), 3u);
    EXPECT_EQ(chat->historyCount(), 3u);
}

TEST_F(LMLivePartsTest, TheSessionEjectsOnAnotherDevicesSignOnly)
{
    LMLiveSession session(owner, calls);
    std::vector<std::string> ejected;
    session.setEject([&](const std::string& hint) { ejected.push_back(hint); });
    session.setIds("1024", "1", "2");
    EXPECT_TRUE(session.hasIds());
    EXPECT_EQ(session.lessonID(), "1-2");
    // The well-known MD5 of "abc", written in uppercase hex.
    EXPECT_EQ(LMLiveSession::md5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // Seven bytes with a zero at index 3 hash the same as "abc", so only the bytes before the
    // first zero count.
    EXPECT_EQ(LMLiveSession::md5(std::string("abc\0def", 7)), LMLiveSession::md5("abc")) << "up to the first zero byte";

    // entrySign also stores the sign under SIGNKEY, which enter later sends.
    const std::string sign = session.entrySign();
    EXPECT_EQ(core::UserDefaults::standard().stringForKey("SIGNKEY"), sign);
    // A stop that carries this device's own sign ejects nothing.
    session.stopPlay(sign);
    EXPECT_TRUE(ejected.empty());
    // An empty sign does not count as this device's own: it ejects, as does a different 32-hex
    // sign, giving two identical hints.
    session.stopPlay("");
    session.stopPlay("0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(ejected, (std::vector<std::string>{"已在其他端登录观看直播", "已在其他端登录观看直播"}));

    // Attendance starts once.
    EXPECT_TRUE(session.startAttendance());
    // A second start is refused, so only one attendance run exists.
    EXPECT_FALSE(session.startAttendance());
    // Once the calls end, no heartbeat is left to come.
    calls.end();
    // After end(), after() refuses to schedule and returns false.
    EXPECT_FALSE(calls.after(1, [] {}));
}

TEST_F(LMLivePartsTest, TheOverlayPlacesThePlayerAreaAndKeepsTheAlertOnTop)
{
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 667});
    auto content = std::make_shared<ui::View>(root->bounds());
    root->addSubview(content);
    int left = 0, reloads = 0, pauses = 0;
    LMPlayerOverlay::Actions actions;
    actions.leave = [&] { ++left; };
    actions.reload = [&] { ++reloads; };
    actions.pause = [&] { ++pauses; };
    actions.live = [] { return true; };
    LMPlayerOverlay overlay(owner, calls, content, root, nullptr, actions);
    overlay.placeContent();
    overlay.layout();
    // Full width under a 20-point strip at 16:9: 375 × 9 / 16 = 210.9375 points high.
    EXPECT_EQ(overlay.playerView()->frame(), ui::Rect(0, 20, 375, 375.0 * 9 / 16));

    overlay.setRotated(true);
    // The rotation animates, so frames are played before layout reads the new bounds.
    lmtest::UIDriver().playFramesUntilIdle();
    overlay.layout();
    // Turned, content's bounds swap to 667 × 375 and the player fills them.
    EXPECT_EQ(content->bounds().size, ui::Size(667, 375));
    EXPECT_EQ(overlay.playerView()->frame(), content->bounds());
    overlay.setRotated(false);
    lmtest::UIDriver().playFramesUntilIdle();
    overlay.layout();
    EXPECT_EQ(content->bounds().size, ui::Size(375, 667));

    // The load-failure alert pauses; "重新加载" enters again a second later, "退出" leaves.
    overlay.showLoadFailure();
    // Showing the alert pauses playback once.
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(overlay.alertView()->superview(), content);
    // As the last subview, the alert is drawn above the player area.
    EXPECT_EQ(content->subviews().back(), overlay.alertView());
    overlay.alertView()->button2()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    // The reload runs only after a second of the clock has passed.
    advance(1);
    EXPECT_EQ(reloads, 1);
    overlay.showLoadFailure();
    // Button 1 leaves; the action waits until its frames have played.
    overlay.alertView()->button1()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    lmtest::UIDriver().playFramesUntilIdle();
    EXPECT_EQ(left, 1);
}

TEST_F(LMLivePartsTest, TheAddressRewriteForAnOptimisedServer)
{
    struct Case {
        std::string address, ip;
        bool live;
        std::string opened;
    };
    // Used only for live streams, where the host moves into the wsHost parameter.
    const std::string pull = "pull.live.example.test";
    // Empty ip: unchanged. A recorded http address keeps its host as the first path segment after
    // the ip and gets wsiphost=local with "?" or "&". A live address swaps in the ip and appends
    // wsHost. An ip carrying a path, user info or a port above 65535, and an address without a
    // scheme, are left as they are.
    const Case cases[] = {
        {"http://rec.example.test/a/b.mp4", "", false, "http://rec.example.test/a/b.mp4"},
        {"http://rec.example.test/a/b.mp4", "10.0.0.2:8080", false, "http://10.0.0.2:8080/rec.example.test/a/b.mp4?wsiphost=local"},
        {"rtmp://pull.live.example.test/live/s1", "10.0.0.2", true, "rtmp://10.0.0.2/live/s1?wsHost=pull.live.example.test"},
        {"http://h.test/a.m3u8?x=1", "1.2.3.4", false, "http://1.2.3.4/h.test/a.m3u8?x=1&wsiphost=local"},
        {"http://h.test/a?u=http://z.test/", "1.2.3.4", false, "http://1.2.3.4/h.test/a?u=http://z.test/&wsiphost=local"},
        {"http://h.test/a", "1.2.3.4/evil?", false, "http://h.test/a"},
        {"http://h.test/a", "user@1.2.3.4", false, "http://h.test/a"},
        {"http://h.test/a", "1.2.3.4:99999", false, "http://h.test/a"},
        {"/local/file.mp4", "1.2.3.4", false, "/local/file.mp4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LMLivePlayback::rewrittenAddress(c.address, c.ip, c.live, pull), c.opened) << c.address << " " << c.ip;

    const auto options = LMLivePlayback::playerFormatOptions();
    // The header value ends in CRLF, as the player expects of header lines.
    EXPECT_EQ(options.at("headers"), "Referer:http://live.example.test\r\n");
    EXPECT_EQ(options.at("user-agent"), "SorvikCourse/iPhone");
}

TEST_F(LMLiveRigTest, ThePlayerOpensTheOptimisedAddressAndFallsBackWhenItCannotPlay)
{
    // ip and port of the optimised server, used by every later play until changed.
    playback->setIpUrl("10.0.0.2:8080");
    playback->play("http://rec.example.test/a/b.mp4");
    auto first = engines->last();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->url, "http://10.0.0.2:8080/rec.example.test/a/b.mp4?wsiphost=local");
    // playUrl keeps the requested address, which the fallback later reopens.
    EXPECT_EQ(playback->playUrl(), "http://rec.example.test/a/b.mp4") << "the address asked for, not the one opened";

    // The optimised server cannot play it: the old player is shut down before the next is made,
    // which opens the address that played before; the learner is told once it shows.
    first->reportFinished(media::FinishReason::PlaybackError);
    EXPECT_EQ(optimisationFailures, 1);
    EXPECT_EQ(engines->made.size(), 1u);
    EXPECT_NE(std::find(first->calls.begin(), first->calls.end(), "shutdown"), first->calls.end());
    lmtest::UIDriver().playFramesUntilIdle();
    // The replacement player appears only after frames have played and half a second has passed.
    advance(0.5);
    loop().runUntilIdle();
    ASSERT_EQ(engines->made.size(), 2u);
    EXPECT_EQ(engines->last()->url, "http://rec.example.test/a/b.mp4");
    EXPECT_EQ(hints, std::vector<std::string>{"优化线路无法播放，已切回原线路"});

    // The original failing as well is the end of the video, not another fallback.
    engines->last()->reportFinished(media::FinishReason::PlaybackError);
    loop().runUntilIdle();
    EXPECT_EQ(optimisationFailures, 1);
    EXPECT_EQ(engines->made.size(), 2u);
    EXPECT_EQ(hints.back(), "视频已结束");

    // A new address replaces the player the same way.
    playback->play("http://rec.example.test/c.mp4");
    // The old player is dropped at once; the new one comes half a second later, as with the
    // fallback.
    EXPECT_FALSE(playback->mediaPlayer());
    lmtest::UIDriver().playFramesUntilIdle();
    advance(0.5);
    loop().runUntilIdle();
    ASSERT_EQ(engines->made.size(), 3u);
    EXPECT_EQ(engines->last()->url, "http://rec.example.test/c.mp4");
}

TEST_F(LMLiveRigTest, TheMessagesRouteEachTypeOnlyFromTheClassStaff)
{
    const Json question{{"num", 3}, {"answers", {"a", "b", "c"}}};
    struct Case {
        const char* name;
        Json element;
        std::string row;  // the row the chat gets; empty: none
        std::string hint; // the hint shown; empty: none
        bool chatOpen;
    };
    // The cases run in order on one rig and share state: "allowed already" adds nothing because
    // the chat starts open, a repeated notice adds nothing, and the text field's enabled state
    // follows each mute and unmute.
    const Case cases[] = {
        {"a line", pushed("chat", "0", {{"value", "大家好"}}), "林老师: 大家好", "", true},
        {"a participant's control type is a line", pushed("forbidAllChat", "0"), "林老师: text of forbidAllChat", "", true},
        {"one without a role too", pushed("stopPlay", ""), "林老师: text of stopPlay", "", true},
        {"a participant's question", pushed("question", "3", {}, question), "林老师: text of question", "", true},
        {"allowed already", pushed("allowChat", "1"), "", "", true},
        {"the teacher mutes one", pushed("forbidChat", "2"), "提示:您已被禁止发言", "您正在被禁言", false},
        {"and lets speak", pushed("allowChat", "1"), "提示:您已被允许发言", "您已被允许发言", true},
        {"the platform mutes all", pushed("forbidAllChat", "platform"), "提示:课堂禁止发言", "课堂禁止发言", false},
        {"and opens", pushed("allowAllChat", "1"), "提示:课堂开放发言", "课堂开放发言", true},
        {"a notice", pushed("noticeAll", "platform", {{"value", "明天停课"}}), "提示:有新的公告", "", true},
        {"the same notice again", pushed("noticeAll", "platform", {{"value", "明天停课"}}), "", "", true},
        {"this device's own sign", pushed("stopPlay", "platform", {{"sign", session.entrySign()}}), "", "", true},
        {"another device's", pushed("stopPlay", "platform", {{"sign", "0123456789ABCDEF0123456789ABCDEF"}}), "",
         "eject: 已在其他端登录观看直播", true},
        {"a stream switch", pushed("startPushing", "platform"), "", "切换视频流...", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is measured against the row count before it, and hints are cleared.
        const size_t rows = shownRows().size();
        hints.clear();
        messages->didReceiveMessage(Json::array({c.element}));
        const auto shown = shownRows();
        ASSERT_EQ(shown.size(), rows + (c.row.empty() ? 0 : 1));
        if (!c.row.empty()) {
            EXPECT_EQ(shown.back(), c.row);
        }
        EXPECT_EQ(hints, c.hint.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.hint});
        EXPECT_EQ(chat->chatBar()->textField()->isEnabled(), c.chatOpen);
        // None of these cases opens a panel, not even the participant's question.
        EXPECT_FALSE(questionPanel());
    }
    // The stream switch enters again five seconds on.
    advance(4.9);
    EXPECT_EQ(reentries, 0);
    advance(0.1);
    EXPECT_EQ(reentries, 1);

    // A question lays its panel under the player; the stop reaches the panel shown, a second
    // question replaces it.
    messages->didReceiveMessage(Json::array({pushed("question", "1", {{"questionId", "q1"}}, question)}));
    auto panel = questionPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->status.get(), LMQuestionStatus::Answering);
    // The panel's top edge meets the player's bottom edge.
    EXPECT_EQ(panel->view()->frame().y(), overlay->playerView()->frame().maxY());
    // One array is handled in order: q2 replaces the q1 panel, and the stop then reaches the q2
    // panel.
    messages->didReceiveMessage(Json::array({pushed("question", "1", {{"questionId", "q2"}}, question), pushed("stopSubmitAnswer", "1")}));
    EXPECT_FALSE(panel->view()->superview());
    ASSERT_TRUE(questionPanel());
    EXPECT_NE(questionPanel(), panel) << "the ids answered under are checked on the live screen";
    EXPECT_EQ(questionPanel()->status.get(), LMQuestionStatus::Stopped);

    // An entry may say the learner is muted already.
    messages->entered(Json{{"type", "allowChat"}});
    messages->didReceiveMessage(Json::array({pushed("allowChat", "1")}));
    EXPECT_TRUE(chat->chatBar()->textField()->isEnabled());
    messages->entered(Json{{"type", "forbidChat"}});
    EXPECT_FALSE(chat->chatBar()->textField()->isEnabled());
    // A mute given at entry shows this notice row.
    EXPECT_EQ(shownRows().back(), "提示:课堂禁止发言");
}

TEST_F(LMLiveRigTest, ThePushChannelsConnectionShowsAsStatusLines)
{
    messages->subscribePushChannel();
    // Subscribing twice must not double anything: the expected list below has each line once.
    messages->subscribePushChannel(); // once: every line below comes once
    auto push = PZPushClient::sharedInstance();
    // A client made only to call the push client's delegate methods directly.
    auto client = DruminClient::initWithDelegate(std::weak_ptr<DruminDelegate>(), std::nullopt, "course.example.test", "k", "t");
    push->druminClientDidDisconnect(*client);
    push->druminClientDidConnect(*client, true);
    push->druminClientDidDisconnect(*client);
    push->druminClientDidConnect(*client, false);
    push->druminClient_didReceiveSpecifyMessage(*client, Json::array({pushed("chat", "0", {{"value", "在吗"}})}));
    // One status line for each connection change, in order, then the pushed chat as "name: line".
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"欢迎来到Morvane，正在连接讨论区...", "讨论区连接成功！", "讨论区断开连接，正在尝试重连...",
                                                      "重连失败", "林老师: 在吗"}));

    // Gone with its owner: the channel reaches nothing any more.
    const size_t before = shownRows().size();
    // After the owner goes, delegate calls add no rows.
    owner.reset();
    push->druminClientDidDisconnect(*client);
    EXPECT_EQ(shownRows().size(), before);
}

TEST_F(LMLivePartsTest, TheSessionEntersAndLeavesWithTheLiveHost)
{
    lmdemo::LoopbackServer server;
    server.start();
    LMLiveSession session(owner, calls);
    session.setIds("1024", "1", "2");
    // Holds the clock until the live manager's queue is empty, then drains the loop so the
    // callbacks have run.
    const auto idle = [&] {
        auto queue = LMHTTPManager::liveManager()->client()->operationQueue();
        holdClockUntil([&] { return queue->operationCount() == 0; });
        loop().runUntilIdle();
    };
    struct Case {
        const char* name;
        lmdemo::Reply reply;
        bool entered, live;
    };
    // A 503, an empty object and a JSON null all end in the failure callback and never in the
    // entry callback.
    const Case cases[] = {
        {"taught now", livetest::envelope({{"teachingNow", true}, {"title", "第1课"}}), true, true},
        {"recorded", livetest::envelope({{"teachingNow", false}}), true, false},
        {"a transport error", lmdemo::Reply::text("busy", "text/plain", 503), false, false},
        {"an empty reply", lmdemo::Reply::json(Json::object()), false, false},
        {"null", lmdemo::Reply::text("null", "application/json"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.reply("GET", "live", "/validateAndEntry", c.reply);
        int entered = 0, failed = 0;
        // Only an entry with a non-null item counts.
        session.enter([&](const auto& item, const Json&) { entered += item ? 1 : 0; }, [&] { ++failed; });
        idle();
        EXPECT_EQ(entered, c.entered ? 1 : 0);
        EXPECT_EQ(failed, c.entered ? 0 : 1);
        if (c.entered) {
            EXPECT_EQ(session.live(), c.live);
            EXPECT_EQ(session.recorded(), !c.live);
        }
        const auto sent = server.requests("live", "/validateAndEntry");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].param("courseId"), "1024");
        EXPECT_EQ(sent[0].param("lessonId"), "1-2");
        EXPECT_EQ(sent[0].param("client"), "iphone");
        // Each enter makes a new sign, stores it, and sends the stored value.
        EXPECT_EQ(sent[0].param("sign"), core::UserDefaults::standard().stringForKey("SIGNKEY")) << "a new sign, kept";
    }

    // Its calls give up on a stalled host after 3 seconds of the loop's clock; the shared manager
    // keeps its own time-out.
    auto manager = LMHTTPManager::liveManager();
    const core::Seconds shared = manager->client()->timeout();
    server.clearRequests();
    server.reply("GET", "live", "/leave", livetest::envelope(Json::object()));
    // Stalls exactly one /leave request: the host takes it and never replies.
    server.injectFault("live", lmdemo::Fault::stall(), 1, "/leave");
    std::optional<net::Error> stalled;
    bool ended = false;
    session.request("GET", "leave", Json::object(), true, [&](auto&, auto&, const std::optional<net::Error>& error) {
        ended = true;
        stalled = error;
    });
    // Waits until the request has reached the host, so the 3 s count starts from a request in
    // flight.
    holdClockUntil([&] { return server.requests("live", "/leave").size() == 1; }); // the host holds the reply
    advance(2.9);
    loop().runUntilIdle();
    EXPECT_FALSE(ended) << "still waiting at 2.9 s";
    advance(0.1);
    loop().runUntilIdle();
    ASSERT_TRUE(ended) << "given up at 3 s, without waiting in real time";
    ASSERT_TRUE(stalled);
    EXPECT_EQ(stalled->code, net::ErrorCode::TimedOut);
    // The 3 s limit applies to the session's request only; the shared client's timeout is
    // unchanged.
    EXPECT_EQ(manager->client()->timeout(), shared);
    server.clearFaults();
    // Drains what the stall left queued, so it does not leak into the leave below.
    idle();

    server.clearRequests();
    session.leave();
    idle();
    const auto left = server.requests("live", "/leave");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].param("lessonId"), "1-2");
    // The last successful entry was the recorded case; the three failures after it did not change
    // the live state.
    EXPECT_EQ(left[0].param("isLive"), "0") << "the last entry said recorded";

    // A reply that comes after its owner went reaches nothing.
    server.reply("GET", "live", "/validateAndEntry", livetest::envelope({{"teachingNow", true}}));
    int late = 0;
    session.enter([&](const auto&, const Json&) { ++late; }, [&] { ++late; });
    // The owner goes before the reply lands, so neither callback runs.
    owner.reset();
    idle();
    EXPECT_EQ(late, 0);
}
