// The live screen's entry: live or recorded mode from the host's reply, titles, muting and
// failures, the heartbeats that keep the class, and the entry's own time-out.

#include "tests/app/live/LMLiveViewControllerFixture.h"

TEST_F(LMLiveViewControllerTest, TheEntryReplyChoosesLiveOrRecordedMode)
{
    WUser::sharedInstance()->setUserID(Json("20260001"));
    // The history reply is set once, before the loop; only the recorded pass asks for it, and its
    // three records become the three rows checked below.
    server.reply("GET", "live", "/chatRecords", envelope(history(3)));
    for (bool teaching : {true, false}) {
        SCOPED_TRACE(teaching ? "live" : "recorded");
        // Requests are cleared at the start of each pass, so every count below is for that pass's
        // entry alone.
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
        // isLive goes out as "0" even on the live pass, because whether the class is live is read
        // from teachingNow in the reply, not sent in the request.
        EXPECT_EQ(r.param("isLive"), "0") << "live is known only from the reply";
        EXPECT_TRUE(r.param("version").starts_with("course.") && r.param("version").ends_with(".ios"));
        EXPECT_FALSE(r.param("r").empty());
        EXPECT_FALSE(r.param("keyfrom").empty()) << "the request layer's fields";
        // The sign sent is the one the entry stored under SIGNKEY in user defaults, checked as 32
        // uppercase hexadecimal characters.
        EXPECT_EQ(r.param("sign"), storedSign());
        EXPECT_EQ(storedSign().size(), 32u);
        EXPECT_EQ(storedSign().find_first_not_of("0123456789ABCDEF"), std::string::npos);

        EXPECT_EQ(screen->wNavigationItem()->title(), "第1课 发音");
        ASSERT_TRUE(engine());
        // entryValue gives both addresses; the engine is handed the pull address when teaching and
        // the record address otherwise.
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
    // The extra type merges into the entry value, so the class starts muted: the field is disabled
    // and the notice is the only row.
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
    // The recorded-mode reply is set before the tap, so the retried entry succeeds; the retry
    // waits one virtual second after the tap.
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

TEST_F(LMLiveViewControllerTest, HeartbeatsFollowTheHostOnTheVirtualClock)
{
    // Each case builds its heartbeat reply from the sign stored at entry; next holds the expected
    // gap, so "t = 0" expects one second and a t of 2.7 expects two.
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
        // open with inPlace keeps the clock still, so the minute to the first heartbeat is
        // measured from the entry.
        open(kLesson, true);
        server.reply("GET", "live", "/heartbeat", c.reply(storedSign()));
        // 59.5 then 0.5 seconds straddle the minute: nothing before it, exactly one request at it.
        advance(59.5);
        EXPECT_TRUE(requests("heartbeat").empty()) << "the first comes a minute after entry";
        advance(0.5);
        settleInPlace();
        ASSERT_EQ(requests("heartbeat").size(), 1u);
        EXPECT_EQ(requests("heartbeat")[0].param("isLive"), "1");
        EXPECT_EQ(bool(ui.findText("已在其它端登录")), c.ejected);
        if (c.next) {
            // The 0.25-second margin brackets the gap; for t of 30, no second beat at 29.75
            // seconds, one at 30.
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
            // Two further minutes with no new request show the chain has stopped.
            advance(120);
            settleInPlace();
            ui.playFramesUntilIdle();
            EXPECT_EQ(requests("heartbeat").size(), 1u);
        }
        EXPECT_EQ(!onScreen(), c.ejected);
        EXPECT_EQ(requests("leave").size(), c.ejected ? 1u : 0u);
        if (onScreen()) {
            // A screen still shown is quit, so the next case's open begins from the root.
            quit();
            ui.playFramesUntilIdle();
        }
    }
}

TEST_F(LMLiveViewControllerTest, TwoLiveEntriesMakeOneSubscriptionAndOneChain)
{
    entry(entryValue(true));
    open();
    // The second entry comes while the first screen is still shown, so both entries belong to one
    // screen.
    reenter();
    EXPECT_EQ(requests("validateAndEntry").size(), 2u);
    // The heartbeat reply carries the stored sign and no t.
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

TEST_F(LMLiveViewControllerTest, TheThreeSecondTimeOutIsTheScreensOwn)
{
    entry(entryValue(true));
    auto manager = LMHTTPManager::liveManager();
    const core::Seconds before = manager->client()->timeout();
    // The screen's entry gives up on a stalled host after 3 seconds of the loop's clock.
    server.injectFault("live", lmdemo::Fault::stall(), 1, "/validateAndEntry");
    screen = std::dynamic_pointer_cast<LMLiveViewController>(URLAction::openWithQuery("lm://live", kLesson));
    ASSERT_TRUE(screen);
    // The clock is held until the stalled request reaches the server, so the three seconds count
    // from when it was sent.
    holdClockUntil([&] { return requests("validateAndEntry").size() == 1; });
    advance(2.9);
    loop().runUntilIdle();
    EXPECT_FALSE(alertShown(*screen)) << "still waiting at 2.9 s";
    advance(0.1);
    loop().runUntilIdle();
    EXPECT_TRUE(alertShown(*screen)) << "given up at 3 s";
    server.clearFaults();
    // The client's timeout is unchanged afterwards, and a fresh GET keeps it, so the three seconds
    // belong to the entry request alone.
    EXPECT_EQ(manager->client()->timeout(), before);
    EXPECT_EQ(manager->GET("allNotice", Json::object(), {})->request().timeout, before) << "other callers keep theirs";
    settle();
}
