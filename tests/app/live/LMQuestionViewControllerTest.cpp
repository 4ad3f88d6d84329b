/*
 * Drives LMQuestionViewController's question panel inside a real window, using a UI driver that
 * finds and taps views and a loopback server that answers the submitAnswer route. The fixture
 * builds a panel for a question with a given option count and gives it the question id "q-1". The
 * tests then move it by setting status and analysisItem directly, and by tapping options and
 * bottom buttons. They check where options are placed, each option's type code, which bottom
 * buttons show, and the form the server received. After any submission, settle has to run so the
 * live HTTP queue drains before status is read.
 */
#include <map>

#include <gtest/gtest.h>

#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/kit/WLabel.h"
#include "app/live/LMChatCellItem.h"
#include "app/live/LMQuestionViewController.h"
#include "demo/LoopbackServer.h"
#include "platform/core/Json.h"
#include "platform/ui/Screen.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

namespace {

using Json = core::Json;
using lmdemo::Reply;

class LMQuestionViewControllerTest : public lmtest::Fresh {
protected:
    // Each test starts with a successful submitAnswer reply (issucc 1, null value). Tests that
    // need a failure or a refusal register a later reply for the same route, which takes over.
    void SetUp() override
    {
        Fresh::SetUp();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        // The server is started before any panel exists, so the first submission already has a
        // reply waiting.
        server.start();
        server.reply("POST", "live", "/submitAnswer", Reply::json(Json{{"issucc", 1}, {"value", nullptr}}));
    }

    // answers may be shorter than num: the placement test passes one text for up to seven options
    // and expects the rest to show empty text. The frame is 375 by 400, the width the expected
    // design frames assume.
    std::shared_ptr<LMQuestionViewController> panel(int num, std::vector<std::string> answers = {"a", "b", "c", "d"})
    {
        auto question = std::make_shared<QuestionItem>();
        question->num = num;
        question->answers = std::move(answers);
        auto p = std::make_shared<LMQuestionViewController>();
        p->initWithQuestion(question);
        p->view()->setFrame({0, 0, 375, 400});
        window->addSubview(p->view());
        // Layout is forced at once so option frames can be read straight after the panel is built,
        // without running the loop.
        p->view()->layoutIfNeeded();
        p->setQuestionId("q-1");
        return p;
    }

    // Holds the test clock until the live manager's client has no operations left, then runs the
    // loop so reply callbacks are handled. Without it, assertions would read the panel before the
    // reply reached it.
    void settle()
    {
        auto queue = LMHTTPManager::liveManager()->client()->operationQueue();
        holdClockUntil([&] { return queue->operationCount() == 0; });
        loop().runUntilIdle();
    }

    // Builds the value assigned to analysisItem: the right option's number, plus a JSON object
    // keyed by option number as text whose shares may be numbers or strings and may lie outside 0
    // to 100.
    static std::shared_ptr<AnalysisItem> statistics(int answer, Json shares)
    {
        auto a = std::make_shared<AnalysisItem>();
        a->answer = answer;
        a->answerStatistics = std::move(shares);
        return a;
    }

    // The panel's options and their share bars, in option order, placed or not.
    static std::vector<std::shared_ptr<AnswerView>> options(LMQuestionViewController& p) { return lmtest::viewsIn<AnswerView>(p.view()); }
    static std::vector<std::shared_ptr<PercentLine>> lines(LMQuestionViewController& p) { return lmtest::viewsIn<PercentLine>(p.view()); }

    // Option type codes in option order. As these tests expect them: 1 untouched, 2 picked while
    // answering, 3 the right answer not picked, 4 a submitted pick that is wrong, 5 a submitted
    // pick that is right.
    std::vector<int> types(LMQuestionViewController& p)
    {
        std::vector<int> t;
        for (const auto& o : options(p))
            t.push_back(o->type());
        return t;
    }
    // Which of exit, submit, close and check are shown.
    std::string buttons(LMQuestionViewController& p)
    {
        // Each token ends in a space, so two shown buttons read "exit submit ". at() throws on any
        // title missing from the map, so an unexpected button fails the test instead of being
        // skipped.
        static const std::map<std::string, std::string> names{{"退出答题", "exit "}, {"确认", "submit "}, {"关闭", "close "}, {"查看答案", "check "}};
        std::string shown;
        // Tokens follow the order in which findAll returns the buttons, and the expected strings
        // depend on that order.
        for (const auto& b : ui.findAll<ui::Button>(p.view()))
            shown += names.at(b->currentTitle());
        return shown;
    }
    // The bottom button titled so, shown; null when it is not.
    std::shared_ptr<ui::Button> button(const std::string& title) { return std::dynamic_pointer_cast<ui::Button>(ui.findText(title)); }
    // A person's touch on the option numbered 1 to 4.
    bool pick(LMQuestionViewController& p, size_t number)
    {
        // at() throws for number 0 or a number past the built options, so a wrong number fails
        // loudly. Running the loop lets the tap's effects land before the caller checks.
        const bool tapped = ui.tap(options(p).at(number - 1));
        loop().runUntilIdle();
        return tapped;
    }
    bool tapButton(const std::string& title)
    {
        const bool tapped = ui.tapText(title);
        loop().runUntilIdle();
        return tapped;
    }

