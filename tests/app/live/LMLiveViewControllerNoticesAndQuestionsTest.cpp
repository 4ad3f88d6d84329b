// What the class's control messages do on the live screen: the notice list, and the question
// panel with its answers, never covering the exit confirmation, the chat field or the keyboard.

#include "tests/app/live/LMLiveViewControllerFixture.h"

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
