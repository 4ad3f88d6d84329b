// The live screen's discussion: the history page by page, a line sent with Return, and the list
// following its newest line while the reader is there.

#include "tests/app/live/LMLiveViewControllerFixture.h"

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