    // Keeps the key window alive for the whole test, so panel views stay in a shown hierarchy that
    // the driver's taps can reach.
    std::shared_ptr<ui::Window> window;
    lmtest::UIDriver ui;
    lmdemo::LoopbackServer server;
};

} // namespace

TEST_F(LMQuestionViewControllerTest, OptionsArePlacedByTheirNumber)
{
    // Expected frames are in 375-point design units, and s scales them to the real screen. On a
    // 412.5-point-wide screen s is 1.1, so a top of 107 becomes 117.7.
    const double s = ui::Screen::main().size().width / 375;
    struct Case {
        int num;
        size_t built;
        double firstTop;
        bool tappable;
    };
    // With 2, 3 and 4 options the first top moves up (107, 71, 56 design points) as the group
    // grows. With 7 only four options are built, none is placed, and no frame is checked.
    for (const Case& c : {Case{2, 2, 107, true}, Case{3, 3, 71, true}, Case{4, 4, 56, true}, Case{7, 4, 0, false}}) {
        SCOPED_TRACE(c.num);
        auto p = panel(c.num, {"only one"});
        const auto built = options(*p);
        ASSERT_EQ(built.size(), c.built);
        EXPECT_EQ(built[0]->answerStr(), "only one");
        EXPECT_EQ(built[1]->answerStr(), "") << "a missing text shows nothing";
        if (c.tappable) {
            // Frames are compared exactly, so placement has to equal the design value times s with
            // no rounding.
            EXPECT_EQ(built[0]->frame().y(), c.firstTop * s);
            EXPECT_EQ(built[0]->frame().width(), 220 * s);
        }
        // The pick's result is ignored because, with 7 options, the unplaced first option may not
        // take the tap. The submit button's enabled state then shows whether it did.
        p->status = LMQuestionStatus::Answering;
        pick(*p, 1);
        ASSERT_TRUE(button("确认"));
        EXPECT_EQ(button("确认")->isEnabled(), c.tappable) << "an option of an unknown count is not placed";
    }
}

