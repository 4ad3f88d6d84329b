#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/kit/WNavigator.h"
#include "app/live/LMChatCellItem.h"
#include "app/live/LMLiveSectionItem.h"
#include "app/live/LMLiveViewController.h"
#include "app/live/LMNoticeChatCellItem.h"
#include "app/live/LMNoticeListItem.h"
#include "app/live/LMNoticeListViewController.h"
#include "app/live/LMQuestionViewController.h"
#include "app/messages/PZPushClient.h"
#include "demo/DemoLessons.h"
#include "demo/DemoLive.h"
#include "demo/DemoPlatform.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/File.h"
#include "testing/FakeMediaEngine.h"
#include "testing/Fresh.h"
#include "testing/LiveTestSupport.h"
#include "testing/UIDriver.h"

namespace {

using Json = core::Json;

class DemoClassRoot : public WViewController {};

// What a learner sees of the class on screen.
struct Class {
    std::vector<std::string> chat;   // the chat lines' texts, in order
    size_t noticeRows = 0;           // "提示:有新的公告" rows
    bool redDot = false;             // on the notices tab
    bool question = false;           // the question panel, taking answers
};

Class seenIn(LMLiveViewController& screen)
{
    Class c;
    if (auto section = screen.oneDItems())
        for (const auto& row : section->items) {
            if (auto chat = std::dynamic_pointer_cast<LMChatCellItem>(row))
                c.chat.push_back(chat->value);
            else if (auto notice = std::dynamic_pointer_cast<LMNoticeChatCellItem>(row))
                c.noticeRows += notice->notice == "提示:有新的公告";
        }
    if (auto tabs = lmtest::viewIn<LMLiveSectionCell>(screen.view()))
        c.redDot = !tabs->redDot()->isHidden();
    auto panel = lmtest::controllerIn<LMQuestionViewController>(screen.view());
    c.question = panel && panel->status.get() == LMQuestionStatus::Answering;
    return c;
}

// Course 1025's class on the demo, its script on the demo clock from the first entry: a learner
// entering it, leaving and entering again.
class DemoLiveClassTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        engines = lmtest::installFakeMediaEngines();
        livetest::openDemoClassRoutes(demo, "DemoClassRoot");
        const auto data = core::parseJson(core::File::read(lmdemo::DemoPlatform::defaultDataDir() / "live.json").value_or(""));
        ASSERT_TRUE(data);
        lines = core::at(*data, "live");
        WNavigator::navigator()->window()->makeKeyAndVisible();
        PZPushClient::sharedInstance()->sendPushInfoToServer("demo-class-token");
        lifetime += PZPushClient::sharedInstance()->messageSignal().subscribe([this](const Json& batch) {
            for (const auto& element : batch)
                heard.push_back(element);
        });
    }

    // Enters the class; its stream plays at once, so no loading cover turns while the class is
    // watched (the demo's picture itself is the world tests' concern).
    std::shared_ptr<LMLiveViewController> enter()
    {
        const size_t players = engines->made.size();
        auto screen = std::dynamic_pointer_cast<LMLiveViewController>(URLAction::open("lm://live/1025/102503/3"));
        EXPECT_TRUE(screen);
        EXPECT_TRUE(ui.playFramesUntil([&] { return engines->made.size() > players; }));
        if (auto engine = engines->last()) {
            EXPECT_EQ(engine->url, demo.server().url("live", std::string("/demo/live/") + lmdemo::kDemoLiveLoop));
            engine->reportLoadState(int(media::LoadState::Playable));
            engine->reportPlaybackState(media::PlaybackState::Playing);
        }
        return screen;
    }
    // The notice of the script, and the seconds the question is asked at.
    const Json& notice() const
    {
        return *std::find_if(lines.begin(), lines.end(), [](const Json& l) { return core::asText(core::at(l, "type")) == "noticeAll"; });
    }
    double questionAsked() const
    {
        lmdemo::LiveScript script(lines);
        for (size_t n = 0; n < lines.size(); ++n)
            if (core::asText(core::at(lines[n], "type")) == "question")
                return script.timeOf(n);
        return -1;
    }
    // The chat line said last by `seconds` after the start.
    std::string lastChatBy(double seconds) const
    {
        lmdemo::LiveScript script(lines);
        for (size_t n = script.saidBy(seconds); n > 0; --n)
            if (const Json line = script.line(n - 1); core::asText(core::at(line, "type")).empty())
                return core::asText(core::at(line, "value"));
        return {};
    }
    // The notices tab as a person opens it: the notices it lists, by text.
    std::vector<std::string> noticesTab(LMLiveViewController& screen)
    {
        EXPECT_TRUE(ui.tapText("公告")) << ui.dumpTree();
        ui.playFramesUntilIdle();
        std::vector<std::string> texts;
        auto list = lmtest::controllerIn<LMNoticeListViewController>(screen.view());
        EXPECT_TRUE(list);
        if (list && list->oneDItems())
            for (const auto& row : list->oneDItems()->items)
                if (auto item = std::dynamic_pointer_cast<LMNoticeListItem>(row))
                    texts.push_back(item->value);
        return texts;
    }
    void screenshot(const std::string& name)
    {
        ui.playFramesUntilIdle();
        const char* dir = std::getenv("LM_SCREENSHOTS");
        EXPECT_TRUE(ui.writePNG(std::filesystem::path(dir ? dir : home().string()) / (name + ".png")));
    }

    std::shared_ptr<lmtest::FakeMediaEngines> engines;
    lmdemo::DemoPlatform demo;
    lmtest::UIDriver ui;
    Json lines;
    std::vector<Json> heard; // every element the push channel brought
    core::Lifetime lifetime;
};

} // namespace

