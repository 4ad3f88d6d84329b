#include <gtest/gtest.h>

#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/kit/WLabel.h"
#include "app/live/LMChatCellItem.h"
#include "app/live/LMQuestionViewController.h"
#include "demo/LoopbackServer.h"
#include "platform/core/Json.h"
#include "platform/ui/Screen.h"
#include "testing/Fresh.h"

namespace {

using Json = core::Json;
using lmdemo::Reply;

class LMQuestionViewControllerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
        server.reply("POST", "live", "/submitAnswer", Reply::json(Json{{"issucc", 1}, {"value", nullptr}}));
    }

    std::shared_ptr<LMQuestionViewController> panel(int num, std::vector<std::string> answers = {"a", "b", "c", "d"})
    {
        auto question = std::make_shared<QuestionItem>();
        question->num = num;
        question->answers = std::move(answers);
        auto p = std::make_shared<LMQuestionViewController>();
        p->initWithQuestion(question);
        p->view()->setFrame({0, 0, 375, 400});
        p->view()->layoutIfNeeded();
        p->setQuestionId("q-1");
        return p;
    }

    void settle()
    {
        auto queue = LMHTTPManager::liveManager()->client()->operationQueue();
        runUntil([&] { return queue->operationCount() == 0; });
        loop().runUntilIdle();
    }

    static std::shared_ptr<AnalysisItem> statistics(int answer, Json shares)
    {
        auto a = std::make_shared<AnalysisItem>();
        a->answer = answer;
        a->answerStatistics = std::move(shares);
        return a;
    }

    std::vector<int> types(const LMQuestionViewController& p)
    {
        std::vector<int> t;
        for (const auto& o : p.answerViews())
            t.push_back(o->type());
        return t;
    }
    // Which of exit, submit, close and check are shown.
    std::string buttons(const LMQuestionViewController& p)
    {
        std::string shown;
        for (const auto& [name, b] : {std::pair{"exit ", p.exitButton()}, {"submit ", p.submitButton()}, {"close ", p.closeButton()},
                                      {"check ", p.checkButton()}})
            if (!b->isHidden())
                shown += name;
        return shown;
    }

    lmdemo::LoopbackServer server;
};

} // namespace

TEST_F(LMQuestionViewControllerTest, OptionsArePlacedByTheirNumber)
{
    const double s = ui::Screen::main().size().width / 375;
    struct Case {
        int num;
        size_t built;
        double firstTop;
        bool tappable;
    };
    for (const Case& c : {Case{2, 2, 107, true}, Case{3, 3, 71, true}, Case{4, 4, 56, true}, Case{7, 4, 0, false}}) {
        SCOPED_TRACE(c.num);
        auto p = panel(c.num, {"only one"});
        ASSERT_EQ(p->answerViews().size(), c.built);
        EXPECT_EQ(p->answerViews()[0]->answerStr(), "only one");
        EXPECT_EQ(p->answerViews()[1]->answerStr(), "") << "a missing text shows nothing";
        if (c.tappable) {
            EXPECT_EQ(p->answerViews()[0]->frame().y(), c.firstTop * s);
            EXPECT_EQ(p->answerViews()[0]->frame().width(), 220 * s);
        }
        p->status = LMQuestionStatus::Answering;
        p->tapAction(*p->answerViews()[0]);
        EXPECT_EQ(p->submitButton()->isEnabled(), true);
    }
}