TEST_F(LMQuestionViewControllerTest, AnsweringSubmittingAndCheckingTheAnswer)
{
    auto p = panel(4);
    // Before status opens answering, the tap must leave every option at type 1.
    pick(*p, 2);
    EXPECT_EQ(types(*p), (std::vector<int>{1, 1, 1, 1})) << "no picking before the question opens";
    p->status = LMQuestionStatus::Answering;
    EXPECT_TRUE(ui.findText("请选择"));
    EXPECT_EQ(buttons(*p), "exit submit ");
    EXPECT_FALSE(button("确认")->isEnabled());
    // Picking 1 and then 2 must move the choice to option 2 rather than mark both.
    ASSERT_TRUE(pick(*p, 1));
    ASSERT_TRUE(pick(*p, 2));
    EXPECT_EQ(types(*p), (std::vector<int>{1, 2, 1, 1})) << "the choice moves";
    EXPECT_TRUE(button("确认")->isEnabled());

    // A failed submission stays unanswered and may be sent again; the button rests meanwhile.
    server.reply("POST", "live", "/submitAnswer", Reply::text("down", "text/plain", 502));
    server.injectFault("live", lmdemo::Fault::stall(), 1, "/submitAnswer"); // the answer waits for the look
    ASSERT_TRUE(tapButton("确认"));
    EXPECT_FALSE(button("确认")->isEnabled()) << "no second request while one runs";
    // Waits until the server is holding exactly that request, then releases it so the 502 reaches
    // the panel.
    holdClockUntil([&] { return server.heldReplies() == 1; });
    server.release();
    settle();
    EXPECT_EQ(p->status.get(), LMQuestionStatus::Answering);
    EXPECT_EQ(buttons(*p), "exit submit ") << "still to be answered";
    EXPECT_TRUE(button("确认")->isEnabled());
    // A refusal comes back as issucc 0 with a reason. The test expects it to leave the question
    // open just as the 502 did.
    server.reply("POST", "live", "/submitAnswer", Reply::json(Json{{"issucc", 0}, {"reason", "closed"}}));
    ASSERT_TRUE(tapButton("确认"));
    settle();
    EXPECT_EQ(p->status.get(), LMQuestionStatus::Answering) << "a refusal is no answer either";

    server.reply("POST", "live", "/submitAnswer", Reply::json(Json{{"issucc", 1}}));
    // Earlier attempts are cleared so the count below sees only the successful submission.
    server.clearRequests();
    ASSERT_TRUE(tapButton("确认"));
    settle();
    const auto sent = server.requests("live", "/submitAnswer");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].formValue("questionId"), "q-1");
    // The answer goes as the picked option's 1-based number, as text in the form.
    EXPECT_EQ(sent[0].formValue("answer"), "2");
    EXPECT_EQ(p->status.get(), LMQuestionStatus::Submitted);
    EXPECT_EQ(buttons(*p), "exit check ");
    // Check stays disabled after submitting until statistics arrive.
    EXPECT_FALSE(button("查看答案")->isEnabled());

    // Statistics publish the shares; out-of-range ones stay inside the bar.
    p->analysisItem = statistics(2, {{"1", 10}, {"2", "250"}, {"4", -5}});
    EXPECT_EQ(p->status.get(), LMQuestionStatus::Published);
    EXPECT_TRUE(ui.findText("答案公布了"));
    std::vector<int> shares;
    for (const auto& line : lines(*p))
        shares.push_back(line->percent());
    EXPECT_EQ(shares, (std::vector<int>{10, 100, 0, 0}));
    // Half a second lets the share bars finish growing before widths are compared.
    loop().advance(0.5);
    EXPECT_LE(lines(*p)[1]->line()->frame().width(), lines(*p)[1]->bounds().width());
    EXPECT_EQ(lines(*p)[2]->label()->text(), "0%");

    loop().advance(2); // the failed submission's hint, over the panel, fades
    // A fast double tap: the second lands where 关闭 now is, and must not close the answer unseen.
    ASSERT_TRUE(ui.doubleTap(button("查看答案"), 0.25)) << ui.dumpTree();
    loop().runUntilIdle();
    EXPECT_EQ(p->status.get(), LMQuestionStatus::AnswerShown);
    EXPECT_TRUE(ui.findText("正确答案"));
    // The right answer was 2 and 2 was submitted, so option 2 takes type 5 and the others stay 1.
    EXPECT_EQ(types(*p), (std::vector<int>{1, 5, 1, 1}));
    EXPECT_EQ(buttons(*p), "close ");
    EXPECT_FALSE(options(*p)[1]->cornerImageView()->isHidden());
    EXPECT_TRUE(options(*p)[1]->cornerImageView()->image()) << "the right-answer mark is a resource";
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
    // Without statistics, a stop offers only close. With statistics it offers exit and check, and
    // the notice depends on whether the pick was submitted. An answer of 9 is outside four
    // options, so checking marks none as right.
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
        // A pick of 0 leaves every option untouched.
        if (c.pick) {
            ASSERT_TRUE(pick(*p, size_t(c.pick)));
        }
        if (c.submit) {
            ASSERT_TRUE(tapButton("确认"));
            settle();
        }
        // An answer of -1 sends no statistics at all. The other cases send them with no shares
        // before stopping.
        if (c.answer >= 0)
            p->analysisItem = statistics(c.answer, Json::object());
        p->status = LMQuestionStatus::Stopped;
        EXPECT_TRUE(ui.findText(c.stopText)) << ui.dumpTree(p->view());
        EXPECT_EQ(buttons(*p), c.shown);
        if (!c.afterCheck.empty()) {
            ASSERT_TRUE(tapButton("查看答案"));
            EXPECT_FALSE(ui.findText(c.stopText)) << "the stop notice makes way for the answer";
            EXPECT_EQ(types(*p), c.afterCheck);
            // Every option marked as the learner's choice shows its corner mark.
            for (const auto& option : options(*p)) {
                // Types 4 and 5 are the submitted choice, wrong or right. Unsubmitted picks show
                // as 1, so they are skipped.
                if (option->type() >= 4) {
                    EXPECT_TRUE(option->cornerImageView()->image()) << "the mark of type " << option->type();
                }
            }
        }
        // Exit or close takes the panel away in any state.
        ASSERT_TRUE(tapButton(button("退出答题") ? "退出答题" : "关闭"));
        // No superview means the panel's view has left the window.
        EXPECT_FALSE(p->view()->superview());
    }
}