LM_REGISTER_CLASS(ui::ViewController, DemoClassRoot);

// Each entry is told the class as it is: the lines said, the teacher's notice in force (its row,
// the red dot and the notices tab) and, half-way through the opening, the open question. The
// second entry hears all of it though nothing new is said as it comes in.
TEST_F(DemoLiveClassTest, EveryEntryFindsTheLinesSaidTheNoticeInForceAndTheOpenQuestion)
{
    const std::string noticeText = core::asText(core::at(notice(), "value"));
    const double asked = questionAsked();
    ASSERT_GT(asked, 0);
    const core::Seconds start = core::now();

    // The first entry, as the class opens.
    auto first = enter();
    ASSERT_TRUE(first);
    ASSERT_TRUE(ui.playFramesUntil([&] { return seenIn(*first).noticeRows == 1 && !seenIn(*first).chat.empty(); }, 20)) << ui.dumpTree();
    ui.playFramesUntilIdle();
    Class seen = seenIn(*first);
    EXPECT_EQ(seen.chat.back(), lastChatBy(core::now() - start));
    EXPECT_TRUE(seen.redDot);
    EXPECT_FALSE(seen.question) << "not asked yet";
    EXPECT_EQ(std::count(seen.chat.begin(), seen.chat.end(), noticeText), 0) << "a notice is no chat line";
    auto listed = noticesTab(*first);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), noticeText), 1) << "listed once, pushed or loaded";
    EXPECT_EQ(listed.front(), noticeText) << "the newest";
    livetest::quit(ui, *first);
    first.reset();

    // Half-way through the question the learner comes back. The lines falling due meanwhile
    // reach the device first, with no classroom open to show them.
    advance(asked + 20);
    ASSERT_TRUE(ui.playFramesUntil([&] {
        return std::any_of(heard.begin(), heard.end(), [](const Json& e) { return e.contains("questionContent"); });
    }, 20));
    ui.playFramesUntilIdle();
    ASSERT_LT(core::now() - start, asked + 40) << "the question still open";

    auto second = enter();
    ASSERT_TRUE(second);
    ASSERT_TRUE(ui.playFramesUntil([&] { return seenIn(*second).question; }, 20)) << ui.dumpTree();
    ui.playFramesUntilIdle();
    seen = seenIn(*second);
    EXPECT_GE(seen.chat.size(), lmdemo::LiveScript::kCatchUpLines - 1);
    EXPECT_EQ(seen.chat.back(), lastChatBy(core::now() - start)) << "the newest line said";
    EXPECT_EQ(seen.noticeRows, 1u);
    EXPECT_TRUE(seen.redDot);
    screenshot("live-class-reentered");
    // The panel lies over the tabs; the learner leaves the question to read the notices.
    ASSERT_TRUE(ui.tapText("退出答题")) << ui.dumpTree();
    ui.playFramesUntilIdle();
    listed = noticesTab(*second);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), noticeText), 1);
    screenshot("live-class-reentered-notices");
    livetest::quit(ui, *second);
}