TEST_F(LMQuestionViewControllerTest, AnsweringSubmittingAndCheckingTheAnswer)
{
    auto p = panel(4);
    p->tapAction(*p->answerViews()[1]);
    EXPECT_EQ(types(*p), (std::vector<int>{1, 1, 1, 1})) << "no picking before the question opens";
    p->status = LMQuestionStatus::Answering;
    EXPECT_EQ(p->tipLabel()->text(), "请选择");
    EXPECT_EQ(buttons(*p), "exit submit ");
    EXPECT_FALSE(p->submitButton()->isEnabled());
    p->tapAction(*p->answerViews()[0]);
    p->tapAction(*p->answerViews()[1]);
    EXPECT_EQ(types(*p), (std::vector<int>{1, 2, 1, 1})) << "the choice moves";
    EXPECT_TRUE(p->submitButton()->isEnabled());

    // A failed submission stays unanswered and may be sent again; the button rests meanwhile.
    server.reply("POST", "live", "/submitAnswer", Reply::text("down", "text/plain", 502));
    p->submitAction();
    EXPECT_FALSE(p->submitButton()->isEnabled()) << "no second request while one runs";
    settle();
    EXPECT_EQ(p->status.get(), LMQuestionStatus::Answering);
    EXPECT_FALSE(p->isSubmit());
    EXPECT_TRUE(p->submitButton()->isEnabled());
    server.reply("POST", "live", "/submitAnswer", Reply::json(Json{{"issucc", 0}, {"reason", "closed"}}));
    p->submitAction();
    settle();
    EXPECT_EQ(p->status.get(), LMQuestionStatus::Answering) << "a refusal is no answer either";

    server.reply("POST", "live", "/submitAnswer", Reply::json(Json{{"issucc", 1}}));
    server.clearRequests();
    p->submitAction();
    settle();
    const auto sent = server.requests("live", "/submitAnswer");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].formValue("questionId"), "q-1");
    EXPECT_EQ(sent[0].formValue("answer"), "2");
    EXPECT_EQ(p->status.get(), LMQuestionStatus::Submitted);
    EXPECT_TRUE(p->isSubmit());
    EXPECT_EQ(buttons(*p), "exit check ");
    EXPECT_FALSE(p->checkButton()->isEnabled());

    // Statistics publish the shares; out-of-range ones stay inside the bar.
    p->analysisItem = statistics(2, {{"1", 10}, {"2", "250"}, {"4", -5}});
    EXPECT_EQ(p->status.get(), LMQuestionStatus::Published);
    EXPECT_EQ(p->tipLabel()->text(), "答案公布了");
    std::vector<int> shares;
    for (const auto& line : p->percentLines())
        shares.push_back(line->percent());
    EXPECT_EQ(shares, (std::vector<int>{10, 100, 0, 0}));
    loop().advance(0.5);
    EXPECT_LE(p->percentLines()[1]->line()->frame().width(), p->percentLines()[1]->bounds().width());
    EXPECT_EQ(p->percentLines()[2]->label()->text(), "0%");

    p->checkButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(p->status.get(), LMQuestionStatus::AnswerShown);
    EXPECT_EQ(p->tipLabel()->text(), "正确答案");
    EXPECT_EQ(types(*p), (std::vector<int>{1, 5, 1, 1}));
    EXPECT_EQ(buttons(*p), "close ");
    EXPECT_FALSE(p->answerViews()[1]->cornerImageView()->isHidden());
    EXPECT_TRUE(p->answerViews()[1]->cornerImageView()->image()) << "the right-answer mark is a resource";
}

TEST_F(LMQuestionViewControllerTest, StopAndCheckCases)
{
    struct Case {
        const char* name;
        int pick;         // option tapped, 0 none
        bool submit;      // the pick was submitted
        int answer;       // of the statistics, -1: none came
        std::string stopText;
        std::string shown;
        std::vector<int> afterCheck; // empty: no check offered
    };
    const Case cases[] = {
        {"stop before statistics", 1, false, -1, "Sorry，老师结束了答题。", "close ", {}},
        {"statistics, no submission", 1, false, 3, "答题结束，看看其他同学的答案吧!", "exit check ", {1, 1, 3, 1}},
        {"submitted, wrong", 1, true, 3, "答题结束，答案已公布！", "exit check ", {4, 1, 3, 1}},
        {"answer out of range", 0, false, 9, "答题结束，看看其他同学的答案吧!", "exit check ", {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = panel(4);
        p->status = LMQuestionStatus::Answering;
        if (c.pick)
            p->tapAction(*p->answerViews()[size_t(c.pick - 1)]);
        if (c.submit) {
            p->submitAction();
            settle();
        }
        if (c.answer >= 0)
            p->analysisItem = statistics(c.answer, Json::object());
        p->status = LMQuestionStatus::Stopped;
        EXPECT_FALSE(p->stopView()->isHidden());
        EXPECT_EQ(p->stopLabel()->text(), c.stopText);
        EXPECT_EQ(buttons(*p), c.shown);
        if (!c.afterCheck.empty()) {
            p->checkAction();
            EXPECT_TRUE(p->stopView()->isHidden());
            EXPECT_EQ(types(*p), c.afterCheck);
            // Every option marked as the learner's choice shows its corner mark.
            for (const auto& option : p->answerViews()) {
                if (option->type() >= 4) {
                    EXPECT_TRUE(option->cornerImageView()->image()) << "the mark of type " << option->type();
                }
            }
        }
        // Exit takes the panel away in any state.
        auto holder = std::make_shared<ui::View>();
        holder->addSubview(p->view());
        p->removeQuestion();
        EXPECT_FALSE(p->view()->superview());
    }
}
