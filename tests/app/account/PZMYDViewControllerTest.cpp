#include "app/account/PZMYDViewController.h"
#include "platform/core/PendingWork.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "testing/AccountTestSupport.h"

using catalogtest::Event;
using catalogtest::eventsNamed;
using lmdemo::Reply;

namespace {

class PZMYDViewControllerTest : public accounttest::AccountScreenTest {
protected:
    // The screen comes from the URL route; the cast gives null if the route yields another
    // controller type. Playing frames until idle lays the table out before any rows are read.
    std::shared_ptr<PZMYDViewController> open()
    {
        auto screen = std::dynamic_pointer_cast<PZMYDViewController>(URLAction::open("lm://nps"));
        EXPECT_TRUE(screen);
        ui.playFramesUntilIdle();
        return screen;
    }
    void submit()
    {
        ASSERT_TRUE(ui.tapText("提交"));
        // Waiting for PendingWork to reach zero means the request and its reply handling have both
        // run. The idle frames that follow let any alert appear.
        ASSERT_TRUE(ui.playFramesUntil([] { return core::PendingWork::count() == 0; }));
        ui.playFramesUntilIdle();
    }
    std::vector<lmdemo::RecordedRequest> posts() const { return server.requests("course", "/nps/add"); }
    // Row order holds: index 0 is the "10分" row and index 10 the "0分" row.
    static std::vector<bool> ticks(const PZMYDViewController& screen)
    {
        std::vector<bool> out;
        for (const auto& item : screen.oneDItems()->items)
            out.push_back(std::static_pointer_cast<PZSatisfyTableCellItem>(item)->selected());
        return out;
    }
};

} // namespace

TEST_F(PZMYDViewControllerTest, NothingIsSentBeforeARowIsTicked)
{
    server.reply("POST", "course", "/nps/add", Reply::text("ok", "text/plain"));
    auto screen = open();
    const auto& rows = screen->oneDItems()->items;
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(std::static_pointer_cast<PZSatisfyTableCellItem>(rows.front())->title(), "10分(非常满意)");
    EXPECT_EQ(std::static_pointer_cast<PZSatisfyTableCellItem>(rows.back())->title(), "0分(绝对不会)");
    EXPECT_EQ(ticks(*screen), std::vector<bool>(11, false));
    EXPECT_EQ(screen->tableView()->rectForRowAtIndexPath({0, 0}).height(), 55);
    screenshot("survey");

    // With no tick, a submit sends nothing and shows no alert, yet it still logs the button event
    // once.
    submit();
    EXPECT_TRUE(posts().empty());
    EXPECT_EQ(eventsNamed("AccountNPSSmitBtn").size(), 1u);
    EXPECT_FALSE(alert());
}

TEST_F(PZMYDViewControllerTest, TheTickedRowGivesTheScore)
{
    server.reply("POST", "course", "/nps/add", Reply::text("ok", "text/plain"));
    // The last row gives 0; the thank-you alert closes the survey.
    auto screen = open();
    // A row's score is 10 minus its index: row 10 posts "0", and row 3 posts "7".
    ASSERT_TRUE(ui.tapRow(0, 10));
    submit();
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(posts().back().param("score"), "0");
    auto thanks = alert();
    ASSERT_TRUE(thanks);
    EXPECT_EQ(thanks->message(), "感谢支持,您的评分已提交成功!");
    thanks->tapButtonAtIndex(0);
    ui.playFramesUntilIdle();
    // Tapping the thank-you button pops the survey, so it no longer has a navigation controller.
    EXPECT_EQ(screen->navigationController(), nullptr);

    screen = open();
    ASSERT_TRUE(ui.tapRow(0, 0));
    ASSERT_TRUE(ui.tapRow(0, 3)); // "7分": only the latest choice stays ticked
    ui.playFramesUntilIdle();
    std::vector<bool> expected(11, false);
    expected[3] = true;
    EXPECT_EQ(ticks(*screen), expected);

    submit();
    ASSERT_EQ(posts().size(), 2u);
    const auto post = posts()[1];
    EXPECT_EQ(post.query, "app=course&abtest=1&score=7");
    const std::multimap<std::string, std::string> form = {{"keyfrom", "course.3.2.0.ios"}, {"version", "3.2.0"}};
    EXPECT_EQ(post.form, form);
    // Events pile up over both submissions: each successful post logs one, carrying its score
    // string.
    EXPECT_EQ(eventsNamed("AccountNPS"), (std::vector<Event>{{"AccountNPS", "0"}, {"AccountNPS", "7"}}));
}

// A person's double tap on "提交": the second tap before the reply, or after it with the
// thank-you shown. One score goes, one thank-you shows, and its "好" leaves no second one.
TEST_F(PZMYDViewControllerTest, ADoubleTapOnSubmitPostsOnceAndThanksOnce)
{
    server.reply("POST", "course", "/nps/add", Reply::text("ok", "text/plain"));
    struct Case {
        core::Seconds gap;
        bool answerFirst;
    };
    // The condition lets the second tap go at once in the 0.05 s case, and only after an alert is
    // up in the 0.3 s case.
    for (const Case c : {Case{0.05, false}, Case{0.3, true}}) {
        SCOPED_TRACE(c.gap);
        // Posts pile up across iterations on the shared server, so counts are compared to the
        // number before this case.
        const size_t before = posts().size();
        auto screen = open();
        ASSERT_TRUE(ui.tapRow(0, 2));
        ui.playFramesUntilIdle();
        ASSERT_TRUE(ui.doubleTap(ui.findText("提交"), c.gap, [&] { return !c.answerFirst || alert(); }));
        ASSERT_TRUE(ui.playFramesUntil([] { return core::PendingWork::count() == 0; }));
        ui.playFramesUntilIdle();
        EXPECT_EQ(posts().size(), before + 1);
        EXPECT_EQ(ui.findAll<ui::AlertView>().size(), 1u);
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->message(), "感谢支持,您的评分已提交成功!");
        alert()->tapButtonAtIndex(0);
        ui.playFramesUntilIdle();
        EXPECT_FALSE(alert()) << "no second thank-you";
        EXPECT_EQ(screen->navigationController(), nullptr);
    }
}

TEST_F(PZMYDViewControllerTest, AReplyOfAnotherKindCountsAsAFailure)
{
    // An HTML body and a 500 status both fail. The screen stays pushed after the alert, so each
    // case taps back before the next one opens a fresh screen.
    for (const Reply& reply : {Reply::text("<html/>", "text/html"), Reply::text("busy", "text/plain", 500)}) {
        SCOPED_TRACE(reply.contentType);
        server.reply("POST", "course", "/nps/add", reply);
        auto screen = open();
        ASSERT_TRUE(ui.tapRow(0, 1));
        submit();
        auto failed = alert();
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->message(), "反馈失败，请检查网络！");
        failed->tapButtonAtIndex(0);
        ui.playFramesUntilIdle();
        EXPECT_TRUE(ticks(*screen)[1]) << "the choice stays";
        EXPECT_TRUE(std::dynamic_pointer_cast<ui::Control>(ui.findText("提交"))->isEnabled()) << "for another try";
        EXPECT_NE(screen->navigationController(), nullptr);
        ASSERT_TRUE(ui.tapBack()) << ui.dumpTree();
        ui.playFramesUntilIdle();
    }
}