// The statistics the teacher sends after a question count the learner's own confirmed answer:
// the share under their choice is never the 0 % of a class that did not hear them.
TEST_F(DemoLiveClassTest, TheStatisticsCountTheLearnersOwnAnswer)
{
    const double asked = questionAsked();
    ASSERT_GT(asked, 0);
    auto screen = enter();
    ASSERT_TRUE(screen);
    // In the class, its catch-up heard, before the clock moves on to the question.
    ASSERT_TRUE(ui.playFramesUntil([&] { return !seenIn(*screen).chat.empty(); }, 20)) << ui.dumpTree();
    ui.playFramesUntilIdle();
    advance(asked + 1);
    ASSERT_TRUE(ui.playFramesUntil([&] { return seenIn(*screen).question; }, 20)) << ui.dumpTree();
    ui.playFramesUntilIdle();
    auto panel = lmtest::controllerIn<LMQuestionViewController>(screen->view());
    ASSERT_TRUE(panel);
    // The option the rest of the class chose least.
    ASSERT_TRUE(ui.tapText("只看选项猜答案")) << ui.dumpTree();
    ASSERT_TRUE(ui.tapText("确认"));
    ASSERT_TRUE(ui.playFramesUntil([&] { return demo.server().requests("live", "/submitAnswer").size() == 1; }, 20));
    ui.playFramesUntilIdle();

    // The statistics fall due 40 s after the question.
    advance(40);
    ASSERT_TRUE(ui.playFramesUntil([&] { return panel->status.get() == LMQuestionStatus::Published; }, 20)) << ui.dumpTree();
    ui.playFramesUntilIdle();
    std::vector<std::string> shown;
    for (const auto& line : lmtest::viewsIn<PercentLine>(panel->view()))
        shown.push_back(line->label()->text());
    ASSERT_EQ(shown.size(), 4u);
    const core::Json scripted = core::at(*std::find_if(lines.begin(), lines.end(),
                                                       [](const Json& l) { return core::asText(core::at(l, "type")) == "answerStatistics"; }),
                                         "answerStatistics");
    const core::Json counted = lmdemo::DemoLive::countingAnswer(scripted, 3);
    for (int option = 1; option <= 4; ++option)
        EXPECT_EQ(shown[size_t(option - 1)], core::asText(counted[std::to_string(option)]) + "%") << option;
    EXPECT_GT(core::asInt(counted["3"]), core::asInt(scripted["3"])) << "one more chose it";
    livetest::quit(ui, *screen);
}

// The learner's answer joins the shares of the others in the class, whole percents summing to
// about 100, and a choice nobody else made shows the learner.
TEST(DemoLiveStatisticsTest, TheLearnersAnswerJoinsTheClassShares)
{
    using lmdemo::DemoLive;
    struct Case {
        core::Json shares;
        int answer;
        core::Json counted;
    };
    const Case cases[] = {
        {{{"1", "64"}, {"2", "18"}, {"3", "6"}, {"4", "12"}}, 3, {{"1", "62"}, {"2", "18"}, {"3", "8"}, {"4", "12"}}},
        {{{"1", "100"}, {"2", "0"}, {"3", "0"}, {"4", "0"}}, 2, {{"1", "98"}, {"2", "2"}, {"3", "0"}, {"4", "0"}}},
        {{{"1", 50}, {"2", 50}}, 4, {{"1", "49"}, {"2", "49"}, {"3", "0"}, {"4", "2"}}},
        // Nothing from the others: the learner is the whole class. Nonsense shares count as none.
        {core::Json::object(), 1, {{"1", "100"}, {"2", "0"}, {"3", "0"}, {"4", "0"}}},
        {{{"1", "-40"}, {"2", "250"}, {"3", "x"}}, 1, {{"1", "2"}, {"2", "98"}, {"3", "0"}, {"4", "0"}}},
        // No answer of the learner's: the shares as they were, in whole percents.
        {{{"1", "64"}, {"2", "18"}, {"3", "6"}, {"4", "12"}}, 0, {{"1", "63"}, {"2", "18"}, {"3", "6"}, {"4", "12"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shares.dump() + " answer " + std::to_string(c.answer));
        EXPECT_EQ(DemoLive::countingAnswer(c.shares, c.answer), c.counted);
    }
}
